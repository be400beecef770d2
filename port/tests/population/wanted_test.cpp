// The wanted level: crime ratings, the level over time with decay, the
// no-crime grace state, the cap, and the tables the Dizoda extracts.
#include "population/wanted.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tables/extract_tables.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

// A crime-points entry keeps its kind in the top two of its 16 bits and its points below, so kind
// 1 is 0x4000 and kind 3 is 0xC000; the fixture ORs the points into these.
constexpr uint16_t kKind1 = 1 << 14;
constexpr uint16_t kKind3 = 3 << 14;

// Thresholds 0, 50, 180, 550, 1200, 2400, 4000, 6000; code 1 is worth 10
// points of kind 0, code 3 30, code 6 40 of kind 1, code 7 20 of kind 3,
// code 9 8000; every other code 10 points of kind 0.
testkit::WantedTablesData fixtureTables() {
  testkit::WantedTablesData d;
  // Eight thresholds: one per level 0..6 plus a top entry at index 7. The setter cases here expect
  // a level's rating to be the midpoint of its threshold and the next, e.g. level 2 gets (180 +
  // 550) / 2 = 365.
  d.levelThresholds = {0, 50, 180, 550, 1200, 2400, 4000, 6000};
  // Every code starts at 10 plain points, so codes without an override below, such as 1, 13 and
  // 23, are worth 10.
  d.crimePoints.fill(10);
  d.crimePoints[3] = 30;
  d.crimePoints[6] = kKind1 | 40;
  d.crimePoints[7] = kKind3 | 20;
  d.crimePoints[9] = 8000;
  // One row per setting, with seven values for levels 0..6; level 4's take-down quota is 3.
  d.levelSettings[WantedManager::kTakeDownQuota] = {0, 2, 2, 3, 3, 4, 4};
  // The cap margin is how far below the top threshold an overflowing rating is parked: 6000 - 100
  // at level 6.
  d.levelSettings[WantedManager::kCapMargin] = {0, 10, 10, 10, 10, 10, 100};
  return d;
}

// The default argument is built anew on each call, and each call writes the table file into its
// own temporary folder, so every case starts from a freshly loaded manager. A failed init is
// reported through EXPECT_TRUE, but the manager is still returned.
WantedManager loadedManager(const testkit::WantedTablesData& data = fixtureTables()) {
  testkit::TempDir dir("zoq-wanted");
  dir.write("wanted_tables.bin", testkit::wanted_tables_bin(data));
  WantedManager w;
  EXPECT_TRUE(w.init(dir.path().string()));
  return w;
}

// One step of a sequence at a tick (for Process: the ticks from..to).
struct Step {
  // Crime and SeenByPursuer act once at tick. Process and ProcessSeen cover tick..toTick
  // inclusive. value carries the crime code or the level.
  enum Op { Crime, SeenByPursuer, Process, ProcessSeen, SetLevel, ForceDrop, MaxLevel } op;
  int value = 0;
  uint32_t tick = 0;
  uint32_t toTick = 0;
};

void run(WantedManager& w, const std::vector<Step>& steps) {
  // Every call passes the same focus point at the origin.
  const int32_t focus[3] = {0, 0, 0};
  for (const Step& s : steps) {
    switch (s.op) {
      case Step::Crime: w.registerCrime(s.value, s.tick); break;
      case Step::SeenByPursuer: w.setCopInView(s.tick, focus, true); break;
      case Step::Process:
      case Step::ProcessSeen:
        // The range is inclusive: {Process, 0, 1001, 1246} runs 246 ticks.
        for (uint32_t t = s.tick; t <= s.toTick; ++t) {
          // The sighting is reported again before each tick, passing false where SeenByPursuer
          // passes true.
          if (s.op == Step::ProcessSeen) w.setCopInView(t, focus, false);
          w.process(t, focus, false);
        }
        break;
      case Step::SetLevel: w.setLevel(s.value, false, false); break;
      case Step::ForceDrop: w.forceDropWantedLevel(false); break;
      case Step::MaxLevel: w.setMaxLevel(s.value); break;
    }
  }
}

// Each case runs on its own fresh manager. The grace cases end with crimeState 2 and the others
// with 1. A flash of 90 appears on the tick a level changes.
TEST(WantedLevel, CrimeSequencesGiveRatingsAndLevelsOverTime) {
  using S = Step;
  const struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t rating;
    int level;
    int flash;
    int crimeState;
  } cases[] = {
      {"a small plain crime only adds its points", {{S::Crime, 1, 1000}}, 10, 0, 0, 1},
      {"a second crime seen by a pursuer makes 80 and the next tick the first star",
       {{S::Crime, 1, 1000}, {S::SeenByPursuer, 0, 1000}, {S::Crime, 1, 1004}, {S::Process, 0, 1005, 1005}},
       80, 1, 90, 1},
      {"five ticks after the sighting a crime is unseen again",
       {{S::SeenByPursuer, 0, 1000}, {S::Crime, 1, 1005}}, 10, 0, 0, 1},
      {"kind 3 is at least 580 at once, the level follows on the next tick",
       {{S::Crime, 7, 1000}}, 580, 0, 0, 1},
      {"kind 3 then a tick", {{S::Crime, 7, 1000}, {S::Process, 0, 1001, 1001}}, 580, 3, 90, 1},
      {"a cop crime of kind 1 starts at 210", {{S::Crime, 6, 1000}}, 210, 0, 0, 1},
      {"the flash counts down", {{S::Crime, 7, 1000}, {S::Process, 0, 1001, 1011}}, 580, 3, 80, 1},
      {"over the top threshold the cap parks the rating below it",
       {{S::Crime, 9, 1000}, {S::Process, 0, 1001, 1001}}, 6000 - 100, 6, 90, 1},
      {"three stars without take-downs never decay", {{S::Crime, 7, 1000}, {S::Process, 0, 1001, 1400}}, 580, 3, 0, 1},
      // One star is probation: -1 every 8 ticks from tick 1007; the 31st
      // step (tick 1247) falls below 50 and the drop becomes the grace state.
      {"one star decays one point every eight ticks",
       {{S::SetLevel, 1, 0}, {S::Process, 0, 1001, 1246}}, 50, 1, 0, 1},
      {"the drop out of one star becomes 300 ticks of grace",
       {{S::SetLevel, 1, 0}, {S::Process, 0, 1001, 1247}}, 80, 1, 90, 2},
      {"grace holds the star", {{S::SetLevel, 1, 0}, {S::Process, 0, 1001, 1545}}, 80, 1, 90, 2},
      {"a crime-free grace ends at level 0", {{S::SetLevel, 1, 0}, {S::Process, 0, 1001, 1546}}, 0, 0, 90, 1},
      {"a police car in view stops the decay", {{S::SetLevel, 1, 0}, {S::ProcessSeen, 0, 1001, 1400}}, 80, 1, 0, 1},
      {"dropping a star at one star keeps it for 300 ticks",
       {{S::SetLevel, 1, 0}, {S::ForceDrop, 0, 0}, {S::Process, 0, 1001, 1299}}, 80, 1, 90, 2},
      {"and then falls to 0", {{S::SetLevel, 1, 0}, {S::ForceDrop, 0, 0}, {S::Process, 0, 1001, 1300}}, 0, 0, 90, 1},
      {"an unseen car-jacking adds points and keeps the grace",
       {{S::SetLevel, 1, 0}, {S::ForceDrop, 0, 0}, {S::Crime, 13, 1010}}, 90, 1, 90, 2},
      {"any other crime ends the grace at the star's rating first",
       {{S::SetLevel, 1, 0}, {S::ForceDrop, 0, 0}, {S::Crime, 1, 1010}}, 90, 1, 90, 1},
      {"with the cap at 0 every crime leaves 0", {{S::MaxLevel, 0, 0}, {S::Crime, 7, 1000}, {S::Crime, 9, 1001}}, 0, 0, 0, 1},
      {"codes outside 0..25 are ignored", {{S::Crime, 26, 1000}, {S::Crime, -1, 1000}}, 0, 0, 0, 1},
      {"run-overs change nothing above level 0", {{S::SetLevel, 2, 0}, {S::Crime, 23, 1000}}, 365, 2, 90, 1},
  };
  // Worked traces: code 1 is worth 10. After a sighting at 1000, a second code 1 at 1004 brings
  // the rating to 80, which is over the 50 threshold, so tick 1005 gives one star. Code 9's 8000
  // points overflow 6000 and are parked at 6000 - 100. The flash set to 90 at tick 1001 reads 80
  // ten ticks later. A dropped star at one star holds through the 299 ticks 1001..1299 and falls
  // to 0 on the 300th.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WantedManager w = loadedManager();
    run(w, c.steps);
    EXPECT_EQ(w.rating, c.rating);
    EXPECT_EQ(w.level, c.level);
    EXPECT_EQ(w.flashTicks, c.flash);
    EXPECT_EQ(w.crimeState, c.crimeState);
  }
}

// process returns true only on the tick that shows a level change, whether crimes or a setter
// caused it; the quiet tick after it returns false.
TEST(WantedLevel, ProcessReportsChangesOnce) {
  WantedManager w = loadedManager();
  const int32_t focus[3] = {};
  w.registerCrime(7, 1000);
  EXPECT_TRUE(w.process(1001, focus, false));
  EXPECT_FALSE(w.process(1002, focus, false));
  w.setLevel(5, true, false);  // a setter's change is reported by the next tick
  EXPECT_EQ(w.level, 5);
  // Level 5's rating is the midpoint of thresholds 5 and 6.
  EXPECT_EQ(w.rating, (2400u + 4000u) / 2);
  EXPECT_TRUE(w.process(1003, focus, false));
  EXPECT_FALSE(w.process(1004, focus, false));
  w.setLevel(2, true, false);  // only raising: nothing
  EXPECT_EQ(w.level, 5);
}

// At level 4 the quotas still to work off are 2, 2, 3 and 3 for levels 1..4.
TEST(WantedLevel, ScriptClearAndTakeDownsWorkOffStars) {
  WantedManager w = loadedManager();
  w.setLevel(4, false, false);
  EXPECT_EQ(w.starsTakenDown(3), 1);  // the fourth star's quota is 3
  // Six take-downs cover level 4's quota of 3 and then level 3's quota of 3, so two stars.
  EXPECT_EQ(w.starsTakenDown(6), 2);
  // The quotas of levels 1..4 summed: 2 + 2 + 3 + 3 = 10.
  EXPECT_EQ(w.maxTakeDownsForLevel(4), 10);
  for (int i = 0; i < 3; ++i) w.onTakeDown();
  EXPECT_EQ(w.takeDowns, 3);
  EXPECT_EQ(w.rating, 1200u + 8);  // just above this level's threshold
  EXPECT_EQ(w.decayMode, 3);
  // The mission script's clear: no grace, straight to 0.
  w.scriptSetLevel(0, false, true, true);
  EXPECT_EQ(w.level, 0);
  EXPECT_EQ(w.rating, 0u);
  EXPECT_EQ(w.crimeState, WantedManager::kActive);
  EXPECT_EQ(w.takeDowns, 0);
  // A script may lift the cap with its level.
  w.setMaxLevel(2);
  // Level 4 is above the cap of 2; the script call raises the cap to match instead of clamping the
  // level.
  w.scriptSetLevel(4, false, false, false);
  EXPECT_EQ(w.maxLevel, 4);
  EXPECT_EQ(w.level, 4);
}

// Without the table file, init fails, crimes add nothing and process reports no change, but the
// setters still clamp the level to 0..6 and honour onlyRaise.
TEST(WantedLevel, WithoutTablesOnlyTheSettersWork) {
  testkit::TempDir dir("zoq-wanted-none");
  WantedManager w;
  EXPECT_FALSE(w.init(dir.path().string()));
  const int32_t focus[3] = {};
  w.registerCrime(7, 1000);
  EXPECT_EQ(w.rating, 0u);
  EXPECT_FALSE(w.process(1001, focus, false));
  const struct {
    int start, level;
    bool onlyRaise;
    int result;
  } cases[] = {
      {0, 3, false, 3}, {3, 1, false, 1}, {3, 1, true, 3}, {3, 4, true, 4},
      {0, 9, false, 6},  // a wanted level above six is six, also from the command line
      {2, -4, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Each case sets the starting level directly, without going through a setter.
    w.level = c.start;
    w.setLevel(c.level, c.onlyRaise, false);
    EXPECT_EQ(w.level, c.result);
  }
  // Dropping a star needs no tables either: level 2 goes to 1.
  w.level = 2;
  w.forceDropWantedLevel(false);
  EXPECT_EQ(w.level, 1);
}

// Whatever the tables hold, a level set from outside rests within 0..6: a
// top threshold below the six-star rating (4800), or tables never filled.
TEST(WantedLevel, SettersKeepTheLevelWithinSixWhateverTheTablesHold) {
  testkit::WantedTablesData lowTop = fixtureTables();
  lowTop.levelThresholds[7] = 4500;
  // This manager is marked as loaded although init never ran on it.
  WantedManager empty;
  empty.loaded = true;
  const struct {
    const char* name;
    WantedManager start;
    std::function<void(WantedManager&)> set;
  } cases[] = {
      {"set to six", loadedManager(lowTop), [](WantedManager& w) { w.setLevel(6, false, false); }},
      {"six by the script", loadedManager(lowTop), [](WantedManager& w) { w.scriptSetLevel(6, false, false, true); }},
      {"the grace state ended at six", loadedManager(lowTop),
       [](WantedManager& w) {
         // Putting the manager into the grace state by hand at level 6 exercises the path where
         // failAnyNoCrimeState ends it.
         w.level = 6;
         w.crimeState = WantedManager::kNoCrime;
         w.failAnyNoCrimeState();
       }},
      {"one star on empty tables", empty, [](WantedManager& w) { w.setLevel(1, false, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a copy, so the shared start managers are reused without carrying changes
    // between cases.
    WantedManager w = c.start;
    c.set(w);
    EXPECT_EQ(w.level, 6);
  }
}

// Reset clears the level, rating, take-downs, the raised minimum and the forced-drop grace, and
// restores the cap to 6 and decayMode to 1; loaded stays true, so the tables remain usable.
TEST(WantedLevel, ResetClearsEverything) {
  WantedManager w = loadedManager();
  w.setLevel(4, false, false);
  w.setMinLevel(2);
  w.forceDropWantedLevel(false);
  w.reset();
  EXPECT_EQ(w.level, 0);
  EXPECT_EQ(w.rating, 0u);
  EXPECT_EQ(w.takeDowns, 0);
  EXPECT_EQ(w.minLevel, 0);
  EXPECT_EQ(w.maxLevel, 6);
  EXPECT_EQ(w.crimeState, WantedManager::kActive);
  EXPECT_EQ(w.decayMode, 1);
  EXPECT_TRUE(w.loaded);
}

// The table file that the Dizoda extracts from the test kit's game library.
TEST(WantedLevel, LoadsTheTablesExtractedFromTheFixtureLibrary) {
  // The fixture game library has to be built first, so the test is skipped unless the ARM64 GCC
  // tools are present.
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  // The build define selects tables with plausible values. Extraction returns either the table
  // files or an error message.
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  testkit::TempDir dir("zoq-wanted-fixture");
  for (const dizoda::TableFile& f : *files)
    if (f.name == "wanted_tables.bin") dir.write(f.name, f.bytes);
  WantedManager w;
  ASSERT_TRUE(w.init(dir.path().string()));
  EXPECT_EQ(w.threshold(1), 60u);
  EXPECT_EQ(w.threshold(7), 6000u);
  EXPECT_EQ(w.setting(WantedManager::kTakeDownQuota, 6), 50u);
  w.setLevel(3, false, false);
  EXPECT_EQ(w.level, 3);
  // Level 3's rating is the midpoint of the extracted thresholds 3 and 4, which are 400 and 800.
  EXPECT_EQ(w.rating, (400u + 800u) / 2);
}

}  // namespace
