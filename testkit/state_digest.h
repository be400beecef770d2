// A digest of the game's whole simulated state: every vehicle, ped, driver
// and loose prop, the player, the poses kept for drawing and the random
// streams, for the runs that must leave every bit of it as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "base/random.h"
#include "game/game.h"

namespace testkit {

// FNV-1a over the values fed to it, each widened to 64 bits so that a
// field's type never changes what it adds.
class Digest {
 public:
  // Integers, bools and enums are sign-extended through int64_t, so an int8_t of -1 and an int64_t
  // of -1 add the same 8 bytes. Floating values are widened to double and their bit pattern is
  // used, so 0.5f and 0.5 match.
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void add(T v) {
    uint64_t bits = 0;
    if constexpr (std::is_floating_point_v<T>) {
      const double d = double(v);
      static_assert(sizeof d == sizeof bits);
      __builtin_memcpy(&bits, &d, sizeof bits);
    } else {
      bits = uint64_t(int64_t(v));
    }
    // This is the FNV-1a step: each byte, from low to high, is XORed in and then multiplied by the
    // 64-bit FNV prime. The order of add calls therefore changes the result.
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  // Elements go in one by one with no length, so nested arrays flatten into a single run of
  // values.
  template <class T, size_t N>
  void add(const T (&a)[N]) {
    for (const T& v : a) add(v);
  }
  template <class T, size_t N>
  void add(const std::array<T, N>& a) {
    for (const T& v : a) add(v);
  }
  uint64_t value() const { return hash_; }

 private:
  // The standard 64-bit FNV-1a offset basis.
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// `roofs`: the roof boxes the body steps against.
inline void addBody(Digest& d, const Player& b, const std::vector<Collision::Box>& roofs) {
  // Fields go in a fixed order. Adding, removing or reordering one changes every recorded digest.
  d.add(b.pos), d.add(b.vel), d.add(b.facing), d.add(b.groundNormal), d.add(b.health), d.add(b.armour);
  d.add(b.aim), d.add(b.gait), d.add(b.gaitTicks), d.add(b.onGround), d.add(b.airTicks), d.add(b.dead);
  d.add(b.hidden), d.add(b.seated), d.add(b.atVehicle), d.add(b.freeRadius), d.add(b.freeCentre);
  d.add(b.animA), d.add(b.animB), d.add(b.posA), d.add(b.posB), d.add(b.swimming), d.add(b.weaponKind);
  // Only the number of roof boxes enters the digest, not their contents.
  d.add(roofs.size());
}

// Tyres and debris panels are added in array order, each with its own fields, after the vehicle's
// scalar state.
inline void addVehicle(Digest& d, const Vehicle& v) {
  d.add(v.id), d.add(v.model), d.add(v.pos), d.add(v.vel), d.add(v.angVel), d.add(v.orient), d.add(v.quat);
  d.add(v.rot), d.add(v.cgPos), d.add(v.force), d.add(v.torque), d.add(v.accel), d.add(v.gap), d.add(v.blocked);
  d.add(v.lookAhead), d.add(v.traffic.a), d.add(v.traffic.b), d.add(v.traffic.rest), d.add(v.physics);
  d.add(v.grounded), d.add(v.contact), d.add(v.contactLast), d.add(v.health), d.add(v.dead), d.add(v.rpm);
  d.add(v.gear), d.add(v.gearFlags), d.add(v.driveFlags), d.add(v.steerAngle), d.add(v.steerInput), d.add(v.pedal);
  d.add(v.slide), d.add(v.grip), d.add(v.traction), d.add(v.ticks), d.add(v.settleTicks), d.add(v.sway);
  d.add(v.occupants), d.add(v.visibility), d.add(v.engineOn), d.add(v.lightBits), d.add(v.hitByVehicle);
  d.add(v.hitByVehicleId), d.add(v.hitDamage), d.add(v.smokeTimer), d.add(v.openDoors);
  for (const Vehicle::Tyre& t : v.tyres) {
    d.add(t.spin), d.add(t.reaction), d.add(t.force), d.add(t.contactPos), d.add(t.normal), d.add(t.onGround);
    d.add(t.skidding), d.add(t.sliding);
  }
  for (const Vehicle::Panel& p : v.debris) d.add(p.detached), d.add(p.pos), d.add(p.vel), d.add(p.quat);
}

// The roof list hashed for each ped comes from peds.roofsOf for that ped's body.
inline void addPed(Digest& d, const Pedestrians& peds, const Pedestrians::Ped& p) {
  d.add(p.key), d.add(p.type), d.add(p.subType), d.add(p.vehicle), d.add(p.seat), d.add(p.exiting);
  d.add(p.target), d.add(p.deathTicks), d.add(p.moved), d.add(p.stuck), d.add(p.stuckTicks), d.add(p.walkMode);
  d.add(p.rejoining), d.add(p.idleTicks), d.add(p.detourTicks), d.add(p.detourPoint), d.add(p.evaded);
  d.add(p.rollTicks), d.add(p.rollVelocity), d.add(p.fleeing), d.add(p.fleeFrom), d.add(p.fleeAim);
  d.add(p.pendingFlee), d.add(p.damageByPlayer), d.add(p.damageByOthers), d.add(p.lookAt), d.add(p.talkCooldown);
  d.add(p.chat.talkRole), d.add(p.chat.talkState), d.add(p.chat.partner), d.add(p.chat.talkTimer);
  d.add(p.policeActive), d.add(p.policeState), d.add(p.arrestCountdown);
  addBody(d, p.body, peds.roofsOf(p.body));
}

// The id is hashed first, so the same driver state under another id gives a different digest.
inline void addDriver(Digest& d, uint32_t id, const Traffic::Driver& r) {
  d.add(id), d.add(r.speed), d.add(r.hornTimer), d.add(r.pauseTimer), d.add(r.signalTimer), d.add(r.police);
  d.add(r.lastTick), d.add(r.aimComputed), d.add(r.aimFailed), d.add(r.aim), d.add(r.maxSpeed), d.add(r.offRail);
  d.add(r.fleeing), d.add(r.aimReached), d.add(r.controls.throttle), d.add(r.controls.steer);
  d.add(r.controls.handbrake), d.add(r.tickStart), d.add(r.watchPoint), d.add(r.stuckTicks), d.add(r.stuck);
  d.add(r.lastCell), d.add(r.aimCheckPhase), d.add(r.aimCheckResult);
  int32_t at[2] = {}, dir[2] = {};
  // The copy lets the query run on a const driver without touching its spline.
  AISpline spline = r.spline;  // the query may move its cursor
  // The spline enters the digest only through the position and direction sampled from it against
  // the game's roads.
  spline.getPosAndDir(TheGame().roads, at, dir);
  d.add(at), d.add(dir);
}

inline void addLoose(Digest& d, const PropDynamics::Loose& l) {
  d.add(l.cellX), d.add(l.cellY), d.add(l.index), d.add(l.smashed), d.add(l.knockedLoose), d.add(l.solid);
  d.add(l.toppleTimer), d.add(l.restTimer);
  const RigidBody& b = l.body;
  d.add(b.pos), d.add(b.vel), d.add(b.angVel), d.add(b.quat), d.add(b.cgPos), d.add(b.force), d.add(b.torque);
  // The rotation matrix goes in row by row, each row as an array.
  for (const auto& row : b.rot) d.add(row);
  d.add(b.physics), d.add(b.touched), d.add(b.stalled), d.add(b.sunk);
}

// The digest, with the sizes of the four populations kept beside it so a failure shows whether the
// counts changed.
struct Summary {
  uint64_t digest;
  size_t vehicles, peds, drivers, loose;
};

// Hashes tick counters, then the player, vehicles, peds, drivers and loose props in container
// order. Prop damage, interpolation poses and the explosion count follow, then the random streams.
// The digest therefore also depends on the iteration order of each container.
inline Summary summary(Game& game) {
  Digest d;
  d.add(game.tickCount);
  d.add(game.populationTick);
  addBody(d, game.player, game.player.roofs);
  d.add(game.playerVehicle);
  for (const Vehicle& v : game.vehicles) addVehicle(d, v);
  for (const Pedestrians::Ped& p : game.peds.peds) addPed(d, game.peds, p);
  d.add(game.peds.nextKey);
  for (const auto& [id, r] : game.traffic.drivers) addDriver(d, id, r);
  d.add(game.traffic.spawnRotor), d.add(game.traffic.relaxSpawns), d.add(game.traffic.carCap);
  d.add(game.peds.cap);
  for (const PropDynamics::Loose& l : game.propDynamics.loose) addLoose(d, l);
  // Each damage state adds both halves of its key and its health.
  for (const auto& [key, s] : game.propDynamics.damageStates) d.add(key.first), d.add(key.second), d.add(s.health);
  for (const auto& [id, pose] : game.interpolation.vehiclePoses) d.add(id), d.add(pose.pos), d.add(pose.orient);
  for (const auto& [key, pose] : game.interpolation.pedPoses) d.add(key), d.add(pose.pos);
  d.add(game.explosions.size());
  // The streams last: a draw shows each one's state.
  d.add(Rand32Critical(0)), d.add(Rand32NonCritical(0)), d.add(Rand16Critical(0)), d.add(Rand16NonCritical(0));
  // The counts are taken directly from the containers that were hashed.
  return {d.value(), game.vehicles.size(), game.peds.peds.size(), game.traffic.drivers.size(),
          game.propDynamics.loose.size()};
}

// The line a run prints, so that a change of the simulation can record the
// new digest from the failure.
inline void print(const Summary& s, int ticks) {
  // %016llX prints the digest as 16 upper-case hex digits, zero-padded.
  std::printf("state after %d ticks: digest 0x%016llX, %zu vehicles, %zu peds, %zu drivers, %zu loose props\n", ticks,
              static_cast<unsigned long long>(s.digest), s.vehicles, s.peds, s.drivers, s.loose);
}

}  // namespace testkit
