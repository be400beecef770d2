// population_tables.bin and navigation_tables.bin from the fixture library,
// whose zone manager initialisers (tables_a_zones.S) make the calls below.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gamelib_fixture.h"
#include "tables/writers.h"
#include "testkit/bytes.h"

using namespace dizoda;

namespace {

// A name and the eight int32 values the writer is expected to emit after it.
struct Zone {
  std::string name;
  std::array<int32_t, 8> values;  // x2, profile index, x4 .. x7, two stack arguments
};

// Twelve int32 values per profile. Each zone's second value indexes this list, and every index
// used is below its count of 4.
const std::vector<std::array<int32_t, 12>> kProfiles = {
    {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120},
    {255, 0, 1, 254, 2, 253, 3, 252, 4, 251, 5, 250},
    {7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
};

// HARBOR holds INT32_MAX, INT32_MIN and negatives, so any narrowing or sign change in the writer
// would show up in the bytes.
const std::vector<Zone> kZones = {
    {"DOWNTOWN", {1, 0, 100, 200, 300, 400, 500, 600}},
    {"HARBOR", {-1, 3, 0x7fffffff, 0, -7, 65535, INT32_MIN, 1}},
    {"Q", {0, 2, 3, 3, 3, 3, 0, 0}},
    {"OLD_MILL", {42, 1, 1, 2, 3, 4, 5, 6}},
    {"PARK", {7, 3, -1, -2, -3, -4, -5, -6}},
};


TEST(ZoneTables, PopulationComesFromTheProfileAndZoneCalls) {
  testkit::ByteWriter want;
  want.fixed_str("ZOQZONE1", 8).u32(kZones.size()).u32(kProfiles.size());
  for (const Zone& zone : kZones) {
    want.fixed_str(zone.name, 8);  // an 8-character name has no NUL
    for (int32_t v : zone.values) want.i32(v);
  }
  for (const auto& profile : kProfiles)
    for (int32_t v : profile) want.i32(v);

  auto bytes = write_population_tables(gamelib_elf());
  // Stops here on failure, so *bytes below is never read from an empty result.
  ASSERT_TRUE(bytes) << bytes.error();
  // The header is an 8-byte magic plus two u32 counts (16 bytes). Each zone is an 8-byte name plus
  // 8 × 4 bytes (40), and each profile is 12 × 4 bytes (48). For 5 zones and 4 profiles that is 16
  // + 200 + 192 = 408.
  EXPECT_EQ(bytes->size(), 16 + 40 * kZones.size() + 48 * kProfiles.size());
  EXPECT_EQ(*bytes, want.data());
}

TEST(ZoneTables, NavigationKeepsEachKindInCallOrder) {
  testkit::ByteWriter want;
  // The counts are 4 and 2. Four 12-byte records follow, each a name, a u16 and two u8, then two
  // records of a name and an i32. PARK comes before Q, so the order is not alphabetical.
  want.fixed_str("ZOQNAV1", 8).u32(4).u32(2);
  want.fixed_str("DOWNTOWN", 8).u16(65535).u8(3).u8(1);
  want.fixed_str("HARBOR", 8).u16(0).u8(0).u8(0);
  want.fixed_str("PARK", 8).u16(1234).u8(2).u8(1);
  want.fixed_str("Q", 8).u16(7).u8(1).u8(0);
  want.fixed_str("ISLAND_A", 8).i32(255);
  want.fixed_str("ISLE", 8).i32(0);

  auto bytes = write_navigation_tables(gamelib_elf());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, want.data());
}

}  // namespace
