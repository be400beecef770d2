// render_tables.bin and gameplay_tables.bin: renderer and gameplay constants
// that the library holds at fixed addresses without a symbol.
#include <array>
#include "tables/writers_b.h"
#include "base/le.h"
#include "wby/wby_util.h"

namespace dizoda {

std::expected<std::vector<uint8_t>, std::string> write_render_tables(const GameElf& elf) {
  static constexpr std::array<LibraryBlock, 6> kBlocks = {
      LibraryBlock::at(0x486B04, 36),  // render list of each light class
      LibraryBlock::at(0x486A8C, 24),  // ped sprite palette positions
      LibraryBlock::at(0x46A980, 16),  // directions 0 and 1 (4.12 x, y)
      LibraryBlock::at(0x469B00, 16),  // directions 2 and 3
      LibraryBlock::at(0x468600, 16),  // directions 4 and 5
      LibraryBlock::at(0x46A450, 16),  // directions 6 and 7
  };
  TableBuilder out("ZOQREND1");
  if (auto ok = append_blocks(out, elf, kBlocks); !ok) return std::unexpected(ok.error());
  // Only the first eight text colours; the font tables carry the whole object.
  auto colours = read_data_symbol(elf, "TextColours", 92);
  if (!colours) return std::unexpected(colours.error());
  out.bytes(colours->first(32));
  return out.take();
}

std::expected<std::vector<uint8_t>, std::string> write_gameplay_tables(const GameElf& elf) {
  static constexpr LibraryBlock kWide = LibraryBlock::at(0x4872C0, 64);  // 8 × i64
  static constexpr uint64_t kNarrowedAddress = 0x487250;                      // 6 × i64, stored as i32
  static constexpr std::array<LibraryBlock, 6> kRest = {
      LibraryBlock::at(0x481B44, 7),
      LibraryBlock::at(0x481B4B, 7),
      LibraryBlock::at(0x481B52, 52),
      LibraryBlock::at(0x481B86, 52),
      LibraryBlock::at(0x48718E, 10),  // 5 × u16
      LibraryBlock::at(0x469DD0, 16),
  };
  TableBuilder out("ZOQGAME1");
  if (auto ok = append_blocks(out, elf, std::span(&kWide, 1)); !ok) return std::unexpected(ok.error());

  auto narrowed = read_fixed(elf, kNarrowedAddress, 6 * 8);
  if (!narrowed) return std::unexpected(narrowed.error());
  for (size_t i = 0; i < 6; ++i) {
    auto value = fit_i32(static_cast<int64_t>(le64(*narrowed, 8 * i)));
    if (!value) return std::unexpected(value.error());
    out.i32(*value);
  }

  if (auto ok = append_blocks(out, elf, kRest); !ok) return std::unexpected(ok.error());
  return out.take();
}

}  // namespace dizoda
