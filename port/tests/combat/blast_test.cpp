// What one blast does to the player, peds and vehicles around it.
#include <gtest/gtest.h>

#include "combat_game.h"

namespace {

using namespace combattest;

// freshGame reuses one shared game, so TearDown empties it for the next test. SetUp reloads the
// table because a test may have loaded it with other damages.
class Blast : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loadWeapons()); }
  void TearDown() override { freshGame(); }

  // Strength 4096 is size 1.0 (U = 4096). With damage 100 that gives a 14-unit effect radius and a
  // 7-unit damage radius.
  static ExplosionBlast grenadeAt(std::array<int32_t, 3> at) {
    return ExplosionBlast(at.data(), 0, int16_t{4096}, kGrenadeDamage);
  }
};

TEST_F(Blast, ThePlayerOnFootIsHurtWithinReachAndLosesHisVehicleTask) {
  const struct {
    int32_t distance;
    int health;
  } cases[] = {{5 * U, 127 - 12}, {8 * U, 127}, {10 * U, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Game& game = freshGame({c.distance, 0, 0});
    // A player part way to a car door with enter/exit held shows whether the blast cancels the
    // task.
    game.task.state = PlayerTask::TaskWalkToDoor;
    game.task.vehicle = 0;
    game.enterExitPressed = true;
    game.affectBlast(grenadeAt({0, 0, 0}));
    EXPECT_EQ(game.player.health, c.health);
    const bool reached = c.distance < 10 * U;
    EXPECT_EQ(game.task.state, reached ? PlayerTask::TaskNone : PlayerTask::TaskWalkToDoor);
    EXPECT_EQ(game.task.vehicle, reached ? -1 : 0);
    EXPECT_EQ(game.enterExitPressed, !reached);
    EXPECT_EQ(game.player.reaction >= 0, reached) << "thrown by the blast";
  }
}

TEST_F(Blast, AKilledPlayerStartsTheDeathViewFromTheFootCamera) {
  Game& game = freshGame({U, 0, 0});
  game.player.health = 5;
  game.affectBlast(grenadeAt({0, 0, 0}));
  EXPECT_TRUE(game.player.dead);
  EXPECT_EQ(game.deathState.view.ticks, 0);
  EXPECT_EQ(game.deathState.view.started, 0);
}

TEST_F(Blast, PedsWithinTheEffectRadiusReactAndOnlyThoseWithinDamageRadiusAreHurt) {
  Game& game = freshGame({100 * U, 0, 0});
  addPed(game, 1, {5 * U, 0, 0});
  addPed(game, 2, {0, 12 * U, 0});
  addPed(game, 3, {15 * U, 0, 0});
  // Ped 4 sits on the centre but inside a vehicle, which keeps it unhurt.
  Pedestrians::Ped& riding = addPed(game, 4, {0, 0, 0});
  riding.vehicle = 9;
  // All peds start with the same default health, so the first one's value serves for each.
  const int before = game.peds.peds[0].body.health;
  game.affectBlast(grenadeAt({0, 0, 0}));
  const auto& peds = game.peds.peds;
  EXPECT_EQ(peds[0].body.health, before - 49);
  EXPECT_EQ(peds[1].body.health, before) << "12 units: pushed, not hurt";
  EXPECT_GE(peds[1].body.reaction, 0);
  EXPECT_EQ(peds[2].body.health, before);
  EXPECT_LT(peds[2].body.reaction, 0);
  EXPECT_EQ(peds[3].body.health, before) << "inside a vehicle";
}

// A rocket (weapon damage 100 gives 50 vehicle damage at the centre): 1.25 ×
// for other vehicles, 0.5 × for the player's; a wreck's blast 1.25 × for
// both.
TEST_F(Blast, VehiclesTakeTheirShareAndThePlayersNeverDropsBelowBurning) {
  const struct {
    int kind;
    int grenadeDamage;
    int playerHealth;
    int otherHealth;
  } cases[] = {{3, 100, 255 - 25, 255 - 62}, {4, 100, 255 - 62, 255 - 62}, {3, 1000, 30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", damage " << c.grenadeDamage);
    ASSERT_TRUE(loadWeapons(c.grenadeDamage));
    Game& game = freshGame({500 * U, 0, 0});
    addCar(game, {0, 0, 0});
    addCar(game, {0, 0, 0});
    // Vehicle 0 is the player's, with him hidden and seated inside, which selects the player's
    // share and its floor.
    game.playerVehicle = 0;
    game.vehicles[0].playerDriven = 1;
    game.player.hidden = game.player.seated = 1;
    if (c.grenadeDamage > 255) game.vehicles[1].playerDriven = 1;  // protected, yet destroyed by a blast
    game.affectBlast(ExplosionBlast(game.vehicles[0].pos, c.kind, int16_t{4096}, c.grenadeDamage));
    EXPECT_EQ(game.vehicles[0].health, c.playerHealth);
    EXPECT_EQ(game.vehicles[1].health, c.otherHealth);
    EXPECT_EQ(game.vehicles[1].dead, c.otherHealth == 0 ? 1 : 0);
    EXPECT_EQ(game.vehicles[1].playerDriven, c.grenadeDamage > 255 ? 1 : 0) << "the flag is restored";
  }
}

TEST_F(Blast, VehiclesArePushedAwayAndUpward) {
  Game& game = freshGame({500 * U, 0, 0});
  Vehicle& onCentre = addCar(game, {0, 0, 0});
  (void)onCentre;
  // On the x axis the 5-unit car gets no y push. The 40-unit car lies past the 14-unit push
  // radius.
  addCar(game, {5 * U, 0, 0});
  addCar(game, {40 * U, 0, 0});
  game.affectBlast(grenadeAt({0, 0, 0}));
  const auto& v = game.vehicles;
  EXPECT_GT(v[0].vel[2], 0) << "straight up, a small random tilt";
  EXPECT_GT(v[1].vel[0], 0);
  EXPECT_GT(v[1].vel[2], 0);
  EXPECT_EQ(v[1].vel[1], 0);
  EXPECT_EQ(v[2].vel[0], 0) << "out of reach";
  EXPECT_EQ(v[2].health, 255);
}

// A grenade pushes out to 14 units; a car whose body still reaches into
// that radius is left where it stands once its centre is past it.
TEST_F(Blast, CarsPastThePushRadiusAreNotPulledIn) {
  const struct {
    double units;
    bool pushed;
  } cases[] = {{12, true}, {13.9, true}, {14.5, false}, {16, false}, {16.5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    Game& game = freshGame({500 * U, 0, 0});
    addCar(game, {int32_t(c.units * U), 0, 0});
    game.affectBlast(grenadeAt({0, 0, 0}));
    const Vehicle& car = game.vehicles[0];
    if (c.pushed) {
      EXPECT_GT(car.vel[0], 0) << "outward";
      EXPECT_GT(car.vel[2], 0) << "upward";
    } else {
      EXPECT_EQ(std::vector<int32_t>(car.vel, car.vel + 3), std::vector<int32_t>(3, 0));
      EXPECT_EQ(std::vector<int32_t>(car.angVel, car.angVel + 3), std::vector<int32_t>(3, 0));
    }
  }
}

TEST_F(Blast, OnAMultiplayerClientOnlyThePlayerIsAffected) {
  Game& game = freshGame({5 * U, 0, 0});
  // On a client the ped and the car within range keep their health and speed. The player still
  // loses 12, as at 5 units in the first test.
  game.multiplayer.role = MultiplayerWorld::Client;
  addPed(game, 1, {0, 5 * U, 0});
  addCar(game, {0, -3 * U, 0});
  const int pedHealth = game.peds.peds[0].body.health;
  game.affectBlast(grenadeAt({0, 0, 0}));
  EXPECT_EQ(game.player.health, 127 - 12);
  EXPECT_EQ(game.peds.peds[0].body.health, pedHealth);
  EXPECT_EQ(game.vehicles[0].health, 255);
  EXPECT_EQ(game.vehicles[0].vel[2], 0);
}

TEST_F(Blast, ANegativeSizeAffectsNothing) {
  Game& game = freshGame({U, 0, 0});
  addPed(game, 1, {0, U, 0});
  addCar(game, {0, 0, 0});
  // A negative strength counts as zero and gives zero radii, so nothing is touched and the ped's
  // reaction stays negative.
  game.affectBlast(ExplosionBlast(game.vehicles[0].pos, 0, int16_t{-4096}, kGrenadeDamage));
  EXPECT_EQ(game.player.health, 127);
  EXPECT_LT(game.peds.peds[0].body.reaction, 0);
  EXPECT_EQ(game.vehicles[0].health, 255);
  EXPECT_EQ(game.vehicles[0].vel[2], 0);
}

}  // namespace
