/*
 * Builds table files as a growing byte vector whose first 8 bytes are the magic, with every later
 * value appended little-endian and without padding. It also reads library bytes for the writers,
 * either by exported symbol, whose size must match exactly, or by fixed address. Both reads go
 * through read_virtual and return views into the library.
 */
#include "tables/table_file.h"

#include <bit>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace dizoda {

// The magic "ZOQRAD2" fills 7 bytes and leaves the 8th zero; characters past the 8th are dropped.
TableBuilder::TableBuilder(std::string_view magic) : bytes_(8, 0) {
  std::memcpy(bytes_.data(), magic.data(), std::min<size_t>(magic.size(), 8));
}

TableBuilder& TableBuilder::u8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

TableBuilder& TableBuilder::u16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

TableBuilder& TableBuilder::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

TableBuilder& TableBuilder::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }

TableBuilder& TableBuilder::bytes(std::span<const uint8_t> block) {
  bytes_.insert(bytes_.end(), block.begin(), block.end());
  return *this;
}

// For example, 2147483648 is out of range and gives kValueDoesNotFit, while -2147483648 fits.
std::expected<int32_t, std::string> fit_i32(__int128 value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::unexpected(std::string(kValueDoesNotFit));
  return static_cast<int32_t>(value);
}

std::expected<std::span<const uint8_t>, std::string> read_data_symbol(const GameElf& elf, std::string_view name,
                                                                      uint64_t size) {
  auto it = elf.symbols.find(name);
  // A missing symbol and a size mismatch give the same layout error, so a different build is
  // refused before any byte is read.
  if (it == elf.symbols.end() || it->second.size != size)
    return std::unexpected(fmt::format("Unexpected layout for {}; only Android 4.4.243 is supported.", name));
  // The same segment rule as any fixed read, applied to the symbol's range.
  return read_virtual(elf, it->second.value, size);
}

std::expected<std::span<const uint8_t>, std::string> read_fixed(const GameElf& elf, uint64_t address,
                                                                uint64_t length) {
  return read_virtual(elf, address, length);
}

}  // namespace dizoda
