// Arbitrary bytes as the vehicle model table: the models load or refuse, a
// loaded model keeps its seats and mass in range, and every model gives a
// vehicle whose derived constants stay in range.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/lookups.h"
#include "vehicles/vehicle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The extremes the gameplay tables allow, and common ones between.
  g_gameplayTables.gearCountFactors = {1, 2048, 1365, 1024, 819, 32768};
  std::vector<VehicleInfo> models;
  if (!ParseVehicleInfos(std::span<const uint8_t>(data, size), models)) return 0;
  if ((size - 4) / sizeof(VehicleInfo) < models.size()) std::abort();
  const int at[3] = {0, 0, 0};
  for (const VehicleInfo& info : models) {
    if (info.seatCount < 1 || info.seatCount > 4 || info.mass < 1 || info.mass > 0x7FFFFFFF) std::abort();
    Vehicle v;
    v.init(info, 0, at, short(info.palette), 0);
    if (v.sphereCount < 2 || v.sphereCount > Vehicle::kMaxSpheres || v.invMass < 0) std::abort();
    std::array<Vehicle::Point, Vehicle::kMaxSpheres> spheres;
    std::array<Vehicle::Point, 8> corners;
    v.spheres(spheres);
    v.bboxVerts(corners);
  }
  return 0;
}
