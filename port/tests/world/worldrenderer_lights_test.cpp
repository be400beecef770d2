// The night lights without drawing: the night factor over the clock, the
// pools collected for a frame with their cached ground heights, and the
// glow texture's texels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/worldrenderer.h"

namespace {

constexpr int32_t U = 4096;
constexpr int32_t kHour = 0x1000;

WorldLight lightAt(float x, float y, float z, int16_t intensity = 4096, uint16_t colour = 0x7FFF) {
  return {.x = int32_t(x * U), .y = int32_t(y * U), .z = int32_t(z * U), .intensity = intensity,
          .colour555 = colour};
}

// A renderer with lights but no blocks, whose ground lies at height 0
// everywhere and counts its queries.
struct Night {
  Night() {
    r.cycle.time = 22 * kHour;
    r.poolStrength = 1.0f;
    r.groundQuery = [this](float x, float y, float z, float& ground) {
      ++queries;
      asked.push_back({x, y, z});
      ground = groundZ;
      return true;
    };
  }
  WorldRenderer r;
  WorldCamera camera;
  int queries = 0;
  float groundZ = 0.0f;
  std::vector<std::array<float, 3>> asked;
};

}  // namespace

TEST(NightLights, FactorRisesInTheEveningAndFallsAtDawn) {
  struct Case {
    int32_t time;
    int16_t intensity;
    int16_t want;
  };
  const Case cases[] = {
      {0x13000, 4096, 8192},             // 19:00 exactly: outside the rise
      {0x13001, 4096, 1},                // just after 19:00
      {20 * kHour, 4096, 4096},          // 20:00: the intensity
      {0x14800, 4096, 6144},             // 20:30
      {0x14FFF, 4096, 8191},
      {21 * kHour, 4096, 8192},          // from 21:00 twice it
      {6 * kHour, 4096, 8192},           // 06:00
      {0x6800, 4096, 6144},              // 06:30: 1.5 I
      {0x6800, 1000, 1500},
      {7 * kHour, 4096, 4096},           // 07:00
      {0x7800, 4096, 6144},              // 07:30 (lights are off by then)
      {12 * kHour, 100, 200},
      {0x14800, -4096, -6144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.time);
    EXPECT_EQ(WorldRenderer::nightFactor(c.time, c.intensity), c.want);
  }
}

TEST(NightLights, LightsAreOnFromEightToSeven) {
  WorldRenderer r;
  for (auto [time, on] : std::vector<std::pair<int32_t, bool>>{
           {0, true}, {0x6FFF, true}, {0x7000, false}, {0x13800, false}, {0x13FFF, false}, {0x14000, true},
           {0x17FFF, true}}) {
    r.cycle.time = time;
    EXPECT_EQ(r.lightsOn(), on) << std::hex << time;
  }
}

TEST(NightLights, PoolAlphaFollowsTheClockAndTheStrength) {
  struct Case {
    const char* what;
    int32_t time;
    float strength;
    int16_t intensity;
    size_t pools;
    uint32_t alpha;
  };
  const Case cases[] = {
      {"19:30: lights off", 0x13800, 1.0f, 4096, 0, 0},
      {"20:00: half", 20 * kHour, 2.0f, 4096, 1, 72},
      {"20:00, strong: capped", 20 * kHour, 10.0f, 4096, 1, 255},
      {"21:00: full", 21 * kHour, 2.0f, 4096, 1, 144},
      {"06:30: three quarters", 0x6800, 1.0f, 4096, 1, 54},
      {"07:00: off", 7 * kHour, 1.0f, 4096, 0, 0},
      {"intensity 0: alpha 0", 22 * kHour, 1.0f, 0, 0, 0},
      {"strength 0", 22 * kHour, 0.0f, 4096, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Night n;
    n.r.cycle.time = c.time;
    n.r.poolStrength = c.strength;
    n.r.extraLights = {lightAt(10, 0, 4, c.intensity, 0x001F | 0x0200 | 0x4000)};
    const auto pools = n.r.lightPools(n.camera);
    ASSERT_EQ(pools.size(), c.pools);
    if (c.pools) {
      EXPECT_EQ(pools[0].colour, c.alpha << 24 | 0xF8u << 16 | 0x80u << 8 | 0x80u);
    }
    if (c.strength == 0.0f) { EXPECT_EQ(n.queries, 0) << "no ground query without pools"; }
  }
}

TEST(NightLights, PoolsSitOnTheGroundSizedByTheDrop) {
  Night n;
  n.groundZ = 1.0f;
  n.r.extraLights = {lightAt(5, 6, 5),      // 4 above the ground: half size 5
                     lightAt(0, 0, 26.5f),  // 25.5 above: none
                     lightAt(1, 0, 2),      // 1 above: at least 3
                     lightAt(2, 0, 40),     // 39 above... none
                     lightAt(161, 0, 5)};   // beyond 160 units
  const auto pools = n.r.lightPools(n.camera);
  ASSERT_EQ(pools.size(), 2u);
  EXPECT_FLOAT_EQ(pools[0].x, 5.0f);
  EXPECT_FLOAT_EQ(pools[0].y, 6.0f);
  EXPECT_FLOAT_EQ(pools[0].z, 1.06f);
  EXPECT_FLOAT_EQ(pools[0].halfLength, 5.0f);
  EXPECT_FLOAT_EQ(pools[0].halfWidth, 5.0f);
  EXPECT_EQ(pools[0].dirX, 1.0f);
  EXPECT_EQ(pools[0].dirY, 0.0f);
  EXPECT_FLOAT_EQ(pools[1].halfLength, 3.0f);
  ASSERT_FALSE(n.asked.empty());
  EXPECT_EQ(n.asked[0], (std::array<float, 3>{5, 6, 4.5f})) << "probed half a unit under the light";

  // A ground at or above the probe is no ground.
  Night high;
  high.groundZ = 4.5f;
  high.r.extraLights = {lightAt(5, 6, 5)};
  EXPECT_TRUE(high.r.lightPools(high.camera).empty());
}

TEST(NightLights, GroundIsAskedOncePerLightPosition) {
  Night n;
  n.r.extraLights = {lightAt(1, 0, 5), lightAt(2, 0, 5), lightAt(1, 0, 5), lightAt(200, 0, 5)};
  n.r.lightPools(n.camera);
  EXPECT_EQ(n.queries, 2) << "the repeated light and the far one ask nothing";
  for (int frame = 0; frame < 3; ++frame) n.r.lightPools(n.camera);
  EXPECT_EQ(n.queries, 2);
  EXPECT_EQ(n.r.lightPools(n.camera).size(), 3u);

  // A failed query is remembered as no ground.
  Night none;
  none.r.groundQuery = [&](float, float, float, float&) { return ++none.queries, false; };
  none.r.extraLights = {lightAt(1, 0, 5)};
  EXPECT_TRUE(none.r.lightPools(none.camera).empty());
  EXPECT_TRUE(none.r.lightPools(none.camera).empty());
  EXPECT_EQ(none.queries, 1);

  // Past 50000 remembered heights the cache starts again.
  Night full;
  for (uint64_t k = 0; k <= 50000; ++k) full.r.groundCache[k << 40] = 0.0f;
  full.r.extraLights = {lightAt(1, 0, 5)};
  full.r.lightPools(full.camera);
  EXPECT_EQ(full.r.groundCache.size(), 1u);
}

TEST(NightLights, GlowTextureIsWhiteWithASoftRoundAlpha) {
  const std::vector<uint8_t> t = WorldRenderer::glowTexels();
  ASSERT_EQ(t.size(), 64u * 64u * 4u);
  auto alpha = [&](int row, int col) { return int(t[(size_t(row) * 64 + size_t(col)) * 4 + 3]); };
  // dx = (j + 0.5) / 32 - 1, dy likewise; alpha = 255 (1 - d^2)^2, truncated.
  EXPECT_EQ(alpha(31, 31), 254);  // d^2 = 0.000488
  EXPECT_EQ(alpha(32, 16), 149);  // d^2 = 0.234863
  EXPECT_EQ(alpha(16, 16), 71);   // d^2 = 0.469238: 255 x 0.281708
  EXPECT_EQ(alpha(0, 0), 0);      // outside the circle
  EXPECT_EQ(alpha(32, 0), 0);     // 255 x 0.000946
  EXPECT_EQ(alpha(31, 31), alpha(32, 32));
  for (size_t i = 0; i < t.size(); i += 4) ASSERT_EQ(t[i] & t[i + 1] & t[i + 2], 255);
}
