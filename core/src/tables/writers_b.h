// Table writers that copy constant data of the game library into the sound,
// render, gameplay, weapon, wanted, shard, driving, ped comment, marker, font
// and save table files. Each takes the loaded library and returns one file's
// complete bytes or an error text; none writes anything or keeps state.
//
//   resolve_pointer(elf, address)   a pointer stored in the library, through
//                                   its relocation when it has one
//   append_blocks / copy_table      the shared "copy these blocks" step
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arm64/game_elf.h"
#include "tables/table_file.h"

namespace dizoda {

// One block of a table copied byte for byte from the library: the data object
// `symbol` of exactly `length` bytes, or, when `symbol` is empty, the
// `length` bytes at the fixed `address` of the supported build.
struct LibraryBlock {
  std::string_view symbol;
  uint64_t address = 0;
  uint64_t length = 0;

  static constexpr LibraryBlock at(uint64_t address, uint64_t length) { return {{}, address, length}; }
  static constexpr LibraryBlock object(std::string_view symbol, uint64_t length) { return {symbol, 0, length}; }
};

// Reads the blocks in order and appends each; the first failed read is the error.
std::expected<void, std::string> append_blocks(TableBuilder& out, const GameElf& elf,
                                               std::span<const LibraryBlock> blocks);

// A whole table made of its magic and copied blocks.
std::expected<std::vector<uint8_t>, std::string> copy_table(const GameElf& elf, std::string_view magic,
                                                            std::span<const LibraryBlock> blocks);

// The 64-bit pointer stored at `address`: the value relocation processing
// stores there when a relocation covers that address, else the file's bytes;
// "Address 0x{:x} is not file-backed." when neither holds it.
std::expected<uint64_t, std::string> resolve_pointer(const GameElf& elf, uint64_t address);

// sound_tables.bin, 3868 bytes
std::expected<std::vector<uint8_t>, std::string> write_sound_tables(const GameElf& elf);
// render_tables.bin, 164 bytes
std::expected<std::vector<uint8_t>, std::string> write_render_tables(const GameElf& elf);
// gameplay_tables.bin, 240 bytes
std::expected<std::vector<uint8_t>, std::string> write_gameplay_tables(const GameElf& elf);
// weapon_tables.bin, 1756 bytes
std::expected<std::vector<uint8_t>, std::string> write_weapon_tables(const GameElf& elf);
// wanted_tables.bin, 484 bytes
std::expected<std::vector<uint8_t>, std::string> write_wanted_tables(const GameElf& elf);
// shard_tables.bin, sized by its counts
std::expected<std::vector<uint8_t>, std::string> write_shard_tables(const GameElf& elf);
// driving_props.bin, 1458 bytes
std::expected<std::vector<uint8_t>, std::string> write_driving_props(const GameElf& elf);
// ped_comments.bin, 1280 bytes
std::expected<std::vector<uint8_t>, std::string> write_ped_comments(const GameElf& elf);
// marker_tables.bin, 50 bytes
std::expected<std::vector<uint8_t>, std::string> write_marker_tables(const GameElf& elf);
// font_tables.bin, 100 bytes
std::expected<std::vector<uint8_t>, std::string> write_font_tables(const GameElf& elf);
// save_tables.bin, 216 bytes
std::expected<std::vector<uint8_t>, std::string> write_save_tables(const GameElf& elf);

}  // namespace dizoda
