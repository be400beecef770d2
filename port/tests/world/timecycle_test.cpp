/*
 * Tests a time cycle that loads a fixed-size table of keys per weather, parameter and hour, fills
 * the hours between keys, and evaluates blended values from the time and a pair of weathers. Each
 * load test builds a file with the testkit writer and loads it. It then sets time, weatherFrom and
 * weatherTo, or holdHour and heldTime, before evaluate(). Last it reads values[], whose index for
 * each parameter comes from a fixed map. The colour, lightning, sun direction and sky colour tests
 * fill values[] by hand without loading, since those methods read values[] directly.
 */
#include "world/timecycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "testkit/timecycle_writer.h"

using testkit::TimecycleValues;

namespace {

constexpr int kAmbient = 13;   // a level parameter read as value 13
constexpr int kAzimuth = 3;    // an angle parameter read as value 3

// Returns the loaded cycle; a failed load is reported through EXPECT_TRUE rather than stopping the
// test.
TimeCycle loaded(const TimecycleValues& values) {
  TimeCycle tc;
  EXPECT_TRUE(tc.load(testkit::timecycle_dat(values)));
  return tc;
}

std::vector<int> row(const TimeCycle& tc, int weather, int parameter) {
  return {std::begin(tc.keys[weather][parameter]), std::end(tc.keys[weather][parameter])};
}

std::vector<int> hours(const TimeCycle& tc, int weather, int parameter, int from, int to) {
  std::vector<int> out;
  for (int h = from; h <= to; ++h) out.push_back(tc.keys[weather][parameter][h]);
  return out;
}

// Times hold the hour above the low 12 bits and the fraction of the hour below them, so 0x6800 is
// 06:30 and 0x17800 is 23:30.
float valueAt(TimeCycle& tc, int32_t time, int from, int to, int index) {
  tc.time = time;
  tc.weatherFrom = from;
  tc.weatherTo = to;
  tc.evaluate();
  return tc.values[index];
}

}  // namespace

TEST(TimeCycle, LoadNeedsTheExactSize) {
  const testkit::Bytes good = testkit::timecycle_dat({{{0, kAmbient, 0}, 5.0}});
  ASSERT_EQ(good.size(), 29184u);
  // One byte short, one byte long and empty are each refused, and a refused load leaves keys,
  // loaded and values at zero.
  for (size_t size : {good.size() - 1, good.size() + 1, size_t(0)}) {
    testkit::Bytes bytes = good;
    bytes.resize(size);
    TimeCycle tc;
    EXPECT_FALSE(tc.load(bytes)) << size;
    EXPECT_FALSE(tc.loaded);
    EXPECT_EQ(tc.keys[0][kAmbient][0], 0);
    tc.evaluate();
    EXPECT_EQ(tc.values[kAmbient], 0.0f) << "an unloaded cycle does not evaluate";
  }
  TimeCycle tc;
  EXPECT_TRUE(tc.load(good));
  EXPECT_TRUE(tc.loaded);
  // A single key fills all 24 hours, so whatever the default time, the level evaluates to 2048 per
  // key unit, here 10240.
  EXPECT_EQ(tc.values[kAmbient], 2048.0f * 5) << "load evaluates";
}

TEST(TimeCycle, KeysFillTheHoursBetween) {
  TimeCycle tc = loaded({
      {{0, kAmbient, 0}, 10.0}, {{0, kAmbient, 5}, 20.0},   // a level gap
      {{0, kAzimuth, 0}, 250.0}, {{0, kAzimuth, 4}, 10.0},  // an angle across 0
      {{1, kAzimuth, 0}, 0.0}, {{1, kAzimuth, 2}, 128.0},   // exactly half a turn up
      {{2, kAzimuth, 0}, 128.0}, {{2, kAzimuth, 2}, 0.0},   // and down
      {{3, kAmbient, 13}, 77.0},                            // one key
      {{4, kAmbient, 7}, 300.0},                            // modulo 256
      {{5, kAmbient, 22}, 4.0}, {{5, kAmbient, 2}, 8.0},    // a gap through midnight
  });
  // Five hours from 10 to 20 step by 2 each.
  EXPECT_EQ(hours(tc, 0, kAmbient, 0, 5), (std::vector<int>{10, 12, 14, 16, 18, 20}));
  // From 20 at 05:00 back to 10 at 00:00: a step of -40960 / 19 = -2155.
  EXPECT_EQ(tc.keys[0][kAmbient][6], (20 * 4096 - 2155) >> 12);
  // 250 to 10 is +16 the short way, 4 per hour, wrapping past 255 to 2.
  EXPECT_EQ(hours(tc, 0, kAzimuth, 0, 4), (std::vector<int>{250, 254, 2, 6, 10})) << "the short way through 0";
  // Filling keeps a difference of exactly half a turn as it is, so 0 up to 128 and 128 down to 0
  // both pass 64 at hour 1.
  EXPECT_EQ(tc.keys[1][kAzimuth][1], 64);
  EXPECT_EQ(tc.keys[2][kAzimuth][1], 64);
  // A single key fills every hour, and 300 is stored as 300 mod 256, which is 44.
  EXPECT_EQ(row(tc, 3, kAmbient), std::vector<int>(24, 77));
  EXPECT_EQ(row(tc, 4, kAmbient), std::vector<int>(24, 44));
  // 22:00 at 4 to 02:00 at 8 spans four hours across midnight, one unit per hour.
  EXPECT_EQ(hours(tc, 5, kAmbient, 22, 23), (std::vector<int>{4, 5}));
  EXPECT_EQ(hours(tc, 5, kAmbient, 0, 2), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(row(tc, 6, kAmbient), std::vector<int>(24, 0)) << "no key at all";
}

TEST(TimeCycle, ValuesFollowTheParameterMap) {
  TimecycleValues file;
  // Parameter p gets key p + 1 at hour 0, so each value can be traced back to its parameter.
  for (int p = 0; p < TimeCycle::kParameters; ++p) file[{0, p, 0}] = p + 1;
  TimeCycle tc = loaded(file);
  // valueOf gives the values index of each parameter; parameters 19 to 28 are reordered and the
  // rest map to themselves.
  const int valueOf[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         25, 19, 20, 21, 26, 27, 28, 22, 23, 24, 29, 30, 31, 32, 33, 34, 35, 36, 37};
  for (int p = 0; p < TimeCycle::kParameters; ++p) {
    // Angle parameters scale by 256 per key unit, the others by 2048.
    const bool angle = p == 3 || p == 4 || p == 8 || p == 9;
    EXPECT_EQ(tc.values[valueOf[p]], float((angle ? 256 : 2048) * (p + 1))) << "parameter " << p;
  }
}

TEST(TimeCycle, BlendsHoursAndWeathers) {
  TimeCycle tc = loaded({
      {{2, kAmbient, 6}, 10.0}, {{2, kAmbient, 7}, 90.0},
      {{5, kAmbient, 6}, 200.0}, {{5, kAmbient, 7}, 30.0},
      {{2, kAmbient, 23}, 40.0}, {{5, kAmbient, 0}, 60.0}, {{5, kAmbient, 23}, 1.0},
  });
  // 06:30 from weather 2 toward weather 5: 2048 k + 1024 (k' - k), k from
  // weather 2 at 06:00 and k' from weather 5 at 07:00.
  EXPECT_EQ(valueAt(tc, 0x6800, 2, 5, kAmbient), 2048.0f * 10 + 1024 * 20);
  // 23:30: the next column is midnight's.
  EXPECT_EQ(valueAt(tc, 0x17800, 2, 5, kAmbient), 2048.0f * 40 + 1024 * 20);
  // A zero fraction leaves only the from-weather key, so weather 5 plays no part.
  EXPECT_EQ(valueAt(tc, 0x6000, 2, 5, kAmbient), 2048.0f * 10) << "on the hour";
}

TEST(TimeCycle, BlendRounding) {
  // Hour 0 to hour 1 of weather 0; (key at 0, key at 1, fraction, value).
  struct Case {
    int parameter;
    int from, to;
    int32_t fraction;
    int32_t value;
  };
  // Each blend adds (scale × d × f + 2048) >> 12 to scale × from, rounding half up, where f is the
  // fraction, d is to − from, and scale is 2048 for levels and 256 for angles. For angles a d
  // above 127 loses 256 and one below −127 gains 256, so 250 → 10 gives 16 and ±128 flips sign: 0
  // → 128 at 0x800 is (−128 × 256 × 2048 + 2048) >> 12 = −16384.
  const std::vector<Case> cases = {
      {kAmbient, 100, 101, 1, 2048 * 100 + 1},      // ((1 + 1) * 2048) >> 12
      {kAmbient, 100, 99, 1, 2048 * 100},           // ((-1 + 1) * 2048) >> 12
      {kAmbient, 100, 97, 0xFFF, 2048 * 100 - 6142},
      {kAzimuth, 100, 101, 8, 256 * 100 + 1},       // (2048 + 2048) >> 12
      {kAzimuth, 100, 101, 7, 256 * 100},
      {kAzimuth, 250, 10, 0x800, 256 * 250 + 2048},  // +16 keys, the short way
      {kAzimuth, 10, 250, 0x800, 256 * 10 - 2048},
      {kAzimuth, 0, 128, 0x800, -16384},             // +128 turns into -128
      {kAzimuth, 128, 1, 0x800, 256 * 128 - 16256},  // -127 stays
      {kAzimuth, 128, 0, 0x800, 256 * 128 + 16384},  // -128 turns into +128
      {kAzimuth, 200, 0, 0x400, 256 * 200 + 3584},   // -200 turns into +56
  };
  for (const Case& c : cases) {
    // Only hours 0 and 1 of weather 0 are keyed, and valueAt sets the time to the bare fraction,
    // so the blend runs within hour 0 of a single weather.
    TimeCycle tc = loaded({{{0, c.parameter, 0}, double(c.from)}, {{0, c.parameter, 1}, double(c.to)}});
    const int index = c.parameter;  // both map to their own index
    EXPECT_EQ(valueAt(tc, c.fraction, 0, 0, index), float(c.value))
        << c.parameter << ": " << c.from << " -> " << c.to << " at " << c.fraction;
  }
}

TEST(TimeCycle, HoldStaysInItsHourColumn) {
  TimeCycle tc = loaded({
      {{7, kAmbient, 13}, 50.0}, {{7, kAmbient, 14}, 150.0},
      {{7, kAzimuth, 13}, 70.0}, {{7, kAzimuth, 14}, 170.0},
      {{1, kAmbient, 13}, 20.0}, {{1, kAmbient, 14}, 220.0},
  });
  // While holding, the hour and fraction come from heldTime and the time field plays no part.
  tc.holdHour = true;
  tc.time = 0x2000;  // ignored while holding
  // Both held times give hour 13's keys alone: with one weather the blend is toward the same
  // column, so hour 14's 150 and 170 never enter.
  for (int32_t held : {0xD000, 0xD800}) {
    tc.heldTime = held;
    EXPECT_EQ(valueAt(tc, 0x2000, 7, 7, kAmbient), 2048.0f * 50) << held;
    EXPECT_EQ(tc.values[kAzimuth], 256.0f * 70) << held;
  }
  // Two weathers still blend within the held hour.
  tc.heldTime = 0xD800;
  // Weather 1 at 13:00 is 20 and weather 7 at 13:00 is 50, so the half fraction adds 1024 × 30;
  // the to-weather key comes from the held hour, not the next one.
  EXPECT_EQ(valueAt(tc, 0x2000, 1, 7, kAmbient), 2048.0f * 20 + 1024 * 30);
}

TEST(TimeCycle, ColourCapsEachChannel) {
  TimeCycle tc;
  const std::vector<std::tuple<float, uint32_t>> cases = {
      {65535, 254}, {65279, 254}, {64768, 253}, {-1, 254}, {0, 0}, {2048 * 31, 248}, {511.9f, 1}};
  for (auto [value, channel] : cases) {
    tc.values[20] = value;
    tc.values[21] = 256;
    tc.values[22] = 512;
    // colour(i) packs values[i] into the low byte, values[i + 1] into the next and values[i + 2]
    // into bits 16 to 23, under an alpha byte of 0xFF.
    EXPECT_EQ(tc.colour(20), 0xFF000000u | 2u << 16 | 1u << 8 | channel) << value;
  }
}

TEST(TimeCycle, LightningLightensAndDarkens) {
  TimeCycle tc;
  // Channels 100, 0 and 254 once divided by 256.
  tc.values[0] = 100 << 8;
  tc.values[1] = 0;
  tc.values[2] = 254 << 8;
  // A flash of 4096 leaves the colour as it is; below it each channel moves toward 255 and reaches
  // it at 0, above it each moves toward 0 and reaches it at 8192.
  const std::vector<std::tuple<int32_t, uint32_t>> cases = {
      {4096, 0xFFFE0064},
      {0, 0xFFFFFFFF},
      {8192, 0xFF000000},
      {2048, 0xFFFE7FB1},  // 100 + (155 * 4096 * 2048 >> 24) = 177; 0 -> 127; 254 -> 254
      {6144, 0xFF7F0032},  // 100 - 50; 0; 254 - 127
      {-4096, 0xFFFFFFFF},  // past the ends: held within a byte
      {12288, 0xFF000000},
  };
  for (auto [flash, colour] : cases) {
    tc.flash = flash;
    EXPECT_EQ(tc.colourLightning(0), colour) << flash;
  }
}

TEST(TimeCycle, SunDirection) {
  struct Case {
    float azimuth, zenith;
    float x, y, z;
  };
  // r is one component of a vector with equal y and z, scaled to unit length.
  const float r = 2896.0f / std::sqrt(2.0f * 2896.0f * 2896.0f);
  // Azimuth and zenith are read from values[3] and values[4] as 16-bit angles in which 0x4000 is a
  // quarter turn.
  const std::vector<Case> cases = {
      {0x1234, 0, 0, 0, 1},           // straight up
      {0x4000, 0x4000, -1, 0, 0},     // horizontal: (-sin A, -cos A, 0)
      {0, 0x4000, 0, -1, 0},
      {0, 0x2000, 0, -r, r},          // 45 degrees from the zenith
      {0x10000, 0x4000, 0, -1, 0},    // the azimuth is a 16-bit angle
  };
  for (const Case& c : cases) {
    TimeCycle tc;
    tc.values[3] = c.azimuth;
    tc.values[4] = c.zenith;
    float out[3];
    tc.sunDirection(out);
    EXPECT_NEAR(out[0], c.x, 1e-6) << c.azimuth << " " << c.zenith;
    EXPECT_NEAR(out[1], c.y, 1e-6) << c.azimuth << " " << c.zenith;
    EXPECT_NEAR(out[2], c.z, 1e-6) << c.azimuth << " " << c.zenith;
  }
}

TEST(TimeCycle, SkyColourIsClamped) {
  TimeCycle tc;
  // Each channel is values[29 + i] / 65535 clamped to −1..1: 131070 gives 2 and −70000 falls below
  // −1.
  tc.values[29] = 65535;
  tc.values[30] = 131070;
  tc.values[31] = -70000;
  float out[3];
  tc.skyColour(out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], -1.0f);
  // 32767.5 is exactly half of 65535.
  tc.values[29] = 32767.5f;
  tc.skyColour(out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}
