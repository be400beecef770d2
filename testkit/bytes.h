// Little-endian byte reader and writer for building and checking test files.
// The reader is bounds-checked: reading past the end throws, so a test that
// parses a malformed output fails instead of reading garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
 public:
  ByteWriter& u8(uint8_t v);
  ByteWriter& u16(uint16_t v);
  ByteWriter& u32(uint32_t v);
  ByteWriter& u64(uint64_t v);
  ByteWriter& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
  ByteWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
  ByteWriter& f32(float v);
  ByteWriter& bytes(std::span<const uint8_t> data);
  ByteWriter& str(std::string_view s);  // the characters, no terminator
  ByteWriter& fixed_str(std::string_view s, size_t width);  // NUL-padded; throws when too long
  ByteWriter& zeros(size_t n);
  ByteWriter& align(size_t alignment, uint8_t fill = 0);

  // Overwrite bytes already written (offsets, sizes and counts known later).
  void patch_u16(size_t at, uint16_t v);
  void patch_u32(size_t at, uint32_t v);
  void patch_u64(size_t at, uint64_t v);

  size_t size() const { return buf_.size(); }
  const Bytes& data() const { return buf_; }
  Bytes take() { return std::move(buf_); }

 private:
  void patch(size_t at, uint64_t v, size_t width);
  Bytes buf_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  int8_t i8() { return static_cast<int8_t>(u8()); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  float f32();
  std::span<const uint8_t> bytes(size_t n);
  std::string str(size_t n);         // n raw bytes as a string
  std::string fixed_str(size_t n);   // n bytes, cut at the first NUL

  void seek(size_t pos);
  void skip(size_t n);
  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  uint64_t read_le(size_t width);
  void need(size_t n) const;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace testkit
