// The weather: tables, reset and forcing, the hourly roll, the rain, and
// lightning strikes with their flashes, flash look and thunder.
#include "effects/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/random.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"
#include "testkit/timecycle_writer.h"
#include "world/timecycle.h"

namespace {

// The rows and thunder samples of the fixture game library's tables.
testkit::WeatherTablesData fixtureTables() {
  testkit::WeatherTablesData d;
  for (auto& row : d.transitions) row = {40, 20, 10, 10, 10, 5, 5, 0};
  d.thunderSounds = {700, 701, 702, 703, 65535};
  return d;
}

// A time cycle whose rain value tells the weather pair it was evaluated
// with: weather w has rain key w + 1 at every hour, so at 00:00 the rain is
// 2048 × (current + 1).
TimeCycle rainTellsWeather() {
  testkit::TimecycleValues v;
  for (int w = 0; w < 8; ++w)
    for (int h = 0; h < 24; ++h) v[{w, 25, h}] = w + 1;  // file parameter 25 is the rain
  TimeCycle tc;
  const testkit::Bytes bytes = testkit::timecycle_dat(v);
  EXPECT_TRUE(tc.load(bytes));
  return tc;
}

float rainOf(int current) { return 2048.0f * float(current + 1); }

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandInit(0);
    tc = rainTellsWeather();
  }
  void loadTables(const testkit::WeatherTablesData& d) {
    dir.write("weather_tables.bin", testkit::weather_tables_bin(d));
    ASSERT_TRUE(weather.init(dir.path().string()));
  }
  void pair(int current, int next) {
    tc.weatherFrom = current;
    tc.weatherTo = next;
  }

  testkit::TempDir dir{"zoq-weather"};
  TimeCycle tc;
  Weather weather;
};

TEST_F(WeatherTest, TablesLoadFromTheDataFolder) {
  EXPECT_FALSE(weather.init(dir.path().string()));
  EXPECT_FALSE(weather.tablesLoaded);
  loadTables(fixtureTables());
  EXPECT_EQ(weather.tables.transitions[3][1], 20);
  EXPECT_EQ(weather.tables.thunderSounds[4], 65535u);

  dir.write("weather_tables.bin", std::vector<uint8_t>{'Z', 'O', 'Q'});
  EXPECT_FALSE(weather.init(dir.path().string()));
}

TEST_F(WeatherTest, ResetPutsTheCycleBackOnTheClockWithTheStartKind) {
  tc.holdHour = true;
  tc.heldTime = 0xD000;
  tc.flash = 3686;
  weather.forcedKind = 2;
  weather.lightningState = Weather::Flashing;
  weather.flashLookShown = true;
  weather.reset(tc, 11);  // 11 & 7
  EXPECT_EQ(tc.weatherFrom, 3);
  EXPECT_EQ(tc.weatherTo, 0);
  EXPECT_FALSE(tc.holdHour);
  EXPECT_EQ(tc.heldTime, 0);
  EXPECT_EQ(tc.flash, 4096);
  EXPECT_EQ(weather.forcedKind, 8);
  EXPECT_EQ(weather.lightningState, Weather::Idle);
  EXPECT_FALSE(weather.flashLookShown);
  EXPECT_EQ(weather.strikeInterval, 10u);  // the stream's first draw from seed 0 is 0
  EXPECT_EQ(tc.values[TimeCycle::kRain], rainOf(3));
}

TEST_F(WeatherTest, ForcingSetsBothSlotsAndEndingItLetsTheNextHourRoll) {
  loadTables(fixtureTables());
  weather.reset(tc, 0);
  weather.force(tc, 3);
  EXPECT_EQ(tc.weatherFrom, 3);
  EXPECT_EQ(tc.weatherTo, 3);
  EXPECT_EQ(tc.values[TimeCycle::kRain], rainOf(3));
  weather.hourChanged(tc);  // the forced kind, no draw
  EXPECT_EQ(tc.weatherTo, 3);

  weather.force(tc, 8);
  EXPECT_EQ(tc.weatherFrom, 3);
  EXPECT_EQ(tc.weatherTo, 3);
  RandInit(1);  // the next draw is 42: cumulative 40, 60 -> kind 1
  weather.hourChanged(tc);
  EXPECT_EQ(tc.weatherFrom, 3);
  EXPECT_EQ(tc.weatherTo, 1);
}

TEST_F(WeatherTest, TheHourlyRollFollowsTheRowOfTheKindThatBecomesCurrent) {
  using Row = std::array<uint8_t, 8>;
  struct Case {
    Row row;
    unsigned seed;  // seed 0 draws c = 0, seed 1 draws c = 42, seed 2 c = 84
    int next;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},       // an empty row: 0 when c is 0
      {{0, 0, 0, 0, 0, 0, 0, 0}, 1, 6},       // else 6
      {{0, 0, 0, 0, 0, 0, 0, 100}, 1, 7},     // only the last column
      {{10, 10, 10, 10, 0, 0, 0, 1}, 1, 6},   // 42 - 40 > 1
      {{10, 10, 10, 10, 0, 0, 0, 2}, 1, 7},   // 42 - 40 <= 2
      {{40, 2, 0, 0, 0, 0, 0, 0}, 1, 1},      // c equal to the running sum
      {{40, 20, 10, 10, 10, 5, 5, 0}, 2, 4},  // 84 <= 90
  };
  for (const Case& c : cases) {
    testkit::WeatherTablesData d;
    d.transitions[5] = c.row;
    loadTables(d);
    pair(2, 5);
    RandInit(c.seed);
    weather.hourChanged(tc);
    EXPECT_EQ(tc.weatherFrom, 5);
    EXPECT_EQ(tc.weatherTo, c.next) << "seed " << c.seed;
    EXPECT_EQ(tc.values[TimeCycle::kRain], rainOf(5));
  }
}

TEST_F(WeatherTest, WithoutTablesOrWhileHeldTheHourKeepsTheWeather) {
  pair(2, 5);
  weather.hourChanged(tc);  // no tables: the next kind stays next as well
  EXPECT_EQ(tc.weatherFrom, 5);
  EXPECT_EQ(tc.weatherTo, 5);

  loadTables(fixtureTables());
  pair(2, 5);
  tc.holdHour = true;
  weather.hourChanged(tc);
  EXPECT_EQ(tc.weatherFrom, 2);
  EXPECT_EQ(tc.weatherTo, 5);
  EXPECT_EQ(Rand32Critical(100), 0u);  // nothing drawn: the seed's first draw is still ahead
}

TEST(WeatherRain, DropsFollowTheRainValueClampedToAnInteger) {
  struct Case {
    float rain;
    int drops;  // -1: no rain
  } cases[] = {{0.0f, -1},         {2047.9f, -1},   {2048.0f, 0},      {8191.0f, 0},
               {8192.0f, 1},       {65535.0f, 7},   {1e30f, 7},        {-1e30f, -1},
               {std::nanf(""), -1}, {std::numeric_limits<float>::infinity(), 7}};
  for (const Case& c : cases) {
    const auto drops = Weather::dropCount(c.rain);
    EXPECT_EQ(drops ? int(*drops) : -1, c.drops) << c.rain;
  }
}

TEST_F(WeatherTest, TheRainEmitterFollowsTheFocusAndTakesTheAmbientColour) {
  tc.values[TimeCycle::kAmbientColour] = 0x1000;      // red 16
  tc.values[TimeCycle::kAmbientColour + 1] = 0x2000;  // green 32
  tc.values[TimeCycle::kAmbientColour + 2] = 0x3000;  // blue 48
  const int start[3] = {0, 0, 0};
  RainEmitter* emitter = TheParticles().add<RainEmitter>(start);
  weather.rain = emitter;
  const int32_t focus[3] = {100 << 12, 200 << 12, 5 << 12};
  weather.tick({.timeCycle = tc, .tick = 1, .focus = focus, .cameraYaw = 0x4000, .rain = 9000.0f});
  EXPECT_EQ(emitter->origin[0], focus[0]);  // more than 7 units: a jump
  EXPECT_EQ(emitter->origin[1], focus[1]);
  EXPECT_EQ(emitter->colour, 0xFF302010u);

  // Once the registry has deleted it, the weather leaves the rain alone.
  // (its drops fall to the ground first).
  TheParticles().remove(emitter);
  for (unsigned t = 1; t <= 40 && weather.rain.get(); ++t) TheParticles().update(t, 0, nullptr);
  ASSERT_EQ(weather.rain.get(), nullptr);
  weather.tick({.timeCycle = tc, .tick = 2, .focus = focus, .rain = 9000.0f});
}

// Thunder calls of one strike, recorded by a plain function.
struct Thunder {
  uint32_t tick;
  int sample;
  int volume;
};
std::vector<Thunder> g_thunder;
uint32_t g_tick = 0;
void recordThunder(int sample, int volume) { g_thunder.push_back({g_tick, sample, volume}); }

// What one tick of a strike showed.
struct Frame {
  uint32_t tick;
  bool flashing;
  int32_t level;
  int from, to;
  bool held;
  int32_t heldTime;
};

class LightningTest : public WeatherTest {
 protected:
  void SetUp() override {
    WeatherTest::SetUp();
    loadTables(fixtureTables());
    weather.reset(tc, 5);  // strikeInterval 10
    g_thunder.clear();
  }
  // Runs ticks from..to (inclusive), with `between` called before each.
  template <class F>
  std::vector<Frame> run(uint32_t from, uint32_t to, F between) {
    std::vector<Frame> frames;
    const int32_t focus[3] = {};
    for (uint32_t t = from; t <= to; ++t) {
      between(t);
      g_tick = t;
      weather.tick({.timeCycle = tc, .tick = t, .focus = focus, .playResident = recordThunder});
      frames.push_back({t, weather.flashing != 0, tc.flash, tc.weatherFrom, tc.weatherTo, tc.holdHour, tc.heldTime});
    }
    return frames;
  }
  std::vector<Frame> run(uint32_t from, uint32_t to) {
    return run(from, to, [](uint32_t) {});
  }
};

TEST_F(LightningTest, AStrikeFlashesTwoOrThreeTimesAndThundersAfterEachFlash) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    weather.reset(tc, 5);
    weather.lastStrikeEnd = 0;
    weather.strikeInterval = 10;
    RandInit(seed);
    g_thunder.clear();
    EXPECT_EQ(run(1, 10).back().level, 4096);  // t must pass lastStrikeEnd + interval
    EXPECT_EQ(weather.lightningState, Weather::Idle);

    const std::vector<Frame> frames = run(11, 163);  // one strike and the wait after it
    EXPECT_EQ(weather.strikeStart, 11u - 30u);
    const int n = weather.flashCount;
    ASSERT_TRUE(n == 2 || n == 3);

    // Flashes at least 16 ticks apart, 10 to 99 ticks after the strike began,
    // each lit for 4 ticks at level 3686 under the flash look.
    std::vector<uint32_t> lit;
    for (const Frame& f : frames)
      if (f.flashing) lit.push_back(f.tick);
    EXPECT_EQ(lit.size(), size_t(4 * n));
    for (int k = 0; k < n; ++k) {
      const uint32_t ft = weather.flashTick[k];
      EXPECT_GE(ft, 11u + 10u);
      EXPECT_LE(ft, 11u + 99u);
      for (int j = 0; j < k; ++j) {
        const uint32_t other = weather.flashTick[j];
        EXPECT_GE(std::max(ft, other) - std::min(ft, other), 16u);
      }
      for (uint32_t t = ft; t <= ft + 3; ++t) {
        const Frame& f = frames[t - 11];
        EXPECT_TRUE(f.flashing);
        EXPECT_EQ(f.level, 3686);
        EXPECT_EQ(f.from, 7);
        EXPECT_EQ(f.to, 7);
        EXPECT_TRUE(f.held);
      }
      EXPECT_FALSE(frames[ft + 4 - 11].flashing);
      EXPECT_EQ(frames[ft + 4 - 11].from, 5);  // the pair comes back between flashes
      EXPECT_FALSE(frames[ft + 4 - 11].held);
    }

    // One thunder per flash, 2..9 ticks after it, each from its own sample.
    ASSERT_EQ(g_thunder.size(), size_t(n));
    const int delay = weather.thunderDelay;
    EXPECT_GE(delay, 2);
    EXPECT_LE(delay, 9);
    std::vector<int> samples;
    for (const Thunder& th : g_thunder) {
      EXPECT_EQ(th.volume, 129 - delay);
      EXPECT_TRUE(std::any_of(weather.flashTick, weather.flashTick + n,
                              [&](uint32_t ft) { return th.tick == ft + uint32_t(delay); }));
      EXPECT_TRUE((th.sample >= 700 && th.sample <= 703) || th.sample == 65535) << th.sample;
      samples.push_back(th.sample);
    }
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(std::unique(samples.begin(), samples.end()), samples.end());

    // Flashing until 110 ticks after the start (strikeStart + 140), then the
    // level climbs back by 13 a tick from 3686 and snaps to 4096.
    const uint32_t fadeFrom = 11 - 30 + 140;
    EXPECT_EQ(frames[fadeFrom - 11].level, 3686);
    EXPECT_EQ(frames[fadeFrom + 1 - 11].level, 3686 + 13);
    EXPECT_EQ(frames[fadeFrom + 31 - 11].level, 3686 + 31 * 13);  // 4089
    EXPECT_EQ(frames[fadeFrom + 32 - 11].level, 4096);
    EXPECT_EQ(weather.lastStrikeEnd, fadeFrom + 32);
    // The next strike waits out the interval after the end.
    EXPECT_EQ(weather.lightningState, Weather::Idle);
    run(164, 164);
    EXPECT_EQ(weather.lightningState, Weather::Starting);
    EXPECT_EQ(weather.strikeStart, 164u - 30u);
  }
}

TEST_F(LightningTest, TheFlashLookAlternatesBetweenOneAndTwoOClock) {
  std::vector<int32_t> hours;  // the held hour at the start of each flash
  bool wasFlashing = false;
  for (const Frame& f : run(1, 163)) {
    if (f.flashing && !wasFlashing) hours.push_back(f.heldTime);
    wasFlashing = f.flashing;
  }
  ASSERT_GE(hours.size(), 2u);
  EXPECT_EQ(hours[0], 0xE000);  // the toggle starts clear
  EXPECT_EQ(hours[1], 0xD000);
}

TEST_F(LightningTest, NoStrikeOutsideTheStormKindOrWithoutTables) {
  weather.reset(tc, 4);
  for (const Frame& f : run(1, 300)) ASSERT_FALSE(f.flashing) << f.tick;
  EXPECT_EQ(weather.lightningState, Weather::Idle);

  Weather noTables;
  noTables.reset(tc, 5);
  const int32_t focus[3] = {};
  for (uint32_t t = 1; t < 300; ++t) noTables.tick({.timeCycle = tc, .tick = t, .focus = focus});
  EXPECT_EQ(noTables.lightningState, Weather::Idle);
  EXPECT_EQ(tc.flash, 4096);
}

TEST_F(LightningTest, WhileAFlashShowsTheHourlyChangeIsSkipped) {
  bool checked = false;
  run(1, 300, [&](uint32_t) {
    if (weather.flashing && !checked) {
      weather.hourChanged(tc);  // held: the roll is dropped, not delayed
      EXPECT_EQ(tc.weatherFrom, 7);
      EXPECT_EQ(tc.weatherTo, 7);
      checked = true;
    }
  });
  ASSERT_TRUE(checked);
  EXPECT_EQ(tc.weatherFrom, 5);
  EXPECT_EQ(tc.weatherTo, 0);
}

TEST_F(LightningTest, ARealKindSevenSurvivesAStrike) {
  // Between the flashes the hour turns to the kind-7 weather: the following
  // flashes and their ends give it back.
  testkit::WeatherTablesData d = fixtureTables();
  d.transitions[7] = {0, 0, 0, 0, 0, 0, 0, 100};
  loadTables(d);
  pair(5, 7);
  bool turned = false;
  run(1, 300, [&](uint32_t t) {
    if (!turned && weather.lightningState == Weather::Flashing && !weather.flashing && !tc.holdHour &&
        t > weather.flashTick[0] + 3) {
      RandInit(1);  // c = 42: row 7 gives 7 again
      weather.hourChanged(tc);
      ASSERT_EQ(tc.weatherFrom, 7);
      turned = true;
    }
  });
  ASSERT_TRUE(turned);
  EXPECT_EQ(weather.lightningState, Weather::Idle);
  EXPECT_EQ(tc.weatherFrom, 7);
  EXPECT_EQ(tc.weatherTo, 7);
  EXPECT_FALSE(tc.holdHour);
  EXPECT_EQ(tc.heldTime, 0);
  EXPECT_EQ(tc.values[TimeCycle::kRain], rainOf(7));
}

TEST_F(LightningTest, AKindForcedDuringAFlashComesBackAfterIt) {
  bool forced = false;
  run(1, 300, [&](uint32_t) {
    if (weather.flashing && !forced) {
      weather.force(tc, 7);
      forced = true;
    }
  });
  ASSERT_TRUE(forced);
  EXPECT_EQ(tc.weatherFrom, 7);
  EXPECT_EQ(tc.weatherTo, 7);
  EXPECT_FALSE(tc.holdHour);
}

}  // namespace
