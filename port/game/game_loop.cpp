// The main loop, the key dispatch the loop and the capture harness apply,
// and the pause screen.
#include "engine/os_sdl.h"
#include "game/game.h"
#include "game/keydispatch.h"
#include "game/looptiming.h"
#include "audio/sound.h"
#include "plugins/plugins.h"

namespace {

constexpr int kFirstMission = 37;  // passed: a loaded game starts at the safehouse
constexpr const char* kFirstMissionId = "dova01";

}  // namespace

// Packs references to the game state and two callbacks for the key dispatch. The siren callback
// returns false without a valid player vehicle or when bit 0 of its model flags is clear;
// otherwise it toggles the siren and returns true.
KeyDispatchTargets Game::dispatchTargets() {
  return KeyDispatchTargets{
      *this, paused, pauseOpen, pauseScreen, devMenu, radio, scope, sinkingCar, hotWiring, weaponCycle,
      enterExitPressed, playerVehicle, [this](int scancode) { return cutsceneKey(scancode); },
      [this] {
        // Roof lights belong to the models with a siren; they show while it sounds.
        if (playerVehicle < 0 || playerVehicle >= static_cast<int>(vehicles.size())) return false;
        Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
        if (!(vehicle.modelFlags & 1)) return false;
        vehicle.sirenOn = !vehicle.sirenOn;
        return true;
      }};
}

void Game::dispatchQueuedKeys() {
  // Drains the host key queue until it returns 0, offering each key in loop order with targets
  // built anew.
  for (int scancode = Host_PopKey(); scancode != 0; scancode = Host_PopKey()) {
    KeyDispatchTargets targets = dispatchTargets();
    KeyDispatch_Offer(targets, scancode, KeyOrder::Loop);
  }
}

// Per frame: pump events, dispatch keys, run as many fixed ticks as the timing allows (possibly
// none), set the blend fraction, draw and swap. Quitting is checked only after the swap, so the
// last frame is still shown.
void Game::run() {
  if (!startedByOptions) newGameOrLoad();
  LoopTiming timing;
  LoopTiming_Start(timing, OS_TimeAccurate());
  for (;;) {
    const bool alive = Host_PumpEvents();
    dispatchQueuedKeys();
    const bool keepRunning = alive && !loadAborted;

    const FrameTicks frame = LoopTiming_Advance(timing, OS_TimeAccurate(), gameSpeed, paused);
    for (int i = 0; i < frame.ticks; ++i) tick();
    // Computed after the ticks, so render's interpolation blends toward the state the last tick
    // left.
    interpolationAlpha = LoopTiming_Alpha(timing, gameSpeed, frame);

    render(OS_ScreenGetWidth(), OS_ScreenGetHeight());
    OS_ScreenSwapBuffers();
    if (!keepRunning || quitRequest) return;  // a step of this frame may ask to quit
  }
}

bool Game::key(int scancode) {
  KeyDispatchTargets targets = dispatchTargets();
  return KeyDispatch_Offer(targets, scancode, KeyOrder::Game);
}

void Game::newGameOrLoad() {
  // The loaded flag is consumed here and reset. A loaded game that passed mission 37 starts at a
  // safehouse; otherwise "dova01" starts.
  save.tryAutoLoad(*this);
  const bool loaded = save.loaded;
  save.loaded = false;
  if (loaded && save.isMissionPassed(kFirstMission)) {
    safehouses.forcePlayerStart(*this);
  } else {
    startMission(kFirstMissionId);
  }
}

void Game::setPause(bool open) {
  KeyDispatchTargets targets = dispatchTargets();
  KeyDispatch_SetPause(targets, open);
}

bool Game::pauseKey(int scancode) {
  KeyDispatchTargets targets = dispatchTargets();
  return KeyDispatch_PauseKey(targets, scancode);
}

void Game::renderPause(int width, int height) { pauseScreen.render(*this, width, height); }

bool Game::gameKeyboard() const { return Plugins_GameInput() && !devMenu.open; }

void Game::finishShortFrame() {
  updateView();
  updateSectors();
  updatePopulation();
  updateWorldObjects();
  // Particles are updated around the player's vehicle when its index is valid, else around the
  // player.
  const int32_t* point =
      playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())
          ? vehicles[static_cast<size_t>(playerVehicle)].pos
          : player.pos;
  TheParticles().update(tickCount, static_cast<unsigned>(world.cycle.time), point);
  collectSectors();
  TheSound().update(*this);
  Plugins_Tick();
}
