// The gameplay HUD's tick: the rolling cash counter, the wanted stars and
// their blinking, and the radar flash that the wanted level asks for.
#include "hud/gamehud.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/game.h"

namespace {

// A counter that has shown `value` for a while.
CashMeter settledAt(int32_t value) {
  CashMeter m;
  m.shown = m.previous = m.target = m.start = value;
  return m;
}

TEST(CashMeter, RollsTowardsTheMoneyAndHides) {
  const struct {
    int32_t from, to;
    int firstMove, arrival, moves;
  } cases[] = {
      {0, 500, 22, 53, 32},
      {0, 1000000, 22, 66, 45},     // beyond half a million: 1000 more a tick each tick
      {0, 5, 124, 128, 5},          // small sums accelerate slowly
      {500, 0, 22, 35, 14},         // falling sums use the larger step
      {3, 0, 22, 24, 3},
      {0, -1, 22, 22, 1},
      {0, 99999999, 22, 468, 447},  // the largest money
      {99999999, 0, 22, 212, 191},  // the rate stops at its lowest: 524288 a tick
      {INT32_MIN, INT32_MAX, 22, 8475, 8454},
      {INT32_MAX, INT32_MIN, 22, 8213, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    CashMeter m = settledAt(c.from);
    int tick = 0, first = 0, moves = 0;
    while (m.shown != c.to && tick < 20000) {
      ++tick;
      const int64_t before = m.shown;
      const bool changed = m.step(c.to, false);
      EXPECT_EQ(changed, m.shown != before);
      EXPECT_EQ(m.previous, before);  // drawn one step behind
      if (changed) {
        // Always towards the money, never past it.
        EXPECT_EQ(c.to > c.from, m.shown > before);
        EXPECT_EQ(c.to > c.from ? m.shown <= c.to : m.shown >= c.to, true);
        if (first == 0) first = tick;
        ++moves;
      }
      EXPECT_EQ(m.rolling, tick >= 21 && m.shown != c.to);
    }
    EXPECT_EQ(first, c.firstMove);
    EXPECT_EQ(tick, c.arrival);
    EXPECT_EQ(moves, c.moves);
    // Still for 21 ticks, the counter has slid out.
    for (int i = 0; i < 21; ++i) {
      EXPECT_LT(m.hold, CashMeter::kHidden);
      EXPECT_FALSE(m.step(c.to, false));
    }
    EXPECT_EQ(m.hold, CashMeter::kHidden);
  }
}

TEST(CashMeter, SilentStepsMoveWithoutRolling) {
  CashMeter loud = settledAt(0), quiet = settledAt(0);
  for (int i = 0; i < 40; ++i) {
    loud.step(500, false);
    quiet.step(500, true);
    EXPECT_EQ(quiet.shown, loud.shown);
    EXPECT_FALSE(quiet.rolling);
  }
  EXPECT_TRUE(loud.rolling);
}

// A new change during a roll restarts it from where the counter stands.
TEST(CashMeter, AChangeMidRollStartsANewRoll) {
  CashMeter m = settledAt(0);
  for (int i = 0; i < 30; ++i) m.step(500, false);
  const int32_t reached = m.shown;
  ASSERT_EQ(reached, 45);  // 1 + 2 + ... + 9
  EXPECT_FALSE(m.step(10, false));  // the hold is down: a new roll at once
  EXPECT_EQ(m.target, 10);
  EXPECT_EQ(m.start, reached);
  EXPECT_EQ(m.rate, -1434);  // (-35 x 2^44 / 409600) >> 20
  for (int i = 0; i < 40; ++i) m.step(10, false);
  EXPECT_EQ(m.shown, 10);
}

TEST(CashMeter, WidthTemplate) {
  const struct {
    int32_t value, width;
  } cases[] = {{INT32_MIN, 0}, {-5, 0},           {0, 0},           {9, 0},
               {10, 10},       {99, 10},          {100, 100},       {999, 100},
               {1000, 1000},   {9999, 1000},      {10000, 10000},   {99999, 10000},
               {100000, 100000}, {999999, 100000}, {1000000, 1000000}, {99999999, 1000000},
               {100000000, 10000000}, {INT32_MAX, 10000000}};
  for (const auto& c : cases) EXPECT_EQ(CashMeter::widthTemplate(c.value), c.width) << c.value;
}

// The wanted manager with a take-down quota of three a star.
class HudTick : public ::testing::Test {
 protected:
  void SetUp() override {
    game.wanted = WantedManager{};
    game.wanted.loaded = true;
    game.wanted.tables.levelSettings[0] = {0, 3, 3, 3, 3, 3, 3};
    game.tickCount = 1000;
    game.money = 0;
  }
  void tick() {
    ++game.tickCount;
    hud.process(game);
  }
  std::vector<float> scales() const { return {std::begin(hud.starScales), std::end(hud.starScales)}; }

  Game& game = TheGame();
  GameplayHud hud;
};

TEST_F(HudTick, StarsPopInAndShrinkAway) {
  game.wanted.level = 2;
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(scales(), (std::vector<float>{1, 1, 0, 0, 0, 0}));

  game.wanted.level = 4;
  tick();
  EXPECT_EQ(scales(), (std::vector<float>{1, 1, 2, 2, 0, 0}));
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_GT(hud.starScales[2], 1.0f);
  tick();
  EXPECT_EQ(scales(), (std::vector<float>{1, 1, 1, 1, 0, 0}));

  game.wanted.level = 0;
  tick();
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(hud.starScales[i], 0.89990234f);
  for (int i = 0; i < 9; ++i) tick();
  EXPECT_GT(hud.starScales[0], 0.0f);
  tick();
  EXPECT_EQ(scales(), (std::vector<float>(6, 0.0f)));
}

TEST_F(HudTick, StarsBlinkSevenTicksOnSevenOffWhileFlashingOrOnProbation) {
  game.wanted.level = 1;
  for (uint8_t state : {uint8_t(1), WantedManager::kNoCrime}) {
    game.wanted.crimeState = state;
    game.wanted.flashTicks = state == 1 ? 90 : 0;
    std::vector<bool> seen;
    for (int i = 0; i < 28; ++i) {
      tick();
      seen.push_back(hud.blinkVisible);
    }
    std::vector<bool> want;
    for (int i = 0; i < 28; ++i) want.push_back(i / 7 % 2 == 0);
    EXPECT_EQ(seen, want);
    game.wanted.crimeState = 1;
    game.wanted.flashTicks = 0;
    tick();
    EXPECT_FALSE(hud.blinkRunning);
  }
}

TEST_F(HudTick, TheWantedLevelChoosesTheRadarFlash) {
  const struct {
    const char* name;
    bool loaded;
    int level;
    uint8_t state;
    int takeDowns;
    int sightingAge;
    int style;
  } cases[] = {
      {"no wanted tables", false, 3, 1, 0, 100, 0},
      {"no stars", true, 0, 1, 0, 3, 0},
      {"on probation", true, 3, WantedManager::kNoCrime, 0, 3, 0},
      {"one star, cop saw 3 ticks ago", true, 1, 1, 0, 3, 5},
      {"one star, sighting 5 ticks old", true, 1, 1, 0, 5, 1},
      {"two stars", true, 2, 1, 0, 100, 5},
      {"two stars, one taken down", true, 2, 1, 3, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.wanted.loaded = c.loaded;
    game.wanted.level = c.level;
    game.wanted.crimeState = c.state;
    game.wanted.takeDowns = uint8_t(c.takeDowns);
    game.wanted.copSeenTick = game.tickCount + 1 - uint32_t(c.sightingAge);
    tick();
    EXPECT_EQ(hud.flash.requestedStyle, c.style);
    EXPECT_EQ(hud.flash.requestedPeriod, 12);
  }
}

TEST_F(HudTick, OneStepATick) {
  game.money = 500;
  tick();
  EXPECT_EQ(hud.cash.hold, 40);
  hud.process(game);  // the same tick again
  EXPECT_EQ(hud.cash.hold, 40);
  tick();
  EXPECT_EQ(hud.cash.hold, 38);
}

}  // namespace
