// Drawing a vehicle: its model, its lights and the points its rider sits at.
#include <algorithm>
#include <cmath>

#include "vehicles/vehicle.h"

// The model, the lights and the rider's points come with the vehicle
// drawing; until then a vehicle draws nothing and its rider sits at its
// position.
void Vehicle::render(const Model*) const {}

void Vehicle::renderLights(const WorldCamera&, uint32_t, bool, Collision&) const {}

void Vehicle::riderRenderPos(int32_t* upper, int32_t* lower) const {
  std::copy(pos, pos + 3, upper);
  std::copy(pos, pos + 3, lower);
}

void Vehicle::riderRenderBasis(float* basis) const {
  for (int i = 0; i < 9; ++i) basis[i] = static_cast<float>(orient[i]) / 4096.0f;
}
