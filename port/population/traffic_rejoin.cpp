// Traffic off its rail: a car pushed off the road, or driving past an
// obstacle, drives under physics towards the nearest road, follows it, and
// snaps back onto its rail once nobody sees it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/game.h"
#include "population/traffic.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int32_t kLowRailHeight = -30720;  // -7.5 units
// Half-widths of the square boxes searched for road nodes. kFarSearch is also the starting best
// distance, so no link farther than 4000 units is chosen.
constexpr int32_t kNearSearch = 300 * kUnit;
constexpr int32_t kFarSearch = 4000 * kUnit;

int64_t squared2(int64_t x, int64_t y) { return x * x + y * y; }

// The nearest point of the link a → b to p, as a 4.12 fraction from a.
int64_t nearestFraction(const int32_t a[2], const int32_t b[2], const int32_t p[2]) {
  const __int128 ex = int64_t(b[0]) - a[0], ey = int64_t(b[1]) - a[1];
  const __int128 len2 = ex * ex + ey * ey;
  if (len2 == 0) return 0;
  const __int128 along = (int64_t(p[0]) - a[0]) * ex + (int64_t(p[1]) - a[1]) * ey;
  return int64_t(std::clamp<__int128>(along * 4096 / len2, 0, 4096));
}

}  // namespace

// Finds the nearest open link to the car and sets the spline there, returning the distance
// projected along it. It runs three passes: within 300 units only links whose end lies ahead, then
// any link within 300 units, then any within 4000. It stops at the first pass that finds one. The
// nearness measure is the larger of |dx| and |dy| to the nearest point of the link.
bool Traffic::copyRoadPosition(Game& game, const Vehicle& vehicle, Driver& driver, int32_t& distance) {
  const RoadNetwork& roads = game.roads;
  const int16_t* f = vehicle.orient + 3;
  const int32_t at[2] = {vehicle.pos[0], vehicle.pos[1]};
  struct Pass {
    int32_t range;
    bool aheadOnly;
  };
  int bestA = -1, bestB = -1;
  int64_t bestFraction = 0;
  int64_t best = kFarSearch;
  for (const Pass pass : {Pass{kNearSearch, true}, Pass{kNearSearch, false}, Pass{kFarSearch, false}}) {
    for (size_t a = 0; a < roads.nodes.size(); ++a) {
      if (roads.nodes[a].flags & RoadNetwork::kClosed) continue;
      int32_t pa[2];
      roads.pos2d(int(a), pa);
      // Only the link's start node is boxed, so its end may lie outside the box.
      if (std::abs(int64_t(pa[0]) - at[0]) > pass.range || std::abs(int64_t(pa[1]) - at[1]) > pass.range) continue;
      for (int l = 0; l < roads.linkCount(int(a)); ++l) {
        // Stops reading past the end of the links array.
        if (size_t(roads.nodes[a].firstLink) + size_t(l) >= roads.links.size()) break;
        const int b = roads.linkTarget(int(a), l);
        if (b < 0 || (roads.nodes[size_t(b)].flags & RoadNetwork::kClosed)) continue;
        int32_t pb[2];
        roads.pos2d(b, pb);
        if (pass.aheadOnly &&
            int64_t(f[0]) * (int64_t(pb[0]) - at[0]) + int64_t(f[1]) * (int64_t(pb[1]) - at[1]) <= 0)
          continue;
        const int64_t fraction = nearestFraction(pa, pb, at);
        const int64_t nx = pa[0] + ((int64_t(pb[0]) - pa[0]) * fraction >> 12);
        const int64_t ny = pa[1] + ((int64_t(pb[1]) - pa[1]) * fraction >> 12);
        const int64_t d = std::max(std::abs(nx - at[0]), std::abs(ny - at[1]));
        if (d < best) {
          best = d;
          bestA = int(a);
          bestB = b;
          bestFraction = fraction;
        }
      }
    }
    if (bestA >= 0) break;
  }
  // With no link found, distance is set to -4096 and the spline is left untouched.
  if (bestA < 0) {
    distance = -4096;
    return false;
  }
  int32_t pa[2], pb[2];
  roads.pos2d(bestA, pa);
  roads.pos2d(bestB, pb);
  // The spline gets 0 when the car's forward points along a → b and 5 when it points against it.
  const bool along = int64_t(f[0]) * (int64_t(pb[0]) - pa[0]) + int64_t(f[1]) * (int64_t(pb[1]) - pa[1]) >= 0;
  driver.spline.set(roads, bestA, bestB, int(bestFraction), along ? 0 : 5, 6, driver.police != 0,
                    int(vehicle.id & 0xFF));
  distance = driver.spline.project(roads, vehicle.pos);
  return true;
}

bool Traffic::computeAim(Game& game, Vehicle& vehicle, Driver& driver) {
  int32_t d = 0;
  if (!copyRoadPosition(game, vehicle, driver, d)) return false;
  // The aim lies about 2.75 times the projected distance along the spline, at most 50 units. A
  // distance of 8 units (32768) gives 90016, about 22 units.
  const int64_t ahead = std::min<int64_t>(int64_t(d) * 11252 / 4096, 50 * kUnit);
  driver.spline.inc(game.roads, int32_t(ahead), driver.police != 0);
  int32_t pos[2], dir[2];
  driver.spline.getPosAndDir(game.roads, pos, dir);
  driver.aim[0] = pos[0];
  driver.aim[1] = pos[1];
  // The aim has no height, and completedAim compares only x and y.
  driver.aim[2] = 0;
  int32_t stopDistance = 1000 * kUnit;
  bool deadEnd = false;
  if (driver.spline.tooSlowForHoldingPattern(game.roads, game.tickCount, stopDistance, deadEnd)) {
    std::copy(vehicle.pos, vehicle.pos + 3, driver.aim);  // wait at the signal where it stands
  }
  // -1 in both cells means no earlier sample, so the next pass check only records the cell. Phase
  // 0 never equals a computed phase.
  driver.lastCell[0] = driver.lastCell[1] = -1;
  driver.aimCheckPhase = driver.aimCheckResult = 0;
  return true;
}

bool Traffic::completedAim(Game& game, const Vehicle& vehicle, Driver& driver) {
  // The arrival radius is half the speed times 136/4096, plus 2.5 units, plus 3 units while the
  // half speed is under 15 units/s, else 1 unit. At 20 units/s, v = 40960, so r = 1360 + 10240 +
  // 12288 = 23888, about 5.8 units. r² has its low 12 bits cleared before comparing.
  const int64_t v = vehicle.speed() / 2;
  const int64_t r = v * 136 / 4096 + 10240 + (v < 15 * kUnit ? 3 * kUnit : kUnit);
  const int64_t dx = int64_t(vehicle.pos[0]) - driver.aim[0];
  const int64_t dy = int64_t(vehicle.pos[1]) - driver.aim[1];
  if (squared2(dx, dy) < ((r * r) & ~int64_t{0xFFF})) return true;

  // Driven past it: the aim lies beside the way since the last check.
  const uint32_t tick = game.tickCount;
  // The pass check runs on one tick in eight, staggered by vehicle id. On other ticks the result
  // is false unless the car is within the radius.
  if (((vehicle.id + tick) & 7) != 7) return false;
  // The phase runs 1..10, so a repeat call in the same tick returns the stored result without
  // moving lastCell.
  const uint8_t phase = uint8_t(tick % 10 + 1);
  if (driver.aimCheckPhase == phase) return driver.aimCheckResult;
  const int16_t cell[2] = {int16_t(vehicle.pos[0] >> 12), int16_t(vehicle.pos[1] >> 12)};
  bool passed = false;
  // A pass needs an earlier sample and a move into a new whole-unit cell. The segment runs from
  // the old cell's corner to the car.
  if ((driver.lastCell[0] != -1 || driver.lastCell[1] != -1) &&
      (cell[0] != driver.lastCell[0] || cell[1] != driver.lastCell[1])) {
    const __int128 ax = int64_t(driver.lastCell[0]) * kUnit, ay = int64_t(driver.lastCell[1]) * kUnit;
    const __int128 ex = vehicle.pos[0] - ax, ey = vehicle.pos[1] - ay;
    const __int128 px = driver.aim[0] - ax, py = driver.aim[1] - ay;
    const __int128 len2 = ex * ex + ey * ey;
    const __int128 along = px * ex + py * ey;
    const __int128 across = px * ey - py * ex;
    const __int128 limit = __int128(20 * kUnit) * (20 * kUnit);
    // The aim counts as passed when it projects inside that segment and lies within 20 units of
    // it, testing across²/len2 < 20² without a division.
    passed = along >= 0 && along <= len2 && across * across < limit * len2;
  }
  driver.lastCell[0] = cell[0];
  driver.lastCell[1] = cell[1];
  driver.aimCheckPhase = phase;
  driver.aimCheckResult = passed;
  return passed;
}

void Traffic::driveTowards(Game& game, Vehicle& vehicle, Driver& driver, int32_t target[3]) {
  driver.watchArmed = 1;
  avoidance.queue(game, vehicle, target);
  // maxSpeed is in whole units and is converted to 4.12. No target velocity is given.
  driver.controls = AIDriving::towards(vehicle, drivingProps, target, int32_t(driver.maxSpeed) * kUnit, nullptr);
  const DrivingData data(vehicle, target, nullptr);
  driver.recovery.update(vehicle, drivingProps, data, driver.stuck != 0, driver.controls);
  driver.lastTick = int32_t(game.tickCount);
}

void Traffic::snapToRail(Game& game, Vehicle& vehicle, Driver& driver) {
  int32_t pos[2], dir[2];
  driver.spline.getPosAndDir(game.roads, pos, dir);
  vehicle.setToPhysics(false);
  // Leaves physics and places the car at the spline's point and direction, 7.5 units down for a
  // low start, at driver.speed.
  vehicle.placeOnRail(pos[0], pos[1], driver.spline.lowStart ? kLowRailHeight : 0, dir, driver.speed);
}

// First drives to the aim, as rejoin does, then follows the spline itself under physics. Unlike
// rejoin it snaps back only when visibility is below 255 and the journey ahead is straight.
void Traffic::wanderUnderPhysics(Game& game, Vehicle& vehicle, Driver& driver) {
  const uint32_t tick = game.tickCount;
  if (!drivingProps.loaded) {
    driver.lastTick = int32_t(tick);
    return;
  }
  const bool police = driver.police != 0;
  if (!driver.aimReached) {
    if (!driver.aimComputed && !driver.aimFailed) {
      if (computeAim(game, vehicle, driver)) {
        driver.aimComputed = 1;
      } else {
        driver.aimFailed = 1;
      }
    }
    if (driver.aimFailed) {
      driver.lastTick = int32_t(tick);
      return;
    }
    int32_t d = 0;
    // copyRoadPosition runs only once the aim is reached, and it moves the spline to where the car
    // now is.
    if (!(completedAim(game, vehicle, driver) && copyRoadPosition(game, vehicle, driver, d))) {
      int32_t target[3] = {driver.aim[0], driver.aim[1], driver.aim[2]};
      driveTowards(game, vehicle, driver, target);
      return;
    }
    driver.aimReached = 1;
  }

  // Follow the rail a little ahead of the car.
  const int64_t lookAhead = std::min<int64_t>(std::max<int64_t>(vehicle.speed() / 2, 10240), 10 * kUnit);
  const int seed = int(vehicle.id & 0xFF);
  int32_t target[3];
  worldPos(game.roads, driver.spline.targets[2], seed, target);
  for (int i = 0; i < 4; ++i) {
    const int64_t dx = int64_t(target[0]) - vehicle.pos[0], dy = int64_t(target[1]) - vehicle.pos[1];
    if (squared2(dx, dy) >= lookAhead * lookAhead) break;
    driver.spline.shuffleDownAtBaseRatio(game.roads, police);
    worldPos(game.roads, driver.spline.targets[2], seed, target);
  }

  // A fleeing car neither snaps back nor takes the road's speed.
  if (!driver.fleeing) {
    if (vehicle.visibility < 255 && driver.spline.journeyStraight(game.roads)) {
      driver.speed = 0;
      snapToRail(game, vehicle, driver);
      driver.offRail = driver.aimReached = 0;
      driver.lastTick = int32_t(tick);
      return;
    }
    // roadSpeed is 4.12, and its whole units are stored, truncated to 8 bits.
    driver.maxSpeed = uint8_t(roadSpeed(game, vehicle, driver) >> 12);
  }

  showIndicators(vehicle, driver.spline);
  driveTowards(game, vehicle, driver, target);
}

void Traffic::rejoin(Game& game, Vehicle& vehicle, Driver& driver) {
  if (!drivingProps.loaded) {
    driver.lastTick = int32_t(game.tickCount);
    return;
  }
  // aimFailed stays set after a failure, so every later call returns early until something clears
  // it, as endPursuit does.
  if (!driver.aimComputed && !driver.aimFailed) {
    if (computeAim(game, vehicle, driver)) {
      driver.aimComputed = 1;
    } else {
      driver.aimFailed = 1;
    }
  }
  if (driver.aimFailed) {
    driver.lastTick = int32_t(game.tickCount);
    return;
  }
  int32_t d = 0;
  // On reaching the aim the car snaps to the rail at once. Clearing aimComputed makes the next
  // off-rail drive compute a fresh aim.
  if (completedAim(game, vehicle, driver) && copyRoadPosition(game, vehicle, driver, d)) {
    snapToRail(game, vehicle, driver);
    driver.aimComputed = 0;
    driver.lastTick = int32_t(game.tickCount);
    return;
  }
  int32_t target[3] = {driver.aim[0], driver.aim[1], driver.aim[2]};
  driveTowards(game, vehicle, driver, target);
}
