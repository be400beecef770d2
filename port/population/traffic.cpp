/*
 * Runs the per-tick life of traffic drivers. init loads the driving properties, the navigation and
 * population tables, the zones and popinfo.bin, in that order. update first drops records whose
 * car is gone or taken, refreshes avoidance and every car's free distance ahead, then gives each
 * driven vehicle one step: police enforcement, the rail, or physics driving. afterPhysics must run
 * after the vehicles moved, because it compares their positions with the tickStart that update
 * stored. Driver records live in a map keyed by vehicle id, and their nodes are erased through
 * driverNodes_.
 */
#include "population/traffic.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "engine/gamefs.h"
#include "game/game.h"
#include "base/random.h"

bool Traffic::init(const std::string& dataDir) {
  // Every list and counter is reset first, so a failing step leaves no lists from an earlier init
  // behind, and an empty initFailure means the last init succeeded.
  zones.clear();
  byteLists.clear();
  makeups.clear();
  drivers.clear();
  spawnRotor = 0;
  relaxSpawns = 0;
  avoidance.reset();
  initFailure.clear();

  // A missing or invalid driving_props.bin is only reported; init goes on and can still succeed.
  if (!drivingProps.load(dataDir + "/driving_props.bin")) {
    std::fputs("driving_props.bin missing or invalid: traffic rejoining needs the game ported again with the Dizoda\n",
               stderr);
  }

  // The zones' steps one by one, so that the failure names its file.
  NavigationTables navigation;
  PopulationTables population;
  // Each step returns at its first failure, so later files are not read and initFailure names only
  // the first file that failed.
  if (!navigation.load(dataDir + "/navigation_tables.bin")) {
    initFailure = "navigation_tables.bin";
    return false;
  }
  if (!population.load(dataDir + "/population_tables.bin")) {
    initFailure = "population_tables.bin";
    return false;
  }
  if (!zones.build(dataDir, navigation, population)) {
    initFailure = "navzones.bin / islzones.bin / infozones.bin";
    return false;
  }

  GameFs fs;
  std::vector<uint8_t> bytes;
  // Failing to open the data folder, to read the file or to parse it all report popinfo.bin.
  if (!fs.open(dataDir) || !fs.read("popinfo.bin", bytes) || !readPopInfo(bytes)) {
    initFailure = "popinfo.bin";
    return false;
  }
  return true;
}

void Traffic::update(Game& game) {
  // Stale records are dropped before anything else, so no step below drives a car that was
  // removed, wrecked or taken by the player.
  dropLostDrivers(game);
  driverNodes_.keepFor(drivers, game.vehicles.size());
  avoidance.update(game);
  // Gaps and blocked flags are computed for all vehicles before any driver moves, so every car in
  // the loop reads the same snapshot.
  proximity(game);
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    Vehicle& vehicle = game.vehicles[i];
    const auto it = drivers.find(vehicle.id);
    if (it == drivers.end()) continue;
    Driver& driver = it->second;
    // Controls and the stuck watch's arming are cleared every tick; only the step chosen below may
    // set them again, and afterPhysics reads watchArmed and tickStart.
    driver.controls = Vehicle::Controls{};
    driver.watchArmed = 0;
    std::copy(vehicle.pos, vehicle.pos + 3, driver.tickStart);
    // Police driving has first say; when it took the car this tick, neither rail nor physics
    // driving runs.
    if (enforce(game, vehicle, driver)) continue;
    if (!driver.offRail && !vehicle.physics) {
      wander(game, vehicle, driver);
      continue;
    }
    // On the first tick under physics the car is marked off-rail and its aim flags are cleared, so
    // a fresh aim is computed instead of reusing an old one.
    if (!driver.offRail) {
      driver.offRail = 1;
      driver.aimReached = driver.aimComputed = driver.aimFailed = 0;
    }
    wanderUnderPhysics(game, vehicle, driver);
  }
}

void Traffic::dropLostDrivers(Game& game) {
  // The first vehicle of each id, found by a search of (id, index) pairs
  // kept sorted in storage reused every tick.
  std::vector<std::pair<uint32_t, uint32_t>>& byId = scratch_.vehicleIds;
  byId.clear();
  for (size_t i = 0; i < game.vehicles.size(); ++i) byId.emplace_back(game.vehicles[i].id, uint32_t(i));
  std::sort(byId.begin(), byId.end());
  const bool taskVehicle = game.task.state != PlayerTask::TaskNone;
  for (auto it = drivers.begin(); it != drivers.end();) {
    const auto found = std::lower_bound(byId.begin(), byId.end(), std::pair<uint32_t, uint32_t>{it->first, 0});
    const bool present = found != byId.end() && found->first == it->first;
    Vehicle* vehicle = present ? &game.vehicles[found->second] : nullptr;
    const int index = vehicle ? int(found->second) : -1;
    // A record survives only while its car exists, is not dead, has a positive occupant in slot 0,
    // and is neither the player's vehicle nor the vehicle of an active player task.
    const bool keep = vehicle && !vehicle->dead && vehicle->occupants[0] > 0 && index != game.playerVehicle &&
                      !(taskVehicle && index == game.task.vehicle);
    if (keep) {
      ++it;
      continue;
    }
    // A car that still exists has its siren switched off before its record goes.
    if (vehicle) vehicle->sirenOn = 0;
    it = driverNodes_.erase(drivers, it);
  }
}

// The stuck watch: a car under physics that stays within a unit of one point
// for more than 45 ticks is stuck.
void Traffic::afterPhysics(Game& game) {
  constexpr int64_t kStillSquared = 1509949;  // (0.3 units)^2
  constexpr int64_t kUnitSquared = int64_t{4096} * 4096;
  for (Vehicle& vehicle : game.vehicles) {
    const auto it = drivers.find(vehicle.id);
    if (it == drivers.end()) continue;
    Driver& d = it->second;
    // Whenever the watch is not armed, the count is forgotten, so a car must stay armed tick after
    // tick to be called stuck.
    if (!d.watchArmed) {
      d.stuckTicks = 0;
      d.watchSet = d.stuck = 0;
    } else if (!d.watchSet) {
      int64_t moved = 0;
      for (int k = 0; k < 3; ++k) {
        const int64_t delta = int64_t(vehicle.pos[k]) - d.tickStart[k];
        moved += delta * delta;
      }
      // The watch point is set only on a tick where the car moved no further than the still
      // threshold since tickStart; a car that moved 0.2 units starts the count at 1.
      if (moved <= kStillSquared) {
        d.watchPoint[0] = vehicle.pos[0];
        d.watchPoint[1] = vehicle.pos[1];
        d.watchSet = 1;
        d.stuckTicks = 1;
        d.stuck = 0;
      }
    } else {
      const int64_t dx = int64_t(vehicle.pos[0]) - d.watchPoint[0];
      const int64_t dy = int64_t(vehicle.pos[1]) - d.watchPoint[1];
      // Staying within one unit of the watch point adds a tick, and stuck turns on when the count
      // reaches 46; leaving that circle resets the whole watch.
      if (dx * dx + dy * dy < kUnitSquared) {
        ++d.stuckTicks;
        d.stuck = d.stuckTicks > 45;
      } else {
        d.stuckTicks = 0;
        d.watchSet = d.stuck = 0;
      }
    }
  }
}

Vehicle::Controls Traffic::controls(uint32_t id) const {
  const auto it = drivers.find(id);
  return it == drivers.end() ? Vehicle::Controls{} : it->second.controls;
}

void Traffic::generateRandom(Game& game, const ZoneManager::PopulationInfo& profile) {
  // Without a road network no car can be placed.
  if (game.roads.nodes.empty()) return;
  // The cooldown runs down on every attempt, including attempts that spawn nothing.
  if (copCooldown > 0) --copCooldown;

  std::array<int32_t, ZoneManager::kPopulationTypes> weights;
  std::copy(std::begin(profile.weights), std::end(profile.weights), weights.begin());
  std::array<int32_t, ZoneManager::kPopulationTypes> counts{};
  const int total = game.carPopulationByType(counts.data());
  // After this call the weights are the cars still missing per type, so the roll below favours the
  // types furthest short of their share.
  wantedModifier(game, weights, counts, carCap);

  const WantedManager& wanted = game.wanted;
  // Above level 1 with more than one star left and a police car still missing, the attempt spawns
  // police or nothing; no other type is rolled.
  if (!wanted.inGrace() && wanted.level > 1 && wanted.starsLeft() > 1 && weights[10] != 0) {
    if (carCap > total || game.forceFreeVehicle()) generate(game, 10, profile);
    return;
  }

  // Weighted roll: with weight 3 at type 1, 2 at type 10 and 0 elsewhere, the sum is 5; r = 4
  // passes type 1 (r becomes 1) and falls under type 10's weight.
  uint32_t sum = 0;
  for (int32_t w : weights) sum += uint32_t(w);
  if (sum == 0) return;
  uint32_t r = Rand32Critical(sum);
  int type = -1;
  int i = 0;
  for (; i < ZoneManager::kPopulationTypes; ++i) {
    if (r < uint32_t(weights[size_t(i)])) {
      type = i;
      break;
    }
    r -= uint32_t(weights[size_t(i)]);
  }
  if (traces()) std::printf("traffic: roll type %d (count %d max %d)\n", type, total, carCap);
  if (type < 0) return;
  // Below the cap any rolled type spawns; at or above it, only a police roll may still spawn, and
  // only when the game forces a free vehicle.
  if (carCap > total) {
    generate(game, type, profile);
  } else if (type == 10 && game.forceFreeVehicle()) {
    generate(game, 10, profile);
  }
}

bool Traffic::driveAway(Game&, Vehicle& vehicle) {
  const auto it = drivers.find(vehicle.id);
  if (it == drivers.end()) return false;
  Driver& driver = it->second;
  // The car goes under physics with a speed limit of 120 and is flagged as fleeing; its aim flags
  // are cleared just as update clears them on a first physics tick.
  vehicle.setToPhysics(true);
  driver.maxSpeed = 120;
  driver.fleeing = 1;
  if (!driver.offRail) {
    driver.offRail = 1;
    driver.aimComputed = driver.aimFailed = driver.aimReached = 0;
  }
  return true;
}
