// Water jets: droplets, putting out fires, the drawn strip, and what a
// hydrant does to the bodies standing in it.
#include "combat/watercannon.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/fire.h"
#include "fire_world.h"

namespace {

using namespace firetest;

// Drives Fountain and WaterCannon one tick at a time with the firetest helpers (freshGame, u,
// addPed). A Fountain holds a WaterCannon, and tick runs the fountain, then the fire system, then
// advances tickCount. The tests count how many hits put out a fire and check how the jet length
// and drawn strip shrink when a droplet is stopped. They also cover when the nozzle splash starts,
// how droplets move step by step, and the velocities given to the player and to peds standing in a
// hydrant's jet.
constexpr int16_t kUp[3] = {0, 0, 8192};

// Counts the strip's vertices.
struct CountingSink : VertexSink {
  // Only vertex() counts anything, so the blocked strip below can be checked by its vertex total:
  // 3 returned, 6 vertices emitted.
  void begin(Primitive) override {}
  void colour(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void vertex(float, float, float, float, float) override { ++vertices; }
  void end() override {}
  int vertices = 0;
};

// A hydrant on the ground at (x, y) units spraying along dir, which defaults to straight up.
std::unique_ptr<Fountain> hydrantAt(double x, double y, const int16_t* dir = kUp) {
  const int32_t pos[3] = {u(x), u(y), 0};
  return std::make_unique<Fountain>(pos, dir);
}

// The fountain moves and tests its droplets before the fire system runs, and tickCount advances
// last so the next launch sees a new tick.
void tick(Game& game, Fountain& fountain) {
  fountain.process(game);
  game.fires.process(game);
  ++game.tickCount;
}

TEST(Fountain, PutsOutAFullStrengthFireInSixtyFourHitsTheYoungestDropletReachingNothing) {
  Game& game = freshGame();
  auto hydrant = hydrantAt(10, 10);
  const int32_t firePos[3] = {u(10.5), u(10), 0};
  game.fires.start(game, firePos, Fires::Ground, 0, -1, 0, false, false, nullptr, false);

  tick(game, *hydrant);
  ASSERT_EQ(game.fires.fires.size(), 1u);
  EXPECT_EQ(game.fires.fires[0].strength, 127) << "a droplet of age 1 reaches nothing";
  // Each later tick one droplet takes 2 strength: 63 hits leave 1 and the 64th removes the fire.
  int hits = 0;
  while (!game.fires.fires.empty() && hits < 100) {
    const int before = game.fires.fires[0].strength;
    tick(game, *hydrant);
    if (game.fires.fires.empty()) {
      ++hits;
      break;
    }
    EXPECT_EQ(game.fires.fires[0].strength, before - 2);
    ++hits;
  }
  EXPECT_EQ(hits, 64);
}

TEST(WaterCannon, AJetThatReachesAFireIsDrawnOnlyJustPastIt) {
  Game& game = freshGame();
  auto hydrant = hydrantAt(10, 10);
  CountingSink unblocked;
  for (int i = 0; i < 10; ++i) tick(game, *hydrant);
  // jetLength and the strip's returned count differ: 17 and 10 for an open jet, 3 and 3 once a
  // fire stops a droplet.
  EXPECT_EQ(hydrant->cannon.jetLength, 17);
  EXPECT_EQ(hydrant->cannon.emitStrip(unblocked, EffectSheet{}, WorldCamera{}, 0), 10);

  const int32_t firePos[3] = {u(10.5), u(10), 0};
  game.fires.start(game, firePos, Fires::Ground, 0, -1, 0, false, false, nullptr, false);
  tick(game, *hydrant);
  // The newest droplet is too young; the one before it (rank 1) hits.
  EXPECT_EQ(hydrant->cannon.jetLength, 3);
  CountingSink blocked;
  EXPECT_EQ(hydrant->cannon.emitStrip(blocked, EffectSheet{}, WorldCamera{}, 0), 3);
  // Twice the returned count, so each strip unit emits two vertices.
  EXPECT_EQ(blocked.vertices, 6);
}

TEST(WaterCannon, TheNozzleSplashStartsOnlyWhileTheJetIsNotBlocked) {
  Game& game = freshGame();
  WaterCannon cannon;
  cannon.flags = WaterCannon::kNozzleSplash;
  const int32_t nozzle[3] = {u(5), u(5), 0}, velocity[3] = {0, 0, 8192};
  // 15 starts no splash and 16 does, so 16 is the smallest jet length that counts as unblocked.
  cannon.jetLength = 15;
  cannon.input(nozzle, velocity, game.tickCount);
  EXPECT_EQ(cannon.splash, nullptr);
  cannon.jetLength = 16;
  cannon.input(nozzle, velocity, game.tickCount);
  ASSERT_NE(cannon.splash, nullptr);
  EXPECT_EQ(cannon.splash->liveCount, 1u);
}

TEST(WaterCannon, DropletsBoostOnTheirFirstStepThenSlowFallAndDie) {
  WaterCannon cannon;
  cannon.flags = WaterCannon::kBoost | WaterCannon::kGravity;
  // One unit a tick along +x, fast enough for kBoost.
  const int32_t nozzle[3] = {0, 0, 0}, velocity[3] = {4096, 0, 0};
  cannon.input(nozzle, velocity, 0);
  EXPECT_NE(cannon.soundKey, 0u);
  cannon.step();
  EXPECT_EQ(cannon.velocities[0][0], 8192) << "one more unit a tick along the flight";
  EXPECT_EQ(cannon.positions[0][0], 0) << "the first step does not move";
  EXPECT_EQ(cannon.ages[0], 2);
  cannon.step();
  // The second step scales x velocity by 3686/4096, moves by the new value, and gravity takes 267
  // from z.
  EXPECT_EQ(cannon.velocities[0][0], (8192 * 3686) >> 12);
  EXPECT_EQ(cannon.velocities[0][2], -267);
  EXPECT_EQ(cannon.positions[0][0], (8192 * 3686) >> 12);
  EXPECT_EQ(cannon.ages[0], 3);

  // A slow droplet is not boosted; one that falls below -10 units dies.
  WaterCannon slow;
  slow.flags = WaterCannon::kBoost;
  // creep is far under a unit a tick, so kBoost leaves it alone. deep starts at -9.9 units falling
  // half a unit a tick, so two steps take it past -10 and its age drops to 0.
  const int32_t creep[3] = {100, 0, 0}, deep[3] = {0, 0, u(-9.9)}, down[3] = {0, 0, -2048};
  slow.input(nozzle, creep, 0);
  EXPECT_EQ(slow.soundKey, cannon.soundKey + 1) << "one key counter for every cannon";
  slow.step();
  EXPECT_EQ(slow.velocities[0][0], 100);
  slow.input(deep, down, 1);
  slow.step();
  slow.step();
  EXPECT_EQ(slow.ages[1], 0);
}

TEST(Fountain, PushesBodiesStandingInItsJet) {
  struct Case {
    const char* name;
    double x;
    int16_t dirY;
    int32_t speed;  // of the body along x before
    bool pushed;
    int32_t want[3];
  };
  // A slow body 1 unit beside gets 0x7000 along x and four times the jet's z. One already moving
  // at 30000 keeps that speed with no lift. With a jet leaning 0x1C00 in y, the body gets four
  // times the jet's y and z and no push along x.
  const Case cases[] = {
      {"1 unit beside a hydrant: carried off", 11, 0, 0, true, {0x7000, 0x7000, 4 * 8192}},
      {"2.5 units beside: untouched", 12.5, 0, 0, false, {0, 0, 0}},
      {"a fast body keeps its speed", 11, 0, 30000, true, {30000, 0, 0}},
      {"a strong sideways jet throws along itself", 11, 0x1C00, 0, true, {0, 4 * 0x1C00, 4 * 8192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = freshGame();
    const int16_t dir[3] = {0, c.dirY, 8192};
    auto hydrant = hydrantAt(10, 10, dir);
    game.player.pos[0] = u(c.x);
    game.player.pos[1] = u(10);
    game.player.pos[2] = 0;
    game.player.vel[0] = c.speed;
    // Only process() runs, with no fire step or tick advance, so the velocities come from the jet
    // alone.
    hydrant->process(game);
    if (c.pushed) {
      EXPECT_EQ(game.player.vel[0], c.want[0]);
      EXPECT_EQ(game.player.vel[1], c.want[1]);
      EXPECT_EQ(game.player.vel[2], c.want[2]);
    } else {
      EXPECT_EQ(game.player.vel[0], c.speed);
      EXPECT_EQ(game.player.vel[2], 0);
    }
  }
}

TEST(Fountain, KnocksLivingPedsDownAndPushesDeadOnesWithoutAReaction) {
  Game& game = freshGame();
  auto hydrant = hydrantAt(10, 10);
  // Ped 1 stands 0.5 units east, the dead ped 0.5 units north, and ped 3 four units east, outside.
  addPed(game, 1, 10.5, 10);
  Pedestrians::Ped& dead = addPed(game, 2, 10, 10.5);
  dead.body.dead = 1;
  dead.deathTicks = 40;
  addPed(game, 3, 14, 10);  // outside
  hydrant->process(game);
  const auto& peds = game.peds.peds;
  EXPECT_EQ(peds[0].deathTicks, 0) << "knocked down";
  EXPECT_EQ(peds[0].rollTicks, -1);
  EXPECT_EQ(peds[0].body.vel[0], 0x7000);
  EXPECT_EQ(peds[1].deathTicks, 40);
  EXPECT_EQ(peds[1].body.vel[0], 0x7000) << "a dead body is still pushed";
  EXPECT_EQ(peds[2].body.vel[0], 0);
}

TEST(Fountain, TouchesAndJet) {
  const int32_t pos[3] = {u(10), u(10), u(2)};
  const int16_t dir[3] = {100, -200, 8192};
  Fountain f(pos, dir);
  EXPECT_EQ(f.cannon.flags, 0x1DF);
  EXPECT_EQ(f.cannon.colour, 0x7F39);
  const int32_t inside[3] = {u(11), u(10), u(12)}, beside[3] = {u(12), u(10), u(2)};
  // inside is 1 unit to the side and 10 units up. beside is 2 units to the side, where a radius of
  // 1 unit touches and 0.9 does not.
  EXPECT_TRUE(f.touches(inside, 0));
  EXPECT_FALSE(f.touches(beside, u(0.9)));
  EXPECT_TRUE(f.touches(beside, u(1)));
  int out[3];
  // jet scales each component of dir by the factor: 100 * 8 = 800, -200 * 8 = -1600, 8192 * 8 =
  // 65536.
  f.jet(out, 8);
  EXPECT_EQ(out[0], 800);
  EXPECT_EQ(out[1], -1600);
  EXPECT_EQ(out[2], 65536);
}

}  // namespace
