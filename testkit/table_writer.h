// The framing shared by the table files that the Dizoda writes into the data
// folder: an 8-byte magic ("ZOQ", tag and version, NUL-padded), then the
// blocks back to back, little-endian, with no padding, lengths or checksums.
// Each table's own writer lays its blocks out through this class.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "testkit/bytes.h"

namespace testkit {

class TableWriter {
 public:
  static constexpr size_t kMagicSize = 8;

  // Throws std::length_error when the magic is longer than 8 bytes.
  explicit TableWriter(std::string_view magic);

  // One block of raw bytes, copied as they are.
  TableWriter& block(std::span<const uint8_t> bytes);
  // One block of little-endian values.
  TableWriter& block(std::span<const uint16_t> values);
  TableWriter& block(std::span<const int32_t> values);
  TableWriter& block(std::span<const uint32_t> values);
  TableWriter& block(std::span<const int64_t> values);
  // For fields that no array holds.
  ByteWriter& raw() { return out_; }

  size_t size() const { return out_.size(); }
  Bytes bytes() const { return out_.data(); }

 private:
  ByteWriter out_;
};

}  // namespace testkit
