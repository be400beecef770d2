/*
 * Writes the 8-byte magic when constructed, then appends each block's values back to back,
 * little-endian, at the width of the element type; a block of three uint16_t values adds six
 * bytes.
 */
#include "testkit/table_writer.h"

namespace testkit {

TableWriter::TableWriter(std::string_view magic) { out_.fixed_str(magic, kMagicSize); }

TableWriter& TableWriter::block(std::span<const uint8_t> bytes) {
  out_.bytes(bytes);
  return *this;
}

TableWriter& TableWriter::block(std::span<const uint16_t> values) {
  for (uint16_t v : values) out_.u16(v);
  return *this;
}

TableWriter& TableWriter::block(std::span<const int32_t> values) {
  for (int32_t v : values) out_.i32(v);
  return *this;
}

TableWriter& TableWriter::block(std::span<const uint32_t> values) {
  for (uint32_t v : values) out_.u32(v);
  return *this;
}

TableWriter& TableWriter::block(std::span<const int64_t> values) {
  for (int64_t v : values) out_.i64(v);
  return *this;
}

}  // namespace testkit
