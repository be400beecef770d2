// The framing shared by the sixteen table files, and the reads of the game
// library that their writers are built from.
//
//   TableFile                 one output file {name, bytes}
//   TableBuilder(magic)       magic NUL-padded to 8 bytes, then blocks appended
//                             little-endian with no padding
//   fit_i32(value)            a wider value narrowed to a 32-bit field, or
//                             kValueDoesNotFit
//   read_data_symbol(elf, name, size)
//                             the bytes of an exported data object of exactly
//                             `size` bytes
//   read_fixed(elf, address, length)
//                             the bytes at a fixed address of the one supported
//                             build (read_virtual)
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arm64/game_elf.h"

namespace dizoda {

struct TableFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline constexpr std::string_view kValueDoesNotFit = "A table value does not fit in 32 bits.";

class TableBuilder {
 public:
  explicit TableBuilder(std::string_view magic);

  TableBuilder& u8(uint8_t v);
  TableBuilder& u16(uint16_t v);
  TableBuilder& u32(uint32_t v);
  TableBuilder& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  TableBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  TableBuilder& f32(float v);
  TableBuilder& bytes(std::span<const uint8_t> block);

  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A value converted from a wider integer into a signed 32-bit field.
std::expected<int32_t, std::string> fit_i32(__int128 value);

std::expected<std::span<const uint8_t>, std::string> read_data_symbol(const GameElf& elf, std::string_view name,
                                                                      uint64_t size);

std::expected<std::span<const uint8_t>, std::string> read_fixed(const GameElf& elf, uint64_t address,
                                                                uint64_t length);

}  // namespace dizoda
