// A scripted order that drives one vehicle (the Game member `carOrders`).
#pragma once

#include "vehicles/vehicle.h"

class DirectVehicleControl {
 public:
  // Fills the controls of the vehicle that follows the order (it sets the
  // direct-steer byte); true when the order is complete and may be erased.
  bool process(Vehicle& vehicle, unsigned tick, Vehicle::Controls& controls);
};
