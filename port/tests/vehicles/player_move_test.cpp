// The walking body against the collision world: the free-sphere shortcut,
// sliding along walls, standing on parked cars, leaving a ledge, water for
// pedestrians and for the player, pushes from moving objects, and the
// move without any collision data.
//
// The candidate queries are counted by wrapping Collision::candidates at
// link time (see port/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "box_world.h"
#include "testkit/candidate_query_count.h"
#include "testkit/heap_count.h"
#include "vehicles/player.h"

namespace {

using vehiclestest::box;
using vehiclestest::u;
using vehiclestest::U;
using testkit::WorldBox;
using testkit::WorldCell;

constexpr int16_t kNorth = 0;  // +y
constexpr int16_t kEast = 16384;
constexpr int16_t kWest = -16384;
constexpr int32_t kWalk = 24570;  // walking speed, 6 units per second
constexpr int32_t kWalkTick = 815;  // how far it carries in a tick

// Cell (70, 50), [0, 50) x [0, 50) units, every ground square of one code
// (1 solid at height 0, 2 water 2.5 units down), with boxes.
Collision worldWith(int groundCode, std::vector<WorldBox> boxes = {}) {
  WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(groundCode);
  c.boxes = std::move(boxes);
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

Player bodyAt(double x, double y, double z, bool player = true) {
  Player body;
  body.pos[0] = u(x);
  body.pos[1] = u(y);
  body.pos[2] = u(z);
  body.isPlayer = player;
  return body;
}

// One tick on foot: walk (or stand) toward a heading, then move.
void walkTick(Player& body, Collision& world, int16_t heading, bool keepOutOfWater, bool move = true) {
  Player::Input in;
  in.move = move;
  in.heading = heading;
  in.speedClass = 1;
  in.skipAnimate = true;
  body.act(in, nullptr);
  body.advance(&world, keepOutOfWater);
}

// ---------------------------------------------------------------------------
// The free sphere

TEST(WalkingBodyMove, OpenGroundSkipsTheCandidateQueryInsideTheFreeSphere) {
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    int queries;
    int32_t speed;  // a swept move keeps the velocity its one-tick move stands for
  };
  const Case cases[] = {
      // Queries on ticks 1, 10 and 21: the sphere first spans 6184 around a
      // standing body, then 4 × 815 + 6184 = 9444 around a walking one.
      {"open ground", {}, 3, kWalk},
      {"beside a wall", {box(23, 25, 2, 1, 24, 2)}, 30, kWalkTick * 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision world = worldWith(1, c.boxes);
    Player body = bodyAt(25, 5, 0);
    testkit::candidateQueries = 0;
    for (int tick = 0; tick < 30; ++tick) walkTick(body, world, kNorth, false);
    EXPECT_EQ(testkit::candidateQueries, c.queries);
    // Standing for two ticks, then 28 walking ticks straight ahead.
    EXPECT_EQ(body.pos[0], u(25));
    EXPECT_EQ(body.pos[1], u(5) + 28 * kWalkTick);
    EXPECT_EQ(body.pos[2], 0);
    EXPECT_EQ(body.vel[1], c.speed);
    EXPECT_EQ(body.onGround, 1);
  }
}

// ---------------------------------------------------------------------------
// The sweep

TEST(WalkingBodyMove, WallsAreSlidAlongWithAFlatNormal) {
  // The wall's face is at x = 30; the low one's top lies 0.375 units below
  // the sphere's centre, so the contact is on its edge, which the sphere
  // reaches with its centre sqrt(3583² - 1536²) = 3237 from the face.
  struct Case {
    const char* name;
    WorldBox wall;
    int32_t reach;
  };
  const Case cases[] = {
      {"tall wall", box(31, 25, 2, 1, 24, 2), 3583},
      {"low wall", box(31, 25, 0.25, 1, 24, 0.25), 3237},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision world = worldWith(1, {c.wall});
    Player body = bodyAt(30 - 0.875 - 0.1, 10, 0, false);
    body.vel[0] = body.vel[1] = 40960;  // 10 units/s each way: 1360 a tick
    bool landed = true, touched = false;
    body.constrainByCollision(&world, 1923, landed, touched);
    EXPECT_TRUE(touched);
    EXPECT_FALSE(landed);
    EXPECT_LE(body.pos[0] + c.reach, u(30));
    EXPECT_LT(body.vel[0], 0);  // the motion into the wall is taken out
    // The motion along it stays (but for the rounding of the contact point),
    // the second pass completes it, and nothing turns upward.
    EXPECT_NEAR(body.vel[1], 1360 * 30, 2 * 30);
    EXPECT_NEAR(body.pos[1], u(10) + 1360, 2);
    EXPECT_EQ(body.vel[2], 0);
  }

  // Walking at the tall wall at 45 degrees keeps the body sliding north.
  Collision world = worldWith(1, {box(31, 25, 2, 1, 24, 2)});
  Player body = bodyAt(27, 5, 0);
  body.setHeading(8192);
  for (int tick = 0; tick < 90; ++tick) {
    walkTick(body, world, 8192, false);
    ASSERT_LE(body.pos[0] + 3583, u(30) + 40);
  }
  EXPECT_GT(body.pos[1], u(5) + 55 * 576);  // at least the northward part of the walk
  EXPECT_EQ(body.onGround, 1);
}

TEST(WalkingBodyMove, MoreContactsAtOnceThanEverBeforeTakeNoHeap) {
  // Forty walls in one place: a sweep into them touches them all at once.
  Collision world = worldWith(1, std::vector<WorldBox>(40, box(31, 25, 2, 1, 24, 2)));
  bool landed = false, touched = false;
  Player away = bodyAt(30 - 0.875 - 0.1, 10, 0, false);
  away.vel[0] = -40960;
  away.constrainByCollision(&world, 1923, landed, touched);
  ASSERT_FALSE(touched);
  Player into = bodyAt(30 - 0.875 - 0.1, 10, 0, false);
  into.vel[0] = 40960;
  const testkit::HeapCount heap;
  into.constrainByCollision(&world, 1923, landed, touched);
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_TRUE(touched);
}

TEST(WalkingBodyMove, ALastPassContactAtTheStartStillMovesABit) {
  // A slot 1.6 units wide between two walls: the pedestrian's sphere
  // overlaps both, is turned back by the east wall on the first pass and
  // meets the west wall at t = 0 on its last pass, which then moves it by
  // 40/4096 of the remaining move (2720 × 40 >> 12 = 26 north). The west
  // wall's normal is taken from that moved centre, (3582, 26) from the
  // contact, so it leans (4096, 30).
  Collision world = worldWith(1, {box(31.8, 25, 2, 1, 20, 2), box(28.2, 25, 2, 1, 20, 2)});
  Player body = bodyAt(30, 20, 1, false);
  body.vel[0] = 40960;  // 1360 a tick
  body.vel[1] = 81920;  // 2720 a tick
  bool landed = true, touched = false;
  body.constrainByCollision(&world, 3041, landed, touched);
  EXPECT_TRUE(touched);
  EXPECT_FALSE(landed);
  // East wall: m.x = 1360 - 40 - 1374 = -54. West wall: d = -54 × 4096 +
  // 2720 × 30 = -139584, k = (-35 × 4136) >> 12 = -36, so m.x = -54 + 40 + 36
  // and m.y = 2720 + 0 + 1.
  EXPECT_EQ(body.pos[0], u(30) - 1);
  EXPECT_EQ(body.pos[1], u(20) + 26);
  EXPECT_EQ(body.pos[2], u(1));
  EXPECT_EQ(body.vel[0], 22 * 30);
  EXPECT_EQ(body.vel[1], 2721 * 30);
  EXPECT_EQ(body.vel[2], 0);
}

TEST(WalkingBodyMove, TheRoofOfAParkedCarCarriesTheBody) {
  // A car-sized box with its top 1.5 units up, known only through roofs.
  Collision::Box roof;
  roof.x = u(25);
  roof.y = u(25);
  roof.z = u(0.75);
  roof.hx = u(1);
  roof.hy = u(2.2);
  roof.hz = u(0.75);
  for (bool withRoof : {true, false}) {
    SCOPED_TRACE(withRoof ? "on the roof" : "no roof");
    Collision world = worldWith(1);
    Player body = bodyAt(25, 25, 1.5);
    for (int tick = 0; tick < 60; ++tick) {
      body.roofs.clear();
      if (withRoof) body.roofs.push_back(roof);
      walkTick(body, world, kNorth, false, false);
      if (withRoof) {
        ASSERT_EQ(body.onGround, 1) << "tick " << tick;
        ASSERT_NEAR(body.pos[2], u(1.5), 205) << "tick " << tick;
      }
    }
    if (!withRoof) {
      EXPECT_NEAR(body.pos[2], 0, 64);  // fell to the street and stands there
      EXPECT_EQ(body.onGround, 1);
    }
  }
}

TEST(WalkingBodyMove, ThePlayerKeepsItsFootingForATickOffALedge) {
  // A ledge 1 unit high up to y = 20; the body walks north off it.
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player" : "pedestrian");
    Collision world = worldWith(1, {box(25, 10, 0.5, 5, 10, 0.5)});
    Player body = bodyAt(25, 19, 1, player);
    int firstAirborne = -1;
    for (int tick = 0; tick < 60; ++tick) {
      walkTick(body, world, kNorth, false);
      if (firstAirborne < 0 && body.pos[1] >= u(20)) {
        firstAirborne = tick;
        EXPECT_EQ(body.pos[2], u(1));
        EXPECT_EQ(body.onGround, player ? 1 : 0);
        EXPECT_EQ(body.vel[2], player ? -40 : -7888);
      }
    }
    ASSERT_GE(firstAirborne, 0);
    EXPECT_EQ(body.onGround, 1);  // down on the street again
    EXPECT_NEAR(body.pos[2], 0, 64);
  }

  // A body that hovers (a ghost does not fall) is set down after ten ticks.
  Collision world = worldWith(1);
  Player ghost = bodyAt(25, 25, 10);
  ghost.ghost = 1;
  ghost.onGround = 0;
  ghost.advance(&world, false);
  EXPECT_EQ(ghost.onGround, 1);  // the first airborne tick is forgiven
  for (int tick = 1; tick < 10; ++tick) {
    ghost.advance(&world, false);
    EXPECT_EQ(ghost.onGround, 0);
    EXPECT_EQ(ghost.hoverTicks, tick);
  }
  ghost.advance(&world, false);
  EXPECT_EQ(ghost.onGround, 1);
  EXPECT_EQ(ghost.hoverTicks, 10);
}

// ---------------------------------------------------------------------------
// Water

// Open water 2.5 units down east of x = 24, a quay 0.5 units above it west.
Collision harbour() { return worldWith(2, {box(12, 25, -2.25, 12, 24, 0.25)}); }

TEST(WalkingBodyMove, PedestriansStopAtTheShore) {
  Collision world = harbour();
  Player ped = bodyAt(22, 25, -2, false);
  ped.setHeading(kEast);
  bool blocked = false;
  for (int tick = 0; tick < 40; ++tick) {
    walkTick(ped, world, kEast, true);
    if (ped.blockedByWater) {
      blocked = true;
      EXPECT_EQ(ped.vel[0], 0);
      EXPECT_EQ(ped.vel[1], 0);
      EXPECT_EQ(ped.vel[2], 0);
    }
  }
  EXPECT_TRUE(blocked);
  EXPECT_LT(ped.pos[0], u(24));
  EXPECT_GT(ped.pos[0], u(24) - kWalkTick);
  EXPECT_EQ(ped.pos[2], u(-2));
  EXPECT_EQ(ped.swimming, 0);
}

TEST(WalkingBodyMove, ThePlayerSwimsAndClimbsOutAhead) {
  Collision world = harbour();
  Player body = bodyAt(22, 25, -2);
  body.setHeading(kEast);
  for (int tick = 0; tick < 40; ++tick) walkTick(body, world, kEast, false);
  ASSERT_EQ(body.swimming, 1);
  EXPECT_EQ(body.onGround, 0);
  EXPECT_GT(body.pos[0], u(25));
  EXPECT_EQ(body.pos[2], u(-2));  // floating: no gravity while swimming

  // Back to the quay: one tick lifts the body onto it at the climb point.
  int climbed = -1;
  for (int tick = 0; tick < 80 && climbed < 0; ++tick) {
    walkTick(body, world, kWest, false);
    if (body.onGround) {
      climbed = tick;
      EXPECT_EQ(body.pos[0], body.climbPoint[0]);
      EXPECT_LT(body.pos[0], u(24));
      EXPECT_EQ(body.pos[2], u(-2) + 40);
      EXPECT_EQ(body.vel[2], 0);
    }
  }
  ASSERT_GE(climbed, 0);
  walkTick(body, world, kWest, false);
  EXPECT_EQ(body.swimming, 0);
  EXPECT_EQ(body.onGround, 1);
}

TEST(WalkingBodyMove, AFastFallIntoWaterSplashesAndStops) {
  struct Case {
    int32_t vz;
    bool splash;
  };
  for (const Case c : {Case{-70000, true}, Case{-30000, false}}) {
    SCOPED_TRACE(c.vz);
    Collision world = harbour();
    Player body = bodyAt(40, 25, 0);
    body.pos[2] = -10240 + 1500;
    body.vel[2] = c.vz;
    body.onGround = 0;
    body.advance(&world, false);
    EXPECT_EQ(body.swimming, 1);
    EXPECT_EQ(body.splashed, c.splash ? 1 : 0);
    if (c.splash) {
      EXPECT_EQ(body.vel[2], 0);
    }
    body.advance(&world, false);
    EXPECT_EQ(body.splashed, 0);  // only for the tick of the fall
  }
}

// ---------------------------------------------------------------------------
// Without collision data, pushes

TEST(WalkingBodyMove, WithoutCollisionDataTheBodyFallsWithoutEnd) {
  for (Collision* world : {static_cast<Collision*>(nullptr), new Collision}) {
    Player body = bodyAt(25, 25, 0);
    body.vel[0] = 4096;
    body.advance(world, false);  // on the ground: no fall
    EXPECT_EQ(body.pos[0], u(25) + 136);
    EXPECT_EQ(body.vel[2], 0);
    body.onGround = 0;
    for (int tick = 0; tick < 3; ++tick) body.advance(world, false);
    // -7888 × 17 >> 9 = -262, then -15776 × 17 >> 9 = -524.
    EXPECT_EQ(body.pos[2], -786);
    EXPECT_EQ(body.vel[2], -3 * 7888);
    EXPECT_EQ(body.pos[0], u(25) + 4 * 136);
    delete world;
  }
}

TEST(WalkingBodyMove, AMovingObjectPushesOnlyWhenClosing) {
  struct Case {
    const char* name;
    int32_t vx, otherVx, push;
    int32_t wantVx;
    bool pushed;
  };
  const int normal[3] = {4096, 0, 0};
  const Case cases[] = {
      // r = -8192, k = -8192 × 4136 >> 12 = -8272: -8192 + 4096 + 8272.
      {"walking into it", -8192, 0, 4096, 4176, true},
      {"it runs into the body", 0, 8192, 4096, 12368, true},
      {"moving apart", 4096, 0, 4096, 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player body;
    body.vel[0] = c.vx;
    body.freeRadius = 5000;
    const int other[3] = {c.otherVx, 0, 0};
    body.dynamicContact(normal, other, c.push);
    EXPECT_EQ(body.vel[0], c.wantVx);
    EXPECT_EQ(body.freeRadius, c.pushed ? 0 : 5000);
  }
}

}  // namespace
