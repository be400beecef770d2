// Spawning traffic: the wanted level's share of the population types, the
// vehicle model of a makeup and the spawn point on the road links around the
// focus.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"

namespace {

constexpr int kPolice = 10;
constexpr int kCitizen = 1;
constexpr int32_t kUnit = 4096;
constexpr int64_t kUnitSquared = int64_t{kUnit} * kUnit;

bool isPoliceModel(int model) {
  return model == 3 || model == 4 || model == 7 || model == 18 || model == 34 || model == 37;
}

// The kind of a model's handling record, or -1 for no valid model.
int modelKind(const Game& game, int model) {
  if (model < 0 || size_t(model) >= game.vehicleInfos.size()) return -1;
  return game.vehicleInfos[size_t(model)].kind;
}

// Node z is stored in half units, so below −4 means lower than 2 units under zero.
bool lowNode(const RoadNetwork& roads, int n) { return roads.nodes[size_t(n)].z < -4; }

// Where the player is, moves and looks: his vehicle while he drives, else
// his body.
struct PlayerMotion {
  const int32_t* pos;
  const int32_t* vel;
  const int16_t* facing;
};
PlayerMotion playerMotion(const Game& game) {
  // An index outside the vehicle list counts as on foot.
  if (game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size()) {
    const Vehicle& v = game.vehicles[size_t(game.playerVehicle)];
    return {v.pos, v.vel, &v.orient[3]};
  }
  return {game.player.pos, game.player.vel, game.player.facing};
}

float units(int32_t v) { return float(v) / float(kUnit); }

}  // namespace

bool& Traffic::traces() {
  // The environment is read once, on the first call; the returned reference lets tests switch the
  // traces.
  static bool on = std::getenv("ZOQ_TRAFFICDBG") != nullptr;
  return on;
}

// ---------------------------------------------------------------------------
// The wanted level's share.

void Traffic::wantedModifier(const Game& game, std::array<int32_t, ZoneManager::kPopulationTypes>& w,
                             const std::array<int32_t, ZoneManager::kPopulationTypes>& n, int32_t cap) const {
  const WantedManager& wanted = game.wanted;
  const int L = wanted.level;
  // In grace or without a wanted level, the weights are left as raw zone weights.
  if (wanted.inGrace() || L == 0) return;
  const bool onFoot = !(game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size());
  const uint32_t inCop = !onFoot && isPoliceModel(game.vehicles[size_t(game.playerVehicle)].model) ? 1 : 0;
  const bool probation = wanted.starsLeft() < 2;

  // The police weight is scaled by a tenths setting of the level, cut by a percentage on
  // probation, and raised by one when the player drives a police model; setting 15 with weight 4
  // gives 6.
  uint32_t p = wanted.setting(WantedManager::kCopWeightTenths, L) * uint32_t(w[kPolice]) / 10;
  if (probation) p = p * wanted.setting(WantedManager::kProbationCopPercent, L) / 100;
  p += inCop;
  // Above 20, every weight, police included, is scaled by 20/p and kept to 7 bits, then police is
  // pinned to 20; p = 40 halves all weights.
  if (p > 20) {
    for (int32_t& v : w) v = int32_t((uint32_t(v) * 20 / p) & 0x7F);
    p = 20;
  }
  w[kPolice] = int32_t(p);

  int64_t policeCap = int64_t(inCop) + wanted.setting(onFoot ? WantedManager::kCopCapOnFoot : WantedManager::kCopCapDriving, L);
  // Above 3, the part of the police cap beyond 3 shrinks with the stars taken down: level 4, two
  // stars down and cap 7 give (4 − 2) · 4 / 4 + 3 = 5.
  if (policeCap > 3) policeCap = int64_t(L - wanted.starsTakenDown(wanted.takeDowns)) * (policeCap - 3) / std::max(L, 1) + 3;

  int64_t S = 0;
  for (int32_t v : w) S += v;
  int64_t given = 0, excess = 0;
  size_t carry = 1;
  const auto store = [&](size_t i, int64_t count) { w[i] = int32_t(std::max<int64_t>(0, count - n[i]) & 0x7F); };
  // Each type's share is cap · w / S, rounded half up; a type too light for a whole car gets 1
  // only when its remainder reaches half, and it becomes the carry type. With cap 10, citizen
  // weight 3, police 2 and S = 5, the shares are 6 and 4.
  if (S > 0) {
    const int64_t half = S / 2;
    for (size_t i = 0; i < w.size(); ++i) {
      const int64_t v = int64_t(cap) * w[i];
      const int64_t q = v / S, rem = v % S;
      int64_t count;
      if (i == kPolice) {
        const int64_t share = q + (rem >= half ? 1 : 0);
        if (share > policeCap) {
          excess = share - policeCap;
          count = policeCap;
        } else {
          count = share;
        }
        // given counts the unclipped police share, so the clipped part reaches citizens only
        // through excess and not also through the carry.
        given += share;
      } else if (v >= S) {
        count = q + (rem >= half ? 1 : 0);
        given += count;
      } else if (v > 0) {
        count = rem >= half ? 1 : 0;
        given += count;
        carry = i;
      } else {
        // A type with zero weight gets a car only when S is 1, which makes half zero.
        count = half == 0 ? 1 : 0;
        given += count;
      }
      // store turns the share into the cars still missing: share minus current count, floored at 0
      // and kept to 7 bits.
      store(i, count);
    }
  } else {
    // With all weights zero, each type wants one car, and police wants none when its cap is zero.
    for (size_t i = 0; i < w.size(); ++i) {
      int64_t count = 1;
      if (i == kPolice && policeCap == 0) {
        count = 0;
        excess = 1;
      }
      given += count;
      store(i, count);
    }
    carry = 1;
  }
  // Cars lost to rounding go to the carry type (citizens unless a light type replaced it), and the
  // police excess goes to citizens.
  if (given < cap) w[carry] = int32_t((cap - given + w[carry]) & 0x7F);
  if (excess != 0) w[kCitizen] = int32_t((w[kCitizen] + excess) & 0x7F);
}

// ---------------------------------------------------------------------------
// Models.

int Traffic::vehicleFromMakeup(const Game& game, int m, bool otherKinds) const {
  if (m < 0 || size_t(m) >= makeups.size()) return kNoModel;
  // The choice list is member storage reused between draws, which is why this const method may
  // change it.
  std::vector<MakeupChoice>& choices = choices_;
  choices.clear();
  uint32_t total = 0;
  for (const auto& [index, weight] : makeups[size_t(m)].entries) {
    // Entries naming a missing or empty byte list are skipped.
    if (index >= byteLists.size() || byteLists[index].empty()) continue;
    const std::vector<uint8_t>& list = byteLists[index];
    // A list's weight is spread evenly over its models with at least 1 each; weight 10 over 3
    // models gives 3 each.
    const uint32_t each = std::max<uint32_t>(1, weight / uint32_t(list.size()));
    for (uint8_t c : list) {
      const int kind = modelKind(game, c);
      if (kind < 0) continue;
      // Kinds 0 and 1 are taken by default and kinds 2 and 3 with otherKinds; models of any other
      // kind are never chosen.
      const bool wanted = otherKinds ? (kind == 2 || kind == 3) : (kind == 0 || kind == 1);
      if (!wanted) continue;
      choices.push_back({c, each});
      total += each;
    }
  }
  if (choices.empty()) return kNoModel;
  // The first choice whose running sum passes r is returned.
  const uint32_t r = Rand16Critical(total);
  uint32_t sum = 0;
  for (const MakeupChoice& c : choices) {
    sum += c.weight;
    if (sum > r) return c.model;
  }
  return kNoModel;
}

// ---------------------------------------------------------------------------
// One car.

int Traffic::spawnRoads(int type, const ZoneManager::PopulationInfo& profile) const {
  // Only citizen cars follow the makeup's road flags; other types, and a missing makeup, spawn on
  // ordinary roads.
  if (type != kCitizen || profile.carMakeup < 0 || size_t(profile.carMakeup) >= makeups.size()) {
    return OrdinaryRoadsOnly;
  }
  const Makeup& m = makeups[size_t(profile.carMakeup)];
  if (m.lowRoads == m.ordinaryRoads) return AnyRoads;
  return m.lowRoads ? LowRoadsOnly : OrdinaryRoadsOnly;
}

void Traffic::generate(Game& game, int type, const ZoneManager::PopulationInfo& profile) {
  const int roads = spawnRoads(type, profile);
  const int subType = type == kPolice ? copSubType(game) : -1;

  int node = 0, next = 0, lane = 0, ratio = 0;
  int32_t pos[3] = {};
  if (!createPos(game, roads, node, next, pos, lane, ratio)) {
    // A failed search puts the next four searches into relaxed mode.
    relaxSpawns = 4;
    if (traces()) std::printf("traffic: no create pos (type %d network %d)\n", type, roads);
    return;
  }

  int model = kNoModel;
  // A link starting at a low node draws a model of the other kinds, whatever the type; otherwise
  // citizens draw cars and bikes, police use the police rule, and other types get no model.
  if (lowNode(game.roads, node)) {
    model = vehicleFromMakeup(game, profile.carMakeup, true);
  } else if (type == kCitizen) {
    model = vehicleFromMakeup(game, profile.carMakeup, false);
  } else if (type == kPolice) {
    model = policeModel(game, subType);
  }
  if (traces()) {
    std::printf("traffic: type %d vehicle %d at %.1f %.1f link %d->%d lane %d ratio %d\n", type, model,
                double(units(pos[0])), double(units(pos[1])), node, next, lane, ratio);
  }
  const int kind = modelKind(game, model);
  // Only models of kind 0 are spawned; anything else ends the attempt.
  if (model == kNoModel || kind != 0) {
    if (traces()) std::printf("traffic: unsupported vehicle %d (type %d)\n", model, kind);
    return;
  }

  const int index = game.spawnCar(model, pos, 0, -1);
  if (index < 0 || size_t(index) >= game.vehicles.size()) {
    if (traces()) std::printf("traffic: vehicle spawn failed\n");
    return;
  }
  const bool loaded = game.sectors.loadedAt(pos[0], pos[1]);
  // A spawn in an unloaded sector also puts the next four searches into relaxed mode.
  if (!loaded) relaxSpawns = 4;

  Vehicle& vehicle = game.vehicles[size_t(index)];
  vehicle.ambient = 1;
  vehicle.engineOn = 1;
  // Traffic starts on its rail, not under physics.
  vehicle.setToPhysics(false);

  Driver driver;
  driver.police = type == kPolice ? 1 : 0;
  driver.lastTick = int32_t(game.tickCount);
  // The rail is seeded with the link, the 4.12 fraction along it and the lane; the low byte of the
  // vehicle id is passed too.
  driver.spline.set(game.roads, node, next, ratio, lane, 6, driver.police != 0, int(vehicle.id & 0xFF));
  int32_t at[2], dir[2];
  driver.spline.getPosAndDir(game.roads, at, dir);
  // This is the same low height that the rail step uses.
  const int32_t height = driver.spline.lowStart ? -(15 * kUnit) / 2 : 0;
  vehicle.placeOnRail(at[0], at[1], height, dir, 0x6000);

  const uint32_t id = vehicle.id;
  // A car whose driver cannot be created is removed again, so this path leaves no car without a
  // record.
  if (!game.peds.createDriver(game, vehicle, type, profile, subType)) {
    if (traces()) std::printf("traffic: driver appearance failed (ped type %d)\n", type);
    game.removeCar(index);
    return;
  }
  driverNodes_.put(drivers, id, driver);
  // relaxSpawns counts down only on successful spawns.
  if (relaxSpawns > 0) --relaxSpawns;
  if (traces()) {
    std::printf("traffic: created uid %u at %.1f %.1f loaded %d\n", id, double(units(at[0])), double(units(at[1])),
                loaded ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------
// The spawn point.

bool Traffic::createPos(Game& game, int roads, int& node, int& next, int32_t pos[3], int& lane, int& ratio) {
  const std::vector<LocalArea::Link>& links = game.localArea.roadLinks;
  const uint32_t count = uint32_t(links.size());
  if (count == 0) return false;
  // A rotor past the list is wrapped back into range.
  if (spawnRotor > count) spawnRotor %= count;
  const uint32_t rotorStart = spawnRotor;
  const bool relaxed = relaxSpawns != 0;
  const PlayerMotion player = playerMotion(game);
  const int32_t* centre = game.populationCentre();
  const int64_t speed2 = int64_t{player.vel[0]} * player.vel[0] + int64_t{player.vel[1]} * player.vel[1] +
                         int64_t{player.vel[2]} * player.vel[2];
  // fast means a player speed of 20 units or more, compared on squares.
  const bool fast = speed2 >= 400 * kUnitSquared;
  int32_t focus[3];
  game.focus(focus);
  const RoadNetwork& network = game.roads;
  const int64_t nodeCount = int64_t(network.nodes.size());

  struct Best {
    int a = -1, b = -1;
    int32_t point[3] = {};
    int64_t score = 0;
  } best;
  // A first candidate must lie within 1000 units of the line through the centre; a score within 10
  // units ends the search early.
  const int64_t farScore = 1000 * 1000 * kUnitSquared;
  const int64_t nearScore = 10 * 10 * kUnitSquared;
  // ahead means the point lies in front of the centre along the player's facing.
  const auto ahead = [&](const int32_t* p) {
    const int64_t dot = (int64_t{p[0]} - centre[0]) * player.facing[0] + (int64_t{p[1]} - centre[1]) * player.facing[1] +
                        (int64_t{p[2]} - centre[2]) * player.facing[2];
    return dot >= 1;
  };

  for (uint32_t tries = 1;; ++tries) {
    // The rotor advances before each try, so the search resumes after the last link it looked at.
    spawnRotor = spawnRotor + 1 >= count ? 0 : spawnRotor + 1;
    const LocalArea::Link& link = links[spawnRotor];
    const int a = link.from.node, b = link.to.node;
    bool done = false;
    [&] {
      // Links whose node numbers lie outside the network, or with a closed node at either end, are
      // skipped.
      if (a >= nodeCount || b >= nodeCount) return;
      if ((network.nodes[size_t(a)].flags | network.nodes[size_t(b)].flags) & RoadNetwork::kClosed) return;
      if (roads == LowRoadsOnly && !lowNode(network, a)) return;
      if (roads == OrdinaryRoadsOnly && lowNode(network, a)) return;
      int32_t pa[3], pb[3];
      network.pos(a, pa);
      network.pos(b, pb);
      uint16_t t0 = 0, t1 = 0;
      int32_t length = 0;
      // Only links crossing the spawn circle qualify; t0 and t1 are the 4.12 fractions where the
      // link enters and leaves the circle, so 0 and 4096 mean the link lies wholly inside.
      if (!ChordCircle(pa, pb, focus, kSpawnRadius, t0, t1, length)) return;
      if (t0 == 0 && t1 == 4096) return;

      int32_t d[3];
      fixedpoint::spatialUnit4096F(int64_t{pb[0]} - pa[0], int64_t{pb[1]} - pa[1], 0, d);
      const auto pointAt = [&](int t, int32_t out[3]) {
        // Points are placed in the plane along the unit direction scaled by length · t, with z
        // interpolated straight between the nodes.
        for (int i = 0; i < 2; ++i) out[i] = int32_t(pa[i] + int64_t{d[i]} * length * t / kUnitSquared);
        out[2] = int32_t(pa[2] + (int64_t{pb[2]} - pa[2]) * t / 4096);
      };
      int32_t p0[3], p1[3];
      pointAt(t0, p0);
      pointAt(t1, p1);

      // When one end lies inside the circle, either returns the only real crossing; otherwise it
      // flips a coin.
      const auto either = [&]() -> const int32_t* {
        if (t1 == 4096) return p0;
        if (t0 == 0) return p1;
        return Rand16Critical(2) == 0 ? p0 : p1;
      };
      const int32_t* candidate = nullptr;
      if (relaxed) {
        candidate = either();
      } else {
        const int64_t along = int64_t{d[0]} * player.facing[0] + int64_t{d[1]} * player.facing[1];
        // x holds for a slow player on a link running against the facing, or for a fast player on
        // a link running with it.
        const bool x = (!fast) == (along < 0);
        const bool p0Ahead = ahead(p0), p1Ahead = ahead(p1);
        // When neither crossing is ahead, or x holds, either one may be taken; otherwise a
        // crossing behind the centre is preferred, and some cases give no candidate.
        if (!p0Ahead) {
          if (!p1Ahead || x) candidate = either();
          else if (t0 != 0) candidate = p0;
        } else if (t0 > 0) {
          if (x) candidate = either();
          else if (!p1Ahead && t1 < 4096) candidate = p1;
        } else if (!p1Ahead || x) {
          candidate = p1;
        }
      }
      if (!candidate) return;

      // The candidate must be out of the camera's and the other players' sight with a 5-unit
      // margin, and at least 5 units from every vehicle.
      if (game.cameraView.canSee(candidate, 5 * kUnit)) return;
      if (game.multiplayer.seenByOthers(game, candidate, 5 * kUnit)) return;
      for (const Vehicle& v : game.vehicles) {
        const int64_t dx = int64_t{v.pos[0]} - candidate[0], dy = int64_t{v.pos[1]} - candidate[1];
        if (dx * dx + dy * dy < 25 * kUnitSquared) return;
      }

      // The squared distance of the centre from the link's line.
      const int64_t cross =
          ((int64_t{centre[0]} - pa[0]) * d[1] - (int64_t{centre[1]} - pa[1]) * d[0]) >> 12;
      const int64_t score = cross * cross;
      // Relaxed mode takes every candidate and stops at the first; strict mode keeps the link
      // nearest the centre and stops once it lies within the near score.
      if (score < (best.a < 0 ? farScore : best.score) || relaxed) {
        best.a = a;
        best.b = b;
        std::copy(candidate, candidate + 3, best.point);
        best.score = score;
      }
      done = relaxed || (best.a >= 0 && best.score <= nearScore);
    }();
    if (done) break;
    // A strict search gives up after half the links once it has a candidate, and otherwise after a
    // full round.
    const uint32_t limit = relaxed || best.a < 0 ? count : count / 2;
    if (tries >= limit) break;
  }

  // A strict search puts the rotor back, so the next search starts from the same place; a relaxed
  // one moves on.
  if (!relaxed) spawnRotor = rotorStart;
  if (best.a < 0) return false;
  node = best.a;
  next = best.b;
  std::copy(best.point, best.point + 3, pos);
  const bool slow = (network.nodes[size_t(best.a)].flags & RoadNetwork::kSlow) != 0;
  // Strict spawns on slow roads draw from fewer lanes.
  lane = int(!relaxed && slow ? Rand16Critical(3) : Rand16Critical(6));

  int32_t pa[3], pb[3];
  network.pos(best.a, pa);
  network.pos(best.b, pb);
  const int64_t lx = int64_t{pb[0]} - pa[0], ly = int64_t{pb[1]} - pa[1];
  const int64_t len2 = lx * lx + ly * ly;
  // ratio is the 4.12 projection of the point onto the link: a point a quarter of the way along
  // gives 1024, and a zero-length link gives 0.
  ratio = len2 == 0 ? 0 : int(((int64_t{pos[0]} - pa[0]) * lx + (int64_t{pos[1]} - pa[1]) * ly) * 4096 / len2);
  return true;
}
