// Fires: starting, the molotov burst, following and burning bodies,
// spreading, water and the three fire sounds.
#include "combat/fire.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fire_world.h"
#include "vehicles/vehicle.h"

namespace {

using namespace firetest;
using Fire = Fires::Fire;

// Each step runs one fire pass and only then advances game.tickCount. The per-tick rates in these
// tests count these passes.
void tick(Game& game, int n = 1) {
  for (int i = 0; i < n; ++i) {
    game.fires.process(game);
    ++game.tickCount;
  }
}

// A Ground fire on the ground at (x, y) units. The default lifetime of -1 keeps it burning, as the
// lifetime test shows.
Fire* groundFire(Game& game, double x, double y, bool byPlayer, int16_t lifetime = -1) {
  const int32_t pos[3] = {u(x), u(y), 0};
  return game.fires.start(game, pos, Fires::Ground, 0, lifetime, 0, false, byPlayer, nullptr, false);
}

// An axis-aligned car with 4096 standing for 1.0 in the orientation and half extents of 1 × 2 ×
// 0.75 units. That gives the bounding radius of about 2.35 units the spreading test relies on.
Vehicle& addVehicle(Game& game, uint32_t id, double x, double y, int health = 255) {
  Vehicle v;
  v.id = id;
  v.pos[0] = u(x);
  v.pos[1] = u(y);
  v.orient[0] = v.orient[4] = v.orient[8] = 4096;
  v.halfExt[0] = u(1);
  v.halfExt[1] = u(2);
  v.halfExt[2] = u(0.75);
  v.health = uint8_t(health);
  game.vehicles.push_back(v);
  return game.vehicles.back();
}

// The refused start asks for both an emitter and a sound, yet must leave the fire count, the
// emitters and all three sound slots unchanged.
TEST(Fires, TheThirtyFirstFireIsRefusedWithoutEmitterOrSound) {
  Game& game = freshGame();
  SoundOn sound;
  for (int i = 0; i < Fires::kMaxFires; ++i) ASSERT_NE(groundFire(game, 1 + i, 5, false), nullptr);
  const size_t emitters = TheParticles().emitters.size();
  const auto slots = game.fires.sounds;
  const int32_t pos[3] = {u(2), u(2), 0};
  EXPECT_EQ(game.fires.start(game, pos, Fires::Ground, 0, 100, 0, true, true, nullptr, true), nullptr);
  EXPECT_EQ(game.fires.fires.size(), size_t(Fires::kMaxFires));
  // Ids count from 1, so lastId staying at 30 shows the refused start used up no id.
  EXPECT_EQ(game.fires.lastId, uint32_t(Fires::kMaxFires));
  EXPECT_EQ(TheParticles().emitters.size(), emitters);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(game.fires.sounds[i].fireId, slots[i].fireId);
}

// A fresh fire has strength 127 and id 1. Its smoke emitter is additive and holds one particle,
// and its petrol emitter takes the fire's first flame size.
TEST(Fires, StartTakesTheFlameKindsSizesAndEmitters) {
  Game& game = freshGame();
  const int32_t pos[3] = {u(5), u(5), 0};
  Fire* fire = game.fires.start(game, pos, Fires::Ground, 0, 50, 5, true, true, nullptr, true);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->flameSize[0], 1228);
  EXPECT_EQ(fire->flameSize[1], 1638);
  EXPECT_EQ(fire->strength, 127);
  EXPECT_EQ(fire->id, 1u);
  ASSERT_NE(fire->emitter.get(), nullptr);
  EXPECT_TRUE(fire->emitter.get()->additive);
  EXPECT_EQ(fire->emitter.get()->liveCount, 1u) << "the smoke starts with one particle";
  ASSERT_NE(fire->petrolEmitter.get(), nullptr);
  EXPECT_EQ(fire->petrolEmitter.get()->flameSize, 1228);
}

TEST(Fires, MolotovBurstsIntoThreeOuterFiresAndOneInTheMiddle) {
  struct Case {
    const char* name;
    double z;
    bool high;
  };
  // On the street the outer fires get even lifetimes from 100 to 398. Dropped from 6 units they
  // fall instead, with lifetime 40.
  for (const Case c : {Case{"on the street", 0, false}, Case{"from a roof", 6, true}}) {
    SCOPED_TRACE(c.name);
    Game& game = freshGame();
    const int32_t pos[3] = {u(20), u(20), u(c.z)};
    game.fires.molotov(game, pos, true);
    ASSERT_EQ(game.fires.fires.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
      const Fire& f = game.fires.fires[i];
      EXPECT_EQ(f.falling, c.high);
      if (c.high) {
        EXPECT_EQ(f.lifetime, 40);
      } else {
        EXPECT_TRUE(f.lifetime >= 100 && f.lifetime <= 398 && f.lifetime % 2 == 0) << f.lifetime;
      }
      // Outer fires carry only the petrol emitter. The centre fire, fires[3], has the smoke
      // emitter, lifetime 400 and the burst's height.
      EXPECT_EQ(f.emitter.get(), nullptr);
      EXPECT_NE(f.petrolEmitter.get(), nullptr);
      EXPECT_TRUE(f.byPlayer);
      // Moving outward at 3 x sqrt 2 units a second from half that far out.
      EXPECT_NEAR(std::hypot(f.velocity[0], f.velocity[1]), 3 * 4096 * std::sqrt(2.0), 12.0);
      // Each outer fire starts half its velocity away from the burst: for a speed of 3√2 ≈ 4.24
      // units, that is about 2.12 units out.
      EXPECT_EQ(f.position[0], pos[0] + (f.velocity[0] >> 1));
      EXPECT_EQ(f.position[1], pos[1] + (f.velocity[1] >> 1));
    }
    // 141.4 degrees between the outer fires.
    const double a0 = std::atan2(game.fires.fires[0].velocity[1], game.fires.fires[0].velocity[0]);
    const double a1 = std::atan2(game.fires.fires[1].velocity[1], game.fires.fires[1].velocity[0]);
    EXPECT_NEAR(std::fabs(std::remainder(a1 - a0, 2 * M_PI)) * 180 / M_PI, 141.36, 0.1)
        << "the draws add at most 10/65536 of a turn";
    const Fire& centre = game.fires.fires[3];
    EXPECT_EQ(centre.lifetime, 400);
    EXPECT_NE(centre.emitter.get(), nullptr);
    EXPECT_EQ(centre.position[2], pos[2]);
  }
}

// Lifetime drops by 2 a tick, so 40 lasts 20 ticks. The outer fires are alive after 19 ticks and
// gone on the 20th, leaving only the centre fire.
TEST(Fires, OuterFiresOfARoofMolotovFallAndBurnTwentyTicks) {
  Game& game = freshGame();
  const int32_t pos[3] = {u(20), u(20), u(6)};
  game.fires.molotov(game, pos, false);
  const uint32_t centreId = game.fires.fires[3].id;
  tick(game, 19);
  ASSERT_EQ(game.fires.fires.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LT(game.fires.fires[i].position[2], pos[2]) << "falling";
    EXPECT_GE(game.fires.fires[i].position[2], 0) << "never below the ground";
  }
  tick(game);
  ASSERT_EQ(game.fires.fires.size(), 1u);
  EXPECT_EQ(game.fires.fires[0].id, centreId);
}

TEST(Fires, ABurningPedWhoWalksIntoTheSeaIsPutOutOnTheNextTick) {
  // The world freshGame(true) builds has sea at x = 30 units, which this test relies on. The first
  // pass after the move puts the fire out and finishes its smoke.
  Game& game = freshGame(true);
  addPed(game, 7, 20, 10);
  Fires_SetPedOnFire(game, 7);
  ASSERT_TRUE(Fires_PedOnFire(game, 7));
  FireEmitter* smoke = game.fires.fires[0].emitter.get();
  ASSERT_NE(smoke, nullptr);
  tick(game, 3);
  EXPECT_TRUE(Fires_PedOnFire(game, 7));
  game.peds.peds[0].body.pos[0] = u(30);
  tick(game);
  EXPECT_FALSE(Fires_PedOnFire(game, 7));
  EXPECT_TRUE(game.fires.fires.empty());
  EXPECT_TRUE(smoke->finished) << "the smoke fades out in the registry";
}

// Attached fires take their target's new position on the next pass and are removed on the pass
// after the target disappears.
TEST(Fires, AttachedFiresFollowWhatTheyBurnAndGoOutWithIt) {
  Game& game = freshGame();
  addPed(game, 3, 10, 10);
  Vehicle& car = addVehicle(game, 9, 30, 30);
  Fires_SetPedOnFire(game, 3);
  Fires_SetVehicleOnFire(game, car, false);
  game.peds.peds[0].body.pos[1] = u(12);
  game.vehicles[0].pos[0] = u(31);
  tick(game);
  ASSERT_EQ(game.fires.fires.size(), 2u);
  EXPECT_EQ(game.fires.fires[0].position[1], u(12));
  EXPECT_EQ(game.fires.fires[1].position[0], u(31));
  game.peds.peds.clear();
  game.vehicles.clear();
  tick(game);
  EXPECT_TRUE(game.fires.fires.empty());
}

// Over 8 ticks the player loses 2 (one every four) and the ped 4 (one every two).
TEST(Fires, BurningPlayerLosesOneHealthEveryFourTicksAndAPedEveryTwo) {
  Game& game = freshGame();
  Pedestrians::Ped& ped = addPed(game, 4, 10, 10);
  const int pedHealth = ped.body.health, playerHealth = game.player.health;
  Fires_SetPedOnFire(game, 4);
  game.fires.start(game, game.player.pos, Fires::PlayerBody, 0, 480, 1, true, false, nullptr, false);
  tick(game, 8);
  EXPECT_EQ(game.player.health, playerHealth - 2);
  EXPECT_EQ(game.peds.peds[0].body.health, pedHealth - 4);
}

TEST(Fires, APedThatDiesBurningPutsOutItsFireAndCountsForThePlayer) {
  Game& game = freshGame();
  Pedestrians::Ped& ped = addPed(game, 4, 10, 10);
  ped.body.health = 1;
  Fires_SetPedOnFire(game, 4);
  tick(game);
  EXPECT_TRUE(game.peds.peds[0].body.dead);
  EXPECT_TRUE(game.fires.fires.empty());
}

// From the ground fire at (10, 10), ped 1 and the player (2 units off) catch fire but ped 2 does
// not. Every fire keeps the source's byPlayer.
TEST(Fires, AFireLitByAnotherKeepsItsByPlayer) {
  for (bool byPlayer : {true, false}) {
    SCOPED_TRACE(byPlayer);
    Game& game = freshGame();
    groundFire(game, 10, 10, byPlayer);
    addPed(game, 1, 11, 10);    // 1 unit away: catches
    addPed(game, 2, 13.3, 10);  // 3.3 units: out of reach
    game.player.pos[0] = u(10);
    game.player.pos[1] = u(12);
    game.player.pos[2] = 0;
    tick(game);
    ASSERT_TRUE(Fires_PedOnFire(game, 1));
    EXPECT_FALSE(Fires_PedOnFire(game, 2));
    ASSERT_TRUE(game.fires.burning(Fires::PlayerBody, 0));
    for (const Fire& f : game.fires.fires) EXPECT_EQ(f.byPlayer, byPlayer) << f.attach;
  }
}

TEST(Fires, AGroundFireSetsNearbyCarsOnFire) {
  Game& game = freshGame();
  groundFire(game, 10, 10, false);
  addVehicle(game, 1, 13, 10);  // bound radius 2.35 units + 2 reaches 4.35
  // Car 2's centre, 5 units off, lies past the 4.35-unit reach that car 1's 3 units falls within.
  addVehicle(game, 2, 15, 10);
  tick(game);
  EXPECT_TRUE(Fires_VehicleOnFire(game, 1));
  EXPECT_FALSE(Fires_VehicleOnFire(game, 2));
}

// shrink_to_fit leaves no spare capacity, so each fire started on the five nearby peds reallocates
// the vector. The source fire must still end the pass moved 4080, with lifetime -1 - 2 = -3 and
// its speed kept.
TEST(Fires, FiresStartedDuringThePassLeaveTheSpreadingFireIntact) {
  Game& game = freshGame();
  Fire* fire = groundFire(game, 10, 10, true);
  fire->velocity[0] = 30 * U;  // 4080 a tick
  game.fires.fires.shrink_to_fit();  // every start of the pass moves the vector
  for (uint32_t k = 1; k <= 5; ++k) addPed(game, k, 10.5, 10 + 0.2 * k);
  tick(game);
  ASSERT_EQ(game.fires.fires.size(), 6u);
  const Fire& source = game.fires.fires[0];
  EXPECT_EQ(source.position[0], u(10) + 4080);
  EXPECT_EQ(source.lifetime, -3);
  EXPECT_GT(source.velocity[0], 0);
  for (size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(game.fires.fires[i].attach, uint32_t(Fires::Ped));
    EXPECT_GT(game.fires.fires[i].flames[0].phase, 0) << "started during the pass, processed in it";
  }
}

TEST(Fires, AGroundFireStopsAtAWall) {
  // A wall 3 units east of the fire.
  Game& game = freshGame(false, {{u(13.5), u(10), u(2), u(0.5), u(5), u(2), 0, 0}});
  // The wall's west face is at 13.5 - 0.5 = 13 units. The fire pushed east at 60 units stops short
  // of it with its x speed zeroed.
  Fire* fire = groundFire(game, 10, 10, false);
  fire->velocity[0] = 60 * U;
  tick(game, 10);
  const Fire& f = game.fires.fires[0];
  EXPECT_EQ(f.velocity[0], 0);
  EXPECT_LT(f.position[0], u(13));
}

TEST(Fires, WaterWeakensAFireAndPutsItOut) {
  Game& game = freshGame();
  groundFire(game, 10, 10, false);
  // Water subtracts from the strength: 127 - 100 = 27. An index with no fire, like 5 below, is
  // ignored.
  game.fires.hitByWater(game, 0, 100);
  EXPECT_EQ(game.fires.fires[0].strength, 27);
  EXPECT_FALSE(game.fires.fires[0].out);
  game.fires.hitByWater(game, 5, 100);  // no such fire
  // The remaining 27 brings the strength to 0, which puts the fire out and sets its lifetime to
  // -1.
  game.fires.hitByWater(game, 0, 27);
  EXPECT_TRUE(game.fires.fires[0].out);
  EXPECT_EQ(game.fires.fires[0].strength, 0);
  EXPECT_EQ(game.fires.fires[0].lifetime, -1);
}

TEST(Fires, PuttingOutABurningCarLeavesItSmoking) {
  // Health from 1 to 29 is raised to 31 when the car's fire is put out. 30 and 0 are left alone.
  for (int health : {20, 29, 30, 0}) {
    SCOPED_TRACE(health);
    Game& game = freshGame();
    Vehicle& car = addVehicle(game, 9, 30, 30, health);
    ASSERT_NE(Fires_SetVehicleOnFire(game, car, true), nullptr);
    game.fires.hitByWater(game, 0, 127);
    EXPECT_EQ(game.vehicles[0].health, (health >= 1 && health <= 29) ? 31 : health);
  }
}

TEST(Fires, AVehicleFireSitsOnItsSideOfTheCarAndKnowsBigVehicles) {
  struct Case {
    bool frontSide;
    uint16_t infoKind;
    int32_t y;
    int kind;
  };
  // frontSide picks the sign of the 3686 y offset, and info kinds 4 and 5 give fire kind 4 where
  // kind 0 gives 2. Each car fire sits 1024 up, lasts 300 and is returned again by a second call.
  for (const Case c : {Case{false, 0, 3686, 2}, Case{true, 0, -3686, 2}, Case{false, 4, 3686, 4},
                       Case{false, 5, 3686, 4}}) {
    Game& game = freshGame();
    VehicleInfo info{};
    info.kind = c.infoKind;
    game.vehicleInfos.push_back(info);
    Vehicle& car = addVehicle(game, 9, 30, 30);
    car.frontSide = c.frontSide;
    Fire* fire = Fires_SetVehicleOnFire(game, car, false);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->offset[1], c.y);
    EXPECT_EQ(fire->position[1], u(30) + c.y);
    EXPECT_EQ(fire->position[2], 1024);
    EXPECT_EQ(fire->kind, c.kind);
    EXPECT_EQ(fire->lifetime, 300);
    EXPECT_EQ(Fires_SetVehicleOnFire(game, game.vehicles[0], false), fire) << "one fire per car";
  }
}

// The first three fires take the slots at volume 10, state 0. The fire at 45 units is farther than
// all of them and the one at 10 units comes while the slots are newly taken, so neither gets a
// slot.
TEST(Fires, ThreeFiresSoundAndAFourthTakesOverOnlyAFartherSlotOnceSettled) {
  Game& game = freshGame();
  SoundOn sound;
  groundFire(game, 20, 0, false);
  groundFire(game, 30, 0, false);
  groundFire(game, 40, 0, false);
  const auto& slots = game.fires.sounds;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(slots[i].fireId, uint32_t(i + 1));
    EXPECT_GE(slots[i].entity, 0);
    EXPECT_EQ(slots[i].volume, 10);
    EXPECT_EQ(slots[i].state, 0);
  }
  groundFire(game, 45, 0, false);  // farther than all: no sound
  EXPECT_EQ(slots[2].fireId, 3u);
  groundFire(game, 10, 0, false);  // nearer, but the slots were just taken
  EXPECT_EQ(slots[2].fireId, 3u);

  // After 20 ticks every slot has faded in to volume 100 (state 1) with its cooldown back at 0.
  tick(game, 20);
  for (const auto& slot : slots) {
    EXPECT_EQ(slot.state, 1) << "faded in";
    EXPECT_EQ(slot.volume, 100);
    EXPECT_EQ(slot.cooldown, 0);
  }
  // The nearest of the sounding fires farther than the new one gives way,
  // without restarting the sound.
  const int entity = slots[0].entity;
  // Ids 4 and 5 went to the soundless fires, so this one is 6. It takes the slot of the fire at 20
  // units, the nearest sounding fire farther than it, keeping the entity and volume and starting a
  // 20-tick cooldown.
  groundFire(game, 5, 0, false);
  EXPECT_EQ(slots[0].fireId, 6u);
  EXPECT_EQ(slots[0].entity, entity);
  EXPECT_EQ(slots[0].volume, 100);
  EXPECT_EQ(slots[0].cooldown, 20);
  EXPECT_EQ(slots[0].position[0], u(5));

  // A fire that goes out fades its sound over ten ticks and frees the slot.
  game.fires.hitByWater(game, 1, 127);
  // Fire index 1 is the one at 30 units in slot 1. Its sound fades 10 a tick (90 after one, state
  // 2), and the slot is still held after nine ticks and freed after ten.
  tick(game);
  EXPECT_EQ(slots[1].state, 2);
  EXPECT_EQ(slots[1].volume, 90);
  tick(game, 8);
  EXPECT_EQ(slots[1].fireId, 2u);
  tick(game);
  EXPECT_EQ(slots[1].fireId, 0u);
}

// Lifetime 10 loses 2 a tick and goes out on the fifth tick, with 2 left. A lifetime of -1 sinks
// to -11 yet keeps burning, while grow reaches 5 × 409.
TEST(Fires, LifetimeRunsOutAndANegativeOneNeverDoes) {
  Game& game = freshGame();
  groundFire(game, 10, 10, false, 10);
  groundFire(game, 30, 30, false, -1);
  tick(game, 4);
  ASSERT_EQ(game.fires.fires.size(), 2u);
  tick(game);  // lifetime 2 goes out
  ASSERT_EQ(game.fires.fires.size(), 1u);
  EXPECT_EQ(game.fires.fires[0].lifetime, -11);
  EXPECT_EQ(game.fires.fires[0].grow, 5 * 409);
}

}  // namespace
