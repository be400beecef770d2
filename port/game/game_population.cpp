// The population around the focus: the focus itself, the budgets and
// schedules that pace the creation of peds and traffic, the counts around
// the population centre, and the vehicles taken away again.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

constexpr int32_t kCountBox = 327680;            // 80 units
constexpr size_t kMaxPopulation = 1023;          // beyond this nothing more is created
constexpr int32_t kNightEnds = 28672;            // 7:00 in 1/4096 hours
constexpr int32_t kNightStarts = 81920;          // 20:00
constexpr int32_t kPedBaseCap = 16;
constexpr int32_t kPedBudgetCap = 64;
constexpr int32_t kCarBaseCap = 14;
constexpr int32_t kCarBudgetCap = 56;
constexpr int64_t kFarCarSquared = 91872034815;  // just under 74 units, squared
constexpr int32_t kViewMargin = 20480;           // 5 units
constexpr int32_t kNearRemotePlayer = 368640;    // 90 units

// Whole-number truncation of a budget product; out-of-range values (and
// NaN from a broken multiplier) are clamped first.
int32_t truncBudget(float value) {
  // Only NaN compares unequal to itself, so a NaN product yields 0.
  if (!(value == value)) return 0;
  const float lo = float(std::numeric_limits<int32_t>::min());
  // Clamping before the cast keeps the float-to-int32 conversion within range, where it is
  // defined.
  const float hi = 2147483520.0f;  // the largest float below 2^31
  return int32_t(std::clamp(value, lo, hi));
}

// The period that spreads a budget's creations over time: shorter when the
// focus moves fast or the budget is large.
int creationPeriod(int64_t numerator, int32_t speed, int32_t speedBias, int32_t budget) {
  // For example, the ped call with speed 0 gives (145<<44)/16200 >> 20 ≈ 150166, and 150166 × 30 /
  // 16 = 281561, so a budget of 16 gets period 64; with budget 64 the value is 70390, giving
  // period 16. Callers call this only when the raw budget is nonzero. Every result is a power of
  // two, as scheduleFires needs.
  const int64_t t = (numerator / (int64_t{speed} + speedBias) >> 20) * 30 / budget;
  if (t <= 4096) return 1;
  if (t <= 12288) return 2;
  if (t <= 24576) return 4;
  if (t <= 49152) return 8;
  if (t <= 98304) return 16;
  if (t <= 196608) return 32;
  return 64;
}

// Fires once per period, on ticks where the low bits of tick + phase are all ones. For example,
// period 4 with phase 1 fires at ticks 2, 6, 10 and so on.
bool scheduleFires(const FrameScheduler::Schedule& schedule, uint32_t tick) {
  const uint32_t mask = uint32_t(schedule.period) - 1;
  return ((tick + schedule.phase) & mask) == mask;
}

}  // namespace

void Game::Occupancy::gather(const Pedestrians& peds) {
  // Drivers are peds in seat 0 of a vehicle; vehicle 0 means the ped is in none. Drivers are
  // sorted by vehicle and then by ped index, and the vehicles being left are sorted and
  // deduplicated, so both lookups can binary search.
  drivers.clear();
  leaving.clear();
  for (size_t i = 0; i < peds.peds.size(); ++i) {
    const Pedestrians::Ped& ped = peds.peds[i];
    if (ped.vehicle == 0) continue;
    if (ped.seat == 0) drivers.push_back({ped.vehicle, uint32_t(i), ped.type});
    if (ped.exiting) leaving.push_back(ped.vehicle);
  }
  std::sort(drivers.begin(), drivers.end(),
            [](const Driver& a, const Driver& b) { return a.vehicle != b.vehicle ? a.vehicle < b.vehicle : a.ped < b.ped; });
  std::sort(leaving.begin(), leaving.end());
  leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
}

const int32_t* Game::Occupancy::driverType(uint32_t vehicle) const {
  // Finds the first driver of the vehicle, which is the one with the lowest ped index. It gives
  // nullptr when the vehicle has no driver.
  const auto it = std::lower_bound(drivers.begin(), drivers.end(), vehicle,
                                   [](const Driver& d, uint32_t id) { return d.vehicle < id; });
  return it != drivers.end() && it->vehicle == vehicle ? &it->type : nullptr;
}

bool Game::Occupancy::isLeaving(uint32_t vehicle) const {
  return std::binary_search(leaving.begin(), leaving.end(), vehicle);
}

void Game::focus(int* out) const {
  // Uses the override point first, then the player's vehicle when its index is valid, and
  // otherwise the player.
  const int32_t* from = player.pos;
  if (focusOverride) {
    from = focusPoint;
  } else if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())) {
    from = vehicles[static_cast<size_t>(playerVehicle)].pos;
  }
  for (int i = 0; i < 3; ++i) out[i] = from[i];
}

// ---------------------------------------------------------------------------
// Counting around the population centre.

const int32_t* Game::populationCentre() const { return focusOverride ? focusPoint : player.pos; }

namespace {

bool counts(const Game& game, const int32_t* pos) {
  // Counts only positions in a loaded sector that lie, by x and y, inside the kCountBox box around
  // the population centre.
  return game.sectors.loadedAt(pos[0], pos[1]) && WorldSectors::inBox(game.populationCentre(), kCountBox, pos[0], pos[1]);
}

}  // namespace

int Game::pedPopulation() const {
  const int32_t* centre = populationCentre();
  // The player adds one when inside the box, without the loaded-sector test the peds get.
  int total = WorldSectors::inBox(centre, kCountBox, player.pos[0], player.pos[1]) ? 1 : 0;
  for (const Pedestrians::Ped& ped : peds.peds)
    if (counts(*this, ped.body.pos)) ++total;
  return total;
}

int Game::carPopulation() const {
  return int(std::count_if(vehicles.begin(), vehicles.end(), [this](const Vehicle& v) { return counts(*this, v.pos); }));
}

int Game::carPopulationByType(int* byType) const {
  std::fill(byType, byType + Pedestrians::kPopulationTypes, 0);
  occupancy_.gather(peds);
  int total = 0;
  for (const Vehicle& vehicle : vehicles) {
    if (!counts(*this, vehicle.pos)) continue;
    ++total;
    const int32_t* driver = occupancy_.driverType(vehicle.id);
    // A vehicle without a driver is counted as type 1. A driver type outside the population types
    // adds to the total only.
    const int32_t type = driver ? *driver : 1;
    if (type >= 0 && type < Pedestrians::kPopulationTypes) ++byType[type];
  }
  return total;
}

// ---------------------------------------------------------------------------
// The population step.

void Game::updatePopulation() {
  // Clients never create population.
  if (multiplayer.role == MultiplayerWorld::Client) return;
  updateWanted();
  const std::vector<std::array<int32_t, 3>>& centres = multiplayer.interestCenters(*this);
  if (centres.empty()) {
    populationTick = tickCount;
    updatePopulationAtFocus();
    return;
  }
  // Each call serves one interest centre in turn. With three centres, turns 0, 1 and 2 serve
  // centres 0, 1 and 2 while populationTick reads 1/3, 2/3 and 3/3, that is 0, 0 and 1. So
  // populationTick advances about once per round, and each centre's schedules run at the same
  // pace.
  const uint32_t n = uint32_t(centres.size());
  const uint32_t i = populationTurn % n;
  ++populationTurn;
  populationTick = n > 1 ? populationTurn / n : tickCount;
  // Centre 0 is served with the local focus and no override.
  if (i == 0) {
    updatePopulationAtFocus();
    return;
  }
  // A remote player's centre: the links are rebuilt around it for this one
  // step and the local ones put back afterwards.
  LocalArea local = localArea;
  // The override makes populationCentre and focus use the remote point while its links are rebuilt
  // and the step runs.
  std::copy(centres[i].begin(), centres[i].end(), focusPoint);
  focusOverride = true;
  localArea.rebuildForFocus(*this, focusPoint);
  updatePopulationAtFocus();
  // The override is cleared and the saved local links are moved back, so the next frame sees the
  // local area again.
  focusOverride = false;
  localArea = std::move(local);
}

void Game::updatePopulationAtFocus() {
  const int32_t clock = world.cycle.time;
  // Night runs from 20:00 to before 07:00 on the 1/4096-hour clock.
  const bool night = clock < kNightEnds || clock >= kNightStarts;
  const int32_t* centre = populationCentre();
  const ZoneManager::PopulationInfo& profile = traffic.zoneOrDefault(centre[0], centre[1], night);
  const int pedCount = pedPopulation();

  const int32_t a = int32_t(uint32_t(profile.pedDensity) * 2000u);
  // For example, a ped density of 30 gives 60000 / 7500 = 8. Any value above 119999 uses the cap
  // of 16, and the scaled result is capped at 64.
  const int32_t pedBase = a <= 119999 ? a / 7500 : kPedBaseCap;
  const int32_t pedRaw = truncBudget(float(pedBase) * peds.density);
  const int32_t pedBudget = std::min(pedRaw, kPedBudgetCap);
  peds.cap = pedBudget;

  // For example, a car density of 50 gives 80000 / 7500 = 10. Values above 13 become 14, and the
  // scaled budget is capped at 56.
  const int32_t b = int32_t(uint32_t(profile.carDensity) * 1600u) / 7500;
  const int32_t carBase = b <= 13 ? b : kCarBaseCap;
  const int32_t carRaw = truncBudget(float(carBase) * traffic.densityMultiplier);
  const int32_t carBudget = std::min(carRaw, kCarBudgetCap);
  traffic.carCap = carBudget;

  const int carCount = carPopulation();

  // A host serving several players takes a car and a ped slot in turn,
  // without the schedules.
  if (multiplayer.role == MultiplayerWorld::Host && multiplayer.interestCenters(*this).size() > 1) {
    // On odd populationTick values a car is tried. When that is not possible, a ped is tried
    // instead.
    if ((populationTick & 1) && carCount < carBudget && vehicles.size() <= kMaxPopulation) {
      traffic.generateRandom(*this, profile);
    } else if (pedCount < pedBudget && peds.peds.size() <= kMaxPopulation) {
      peds.generate(*this, profile);
    }
    return;
  }

  const int32_t* vel = playerVehicle >= 0 && playerVehicle < int(vehicles.size())
                           ? vehicles[size_t(playerVehicle)].vel
                           : player.vel;
  // Speed is the magnitude of the player's vehicle velocity, or of the player's on foot, with
  // squares summed in 64 bits.
  const int32_t speed = int32_t(fixedpoint::isqrt64(int64_t{vel[0]} * vel[0] + int64_t{vel[1]} * vel[1] +
                                                     int64_t{vel[2]} * vel[2]));
  // A zero raw budget leaves the period as it was and avoids dividing by zero in creationPeriod.
  if (pedRaw != 0) {
    const int period = creationPeriod(int64_t{145} << 44, speed, 16200, pedBudget);
    // setTiming is called only when the period actually changes.
    if (period != pedSchedule.period) scheduler.setTiming(pedSchedule, period);
  }
  if (carRaw != 0) {
    const int period = creationPeriod(int64_t{114} << 44, speed, 24570, carBudget);
    if (period != carSchedule.period) scheduler.setTiming(carSchedule, period);
  }

  // When the car schedule fires, ped creation is skipped for that step; only the population limit
  // is checked before creating a car.
  if (scheduleFires(carSchedule, populationTick)) {
    if (vehicles.size() <= kMaxPopulation) traffic.generateRandom(*this, profile);
    return;
  }
  if (scheduleFires(pedSchedule, populationTick) && pedCount < pedBudget && peds.peds.size() <= kMaxPopulation)
    peds.generate(*this, profile);
}

// ---------------------------------------------------------------------------
// Vehicles taken away.

bool Game::forceFreeVehicle() {
  // Picks the ambient vehicle with the lowest visibility that is not the player's, not the task
  // vehicle, not player-used, not police-driven and not being left. Ties keep the earliest, and
  // visibility 0 stops the search because nothing can be lower. The occupants are discarded before
  // the car is removed.
  occupancy_.gather(peds);
  int chosen = -1;
  for (int i = 0; i < int(vehicles.size()); ++i) {
    const Vehicle& vehicle = vehicles[size_t(i)];
    if (!vehicle.ambient || i == playerVehicle || i == task.vehicle || vehicle.playerUsed) continue;
    const int32_t* driver = occupancy_.driverType(vehicle.id);
    if (driver && *driver == Pedestrians::kPoliceType) continue;
    if (occupancy_.isLeaving(vehicle.id)) continue;
    if (chosen < 0 || vehicle.visibility < vehicles[size_t(chosen)].visibility) chosen = i;
    if (vehicle.visibility == 0) break;
  }
  if (chosen < 0) return false;
  peds.discardOccupants(vehicles[size_t(chosen)]);
  removeCar(chosen);
  return true;
}

void Game::removeFarCars() {
  if (multiplayer.role == MultiplayerWorld::Client) return;
  int32_t centre[3];
  focus(centre);
  const bool host = multiplayer.role == MultiplayerWorld::Host;
  // Walks from the last index down, skipping the player's and task vehicles by index. Only x and y
  // distance from the focus counts, and a car is removed only when the view camera and the other
  // players' views cannot see it, even with the margin.
  for (int i = int(vehicles.size()) - 1; i >= 0; --i) {
    if (i == playerVehicle || i == task.vehicle) continue;
    Vehicle& vehicle = vehicles[size_t(i)];
    if (vehicle.playerUsed) continue;
    if (host && multiplayer.nearPlayer(*this, vehicle.pos, kNearRemotePlayer)) continue;
    const int64_t dx = int64_t{vehicle.pos[0]} - centre[0];
    const int64_t dy = int64_t{vehicle.pos[1]} - centre[1];
    if (dx * dx + dy * dy <= kFarCarSquared) continue;
    if (cameraView.canSee(vehicle.pos, kViewMargin) || multiplayer.seenByOthers(*this, vehicle.pos, kViewMargin))
      continue;
    peds.discardOccupants(vehicle);
    removeCar(i);
  }
}
