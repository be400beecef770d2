// The key dispatch: each key press is offered to the pause screen, the
// developer menu, the weapon wheel, the plug-ins and then the game's own
// consumers in one fixed order; the first that takes the key ends it.
#pragma once

#include <cstdint>
#include <functional>

class Game;
class PauseScreen;
class DevMenu;
class Radio;
class SniperScope;
class SinkingCar;
class HotWiring;

// SDL scancodes the dispatch looks at.
enum DispatchKey : int {
  kKeyE = 8,
  kKeyF = 9,
  kKeyQ = 20,
  kKeyZ = 29,
  kKeyReturn = 40,
  kKeyEscape = 41,
  kKeyBackspace = 42,
  kKeyF3 = 60,
  kKeyDown = 81,
  kKeyUp = 82,
};

// The parts of the game that the dispatch reads and changes.
struct KeyDispatchTargets {
  Game& game;
  bool& paused;
  bool& pauseOpen;
  PauseScreen& pauseScreen;
  DevMenu& devMenu;
  Radio& radio;
  SniperScope& scope;
  SinkingCar& sinkingCar;
  HotWiring& hotWiring;
  int32_t& weaponCycle;
  bool& enterExitPressed;
  int32_t playerVehicle;  // -1 on foot
  // A running cutscene took the key.
  std::function<bool(int scancode)> cutsceneKey;
  // Toggles the roof lights of the player's vehicle; false when its model
  // has none.
  std::function<bool()> toggleRoofLights;
};

enum class KeyOrder {
  Game,  // the offer of Game::key: no enter/leave request from F or Return
  Loop,  // the main loop's full order: an F or Return nobody took asks to enter or leave a vehicle
};

// Offers one key press; true when some part took it.
bool KeyDispatch_Offer(KeyDispatchTargets& targets, int scancode, KeyOrder order);
// The pause screen's part of the dispatch on its own; always true.
bool KeyDispatch_PauseKey(KeyDispatchTargets& targets, int scancode);
// Opens or closes the pause screen; nothing when it already is so.
void KeyDispatch_SetPause(KeyDispatchTargets& targets, bool open);
