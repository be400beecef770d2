// One shot's line: the cylinder test, which candidate it hits, and what the
// hit leaves behind (damage, the visible trace, the flash); melee blows.
#include "combat/shottrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/fixedpoint.h"
#include "testkit/world_bin_writer.h"

#include "firing_scene.h"

namespace {

using firingscene::kUnit;
using shots::cylinderDistance;

struct CylinderCase {
  const char* what;
  int32_t p[3];  // point in units × 4096
  int32_t r;
  int64_t want;  // squared distance / 4096, -1 missed
};

// From the origin along +y with a reach of 10 units (rsq = 10² × 4096).
TEST(CylinderDistance, MatchesTheLineTestsCaseByCase) {
  const int32_t a[3] = {0, 0, 0};
  const int16_t d[2] = {0, 4096};
  const int64_t rsq = int64_t{10 * kUnit} * (10 * kUnit) / 4096;
  const CylinderCase cases[] = {
      {"on the line", {0, 4 * kUnit, 0}, 5120, int64_t{4 * kUnit} * (4 * kUnit) / 4096},
      {"just inside the radius", {5120, 4 * kUnit, 0}, 5120, (int64_t{5120} * 5120 + int64_t{4 * kUnit} * 4 * kUnit) / 4096},
      {"just outside the radius", {5121, 4 * kUnit, 0}, 5120, -1},
      {"behind the start", {0, -1, 0}, 5120, -1},
      {"beside the start", {100, 0, 0}, 5120, 100 * 100 / 4096},
      {"far above, within reach", {0, 2 * kUnit, 9 * kUnit}, 5120, (int64_t{2 * kUnit} * 2 * kUnit + int64_t{9 * kUnit} * 9 * kUnit) / 4096},
      {"above beyond the reach", {0, kUnit, 10 * kUnit + 1}, 5120, -1},
      {"beyond the reach", {0, 10 * kUnit + 1, 0}, 5120, -1},
      {"inside the box, outside the sphere", {0, 8 * kUnit, 8 * kUnit}, 5120, -1},
  };
  for (const CylinderCase& c : cases) EXPECT_EQ(cylinderDistance(c.p, c.r, a, d, rsq), c.want) << c.what;
}

class ShotTrace : public firingscene::Scene {
 protected:
  // A shot of the current weapon from the player along +y.
  shots::Result shoot(int traceKind = 0, int flashKind = 2, Player* shooter = nullptr, uint32_t key = 0) {
    const Weapon* w = game.weapons.current();
    dir[0] = 0, dir[1] = 4096, dir[2] = 0;
    shots::Trace t;
    t.weapon = w;
    const int32_t* from = shooter ? shooter->pos : game.player.pos;
    std::copy_n(from, 3, t.origin);
    t.dir = dir;
    t.range = weaponrec::range(w->info());
    t.damage = weaponrec::damage(w->info());
    t.traceKind = traceKind;
    t.flashKind = flashKind;
    t.shooter = shooter;
    t.shooterKey = key;
    return shots::traceAndFlash(game, t);
  }
  // The test wall across the shots along +y: 10 units wide (x 15 .. 25),
  // half a unit thick from its near face at y = nearFace, 10 high; the one
  // world cell covers [0, 50) × [0, 50) units.
  void wall(double nearFace) {
    testkit::WorldCell cell;
    cell.cx = 70;
    cell.cy = 50;
    cell.boxes = {{20 * kUnit, int32_t((nearFace + 0.25) * kUnit), 2 * kUnit, 5 * kUnit, kUnit / 4, 5 * kUnit, 0, 0}};
    game.collision.data = testkit::world_bin({cell}, 14000);
  }
  int16_t dir[3] = {};
};

struct OrderCase {
  const char* what;
  std::vector<std::array<double, 3>> peds;  // x, y, z in units
  std::vector<std::array<double, 2>> vehicles;
  int wantKind;
  int wantIndex;
};

// Candidates are visited peds first (by index), then vehicles; only a
// strictly nearer one replaces the best, so ties keep the earlier.
TEST_F(ShotTrace, HitsTheNearestCandidateAndTiesKeepTheEarlier) {
  const OrderCase cases[] = {
      {"nothing on the line", {{3, -5, 0}, {5, 10, 0}}, {}, shots::kHitWorld, -1},
      {"the nearer of two peds", {{0, 20, 0}, {0.5, 10, 0}}, {}, shots::kHitPed, 1},
      {"two peds at one distance", {{1, 10, 0}, {-1, 10, 0}}, {}, shots::kHitPed, 0},
      {"a ped and a vehicle at one distance", {{0, 12, 0}}, {{0, 12}}, shots::kHitPed, 0},
      {"a vehicle before a ped", {{0, 30, 0}}, {{9, 30}, {0, 12}}, shots::kHitVehicle, 1},
      {"a ped high above the line", {{0, 10, 20}}, {}, shots::kHitPed, 0},
      {"a ped beyond the range", {{0, 43, 0}}, {}, shots::kHitWorld, -1},
  };
  for (const OrderCase& c : cases) {
    reset();
    arm(2, 5, 50);
    for (const auto& p : c.peds) ped(p[0], p[1], p[2]).body.pos[2] += 2 * kUnit;  // at the line's height
    for (const auto& v : c.vehicles) vehicle(v[0], v[1]).pos[2] = 2 * kUnit;
    const shots::Result r = shoot();
    EXPECT_EQ(r.kind, c.wantKind) << c.what;
    EXPECT_EQ(r.index, c.wantIndex) << c.what;
  }
}

// The player is only a pedestrian's target; a ped never hits itself or
// another ped of its key, and the player's shots skip his own vehicle.
TEST_F(ShotTrace, ShootersSkipThemselvesAndThePlayerTheirOwnCar) {
  arm(2, 5, 50);
  Pedestrians::Ped& shooter = ped(0, -10);
  shooter.body.aim[1] = 4096;
  const uint32_t key = shooter.key;
  shots::Result r = shoot(0, 2, &game.peds.peds[0].body, key);
  EXPECT_EQ(r.kind, shots::kHitPlayer);
  EXPECT_LT(game.player.health, 127);

  vehicle(0, 10);
  game.playerVehicle = 0;
  r = shoot();
  EXPECT_EQ(r.kind, shots::kHitWorld);
  EXPECT_EQ(game.vehicles[0].health, 255);
}

// Behind a wall: the player's shot reaches 2 units past it, a ped's never.
TEST_F(ShotTrace, ThePlayersShotsReachPastAWallAndPedsShotsStopThere) {
  wall(10.75);
  game.player.pos[0] = 20 * kUnit;
  game.player.pos[1] = 5 * kUnit;
  arm(2, 5, 50);
  ped(20, 12.25, 2);  // 1 unit behind the wall's far face

  shots::Result r = shoot();
  EXPECT_TRUE(r.worldHit);
  EXPECT_EQ(r.kind, shots::kHitPed);

  game.player.pos[0] = 30 * kUnit;  // off the ped's line
  Pedestrians::Ped& shooter = ped(20, 5);
  shooter.body.aim[1] = 4096;
  r = shoot(0, 2, &game.peds.peds[1].body, game.peds.peds[1].key);
  EXPECT_TRUE(r.worldHit);
  EXPECT_EQ(r.kind, shots::kHitWorld);
  EXPECT_NEAR(r.vector[1], int32_t(10.75 * kUnit) - int32_t(6.5 * kUnit), 8);  // to the wall's near face
}

struct WallCase {
  const char* what;
  double nearFace, shooter, ped;  // y in units
  bool hit;
};

// With a wall in range the player's shot looks for bodies from the line
// start towards the wall, as it does with no wall: point-blank bodies are
// hit, a wall close ahead never turns the search round, and the reach (2
// units past the wall) holds across a sector row.
TEST_F(ShotTrace, WithAWallInRangeTheSearchStartsAtTheShooter) {
  const WallCase cases[] = {
      {"0.6 ahead", 10.75, 5, 5.6, true},
      {"1 ahead", 10.75, 5, 6, true},
      {"1.45 ahead", 10.75, 5, 6.45, true},
      {"hugging the wall: 0.5 ahead", 10.75, 9.75, 10.25, true},
      {"hugging the wall: 0.25 behind", 10.75, 9.75, 9.5, false},
      {"hugging the wall: 0.7 behind", 10.75, 9.75, 9.05, false},
      {"1.25 behind the wall", 10.75, 5, 12.5, true},
      {"1.25 behind the wall, across a sector row", 49.25, 40, 51, true},  // rows meet at y = 50
      {"4 behind the wall", 10.75, 5, 15.25, false},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    wall(c.nearFace);
    game.player.pos[0] = 20 * kUnit;
    game.player.pos[1] = int32_t(c.shooter * kUnit);
    arm(2, 5, 50);
    ped(20, c.ped, 2);  // at the line's height
    const shots::Result r = shoot();
    EXPECT_TRUE(r.worldHit);
    EXPECT_EQ(r.kind, c.hit ? shots::kHitPed : shots::kHitWorld);
    // The visible trace still starts 1.5 units ahead.
    EXPECT_EQ(r.start[1], game.player.pos[1] + 6144);
  }
}

// A hit: the ped takes the damage, the trace ends at the hit's distance and
// starts 1.5 units ahead of the line start, with its kind's lifetime, and
// the flash sits at the trace's start pointing along the shot. Without
// spread no random number is drawn.
TEST_F(ShotTrace, AHitDealsDamageAndLeavesATraceAndAFlash) {
  arm(2, 5, 50);
  RandInit(3);
  EXPECT_EQ(shoot().kind, shots::kHitWorld);
  EXPECT_EQ(firingscene::draws16Since(3), 0);
  game.bulletTraces.clear();
  TheMuzzleFlashes().count = 0;

  ped(0, 8);
  const shots::Result r = shoot(0, 2);
  ASSERT_EQ(r.kind, shots::kHitPed);
  EXPECT_EQ(game.peds.peds[0].body.health, 127 - 20);

  const BulletTraces::Trace& t = game.bulletTraces.slots[0];
  ASSERT_TRUE(t.live);
  EXPECT_EQ(t.tail[0], 0);
  EXPECT_EQ(t.tail[1], 6144);      // 1.5 units ahead
  EXPECT_EQ(t.tail[2], 2 * kUnit);  // 2 units up
  // The ped lies 8 units ahead and 2 below the line start: √68 units.
  const int64_t len = fixedpoint::isqrt64(int64_t{8 * kUnit} * 8 * kUnit + int64_t{2 * kUnit} * 2 * kUnit);
  EXPECT_EQ(t.vector[1], int32_t((4096 * len) >> 12));
  EXPECT_EQ(t.life, 4);
  EXPECT_EQ(t.step[1], t.vector[1] / 4);
  ASSERT_EQ(TheMuzzleFlashes().count, 1);
  EXPECT_EQ(TheMuzzleFlashes().flashes[0].heading, 0);
  EXPECT_EQ(TheMuzzleFlashes().flashes[0].kind, 2);
  EXPECT_EQ(TheMuzzleFlashes().flashes[0].position[1], 6144);
}

// With every trace slot in use the shot still hits; the ninth flash of a
// tick is not added.
TEST_F(ShotTrace, FullTraceAndFlashListsDoNotStopTheHit) {
  arm(2, 5, 50);
  for (int i = 0; i < 16; ++i) shoot();
  EXPECT_EQ(game.bulletTraces.liveCount(), 16);
  EXPECT_EQ(TheMuzzleFlashes().count, 8);
  ped(0, 8);
  EXPECT_EQ(shoot().kind, shots::kHitPed);
  EXPECT_EQ(game.peds.peds[0].body.health, 127 - 20);
  EXPECT_EQ(game.bulletTraces.liveCount(), 16);
  EXPECT_EQ(TheMuzzleFlashes().count, 8);
}

// A vehicle takes a quarter of the damage.
TEST_F(ShotTrace, AVehicleTakesAQuarterOfTheDamage) {
  arm(4, 10, 50);  // damage 30
  vehicle(0, 15);
  EXPECT_EQ(shoot(1, 0).kind, shots::kHitVehicle);
  EXPECT_EQ(game.vehicles[0].health, 255 - (30 >> 2));
}

// A range below 1/100 unit does nothing at all.
TEST_F(ShotTrace, ATinyRangeDoesNothing) {
  arm(2, 5, 50);
  ped(0, 0.001);
  shots::Trace t;
  int16_t d[3] = {0, 4096, 0};
  t.weapon = game.weapons.current();
  t.dir = d;
  t.range = 39;
  t.damage = 20;
  t.flashKind = 2;
  EXPECT_FALSE(shots::traceAndFlash(game, t).traced);
  EXPECT_EQ(game.bulletTraces.liveCount(), 0);
  EXPECT_EQ(TheMuzzleFlashes().count, 0);
}

// Fists strike every ped within reach in front, never one behind; a blow
// on a car's body damages it.
TEST_F(ShotTrace, ABlowStrikesEveryoneInFrontWithinReach) {
  arm(0, 0, 0);
  ped(0.5, 1.5);
  ped(-0.5, 1.5);
  ped(-1.9, -0.3);  // within reach, but 48 degrees off the aim
  ped(0, 3);        // beyond the reach of 2 units
  shots::hitStuff(game, *game.weapons.current(), 6, 1, 0, nullptr, 0);
  EXPECT_EQ(game.peds.peds[0].body.health, 121);
  EXPECT_EQ(game.peds.peds[1].body.health, 121);
  EXPECT_EQ(game.peds.peds[2].body.health, 127);
  EXPECT_EQ(game.peds.peds[3].body.health, 127);

  vehicle(0, 3);  // its rear 1 unit ahead: the point 2 units ahead is inside
  shots::hitStuff(game, *game.weapons.current(), 6, 1, 0, nullptr, 0);
  EXPECT_EQ(game.vehicles[0].health, 254);
}

}  // namespace
