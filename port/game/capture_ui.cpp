/*
 * Turns the --ui list into events and applies each one to the game or to the host's test mouse.
 * Event coordinates are whole world units, converted to 20.12 before use. A teleport moves the
 * driven vehicle, or else places the player on the ground and streams the world around the new
 * point.
 */
#include "game/capture_ui.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/os_sdl.h"
#include "game/game.h"

namespace {

constexpr int kScancodeF = 9;
constexpr int kScancodeReturn = 40;
constexpr int kDeathBlow = 32767;

// Whole world units as 20.12, held to the 32-bit range.
int fixedFromWhole(int units) {
  // The multiply is done in 64 bits: 100 becomes 409600, while 600000 would go past INT32_MAX and
  // is held at it.
  return int(std::clamp<int64_t>(int64_t{units} * 4096, INT32_MIN, INT32_MAX));
}

void streamAround(Game& game, int x, int y) {
  if (!game.world.ready) return;
  game.world.streamAll(float(x) / 4096.0f, float(y) / 4096.0f, 64);
}

void pressKey(Game& game, int scancode) {
  // A key the game handled stops here. Only an unhandled F or Return sets the enter/exit request,
  // and it also cancels a scripted walk.
  if (game.key(scancode)) return;
  if (scancode == kScancodeF || scancode == kScancodeReturn) {
    game.enterExitPressed = true;
    game.scriptGoto.active = false;
  }
}

void walkTo(Game& game, int x, int y) {
  game.scriptGoto.active = true;
  game.scriptGoto.target[0] = x;
  game.scriptGoto.target[1] = y;
}

// In a vehicle the vehicle moves, upright and at rest; on foot the player.
void teleport(Game& game, int x, int y) {
  if (game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size()) {
    Vehicle& v = game.vehicles[size_t(game.playerVehicle)];
    const int at[3] = {x, y, v.pos[2]};
    const float identity[4] = {0, 0, 0, 1};
    const int still[3] = {0, 0, 0};
    v.setPose(at, identity, still);
    streamAround(game, x, y);
  } else {
    Capture_TeleportOnFoot(game, x, y);
  }
}

}  // namespace

std::vector<UiEvent> Capture_ParseUi(const std::string& list) {
  std::vector<UiEvent> events;
  size_t start = 0;
  // The <= lets a last empty segment through, after a trailing ';' or for an empty list; it fails
  // sscanf and is dropped. "12:key=9;40:tp=100,200" gives two events, and the second keeps c at 0.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    const std::string text = list.substr(start, end - start);
    UiEvent e;
    char kind[8] = {};
    if (std::sscanf(text.c_str(), "%d:%7[a-z]=%d,%d,%d", &e.frame, kind, &e.a, &e.b, &e.c) >= 3) {
      e.kind = kind;
      events.push_back(e);
    }
    start = end + 1;
  }
  return events;
}

void Capture_ApplyUi(Game& game, const UiEvent& e) {
  if (e.kind == "key") {
    pressKey(game, e.a);
  } else if (e.kind == "die") {
    game.player.takeDamage(kDeathBlow, true);
  } else if (e.kind == "goto") {
    walkTo(game, fixedFromWhole(e.a), fixedFromWhole(e.b));
  } else if (e.kind == "tp") {
    teleport(game, fixedFromWhole(e.a), fixedFromWhole(e.b));
  } else if (e.kind == "down") {
    Host_TestMouse(e.a, e.b, 1, 0);
    Host_TestMouseHeld(1);
  } else if (e.kind == "up") {
    Host_TestMouse(e.a, e.b, 0, 0);
    Host_TestMouseHeld(0);
  } else {
    // Every other kind, unknown ones included, passes a and b as the mouse position. Only click
    // sets the third argument, and only wheel passes c.
    Host_TestMouse(e.a, e.b, e.kind == "click" ? 1 : 0, e.kind == "wheel" ? e.c : 0);
  }
}

void Capture_TeleportOnFoot(Game& game, int x, int y) {
  game.player.pos[0] = x;
  game.player.pos[1] = y;
  game.player.pos[2] = 0;
  game.player.placeOnGround(&game.collision);
  streamAround(game, x, y);
}
