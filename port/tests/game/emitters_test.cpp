// City emitters and world objects on the game object without a window: the
// steam vents and fountains of the cells around the focus, the shared
// emitters that follow it, the add entry points, and the game clock with its
// hour, minute and day consequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game.h"
#include "testkit/world_bin_writer.h"

namespace {

constexpr int32_t U = 4096;
constexpr int kVent = 0, kFountain = 1;

// The middle of collision cell (cx, cy), 20.12.
std::array<int32_t, 3> cellMiddle(int cx, int cy) {
  return {(-3500 + cx * 50 + 25) * U, (-2500 + cy * 50 + 25) * U, 0};
}

testkit::WorldCell cellWith(int cx, int cy, std::vector<int> kinds) {
  testkit::WorldCell cell{.cx = cx, .cy = cy};
  for (int kind : kinds) {
    const auto m = cellMiddle(cx, cy);
    cell.emitters.push_back({.head = {uint8_t(kind), 0, 0, 0}, .x = m[0], .y = m[1], .z = U});
  }
  return cell;
}

class CityEmitters : public ::testing::Test {
 protected:
  void SetUp() override {
    Game& game = TheGame();
    clear(game);
    // A row of cells along x at y = 50: a vent at 70, a fountain and a vent
    // at 71, vents at 72 and 73, and an emitter of an unknown kind at 69.
    game.collision.data = testkit::world_bin({cellWith(69, 50, {7}), cellWith(70, 50, {kVent}),
                                              cellWith(71, 50, {kFountain, kVent}), cellWith(72, 50, {kVent}),
                                              cellWith(73, 50, {kVent})},
                                             14000);
    game.focusOverride = true;
  }
  void TearDown() override {
    clear(TheGame());
    TheGame().collision.data.clear();
    TheGame().focusOverride = false;
  }
  static void clear(Game& game) {
    for (const auto& [key, list] : game.cityEmitters.emitters)
      for (const auto& ref : list)
        if (SteamEmitter* vent = ref.get()) TheParticles().remove(vent);
    game.cityEmitters.emitters.clear();
    game.cityEmitters.fountains.clear();
    game.collision.cells.clear();
  }
  void focusOn(int cx, int cy) {
    const auto m = cellMiddle(cx, cy);
    std::copy(m.begin(), m.end(), TheGame().focusPoint);
    TheGame().updateCityEmitters();
  }
  static std::vector<SteamEmitter*> vents(int cx, int cy) {
    std::vector<SteamEmitter*> out;
    auto& map = TheGame().cityEmitters.emitters;
    if (auto it = map.find(cx * 100 + cy); it != map.end())
      for (const auto& ref : it->second) out.push_back(ref.get());
    return out;
  }
  static size_t fountains(int cx, int cy) {
    auto& map = TheGame().cityEmitters.fountains;
    auto it = map.find(cx * 100 + cy);
    return it == map.end() ? 0 : it->second.size();
  }
  static std::vector<int> keys() {
    std::vector<int> out;
    for (const auto& [key, list] : TheGame().cityEmitters.emitters) out.push_back(key);
    return out;
  }
};

}  // namespace

TEST_F(CityEmitters, CellsNextToTheFocusGetTheirVentsAndFountains) {
  focusOn(70, 50);
  EXPECT_EQ(keys(), (std::vector<int>{6949, 6950, 6951, 7049, 7050, 7051, 7149, 7150, 7151}));
  ASSERT_EQ(vents(70, 50).size(), 1u);
  SteamEmitter* vent = vents(70, 50)[0];
  ASSERT_NE(vent, nullptr);
  EXPECT_TRUE(vent->active);
  EXPECT_EQ(vent->particles.size(), 15u);
  EXPECT_EQ(vent->scale, 0x70000);
  EXPECT_EQ(vent->sheet, 21);
  EXPECT_TRUE(vent->faceCamera);
  EXPECT_EQ(vent->origin[2], U);
  EXPECT_EQ(fountains(71, 50), 1u);
  EXPECT_EQ(vents(71, 50).size(), 1u);
  EXPECT_TRUE(vents(69, 50).empty()) << "unknown kinds make nothing";
  EXPECT_TRUE(vents(72, 50).empty()) << "two cells away is not read";

  // Each cell is read once while it stays near.
  focusOn(70, 50);
  EXPECT_EQ(vents(70, 50).size(), 1u);
  EXPECT_EQ(vents(70, 50)[0], vent);
  EXPECT_EQ(fountains(71, 50), 1u);
}

TEST_F(CityEmitters, LeftCellsAreReleasedAndCreatedAnewOnReturn) {
  focusOn(70, 50);
  SteamEmitter* first = vents(70, 50)[0];

  // Two cells on, cell 70 stays; the new far cell 73 gets nothing yet.
  focusOn(72, 50);
  EXPECT_EQ(vents(70, 50).size(), 1u);
  EXPECT_FALSE(first->finished);
  EXPECT_EQ(vents(72, 50).size(), 1u);
  EXPECT_EQ(vents(73, 50).size(), 1u);
  const std::vector<int> now = keys();
  EXPECT_EQ(std::count(now.begin(), now.end(), 6950), 0) << "cell 69 is three away";

  // Three cells away: 70 and its fountain neighbour's entries go; the vent
  // leaves the registry.
  focusOn(73, 50);
  EXPECT_TRUE(first->finished);
  EXPECT_TRUE(vents(70, 50).empty());
  EXPECT_EQ(fountains(71, 50), 1u) << "71 is still within two of 73";
  focusOn(74, 50);
  EXPECT_EQ(fountains(71, 50), 0u);

  // Back again: made anew.
  focusOn(70, 50);
  ASSERT_EQ(vents(70, 50).size(), 1u);
  EXPECT_NE(vents(70, 50)[0], nullptr);
  EXPECT_FALSE(vents(70, 50)[0]->finished);
  EXPECT_EQ(fountains(71, 50), 1u);
}

TEST_F(CityEmitters, EdgeCellsSkipTheOnesOffTheGrid) {
  focusOn(0, 99);
  EXPECT_EQ(keys(), (std::vector<int>{98, 99, 198, 199}));
}

TEST(WorldObjects, SharedEmittersFollowTheFocusAndTakeParticles) {
  Game& game = TheGame();
  const int start[3] = {0, 0, 0};
  BloodEmitter blood(start);
  SparksEmitter sparks(start);
  SteamEmitter steam(start);
  SkidSmokeEmitter smoke(start);
  game.bloodEmitter = nullptr;
  game.sparksEmitter = nullptr;
  game.steamEmitter = nullptr;
  game.skidSmokeEmitter = nullptr;

  // Without emitters nothing happens.
  game.addBlood(start, 3);
  game.addSteamCloud(start, 0x7FFF, 4096);
  const int16_t up[3] = {0, 0, 100};
  game.addSpark(start, up, 16, false, 0, false, 287, 0, 4096);
  game.addSkidSmoke(start, up, false);

  game.bloodEmitter = &blood;
  game.sparksEmitter = &sparks;
  game.steamEmitter = &steam;
  game.skidSmokeEmitter = &smoke;
  game.addBlood(start, 3);
  game.addBlood(start, 0);
  game.addBlood(start, -2);
  EXPECT_EQ(blood.liveCount, 3u);
  game.addSpark(start, up, 16, false, 0, false, 287, 0, 4096);
  EXPECT_EQ(sparks.liveCount, 1u);
  game.addSteamCloud(start, 0x7FFF, 4096);
  EXPECT_EQ(steam.liveCount, 1u);
  game.addSkidSmoke(start, up, true);
  EXPECT_EQ(smoke.liveCount, 1u);

  // Far from the focus, every one of them jumps there (and drops its
  // particles).
  game.focusOverride = true;
  game.focusPoint[0] = 500 * U, game.focusPoint[1] = 200 * U, game.focusPoint[2] = 0;
  game.updateWorldObjects();
  for (const Emitter* e : std::vector<const Emitter*>{&blood, &sparks, &steam, &smoke}) {
    EXPECT_EQ(e->origin[0], 500 * U);
    EXPECT_EQ(e->liveCount, 0u);
  }

  // Without the blood emitter none of them moves.
  game.bloodEmitter = nullptr;
  game.focusPoint[0] = 900 * U;
  game.updateWorldObjects();
  EXPECT_EQ(sparks.origin[0], 500 * U);

  game.sparksEmitter = nullptr;
  game.steamEmitter = nullptr;
  game.skidSmokeEmitter = nullptr;
  game.focusOverride = false;
  game.cityEmitters.emitters.clear();
  game.cityEmitters.fountains.clear();
}

TEST(GameClock, AdvancesTwoATickWithHourMinuteAndDayEffects) {
  struct Case {
    const char* what;
    int32_t before;
    bool running;
    int wantedState, wantedLevel;
    int32_t after;
    uint32_t minutes, media, days;
    int weekdayAfter;
  };
  const Case cases[] = {
      {"within a minute", 0xC000, true, 0, 3, 0xC002, 0, 0, 0, 6},
      {"a minute passes", 0xC044, true, 0, 3, 0xC046, 1, 0, 0, 6},
      {"the hour changes", 0xCFFE, true, 0, 3, 0xD000, 1, 3, 0, 6},
      {"an arrest dropped counts no level", 0xCFFE, true, 2, 3, 0xD000, 1, 0, 0, 6},
      {"midnight: a new day", 0x17FFE, true, 0, 1, 0, 1, 1, 1, 0},
      {"stopped", 0x17FFE, false, 0, 1, 0x17FFE, 0, 0, 0, 6},
  };
  Game& game = TheGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.stats.reset();
    game.wanted.crimeState = c.wantedState;
    game.wanted.level = c.wantedLevel;
    game.world.cycle.weekday = 6;
    game.world.cycle.time = c.before;
    game.clockRunning = c.running;
    game.processTimeCycle();
    EXPECT_EQ(game.world.cycle.time, c.after);
    EXPECT_EQ(game.stats.get(StatField::minutesPlayed), c.minutes);
    EXPECT_EQ(game.stats.get(StatField::mediaValue), c.media);
    EXPECT_EQ(game.stats.get(StatField::daysPassedInGame), c.days);
    EXPECT_EQ(game.world.cycle.weekday, c.weekdayAfter);
  }
  game.clockRunning = true;
  game.wanted.crimeState = WantedManager::kActive;
  game.wanted.level = 0;
  game.stats.reset();

  // One game hour is 2048 ticks: 60 minutes.
  game.world.cycle.time = 0x3000;
  for (int i = 0; i < 2048; ++i) game.processTimeCycle();
  EXPECT_EQ(game.world.cycle.time, 0x4000);
  EXPECT_EQ(game.stats.get(StatField::minutesPlayed), 60u);
  game.stats.reset();
  game.world.cycle.time = 0xC000;
}

TEST(GameStats, ClockCountersKeepToTheirFields) {
  Stats s;
  s.levelBeforeDrop = 5;
  s.processEndOfHour(2);
  EXPECT_EQ(s.get(StatField::mediaValue), 5u) << "the level before a drop counts when higher";
  EXPECT_EQ(s.levelBeforeDrop, 0u);
  s.block[16] = 250;
  s.levelBeforeDrop = 4;
  s.processEndOfHour(6);
  EXPECT_EQ(s.get(StatField::mediaValue), 250u);
  EXPECT_EQ(s.levelBeforeDrop, 4u) << "past 249 nothing changes";

  // 12 bits of days: 4095 + 1 wraps and leaves the missions passed below.
  s.block[192 + 6] = 0xF5;  // the days' low nibble, and the top of missionsPassed
  s.block[192 + 7] = 0xFF;
  s.incDaysPassedInGame();
  EXPECT_EQ(s.get(StatField::daysPassedInGame), 0u);
  EXPECT_EQ(s.block[192 + 6], 0x05);
  EXPECT_EQ(s.block[192 + 7], 0x00);
}
