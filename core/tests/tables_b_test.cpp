// The copying table writers on the game library fixture: the exact bytes of
// every file, each refusal, and pointers that only a relocation holds.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "tables/writers_b.h"
#include "tables_b_fixture.h"
#include "testkit/render_tables_writer.h"

using namespace dizoda;
using tables_b::Bytes;
using tables_b::LibraryCopy;
using tables_b::pattern;
using tables_b::pattern_block;
using tables_b::symbol_value;

namespace {

using Writer = std::function<std::expected<std::vector<uint8_t>, std::string>(const GameElf&)>;

// Expected file contents, block by block.
class Expect {
 public:
  // Every expected file starts with an 8-byte header holding the magic, zero-padded: a
  // seven-character magic such as "ZOQSND4" leaves the eighth byte zero.
  explicit Expect(std::string_view magic) : bytes_(8, 0) { std::copy(magic.begin(), magic.end(), bytes_.begin()); }
  // A block the writer copies unchanged; the expected bytes come from pattern(), the same rule the
  // fixture used to fill that address range.
  Expect& at(uint64_t address, uint64_t length) { return raw(pattern_block(address, length)); }
  // Uses the symbol's address in the unpatched fixture, so the expected bytes stay the same for
  // every patched copy.
  Expect& object(std::string_view name, uint64_t length) { return at(symbol_value(name), length); }
  // Little-endian, low byte first: 0x00FF0000 appends 00 00 FF 00.
  Expect& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Expect& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The font file holds these eight words right after its header: 8 + 8 * 4 + 60 gives the 100 bytes
// of the font case.
const uint32_t kSampleColours[8] = {0x00FFFFFF, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                    0x0000FFFF, 0x00FFFF00, 0x00FF00FF, 0x00808080};

// The shard layout the fixture's source generates: effect N has 64 shards
// for N = 1, else 1 + (N + 1) % 3; shard i has 1 + (3N + 5i) % 16 points;
// the point arrays lie one after the other from 0x6D0000, first then second.
Bytes expected_shards() {
  // For effect 3: shards = 1 + 4 % 3 = 2, and shard 0 has 1 + 9 % 16 = 10 points, so it writes 10,
  // then 80 bytes from each of its two arrays.
  Expect e("ZOQSHRD1");
  uint64_t points = 0x6D0000;
  for (uint32_t n = 1; n <= 9; ++n) {
    // Only effect 1 reaches 64 shards. The rest have 1 to 3, so effects 1 to 9 together have 78
    // shards.
    const uint32_t shards = n == 1 ? 64 : 1 + (n + 1) % 3;
    e.u32(shards);
    for (uint32_t i = 0; i < shards; ++i) {
      const uint32_t count = 1 + (3 * n + 5 * i) % 16;
      e.u32(count).at(points, 8 * count).at(points + 8 * count, 8 * count);
      // Both arrays of a shard are consumed, so the next shard's first array starts 16 * count
      // bytes further on.
      points += 16 * count;
    }
  }
  return e.bytes();
}

// The size is checked apart from the contents, so a length mismatch shows up as one short message
// before the full byte comparison.
struct FileCase {
  const char* name;
  Writer writer;
  size_t size;
  std::function<Bytes()> expected;
};

// The vector is built once and shared by the tests. Each expected function is called lazily, after
// symbol lookups in the fixture are possible.
const std::vector<FileCase>& file_cases() {
  static const std::vector<FileCase> cases = {
      {"sound", write_sound_tables, 3868,
       [] {
         // The sizes add up to 8 + 2496 + 960 + 3 * 12 + 16 + 228 + 80 + 4 + 20 + 20 = 3868.
         return Expect("ZOQSND4")
             .object("gEventInfo", 2496)
             .object("gGears", 960)
             .object("gCarCollisionEventsLow", 12)
             .object("gCarCollisionEventsMed", 12)
             .object("gCarCollisionEventsHigh", 12)
             .at(0x480920, 16)
             .object("gPropSfx", 228)
             .object("gHornPatterns", 80)
             .at(0x48036C, 4)
             .at(0x4802E0, 20)
             .at(0x4802F4, 20)
             .bytes();
       }},
      // The fixture holds the test kit's sample render tables, which the game's reader accepts.
      {"render", write_render_tables, 164,
       [] { return testkit::render_tables_bin(testkit::RenderTablesData::sample()); }},
      {"gameplay", write_gameplay_tables, 240,
       [] {
         Expect e("ZOQGAME1");
         e.at(0x4872C0, 64);
         // These six words are literal values, not pattern bytes. -2147483647 - 1 spells the
         // smallest int32 without overflowing an int literal.
         for (int32_t v : {1, -1, 32768, 2147483647, -2147483647 - 1, 4096}) e.u32(static_cast<uint32_t>(v));
         // The header, 64 bytes and the 24 literal bytes come to 96. Then 7 + 7 + 52 + 52 + 10 +
         // 16 bytes bring the total to 240.
         return e.at(0x481B44, 7).at(0x481B4B, 7).at(0x481B52, 52).at(0x481B86, 52).at(0x48718E, 10).at(0x469DD0, 16).bytes();
       }},
      {"weapon", write_weapon_tables, 1756,
       [] { return Expect("ZOQWPN01").at(0x487918, 1680).at(0x487FC2, 56).at(0x4878EC, 12).bytes(); }},
      {"wanted", write_wanted_tables, 484,
       [] {
         Expect e("ZOQWANT1");
         e.at(0x481568, 32).at(0x48785E, 52).at(0x4871F4, 52);
         for (const char* member :
              {"_ZN14cCopProperties19mTakeDownsPerCopCarE", "_ZN14cCopProperties35mRatingToSubtractOnReachingMaxLevelE",
               "_ZN14cCopProperties15mTakeDownHealthE", "_ZN14cCopProperties24mCopMaximumCarsWhenInCarE",
               "_ZN14cCopProperties25mCopMaximumCarsWhenOnFootE", "_ZN14cCopProperties26mCopMultiplierTimes10InCarE",
               "_ZN14cCopProperties27mCopMultiplierTimes10OnFootE", "_ZN14cCopProperties19mPercentageRamBlockE",
               "_ZN14cCopProperties24mnChanceOfFlipPercentageE", "_ZN14cCopProperties16mTargetSpeedMultE",
               "_ZN14cCopProperties27mProbationaryHidePercentageE",
               "_ZN14cCopProperties41mCarToPlayerOnFootArrivalOffsetMultiplierE"})
           e.object(member, 28);
         // The twelve 28-byte members come to 336 bytes. With 8 + 32 + 52 + 52 + 336 + 4, the file
         // is 484 bytes.
         return e.object("_ZN14cCopProperties38mFailedProbationFramesPerMinusTakedownE", 4).bytes();
       }},
      {"shard", write_shard_tables, 11240, expected_shards},
      {"driving", write_driving_props, 1458,
       [] {
         return Expect("ZOQDRIV3")
             .object("gDrivingProps", 1030)
             .object("stuckReverse1", 8)
             .object("stuckReverse2", 8)
             .object("stuckReverseSteer", 80)
             .object("_ZN18cAggressiveDriving8mOffsetsE", 120)
             .object("_ZN18cAggressiveDriving5mNextE", 120)
             .at(0x481E00, 64)
             .at(0x487198, 20)
             .bytes();
       }},
      // No gap for the 8 library bytes at 0xE009B8.
      {"ped comments", write_ped_comments, 1280,
       [] { return Expect("ZOQPEDV1").at(0x480370, 416).at(0xE00670, 832).at(0xE009B0, 8).at(0xE009C0, 16).bytes(); }},
      {"marker", write_marker_tables, 50,
       [] {
         Expect e("ZOQMARK2");
         e.at(0x488165, 33);
         // Only the first byte of each of nine 8-byte records, from 0x488200 up to 0x488240, goes
         // into the file.
         for (uint64_t k = 0; k < 9; ++k) e.raw({pattern(0x488200 + 8 * k)});
         return e.bytes();
       }},
      {"font", write_font_tables, 100,
       [] {
         Expect e("ZOQFONT1");
         for (uint32_t c : kSampleColours) e.u32(c);
         // The first 32 bytes of TextColours are left out; their place is taken by the sample
         // colours above.
         return e.at(symbol_value("TextColours") + 32, 60).bytes();
       }},
      {"save", write_save_tables, 216, [] { return Expect("ZOQSAVE1").at(0x486B7C, 104).at(0x486BE4, 104).bytes(); }},
  };
  return cases;
}

// Turns every outcome into one string so the tables can compare it. Success becomes "no error",
// and a load failure gets a "load: " prefix that no writer error has.
std::string run_writer(const Writer& writer, const LibraryCopy& library) {
  auto elf = load_game_elf(library.bytes());
  if (!elf) return "load: " + elf.error();
  auto out = writer(*elf);
  return out ? "no error" : out.error();
}

// The exact text the writers give for a symbol that is missing or has the wrong size.
std::string layout(std::string_view name) {
  return "Unexpected layout for " + std::string(name) + "; only Android 4.4.243 is supported.";
}

// The symbols' own addresses. The 8 bytes at +8 hold the pointer to the effect's shard
// descriptors.
constexpr uint64_t kShardEffect3 = 0x6C0020, kShardEffect9 = 0x6C0080;
// Descriptors are 24 bytes from 0x6C1000, and effects 1 to 8 have 77 shards: 0x6C1000 + 77 * 24 =
// 0x6C1738. Because nothing relocates it, patching the file bytes at +8 changes what the writer
// reads.
constexpr uint64_t kShardEffect9Descriptor = 0x6C1738;  // no relocation: a plain number

}  // namespace

TEST(CopiedTables, FixtureGivesEachFileItsExactBytes) {
  const auto& elf = tables_b::fixture_elf();
  for (const auto& c : file_cases()) {
    SCOPED_TRACE(c.name);
    auto out = c.writer(elf);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->size(), c.size);
    EXPECT_EQ(*out, c.expected());
  }
}

// The render file's last 32 bytes must equal font bytes 8 to 39, the eight colour words after the
// font header.
TEST(CopiedTables, RenderColoursAreTheFirstFontColours) {
  auto render = write_render_tables(tables_b::fixture_elf());
  auto font = write_font_tables(tables_b::fixture_elf());
  ASSERT_TRUE(render && font);
  EXPECT_TRUE(std::equal(render->end() - 32, render->end(), font->begin() + 8));
}

TEST(CopiedTables, PointersHeldOnlyByRelocationsAreFollowed) {
  const auto& elf = tables_b::fixture_elf();
  // Effects 1 to 8 store their pointers as relocations, effect 9 as plain numbers.
  EXPECT_EQ(elf.reloc_values.count(symbol_value("_ZN3Gui12ShardEffect1E") + 8), 1u);
  EXPECT_EQ(elf.reloc_values.count(symbol_value("_ZN3Gui12ShardEffect9E") + 8), 0u);

  // With zeros in the file where the relocations apply, nothing changes.
  LibraryCopy cleared;
  // If a writer read any relocated pointer from the file instead of from reloc_values, it would
  // now follow a zero and its output would change.
  cleared.clear_relocated_slots();
  auto patched = load_game_elf(cleared.bytes());
  ASSERT_TRUE(patched) << patched.error();
  for (const auto& c : file_cases()) {
    SCOPED_TRACE(c.name);
    auto out = c.writer(*patched);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, c.expected());
  }
}

TEST(CopiedTables, ResolvePointerPrefersTheRelocation) {
  LibraryCopy cleared;
  cleared.clear_relocated_slots();
  auto elf = load_game_elf(cleared.bytes());
  ASSERT_TRUE(elf) << elf.error();
  const auto value = [&](std::string_view name) { return elf->symbols.at(name).value; };
  // The file now holds zero at FixturePointers, yet the relocation's value is returned.
  EXPECT_EQ(resolve_pointer(*elf, value("FixturePointers")).value(), value("FixtureValues") + 8);
  EXPECT_EQ(resolve_pointer(*elf, value("FixtureValues")).value(), 0x0123456789abcdefu);  // no relocation: the file
  const uint64_t zeros = value("FixtureZeros");  // memory only
  // Reading beyond a segment's file-backed part is refused, even though the address is mapped in
  // memory.
  EXPECT_EQ(resolve_pointer(*elf, zeros).error(), fmt::format("Address 0x{:x} is not file-backed.", zeros));
}

TEST(CopiedTables, GameplayValuesMustFitIn32Bits) {
  const int64_t too_wide[] = {0x80000000LL, -0x80000001LL, INT64_MIN};
  for (int64_t v : too_wide) {
    LibraryCopy library;
    // The sixth 8-byte slot from 0x487250. The values are int32 max + 1, int32 min - 1 and the
    // int64 minimum.
    library.put(0x487250 + 8 * 5, static_cast<uint64_t>(v), 8);
    EXPECT_EQ(run_writer(write_gameplay_tables, library), "A table value does not fit in 32 bits.") << v;
  }
}

TEST(CopiedTables, ShardAndPointCountsAreBounded) {
  const uint64_t descriptor_of_effect3 = 0x6C1618;  // after the 64 + 1 shards of effects 1 and 2
  struct Case {
    uint64_t address;
    uint32_t value;
    std::string error;
  };
  // The fixture's shard counts stay between 1 and 64, and its point counts between 1 and 16. These
  // cases step just outside each bound, or set the first shard's point count to the upper bound
  // 16, which passes. The count sits at descriptor + 16, and + 24 reaches the second shard.
  const Case cases[] = {
      {kShardEffect3, 0, "Unexpected layout for _ZN3Gui12ShardEffect3E."},
      {kShardEffect3, 65, "Unexpected layout for _ZN3Gui12ShardEffect3E."},
      {descriptor_of_effect3 + 24 + 16, 0, "Unexpected layout for _ZN3Gui12ShardEffect3E."},
      {descriptor_of_effect3 + 24 + 16, 17, "Unexpected layout for _ZN3Gui12ShardEffect3E."},
      {descriptor_of_effect3 + 16, 16, "no error"},
  };
  // This checks the hard-coded descriptor address before any patch relies on it.
  ASSERT_EQ(resolve_pointer(tables_b::fixture_elf(), kShardEffect3 + 8).value(), descriptor_of_effect3);
  for (const auto& c : cases) {
    LibraryCopy library;
    library.put(c.address, c.value, 4);
    EXPECT_EQ(run_writer(write_shard_tables, library), c.error) << std::hex << c.address << " " << c.value;
  }
}

// Each cut-short case ends file backing one byte before the end of a block, for example 0x480920 +
// 16 - 1 = 0x48092F. The error names the block's start, in lowercase hex.
TEST(CopiedTables, EachWriterRefusesAMissingOrMisshapedSource) {
  struct Case {
    const char* what;
    Writer writer;
    std::function<void(LibraryCopy&)> patch;
    std::string error;
  };
  const std::string cop_member = "_ZN14cCopProperties16mTargetSpeedMultE";
  const std::string cop_last = "_ZN14cCopProperties38mFailedProbationFramesPerMinusTakedownE";
  const Case cases[] = {
      {"gPropSfx of 232 bytes", write_sound_tables, [](auto& l) { l.symbol_size("gPropSfx", 232); },
       layout("gPropSfx")},
      {"gEventInfo outside the file", write_sound_tables, [](auto& l) { l.symbol_value("gEventInfo", 0x7000000); },
       "Address 0x7000000 is not file-backed."},
      {"sound block cut short", write_sound_tables, [](auto& l) { l.end_file_backing_at(0x48092F); },
       "Address 0x480920 is not file-backed."},
      {"TextColours missing", write_render_tables, [](auto& l) { l.hide_symbol("TextColours"); },
       layout("TextColours")},
      {"render directions cut short", write_render_tables, [](auto& l) { l.end_file_backing_at(0x46A98F); },
       "Address 0x46a980 is not file-backed."},
      {"gameplay block cut short", write_gameplay_tables, [](auto& l) { l.end_file_backing_at(0x469DDF); },
       "Address 0x469dd0 is not file-backed."},
      {"weapon ammunition cut short", write_weapon_tables, [](auto& l) { l.end_file_backing_at(0x487FF9); },
       "Address 0x487fc2 is not file-backed."},
      {"wanted thresholds cut short", write_wanted_tables, [](auto& l) { l.end_file_backing_at(0x481587); },
       "Address 0x481568 is not file-backed."},
      {"cop member of 27 bytes", write_wanted_tables, [&](auto& l) { l.symbol_size(cop_member, 27); },
       layout(cop_member)},
      {"last cop member of 28 bytes", write_wanted_tables, [&](auto& l) { l.symbol_size(cop_last, 28); },
       layout(cop_last)},
      {"shard effect missing", write_shard_tables, [](auto& l) { l.hide_symbol("_ZN3Gui12ShardEffect4E"); },
       layout("_ZN3Gui12ShardEffect4E")},
      {"descriptors outside the file", write_shard_tables, [](auto& l) { l.put(kShardEffect9 + 8, 0x7000000, 8); },
       "Address 0x7000010 is not file-backed."},
      {"point array outside the file", write_shard_tables,
       [](auto& l) { l.put(kShardEffect9Descriptor + 8, 0x7000000, 8); },
       "Address 0x7000000 is not file-backed."},
      {"gDrivingProps of 1029 bytes", write_driving_props, [](auto& l) { l.symbol_size("gDrivingProps", 1029); },
       layout("gDrivingProps")},
      {"driving entries cut short", write_driving_props, [](auto& l) { l.end_file_backing_at(0x481E3F); },
       "Address 0x481e00 is not file-backed."},
      {"ped comment block cut short", write_ped_comments, [](auto& l) { l.end_file_backing_at(0xE009CF); },
       "Address 0xe009c0 is not file-backed."},
      // The nine kept bytes are there, the whole 72-byte block is not.
      {"marker records cut short", write_marker_tables, [](auto& l) { l.end_file_backing_at(0x488241); },
       "Address 0x488200 is not file-backed."},
      {"TextColours of 91 bytes", write_font_tables, [](auto& l) { l.symbol_size("TextColours", 91); },
       layout("TextColours")},
      {"second save block cut short", write_save_tables, [](auto& l) { l.end_file_backing_at(0x486C4B); },
       "Address 0x486be4 is not file-backed."},
  };
  // Each case gets a fresh copy, so no patch carries over into the next case.
  for (const auto& c : cases) {
    LibraryCopy library;
    c.patch(library);
    EXPECT_EQ(run_writer(c.writer, library), c.error) << c.what;
  }
}
