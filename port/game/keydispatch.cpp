#include "game/keydispatch.h"

#include "audio/audio.h"
#include "audio/radio.h"
#include "audio/sound.h"
#include "combat/sniper.h"
#include "combat/weaponhud.h"
#include "engine/os_sdl.h"
#include "hud/devmenu.h"
#include "hud/pausescreen.h"
#include "plugins/plugins.h"
#include "story/hotwiring.h"
#include "story/sinkingcar.h"

namespace {

constexpr int kClickSample = 326;  // pause-screen close and roof-light toggle
constexpr int kClickVolume = 127;

bool isEnterExitKey(int scancode) { return scancode == kKeyF || scancode == kKeyReturn; }

// Escape or Backspace on the pause screen: the click, then the screen closes
// unless its own button already closed it.
void closePauseScreen(KeyDispatchTargets& t) {
  TheSound().playHud(kClickSample, kClickVolume);
  KeyDispatch_SetPause(t, false);
}

// Step 1: while the pause screen is open it sees every key first and no
// later step sees any. Returns whether the key was taken.
bool pauseScreenKey(KeyDispatchTargets& t, int scancode) {
  switch (scancode) {
    case kKeyDown:
    case kKeyUp:
      t.pauseScreen.select(scancode == kKeyDown ? +1 : -1);
      return true;
    case kKeyReturn:
      if (t.pauseScreen.pressSelected(t.game)) return true;
      closePauseScreen(t);
      return true;
    case kKeyEscape:
    case kKeyBackspace:
      closePauseScreen(t);
      return true;
    default:
      return false;
  }
}

// Steps 7 to 14: the game's own consumers, while it has its input.
bool gameKey(KeyDispatchTargets& t, int scancode) {
  if (t.cutsceneKey && t.cutsceneKey(scancode)) return true;

  if (t.hotWiring.active && isEnterExitKey(scancode)) {
    if (!t.hotWiring.finished) t.hotWiring.finish(false, true);  // the player gives up
    return true;
  }

  if (t.sinkingCar.active && scancode != kKeyEscape) {
    if (scancode == kKeyQ || scancode == kKeyE) t.sinkingCar.shoulder(scancode == kKeyE ? 1 : 0);
    return true;
  }

  if (scancode == kKeyEscape && !t.radio.appOpen) {
    KeyDispatch_SetPause(t, true);
    return true;
  }

  if (t.radio.key(scancode, t.game)) return true;
  if (WeaponHud_Key(t.game, scancode)) return true;

  if (scancode == kKeyZ && t.scope.active) {
    t.scope.closeRequest = 1;
    return true;
  }

  if (scancode == kKeyQ || scancode == kKeyE) {
    if (t.playerVehicle < 0) {
      t.weaponCycle = scancode == kKeyQ ? -1 : +1;
      return true;
    }
    if (t.toggleRoofLights && t.toggleRoofLights()) {
      TheSound().playHud(kClickSample, kClickVolume);
      return true;
    }
  }
  return false;
}

}  // namespace

bool KeyDispatch_Offer(KeyDispatchTargets& t, int scancode, KeyOrder order) {
  if (t.pauseOpen) return pauseScreenKey(t, scancode);

  if (scancode == kKeyF3 && !t.devMenu.open && Plugins_GameInput()) {
    t.devMenu.toggle();
    return true;
  }
  if (t.devMenu.open) {
    const bool taken = t.devMenu.key(t.game, scancode);
    if (!taken && order == KeyOrder::Loop && isEnterExitKey(scancode)) t.enterExitPressed = true;
    return taken;
  }

  if (WeaponHud_WheelOpen() && WeaponHud_Key(t.game, scancode)) return true;
  if (Plugins_Key(scancode)) return true;
  if (!Plugins_GameInput()) return true;  // a plug-in holds the game's input

  if (gameKey(t, scancode)) return true;

  if (order == KeyOrder::Loop && isEnterExitKey(scancode)) {
    t.enterExitPressed = true;
    return true;
  }
  return false;
}

bool KeyDispatch_PauseKey(KeyDispatchTargets& t, int scancode) {
  pauseScreenKey(t, scancode);
  return true;
}

void KeyDispatch_SetPause(KeyDispatchTargets& t, bool open) {
  if (open == t.pauseOpen) return;
  t.pauseOpen = open;
  t.paused = open;
  Plugins_RefreshMouseCapture();
  Audio_SetSfxPaused(open);
  if (open) t.pauseScreen.clickLockUntil = OS_TimeAccurate() + PauseScreen::kInputDelay;
}
