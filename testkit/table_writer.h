// The framing shared by the table files that the Dizoda writes into the data
// folder: an 8-byte magic ("ZOQ", tag and version, NUL-padded), then the
// blocks back to back, little-endian, with no padding, lengths or checksums.
// Each table's own writer lays its blocks out through this class.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "testkit/bytes.h"

namespace testkit {

class TableWriter {
 public:
  static constexpr size_t kMagicSize = 8;

  // Throws std::length_error when the magic is longer than 8 bytes.
  explicit TableWriter(std::string_view magic) { out_.fixed_str(magic, kMagicSize); }

  // One block of little-endian integers of the array's own width (bytes are
  // copied as they are).
  template <std::integral T>
  TableWriter& block(std::span<const T> values) {
    for (T v : values) {
      if constexpr (sizeof(T) == 1) out_.u8(static_cast<uint8_t>(v));
      else if constexpr (sizeof(T) == 2) out_.u16(static_cast<uint16_t>(v));
      else if constexpr (sizeof(T) == 4) out_.u32(static_cast<uint32_t>(v));
      else out_.u64(static_cast<uint64_t>(v));
    }
    return *this;
  }
  template <std::integral T, size_t N>
  TableWriter& block(const std::array<T, N>& values) {
    return block(std::span<const T>(values));
  }
  // For fields that no array holds.
  ByteWriter& raw() { return out_; }

  size_t size() const { return out_.size(); }
  Bytes bytes() const { return out_.data(); }

 private:
  ByteWriter out_;
};

}  // namespace testkit
