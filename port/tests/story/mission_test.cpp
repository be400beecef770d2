// The mission scheduler, the side threads, mission texts, the mission
// factory and the full-screen fade.
#include "story/mission.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "story/dova01.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"

namespace {

// A mission that records which steps ran on which tick.
class Probe : public Mission {
 public:
  // start does nothing, so a Probe holds only the entries a case schedules; onFrame hands each
  // tick to frameHook when one is set, which lets a case add entries or finish from inside the
  // tick.
  void start(Game&) override {}
  void onFrame(Game&) override {
    if (frameHook) frameHook(*this);
  }

  // A step that records "<label>@<tick>".
  Step mark(const std::string& label) {
    // The step reads now when it runs, not when mark builds it, so the log records the tick on
    // which the step actually fired.
    return [this, label] { log.push_back(label + "@" + std::to_string(now)); };
  }
  // Ticks once as the game does.
  void advance() {
    // now rises before tick, so steps fired by the first advance log as @1.
    ++now;
    tick(TheGame());
  }

  std::function<void(Probe&)> frameHook;
  std::vector<std::string> log;
  int now = 0;
};

using Log = std::vector<std::string>;

// Each case builds a Probe, schedules through setUp and then ticks six times; the log shows what
// ran and on which tick.
TEST(MissionScheduler, StepsScheduleCancelAndFinishWithinATick) {
  struct Case {
    const char* name;
    std::function<void(Probe&)> setUp;
    Log expected;
  };
  const Case cases[] = {
      {"waits of 0, -5 and 1 run on the next tick, 2 on the second",
       [](Probe& p) {
         // Waits of 0 and -5 are not run inside wait; like a wait of 1 they fire on the next tick,
         // in the order they were added.
         p.wait(0, p.mark("zero"));
         p.wait(-5, p.mark("negative"));
         p.wait(1, p.mark("one"));
         p.wait(2, p.mark("two"));
       },
       {"zero@1", "negative@1", "one@1", "two@2"}},
      {"two waits of 3 from one step run in their order on one tick",
       [](Probe& p) {
         // These two waits are added during tick 1, so three more ticks put both on tick 4.
         p.wait(1, [&p] {
           p.wait(3, p.mark("first"));
           p.wait(3, p.mark("second"));
         });
       },
       {"first@4", "second@4"}},
      {"a wait and a condition firing together: the wait first",
       [](Probe& p) {
         // The condition is added first, yet the wait logs first: waits are looked at before
         // conditions in a tick.
         p.when([] { return true; }, p.mark("condition"));
         p.wait(1, p.mark("wait"));
       },
       {"wait@1", "condition@1"}},
      {"cancelAll stops every other step fired in that tick and all entries",
       [](Probe& p) {
         // cancelAll from the first step removes the same-tick wait, the condition and the wait of
         // 3, so only "cancel@1" is logged.
         p.wait(1, [&p] {
           p.log.push_back("cancel@" + std::to_string(p.now));
           p.cancelAll();
         });
         p.wait(1, p.mark("sameTickWait"));
         p.when([] { return true; }, p.mark("sameTickCondition"));
         p.wait(3, p.mark("later"));
       },
       {"cancel@1"}},
      {"a step that only schedules does not stop the others",
       [](Probe& p) {
         p.wait(1, [&p] {
           p.log.push_back("schedule@" + std::to_string(p.now));
           p.wait(1, p.mark("scheduled"));
         });
         p.wait(1, p.mark("other"));
       },
       {"schedule@1", "other@1", "scheduled@2"}},
      {"setting finished stops the later steps of the tick",
       [](Probe& p) {
         p.wait(1, [&p] {
           p.log.push_back("finish@" + std::to_string(p.now));
           // Setting finished mid-tick stops the steps still due in that tick.
           p.finished = true;
         });
         p.wait(1, p.mark("after"));
       },
       {"finish@1"}},
      {"a condition already true when a step adds it runs on the next tick",
       [](Probe& p) { p.wait(1, [&p] { p.when([] { return true; }, p.mark("condition")); }); },
       {"condition@2"}},
      {"entries added by onFrame are looked at in the same tick",
       [](Probe& p) {
         // The hook adds its entries on tick 2 and both fire on tick 2, so a wait of 1 added from
         // onFrame is counted down in that same tick.
         p.frameHook = [](Probe& q) {
           if (q.now != 2) return;
           q.when([] { return true; }, q.mark("condition"));
           q.wait(1, q.mark("wait"));
         };
       },
       {"wait@2", "condition@2"}},
      {"onFrame that finishes prevents every step of its tick",
       [](Probe& p) {
         p.wait(1, p.mark("wait"));
         // finished is set before any step is looked at on every tick, so the wait never runs.
         p.frameHook = [](Probe& q) { q.finished = true; };
       },
       {}},
      {"a condition runs its step once, on the first tick it holds",
       [](Probe& p) { p.when([&p] { return p.now >= 3; }, p.mark("condition")); },
       {"condition@3"}},
      {"a condition that cancels drops the entries it was asked with",
       [](Probe& p) {
         // This condition cancels while being asked; its own step, the false condition and the
         // wait are all dropped.
         p.when(
             [&p] {
               p.cancelAll();
               return true;
             },
             p.mark("cancelling"));
         p.when([] { return false; }, p.mark("never"));
         p.wait(1, p.mark("wait"));
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    c.setUp(probe);
    for (int i = 0; i < 6; ++i) probe.advance();
    EXPECT_EQ(probe.log, c.expected);
    // An empty log is only accepted when the waits are gone or the mission finished.
    if (c.expected.empty()) {
      EXPECT_TRUE(probe.waits.empty() || probe.finished);
    }
  }
}

TEST(MissionScheduler, CancelCountsGenerationsAndFiredEntriesAreGone) {
  Probe probe;
  // Tick 1 fires both waits of 1; finished stops "unrun", yet the entry is removed because it
  // fired.
  probe.wait(1, [&probe] { probe.finished = true; });
  probe.wait(1, probe.mark("unrun"));
  probe.wait(5, probe.mark("pending"));
  probe.advance();
  // The unrun step fired, so it is gone; the pending one stays.
  ASSERT_EQ(probe.waits.size(), 1u);
  // The wait of 5 has had one tick taken off, leaving 4.
  EXPECT_EQ(probe.waits[0].ticks, 4);
  probe.cancelAll();
  probe.cancelAll();
  // Each cancelAll adds one to generation, which starts at 0.
  EXPECT_EQ(probe.generation, 2);
  EXPECT_TRUE(probe.waits.empty() && probe.whens.empty());
}

TEST(MissionScheduler, AStepThatDeletesItsMissionEndsTheTick) {
  auto owner = std::make_unique<Probe>();
  Log log;
  owner->wait(1, [&] {
    log.push_back("replace");
    // Resetting the owner destroys the Probe inside its own tick; the tick must end without
    // touching it, so "after" never runs.
    owner.reset();
  });
  owner->wait(1, [&] { log.push_back("after"); });
  owner->tick(TheGame());
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(log, Log{"replace"});
}

TEST(MissionScheduler, ScriptProcessRunsTheSameStepsWithoutAFinishedFlag) {
  ScriptProcess process;
  Log log;
  process.wait(2, [&] { log.push_back("hint"); });
  process.wait(1, [&] {
    log.push_back("stop");
    // stop plays the part of cancelAll here: it raises generation to 1 and drops both the wait of
    // 1 still due and the pending wait of 2.
    process.stop();
  });
  process.wait(1, [&] { log.push_back("dropped"); });
  process.tick();
  process.tick();
  EXPECT_EQ(log, Log{"stop"});
  EXPECT_EQ(process.generation, 1);

  // Entries added after stop are scheduled as usual and the condition runs on the next tick.
  process.when([] { return true; }, [&] { log.push_back("condition"); });
  process.tick();
  EXPECT_EQ(log, (Log{"stop", "condition"}));
}

TEST(MissionScheduler, CallbacksLeftBehindAreDroppedWhenTheMissionGoes) {
  auto mission = std::make_unique<Probe>();
  int faded = 0;
  std::vector<std::pair<bool, bool>> results;
  ScreenFade fade;
  // owned ties a callback to the mission's lifetime; the fade still reaches black, but its
  // callback is dropped once the mission is gone.
  fade.toBlack(2, mission->owned([&] { ++faded; }));
  HotWiring::Result result = mission->owned([&](bool ok, bool gaveUp) { results.emplace_back(ok, gaveUp); });
  // This call happens while the mission lives, so it is recorded; the one after reset is not.
  result(true, false);
  mission.reset();
  result(false, true);
  fade.tick();
  fade.tick();
  EXPECT_EQ(fade.level, ScreenFade::kBlack);
  EXPECT_EQ(faded, 0);
  EXPECT_EQ(results, (std::vector<std::pair<bool, bool>>{{true, false}}));
}

// ---- texts -------------------------------------------------------------------

TEST(MissionText, NumbersFrom1327ReadTheMissionTable) {
  testkit::TempDir dir("zoq-mission-text");
  // The table's entries are numbered from 1327, and "First" is written with two trailing NULs that
  // text leaves out.
  dir.write("e_dov_a01.tbq", testkit::tbq_bytes({std::u16string(u"First\0\0", 7), u"Second"}));
  Probe probe;
  ASSERT_TRUE(probe.loadText(dir.path().string(), "DOV_A01"));
  EXPECT_EQ(probe.text(1327), u"First");
  EXPECT_EQ(probe.text(1328), u"Second");
  EXPECT_EQ(probe.text(1326), u"");
  EXPECT_EQ(probe.text(1329), u"");
  EXPECT_EQ(probe.text(-1), u"");

  // A failed load keeps the table; a name that would leave the folder is
  // refused even when the file is there.
  EXPECT_FALSE(probe.loadText(dir.path().string(), "missing"));
  dir.write("e_x.tbq", testkit::tbq_bytes({u"Outside"}));
  dir.write("sub/e_y.tbq", testkit::tbq_bytes({u"Inside"}));
  // Each name either climbs out with "..", with either slash, or contains a separator, and each is
  // refused.
  for (const char* name : {"../x", "SUB/../x", "sub\\..\\x", "a/b", ".."}) {
    EXPECT_FALSE(probe.loadText((dir / "sub").string(), name)) << name;
  }
  // A ten-byte file with the table's header that still fails to load; the earlier table stays in
  // place.
  dir.write("e_broken.tbq", std::string_view("DS_TBQ\x02\x00\x01\x00", 10));
  EXPECT_FALSE(probe.loadText(dir.path().string(), "broken"));
  EXPECT_EQ(probe.text(1327), u"First");
}

// ---- the factory and the game --------------------------------------------------

TEST(MissionStart, TheGameStartsKnownMissionsAndKeepsTheRunningOneOtherwise) {
  // The name is matched exactly: case, trailing spaces and prefixes all fail.
  EXPECT_EQ(Mission_Create("DOVA01"), nullptr);
  EXPECT_EQ(Mission_Create("dova01 "), nullptr);
  EXPECT_EQ(Mission_Create("dova0"), nullptr);
  auto created = Mission_Create("dova01");
  ASSERT_NE(created, nullptr);
  EXPECT_NE(dynamic_cast<DovA01*>(created.get()), nullptr);
  EXPECT_FALSE(created->finished);
  EXPECT_EQ(created->generation, 0);

  Game& game = TheGame();
  game.mission.reset();
  ASSERT_TRUE(game.startMission("dova01"));
  Mission* first = game.mission.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->game, &game);

  // The failed start writes its reason to stderr, which is captured to check the exact line.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(game.startMission("nomission"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no mission nomission\n");
  EXPECT_EQ(game.mission.get(), first);

  // A new start replaces the running mission without running its steps;
  // the new one holds only its own first step.
  bool ran = false;
  // A wait of 0 would run on the next tick of the old mission; replacing it means that tick never
  // comes.
  first->wait(0, [&] { ran = true; });
  ASSERT_TRUE(game.startMission("dova01"));
  ASSERT_EQ(game.mission->waits.size(), 1u);
  EXPECT_EQ(game.mission->waits[0].ticks, 2);
  game.mission->tick(game);
  EXPECT_FALSE(ran);
  game.mission.reset();
}

// ---- the fade ------------------------------------------------------------------

// Ticks the fade until its callback runs; the tick it ran on, or 0.
int ticksUntilDone(ScreenFade& fade, bool& done, int limit = 100) {
  // Returns the tick on which the callback ran, or 0 if it has not run within limit ticks.
  for (int t = 1; t <= limit; ++t) {
    fade.tick();
    if (done) return t;
  }
  return 0;
}

TEST(ScreenFade, FadesTakeTheirTicksAndCallBackOnce) {
  struct Case {
    const char* name;
    int32_t level;
    bool toBlack;
    int frames;
    int32_t step;
    int doneOnTick;  // 0: at once, in the call
  };
  // 0x10000 / 30 truncates to 2184; thirty steps make 65520, so the thirtieth tick ends at black,
  // while the fade in finishes on tick 29, when 28 steps have left 4384 and one more would leave
  // 2200.
  const Case cases[] = {
      {"to black from clear over 30", 0, true, 30, 2184, 30},
      {"to black when black", 0x10000, true, 30, 0, 0},
      {"to black over 0 from clear", 0, true, 0, 0x10000, 1},
      {"to black over -4 from half", 0x8000, true, -4, 0x8000, 1},
      {"to black with less left than frames", 0xFFF0, true, 30, 0x10, 1},
      {"in from black over 30", 0x10000, false, 30, -2184, 29},
      {"in when clear", 0, false, 30, 0, 0},
      {"in over 1 from black", 0x10000, false, 1, -0x10000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFade fade;
    fade.level = c.level;
    int calls = 0;
    bool done = false;
    auto callback = [&] {
      ++calls;
      done = true;
    };
    if (c.toBlack) fade.toBlack(c.frames, callback);
    else fade.in(c.frames, callback);
    const int32_t target = c.toBlack ? 0x10000 : 0;
    // Already at the target: the callback runs inside toBlack or in and step stays 0.
    if (c.doneOnTick == 0) {
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(fade.step, 0);
    } else {
      EXPECT_EQ(fade.step, c.step);
      EXPECT_EQ(ticksUntilDone(fade, done), c.doneOnTick);
    }
    EXPECT_EQ(fade.level, target);
    EXPECT_EQ(fade.alpha, c.toBlack ? 1.0f : 0.0f);
    // The callback is cleared once run, so the extra tick below cannot call it again.
    EXPECT_FALSE(fade.callback);
    fade.tick();
    EXPECT_EQ(calls, 1);
  }
}

TEST(ScreenFade, LevelsOnTheWayAndANewFadeDropsTheOldCallback) {
  ScreenFade fade;
  fade.level = 0x10000;
  bool first = false, second = false;
  fade.in(30, [&] { first = true; });
  for (int t = 1; t <= 28; ++t) fade.tick();
  EXPECT_EQ(fade.level, 0x10000 - 28 * 2184);  // 4384: still above 0x1000
  // alpha is the level over 0x10000: 4384 / 65536.
  EXPECT_FLOAT_EQ(fade.alpha, 4384.0f / 65536.0f);

  fade.toBlack(10, [&] { second = true; });
  // The new fade takes its step from the current level: (65536 - 4384) / 10 = 6115, and the fade
  // in's callback is dropped.
  EXPECT_EQ(fade.step, (0x10000 - 4384) / 10);
  EXPECT_EQ(ticksUntilDone(fade, second), 10);
  EXPECT_FALSE(first);

  // A callback may start the next fade, whose callback then waits its turn.
  bool third = false;
  // The callback of the two-tick fade in starts a two-tick fade to black, so after two ticks the
  // level is 0, the step 0x8000, and third comes two ticks later.
  fade.in(2, [&] { fade.toBlack(2, [&] { third = true; }); });
  fade.tick();
  fade.tick();
  EXPECT_EQ(fade.level, 0);
  EXPECT_EQ(fade.step, 0x8000);
  EXPECT_EQ(ticksUntilDone(fade, third), 2);
}

}  // namespace
