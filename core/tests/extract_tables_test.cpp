// The extraction driver: the sixteen files in their fixed order, each framed
// with its magic and size, and the first error ending everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "gamelib_fixture.h"
#include "tables/extract_tables.h"
#include "testkit/bytes.h"

using namespace dizoda;

namespace {

// One expected output file: its name, the magic held in its first eight bytes, and its exact
// length in bytes.
struct Framing {
  std::string_view name;
  std::string_view magic;
  size_t size;  // 0: follows from the file's own counts
};

// Index i here must match writer i in TABLE_WRITERS, stand_in<i> and the i == 0 and i == 1 size
// formulas in the fixture test, so reordering these entries breaks all of them together.
const Framing kFiles[16] = {
    {"population_tables.bin", "ZOQZONE1", 0}, {"navigation_tables.bin", "ZOQNAV1", 0},
    {"sound_tables.bin", "ZOQSND4", 3868},    {"render_tables.bin", "ZOQREND1", 164},
    {"gameplay_tables.bin", "ZOQGAME1", 240}, {"radio_tables.bin", "ZOQRAD2", 1522},
    {"restart_tables.bin", "ZOQRESP2", 288},  {"weather_tables.bin", "ZOQWTHR1", 92},
    {"weapon_tables.bin", "ZOQWPN01", 1756},  {"wanted_tables.bin", "ZOQWANT1", 484},
    {"shard_tables.bin", "ZOQSHRD1", 0},      {"driving_props.bin", "ZOQDRIV3", 1458},
    {"ped_comments.bin", "ZOQPEDV1", 1280},   {"marker_tables.bin", "ZOQMARK2", 50},
    {"font_tables.bin", "ZOQFONT1", 100},     {"save_tables.bin", "ZOQSAVE1", 216},
};

// Puts a magic into the eight-byte field at the start of every file, padding with zeros; the
// seven-letter ZOQNAV1 gives its seven bytes followed by one zero.
std::vector<uint8_t> magic_bytes(std::string_view magic) {
  std::vector<uint8_t> out(8, 0);
  std::copy(magic.begin(), magic.end(), out.begin());
  return out;
}

// Stand-ins that record the order they ran in and give a file of the right
// magic and size; the one at `failing` refuses.
std::vector<std::string> g_ran;
// The index of the writer that fails; 16 matches no writer, so by default all of them succeed.
// SetUp resets it together with g_ran because both are globals that every test shares.
size_t g_failing = 16;

template <size_t I>
TableBytes stand_in(const GameElf&) {
  g_ran.emplace_back(kFiles[I].name);
  if (I == g_failing) return std::unexpected("stand-in " + std::to_string(I) + " refused");
  auto bytes = magic_bytes(kFiles[I].magic);
  bytes.resize(kFiles[I].size == 0 ? 16 : kFiles[I].size, static_cast<uint8_t>(I));
  return bytes;
}

// Expands the index pack into sixteen entries that keep each real writer's file name but call
// stand_in<I>, so the driver's order and error handling are tested without any table being parsed.
template <size_t... I>
std::array<TableWriterEntry, 16> stand_ins(std::index_sequence<I...>) {
  return {TableWriterEntry{TABLE_WRITERS[I].file_name, stand_in<I>}...};
}

class ExtractTables : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    g_failing = 16;
  }
};

TEST_F(ExtractTables, WritersRunAndReturnInTheFixedOrder) {
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(TABLE_WRITERS[i].file_name, kFiles[i].name);

  // The result must list the files in writer order, and g_ran must show that the writers also ran
  // in that order.
  auto files = run_table_writers(gamelib_elf(), stand_ins(std::make_index_sequence<16>()));
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ((*files)[i].name, kFiles[i].name);
    EXPECT_EQ(g_ran[i], kFiles[i].name);
    EXPECT_EQ(std::vector<uint8_t>((*files)[i].bytes.begin(), (*files)[i].bytes.begin() + 8),
              magic_bytes(kFiles[i].magic));
  }
}

TEST_F(ExtractTables, TheFirstErrorEndsTheExtractionWithNoFiles) {
  // Failing at the first, a middle and the last writer: the result carries only that writer's
  // text, g_ran is cleared on each pass because SetUp runs only once per test.
  for (size_t failing : {size_t{0}, size_t{7}, size_t{15}}) {
    g_ran.clear();
    g_failing = failing;
    auto files = run_table_writers(gamelib_elf(), stand_ins(std::make_index_sequence<16>()));
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error(), "stand-in " + std::to_string(failing) + " refused");
    EXPECT_EQ(g_ran.size(), failing + 1) << "no writer runs after the one that failed";
  }
}

// The whole extraction over the fixture library: sixteen files, each framed
// with its magic and its size (population and navigation sizes follow from
// their counts), each the bytes its own writer gives.
TEST_F(ExtractTables, TheFixtureLibraryGivesSixteenFramedFiles) {
  auto files = extract_tables(gamelib_bytes());
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const auto& [name, bytes] = (*files)[i];
    EXPECT_EQ(name, kFiles[i].name);
    ASSERT_GE(bytes.size(), 16u) << name;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), magic_bytes(kFiles[i].magic)) << name;
    // Bytes 8 to 15 are read as two u32 counts; they only decide the expected size for the first
    // two files.
    testkit::ByteReader counts(std::span<const uint8_t>(bytes).subspan(8));
    const size_t a = counts.u32();
    const size_t b = counts.u32();
    size_t size = kFiles[i].size;
    // Population: a 16-byte header plus 40 bytes for each of a and 48 for each of b; a = 2 and b =
    // 1 give 16 + 80 + 48 = 144.
    if (i == 0) size = 16 + 40 * a + 48 * b;
    if (i == 1) size = 16 + 12 * (a + b);
    // shard_tables has size 0 and no formula, so its length goes unchecked.
    if (size != 0) {
      EXPECT_EQ(bytes.size(), size) << name;
    }
    // The extracted bytes must equal what writer i returns for the same library, so any framing
    // comes from the writer itself.
    EXPECT_EQ(bytes, *TABLE_WRITERS[i].write(gamelib_elf())) << name;
  }
}

TEST(ExtractTablesLoad, ALibraryOfAnotherBuildFailsBeforeAnyTable) {
  std::vector<uint8_t> other = gamelib_bytes();
  std::vector<uint8_t> id;
  // Turns the hex id into raw bytes, two digits at a time, so it can be searched for in the
  // library.
  for (size_t i = 0; i < SUPPORTED_BUILD_ID.size(); i += 2)
    id.push_back(static_cast<uint8_t>(std::stoi(std::string(SUPPORTED_BUILD_ID.substr(i, 2)), nullptr, 16)));
  auto at = std::search(other.begin(), other.end(), id.begin(), id.end());
  ASSERT_NE(at, other.end());
  // Flips the low bit of the twentieth byte of the id found in the file; extract_tables must then
  // give the unsupported-build text and no files.
  at[19] ^= 1;
  auto files = extract_tables(other);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error(), "Unsupported ARM64 build ID; fixed lookup offsets are not verified for this binary.");
}

}  // namespace
