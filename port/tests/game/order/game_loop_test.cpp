// The game's main loop and key entry points, observed through the recording
// doubles: queued key presses go through the full dispatch in the order they
// came, Game::key stops short of the enter/leave request, the loop starts
// or loads the game first and ends with the frame of the iteration in which
// the window closed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "game/keydispatch.h"
#include "testkit/doubles/service_log.h"
#include "testkit/tools.h"

namespace {

using Calls = std::vector<std::string>;
using testkit::Services;

constexpr int kKeyX = 27;

// The game's state that the dispatch and the loop touch, as construction
// leaves it.
void resetGame(Game& game) {
  game.paused = game.pauseOpen = false;
  game.devMenu.open = false;
  game.radio.appOpen = false;
  game.enterExitPressed = false;
  game.weaponCycle = 0;
  game.playerVehicle = -1;
  game.vehicles.clear();
  game.loadAborted = false;
  game.gameSpeed = 1.0f;
  game.tickCount = 0;
}

class GameKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    Services().clear();
    resetGame(TheGame());
  }
};

TEST_F(GameKeys, KeyOffersStepsOneToFourteenOnly) {
  Game& game = TheGame();
  EXPECT_FALSE(game.key(kKeyF));
  EXPECT_EQ(Services().calls, (Calls{"WeaponHud_WheelOpen", "Plugins_Key(9)", "Plugins_GameInput",
                                     "Radio::key(9)", "WeaponHud_Key(9)"}));
  EXPECT_FALSE(game.enterExitPressed);
}

TEST_F(GameKeys, KeyReachesTheGamesOwnMembers) {
  Game& game = TheGame();
  EXPECT_TRUE(game.key(kKeyQ));
  EXPECT_EQ(game.weaponCycle, -1);

  EXPECT_TRUE(game.key(kKeyEscape));
  EXPECT_TRUE(game.pauseOpen);
  EXPECT_TRUE(game.paused);
  // Only the pause screen sees keys now.
  Services().calls.clear();
  EXPECT_FALSE(game.key(kKeyE));
  EXPECT_TRUE(Services().calls.empty());
  EXPECT_EQ(game.weaponCycle, -1);

  EXPECT_TRUE(game.pauseKey(kKeyX));  // always taken
  EXPECT_TRUE(game.pauseOpen);
  EXPECT_TRUE(game.pauseKey(kKeyBackspace));
  EXPECT_FALSE(game.pauseOpen);
  EXPECT_FALSE(game.paused);
}

// The roof lights of a vehicle with a siren toggle with Q or E; other
// vehicles leave the key untaken.
TEST_F(GameKeys, QOrEInAVehicle) {
  Game& game = TheGame();
  game.vehicles.resize(2);
  game.vehicles[1].modelFlags = 1;
  game.playerVehicle = 1;
  EXPECT_TRUE(game.key(kKeyE));
  EXPECT_EQ(game.vehicles[1].sirenOn, 1);
  EXPECT_EQ(Services().calls.back(), "Sound::playHud(326,127)");
  EXPECT_EQ(game.weaponCycle, 0);

  game.playerVehicle = 0;
  Services().calls.clear();
  EXPECT_FALSE(game.key(kKeyQ));
  EXPECT_EQ(Services().calls.back(), "WeaponHud_Key(20)");
  game.vehicles.clear();
}

TEST_F(GameKeys, SetPauseOpensAndClosesOnce) {
  Game& game = TheGame();
  game.setPause(true);
  game.setPause(true);
  EXPECT_TRUE(game.paused);
  EXPECT_GT(game.pauseScreen.clickLockUntil, 0.0);
  game.setPause(false);
  EXPECT_FALSE(game.pauseOpen);
  EXPECT_EQ(Services().calls, (Calls{"Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(1)",
                                     "Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(0)"}));
}

TEST_F(GameKeys, NewGameOrLoad) {
  const struct {
    bool loaded;
    bool passed;
    Calls calls;
  } cases[] = {
      {true, true, {"SaveGame::tryAutoLoad", "SaveGame::isMissionPassed(37)", "Safehouses::forcePlayerStart"}},
      {true, false, {"SaveGame::tryAutoLoad", "SaveGame::isMissionPassed(37)", "Mission_Create(dova01)"}},
      {false, true, {"SaveGame::tryAutoLoad", "Mission_Create(dova01)"}},
  };
  for (const auto& c : cases) {
    Services().clear();
    Services().answers["SaveGame::loaded"] = c.loaded;
    Services().answers["SaveGame::isMissionPassed"] = c.passed;
    TheGame().newGameOrLoad();
    EXPECT_EQ(Services().calls, c.calls);
    EXPECT_FALSE(TheGame().save.loaded);  // the report is taken
  }
}

// The loop needs the window's event queue: a hidden window on the virtual
// display.
class GameLoop : public GameKeys {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    setenv("ZOQ_HEADLESS", "1", 1);
    windowOpen_ = Host_Init("loop test", 320, 200);
  }
  static void TearDownTestSuite() {
    if (windowOpen_) Host_Shutdown();
  }
  void SetUp() override {
    TESTKIT_REQUIRE_WINDOW(windowOpen_);
    GameKeys::SetUp();
  }

  static void pushKey(int scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    SDL_PushEvent(&e);
  }
  static void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
  static inline bool windowOpen_ = false;
};

// Keys queued before the window closed are all dispatched, in order and in
// the loop's full order (an F nobody takes asks to enter or leave), and the
// loop then ends after the frame of that iteration.
TEST_F(GameLoop, QueuedKeysThenCloseEndTheLoop) {
  pushKey(kKeyQ);
  pushKey(kKeyF);
  pushQuit();
  TheGame().run();
  const Calls& calls = Services().calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "SaveGame::tryAutoLoad");
  const auto q = std::find(calls.begin(), calls.end(), "Plugins_Key(20)");
  const auto f = std::find(calls.begin(), calls.end(), "Plugins_Key(9)");
  EXPECT_LT(q, f);
  EXPECT_NE(f, calls.end());
  EXPECT_EQ(TheGame().weaponCycle, -1);
  EXPECT_TRUE(TheGame().enterExitPressed);
}

// A load aborted while the loop runs ends it too, after that frame.
TEST_F(GameLoop, AbortedLoadEndsTheLoop) {
  TheGame().loadAborted = true;
  TheGame().run();
  EXPECT_EQ(Services().calls.front(), "SaveGame::tryAutoLoad");
}

}  // namespace
