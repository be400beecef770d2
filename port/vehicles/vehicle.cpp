#include "vehicles/vehicle.h"

#include <algorithm>
#include <cmath>

// The model table's reader comes with the vehicle models; until then there
// are no models and nothing is spawned.
bool LoadVehicleInfos(std::vector<VehicleInfo>& out) {
  out.clear();
  return false;
}

// Driving, physics, debris, damage and bikes come with the vehicle
// simulation; until then a vehicle stands where it was put.
void Vehicle::act(const Controls&, bool, Collision*) {}
void Vehicle::integrate(Collision*) {}
void Vehicle::processAlways(bool) {}
void Vehicle::processDebris(const Model*) {}
void Vehicle::processDamage(unsigned, bool) {}
void Vehicle::checkForDriverFallingOut() {}
void Vehicle::collideCars(std::vector<Vehicle>&, int, unsigned) {}
bool Vehicle::bikeLeaning() const { return false; }

int Vehicle::heading() const {
  const float h = std::trunc(::atan2f(-float(orient[3]), float(orient[4])) * 10430.0f);
  return -static_cast<int>(std::clamp(h, -32768.0f, 32767.0f));
}

int Vehicle::speed() const {
  const int64_t sum = int64_t{vel[0]} * vel[0] + int64_t{vel[1]} * vel[1] + int64_t{vel[2]} * vel[2];
  return sum == 0 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(sum)));
}

void Vehicle::localToWorld(const int* p, int* out) const {
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int>(pos[i] + ((int64_t{orient[i]} * p[0]) >> 12) + ((int64_t{orient[3 + i]} * p[1]) >> 12) +
                              ((int64_t{orient[6 + i]} * p[2]) >> 12));
}

void Vehicle::seatOffset(int seat, int* out) const { std::copy(seatPos[seat], seatPos[seat] + 3, out); }
