// Hits on a walking body: the damage percent, armour for the player only,
// double armour, the states that are immune, blasts, knocks, water jets and
// cars, and the reactions that follow until the body stands again.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "box_world.h"
#include "base/random.h"
#include "testkit/ped_sprites_writer.h"
#include "vehicles/player.h"
#include "vehicles/vehicle.h"
#include "world/pedsprites.h"

namespace {

using testkit::PedAnimationRecord;
using vehiclestest::u;

constexpr int kBase = 275;  // body model 1

int relA(const Player& p) { return p.animA - static_cast<int>(p.model) * kBase; }

// Every animation is a two-frame one-shot stepping a frame a tick; the
// thrown pairs have 12 frames so that their flight frames can repeat.
const PedSprites& sprites() {
  static const PedSprites loaded = [] {
    std::map<int, PedAnimationRecord> anims;
    for (int n = 0; n < PedSprites::kAnimations; ++n) anims[n] = PedAnimationRecord::simple(2, 256 * 32, true);
    for (int n : {44, 45, 46, 47}) anims[kBase + n] = PedAnimationRecord::simple(12, 256 * 32, true);
    PedSprites s;
    s.animTable = testkit::ped_anim_table(anims);
    return s;
  }();
  return loaded;
}

// Flat solid ground over cell (70, 50).
Collision flatGround() {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(1);
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

// ---------------------------------------------------------------------------
// Damage and armour

TEST(WalkingBodyDamage, PercentArmourAndDoubleArmour) {
  struct Case {
    const char* name;
    bool player;
    bool doubleArmour;
    int armour;
    unsigned scale;
    std::vector<int> hits;
    int health, armourLeft;
  };
  const Case cases[] = {
      {"pedestrian ignores armour", false, false, 50, 100, {30}, 97, 50},
      {"pedestrian, half damage, 1-point hit", false, false, 0, 50, {1}, 126, 0},
      {"player, half damage, 1-point hit goes to armour", true, false, 10, 50, {1}, 127, 9},
      {"player armour absorbs first", true, false, 20, 100, {30}, 117, 0},
      {"armour 127 and a 200-point hit", true, false, 127, 100, {200}, 54, 0},
      {"double armour halves a 3-point hit", true, true, 5, 100, {3}, 127, 4},
      {"double armour: every second 1-point hit", true, true, 0, 100, {1, 1, 1, 1}, 125, 0},
      {"double armour halves a big hit", true, true, 0, 100, {40}, 107, 0},
      {"double percent", true, false, 0, 200, {10}, 107, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player body;
    body.isPlayer = c.player;
    body.setArmour(unsigned(c.armour));
    body.setHasDoubleArmour(c.doubleArmour);
    body.setDamagePercentScale(c.scale);
    for (int hit : c.hits) EXPECT_FALSE(body.takeDamage(hit, false));
    EXPECT_EQ(body.health, c.health);
    EXPECT_EQ(body.armour, c.armourLeft);
  }
}

TEST(WalkingBodyDamage, DeathDropsTheBodyAndImmuneBodiesTakeNothing) {
  Player body;
  body.isPlayer = 0;
  EXPECT_TRUE(body.takeDamage(300, true));
  EXPECT_EQ(body.health, 0);
  EXPECT_EQ(body.dead, 1);
  EXPECT_EQ(body.reaction, 2);
  EXPECT_EQ(relA(body), 24);
  EXPECT_FALSE(body.takeDamage(5, false));  // dead: immune

  const int up[3] = {0, 0, 4096};
  for (auto immunity : {&Player::seated, &Player::atVehicle, &Player::puppet}) {
    Player other;
    other.*immunity = 1;
    EXPECT_FALSE(other.takeDamage(500, true));
    EXPECT_FALSE(other.explosionHit(500, up));
    EXPECT_FALSE(other.knockedOff(up));
    EXPECT_FALSE(other.waterHit(up));
    EXPECT_EQ(other.health, 127);
    EXPECT_EQ(other.reaction, -1);
  }

  // A hit while a reaction runs keeps that reaction.
  Player staggering;
  staggering.reactionPose(1);
  staggering.health = 3;
  EXPECT_TRUE(staggering.takeDamage(5, true));
  EXPECT_EQ(staggering.reaction, 1);
}

TEST(WalkingBodyDamage, LargeHitsAndPercentsAreClamped) {
  Player body;
  body.setDamagePercentScale(1000);
  EXPECT_EQ(body.damageScale, 255);
  body.isPlayer = 0;
  // INT_MAX × 255 needs 64 bits; wrapped in 32 it would be a small hit.
  EXPECT_TRUE(body.takeDamage(INT_MAX, false));
  EXPECT_EQ(body.health, 0);

  Player armoured;
  armoured.giveArmour(100);
  armoured.giveArmour(UINT_MAX);
  EXPECT_EQ(armoured.armour, 127);
  armoured.setArmour(1000);
  EXPECT_EQ(armoured.armour, 127);
}

TEST(WalkingBodyDamage, DamageLeftAfterArmour) {
  struct Case {
    const char* name;
    bool player, doubleArmour;
    int armour;
    unsigned scale, a;
    std::vector<int> results;  // of repeated calls
    int armourLeft;
  };
  const Case cases[] = {
      {"pedestrian", false, false, 50, 100, 30, {30}, 50},
      {"pedestrian, small hit", false, false, 0, 10, 1, {1}, 0},
      {"player through armour", true, false, 20, 100, 30, {10}, 0},
      {"double armour, small hits alternate", true, true, 0, 100, 1, {0, 1, 0}, 0},
      {"double armour halves", true, true, 0, 100, 30, {15}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player body;
    body.isPlayer = c.player;
    body.armour = c.armour;
    body.setHasDoubleArmour(c.doubleArmour);
    body.damageScale = uint8_t(c.scale);
    for (int want : c.results) EXPECT_EQ(body.fixDamageForArmour(c.a), want);
    EXPECT_EQ(body.armour, c.armourLeft);
    EXPECT_EQ(body.health, 127);  // it only reckons
  }

  Player body;
  body.armour = 10;
  EXPECT_EQ(body.reduceArmour(25), 15u);
  EXPECT_EQ(body.armour, 0);
  body.armour = 10;
  body.setHasDoubleArmour(true);
  EXPECT_EQ(body.reduceArmour(30), 5u);  // halved to 15
  EXPECT_EQ(body.reduceArmour(1), 0u);   // the toggle was clear
  EXPECT_EQ(body.armour, 0);
}

// ---------------------------------------------------------------------------
// Hits that start reactions

TEST(WalkingBodyDamage, ABlastThrowsTheBodyAlongIt) {
  Player body;  // facing north
  const int fromSouth[3] = {0, 4096, 0};
  EXPECT_TRUE(body.explosionHit(10, fromSouth));
  EXPECT_EQ(body.health, 117);
  EXPECT_EQ(body.reaction, 7);
  EXPECT_EQ(body.fallForward, 1);
  EXPECT_EQ(relA(body), 44);
  EXPECT_EQ(body.vel[0], 0);
  EXPECT_EQ(body.vel[1], 4096 * 40);
  EXPECT_EQ(body.vel[2], 81920);
  EXPECT_EQ(body.onGround, 0);
  EXPECT_EQ(body.airTicks, 1);
  // A second blast only costs health.
  EXPECT_FALSE(body.explosionHit(10, fromSouth));
  EXPECT_EQ(body.health, 107);

  Player back;
  const int fromNorth[3] = {0, -4096, 0};
  EXPECT_TRUE(back.explosionHit(0, fromNorth));
  EXPECT_EQ(back.fallForward, 0);
  EXPECT_EQ(relA(back), 46);
  EXPECT_NEAR(back.vel[1], -4096 * 40, 40);

  Player dying;
  dying.health = 5;
  EXPECT_TRUE(dying.explosionHit(10, fromSouth));
  EXPECT_EQ(dying.reaction, 2);  // drops where it stands
  EXPECT_EQ(relA(dying), 24);
  EXPECT_EQ(dying.vel[1], 0);
}

TEST(WalkingBodyDamage, KnockedOverAndWaterJets) {
  const int fromWest[3] = {4096, 0, 0};
  bool sawLift = false, sawFlat = false;
  for (unsigned seed = 0; seed < 40; ++seed) {
    RandInit(seed);
    const unsigned first = Rand16Critical(8);
    const unsigned lift = first == 0 ? Rand16Critical(15) : 0;
    const unsigned after = Rand16Critical(0);
    RandInit(seed);
    Player body;
    ASSERT_TRUE(body.knockedOff(fromWest));
    EXPECT_EQ(Rand16Critical(0), after);  // the second draw only when the first is 0
    EXPECT_EQ(body.vel[0], 4096 * 20);
    EXPECT_EQ(body.vel[2], int32_t(lift) * 4096);
    EXPECT_EQ(body.reaction, 6);
    EXPECT_EQ(relA(body), 42);  // facing north, pushed east: falls backward
    EXPECT_EQ(body.health, 126);
    (first == 0 ? sawLift : sawFlat) = true;
  }
  EXPECT_TRUE(sawLift);
  EXPECT_TRUE(sawFlat);

  Player reacting;
  reacting.reactionPose(14);
  EXPECT_FALSE(reacting.knockedOff(fromWest));
  EXPECT_EQ(reacting.health, 126);
  EXPECT_EQ(reacting.reaction, 14);

  Player wet;
  const int fromSouth[3] = {0, 4096, 0};
  EXPECT_TRUE(wet.waterHit(fromSouth));
  EXPECT_EQ(wet.reaction, 14);
  EXPECT_EQ(relA(wet), 50);
  EXPECT_EQ(wet.pos[2], 8192);
  EXPECT_EQ(wet.health, 127);
  EXPECT_FALSE(wet.waterHit(fromSouth));  // nothing while a reaction runs
  EXPECT_EQ(wet.pos[2], 8192);
}

// A car at the origin facing north, 1 unit half wide and 2.2 half long.
Vehicle carAt(int32_t speedY) {
  Vehicle car;
  car.orient[0] = car.orient[4] = car.orient[8] = 4096;
  car.halfExt[0] = u(1);
  car.halfExt[1] = u(2.2);
  car.halfExt[2] = u(0.75);
  car.vel[1] = speedY;
  return car;
}

TEST(WalkingBodyDamage, CarsLiftOrKillByTheirSpeed) {
  struct Case {
    const char* name;
    double pedX, pedY;
    double speed;  // units/s, north
    bool soft;
    bool reacts;
    int health, reaction, pairA;
    int32_t z, vy;
  };
  const Case cases[] = {
      {"30 units/s kills", 0, 3, 30, false, true, 0, 2, 24, 0, 0},
      {"30 units/s, soft", 0, 3, 30, true, true, 112, 7, 44, 0, 163840},
      {"20 units/s lifts", 0, 3, 20, false, true, 117, 14, 50, 8192, 0},
      {"12 units/s", 0, 3, 12, false, true, 121, 14, 50, 8192, 0},
      {"8 units/s does nothing", 0, 3, 8, false, false, 127, -1, -1 - kBase, 0, 0},
      {"beside the car", 1.5, 3, 30, false, false, 127, -1, -1 - kBase, 0, 0},
      {"behind it", 0, -3, 30, false, false, 127, -1, -1 - kBase, 0, 0},
      {"along a flank", 0.9, 0, 30, false, false, 127, -1, -1 - kBase, 0, 0},
      {"reversing onto it", 0, -3, -20, false, true, 117, 14, 48, 8192, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vehicle car = carAt(u(c.speed));
    Player ped;
    ped.isPlayer = 0;
    ped.pos[0] = u(c.pedX);
    ped.pos[1] = u(c.pedY);
    ped.pos[2] = 0;
    const int direction[3] = {0, c.speed >= 0 ? 4096 : -4096, 0};
    EXPECT_EQ(ped.vehicleImpact(car, direction, c.soft), c.reacts);
    EXPECT_EQ(ped.health, c.health);
    EXPECT_EQ(ped.reaction, c.reaction);
    EXPECT_EQ(relA(ped), c.pairA);
    EXPECT_EQ(ped.pos[2], c.z);
    EXPECT_EQ(ped.vel[1], c.vy);
    if (c.reacts && ped.health > 0) {
      EXPECT_EQ(ped.onGround, 0);
    }
  }

  // A second car hits a reacting body: damage, no new reaction.
  Player ped;
  const int north[3] = {0, 4096, 0};
  ped.pos[0] = 0;
  ped.pos[1] = u(3);
  ASSERT_TRUE(ped.vehicleImpact(carAt(u(20)), north, false));
  EXPECT_FALSE(ped.vehicleImpact(carAt(u(20)), north, false));
  EXPECT_EQ(ped.health, 107);
  EXPECT_EQ(ped.reaction, 14);
}

// ---------------------------------------------------------------------------
// Reactions

// Steps a body's reaction and move as the tick does, recording each new kind
// and the ticks on which the reaction reported a thrown-back landing.
struct ReactionRun {
  std::vector<int> kinds;
  std::vector<int> thrownBackKinds;
};
ReactionRun runReaction(Player& body, Collision& world, int ticks, bool heldDown = false) {
  ReactionRun run;
  run.kinds.push_back(body.reaction);
  for (int tick = 0; tick < ticks && body.reaction >= 0; ++tick) {
    const int kind = body.reaction;
    if (body.actReaction(&sprites(), heldDown)) run.thrownBackKinds.push_back(kind);
    body.advance(&world, false);
    if (body.reaction != run.kinds.back()) run.kinds.push_back(body.reaction);
  }
  return run;
}

TEST(WalkingBodyDamage, AThrownBodyLandsLiesGetsUpAndStaggers) {
  // The player's ground probe keeps it within reach of the ground, so only
  // the pedestrian really flies; both go through the same reactions.
  for (bool player : {false, true}) {
    SCOPED_TRACE(player ? "player" : "pedestrian");
    Collision world = flatGround();
    Player body;
    body.isPlayer = player;
    body.pos[0] = u(25);
    body.pos[1] = u(5);
    const int fromSouth[3] = {0, 4096, 0};
    ASSERT_TRUE(body.explosionHit(10, fromSouth));
    const ReactionRun run = runReaction(body, world, 400);
    EXPECT_EQ(run.kinds, (std::vector<int>{7, 2, 5, 1, -1}));
    // Thrown back on landing (and on lying down), and once at the end of the stagger.
    ASSERT_GE(run.thrownBackKinds.size(), 2u);
    EXPECT_EQ(run.thrownBackKinds.front(), 7);
    EXPECT_EQ(run.thrownBackKinds.back(), 1);
    EXPECT_EQ(body.animA, -1);
    EXPECT_EQ(body.gait, 0);
    EXPECT_EQ(body.vel[0], 0);
    EXPECT_EQ(body.vel[1], 0);  // the slide and the brakes stopped it
    EXPECT_GT(body.pos[1], u(player ? 10 : 20));
    EXPECT_LT(body.pos[1], u(45));
  }
}

TEST(WalkingBodyDamage, ABodyUnderACarStaysDown) {
  Collision world = flatGround();
  Player body;
  body.pos[0] = u(25);
  body.pos[1] = u(25);
  body.reactionPose(2);
  EXPECT_EQ(relA(body), 24);
  const ReactionRun held = runReaction(body, world, 200, true);
  EXPECT_EQ(held.kinds, (std::vector<int>{2}));
  EXPECT_EQ(body.reactionTicks, 200);
  // The car has gone: the next tick starts getting up.
  body.actReaction(&sprites(), false);
  EXPECT_EQ(body.reaction, 5);
  EXPECT_EQ(relA(body), 28);

  // Not before 30 ticks of lying.
  Player fresh;
  fresh.reactionPose(2);
  for (int tick = 0; tick < 29; ++tick) fresh.actReaction(&sprites(), false);
  EXPECT_EQ(fresh.reaction, 2);
  fresh.actReaction(&sprites(), false);
  EXPECT_EQ(fresh.reaction, 5);
}

TEST(WalkingBodyDamage, ABodyThatDiesGettingUpLiesDownForGood) {
  Player body;
  body.reactionPose(5);
  body.dead = 1;
  body.vel[0] = 40960;
  body.actReaction(nullptr, false);  // without sprites every pair is finished
  EXPECT_EQ(body.reaction, 2);
  EXPECT_EQ(body.vel[0], 40960 - 2720);  // lying bodies brake
  for (int tick = 0; tick < 100; ++tick) body.actReaction(nullptr, false);
  EXPECT_EQ(body.reaction, 2);
  EXPECT_EQ(body.vel[0], 0);
}

TEST(WalkingBodyDamage, SlidingBodiesDragByGroundAndAir) {
  struct Case {
    const char* name;
    bool onGround;
    int32_t vx, want;
  };
  // v² >> 12 = 409600; × 17 >> 9 = 13600; × 40 >> 12 = 132 on the ground,
  // × 4 >> 12 = 13, raised to 40, in the air.
  const Case cases[] = {
      {"on the ground", true, 40960, (40960 * (4096 - 132)) >> 12},
      {"in the air", false, 40960, (40960 * (4096 - 40)) >> 12},
      {"slow bodies stop", true, 2047, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player body;
    body.reactionPose(6);
    body.onGround = c.onGround;
    body.vel[0] = c.vx;
    body.actReaction(&sprites(), false);  // first tick: not yet finished, slides
    EXPECT_EQ(body.reaction, 6);
    EXPECT_EQ(body.vel[0], c.want);
  }
}

TEST(WalkingBodyDamage, ResetsClearTheReactionAndTheDamage) {
  Player body;
  body.takeDamage(200, true);
  body.setArmour(50);
  body.setHasDoubleArmour(true);
  body.setDamagePercentScale(30);
  body.resetDamageState();
  EXPECT_EQ(body.health, 127);
  EXPECT_EQ(body.armour, 0);
  EXPECT_EQ(body.doubleArmour, 0);
  EXPECT_EQ(body.damageScale, 100);
  EXPECT_EQ(body.dead, 0);
  EXPECT_EQ(body.reaction, -1);
  EXPECT_EQ(body.animA, -1);
}

}  // namespace
