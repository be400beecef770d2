// driving_props.bin, ped_comments.bin, marker_tables.bin, font_tables.bin and
// save_tables.bin, and the block copy that most table writers are made of.
#include <array>

#include "tables/writers_b.h"

namespace dizoda {

std::expected<void, std::string> append_blocks(TableBuilder& out, const GameElf& elf,
                                               std::span<const LibraryBlock> blocks) {
  for (const LibraryBlock& block : blocks) {
    auto bytes = block.symbol.empty() ? read_fixed(elf, block.address, block.length)
                                      : read_data_symbol(elf, block.symbol, block.length);
    if (!bytes) return std::unexpected(bytes.error());
    out.bytes(*bytes);
  }
  return {};
}

std::expected<std::vector<uint8_t>, std::string> copy_table(const GameElf& elf, std::string_view magic,
                                                            std::span<const LibraryBlock> blocks) {
  TableBuilder out(magic);
  if (auto ok = append_blocks(out, elf, blocks); !ok) return std::unexpected(ok.error());
  return out.take();
}

std::expected<std::vector<uint8_t>, std::string> write_driving_props(const GameElf& elf) {
  static constexpr std::array<LibraryBlock, 8> kBlocks = {
      LibraryBlock::object("gDrivingProps", 1030),
      LibraryBlock::object("stuckReverse1", 8),  // 4 × u16
      LibraryBlock::object("stuckReverse2", 8),  // 4 × u16
      LibraryBlock::object("stuckReverseSteer", 80),
      LibraryBlock::object("_ZN18cAggressiveDriving8mOffsetsE", 120),  // 15 pairs of i32
      LibraryBlock::object("_ZN18cAggressiveDriving5mNextE", 120),     // 30 × u32
      LibraryBlock::at(0x481E00, 64),                             // eight 8-byte entries
      LibraryBlock::at(0x487198, 20),                             // 5 × i32
  };
  return copy_table(elf, "ZOQDRIV3", kBlocks);
}

std::expected<std::vector<uint8_t>, std::string> write_ped_comments(const GameElf& elf) {
  // The 8 library bytes at 0xE009B8, between the last two blocks, are not part of the table.
  static constexpr std::array<LibraryBlock, 4> kBlocks = {
      LibraryBlock::at(0x480370, 416),  // 52 pairs of i32 {first, count}
      LibraryBlock::at(0xE00670, 832),
      LibraryBlock::at(0xE009B0, 8),
      LibraryBlock::at(0xE009C0, 16),
  };
  return copy_table(elf, "ZOQPEDV1", kBlocks);
}

std::expected<std::vector<uint8_t>, std::string> write_marker_tables(const GameElf& elf) {
  static constexpr LibraryBlock kColours = LibraryBlock::at(0x488165, 33);  // 11 colour triples
  static constexpr uint64_t kRecordsAddress = 0x488200;                         // 9 records of 8 bytes
  static constexpr size_t kRecords = 9, kRecordSize = 8;

  TableBuilder out("ZOQMARK2");
  if (auto ok = append_blocks(out, elf, std::span(&kColours, 1)); !ok) return std::unexpected(ok.error());
  // The whole block must be there even though only each record's first byte
  // (its palette index) is kept.
  auto records = read_fixed(elf, kRecordsAddress, kRecords * kRecordSize);
  if (!records) return std::unexpected(records.error());
  for (size_t k = 0; k < kRecords; ++k) out.u8((*records)[k * kRecordSize]);
  return out.take();
}

std::expected<std::vector<uint8_t>, std::string> write_font_tables(const GameElf& elf) {
  static constexpr LibraryBlock kColours = LibraryBlock::object("TextColours", 92);
  return copy_table(elf, "ZOQFONT1", std::span(&kColours, 1));
}

std::expected<std::vector<uint8_t>, std::string> write_save_tables(const GameElf& elf) {
  // Adjacent in the library, but two tables of 26 × i32 each.
  static constexpr std::array<LibraryBlock, 2> kBlocks = {
      LibraryBlock::at(0x486B7C, 104),
      LibraryBlock::at(0x486BE4, 104),
  };
  return copy_table(elf, "ZOQSAVE1", kBlocks);
}

}  // namespace dizoda
