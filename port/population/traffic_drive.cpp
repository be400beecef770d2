// Traffic on its rail: the free distance ahead of every car, the cruising
// speed, braking for what is ahead and for signals, honking, and the step
// that moves a car along its spline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"

namespace {

constexpr int32_t kUnit = 4096;
// The gap a car reports when nothing lies ahead of it.
constexpr int32_t kClear = 1000 * kUnit;
constexpr int32_t kSpeedStep = 1230;  // 0.3 units/s
constexpr int32_t kLowRailHeight = -30720;  // -7.5 units

int64_t dot2(const int16_t* a, const int64_t* b) { return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1]; }
int64_t dot2(const int16_t* a, const int16_t* b) { return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1]; }
// The length is truncated to a whole 20.12 step.
int64_t length2(int64_t x, int64_t y) { return int64_t(std::sqrt(double(x * x + y * y))); }
// Length of the 3-D half-extent vector, the radius that proximity subtracts for each car.
int64_t halfExtentLength(const Vehicle& v) {
  const double x = v.halfExt[0], y = v.halfExt[1], z = v.halfExt[2];
  return int64_t(std::sqrt(x * x + y * y + z * z));
}

// A box in the ground plane: centre offset, forward and side axes (4.12) and
// half length and half width.
struct Box {
  const int16_t* forward;
  const int16_t* side;
  int64_t halfLength;
  int64_t halfWidth;
  // Half the box's extent along a 4.12 axis, 20.12.
  int64_t reach(const int16_t* axis) const {
    // Each half extent is weighted by how far its own axis leans onto the given axis; the two 4.12
    // products are summed and shifted back to 20.12.
    return (halfLength * std::abs(dot2(forward, axis)) + halfWidth * std::abs(dot2(side, axis))) >> 12;
  }
};

// Separating-axis test of two boxes whose centres lie d apart.
bool boxesOverlap(const Box& a, const Box& b, const int64_t d[2]) {
  // In the ground plane, the four side axes of the two boxes are enough: the boxes overlap unless
  // some axis separates the projected centre distance from the sum of their reaches.
  for (const int16_t* axis : {a.forward, a.side, b.forward, b.side}) {
    if ((std::abs(dot2(axis, d)) >> 12) > a.reach(axis) + b.reach(axis)) return false;
  }
  return true;
}

// forwardAxis reads orient from index 3 and sideAxis from index 0; both are 4.12 vectors.
const int16_t* forwardAxis(const Vehicle& v) { return v.orient + 3; }
const int16_t* sideAxis(const Vehicle& v) { return v.orient; }

}  // namespace

int32_t Traffic::roadSpeed(const Game& game, const Vehicle& vehicle, const Driver& driver) const {
  // Each id gets one of 16 base speeds; id 37 (37 & 15 = 5) gives 23862 + 510 = 24372.
  const int32_t base = 23862 + 102 * int32_t(vehicle.id & 15);
  const LinkTarget& end = driver.spline.targets[2];
  // The lane profile comes from whichever end node the rail's last target marks.
  const int n = end.profileAtB ? end.nodeB : end.nodeA;
  if (n < 0 || size_t(n) >= game.roads.nodes.size()) return base;
  const RoadNetwork::NodeMeta meta = game.roads.meta(n);
  // Only non-slow two-lane roads speed up: lane 0 doubles the base, and any other lane gets 2.5
  // times the base.
  if (meta.slow || meta.lanes != 2) return base;
  return end.lane != 0 ? base * 5 / 2 : base * 2;
}

void Traffic::proximity(Game& game) {
  for (Vehicle& v : game.vehicles) {
    // Physics cars are reset too, but only rail cars are searched below, so physics cars always
    // report a clear road.
    v.gap = kClear;
    v.blocked = 0;
  }
  auto offer = [](Vehicle& v, int64_t candidate) {
    if (candidate < v.gap) {
      v.gap = int32_t(candidate);
      v.blocked = 1;
    }
  };
  // Each car takes the nearest of its offers, so the grid's order of
  // candidates changes nothing.
  Scratch& sc = scratch_;
  sc.x.clear();
  sc.y.clear();
  for (const Vehicle& v : game.vehicles) {
    sc.x.push_back(v.pos[0]);
    sc.y.push_back(v.pos[1]);
  }
  // The same x and y vectors are filled once for cars and then refilled for walkers, so each
  // grid's indices map back to vehicles and to walkers respectively.
  sc.cars.build(sc.x, sc.y, kCarCellShift);
  sc.walkers.clear();
  sc.x.clear();
  sc.y.clear();
  auto addWalker = [&](const int32_t* p) {
    sc.walkers.push_back(p);
    sc.x.push_back(p[0]);
    sc.y.push_back(p[1]);
  };
  // The player counts as a walker only when out of a vehicle and not hidden; peds count only while
  // their vehicle field is 0.
  if (game.playerVehicle < 0 && !game.player.hidden) addWalker(game.player.pos);
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.vehicle == 0) addWalker(ped.body.pos);
  }
  sc.walkerGrid.build(sc.x, sc.y, kCarCellShift);

  for (Vehicle& i : game.vehicles) {
    if (i.physics) continue;
    const int64_t reach = int64_t(i.lookAhead) + i.boundRadius();
    // The search reaches the car's look-ahead plus its bounding radius, and a fraction of that
    // reach stretches the car's own box forward.
    const int64_t extra = reach * 0x4CC / 4096;
    const int16_t* f = forwardAxis(i);
    const int16_t* s = sideAxis(i);
    // The box is also widened by half a unit on each side.
    const Box mine{f, s, i.halfExt[1] + extra, i.halfExt[0] + kUnit / 2};

    sc.cars.near(i.pos[0], i.pos[1], reach, sc.near);
    for (const uint32_t index : sc.near) {
      const Vehicle& j = game.vehicles[index];
      if (&j == &i) continue;
      int64_t d[2] = {int64_t(i.pos[0]) - j.pos[0], int64_t(i.pos[1]) - j.pos[1]};
      if (d[0] * d[0] + d[1] * d[1] >= reach * reach) continue;
      // d points from j to this car, so a positive forward component means j is behind.
      if ((dot2(f, d) >> 12) >= 1) continue;  // behind
      const int64_t speed2 = int64_t(j.vel[0]) * j.vel[0] + int64_t(j.vel[1]) * j.vel[1] + int64_t(j.vel[2]) * j.vel[2];
      const auto driver = drivers.find(j.id);
      const bool onRail = driver != drivers.end() && !driver->second.offRail && !j.physics;
      // A car whose squared speed is above the threshold is ignored unless it is a traffic car
      // still on its rail.
      if (speed2 >= 0xA000001 && !onRail) continue;
      const int16_t* fj = forwardAxis(j);
      const int64_t alignment = dot2(f, fj) >> 12;
      // Only when j faces within 90 degrees of this car is d shifted along j's forward axis, by
      // the stretch scaled by how closely the two headings agree.
      if (alignment >= 0) {
        for (int k = 0; k < 2; ++k) d[k] += ((int64_t(fj[k]) * extra >> 12) * alignment) >> 12;
      }
      const Box theirs{fj, sideAxis(j), j.halfExt[1] + kUnit / 2, j.halfExt[0] + kUnit / 2};
      if (!boxesOverlap(mine, theirs, d)) continue;
      // The offer is the centre distance minus both half-extent lengths, which can go negative for
      // overlapping boxes; the smallest offer wins.
      offer(i, length2(d[0], d[1]) - (halfExtentLength(j) + halfExtentLength(i)));
    }

    sc.walkerGrid.near(i.pos[0], i.pos[1], reach, sc.near);
    for (const uint32_t index : sc.near) {
      const int32_t* p = sc.walkers[index];
      // Walkers more than 5 units above or below the car are ignored.
      if (std::abs(int64_t(p[2]) - i.pos[2]) >= 5 * kUnit) continue;
      const int64_t d[2] = {int64_t(p[0]) - i.pos[0], int64_t(p[1]) - i.pos[1]};
      // No nearer than the reach: the rounded length is no shorter either.
      if (d[0] * d[0] + d[1] * d[1] >= reach * reach) continue;
      const int64_t dist = length2(d[0], d[1]);
      // The walker must be strictly ahead and, after rounding, still within reach.
      if (dist >= reach || dot2(f, d) <= 0) continue;
      // It must also lie within the car's half width plus one unit to either side.
      if ((std::abs(dot2(s, d)) >> 12) >= i.halfExt[0] + kUnit) continue;
      offer(i, dist - halfExtentLength(i));
    }
  }
}

void Traffic::showIndicators(Vehicle& vehicle, const AISpline& spline) {
  if (vehicle.lightsForced) {
    vehicle.lightBits = 3;  // hazard lights
    return;
  }
  bool first = false, second = false;
  spline.yokeIndicators(first, second);
  // Bit 0 follows the spline's first indicator and bit 1 its second.
  vehicle.lightBits = uint8_t((first ? 1 : 0) | (second ? 2 : 0));
}

void Traffic::wander(Game& game, Vehicle& vehicle, Driver& driver) {
  const uint32_t tick = game.tickCount;
  // The horn logic runs on one tick in 32 for each car, staggered by id, and only while hornTimer
  // is counting.
  if (((tick + vehicle.id) & 31) == 31 && driver.hornTimer > 0) {
    // The horn sounds only while bit 2 of the timer is set (7 down to 4, 15 down to 12), which
    // leaves gaps of silence.
    if (driver.hornTimer & 4) TheSound().soundHorn(game, vehicle);
    if (--driver.hornTimer == 0) {
      // Tired of waiting: drive past under physics, but only where it is seen.
      if (Rand16Critical(100) <= 24 && vehicle.visibility == 255) {
        vehicle.setToPhysics(true);
        driver.maxSpeed = 15;
        driver.aimComputed = driver.aimFailed = 0;
      }
      // The timer restarts at 5 plus a random draw, whether or not the car left its rail.
      driver.hornTimer = uint8_t(5 + Rand16Critical(10));
    }
    // A car just put under physics skips the rail step, but lastTick still advances, so that rail
    // travel is not counted again later.
    if (vehicle.physics) {
      driver.lastTick = int32_t(tick);
      return;
    }
  }

  const bool police = driver.police != 0;
  int32_t pos[2], dir[2];
  if (driver.speed != 0) {
    // The distance is speed times the ticks since the last rail step times 136/4096; speed 0x6000
    // over one tick gives 24576 · 136 / 4096 = 816.
    const int64_t travelled = int64_t(driver.speed) * (int64_t(tick) - driver.lastTick) * 136 / 4096;
    driver.spline.inc(game.roads, int32_t(travelled), police);
    driver.spline.getPosAndDir(game.roads, pos, dir);
    vehicle.placeOnRail(pos[0], pos[1], driver.spline.lowStart ? kLowRailHeight : 0, dir, driver.speed);
  } else {
    // A stopped car is not moved, but its direction is still needed for the velocity once
    // forwardSpeed lets it move off.
    driver.spline.getPosAndDir(game.roads, pos, dir);
  }

  const int32_t before = driver.speed;
  const int32_t speed = forwardSpeed(game, vehicle, driver);
  // The brake lights show whenever this tick lowered the speed.
  vehicle.brakeLightHold = speed < before;

  showIndicators(vehicle, driver.spline);

  // The velocity is the rail's 4.12 direction times the new speed, with no vertical part.
  vehicle.vel[0] = int32_t((int64_t(dir[0]) * speed) >> 12);
  vehicle.vel[1] = int32_t((int64_t(dir[1]) * speed) >> 12);
  vehicle.vel[2] = 0;
  driver.lastTick = int32_t(tick);
}

namespace {

// The braking rule towards speed t with g of free road: the new speed.
int32_t brakeTowards(int32_t speed, int32_t t, int32_t g) {
  int32_t step, limit;
  // Past the far threshold of free road, the speed changes by the fixed step; under one unit, the
  // step is large enough to reach the target in a single call.
  if (g > 409599) {
    step = -kSpeedStep;
    limit = kSpeedStep;
  } else if (g < 4096) {
    step = -409600;
    limit = 409600;
  } else {
    // In between, the step grows with (t² − speed²)/g and is kept even and at least one step;
    // speed 24576, t 0 and g 4096 give m = −147456 and a step of −9792.
    const int64_t m = (int64_t(t) + speed) * (int64_t(t) - speed) / g;
    step = int32_t(std::min<int64_t>(((m * 17) >> 8) & ~int64_t{1}, -kSpeedStep));
    limit = -step;
  }
  // The step applies only while the speed is at least `limit` above the target; closer than that,
  // the speed snaps to t.
  return int64_t(speed) - t >= limit ? speed + step : t;
}

}  // namespace

int32_t Traffic::forwardSpeed(Game& game, Vehicle& vehicle, Driver& driver) {
  int32_t stopDistance = kClear;
  bool deadEnd = false;
  const bool hold = driver.spline.tooSlowForHoldingPattern(game.roads, game.tickCount, stopDistance, deadEnd);
  // A zero stop distance counts as no stop unless the spline holds the car.
  if (!hold && stopDistance == 0) stopDistance = kClear;

  // A dead end arms a 90-call signal timer; the car stops while the timer is above 50, that is for
  // 40 calls, and is rechecked when the timer reaches 1.
  if (driver.signalTimer <= 1) {
    driver.signalTimer = deadEnd ? 90 : 0;
  } else {
    --driver.signalTimer;
  }
  const bool stop = hold || driver.signalTimer > 50;
  const int32_t cruise = roadSpeed(game, vehicle, driver);
  int32_t& speed = driver.speed;

  // When stopping or blocked, braking uses the nearer of the gap and the stop distance; a car that
  // is only blocked starts its horn timer if it is idle.
  if (stop || vehicle.blocked) {
    int32_t g = vehicle.gap;
    if (stop) {
      g = std::min(vehicle.gap, stopDistance);
    } else if (driver.hornTimer == 0) {
      driver.hornTimer = uint8_t(5 + Rand16Critical(10));
    }
    if (speed > 0) {
      speed = brakeTowards(speed, 0, g);
    } else if (speed == 0) {
      // A car at rest gets pauseTimer 0, so it draws a fresh wait once the road clears.
      driver.pauseTimer = 0;
    } else {
      // A negative speed climbs back toward zero by one step per call.
      speed = std::min(speed + kSpeedStep, 0);
    }
    return speed;
  }

  // Free road stops the horn countdown.
  driver.hornTimer = 0;
  if (speed > cruise) {
    speed = brakeTowards(speed, cruise, vehicle.gap);
  } else if (speed > 0) {
    speed = std::min(speed + kSpeedStep, cruise);
  } else if (speed < 0) {
    speed = std::min(speed + kSpeedStep, 0);
  } else {
    // A stopped car waits a few ticks before it moves off.
    if (driver.pauseTimer == 0) driver.pauseTimer = uint8_t(Rand16Critical(10));
    // The first speed after the wait is one speed step.
    if (--driver.pauseTimer == 0) speed = kSpeedStep;
  }
  return speed;
}
