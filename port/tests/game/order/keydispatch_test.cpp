// The key dispatch offers each key to the screens, the plug-ins and the
// game in its fixed order; the neighbour services are recording doubles.
#include "game/keydispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/radio.h"
#include "combat/sniper.h"
#include "hud/devmenu.h"
#include "hud/pausescreen.h"
#include "story/hotwiring.h"
#include "story/sinkingcar.h"
#include "testkit/doubles/service_log.h"

namespace {

using Calls = std::vector<std::string>;
using testkit::LogCall;
using testkit::Services;

// The doubles never look into the game; it only passes through.
alignas(64) unsigned char g_gameStorage[64];
Game& opaqueGame() { return *reinterpret_cast<Game*>(g_gameStorage); }

// The game's state that the dispatch reads and changes, reset per test.
struct World {
  bool paused = false;
  bool pauseOpen = false;
  PauseScreen pauseScreen;
  DevMenu devMenu;
  Radio radio;
  SniperScope scope;
  SinkingCar sinkingCar;
  HotWiring hotWiring;
  int32_t weaponCycle = 0;
  bool enterExitPressed = false;
  int32_t playerVehicle = -1;
  bool cutsceneTakes = false;
  bool hasRoofLights = false;

  KeyDispatchTargets targets() {
    return KeyDispatchTargets{
        opaqueGame(), paused, pauseOpen, pauseScreen, devMenu, radio, scope, sinkingCar, hotWiring, weaponCycle,
        enterExitPressed, playerVehicle,
        [this](int scancode) {
          LogCall("Game::cutsceneKey", {scancode});
          return cutsceneTakes;
        },
        [this] {
          LogCall("Vehicle::toggleRoofLights");
          return hasRoofLights;
        }};
  }
};

class KeyDispatch : public ::testing::Test {
 protected:
  void SetUp() override { Services().clear(); }

  bool offer(int scancode, KeyOrder order = KeyOrder::Loop) {
    KeyDispatchTargets t = w.targets();
    return KeyDispatch_Offer(t, scancode, order);
  }

  World w;
};

constexpr int kKeyX = 27;

// A key nobody takes passes every consumer once, in order.
TEST_F(KeyDispatch, UntakenKeyVisitsEveryConsumerInOrder) {
  EXPECT_FALSE(offer(kKeyX));
  EXPECT_EQ(Services().calls, (Calls{"WeaponHud_WheelOpen", "Plugins_Key(27)", "Plugins_GameInput",
                                     "Game::cutsceneKey(27)", "Radio::key(27)", "WeaponHud_Key(27)"}));
  EXPECT_FALSE(w.enterExitPressed);
}

// The first consumer that takes the key ends the dispatch.
TEST_F(KeyDispatch, FirstTakerEndsTheDispatch) {
  const struct {
    const char* taker;
    Calls calls;
  } cases[] = {
      {"Plugins_Key", {"WeaponHud_WheelOpen", "Plugins_Key(27)"}},
      {"Radio::key",
       {"WeaponHud_WheelOpen", "Plugins_Key(27)", "Plugins_GameInput", "Game::cutsceneKey(27)", "Radio::key(27)"}},
      {"WeaponHud_Key",
       {"WeaponHud_WheelOpen", "Plugins_Key(27)", "Plugins_GameInput", "Game::cutsceneKey(27)", "Radio::key(27)",
        "WeaponHud_Key(27)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taker);
    Services().clear();
    Services().answers[c.taker] = true;
    EXPECT_TRUE(offer(kKeyX));
    EXPECT_EQ(Services().calls, c.calls);
  }

  Services().clear();
  w.cutsceneTakes = true;
  EXPECT_TRUE(offer(kKeyX));
  EXPECT_EQ(Services().calls.back(), "Game::cutsceneKey(27)");
}

TEST_F(KeyDispatch, OpenWheelSeesKeysBeforeThePlugins) {
  Services().answers["WeaponHud_WheelOpen"] = true;
  Services().answers["WeaponHud_Key"] = true;
  EXPECT_TRUE(offer(kKeyX));
  EXPECT_EQ(Services().calls, (Calls{"WeaponHud_WheelOpen", "WeaponHud_Key(27)"}));
}

// A plug-in holding the game's input gets the keys through its hooks only;
// F3 then does not open the developer menu.
TEST_F(KeyDispatch, PluginHoldingInputStopsKeysAtTheHooks) {
  Services().answers["Plugins_GameInput"] = false;
  EXPECT_TRUE(offer(kKeyF3));
  EXPECT_FALSE(w.devMenu.open);
  EXPECT_EQ(Services().calls,
            (Calls{"Plugins_GameInput", "WeaponHud_WheelOpen", "Plugins_Key(60)", "Plugins_GameInput"}));

  Services().calls.clear();
  EXPECT_TRUE(offer(kKeyF));
  EXPECT_FALSE(w.enterExitPressed);
}

TEST_F(KeyDispatch, DeveloperMenu) {
  EXPECT_TRUE(offer(kKeyF3));
  EXPECT_TRUE(w.devMenu.open);
  EXPECT_EQ(Services().calls, (Calls{"Plugins_GameInput", "DevMenu::toggle"}));

  // While open every key goes to the menu and nowhere else.
  for (int key : {kKeyX, int{kKeyEscape}, int{kKeyF3}}) {
    Services().calls.clear();
    EXPECT_FALSE(offer(key));
    EXPECT_EQ(Services().calls, (Calls{"DevMenu::key(" + std::to_string(key) + ")"}));
  }

  // An F the menu does not take still asks to enter or leave, in the loop only.
  EXPECT_FALSE(offer(kKeyF, KeyOrder::Game));
  EXPECT_FALSE(w.enterExitPressed);
  EXPECT_FALSE(offer(kKeyF, KeyOrder::Loop));
  EXPECT_TRUE(w.enterExitPressed);
}

TEST_F(KeyDispatch, EscapeOpensThePauseScreenUnlessTheRadioAppIsOpen) {
  EXPECT_TRUE(offer(kKeyEscape));
  EXPECT_TRUE(w.pauseOpen);
  EXPECT_TRUE(w.paused);
  EXPECT_GT(w.pauseScreen.clickLockUntil, 0.0);
  EXPECT_EQ(Services().calls,
            (Calls{"WeaponHud_WheelOpen", "Plugins_Key(41)", "Plugins_GameInput", "Game::cutsceneKey(41)",
                   "Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(1)"}));

  World radioOpen;
  radioOpen.radio.appOpen = true;
  Services().clear();
  KeyDispatchTargets t = radioOpen.targets();
  KeyDispatch_Offer(t, kKeyEscape, KeyOrder::Loop);
  EXPECT_FALSE(radioOpen.pauseOpen);
  EXPECT_EQ(Services().calls.back(), "WeaponHud_Key(41)");
  EXPECT_EQ(Services().calls[Services().calls.size() - 2], "Radio::key(41)");
}

// While the pause screen is open only Down, Up, Return, Escape and
// Backspace do anything, and no later consumer sees a key.
TEST_F(KeyDispatch, PauseScreenTakesItsKeysAndHidesTheRest) {
  const struct {
    int key;
    bool pressTakes;
    bool taken;
    bool stillOpen;
    Calls calls;
  } cases[] = {
      {kKeyDown, false, true, true, {"PauseScreen::select(1)"}},
      {kKeyUp, false, true, true, {"PauseScreen::select(-1)"}},
      {kKeyReturn, true, true, true, {"PauseScreen::pressSelected"}},
      {kKeyReturn, false, true, false,
       {"PauseScreen::pressSelected", "Sound::playHud(326,127)", "Plugins_RefreshMouseCapture",
        "Audio_SetSfxPaused(0)"}},
      {kKeyEscape, false, true, false,
       {"Sound::playHud(326,127)", "Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(0)"}},
      {kKeyBackspace, false, true, false,
       {"Sound::playHud(326,127)", "Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(0)"}},
      {kKeyF3, false, false, true, {}},
      {kKeyF, false, false, true, {}},
      {kKeyQ, false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Services().clear();
    Services().answers["PauseScreen::pressSelected"] = c.pressTakes;
    w = World{};
    w.pauseOpen = w.paused = true;
    EXPECT_EQ(offer(c.key, KeyOrder::Loop), c.taken);
    EXPECT_EQ(Services().calls, c.calls);
    EXPECT_EQ(w.pauseOpen, c.stillOpen);
    EXPECT_EQ(w.paused, c.stillOpen);
    EXPECT_FALSE(w.devMenu.open);
    EXPECT_FALSE(w.enterExitPressed);
    EXPECT_EQ(w.weaponCycle, 0);
  }
}

TEST_F(KeyDispatch, PauseKeyAlwaysTakesAndSetPauseOnlyChangesState) {
  w.pauseOpen = w.paused = true;
  KeyDispatchTargets t = w.targets();
  EXPECT_TRUE(KeyDispatch_PauseKey(t, kKeyX));
  EXPECT_TRUE(Services().calls.empty());

  KeyDispatch_SetPause(t, true);  // already open: nothing
  EXPECT_TRUE(Services().calls.empty());
  KeyDispatch_SetPause(t, false);
  EXPECT_FALSE(w.pauseOpen);
  EXPECT_FALSE(w.paused);
  EXPECT_EQ(Services().calls, (Calls{"Plugins_RefreshMouseCapture", "Audio_SetSfxPaused(0)"}));
}

TEST_F(KeyDispatch, Minigames) {
  // Hot-wiring: F or Return gives up, once.
  w.hotWiring.active = true;
  EXPECT_TRUE(offer(kKeyReturn));
  EXPECT_EQ(Services().calls.back(), "HotWiring::finish(0,1)");
  w.hotWiring.active = true;  // still on screen while it finishes
  Services().calls.clear();
  EXPECT_TRUE(offer(kKeyF));
  EXPECT_EQ(Services().calls.back(), "Game::cutsceneKey(9)");
  EXPECT_FALSE(w.enterExitPressed);
  w.hotWiring = HotWiring{};

  // Sinking car: Q and E hit the window, Escape pauses, the rest is swallowed.
  w.sinkingCar.active = true;
  EXPECT_TRUE(offer(kKeyQ));
  EXPECT_EQ(Services().calls.back(), "SinkingCar::shoulder(0)");
  EXPECT_TRUE(offer(kKeyE));
  EXPECT_EQ(Services().calls.back(), "SinkingCar::shoulder(1)");
  Services().calls.clear();
  EXPECT_TRUE(offer(kKeyF));
  EXPECT_EQ(Services().calls.back(), "Game::cutsceneKey(9)");
  EXPECT_FALSE(w.enterExitPressed);
  EXPECT_EQ(w.weaponCycle, 0);
  EXPECT_TRUE(offer(kKeyEscape));
  EXPECT_TRUE(w.pauseOpen);
}

TEST_F(KeyDispatch, GameKeys) {
  w.scope.active = 1;
  EXPECT_TRUE(offer(kKeyZ));
  EXPECT_EQ(w.scope.closeRequest, 1);

  EXPECT_TRUE(offer(kKeyQ));
  EXPECT_EQ(w.weaponCycle, -1);
  EXPECT_TRUE(offer(kKeyE));
  EXPECT_EQ(w.weaponCycle, +1);

  // In a vehicle Q and E switch the roof lights, where there are any.
  w.weaponCycle = 0;
  w.playerVehicle = 0;
  Services().calls.clear();
  EXPECT_FALSE(offer(kKeyQ));
  EXPECT_EQ(Services().calls.back(), "Vehicle::toggleRoofLights");
  w.hasRoofLights = true;
  Services().calls.clear();
  EXPECT_TRUE(offer(kKeyE));
  EXPECT_EQ(Services().calls.back(), "Sound::playHud(326,127)");
  EXPECT_EQ(w.weaponCycle, 0);
}

// F or Return that nobody took asks to enter or leave a vehicle, in the
// main loop's order only.
TEST_F(KeyDispatch, EnterExitOnlyInTheLoop) {
  EXPECT_FALSE(offer(kKeyF, KeyOrder::Game));
  EXPECT_FALSE(w.enterExitPressed);
  EXPECT_TRUE(offer(kKeyReturn, KeyOrder::Loop));
  EXPECT_TRUE(w.enterExitPressed);
}

}  // namespace
