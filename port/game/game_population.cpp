// The population around the focus, and spawning vehicles.
#include "game/game.h"

// Pedestrians and traffic come with the population; until then the city
// stays empty and no vehicle is spawned.
void Game::updatePopulation() {}

int Game::spawnCar(int, const int*, int16_t, int) { return -1; }

void Game::focus(int* out) const {
  const int32_t* from = player.pos;
  if (focusOverride) {
    from = focusPoint;
  } else if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())) {
    from = vehicles[static_cast<size_t>(playerVehicle)].pos;
  }
  for (int i = 0; i < 3; ++i) out[i] = from[i];
}

// Removing a vehicle with its events and references comes with vehicle
// spawning; until then the vehicle is only taken out of the list and the
// indices after it are kept pointing at their vehicles.
void Game::removeCar(int index) {
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  vehicles.erase(vehicles.begin() + index);
  if (playerVehicle > index) --playerVehicle;
  if (task.vehicle > index) --task.vehicle;
}

// Vehicle models for drawing come with vehicle spawning; until then no
// vehicle has a model to draw.
// Removing far cars and the vehicle model cache come with the population.
void Game::removeFarCars() {}
Model* Game::carModel(int) { return nullptr; }
