// sound_tables.bin: the sound event table and the vehicle, collision, prop
// and horn sound tables, copied unchanged from the library.
#include <array>

#include "tables/writers_b.h"

namespace dizoda {

std::expected<std::vector<uint8_t>, std::string> write_sound_tables(const GameElf& elf) {
  static constexpr std::array<LibraryBlock, 11> kBlocks = {
      LibraryBlock::object("gEventInfo", 2496),  // 156 event records of 16 bytes
      LibraryBlock::object("gGears", 960),       // 20 vehicle sound records of 48 bytes
      LibraryBlock::object("gCarCollisionEventsLow", 12),
      LibraryBlock::object("gCarCollisionEventsMed", 12),
      LibraryBlock::object("gCarCollisionEventsHigh", 12),
      LibraryBlock::at(0x480920, 16),
      LibraryBlock::object("gPropSfx", 228),  // 57 records of 4 bytes
      LibraryBlock::object("gHornPatterns", 80),
      LibraryBlock::at(0x48036C, 4),
      LibraryBlock::at(0x4802E0, 20),
      LibraryBlock::at(0x4802F4, 20),
  };
  return copy_table(elf, "ZOQSND4", kBlocks);
}

}  // namespace dizoda
