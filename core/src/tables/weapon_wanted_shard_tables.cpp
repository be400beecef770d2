// weapon_tables.bin, wanted_tables.bin and shard_tables.bin. The shard table
// follows pointers stored in the library, most of which the file holds only
// as relocations.
#include <array>

#include <fmt/format.h>

#include "tables/writers_b.h"
#include "base/le.h"
#include "wby/wby_util.h"

namespace dizoda {

namespace {

constexpr uint32_t kMaxShards = 64;
constexpr uint32_t kMaxShardPoints = 16;
constexpr uint64_t kShardEffectSize = 16;      // u32 shard count, 4 unread bytes, descriptor pointer
constexpr uint64_t kShardDescriptorSize = 24;  // two point-array pointers, u32 point count, 4 unread bytes
constexpr uint64_t kPointSize = 8;

std::string shard_layout_error(std::string_view effect) { return fmt::format("Unexpected layout for {}.", effect); }

// Appends one shard of an effect: its point count, then the whole first point
// array, then the whole second one.
std::expected<void, std::string> append_shard(TableBuilder& out, const GameElf& elf, std::string_view effect,
                                              uint64_t descriptor) {
  auto count_bytes = read_fixed(elf, descriptor + 16, 4);
  if (!count_bytes) return std::unexpected(count_bytes.error());
  const uint32_t points = le32(*count_bytes, 0);
  if (points < 1 || points > kMaxShardPoints) return std::unexpected(shard_layout_error(effect));
  out.u32(points);
  for (uint64_t slot : {descriptor, descriptor + 8}) {
    auto array = resolve_pointer(elf, slot);
    if (!array) return std::unexpected(array.error());
    auto bytes = read_fixed(elf, *array, points * kPointSize);
    if (!bytes) return std::unexpected(bytes.error());
    out.bytes(*bytes);
  }
  return {};
}

}  // namespace

std::expected<uint64_t, std::string> resolve_pointer(const GameElf& elf, uint64_t address) {
  if (auto it = elf.reloc_values.find(address); it != elf.reloc_values.end()) return it->second;
  auto bytes = read_virtual(elf, address, 8);
  if (!bytes) return std::unexpected(bytes.error());
  return le64(*bytes, 0);
}

std::expected<std::vector<uint8_t>, std::string> write_weapon_tables(const GameElf& elf) {
  static constexpr std::array<LibraryBlock, 3> kBlocks = {
      LibraryBlock::at(0x487918, 1680),  // 28 weapon records of 60 bytes
      LibraryBlock::at(0x487FC2, 56),    // 28 × u16 default ammunition
      LibraryBlock::at(0x4878EC, 12),    // 3 × u32
  };
  return copy_table(elf, "ZOQWPN01", kBlocks);
}

std::expected<std::vector<uint8_t>, std::string> write_wanted_tables(const GameElf& elf) {
  static constexpr std::array<LibraryBlock, 16> kBlocks = {
      LibraryBlock::at(0x481568, 32),  // 8 × u32 wanted-level thresholds
      LibraryBlock::at(0x48785E, 52),  // only 2-byte aligned in the library
      LibraryBlock::at(0x4871F4, 52),  // 13 × i32
      // cCopProperties members, 7 × i32 each unless noted.
      LibraryBlock::object("_ZN14cCopProperties19mTakeDownsPerCopCarE", 28),
      LibraryBlock::object("_ZN14cCopProperties35mRatingToSubtractOnReachingMaxLevelE", 28),
      LibraryBlock::object("_ZN14cCopProperties15mTakeDownHealthE", 28),
      LibraryBlock::object("_ZN14cCopProperties24mCopMaximumCarsWhenInCarE", 28),
      LibraryBlock::object("_ZN14cCopProperties25mCopMaximumCarsWhenOnFootE", 28),
      LibraryBlock::object("_ZN14cCopProperties26mCopMultiplierTimes10InCarE", 28),
      LibraryBlock::object("_ZN14cCopProperties27mCopMultiplierTimes10OnFootE", 28),
      LibraryBlock::object("_ZN14cCopProperties19mPercentageRamBlockE", 28),
      LibraryBlock::object("_ZN14cCopProperties24mnChanceOfFlipPercentageE", 28),
      LibraryBlock::object("_ZN14cCopProperties16mTargetSpeedMultE", 28),
      LibraryBlock::object("_ZN14cCopProperties27mProbationaryHidePercentageE", 28),
      LibraryBlock::object("_ZN14cCopProperties41mCarToPlayerOnFootArrivalOffsetMultiplierE", 28),
      LibraryBlock::object("_ZN14cCopProperties38mFailedProbationFramesPerMinusTakedownE", 4),  // one i32
  };
  return copy_table(elf, "ZOQWANT1", kBlocks);
}

std::expected<std::vector<uint8_t>, std::string> write_shard_tables(const GameElf& elf) {
  TableBuilder out("ZOQSHRD1");
  for (int n = 1; n <= 9; ++n) {
    const std::string effect = fmt::format("_ZN3Gui12ShardEffect{}E", n);  // Gui::ShardEffectN
    auto header = read_data_symbol(elf, effect, kShardEffectSize);
    if (!header) return std::unexpected(header.error());
    const uint32_t shards = le32(*header, 0);
    if (shards < 1 || shards > kMaxShards) return std::unexpected(shard_layout_error(effect));
    auto first = resolve_pointer(elf, elf.symbols.find(effect)->second.value + 8);
    if (!first) return std::unexpected(first.error());
    out.u32(shards);
    for (uint64_t i = 0; i < shards; ++i)
      if (auto ok = append_shard(out, elf, effect, *first + kShardDescriptorSize * i); !ok)
        return std::unexpected(ok.error());
  }
  return out.take();
}

}  // namespace dizoda
