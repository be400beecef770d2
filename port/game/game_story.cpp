// The story's entry points on the game.
#include <cstdio>

#include "game/game.h"

bool Game::startMission(const std::string& name) {
  std::unique_ptr<Mission> next = Mission_Create(name);
  if (!next) {
    std::fprintf(stderr, "no mission %s\n", name.c_str());
    return false;
  }
  // The running mission goes first, its pending steps unrun.
  mission.reset();
  mission = std::move(next);
  mission->start(*this);
  return true;
}

// The view the tick's integer camera follows: the death view while the
// player is dead or busted, else the minigame camera, the car camera, the
// raised sniper scope looking straight down, or the on-foot camera.
void Game::gameCamera(int* position, uint16_t& yaw, uint16_t& pitch) const {
  const int32_t* from = pedCam.pos;
  yaw = static_cast<uint16_t>(pedCam.yaw);
  pitch = static_cast<uint16_t>(pedCam.pitch);
  const int32_t scopePos[3] = {scope.aim[0], scope.aim[1], scope.height};
  if (player.dead || arrest.busted) {
    from = deathState.view.pos;
    yaw = deathState.view.yaw;
    pitch = deathState.view.pitch;
  } else if (minigameCam.active) {
    from = minigameCam.position;
    yaw = minigameCam.yaw;
    pitch = minigameCam.pitch;
  } else if (playerVehicle >= 0) {
    from = carCam.pos;
    yaw = static_cast<uint16_t>(carCam.yaw);
    pitch = carCam.pitch;
  } else if (scope.active) {
    from = scopePos;
    yaw = static_cast<uint16_t>(scope.heading);
    pitch = static_cast<uint16_t>(-0x4000);
  }
  for (int i = 0; i < 3; ++i) position[i] = from[i];
}

Vehicle::Controls Game::carControlsFor(Vehicle& vehicle) {
  Vehicle::Controls controls;
  const auto order = carOrders.find(vehicle.id);
  if (order != carOrders.end()) {
    if (order->second.process(vehicle, tickCount, controls)) carOrders.erase(order);
    return controls;
  }
  const auto fixed = carControls.find(vehicle.id);
  if (fixed != carControls.end()) return fixed->second;
  return traffic.controls(vehicle.id);
}

void Game::setStop(Vehicle& vehicle, bool release) {
  carOrders.erase(vehicle.id);
  if (release) {
    vehicle.deadStop();
    carControls[vehicle.id] = Vehicle::Controls{};
    return;
  }
  carOrders.emplace(vehicle.id, DirectVehicleControl(DirectVehicleControl::Stop, 0, vehicle));
}

void Game::setTempAction(Vehicle& vehicle, int action, uint32_t frames) {
  carOrders.insert_or_assign(vehicle.id, DirectVehicleControl(action, frames, vehicle));
}

void Game::clearCarOrders(const Vehicle& vehicle) {
  carOrders.erase(vehicle.id);
  carControls.erase(vehicle.id);
}
