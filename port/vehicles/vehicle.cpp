#include "vehicles/vehicle.h"

// The model table's reader comes with the vehicle models; until then there
// are no models and nothing is spawned.
bool LoadVehicleInfos(std::vector<VehicleInfo>& out) {
  out.clear();
  return false;
}
