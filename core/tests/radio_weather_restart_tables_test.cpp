// radio_tables.bin and weather_tables.bin from the fixture's fixed address
// ranges (every byte a pattern of its address), and restart_tables.bin from
// its traced restart-point initialiser (tables_a_restart.S).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gamelib_fixture.h"
#include "tables/writers.h"
#include "testkit/bytes.h"
#include "testkit/gamelib_variants.h"

using namespace dizoda;
using testkit::gamelib_pattern;
using testkit::gamelib_pattern_byte;

namespace {

// One restart record as written: three signed coordinates and an unsigned heading, each 4 bytes.
struct Point {
  int32_t x, y, z;
  uint32_t heading;
};


// Builds a little-endian word from four fixture pattern bytes: the byte at address goes in bits
// 0–7 and the byte at address+3 in bits 24–31.
uint32_t pattern_word(uint64_t address) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{gamelib_pattern_byte(address + i)} << (8 * i);
  return v;
}

// Expected size: 8-byte magic, two u32 counts (8), 10 bytes from 0x484728, 11 records of four u32
// (176) and 1320 bytes from 0x480B64, giving 1522. Each record joins a station byte with the i-th
// word of three arrays that are 0x2C bytes apart.
TEST(FixedAndRestartTables, RadioJoinsTheStationArraysIntoRecords) {
  testkit::ByteWriter want;
  want.fixed_str("ZOQRAD2", 8).u32(11).u32(33).bytes(gamelib_pattern(0x484728, 10));
  bool high_byte_seen = false;
  for (uint64_t i = 0; i < 11; ++i) {
    const uint8_t station = gamelib_pattern_byte(0x484732 + i);
    high_byte_seen |= station >= 0x80;  // zero-extended, never sign-extended
    want.u32(station).u32(pattern_word(0x484740 + 4 * i)).u32(pattern_word(0x48476C + 4 * i));
    want.u32(pattern_word(0x484798 + 4 * i));
  }
  want.bytes(gamelib_pattern(0x480B64, 1320));
  // This guards the test itself: without a station byte at or above 0x80, zero-extension and
  // sign-extension would give the same bytes.
  ASSERT_TRUE(high_byte_seen);

  auto bytes = write_radio_tables(gamelib_elf());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 1522u);
  EXPECT_EQ(*bytes, want.data());
}

// 8-byte magic, 64 bytes of transitions and 20 bytes of thunder, giving 92 bytes.
TEST(FixedAndRestartTables, WeatherCopiesTransitionsAndThunder) {
  testkit::ByteWriter want;
  want.fixed_str("ZOQWTHR1", 8).bytes(gamelib_pattern(0x48702C, 64)).bytes(gamelib_pattern(0x48706C, 20));
  auto bytes = write_weather_tables(gamelib_elf());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 92u);
  EXPECT_EQ(*bytes, want.data());
}

// 8-byte magic, two u32 counts (5 and 12) and 17 records of 16 bytes, giving 288 bytes. Hospital
// points come first, then police, each list in the order its points were added.
TEST(FixedAndRestartTables, RestartPointsKeepTheirCallOrderPerList) {
  // A heading set through a 32-bit register keeps its pattern (-90).
  const std::vector<Point> hospital = {{0x1000, 0x2000, 0x3000, 0},
                                       {-1, -2, 0x7fffffff, 180},
                                       {0x12345678, -0x789abc, INT32_MIN, static_cast<uint32_t>(-90)},
                                       {0x7fffffff, INT32_MIN, 0x10000, 359},
                                       {0x30000, 0x31000, 0x30000, 45}};
  const std::vector<Point> police = {
      {-0x123456, 0x654321, -0x4000, 90}, {0, 0, 0, 0},
      {0x40000, 0x50000, 0x60000, 270},   {0x41000, 0x51000, 0x1000, 271},
      {0x42000, 0x52000, 0x2000, 272},    {0x43000, 0x53000, 0x3000, 273},
      {0x44000, 0x54000, 0x4000, 274},    {0x45000, 0x55000, 0x5000, 275},
      {0x46000, 0x56000, 0x6000, 276},    {0x47000, 0x57000, 0x7000, 277},
      {0x48000, 0x58000, 0x8000, 278},    {-0x49000, -0x59000, -0x9000, 65535}};
  testkit::ByteWriter want;
  want.fixed_str("ZOQRESP2", 8).u32(5).u32(12);
  for (const auto* list : {&hospital, &police})
    for (const Point& p : *list) want.i32(p.x).i32(p.y).i32(p.z).u32(p.heading);

  auto bytes = write_restart_tables(gamelib_elf());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 288u);
  EXPECT_EQ(*bytes, want.data());
}

}  // namespace
