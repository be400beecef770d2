// render_tables.bin is taken exactly by its size, magic and value ranges.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/rendertables.h"
#include "testkit/render_tables_writer.h"
#include "testkit/tempdir.h"

namespace {

using testkit::Bytes;
using testkit::RenderTablesData;

// True when every field equals that of a default-constructed RenderTables; each failure test uses
// it to show a failed load clears fields, not merely leaves them unwritten.
bool all_zero(const RenderTables& t) {
  const RenderTables zero;
  return t.renderLists == zero.renderLists && t.pedPalette == zero.pedPalette &&
         t.directions == zero.directions && t.textColours == zero.textColours;
}

class RenderTablesFile : public ::testing::Test {
 protected:
  std::string put(const Bytes& bytes) { return dir_.write("render_tables.bin", bytes).string(); }
  testkit::TempDir dir_;
};

TEST_F(RenderTablesFile, LoadsTheFourArraysInOrder) {
  RenderTablesData d = RenderTablesData::sample();
  // Values at the edge of each accepted range: renderLists 255 (256 is refused), palette 15 (16 is
  // refused), directions -4096 and 4096 (±4097 are refused); textColours take any 32-bit pattern,
  // high bit included.
  d.renderLists[8] = 255;
  d.pedPalette[23] = 15;
  d.directions[0] = -4096;
  d.directions[15] = 4096;
  d.textColours = {0xFFFFFFFF, 0, 0x80000000, 1, 2, 3, 4, 0x7F112233};
  const Bytes bytes = testkit::render_tables_bin(d);
  // The sample encodes to exactly 164 bytes, and load takes no other size: one byte more or less
  // is refused below.
  ASSERT_EQ(bytes.size(), 164u);

  RenderTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_EQ(t.renderLists, d.renderLists);
  EXPECT_EQ(t.pedPalette, d.pedPalette);
  EXPECT_EQ(t.directions, d.directions);
  EXPECT_EQ(t.textColours, d.textColours);
}

struct BadFile {
  const char* name;
  std::function<void(Bytes&)> spoil;
};

class RenderTablesRefused : public RenderTablesFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RenderTablesRefused, LeavesEveryFieldZero) {
  RenderTables t;
  // A good load first fills every field, so the later all_zero check can only pass if the failed
  // load cleared them.
  ASSERT_TRUE(t.load(put(testkit::render_tables_bin(RenderTablesData::sample()))));

  Bytes bytes = testkit::render_tables_bin(RenderTablesData::sample());
  // Some spoilers trim or patch the bytes; the range cases replace the whole buffer with a
  // re-encoded file.
  GetParam().spoil(bytes);
  EXPECT_FALSE(t.load(put(bytes)));
  EXPECT_TRUE(all_zero(t));
}

// Re-encodes the sample after the change, so the file keeps its size and magic and is refused only
// for the out-of-range value.
Bytes with(std::function<void(RenderTablesData&)> change) {
  RenderTablesData d = RenderTablesData::sample();
  change(d);
  return testkit::render_tables_bin(d);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTablesRefused,
    ::testing::Values(
        BadFile{"OneByteShort", [](Bytes& b) { b.pop_back(); }},
        BadFile{"OneByteLong", [](Bytes& b) { b.push_back(0); }},
        BadFile{"Empty", [](Bytes& b) { b.clear(); }},
        BadFile{"MagicOnly", [](Bytes& b) { b.resize(8); }},
        BadFile{"WrongMagic", [](Bytes& b) { b[7] = '2'; }},
        BadFile{"RenderList256", [](Bytes& b) { b = with([](auto& d) { d.renderLists[4] = 256; }); }},
        BadFile{"RenderListNegative", [](Bytes& b) { b = with([](auto& d) { d.renderLists[0] = -1; }); }},
        BadFile{"PalettePosition16", [](Bytes& b) { b = with([](auto& d) { d.pedPalette[23] = 16; }); }},
        BadFile{"Direction4097", [](Bytes& b) { b = with([](auto& d) { d.directions[7] = 4097; }); }},
        BadFile{"DirectionMinus4097", [](Bytes& b) { b = with([](auto& d) { d.directions[15] = -4097; }); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTablesFile, MissingFileFailsAndClears) {
  RenderTables t;
  ASSERT_TRUE(t.load(put(testkit::render_tables_bin(RenderTablesData::sample()))));
  // A path that does not exist fails like a bad file and also clears tables filled by the earlier
  // good load.
  EXPECT_FALSE(t.load((dir_ / "absent.bin").string()));
  EXPECT_TRUE(all_zero(t));
}

}  // namespace
