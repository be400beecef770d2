// The first mission's cutscene actors and cars on the game's own puppets
// and vehicles: cars driven to a point stop within 3 units, actors walk a
// fixed step a tick, shooters kill actors 0 and 1 only after their
// countdown, stepping out picks the car's side by seat, a moved car takes
// its driver along, and endScene leaves nothing of the scene behind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dova01_stage.h"
#include "game/game.h"
#include "story/dova01.h"

namespace {

using Ped = Pedestrians::Ped;

// One world unit in fixed point, so 3 * U is three units and the walking step of 384 is under a
// tenth of a unit.
constexpr int32_t U = 4096;

// Each test drives a new mission against the shared game instance; the stage is cleared with 2
// before a test and with 0 after it.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The case loops below call SetUp() again for every case, so each case gets a cleared stage
    // and a replaced mission instead of inheriting the previous one.
    dova01stage::clear(game, 2);
    mission = std::make_unique<DovA01>();
    // The mission reaches the game only through this pointer, so it must be set before any spawn,
    // drive or tick call.
    mission->game = &game;
  }
  void TearDown() override { dova01stage::clear(game, 0); }

  // Scene car `slot` of a new vehicle of `model` at (x, y).
  Vehicle& sceneCar(int slot, int32_t x, int32_t y, int model = 0) {
    const int32_t at[3] = {x, y, 0};
    const int index = game.spawnCar(model, at, 0, 0);
    EXPECT_GE(index, 0);
    // The slot is bound by vehicle id, not by index; tests later look the car up through that id.
    mission->cars[slot].vehicle = game.vehicles[size_t(index)].id;
    return game.vehicles[size_t(index)];
  }
  // Dereferences the lookup without a check, so the actor must still have a live puppet; the
  // removal case below never calls ped(0) after removing it.
  Ped& ped(int actor) { return *game.peds.find(mission->actors[actor].ped); }
  // Starts the scene driver and runs `ticks` ticks of the mission.
  void run(int ticks) {
    mission->sceneActive = true;
    // sceneStep counts as the first tick, so run(1) only runs sceneStep and run(2) adds one
    // mission tick.
    mission->sceneStep();
    for (int t = 1; t < ticks; ++t) mission->tick(game);
  }

  Game& game = TheGame();
  std::unique_ptr<DovA01> mission;
};

TEST_F(SceneTest, ActorsSpawnAtTheirCarDriversBoundToItOthersCarried) {
  const Vehicle& car = sceneCar(1, 30 * U, -7 * U);
  game.player.pos[0] = 5 * U;
  // Set beforehand to prove spawnActor clears the slot's old state.
  mission->actors[3].walking = true;  // the slot is reset first
  mission->spawnActor(3, 1, 0, 9, 70);
  mission->spawnActor(4, 1, 2, 9, 50);
  mission->spawnActor(5, -1, -1, 4, 50);
  const DovA01::SceneActor& driver = mission->actors[3];
  EXPECT_FALSE(driver.walking);
  EXPECT_EQ(driver.car, 1);
  EXPECT_EQ(driver.seat, 0);
  EXPECT_EQ(driver.aimSkill, 70);
  EXPECT_EQ(ped(3).body.pos[0], car.pos[0]);
  EXPECT_EQ(ped(3).body.pos[1], car.pos[1]);
  EXPECT_EQ(ped(3).body.colour0, 9u);
  // Seat 0 binds the puppet to the car with driveSeat 5, while seat 2 is only marked seated with
  // no driveVehicle.
  EXPECT_EQ(ped(3).driveSeat, 5);
  EXPECT_EQ(ped(3).driveVehicle, car.id);
  EXPECT_EQ(ped(3).body.seated, 1);
  EXPECT_EQ(ped(4).driveVehicle, 0u);
  EXPECT_EQ(ped(4).body.seated, 1);
  EXPECT_EQ(ped(5).body.pos[0], 5 * U);  // no car: at the player
}

TEST_F(SceneTest, CarsAreSteeredUntilCloserThanThreeUnitsThenHeld) {
  struct Case {
    const char* what;
    int32_t dx;
    bool arrives;
  };
  // The limit is strict: exactly 3 units still drives, while 12247 (2.99 * 4096, truncated)
  // arrives; at 16 units the squared distance 65536 * 65536 is 2^32, so the case fails if the
  // square is taken in 32 bits.
  const Case cases[] = {
      {"exactly 3 units", 3 * U, false},
      {"2.99 units", 12247, true},
      {"16 units, whose square wraps to 0 in 32 bits", 16 * U, false},
      {"beside it", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const Vehicle& car = sceneCar(0, 0, 0);
    const uint32_t id = car.id;
    mission->driveCar(0, c.dx, car.pos[1], 12);
    // driveCar switches the car's physics on at once, before any tick runs.
    EXPECT_EQ(car.physics, 1);
    run(1);
    EXPECT_EQ(mission->cars[0].driving, !c.arrives);
    ASSERT_EQ(game.carControls.count(id), 1u);
    const Vehicle::Controls held = game.carControls[id];
    if (!c.arrives) {
      EXPECT_EQ(held.handbrake, 0);
      continue;
    }
    // An arrived car is held with full reverse throttle, no steering and the handbrake on.
    EXPECT_EQ(held.throttle, -4096);
    EXPECT_EQ(held.steer, 0);
    EXPECT_EQ(held.handbrake, 1);
    // Arrived cars are not steered again.
    game.carControls[id].steer = 1234;
    mission->tick(game);
    EXPECT_EQ(game.carControls[id].steer, 1234);
  }
}

TEST_F(SceneTest, PassengersRideAtTheCarAndTheDriverIsLeftToTheCar) {
  Vehicle& car = sceneCar(0, 10 * U, 10 * U);
  mission->spawnActor(0, 0, 0, 1, 50);
  mission->spawnActor(1, 0, 1, 1, 50);
  // The car is moved under both actors; only the passenger in seat 1 is snapped to it on all three
  // axes and re-seated, while the seat 0 driver keeps its spawn drivePosition.
  car.pos[0] = 20 * U;
  car.pos[2] = 3 * U;
  ped(1).body.seated = 0;
  run(1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ped(1).body.pos[k], car.pos[k]);
    EXPECT_EQ(ped(1).drivePosition[k], car.pos[k]);
  }
  EXPECT_EQ(ped(1).body.seated, 1);
  EXPECT_EQ(ped(0).drivePosition[0], 10 * U);  // seat 0 rides through the game
}

TEST_F(SceneTest, ActorsWalkAFixedStepAndStopWithinIt) {
  struct Case {
    const char* what;
    int32_t dx, dy;
    bool dead;
    bool walking;
    int32_t step[2];
    int16_t heading;
  };
  // A target within 384 stops the walk with no step. At dx 385 a full step goes along +x with
  // heading 16383. For (3000, 4000) the distance is 5000, and the step 384 * 3000 / 5000 = 230.4
  // and 384 * 4000 / 5000 = 307.2 is truncated to (230, 307). A dead body keeps walking set but
  // does not move.
  const Case cases[] = {
      {"one step away", 384, 0, false, false, {0, 0}, 0},
      {"just farther", 385, 0, false, true, {384, 0}, 16383},
      {"diagonal", 3000, 4000, false, true, {230, 307}, 6711},
      {"dead", 3000, 4000, true, true, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    game.player.pos[0] = 40 * U;
    game.player.pos[1] = 8 * U;
    mission->spawnActor(2, -1, -1, 1, 50);
    Ped& p = ped(2);
    // Preset so that the stopped case shows velocity and gait being reset to 0.
    p.driveVelocity[0] = 77;
    p.driveGait = 1;
    p.body.dead = c.dead;
    mission->walkTo(2, 40 * U + c.dx, 8 * U + c.dy);
    run(1);
    EXPECT_EQ(mission->actors[2].walking, c.walking);
    EXPECT_EQ(p.drivePosition[0], 40 * U + c.step[0]);
    EXPECT_EQ(p.drivePosition[1], 8 * U + c.step[1]);
    if (c.dead) continue;
    // The velocity written is the step times 30.
    EXPECT_EQ(p.driveVelocity[0], c.step[0] * 30);
    EXPECT_EQ(p.driveVelocity[1], c.step[1] * 30);
    EXPECT_EQ(p.driveGait, c.walking ? 1 : 0);
    if (c.walking) {
      EXPECT_EQ(p.driveHeading, c.heading);
    }
  }
}

TEST_F(SceneTest, AWalkArrivesAtItsTargetAtWalkingPace) {
  mission->spawnActor(0, -1, -1, 1, 50);
  // The target is 3940. sceneStep and nine ticks take ten steps to 3840, and the tenth tick finds
  // 100 left, which is within one step, so it stops there.
  mission->walkTo(0, 10 * 384 + 100, 0);
  int ticks = 0;
  run(1);
  while (mission->actors[0].walking && ticks < 100) {
    mission->tick(game);
    ++ticks;
  }
  EXPECT_EQ(ticks, 10);  // ten full steps, then the remainder is within one
  EXPECT_EQ(ped(0).drivePosition[0], 10 * 384);
}

TEST_F(SceneTest, ShootersKillActorsZeroAndOneAfterTheirCountdownOnly) {
  struct Case {
    const char* what;
    int target;
    int aimSkill;
    int countdown;
    int diesOnTick;  // 0: never
  };
  // The countdown comes from the shooter's aim skill: 0 gives 40, 45 gives 28 and 100 gives 15.
  // The target dies on the tick the countdown names, but only actors 0 and 1 are killed.
  const Case cases[] = {
      {"actor 0, aim 45", 0, 45, 28, 28},
      {"actor 1, perfect aim", 1, 100, 15, 15},
      {"actor 1, no aim", 1, 0, 40, 40},
      {"actor 3 never dies", 3, 45, 28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    game.player.pos[0] = 10 * U;
    mission->spawnActor(c.target, -1, -1, 1, 50);
    // The shooter spawns 3 units on the +x side of the target, so it must face -x, which is
    // heading -16383.
    game.player.pos[0] = 13 * U;
    mission->spawnActor(5, -1, -1, 1, c.aimSkill);
    mission->shootAt(5, c.target);
    EXPECT_EQ(mission->actors[5].shotCountdown, c.countdown);
    mission->sceneActive = true;
    mission->sceneStep();
    int died = 0;
    for (int t = 1; t <= 60 && !died; ++t) {
      if (ped(c.target).driveDead) died = t;
      else mission->tick(game);
    }
    EXPECT_EQ(died, c.diesOnTick);
    EXPECT_EQ(ped(5).driveFiring, 1);
    EXPECT_EQ(ped(5).driveGait, 0);
    EXPECT_EQ(ped(5).driveHeading, -16383);  // facing -x
    if (c.target > 1) {
      // For a target that is never killed, the countdown is still at its starting value after 60
      // ticks.
      EXPECT_EQ(mission->actors[5].shotCountdown, c.countdown);
    }
  }
}

TEST_F(SceneTest, ShootingStopsWhenEitherBodyIsDeadOrTheTargetGone) {
  // The three cases are: target dead, shooter dead, and target puppet removed. Each one must clear
  // the target, stop firing and leave the countdown at 27, the value set for aim 50.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    SetUp();
    mission->spawnActor(0, -1, -1, 1, 50);
    mission->spawnActor(2, -1, -1, 1, 50);
    mission->shootAt(2, 0);
    if (which == 0) ped(0).body.dead = 1;
    if (which == 1) ped(2).body.dead = 1;
    if (which == 2) game.peds.removePuppet(game, mission->actors[0].ped);
    // Firing is forced on so the test shows sceneStep turning it off.
    ped(2).driveFiring = 1;
    run(1);
    EXPECT_EQ(mission->actors[2].targetSlot, -1);
    EXPECT_EQ(ped(2).driveFiring, 0);
    EXPECT_EQ(mission->actors[2].shotCountdown, 27);
  }
}

TEST_F(SceneTest, SteppingOutPutsSeatOneOnTheCarsRightTheOthersOnItsLeft) {
  for (int seat : {0, 1, 2}) {
    SCOPED_TRACE(seat);
    SetUp();
    Vehicle& car = sceneCar(0, 50 * U, 60 * U);
    mission->spawnActor(1, 0, seat, 1, 50);
    // A car turned 45 degrees: its right axis is (0.707, -0.707, 0.1).
    car.orient[0] = 2896;
    car.orient[1] = -2896;
    car.orient[2] = 410;
    mission->stepOut(1);
    const int32_t e = seat == 1 ? 1 : -1;
    EXPECT_EQ(ped(1).body.pos[0], car.pos[0] + e * 2 * 2896);
    EXPECT_EQ(ped(1).body.pos[1], car.pos[1] - e * 2 * 2896);
    EXPECT_EQ(ped(1).body.pos[2], car.pos[2] + e * 2 * 410);
    EXPECT_EQ(ped(1).drivePosition[0], ped(1).body.pos[0]);
    EXPECT_EQ(ped(1).drivePosition[1], ped(1).body.pos[1]);
    EXPECT_EQ(ped(1).driveVehicle, 0u);
    EXPECT_EQ(ped(1).body.seated, 0);
    EXPECT_EQ(mission->actors[1].car, -1);
    EXPECT_EQ(mission->actors[1].seat, -1);
  }
}

TEST_F(SceneTest, AMovedCarIsANewCarOfTheSameModelWithItsDriverInIt) {
  Vehicle& car = sceneCar(2, 0, 0, 1);
  const uint32_t oldId = car.id;
  mission->driveCar(2, 40 * U, 0, 10);
  mission->spawnActor(0, 2, 0, 1, 50);
  mission->spawnActor(1, 2, 1, 1, 50);
  // The cutscene seats the driver; the game puts it in the car.
  ped(0).driveSeat = 0;
  game.peds.puppetStep(game, ped(0));
  ASSERT_EQ(car.occupants[0], int32_t(mission->actors[0].ped));

  // Moving the car replaces it: the old id is gone and the slot takes a new vehicle of model 1 at
  // the new point. The new car is marked player-used, its driving is cleared and only the seat 0
  // actor is rebound to it.
  mission->moveCar(2, 100 * U, -20 * U, 16380);
  EXPECT_EQ(game.vehicleById(oldId), nullptr);
  ASSERT_EQ(game.vehicles.size(), 1u);
  const Vehicle& moved = game.vehicles[0];
  EXPECT_EQ(mission->cars[2].vehicle, moved.id);
  EXPECT_FALSE(mission->cars[2].driving);
  EXPECT_EQ(moved.model, 1);
  EXPECT_EQ(moved.pos[0], 100 * U);
  EXPECT_EQ(moved.pos[1], -20 * U);
  EXPECT_NEAR(moved.heading(), 16380, 8);
  EXPECT_EQ(moved.playerUsed, 1);
  EXPECT_EQ(ped(0).driveVehicle, moved.id);
  EXPECT_EQ(ped(1).driveVehicle, 0u);
  EXPECT_EQ(mission->actors[0].car, 2);

  // A car the game removed has no model to bring back: its slot is emptied
  // and its driver rides in nothing.
  mission->cars[2].driving = true;
  game.vehicles.clear();
  mission->moveCar(2, 0, 0, 0);
  EXPECT_TRUE(game.vehicles.empty());
  EXPECT_EQ(mission->cars[2].vehicle, 0u);
  EXPECT_FALSE(mission->cars[2].driving);
  EXPECT_EQ(ped(0).driveVehicle, 0u);
}

TEST_F(SceneTest, EndSceneLeavesNothingOfTheSceneBehind) {
  for (bool withScene : {true, false}) {
    SCOPED_TRACE(withScene ? "a scene" : "no scene");
    SetUp();
    // Not bound to any scene slot, so endScene must leave it in place.
    game.vehicles.emplace_back().id = 99;  // not the scene's
    game.scriptProps.resize(3);
    game.scriptProps[0].id = 3;
    game.scriptProps[1].id = 4;
    game.scriptProps[2].id = 5;
    game.scriptGoto.active = true;
    game.scriptGoto.hold = true;
    if (withScene) {
      // Both branches run, so endScene must also work when no scene actors, cars or orders exist.
      sceneCar(0, 0, 0);
      sceneCar(1, 9 * U, 0);
      mission->spawnActor(0, 0, 0, 1, 50);
      mission->spawnActor(4, 1, 1, 1, 50);
      mission->driveCar(0, 30 * U, 0, 10);
      mission->brakeCar(1);
      run(2);
    }
    mission->endScene();
    EXPECT_FALSE(mission->sceneActive);
    EXPECT_TRUE(game.peds.peds.empty());
    ASSERT_EQ(game.vehicles.size(), 1u);
    EXPECT_EQ(game.vehicles[0].id, 99u);
    EXPECT_TRUE(game.carControls.empty());
    EXPECT_TRUE(game.carOrders.empty());
    for (const DovA01::SceneActor& a : mission->actors) {
      EXPECT_EQ(a.ped, 0u);
      EXPECT_EQ(a.car, -1);
      // Every actor slot goes back to no puppet, no car and an aim skill of 50.
      EXPECT_EQ(a.aimSkill, 50);
    }
    for (const DovA01::SceneCar& c : mission->cars) EXPECT_EQ(c.vehicle, 0u);
    ASSERT_EQ(game.scriptProps.size(), 1u);
    // Of props 3, 4 and 5, only prop 5 survives endScene.
    EXPECT_EQ(game.scriptProps[0].id, 5);
    EXPECT_FALSE(game.scriptGoto.active);
    EXPECT_FALSE(game.scriptGoto.hold);
    // The driver stops at its next call.
    mission->tick(game);
    EXPECT_TRUE(mission->waits.empty());
  }
}

}  // namespace
