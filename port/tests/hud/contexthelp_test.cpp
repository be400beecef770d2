// Context help: when a help may go up, and the pauses around it.
#include "hud/contexthelp.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/game.h"

namespace {

// Every test starts and ends from the same quiet state, because TheGame() is one shared object and
// a pause, fade or queued help left by one test would change what the next one sees.
class ContextHelpTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Resets exactly the things the safety table touches, so each case sees only its own change. The
  // "busted/wasted" case sets watcherTimer to 0 and is unsafe, so -1 is the value that counts as
  // no watcher.
  void clear() {
    game.contextHelp = ContextHelp{};
    game.widescreen = Game::Widescreen{};
    game.fade = ScreenFade{};
    game.deathState.watcherTimer = -1;
    game.hudText.objective.state = 0;
    emptyHelpBox();
  }
  // Drops both the help on show and anything queued. Tests use it to stand for the help box having
  // finished, since nothing here ticks the box itself.
  void emptyHelpBox() {
    game.hudText.help.current.reset();
    game.hudText.help.queue.clear();
  }
  // Ticks only the pacing in ContextHelp. The help box's current entry stays until a test removes
  // it.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) help.tick(game);
  }
  // Gives u"" when no help shows, so the result can be compared as a string.
  const char16_t* shownText() {
    const HudText::HudString* s = game.hudText.currentHelp();
    return s ? s->text.c_str() : u"";
  }

  Game& game = TheGame();
  ContextHelp& help = game.contextHelp;
};

// The three flags are the results with nothing ignored, with queued help ignored, and with the
// objective ignored. Fade levels from kBlack up to kBlack + 0xFFF count as black, and kBlack +
// 0x1000 does not. Any non-zero fade step is unsafe. Objective state 4 blocks help, but state 5
// does not.
TEST_F(ContextHelpTest, SafeOnlyWhenNothingElseTalks) {
  struct Case {
    const char* name;
    std::function<void(Game&)> set;
    bool safe, safeIgnoringHelp, safeIgnoringObjective;
  };
  const Case cases[] = {
      {"quiet", [](Game&) {}, true, true, true},
      {"cutscene", [](Game& g) { g.widescreen.on = true; }, false, false, false},
      {"black", [](Game& g) { g.fade.level = ScreenFade::kBlack; }, false, false, false},
      {"black, top of the band", [](Game& g) { g.fade.level = ScreenFade::kBlack + 0xFFF; }, false, false, false},
      {"above the black band", [](Game& g) { g.fade.level = ScreenFade::kBlack + 0x1000; }, true, true, true},
      {"fading", [](Game& g) { g.fade.step = 100; }, false, false, false},
      {"help queued", [](Game& g) { g.hudText.displayHelp(u"Other", 100, false, false, nullptr); }, false, true,
       false},
      {"busted/wasted", [](Game& g) { g.deathState.watcherTimer = 0; }, false, false, false},
      {"objective", [](Game& g) { g.hudText.objective.state = 4; }, false, false, true},
      {"objective closing", [](Game& g) { g.hudText.objective.state = 5; }, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears before each case so that the changes of earlier cases do not pile up.
    clear();
    c.set(game);
    EXPECT_EQ(ContextHelp::isSafeForHelp(game, false, false), c.safe);
    EXPECT_EQ(ContextHelp::isSafeForHelp(game, true, false), c.safeIgnoringHelp);
    EXPECT_EQ(ContextHelp::isSafeForHelp(game, false, true), c.safeIgnoringObjective);
  }
}

// 150 ticks of help, then 90 without: a request in the pause is refused
// and leaves the timer; the pause ends only at a safe moment.
TEST_F(ContextHelpTest, HelpThenPause) {
  int done = 0;
  // Lasts 150 ticks. The callback is counted to show who calls it.
  ASSERT_TRUE(help.displayHelp(game, u"Jump", 150, [&] { ++done; }));
  EXPECT_EQ(std::u16string(shownText()), u"Jump");
  EXPECT_TRUE(help.showing);
  EXPECT_EQ(help.mode, ContextHelp::Running);
  // The 150th tick, not the 149th, ends Running and starts a pause of 90.
  ticks(149);
  EXPECT_EQ(help.mode, ContextHelp::Running);
  ticks(1);
  EXPECT_EQ(help.mode, ContextHelp::Pause);
  EXPECT_EQ(help.timer, 90);
  // With the box empty, the pause is the only thing left that can refuse.
  emptyHelpBox();
  ticks(10);
  // The refusal leaves the countdown alone: 90 - 10 = 80.
  EXPECT_FALSE(help.displayHelp(game, u"Run", 100, nullptr));
  EXPECT_EQ(help.timer, 80);
  EXPECT_EQ(game.hudText.currentHelp(), nullptr);
  // The pause runs out while the screen is black: another pause.
  game.fade.level = ScreenFade::kBlack;
  // The last 80 ticks run out under a black screen, so the pause restarts at 90 and showing stays
  // true.
  ticks(80);
  EXPECT_EQ(help.mode, ContextHelp::Pause);
  EXPECT_EQ(help.timer, 90);
  EXPECT_TRUE(help.showing);
  game.fade.level = 0;
  // Once the fade is gone, 90 ticks reach Idle and showing is cleared.
  ticks(90);
  EXPECT_EQ(help.mode, ContextHelp::Idle);
  EXPECT_FALSE(help.showing);
  EXPECT_TRUE(help.displayHelp(game, u"Run", 100, nullptr));
  EXPECT_EQ(done, 0);  // the help box calls it, not the pacing
}

TEST_F(ContextHelpTest, RefusedWhileTheObjectiveShows) {
  game.hudText.objective.state = 4;
  // A refusal caused by the objective starts a 90-tick pause. A refusal during a pause does not.
  EXPECT_FALSE(help.displayHelp(game, u"Jump", 150, nullptr));
  EXPECT_EQ(game.hudText.currentHelp(), nullptr);
  EXPECT_FALSE(help.showing);
  EXPECT_EQ(help.mode, ContextHelp::Pause);
  EXPECT_EQ(help.timer, 90);
  // A help key too, unless it ignores the objective.
  help = ContextHelp{};
  EXPECT_FALSE(help.displayMissionHelpKey(game, u"Key", false, 100, false, nullptr));
  EXPECT_EQ(help.mode, ContextHelp::Idle);
  EXPECT_TRUE(help.displayMissionHelpKey(game, u"Key", true, 100, true, nullptr));
}

TEST_F(ContextHelpTest, MissionHelpKeys) {
  ASSERT_TRUE(help.displayMissionHelpKey(game, u"Steer", false, 100, false, nullptr));
  // The same text again: its ticks restart and the pacing holds it 240.
  game.hudText.help.current = std::move(game.hudText.help.queue.front());
  game.hudText.help.queue.pop_front();
  game.hudText.help.current->ticksLeft = 7;
  ticks(30);
  // Asking again with the shown text refreshes it instead of queueing a copy.
  EXPECT_TRUE(help.displayMissionHelpKey(game, u"Steer", false, 100, false, nullptr));
  EXPECT_EQ(game.hudText.help.current->ticksLeft, 100u);
  EXPECT_EQ(help.mode, ContextHelp::Running);
  EXPECT_EQ(help.timer, 240);
  // Another text: refused without force while one shows, put in front with it.
  EXPECT_FALSE(help.displayMissionHelpKey(game, u"Brake", false, 100, false, nullptr));
  // With force set, "Brake" goes to the front of the queue, the current entry is cut to 1 tick,
  // and the timer takes the new 50.
  EXPECT_TRUE(help.displayMissionHelpKey(game, u"Brake", true, 50, false, nullptr));
  EXPECT_EQ(game.hudText.help.queue.front()->text, u"Brake");
  EXPECT_EQ(game.hudText.help.current->ticksLeft, 1u);  // expired
  EXPECT_EQ(help.timer, 50);
  // Forced, but not in a cutscene.
  game.widescreen.on = true;
  EXPECT_FALSE(help.displayMissionHelpKey(game, u"Shoot", true, 50, false, nullptr));
}

TEST_F(ContextHelpTest, ClearOnlyWhatItPutUp) {
  // This help is put up through hudText directly, not through the pacing, so clearHelp must leave
  // it and stay Idle.
  game.hudText.displayHelp(u"Someone else's", 100, false, false, nullptr);
  help.clearHelp(game);
  EXPECT_NE(game.hudText.currentHelp(), nullptr);
  EXPECT_EQ(help.mode, ContextHelp::Idle);

  emptyHelpBox();
  // A help with 0 ticks never moves to Running, so even 500 ticks leave it up.
  ASSERT_TRUE(help.displayHelp(game, u"Mine", 0, nullptr));
  EXPECT_EQ(help.mode, ContextHelp::Idle);  // no ticks: up until cleared
  ticks(500);
  EXPECT_TRUE(help.showing);
  // Clearing its own help removes it and starts the usual 90-tick pause.
  help.clearHelp(game);
  EXPECT_EQ(game.hudText.currentHelp(), nullptr);
  EXPECT_EQ(help.mode, ContextHelp::Pause);
  EXPECT_EQ(help.timer, 90);
}

}  // namespace
