/*
 * Implements the little-endian writer and the bounds-checked reader. Each writer call appends the
 * value's bytes, lowest first, to a growing buffer and returns the writer so calls chain. patch
 * overwrites bytes already written once a size or offset is known. The reader walks a borrowed
 * span with a cursor, and every read checks the remaining length before moving, so a short input
 * throws std::out_of_range instead of reading past the end.
 */
#include "testkit/bytes.h"

#include <bit>
#include <cstring>
#include <string>

namespace testkit {

ByteWriter& ByteWriter::u8(uint8_t v) {
  buf_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::u16(uint16_t v) {
  // Byte i is v shifted right by 8 × i, so 0x1234 is written as 34 12.
  for (int i = 0; i < 2; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::u64(uint64_t v) {
  for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }

ByteWriter& ByteWriter::bytes(std::span<const uint8_t> data) {
  buf_.insert(buf_.end(), data.begin(), data.end());
  return *this;
}

ByteWriter& ByteWriter::str(std::string_view s) {
  buf_.insert(buf_.end(), s.begin(), s.end());
  return *this;
}

ByteWriter& ByteWriter::fixed_str(std::string_view s, size_t width) {
  // An exact fit writes no padding; a longer string throws with the text in the message.
  if (s.size() > width) throw std::length_error("fixed_str: '" + std::string(s) + "' is longer than the field");
  str(s);
  return zeros(width - s.size());
}

ByteWriter& ByteWriter::zeros(size_t n) {
  buf_.insert(buf_.end(), n, 0);
  return *this;
}

ByteWriter& ByteWriter::align(size_t alignment, uint8_t fill) {
  while (alignment > 1 && buf_.size() % alignment != 0) buf_.push_back(fill);
  return *this;
}

void ByteWriter::patch(size_t at, uint64_t v, size_t width) {
  // Testing at first keeps size − at from wrapping, and comparing width against the remainder
  // avoids overflowing at + width.
  if (at > buf_.size() || width > buf_.size() - at) throw std::out_of_range("ByteWriter: patch past the end");
  for (size_t i = 0; i < width; ++i) buf_[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::patch_u16(size_t at, uint16_t v) { patch(at, v, 2); }
void ByteWriter::patch_u32(size_t at, uint32_t v) { patch(at, v, 4); }
void ByteWriter::patch_u64(size_t at, uint64_t v) { patch(at, v, 8); }

void ByteReader::need(size_t n) const {
  // pos_ never exceeds the size, because seek and every advance check first, so the subtraction
  // cannot wrap.
  if (n > data_.size() - pos_)
    throw std::out_of_range("ByteReader: " + std::to_string(n) + " bytes wanted at " + std::to_string(pos_) +
                            " of " + std::to_string(data_.size()));
}

uint64_t ByteReader::read_le(size_t width) {
  need(width);
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += width;
  return v;
}

uint8_t ByteReader::u8() { return static_cast<uint8_t>(read_le(1)); }
uint16_t ByteReader::u16() { return static_cast<uint16_t>(read_le(2)); }
uint32_t ByteReader::u32() { return static_cast<uint32_t>(read_le(4)); }
uint64_t ByteReader::u64() { return read_le(8); }
float ByteReader::f32() { return std::bit_cast<float>(u32()); }

std::span<const uint8_t> ByteReader::bytes(size_t n) {
  need(n);
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::string ByteReader::str(size_t n) {
  auto b = bytes(n);
  return std::string(b.begin(), b.end());
}

std::string ByteReader::fixed_str(size_t n) {
  std::string s = str(n);
  // strlen stops at the first NUL; with none, c_str's terminator bounds it and all n bytes are
  // kept.
  s.resize(std::strlen(s.c_str()));
  return s;
}

void ByteReader::seek(size_t pos) {
  // Seeking to exactly the size is allowed and leaves at_end true.
  if (pos > data_.size()) throw std::out_of_range("ByteReader: seek past the end");
  pos_ = pos;
}

void ByteReader::skip(size_t n) {
  need(n);
  pos_ += n;
}

}  // namespace testkit
