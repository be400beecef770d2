// The per-tick loop of the peds: each driven by its state, then the
// contacts between walking bodies, vehicles running peds over, the move
// against the world, the player pushed out of vehicles, the goodies of the
// dead and the despawn of far, unseen peds. Also the contact tests that
// other code shares, and the drawing of the peds.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "audio/sound.h"
#include "game/game.h"
#include "game/stats.h"
#include "plugins/plugins.h"
#include "population/peds.h"
#include "world/pedsprites.h"

namespace {

constexpr double kContactDistanceSquared = 104857600.0;  // 2.5 units between centres, squared
constexpr int32_t kBodySphereLift = 0x1400;               // 1.25 units: the body's sphere above its feet
constexpr int32_t kBodySphereRadius = 0x1400;
constexpr int32_t kAboveSphereRadius = 3072;  // 0.75 unit
constexpr int16_t kUprightZ = 4055;
constexpr int64_t kDespawnDistanceSquared = int64_t{85 * 4096} * (85 * 4096);
constexpr int kNearPlayerRadius = 409600;  // 100 units
constexpr int kSeenRadius = 8192;  // 2 units
constexpr int kPlugInPedKilled = 7;

using V3 = Collision::V3;

// One tick of motion at a fixed velocity.
int64_t tickStep(int32_t velocity) { return (int64_t{velocity} * 17) >> 9; }

// Whether body a touches b now or within the coming tick; the 4.12 normal
// points from b towards a.
bool sphereContact(const Player& a, const Player& b, int32_t normal[3]) {
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = double(a.pos[i]) - double(b.pos[i]);
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (dd >= kContactDistanceSquared) {
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = double(tickStep(a.vel[i]));
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (vv == 0.0) return false;
    const double dv = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
    if (dv >= 0.0) return false;
    const double disc = dv * dv - (dd - kContactDistanceSquared) * vv;
    if (disc < 0.0) return false;
    const double t = (-dv - std::sqrt(disc)) / vv;
    if (t < 0.0 || t > 1.0) return false;
    for (int i = 0; i < 3; ++i) d[i] += t * v[i];
  }
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) normal[i] = length == 0.0 ? 0 : int32_t(std::round(d[i] * 4096.0 / length));
  return true;
}

// Whether two bodies lie further apart than `reach` in the ground plane.
bool fartherApartInPlane(const Player& a, const Player& b, int64_t reach) {
  double dd = 0;
  for (int i = 0; i < 2; ++i) {
    const double d = double(a.pos[i]) - double(b.pos[i]);
    dd += d * d;
  }
  const double r = double(reach);
  return dd > r * r;
}

// A world offset in the vehicle's axes, and back.
V3 toVehicleFrame(const Vehicle& vehicle, const int64_t offset[3]) {
  V3 out{};
  for (int k = 0; k < 3; ++k) {
    const int16_t* axis = vehicle.orient + 3 * k;
    out[size_t(k)] = int32_t((axis[0] * offset[0] + axis[1] * offset[1] + axis[2] * offset[2]) >> 12);
  }
  return out;
}

void toWorldAxes(const Vehicle& vehicle, const V3& local, int32_t out[3]) {
  for (int i = 0; i < 3; ++i) {
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) sum += int64_t{vehicle.orient[3 * k + i]} * local[size_t(k)];
    out[i] = int32_t(sum >> 12);
  }
}

Collision::Box vehicleBox(const Vehicle& vehicle) {
  Collision::Box box;
  box.hx = vehicle.halfExt[0];
  box.hy = vehicle.halfExt[1];
  box.hz = vehicle.halfExt[2];
  return box;
}

// Whether a body's sphere at `offset` from the vehicle, moving at `rel`
// against it, is too far on some world axis to touch the box this tick:
// the box reaches at most the sum of its half extents along any axis. The
// slack covers the rounding of the turn into the vehicle's frame.
bool outOfReach(const Vehicle& vehicle, const int64_t offset[3], const int64_t rel[3]) {
  constexpr int64_t kSlack = 64;
  int64_t reach = int64_t{kBodySphereRadius} + kSlack;
  for (int i = 0; i < 3; ++i) reach += std::abs(int64_t{vehicle.halfExt[i]}) + ((std::abs(rel[i]) * 17) >> 9) + 1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(offset[i]) > reach) return true;
  }
  return false;
}

// Whether outOfReach turns the body down whatever the vehicle's velocity at
// it is: that velocity bounded by the vehicle's own and its spin about the
// centre of gravity, which lies within a bound of the vehicle's position
// (axes of at most 8 in 4.12 turn the local offset; each truncated product
// is off by less than one). Most pairs are far apart and end here, before
// the velocity is worked out.
// The reach of a vehicle's box with the body's sphere, before the motion.
int64_t boxReach(const Vehicle& vehicle) {
  constexpr int64_t kSlack = 64;
  int64_t reach = int64_t{kBodySphereRadius} + kSlack;
  for (int i = 0; i < 3; ++i) reach += std::abs(int64_t{vehicle.halfExt[i]}) + 1;
  return reach;
}

bool surelyOutOfReach(const Vehicle& vehicle, const Player& body) {
  constexpr int64_t kWrapSafe = int64_t{1} << 30;  // the cross product's terms stay within 32 bits
  int64_t offset[3], far = 0, reach = boxReach(vehicle);
  for (int i = 0; i < 3; ++i) offset[i] = int64_t{body.pos[i]} - vehicle.pos[i];
  offset[2] += kBodySphereLift;
  for (const int64_t o : offset) far = std::max(far, std::abs(o));
  if (far <= reach) return false;
  int64_t cgReach = 1;
  for (int i = 0; i < 3; ++i)
    cgReach += vehicle.physics ? std::abs(int64_t{vehicle.cgPos[i]} - vehicle.pos[i]) : 8 * std::abs(int64_t{vehicle.cg[i]});
  int64_t r[3], w[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = std::abs(int64_t{body.pos[i]} - vehicle.pos[i]) + cgReach;
    w[i] = std::abs(int64_t{vehicle.angVel[i]});
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const int64_t spin = ((w[j] * r[k] + w[k] * r[j]) >> 12) + 2;
    if (spin >= kWrapSafe) return false;
    const int64_t rel = std::abs(int64_t{body.vel[i]}) + std::abs(int64_t{vehicle.vel[i]}) + spin;
    reach += (rel * 17) >> 9;
  }
  return far > reach;
}

// Of a vehicle that does not spin, surelyOutOfReach's reach is at most its
// box reach plus a tick of the summed speeds (the body's, the vehicle's and
// 2 per axis for the spin term), the per-axis floors taken together.
int64_t steadyReach(int64_t base, int64_t vehicleSpeed, int64_t bodySpeed) {
  return base + (((vehicleSpeed + bodySpeed) * 17) >> 9);
}

int64_t axisSpeed(const int32_t* vel) {
  return std::abs(int64_t{vel[0]}) + std::abs(int64_t{vel[1]}) + std::abs(int64_t{vel[2]});
}

// A body against a vehicle's box: on a contact pushes the body out and
// answers true, with the world normal and the depth.
bool vehicleContact(Player& body, const Vehicle& vehicle, int32_t normal[3], int32_t& depth) {
  if (surelyOutOfReach(vehicle, body)) return false;
  int32_t at[3];
  vehicle.velocityAt(body.pos, at);
  int64_t rel[3], offset[3];
  for (int i = 0; i < 3; ++i) {
    rel[i] = int64_t{body.vel[i]} - at[i];
    offset[i] = int64_t{body.pos[i]} - vehicle.pos[i];
  }
  offset[2] += kBodySphereLift;
  if (outOfReach(vehicle, offset, rel)) return false;
  const V3 p0 = toVehicleFrame(vehicle, offset);
  const V3 step = toVehicleFrame(vehicle, rel);
  V3 p1;
  for (size_t i = 0; i < 3; ++i) p1[i] = int32_t(int64_t{p0[i]} + ((int64_t{step[i]} * 17) >> 9));

  const Collision::Box box = vehicleBox(vehicle);
  V3 local{}, closest{};
  depth = 0;
  if (!Collision::sphereVBox(p0, kBodySphereRadius, box, closest, local, depth)) {
    depth = 0;
    V3 contact{};
    int32_t f = 0;
    if (!Collision::sweptSphereVBox(p0, p1, kBodySphereRadius, box, contact, f)) return false;
    double n[3];
    for (size_t i = 0; i < 3; ++i) {
      const int64_t moved = int64_t{p0[i]} + ((int64_t{p1[i]} - p0[i]) * f >> 12);
      n[i] = double(moved - contact[i]);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0) return false;
    for (size_t i = 0; i < 3; ++i) local[i] = int32_t(std::round(n[i] * 4096.0 / length));
  }
  toWorldAxes(vehicle, local, normal);
  body.dynamicContact(normal, at, depth);
  return true;
}

// The boxes of the vehicles that stand still and upright this tick.
void roofBoxes(const Game& game, std::vector<Collision::Box>& boxes) {
  boxes.clear();
  for (const Vehicle& v : game.vehicles) {
    if (v.vel[0] != 0 || v.vel[1] != 0 || v.vel[2] != 0 || v.orient[8] <= kUprightZ) continue;
    Collision::Box box = vehicleBox(v);
    box.x = v.pos[0];
    box.y = v.pos[1];
    box.z = v.pos[2] + v.halfExt[2];
    box.yaw = int16_t(-v.heading());
    boxes.push_back(box);
  }
}

bool inHitReaction(const Player& body) { return body.reaction >= 0; }

bool onFootAndShown(const Player& body) { return !body.hidden && !body.seated; }

}  // namespace

bool Pedestrians::touching(const Player& a, const Player& b) {
  int32_t normal[3];
  return sphereContact(a, b, normal) || sphereContact(b, a, normal);
}

bool Pedestrians::vehicleAbove(Game& game, const Player& body) {
  for (const Vehicle& v : game.vehicles) {
    int64_t offset[3];
    for (int i = 0; i < 3; ++i) offset[i] = int64_t{body.pos[i]} - v.pos[i];
    const V3 p = toVehicleFrame(v, offset);
    V3 closest{}, normal{};
    int32_t depth = 0;
    if (Collision::sphereVBox(p, kAboveSphereRadius, vehicleBox(v), closest, normal, depth)) return true;
  }
  return false;
}

// A body moves at most its tick step, so two bodies further apart in the
// ground plane than the contact distance and the longest step of any body
// in that plane (and a unit for the rounding) cannot touch this tick: the
// distance in the plane bounds the distance in space, the step's share in
// the plane how much a step closes it. A body falling fast therefore does
// not widen the search. The others are found through a grid of the bodies
// and taken in the order of the full loop. A contact changes velocities
// only: when it lengthens the longest step, the rest of the search is
// widened.
void Pedestrians::contacts(Game& game) {
  constexpr int kCellShift = 14;  // 4 units
  constexpr int64_t kContactReach = 10240 + 4096;
  Scratch& sc = scratch_;
  std::vector<Player*>& bodies = sc.bodies;
  bodies.clear();
  if (game.playerVehicle < 0 && onFootAndShown(game.player)) bodies.push_back(&game.player);
  for (Ped& ped : peds) {
    if (onFootAndShown(ped.body)) bodies.push_back(&ped.body);
  }
  sc.x.clear();
  sc.y.clear();
  int64_t longest = 0;
  const auto stepLength = [](const Player& body) {
    double v2 = 0;
    for (int i = 0; i < 2; ++i) {
      const double v = double(tickStep(body.vel[i]));
      v2 += v * v;
    }
    return int64_t(std::sqrt(v2)) + 1;
  };
  for (const Player* body : bodies) {
    sc.x.push_back(body->pos[0]);
    sc.y.push_back(body->pos[1]);
    longest = std::max(longest, stepLength(*body));
  }
  sc.grid.build(sc.x, sc.y, kCellShift);

  for (size_t i = 0; i < bodies.size(); ++i) {
    Player& a = *bodies[i];
    sc.grid.near(a.pos[0], a.pos[1], kContactReach + longest, sc.near);
    for (size_t n = size_t(std::upper_bound(sc.near.begin(), sc.near.end(), uint32_t(i)) - sc.near.begin());
         n < sc.near.size(); ++n) {
      const uint32_t j = sc.near[n];
      Player& b = *bodies[j];
      // The grid answers a square; the pairs in its corners are out of reach.
      if (fartherApartInPlane(a, b, kContactReach + longest)) continue;
      int32_t normal[3];
      if (!sphereContact(a, b, normal)) {
        if (!sphereContact(b, a, normal)) continue;
        for (int32_t& v : normal) v = -v;
      }
      a.dynamicContact(normal, b.vel, 0);
      for (int32_t& v : normal) v = -v;
      b.dynamicContact(normal, a.vel, 0);
      const int64_t now = std::max(stepLength(a), stepLength(b));
      if (now > longest) {
        longest = now;
        sc.grid.near(a.pos[0], a.pos[1], kContactReach + longest, sc.near);
        n = size_t(std::upper_bound(sc.near.begin(), sc.near.end(), j) - sc.near.begin()) - 1;
      }
    }
  }
}

void Pedestrians::fileVehicles(const Game& game) {
  Scratch& sc = scratch_;
  sc.carX.clear(), sc.carY.clear(), sc.carBase.clear(), sc.carSpeed.clear(), sc.spinning.clear();
  sc.maxCarBase = sc.maxCarSpeed = 0;
  // Room for every vehicle in the lists picked from them, taken when the
  // vehicle list's own storage grows: more vehicles spinning or near than
  // ever before take none.
  sc.spinning.reserve(game.vehicles.capacity());
  sc.carCandidates.reserve(game.vehicles.capacity());
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    const Vehicle& v = game.vehicles[i];
    sc.carX.push_back(v.pos[0]);
    sc.carY.push_back(v.pos[1]);
    const bool spins = v.angVel[0] != 0 || v.angVel[1] != 0 || v.angVel[2] != 0;
    sc.carBase.push_back(spins ? -1 : boxReach(v));
    sc.carSpeed.push_back(axisSpeed(v.vel) + 6);
    if (spins) {
      sc.spinning.push_back(uint32_t(i));
      continue;
    }
    sc.maxCarBase = std::max(sc.maxCarBase, sc.carBase.back());
    sc.maxCarSpeed = std::max(sc.maxCarSpeed, sc.carSpeed.back());
  }
  constexpr int kCellShift = 15;  // 8 units
  sc.cars.build(sc.carX, sc.carY, kCellShift);
}

void Pedestrians::vehiclesNear(const Player& body) {
  Scratch& sc = scratch_;
  const int64_t reach = steadyReach(sc.maxCarBase, sc.maxCarSpeed, axisSpeed(body.vel));
  sc.cars.near(body.pos[0], body.pos[1], reach, sc.carNear);
  sc.carCandidates.clear();
  std::set_union(sc.carNear.begin(), sc.carNear.end(), sc.spinning.begin(), sc.spinning.end(),
                 std::back_inserter(sc.carCandidates));
}

bool Pedestrians::surelyBeyond(size_t vehicle, const Vehicle& v, const Player& body) const {
  const Scratch& sc = scratch_;
  if (sc.carBase[vehicle] < 0) return false;
  const int64_t far = std::max(std::abs(int64_t{body.pos[0]} - v.pos[0]), std::abs(int64_t{body.pos[1]} - v.pos[1]));
  return far > steadyReach(sc.carBase[vehicle], sc.carSpeed[vehicle], axisSpeed(body.vel));
}

void Pedestrians::runOver(Game& game, Ped& ped) {
  fileVehicles(game);
  runOverFiled(game, ped);
}

// Only the vehicles filed near the body are tried, in index order; a
// contact may change the body, the vehicles and their list (sounds, plug-in
// events), so the vehicles are filed again and the search goes on past the
// vehicle it touched.
void Pedestrians::runOverFiled(Game& game, Ped& ped) {
  Player& body = ped.body;
  Scratch& sc = scratch_;
  vehiclesNear(body);
  for (size_t n = 0; n < sc.carCandidates.size(); ++n) {
    const size_t index = sc.carCandidates[n];
    if (index >= game.vehicles.size()) break;
    Vehicle& vehicle = game.vehicles[index];
    if (surelyBeyond(index, vehicle, body)) continue;
    int32_t normal[3];
    int32_t depth = 0;
    if (!vehicleContact(body, vehicle, normal, depth)) continue;
    const bool byPlayer = int32_t(index) == game.playerVehicle;
    const bool wasDead = body.dead != 0;
    const int32_t health = body.health;
    const bool fell = body.vehicleImpact(vehicle, normal, false);
    if (body.health != health) {
      game.addBlood(body.pos, 1);
      if (byPlayer) game.pedCrime(ped, 8);
    }
    if (fell) {
      ped.deathTicks = 0;
      ped.rollTicks = -1;
      TheSound().collision(vehicle, std::min(127, vehicle.speed() >> 10));
      Plugins_EmitEvent(kPlugInPedKilled, vehicle.id, vehicle.model, int(ped.key));
    }
    if (!wasDead && body.dead) {
      TheSound().pedDeath(body.pos, ped.voice, false);
      if (byPlayer) Stats_PedKilledByPlayer(game, ped.subType);
    }
    fileVehicles(game);
    vehiclesNear(body);
    n = size_t(std::upper_bound(sc.carCandidates.begin(), sc.carCandidates.end(), uint32_t(index)) -
               sc.carCandidates.begin()) - 1;
  }
}

void Pedestrians::handRoofs(Player& body) const { body.roofStamp = scratch_.roofIndex.stamp; }

void Pedestrians::keepHandedRoofs(Player& body) const {
  if (body.roofStamp == 0) return;
  if (body.roofStamp == scratch_.lastRoofStamp) body.roofs = scratch_.lastRoofs;
  body.roofStamp = 0;
}

const std::vector<Collision::Box>& Pedestrians::roofsOf(const Player& body) const {
  return body.roofStamp != 0 && body.roofStamp == scratch_.roofIndex.stamp ? scratch_.roofs : body.roofs;
}

void Pedestrians::advanceBody(Game& game, Player& body, bool keepOutOfWater) const {
  body.advance(&game.collision, keepOutOfWater, roofsOf(body));
}

void Pedestrians::walkStep(Game& game, Ped& ped) {
  Player& body = ped.body;
  body.doubleArmour = 0;
  if (ped.talkCooldown != 0) --ped.talkCooldown;
  if (ped.chat.talkRole != 0 &&
      (body.dead || inHitReaction(body) || ped.vehicle != 0 || ped.fleeing || ped.rollTicks >= 0)) {
    finishTalk(game, ped);
  }
  ped.acted = 0;
  ped.moved = 0;
  if (ped.puppet) {
    handRoofs(body);
    puppetStep(game, ped);
    return;
  }
  if (ped.vehicle != 0) {
    keepHandedRoofs(body);
    updateOccupant(game, ped);
    return;
  }
  handRoofs(body);
  if (inHitReaction(body)) {
    body.actReaction(&game.pedSprites, vehicleAbove(game, body));
    ped.acted = 1;
  } else if (ped.deathTicks >= 0) {
    body.stepOneShot(&game.pedSprites);
    ped.acted = 1;
  } else if (!policeStep(game, ped)) {
    wander(game, ped);
  }
  updateSocialSensor(game, ped);
  if (!inHitReaction(body) && !body.dead && ped.deathTicks >= 0) ped.deathTicks = -1;
}

void Pedestrians::fileSight() {
  Scratch& sc = scratch_;
  sc.sightX.clear();
  sc.sightY.clear();
  for (const Ped& ped : peds) {
    sc.sightX.push_back(ped.body.pos[0]);
    sc.sightY.push_back(ped.body.pos[1]);
  }
  constexpr int kCellShift = 15;  // 8 units
  sc.sight.build(sc.sightX, sc.sightY, kCellShift);
  sc.sightFiled = peds.size();
  sc.sightSlack = 0;
  sc.sightPlaced.clear();
  sc.sightOn = true;
}

void Pedestrians::noteStepped(size_t index) {
  Scratch& sc = scratch_;
  if (index >= sc.sightFiled) return;
  const int32_t* pos = peds[index].body.pos;
  const int64_t moved =
      std::max(std::abs(int64_t{pos[0]} - sc.sightX[index]), std::abs(int64_t{pos[1]} - sc.sightY[index]));
  sc.sightSlack = std::max(sc.sightSlack, moved);
}

void Pedestrians::notePlaced(const Ped& ped) {
  Scratch& sc = scratch_;
  const size_t index = size_t(&ped - peds.data());
  if (sc.sightOn && index < sc.sightFiled) sc.sightPlaced.push_back(uint32_t(index));
}

void Pedestrians::update(Game& game) {
  if (game.multiplayer.role == MultiplayerWorld::Client) {
    for (Ped& ped : peds) {
      if (!ped.puppet) continue;
      puppetStep(game, ped);
      if (ped.vehicle == 0 && !ped.body.dead) advanceBody(game, ped.body, false);
    }
    return;
  }

  std::swap(scratch_.roofs, scratch_.lastRoofs);
  scratch_.lastRoofStamp = scratch_.roofIndex.stamp;
  roofBoxes(game, scratch_.roofs);
  scratch_.roofIndex.file(scratch_.roofs);

  fileSight();
  for (size_t i = 0; i < peds.size(); ++i) {
    walkStep(game, peds[i]);
    noteStepped(i);
  }
  scratch_.sightOn = false;

  contacts(game);

  fileVehicles(game);
  for (Ped& ped : peds) {
    if (ped.vehicle != 0) continue;
    runOverFiled(game, ped);
    if (ped.deathTicks >= 0) ++ped.deathTicks;
    if (!ped.acted && !inHitReaction(ped.body)) continue;
    const int32_t previous[3] = {ped.body.pos[0], ped.body.pos[1], ped.body.pos[2]};
    advanceBody(game, ped.body, ped.deathTicks < 0);
    updateStuck(ped, previous);
    if (ped.rollTicks >= 0) {
      ped.rollVelocity[0] = ped.body.vel[0];
      ped.rollVelocity[1] = ped.body.vel[1];
    }
  }

  if (game.playerVehicle < 0 && onFootAndShown(game.player)) {
    for (Vehicle& vehicle : game.vehicles) {
      int32_t normal[3];
      int32_t depth = 0;
      if (!vehicleContact(game.player, vehicle, normal, depth)) continue;
      const int32_t health = game.player.health;
      game.player.vehicleImpact(vehicle, normal, true);
      if (game.player.health != health) game.addBlood(game.player.pos, 1);
    }
  }

  for (Ped& ped : peds) {
    if (ped.body.dead && !ped.dropDecided) {
      ped.dropPending = ped.puppet ? 0 : 1;
      ped.dropDecided = ped.puppet ? 0 : 1;
    }
    if (ped.dropPending && ped.vehicle == 0 && !ped.body.hidden) dropGoodies(game, ped);
  }

  despawnFarPeds(game);
}

// Peds on foot that are far from the focus and that nobody sees go; the
// others keep their order.
void Pedestrians::despawnFarPeds(Game& game) {
  int32_t focus[3];
  game.focus(focus);
  const bool host = game.multiplayer.role == MultiplayerWorld::Host;
  std::erase_if(peds, [&](const Ped& ped) {
    if (ped.vehicle != 0 || ped.puppet) return false;
    const int64_t dx = int64_t{ped.body.pos[0]} - focus[0], dy = int64_t{ped.body.pos[1]} - focus[1];
    if (dx * dx + dy * dy < kDespawnDistanceSquared) return false;
    if (host && game.multiplayer.nearPlayer(game, ped.body.pos, kNearPlayerRadius)) return false;
    if (game.cameraView.canSee(ped.body.pos, kSeenRadius)) return false;
    return !game.multiplayer.seenByOthers(game, ped.body.pos, kSeenRadius);
  });
}

// Peds on foot whose sector has unloaded would stand where no collision
// is left: they go, and the others keep their order.
void Pedestrians::collect(Game& game) {
  std::erase_if(peds, [&](const Ped& ped) {
    return ped.vehicle == 0 && !ped.puppet && !game.sectors.loadedAt(ped.body.pos[0], ped.body.pos[1]);
  });
}

void Pedestrians::render(PedSprites& sprites, const PedLight& light, float scale) const {
  constexpr unsigned kDeadFlag = 1u << 2;
  for (const Ped& ped : peds) {
    if (ped.body.hidden) continue;
    const ZoqCharacterPose pose =
        ped.body.renderPose(&sprites, ped.key, ped.type, ped.body.dead ? kDeadFlag : 0u, scale);
    if (!Plugins_RenderCharacter(pose)) ped.body.render(&sprites, &light);
  }
}

const Player* Pedestrians::bodyOf(uint32_t key) const {
  const Ped* ped = find(key);
  return ped ? &ped->body : nullptr;
}
