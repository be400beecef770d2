/*
 * Predicts contacts between the player, the nearest peds and the nearest vehicles, which are held
 * as Entry refs in two short lists that update rebuilds around the player or prunes between
 * rebuilds. Callers ask through intercept or interceptPed, and both go to query. query resolves
 * the refs to live game objects, picks a prediction velocity with avoidanceVelocity, sizes both
 * sides (dimensions for vehicles) and solves the contact in predict, keeping the earliest threat.
 * queue stores a vehicle's aim in aims, where avoidanceVelocity later reads it as that vehicle's
 * goal, and moves the aim back from the predicted contact. The per-tick flags queried and
 * velocityDone are cleared only by resetEntries on idle ticks or by a rebuild; until then a query
 * returns its cached result.
 */
#include "population/trafficavoidance.h"

#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

// One square unit in 20.12 positions, so the squared-distance limits below compare directly with
// squared raw differences.
constexpr int64_t kUnitSquared = int64_t{4096} * 4096;
constexpr int64_t kTrackRange2 = 10000 * kUnitSquared;   // 100 units
constexpr int64_t kThreatRange2 = 2500 * kUnitSquared;   // 50 units
constexpr int64_t kSlow2 = 36 * kUnitSquared;            // 6 units/s
constexpr int32_t kGoalSpeed = 6;

constexpr int32_t kBodyRadius = 5376;
constexpr int32_t kBodyBase = 5120;
constexpr int32_t kVehicleMargin = 204;

// Squared distance of two 20.12 points, with the differences widened to 64 bits before squaring.
int64_t squared(const int32_t* a, const int32_t* b) {
  const int64_t dx = int64_t{a[0]} - b[0], dy = int64_t{a[1]} - b[1], dz = int64_t{a[2]} - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool isBody(uint32_t kind) { return kind == TrafficAvoidance::PedKind || kind == TrafficAvoidance::PlayerKind; }

// A body that is seated, hidden or dead takes no part in contacts, whether it is the one asking or
// a possible threat.
bool bodyOutOfPlay(const Player& body) { return body.seated || body.hidden || body.dead; }

// A matrix row flattened to the ground plane and made unit again.
void flatRow(const int16_t* row, bool sideRow, int32_t out[2]) {
  // A side row whose z magnitude is 4075 or more is replaced by the fixed (0, 4096) instead of
  // normalising its small xy part.
  if (sideRow && std::abs(int32_t{row[2]}) >= 4075) {
    out[0] = 0;
    out[1] = 4096;
    return;
  }
  out[0] = row[0];
  out[1] = row[1];
  // A forward row with no xy part falls back to (4096, 0); when z is zero the xy pair is kept as
  // it is, otherwise planUnit4096 rescales it to length 4096.
  if (!sideRow && out[0] == 0 && out[1] == 0) {
    out[0] = 4096;
    return;
  }
  if (row[2] != 0) fixedpoint::planUnit4096(out[0], out[1]);
}

// Whether a vehicle is driven: by the player, hidden in it, or by the ped
// seated at its wheel.
bool driven(const Game& game, const Vehicle& vehicle) {
  // A driver of -2 is the player's case: the vehicle must be the one at game.playerVehicle
  // (compared by address) and the player must be hidden; any other negative value means no driver.
  const int32_t driver = vehicle.occupants[0];
  if (driver == -2) {
    return game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size() &&
           &game.vehicles[size_t(game.playerVehicle)] == &vehicle && game.player.hidden;
  }
  if (driver < 0) return false;
  // A ped key counts only while that ped still names this vehicle, sits in seat 0 and is seated.
  const Pedestrians::Ped* ped = game.peds.find(uint32_t(driver));
  return ped && ped->vehicle == vehicle.id && ped->seat == 0 && ped->body.seated;
}

}  // namespace

void TrafficAvoidance::reset() {
  vehicles.clear();
  peds.clear();
  aims.clear();
}

void TrafficAvoidance::update(Game& game) {
  // On a rebuild both lists are refilled with fresh Entries (rescan set, flags clear) for
  // everything within 100 units of the player. The player goes into peds first with distance 0, so
  // add can never push it out.
  if (game.localArea.pavementRebuilt) {
    vehicles.clear();
    peds.clear();
    for (const Vehicle& v : game.vehicles) {
      const int64_t d2 = squared(v.pos, game.player.pos);
      if (d2 < kTrackRange2) add(vehicles, kMaxVehicles, {VehicleKind, v.id}, d2);
    }
    add(peds, kMaxPeds, {PlayerKind, 0}, 0);
    for (const Pedestrians::Ped& p : game.peds.peds) {
      const int64_t d2 = squared(p.body.pos, game.player.pos);
      if (d2 < kTrackRange2) add(peds, kMaxPeds, {PedKind, p.key}, d2);
    }
  } else if (game.localArea.idleTick) {
    resetEntries(game, vehicles);
    resetEntries(game, peds);
  }
  // Aims of vehicles no longer in the game are erased through aimNodes_, whose erase returns the
  // next iterator.
  for (auto it = aims.begin(); it != aims.end();)
    it = exists(game, {VehicleKind, it->first}) ? std::next(it) : aimNodes_.erase(aims, it);
  aimNodes_.keepFor(aims, game.vehicles.size());
}

void TrafficAvoidance::add(std::vector<Entry>& list, size_t capacity, Ref ref, int64_t d2) {
  Entry entry;
  entry.self = ref;
  // The low 24 bits of d2, less than one square unit, are dropped before the root, and the key
  // only orders entries. Example: d2 of 9 square units (9 << 24) gives a root of 12288 and a key
  // of 12288 * 4096.
  entry.distanceKey = int64_t(std::sqrt(double(d2 & ~int64_t{0xFFFFFF}))) * 4096;
  if (list.size() < capacity) {
    list.push_back(entry);
    return;
  }
  // Once the list is full, the new ref replaces the current farthest only if it is strictly
  // nearer, so on a tie the existing entry stays.
  auto farthest = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->distanceKey > farthest->distanceKey) farthest = it;
  if (farthest != list.end() && entry.distanceKey < farthest->distanceKey) *farthest = entry;
}

void TrafficAvoidance::resetEntries(Game& game, std::vector<Entry>& list) {
  // The vector keeps its size. A vanished entry is overwritten by the last one, and the tail slot
  // becomes a default Entry of kind None, which compute skips and which the shrinking n keeps out
  // of the loop.
  size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (!exists(game, list[i].self)) {
      list[i] = list[n - 1];
      list[n - 1] = Entry{};
      --n;
    }
    Entry& entry = list[i];
    // A threat that vanished is dropped, and both flags are cleared so the next query and
    // avoidanceVelocity recompute for the new tick.
    if (entry.hasThreat && !exists(game, entry.threat)) entry.hasThreat = 0;
    entry.queried = 0;
    entry.velocityDone = 0;
  }
}

void TrafficAvoidance::setTarget(uint32_t uid, const int32_t point[3]) {
  aimNodes_.put(aims, uid, {point[0], point[1], point[2]});
}

bool TrafficAvoidance::exists(const Game& game, Ref ref) {
  switch (ref.kind) {
    case VehicleKind:
      // Vehicles are found by id with a linear scan. The player always exists, and None or unknown
      // kinds never do.
      return std::any_of(game.vehicles.begin(), game.vehicles.end(), [&](const Vehicle& v) { return v.id == ref.uid; });
    case PedKind: return game.peds.find(ref.uid) != nullptr;
    case PlayerKind: return true;
    default: return false;
  }
}

// Points into the live objects for this tick. If the vehicle or ped is gone, pos stays null, and
// callers check it before using the other fields.
TrafficAvoidance::Entity TrafficAvoidance::resolve(Game& game, Ref ref) {
  Entity e;
  e.ref = ref;
  if (ref.kind == VehicleKind) {
    auto it = std::find_if(game.vehicles.begin(), game.vehicles.end(), [&](const Vehicle& v) { return v.id == ref.uid; });
    if (it == game.vehicles.end()) return e;
    e.vehicle = &*it;
    e.pos = it->pos;
    e.vel = it->vel;
    e.facing = &it->orient[3];
  } else if (ref.kind == PedKind || ref.kind == PlayerKind) {
    if (ref.kind == PedKind) {
      e.ped = game.peds.find(ref.uid);
      if (!e.ped) return e;
      e.body = &e.ped->body;
    } else {
      e.body = &game.player;
    }
    e.pos = e.body->pos;
    e.vel = e.body->vel;
    e.facing = e.body->facing;
  }
  return e;
}

void TrafficAvoidance::avoidanceVelocity(Game&, Entry& entry, const Entity& entity) const {
  // velocityDone makes this run once per tick per entry, even when one entry is scanned against
  // both lists.
  if (entry.velocityDone) return;
  entry.velocityDone = 1;
  if (!entity.pos) return;
  std::copy(entity.vel, entity.vel + 3, entry.velocity);
  const int64_t v2 = int64_t{entity.vel[0]} * entity.vel[0] + int64_t{entity.vel[1]} * entity.vel[1] +
                     int64_t{entity.vel[2]} * entity.vel[2];
  // At kSlow2 or faster the real velocity is used; slower things are given kGoalSpeed towards
  // their goal instead.
  if (v2 >= kSlow2) return;

  bool hasGoal = false;
  int32_t goal[3] = {};
  // A vehicle's goal is the aim stored last by setTarget. A ped's goal is its detour point, else
  // its flee aim when fleeing freely, else its rejoin point, else its target, and it is used only
  // while rollTicks is negative and walkMode is not 2. The ped's own z is used, so the direction
  // lies flat.
  if (entity.vehicle) {
    auto it = aims.find(entity.vehicle->id);
    if (it != aims.end()) {
      std::copy(it->second.begin(), it->second.end(), goal);
      hasGoal = true;
    }
  } else if (const Pedestrians::Ped* p = entity.ped; p && p->rollTicks < 0 && p->walkMode != 2) {
    const int32_t* point = p->target;
    if (p->detourTicks != 0) point = p->detourPoint;
    else if (p->fleeing && p->fleeFree) point = p->fleeAim;
    else if (p->rejoining) point = p->rejoinPoint;
    goal[0] = point[0];
    goal[1] = point[1];
    goal[2] = entity.pos[2];
    hasGoal = true;
  }

  if (hasGoal) {
    const int64_t d[3] = {int64_t{goal[0]} - entity.pos[0], int64_t{goal[1]} - entity.pos[1],
                          int64_t{goal[2]} - entity.pos[2]};
    // Within sqrt(2305), about 48 raw, of the goal the thing is predicted as standing still.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 2305) {
      std::fill(entry.velocity, entry.velocity + 3, 0);
      return;
    }
    int32_t u[3];
    fixedpoint::spatialUnit4096F(d[0], d[1], d[2], u);
    // A 4.12 unit direction times kGoalSpeed is 6 units per second in 20.12, so a goal due east
    // gives (24576, 0, 0).
    for (int i = 0; i < 3; ++i) entry.velocity[i] = u[i] * kGoalSpeed;
    return;
  }
  // With no goal, the facing (a 4.12 unit vector) is scaled in the same way.
  for (int i = 0; i < 3; ++i) entry.velocity[i] = int16_t(entity.facing[i] * kGoalSpeed);
}

void TrafficAvoidance::dimensions(const Vehicle& vehicle, const int32_t dir[3], int32_t out[3]) {
  if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0) {
    std::copy(vehicle.halfExt, vehicle.halfExt + 3, out);
    return;
  }
  int32_t u[3];
  fixedpoint::spatialUnit4096F(dir[0], dir[1], dir[2], u);
  int32_t f[2], s[2];
  flatRow(&vehicle.orient[3], false, f);
  flatRow(&vehicle.orient[0], true, s);
  const int64_t hx = vehicle.halfExt[0], hy = vehicle.halfExt[1];
  // c1 and c2 are two corners of the flattened footprint, made from forward times half length and
  // side times half width. The other two corners are their negatives, so the largest projection
  // over c1 and c2 is the largest over the whole rectangle.
  int64_t c1[2], c2[2];
  for (int i = 0; i < 2; ++i) {
    c1[i] = (f[i] * hy - s[i] * hx) >> 12;
    c2[i] = (f[i] * hy + s[i] * hx) >> 12;
  }
  const auto cross = [&u](const int64_t* c) { return std::llabs(u[0] * c[1] - u[1] * c[0]); };
  const auto dot = [&u](const int64_t* c) { return std::llabs(u[0] * c[0] + u[1] * c[1]); };
  // out[0] is the half extent across u (cross product) and out[1] the half extent along u (dot
  // product). Example: forward (0, 4096), side (4096, 0), halfExt 4096 and 8192, u = forward: c1 =
  // (-4096, 8192), c2 = (4096, 8192), giving out[0] = 4096 and out[1] = 8192.
  out[0] = int32_t(std::max(cross(c1), cross(c2)) >> 12);
  out[1] = int32_t(std::max(dot(c1), dot(c2)) >> 12);
  out[2] = 0;
}

bool TrafficAvoidance::predict(const int32_t p1[3], const int32_t vel1[3], int32_t r1, const int32_t p2[3],
                               const int32_t vel2[3], int32_t r2, int32_t horizon, Prediction& prediction) {
  int64_t q1[3], q2[3], dv[3], dp[3];
  for (int i = 0; i < 3; ++i) {
    // Velocities per second are divided by 32 to give movement per 1/32 s tick, the unit of the
    // returned time.
    q1[i] = vel1[i] >> 5;
    q2[i] = vel2[i] >> 5;
    dv[i] = q1[i] - q2[i];
    dp[i] = int64_t{p1[i]} - p2[i];
  }
  // The contact times solve |dp + dv t|^2 = reach^2, that is a t^2 + b t + c = 0; a relative
  // velocity this small gives no prediction.
  const int64_t a = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
  if (a <= 8388) return false;
  // The products outgrow 64 bits at a few tens of units apart.
  const __int128 b = __int128{2} * (dv[0] * dp[0] + dv[1] * dp[1] + dv[2] * dp[2]);
  const int64_t reach = int64_t{r1} + r2;
  const __int128 c = __int128{dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2]} - ((reach * reach) & ~int64_t{0xFFF});
  // The discriminant is scaled down by 2^24, so its root s is sqrt(b^2 - 4ac) / 4096.
  const __int128 disc = ((b * b) >> 24) - ((c * a * 4) >> 24);
  if (disc <= 1677) return false;
  const int64_t s = fixedpoint::isqrt64(int64_t(disc));
  // This is the earlier root (-b - sqrt(D)) / 2a in 4.12 ticks, since a >> 11 is 2a / 4096.
  // Example: self at the origin moving 131072 per second (1 unit a tick) towards a still circle 10
  // units away, reach 2 units: a = 2^24, b = -335544320, c = 1610612736, s = 16384, t = 32768,
  // which is 8 ticks.
  const int64_t t = int64_t((-__int128{s} * 4096 - b) / (a >> 11));
  prediction.time = int32_t(t);
  // time is written even when the contact lies past the horizon. A negative t passes this test,
  // and if the later root is still ahead the two already overlap and are reported.
  if (t > horizon) return false;
  // The later root in the past too: the two are moving apart, not overlapping.
  if (__int128{s} * 4096 - b < 0) return false;
  // Adds the time between the two roots, the length of the contact, in 4.12 ticks; in the example
  // (16384 << 32) / 2^24 >> 8 = 16384, which is 4 ticks.
  prediction.overlap += int32_t((((__int128{s}) << 32) / a) >> 8);
  for (int i = 0; i < 3; ++i) {
    // Per-tick movement times the 4.12 time; the example gives a selfAt x of 32768, which is 8
    // units.
    prediction.selfAt[i] = int32_t(p1[i] + ((q1[i] * t) >> 12));
    prediction.threatAt[i] = int32_t(p2[i] + ((q2[i] * t) >> 12));
  }
  return true;
}

void TrafficAvoidance::compute(Game& game, Entry& entry, const Entity& self, std::span<const Entry> list) const {
  // Nothing is predicted for a thing that is gone, an out-of-play body, or a dead or undriven
  // vehicle, so query's cleared hasThreat stays clear.
  if (!self.pos) return;
  if (self.body && bodyOutOfPlay(*self.body)) return;
  if (self.vehicle && (self.vehicle->dead || !driven(game, *self.vehicle))) return;

  avoidanceVelocity(game, entry, self);
  int32_t dir[3] = {};
  // Other vehicles are measured across this flat direction of the prediction velocity.
  fixedpoint::planarUnit4096(entry.velocity[0], entry.velocity[1], dir);

  // Own sizes, and those of bodies as seen from this kind of thing.
  int32_t half, r1, bodyR2, bodyExtra, factor;
  // r1 and r2 are contact radii. factor scales how much a vehicle's half width grows, capped at
  // 4096. Example: half 8192 with factor 819 adds 1638, so r1 = 9830. bodyR2 and bodyExtra size
  // body threats as seen from this kind of thing.
  if (self.body) {
    half = kBodyBase;
    r1 = kBodyRadius;
    bodyR2 = kBodyRadius;
    bodyExtra = 256;
    factor = 205;
  } else {
    int32_t extent[3];
    dimensions(*self.vehicle, dir, extent);
    half = extent[0] + kVehicleMargin;
    const bool simple = self.vehicle->grounded != 0;
    factor = simple ? -205 : 819;
    r1 = half + std::min<int32_t>(int32_t((int64_t{half} * factor) >> 12), 4096);
    bodyR2 = simple ? 4863 : 6143;
    bodyExtra = simple ? -257 : 1023;
  }

  for (const Entry& other : list) {
    if (other.self.kind == None || other.self == self.ref) continue;
    const Entity o = resolve(game, other.self);
    if (!o.pos) continue;
    if (o.vehicle && o.vehicle->dead) continue;
    if (o.body && bodyOutOfPlay(*o.body)) continue;
    const int64_t dp[3] = {int64_t{self.pos[0]} - o.pos[0], int64_t{self.pos[1]} - o.pos[1],
                           int64_t{self.pos[2]} - o.pos[2]};
    // Only threats within 50 units and ahead count. dp points from the other to self, so a
    // negative dot with self's facing puts the other in front.
    if (dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2] >= kThreatRange2) continue;
    if (dp[0] * self.facing[0] + dp[1] * self.facing[1] + dp[2] * self.facing[2] >= 0) continue;

    int32_t base, extra, r2;
    if (o.body) {
      base = kBodyBase;
      extra = bodyExtra;
      r2 = bodyR2;
    } else {
      int32_t extent[3];
      dimensions(*o.vehicle, dir, extent);
      base = extent[0] + kVehicleMargin;
      extra = std::min<int32_t>(int32_t((int64_t{base} * factor) >> 12), 4096);
      r2 = base + extra;
    }
    Prediction prediction;
    prediction.overlap = base;
    // The horizon is the best time so far (kHorizon at the start of a query), so a threat replaces
    // the stored one only if its contact is no later. The scan ends with the earliest contact, and
    // on a tie the later entry wins.
    if (!predict(self.pos, entry.velocity, r1, o.pos, o.vel, r2, entry.result.time, prediction)) continue;
    entry.threat = other.self;
    entry.hasThreat = 1;
    // Overlap starts at the threat's base size, and predict adds the contact length to it.
    static_cast<Prediction&>(entry.result) = prediction;
    entry.result.threatUid = other.self.uid;
    entry.result.threatIsBody = isBody(other.self.kind) ? 1 : 0;
    entry.result.threatIsPlayer = other.self.kind == PlayerKind ? 1 : 0;
    entry.result.selfHalfWidth = half;
    // queue adds the vehicle's own bound radius to this radius.
    entry.result.threatRadius = base + (extra >> 1);
  }
}

bool TrafficAvoidance::query(Game& game, Entry& entry, Intercept& out, bool vsVehicles, bool vsPeds) {
  // The work is done once per tick; later calls in the same tick get the cached result whatever
  // they pass for vsVehicles and vsPeds.
  if (!entry.queried) {
    entry.queried = 1;
    entry.hasThreat = 0;
    entry.result.time = kHorizon;
    const Entity self = resolve(game, entry.self);
    // A full scan runs only while rescan is set, which a fresh Entry has and nothing here sets
    // again. After that only the remembered threat is predicted, so an entry that found none
    // returns false until the lists are rebuilt.
    if (entry.rescan) {
      entry.rescan = 0;
      if (vsVehicles) compute(game, entry, self, vehicles);
      if (vsPeds) compute(game, entry, self, peds);
    } else {
      if (entry.threat.kind == None || !exists(game, entry.threat)) return false;
      Entry only;
      only.self = entry.threat;
      compute(game, entry, self, std::span<const Entry>(&only, 1));
    }
  }
  // The threat must still exist at the time of asking, even when the result is cached.
  if (!entry.hasThreat || !exists(game, entry.threat)) return false;
  out = entry.result;
  return true;
}

bool TrafficAvoidance::intercept(Game& game, const Vehicle& vehicle, Intercept& out, bool vsVehicles, bool vsPeds) {
  // Only vehicles in the tracked list get an answer; any other vehicle returns false.
  for (Entry& entry : vehicles)
    if (entry.self == Ref{VehicleKind, vehicle.id}) return query(game, entry, out, vsVehicles, vsPeds);
  return false;
}

bool TrafficAvoidance::interceptPed(Game& game, uint32_t key, Intercept& out) {
  // Peds are checked against vehicles only.
  for (Entry& entry : peds)
    if (entry.self == Ref{PedKind, key}) return query(game, entry, out, true, false);
  return false;
}

bool TrafficAvoidance::queue(Game& game, const Vehicle& vehicle, int32_t aim[3]) {
  // A vehicle that is not moving gets no prediction, and its stored aim is left unchanged.
  if (vehicle.vel[0] == 0 && vehicle.vel[1] == 0 && vehicle.vel[2] == 0) return false;
  // Storing the aim first lets avoidanceVelocity use it as the goal once this vehicle drops below
  // kSlow2.
  setTarget(vehicle.id, aim);
  Intercept hit;
  if (!intercept(game, vehicle, hit, true, true)) return false;
  const int32_t* V = vehicle.pos;
  const int32_t* I = hit.selfAt;
  // An aim nearer than the predicted contact point is left alone.
  if (squared(aim, V) < squared(I, V)) return false;
  const int64_t d = fixedpoint::isqrt64(squared(V, I));
  if (d == 0) return false;
  // K is the clearance kept from the contact point. Closer than that, the aim becomes the
  // vehicle's own position.
  const int64_t K = int64_t{hit.threatRadius} + vehicle.boundRadius();
  if (d < K) {
    std::copy(V, V + 3, aim);
    return true;
  }
  // K short of the contact, on the way there from the vehicle: this meets
  // the vehicle's own position at d = K.
  for (int i = 0; i < 3; ++i) {
    const int64_t u = (((int64_t{V[i]} - I[i]) << 32) / d) >> 20;
    aim[i] = int32_t(I[i] + ((K * u) >> 12));
  }
  return true;
}
