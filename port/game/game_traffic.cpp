// Counting the traffic around the focus and making room for more.
#include <algorithm>
#include <cstdlib>

#include "game/game.h"

namespace {

constexpr int kPopulationTypes = 20;
constexpr int kPolice = 10;

}  // namespace

// Each caller buffer must hold kPopulationTypes entries; all are zeroed first. Only vehicles in a
// loaded sector and strictly less than 80 units (80 × 4096 in 20.12) from the focus on both x and
// y are counted. A vehicle's type is that of its first living occupant (deathTicks below 0), or 1
// when none lives. Types outside 0..19 still raise the returned total but no entry of counts.
int Game::carPopulationByType(int32_t* counts) {
  std::fill(counts, counts + kPopulationTypes, 0);
  int32_t centre[3];
  focus(centre);
  constexpr int64_t kReach = 80 * 4096;
  int total = 0;
  for (const Vehicle& vehicle : vehicles) {
    if (!sectors.loadedAt(vehicle.pos[0], vehicle.pos[1])) continue;
    if (std::llabs(int64_t{vehicle.pos[0]} - centre[0]) >= kReach) continue;
    if (std::llabs(int64_t{vehicle.pos[1]} - centre[1]) >= kReach) continue;
    ++total;
    int type = 1;
    for (int32_t key : vehicle.occupants) {
      const Pedestrians::Ped* ped = key >= 0 ? peds.find(uint32_t(key)) : nullptr;
      if (ped && ped->deathTicks < 0) {
        type = ped->type;
        break;
      }
    }
    if (type >= 0 && type < kPopulationTypes) ++counts[type];
  }
  return total;
}

// Candidates are ambient vehicles that are not the player's, are not the task's vehicle while a
// task runs, and carry no living kPolice occupant. The one with the lowest visibility wins, and
// ties keep the lower index. The first candidate with visibility 0 ends the search. Its occupants
// are discarded before the car is removed. Returns false when no vehicle qualifies.
bool Game::forceFreeVehicle() {
  int chosen = -1;
  for (size_t i = 0; i < vehicles.size(); ++i) {
    const Vehicle& vehicle = vehicles[i];
    if (!vehicle.ambient || int(i) == playerVehicle) continue;
    if (task.state != PlayerTask::TaskNone && int(i) == task.vehicle) continue;
    const bool carriesPolice = std::any_of(std::begin(vehicle.occupants), std::end(vehicle.occupants), [&](int32_t key) {
      const Pedestrians::Ped* ped = key >= 0 ? peds.find(uint32_t(key)) : nullptr;
      return ped && ped->type == kPolice && ped->deathTicks < 0;
    });
    if (carriesPolice) continue;
    if (chosen < 0 || vehicle.visibility < vehicles[size_t(chosen)].visibility) chosen = int(i);
    if (vehicle.visibility == 0) break;
  }
  if (chosen < 0) return false;
  peds.discardOccupants(vehicles[size_t(chosen)]);
  removeCar(chosen);
  return true;
}
