// The story's entry points on the game.
#include "game/game.h"

// Missions and cutscene sequences come with the story; until then none
// starts and no cutscene takes a key.
void Game::startMission(const std::string&) {}
void Game::startSequence(const std::string&, bool, bool) {}
bool Game::cutsceneKey(int) { return false; }

// Blips and the cutscene's steps come with the story.
void Game::stepBlips() {}
void Game::updateSequence() {}

// Ending the comic screen comes with the comic screens.
void Game::unloadSequence() { sequence.reset(); }

Vehicle::Controls Game::carControlsFor(Vehicle& vehicle) {
  Vehicle::Controls controls;
  const auto order = carOrders.find(vehicle.id);
  if (order != carOrders.end()) {
    if (order->second.process(vehicle, tickCount, controls)) carOrders.erase(order);
    return controls;
  }
  const auto fixed = carControls.find(vehicle.id);
  if (fixed != carControls.end()) return fixed->second;
  return controls;  // traffic's own driving comes with the traffic
}
