// What traffic decides for the police it puts on the streets, and how a
// police car chases the wanted player.
#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"

// Draws one r and checks it against the level's row from the top: r at or below special gives 3,
// then armed gives 2, then plain gives 0, else 1. At level 6, r = 65 passes 40 and 60 but not 70,
// so it gives 0. At level 3 special and armed are both 20, so 2 is never returned there. Grace and
// levels outside 3..6 return 0 before any random draw.
int Traffic::copSubType(Game& game) const {
  struct Odds {
    unsigned special, armed, plain;  // r at or below: sub type 3, 2, 0; above all three: 1
  };
  static constexpr Odds kByLevel[7] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {20, 20, 100}, {30, 40, 100},
                                       {40, 55, 100}, {40, 60, 70}};
  if (game.wanted.inGrace()) return 0;
  const int level = game.wanted.level;
  if (level < 3 || level > 6) return 0;
  const Odds& odds = kByLevel[level];
  const unsigned r = Rand16Critical(100);
  if (r <= odds.special) return 3;
  if (r <= odds.armed) return 2;
  return r <= odds.plain ? 0 : 1;
}

// While not in grace, with level above 2, copCooldown at zero and starsLeft above 1, one of two
// models is picked on an even draw. Setting copCooldown to 60 keeps that branch shut until the
// counter is back at zero. Otherwise the sub type picks a fixed model, with 18 for sub type 0 and
// unknown values.
int Traffic::policeModel(Game& game, int subType) {
  const WantedManager& wanted = game.wanted;
  if (!wanted.inGrace() && wanted.level > 2 && copCooldown == 0 && wanted.starsLeft() > 1) {
    copCooldown = 60;
    return Rand16Critical(100) < 50 ? 3 : 18;
  }
  switch (subType) {
    case 1: return 7;
    case 2: return 34;
    case 3: return 4;
    default: return 18;
  }
}

int Traffic::copsVehicleId(Game& game, int subType, int roads) {
  // Low roads always get the same model, without calling policeModel, so the cooldown is left
  // alone and no number is drawn.
  if (roads == LowRoadsOnly) return 37;
  return policeModel(game, subType);
}

// ---------------------------------------------------------------------------
// Pursuit.

namespace {

constexpr int kPoliceType = 10;
constexpr int kModelWithoutSiren = 7;
// Positions and speeds are 4.12 fixed point, so 4096 is one unit.
constexpr int64_t kUnit = 4096;
constexpr int64_t kStartRange = 20 * kUnit;  // at one star a car joins only this close
// Within this 3D distance enforce checks whether the target has stopped, is wrecked or is on foot,
// and if so brakes.
constexpr int64_t kStopRange = 10 * kUnit;
constexpr int64_t kNearRange = 20 * kUnit;   // the position state machine's "near"
constexpr int64_t kArrivedRange = 10240;     // 2.5 units
// Beyond this distance from the chase point the lead time is the whole limit, and interceptSeconds
// is not solved.
constexpr int64_t kLeadRange = 100 * kUnit;
constexpr int kWreckHealth = 20;
constexpr int32_t kStoppedSpeed = 4096;      // 1 unit/s
constexpr int32_t kLeaveCarSpeed = 14633;    // 3.57 units/s
constexpr int64_t kOverturnedUp = -0xF33000;  // -0.95 in 4.12 x 4.12
// The target must move faster than 6 units/s (squared speed compared) before a held goal 0..2 can
// escalate.
constexpr int64_t kEscalateSpeed = 6 * kUnit;
constexpr int32_t kSideOn = 3785;             // 0.924: cos 22.5 degrees
// Timers count calls of pursuitTarget, one decrement each.
constexpr uint8_t kEscalatedTimer = 180;
constexpr uint8_t kGoalNineTimer = 60;

// What the police chase: the player's car, or the player on foot.
struct ChaseTarget {
  // Null when the player is on foot; enforce then treats the target as one to stop for.
  const Vehicle* vehicle = nullptr;
  int32_t pos[3] = {};
  int32_t vel[3] = {};
  int32_t forward[3] = {};  // 4.12
  int32_t side[3] = {};     // 4.12
};

// A valid playerVehicle index means the car: orient rows 0..2 become side and 3..5 forward.
// Otherwise the body's facing is forward and side is facing turned in the plane, (x, y) to (y,
// -x), with z left at 0.
ChaseTarget chaseTarget(const Game& game) {
  ChaseTarget t;
  if (game.playerVehicle >= 0 && game.playerVehicle < int(game.vehicles.size())) {
    const Vehicle& v = game.vehicles[size_t(game.playerVehicle)];
    t.vehicle = &v;
    for (int i = 0; i < 3; ++i) {
      t.pos[i] = v.pos[i];
      t.vel[i] = v.vel[i];
      t.side[i] = v.orient[i];
      t.forward[i] = v.orient[3 + i];
    }
    return t;
  }
  const Player& body = game.player;
  for (int i = 0; i < 3; ++i) {
    t.pos[i] = body.pos[i];
    t.vel[i] = body.vel[i];
    t.forward[i] = body.facing[i];
  }
  t.side[0] = body.facing[1];
  t.side[1] = -body.facing[0];
  return t;
}

// Differences of two int32 reach 2^32, and their squares overflow int64, so the sum is kept in
// __int128.
__int128 squared3(const int32_t a[3], const int32_t b[3]) {
  __int128 sum = 0;
  for (int i = 0; i < 3; ++i) {
    const __int128 d = int64_t(a[i]) - b[i];
    sum += d * d;
  }
  return sum;
}

// Planar only: height is ignored, as the position state machine needs.
__int128 squared2(const int32_t a[3], const int32_t b[3]) {
  const __int128 dx = int64_t(a[0]) - b[0], dy = int64_t(a[1]) - b[1];
  return dx * dx + dy * dy;
}

int64_t dot3(const int32_t a[3], const int32_t b[3]) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

// The pursuit's goal draw: slot 1 with odds 3 in 6, else slot 2.
bool drawsOne(unsigned r) { return r == 0 || r == 2 || r == 3; }
// For example, r = 2 gives slot 1 and r = 4 gives slot 2.
uint8_t drawGoal() { return drawsOne(Rand16Critical(6)) ? 1 : 2; }

// Whether the player's car lies on its roof: the ground normal under it
// against its up axis.
bool overturned(Game& game, const Vehicle& v) {
  const Collision::GroundHit g =
      game.collision.ground(float(v.pos[0]) / 4096.0f, float(v.pos[1]) / 4096.0f, float(v.pos[2]) / 4096.0f);
  const int64_t n[3] = {std::lround(g.nx * 4096.0f), std::lround(g.ny * 4096.0f), std::lround(g.nz * 4096.0f)};
  const int64_t up = n[0] * v.orient[6] + n[1] * v.orient[7] + n[2] * v.orient[8];
  return up < kOverturnedUp;
}

// The earliest time (seconds) at which a car at speed `chaser` can meet a
// point `rel` away that moves at `vel`; `limit` when the solution is out of
// reach, and the plain distance over the point's speed when there is none.
double interceptSeconds(const int32_t rel[3], const int32_t vel[3], int64_t chaser, double limit) {
  // Meeting needs |rel + vel·t| = chaser·t, that is c·t² + 2·rv·t + rr = 0 with c = vv − chaser².
  // Each term is divided by 4096 alike, so t stays in seconds.
  const double rr = double(dot3(rel, rel)) / 4096.0;
  const double rv = double(dot3(rel, vel)) / 4096.0;
  const double vv = double(dot3(vel, vel)) / 4096.0;
  const double c = vv - double(chaser * chaser) / 4096.0;
  auto fallback = [&] { return vv <= 0.0 ? 0.0 : std::sqrt(rr / vv); };
  // With c near zero the speeds match, the t² term drops and the equation is linear. A zero rv
  // then has no solution.
  if (std::fabs(c) < 1678.0) {
    if (rv == 0.0) return limit;
    const double t = -rr / (2.0 * rv);
    return t >= 0.0 ? t : fallback();
  }
  const double disc = 4.0 * rv * rv - 4.0 * c * rr;
  // A negative discriminant, or one too small to separate the roots, gives the limit.
  if (disc / 4096.0 <= 1677.0) return limit;
  const double root = std::sqrt(disc);
  const double t0 = (-2.0 * rv - root) / (2.0 * c), t1 = (-2.0 * rv + root) / (2.0 * c);
  const double early = std::min(t0, t1), late = std::max(t0, t1);
  // The earliest non-negative meeting wins. If both roots are negative, the plain distance over
  // speed is used instead.
  if (early >= 0.0) return early;
  if (late >= 0.0) return late;
  return fallback();
}

// The next-slot choice of a goal: 0 or 1.
int nextSlotBit(int goal, int slot) {
  switch (goal) {
    case 0: return (slot == 2 || slot == 4 || slot == 6 || slot == 7) ? 0 : 1;
    case 1: return (slot == 1 || slot > 4) ? 1 : 0;
    case 2: return (slot == 1 || slot == 5 || slot == 6 || slot == 7) ? 0 : 1;
    case 7: return (slot == 0 || slot == 1 || slot == 3 || slot == 5) ? 0 : 1;
    default: return 1;
  }
}

}  // namespace

// Writes the point to drive at, around the target, to out. Then it moves goalSlot and slot one
// step through the position state machine, and the change takes effect on the next call.
void Traffic::pursuitTarget(Game& game, const Vehicle& vehicle, Driver::Pursuit& p, int32_t out[3]) {
  const ChaseTarget t = chaseTarget(game);

  // The first call draws the goal and starts in that slot.
  if (!p.started) {
    p.goalSlot = p.slot = drawGoal();
    p.started = 1;
  }
  bool expired = false;
  // expired is true only on the call that takes the timer from 1 to 0. A timer already at zero
  // stays there.
  if (p.slotTimer > 0) expired = --p.slotTimer == 0;
  int used = p.slot;
  // Under goals 9 and 10, slots 0, 1, 2 and 7 are swapped for pursuitRemap's entry when that entry
  // is not negative.
  if ((p.goalSlot == 9 || p.goalSlot == 10) && (p.slot <= 2 || p.slot == 7)) {
    const int64_t remapped = drivingProps.pursuitRemap(p.slot);
    if (remapped >= 0) used = int(remapped);
  }
  int32_t offset[2] = {0, 0};
  drivingProps.pursuitOffset(used, offset);

  int32_t point[3];
  // offset[1] shifts the point along the target's forward axis; the 4.12 axis makes the >> 12
  // needed.
  for (int i = 0; i < 3; ++i) point[i] = int32_t(t.pos[i] + ((int64_t(t.forward[i]) * offset[1]) >> 12));

  // Lead along the target's velocity, longer when the point lies ahead.
  const int32_t policeForward[3] = {vehicle.orient[3], vehicle.orient[4], vehicle.orient[5]};
  int32_t rel[3];
  for (int i = 0; i < 3; ++i) rel[i] = int32_t(int64_t(point[i]) - vehicle.pos[i]);
  // k is positive when the point lies ahead of the police car. The sign of a tells whether both
  // face the same way.
  const int64_t k = dot3(policeForward, rel) >> 12;
  const int64_t a = int64_t(t.forward[0]) * policeForward[0] + int64_t(t.forward[1]) * policeForward[1] +
                    int64_t(t.forward[2]) * policeForward[2];
  double limit = 0.0;
  // Point ahead and same heading gives 2.5 s of lead, ahead but opposed gives 1 s, behind but same
  // heading gives 2 s, and behind and opposed gives none.
  if (k >= 1) {
    limit = a >= 0 ? 2.5 : 1.0;
  } else if (a > 0) {
    limit = 2.0;
  }
  if (limit > 0.0) {
    double lead = limit;
    if (squared3(point, vehicle.pos) <= __int128(kLeadRange) * kLeadRange)
      lead = std::min(interceptSeconds(rel, t.vel, vehicle.speed(), limit), limit);
    // The lead is converted to 4.12 seconds. A lead of 2.5 (10240) at 8 units/s (32768) adds
    // 32768·10240 >> 12 = 81920, that is 20 units.
    const int64_t lead4096 = int64_t(lead * 4096.0);
    for (int i = 0; i < 3; ++i) point[i] = int32_t(point[i] + ((int64_t(t.vel[i]) * lead4096) >> 12));
  }
  // The side offset is added after the lead, so rel and the intercept were measured without it.
  for (int i = 0; i < 3; ++i) point[i] = int32_t(point[i] + ((int64_t(t.side[i]) * offset[0]) >> 12));
  std::copy(point, point + 3, out);

  // Move between the positions around the target.
  const __int128 d2 = squared2(vehicle.pos, point);
  // Farther than 20 units in the plane, the goal is redrawn on every call, and the slot comes from
  // where the police car stands around the target. Both side tests cut at ±3785, about 22.5
  // degrees from the side axis. Otherwise ahead gives 7, behind or level gives 3 or 4 by the same
  // draw, and the diagonals ahead give 6 or 5 by the sign of su.
  if (d2 > __int128(kNearRange) * kNearRange) {
    const bool one = drawsOne(Rand16Critical(6));
    p.goalSlot = one ? 1 : 2;
    int32_t u[2];
    fixedpoint::planarUnit4096(int64_t(vehicle.pos[0]) - t.pos[0], int64_t(vehicle.pos[1]) - t.pos[1], u);
    const int64_t su = (int64_t(t.side[0]) * u[0] + int64_t(t.side[1]) * u[1]) >> 12;
    const int64_t fu = (int64_t(t.forward[0]) * u[0] + int64_t(t.forward[1]) * u[1]) >> 12;
    if (su >= kSideOn) {
      p.slot = 2;
    } else if (su < -(kSideOn - 1)) {
      p.slot = 1;
    } else if (fu >= kSideOn) {
      p.slot = 7;
    } else if (fu < 1) {
      p.slot = one ? 3 : 4;
    } else {
      p.slot = su > 0 ? 6 : 5;
    }
    return;
  }
  const int goal = p.goalSlot;
  // Escalated goals 11..14 hold until their timer runs out, then draw again. Goals above 14 never
  // change here.
  if (goal >= 11 && goal <= 14) {
    if (expired) p.goalSlot = drawGoal();
    return;
  }
  if (goal > 14) return;
  // Not yet within 2.5 units: goals 9 and 10 redraw only on expiry, and the other goals wait.
  if (d2 > __int128(kArrivedRange) * kArrivedRange) {
    if ((goal == 9 || goal == 10) && expired) p.goalSlot = drawGoal();
    return;
  }
  if (goal == 9 || goal == 10) {
    p.goalSlot = drawGoal();
    p.slotTimer = 0;
    return;
  }
  // Arriving short of the goal steps to the next slot from pursuitNext. A negative entry leaves
  // the slot as it is.
  if (p.slot != goal) {
    const int64_t next = drivingProps.pursuitNext(2 * p.slot + nextSlotBit(goal, p.slot));
    if (next >= 0) p.slot = uint8_t(next);
    return;
  }
  if (goal >= 3) return;  // 3..8 hold their position
  if (__int128(dot3(t.vel, t.vel)) <= __int128(kEscalateSpeed) * kEscalateSpeed) return;
  const WantedManager& w = game.wanted;
  // In grace the level row 0 is used. Otherwise the level is clamped into the setting table's
  // range.
  const int level = w.inGrace() ? 0 : std::clamp(int(w.level), 0, int(WantedManager::kMaxLevel));
  const uint32_t chance = w.setting(WantedManager::kPursuitEscalation, level);
  if (Rand16Critical(100) < chance) {
    // At level 1, goals 1 and 2 go to 12 and 13 for 180 calls. Any other success sets goal 9 for
    // 60 calls and leaves the slot, so the remap applies.
    if (w.level == 1 && (goal == 1 || goal == 2)) {
      p.goalSlot = p.slot = goal == 1 ? 12 : 13;
      p.slotTimer = kEscalatedTimer;
    } else {
      p.goalSlot = 9;
      p.slotTimer = kGoalNineTimer;
    }
    return;
  }
  // A failed draw escalates too: goal 1 to 12, goal 2 to 13, goal 0 to 14, each for 180 calls.
  p.goalSlot = p.slot = goal == 1 ? 12 : goal == 2 ? 13 : 14;
  p.slotTimer = kEscalatedTimer;
}

// Turns off the siren and pursuit flags and resets the pursuit state. It sets the cruising speed
// from speedValue(2) in 4.12 and clears the aim flags, so the next off-rail drive computes a fresh
// aim.
void Traffic::endPursuit(Vehicle& vehicle, Driver& driver) const {
  vehicle.sirenOn = 0;
  vehicle.inPursuit = 0;
  driver.pursuit = Driver::Pursuit{};
  driver.speed = int32_t(drivingProps.speedValue(2)) * int32_t(kUnit);
  driver.offRail = 0;
  driver.aimComputed = driver.aimFailed = driver.aimReached = 0;
  driver.recovery = DrivingRecovery{};
}

// Returns true when it drove the car this call and false when the caller should drive it as
// traffic. A pursuit ends as soon as any condition for it fails.
bool Traffic::enforce(Game& game, Vehicle& vehicle, Driver& driver) {
  Pedestrians::Ped* cop = game.peds.driverOf(vehicle);
  // A driver who is not of the police type, or is dead, counts as no cop.
  if (cop && (cop->type != kPoliceType || cop->body.dead)) cop = nullptr;
  const WantedManager& wanted = game.wanted;
  Driver::Pursuit& p = driver.pursuit;
  const bool possible = !wanted.inGrace() && driver.police && cop && wanted.level != 0 && !game.player.dead &&
                        !game.arrest.busted && drivingProps.pursuitLoaded;
  if (!possible) {
    if (!p.pursuing) return false;
    // A cop who already left the car keeps policeActive.
    if (cop && !cop->policeLeftCar) cop->policeActive = 0;
    endPursuit(vehicle, driver);
    return false;
  }

  const ChaseTarget t = chaseTarget(game);
  const __int128 d2 = squared3(vehicle.pos, t.pos);
  // At one star a pursuit only starts within 20 units in 3D. Once started, distance no longer ends
  // it.
  if (wanted.level == 1 && !p.pursuing && d2 > __int128(kStartRange) * kStartRange) return false;

  p.pursuing = 1;
  vehicle.inPursuit = 1;
  // Only models with flag bit 0, other than model 7, sound the siren.
  if ((vehicle.modelFlags & 1) && vehicle.model != kModelWithoutSiren) vehicle.sirenOn = 1;
  cop->policeActive = 1;
  vehicle.setToPhysics(true);
  driver.offRail = 1;

  bool stop = false;
  // Within 10 units the car stops for a target on foot, a wrecked or overturned car, or one slower
  // than 1 unit/s. overturned is only evaluated for a car.
  if (d2 <= __int128(kStopRange) * kStopRange) {
    stop = !t.vehicle || t.vehicle->health < kWreckHealth || overturned(game, *t.vehicle) ||
           t.vehicle->speed() < kStoppedSpeed;
  }
  // Once the cop has left, every later call takes this braking branch.
  if (stop || p.leftCar) {
    // Full throttle against the motion brakes the car to a halt.
    const int32_t forward[3] = {vehicle.orient[3], vehicle.orient[4], vehicle.orient[5]};
    const bool forwards = dot3(vehicle.vel, forward) >= 0;
    driver.controls = Vehicle::Controls{};
    driver.controls.throttle = forwards ? -4096 : 4096;
    // The cop gets out once, when the car is down to 3.57 units/s.
    if (!p.leftCar && vehicle.speed() <= kLeaveCarSpeed) {
      p.leftCar = 1;
      cop->policeLeftCar = 1;
      game.peds.exitOccupant(game, vehicle, 0, false);
    }
    driver.lastTick = int32_t(game.tickCount);
    return true;
  }

  int32_t point[3];
  pursuitTarget(game, vehicle, p, point);
  const int32_t speed = int32_t(drivingProps.speedValue(4)) * int32_t(kUnit);
  // The target's velocity is passed so the steering can match its motion.
  driver.controls = AIDriving::towards(vehicle, drivingProps, point, speed, t.vel);
  const DrivingData data(vehicle, point, t.vel);
  driver.recovery.update(vehicle, drivingProps, data, driver.stuck != 0, driver.controls);
  driver.lastTick = int32_t(game.tickCount);
  return true;
}
