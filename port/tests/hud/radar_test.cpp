// The radar's map entry, its world-to-map mapping, the projection and the
// police flash of its tint.
#include "hud/radar.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "testkit/bytes.h"

namespace {

constexpr int32_t U = 4096;

// A map entry: header, then width x height tile ids, then `extra` bytes.
testkit::Bytes mapEntry(uint16_t w, uint16_t h, uint16_t fallback, const std::vector<uint16_t>& tiles, size_t extra = 0) {
  testkit::ByteWriter out;
  out.u16(300).u16(500).u16(w).u16(h).u16(0xAAAA).u16(0xBBBB).u16(fallback);
  for (uint16_t t : tiles) out.u16(t);
  for (size_t i = 0; i < extra; ++i) out.u8(0xEE);
  return out.take();
}

TEST(RadarMap, LoadsOnlyAnEntryThatHoldsItsTiles) {
  const std::vector<uint16_t> six = {10, 11, 0xFFFF, 13, 14, 15};
  testkit::Bytes oneShort = mapEntry(3, 2, 7, six);
  oneShort.pop_back();
  const struct {
    const char* name;
    testkit::Bytes bytes;
    bool ok;
  } cases[] = {
      {"13 bytes", testkit::Bytes(13, 0), false},
      {"width 0", mapEntry(0, 2, 7, {}), false},
      {"height 0", mapEntry(3, 0, 7, {}), false},
      {"one tile short", mapEntry(3, 2, 7, {10, 11, 12, 13, 14}), false},
      {"odd byte short", oneShort, false},  // (size / 2) - 7 counts whole tiles only
      {"exact", mapEntry(3, 2, 7, six), true},
      {"one byte more", mapEntry(3, 2, 7, six, 1), true},
      {"largest header", mapEntry(0xFFFF, 0xFFFF, 7, {1, 2, 3}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RadarMap map;
    map.tiles = {1, 2};  // from an earlier load
    map.width = 9;
    EXPECT_EQ(map.load(c.bytes), c.ok);
    if (!c.ok) {
      EXPECT_EQ(map.width, 0);
      EXPECT_EQ(map.height, 0);
      EXPECT_EQ(map.defaultTile, -1);
      EXPECT_TRUE(map.tiles.empty());
      continue;
    }
    EXPECT_EQ(map.originX, 300);
    EXPECT_EQ(map.originY, 500);
    EXPECT_EQ(map.width, 3);
    EXPECT_EQ(map.height, 2);
    EXPECT_EQ(map.defaultTile, 7);
    EXPECT_EQ(map.texture(1, 0), 11);
    EXPECT_EQ(map.texture(0, 1), 13);  // row by row
    EXPECT_EQ(map.texture(2, 0), -1);  // empty
    for (auto [col, row] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) EXPECT_EQ(map.texture(col, row), -1);
  }
  RadarMap none;
  ASSERT_TRUE(none.load(mapEntry(1, 1, 0xFFFF, {5})));
  EXPECT_EQ(none.defaultTile, -1);
}

TEST(RadarMap, WorldToMap) {
  const struct {
    int32_t x, y;
    float mx, my;
  } cases[] = {
      {0, 0, 1415, 1007},
      {U, 0, 1416, 1007},
      {-3540 * U, 2520 * U, 0, 0},                      // the map's corner
      {100 * U, -100 * U, 1455, 1047},                  // 0.4 pixels a unit
      {INT32_MAX, INT32_MIN, 211079, 210671},  // no overflow at the ends of the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const int32_t pos[3] = {c.x, c.y, 0};
    float mx = -1, my = -1;
    RadarMap::worldToMap(pos, mx, my);
    EXPECT_EQ(mx, c.mx);
    EXPECT_EQ(my, c.my);
  }
}

TEST(RadarProjection, NorthUpOffsetsAndTheRim) {
  const RadarProjection north(0);
  EXPECT_EQ(north.c, 4096);
  EXPECT_EQ(north.s, 0);
  float ox = 0, oy = 0;
  north.mapOffset(12.5f, -3.0f, ox, oy);
  EXPECT_EQ(ox, 12.5f);
  EXPECT_EQ(oy, -3.0f);

  const int32_t centre[3] = {1000 * U, -2000 * U, 0};
  const struct {
    int32_t dx, dy;
    float maxRadius, ox, oy;
  } cases[] = {
      {0, 200 * U, 0, 0, -79.98046875f},  // north is up
      {0, 200 * U, 75, 0, -75},
      {0, 500 * U, 75, 0, -75},
      {0, 500 * U, 0, 0, -199.951171875f},
      {-100 * U, 0, 75, -39.990234375f, 0},  // inside the rim: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dy);
    const int32_t pos[3] = {centre[0] + c.dx, centre[1] + c.dy, 0};
    north.worldOffset(pos, centre, ox, oy, c.maxRadius);
    EXPECT_FLOAT_EQ(ox, c.ox);
    EXPECT_FLOAT_EQ(oy, c.oy);
  }
  // A quarter turn puts east at the top.
  const RadarProjection turned(16384);  // facing east
  EXPECT_EQ(turned.c, 0);
  const int32_t east[3] = {centre[0] + 200 * U, centre[1], 0};
  turned.worldOffset(east, centre, ox, oy, 0);
  EXPECT_NEAR(ox, 0, 0.01);
  EXPECT_NEAR(oy, -79.98, 0.01);
}

// Requests a style, then runs the flash; the ticks (1-based) at which the
// tint changed, with the tint it took.
std::vector<std::pair<int, int>> tintChanges(RadarFlash& flash, int style, int period, int ticks) {
  std::vector<std::pair<int, int>> changes;
  flash.setStyle(style, period);
  for (int t = 1; t <= ticks; ++t) {
    const uint8_t before = flash.tint;
    flash.process();
    flash.stepTint();
    if (flash.tint != before) changes.push_back({t, flash.tint});
  }
  return changes;
}

TEST(RadarFlash, StylesFlashOnTheirOwnClock) {
  using V = std::vector<std::pair<int, int>>;
  {
    // Blue and red every 12 ticks, once the request has been taken.
    RadarFlash flash;
    EXPECT_EQ(tintChanges(flash, 5, 12, 50), (V{{13, 1}, {25, 2}, {37, 1}, {49, 2}}));
  }
  {
    // Steady blue from the tick after the request is taken; back to white
    // at once when asked.
    RadarFlash flash;
    EXPECT_EQ(tintChanges(flash, 1, 12, 30), (V{{2, 1}}));
    EXPECT_EQ(tintChanges(flash, 0, 12, 5), (V{{2, 0}}));
  }
  {
    // Grey blinks five ticks apart, four at a time, then rests 60 ticks;
    // the request clears the tint at once.
    RadarFlash flash;
    flash.tint = RadarFlash::kRed;
    flash.setStyle(6, 5);
    EXPECT_EQ(flash.tint, RadarFlash::kWhite);
    EXPECT_EQ(tintChanges(flash, 6, 5, 90), (V{{6, 3}, {11, 0}, {16, 3}, {21, 0}, {81, 3}, {86, 0}}));
  }
  {
    // One shot of grey, ended by the repeated request.
    RadarFlash flash;
    EXPECT_EQ(tintChanges(flash, 2, 3, 12), (V{{2, 3}, {6, 0}}));
    EXPECT_EQ(flash.style, 0);
    EXPECT_EQ(flash.requestedStyle, 0);
  }
  {
    // A waiting style takes a new request when its timer runs out.
    RadarFlash flash;
    tintChanges(flash, 5, 12, 13);
    EXPECT_EQ(tintChanges(flash, 1, 12, 13), (V{}));
    EXPECT_EQ(flash.style, 1);
  }
}

TEST(RadarFlash, ColourEasesTowardsTheTint) {
  RadarFlash flash;
  flash.tint = RadarFlash::kBlue;
  for (int i = 0; i < 4; ++i) flash.stepTint();
  EXPECT_EQ((std::array{flash.r, flash.g, flash.b}), (std::array{3, 3, 192}));
  flash.stepTint();
  EXPECT_EQ((std::array{flash.r, flash.g, flash.b}), (std::array{0, 0, 192}));
  // Blue to red takes five steps: red climbs 63 a step to 255.
  flash.tint = RadarFlash::kRed;
  const int reds[] = {63, 126, 189, 252, 255};
  const int blues[] = {129, 66, 3, 0, 0};
  for (int i = 0; i < 5; ++i) {
    flash.stepTint();
    EXPECT_EQ(flash.r, reds[i]);
    EXPECT_EQ(flash.g, 0);
    EXPECT_EQ(flash.b, blues[i]);
  }
  flash.tint = 9;  // beyond the list: white
  for (int i = 0; i < 5; ++i) flash.stepTint();
  EXPECT_EQ((std::array{flash.r, flash.g, flash.b}), (std::array{255, 255, 255}));
}

}  // namespace
