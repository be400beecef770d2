// A short scripted manoeuvre that the story code gives one vehicle (the Game
// member `carOrders`): stop holding the heading, a handbrake turn, or
// reversing with full lock.
#pragma once

#include <cstdint>

#include "vehicles/vehicle.h"

class DirectVehicleControl {
 public:
  enum Action : int { HandbrakeTurn = 4, Stop = 11, ReverseTurn = 12 };

  DirectVehicleControl() = default;
  // Takes the start point and heading from the vehicle.
  DirectVehicleControl(int action, uint32_t frames, const Vehicle& vehicle);

  // Fills zeroed controls for this tick (it always sets the direct-steer
  // byte); true when the manoeuvre is finished and may be erased.
  bool process(Vehicle& vehicle, unsigned tick, Vehicle::Controls& controls);

  int32_t start[2] = {};
  int action = 0;
  uint32_t frames = 0;
  int16_t startHeading = 0;
  int16_t turnLimit = 0;  // a quarter turn for the handbrake turn
  uint8_t counter = 0;

 private:
  bool stop(const Vehicle& vehicle, int16_t turn, int speed, Vehicle::Controls& controls) const;
  bool reverseTurn(const Vehicle& vehicle, unsigned tick, int16_t turn, int speed, Vehicle::Controls& controls) const;
  bool handbrakeTurn(int16_t turn, int speed, Vehicle::Controls& controls);
};
