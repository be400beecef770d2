// Traffic driving: cruising speeds, braking, the free distance ahead, the
// stuck watch, leaving the rail and snapping back onto it, and cars driving
// a ring of roads with a stopped car and a signal on it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"
#include "road_plot.h"
#include "testkit/driving_props_writer.h"
#include "testkit/heap_count.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/population_writer.h"
#include "testkit/tempdir.h"

namespace {

constexpr int32_t kUnit = 4096;

Game& gameWithRoads(const testkit::RoadGraph& graph, unsigned seed = 5) {
  Game& game = TheGame();
  game.roads = RoadNetwork{};
  EXPECT_TRUE(game.roads.parse(graph.bytes()));
  game.localArea.roadLinks.clear();
  game.vehicles.clear();
  game.peds.peds.clear();
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = -5000 * kUnit;
  game.playerVehicle = -1;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.multiplayer.role = MultiplayerWorld::Off;
  game.traffic = Traffic{};
  game.tickCount = 0;
  RandInit(seed);
  return game;
}

Vehicle carAt(uint32_t id, int32_t x, int32_t y, short heading = 0) {
  Vehicle v;
  v.id = id;
  v.halfExt[0] = kUnit;
  v.halfExt[1] = 2 * kUnit;
  v.halfExt[2] = 3 * kUnit / 4;
  v.occupants[0] = 100 + int(id);
  v.lookAhead = 6 * kUnit;
  const int at[3] = {x, y, 0};
  v.placeUpright(at, heading);
  return v;
}

// A traffic car on the link a → b at a 4.12 fraction, moving at `speed`.
Vehicle& railCar(Game& game, uint32_t id, int a, int b, int fraction, int32_t speed) {
  Traffic::Driver driver;
  driver.spline.set(game.roads, a, b, fraction, 0, 1, false, -1);
  driver.speed = speed;
  driver.lastTick = int32_t(game.tickCount);
  int32_t pos[2], dir[2];
  driver.spline.getPosAndDir(game.roads, pos, dir);
  Vehicle v = carAt(id, 0, 0);
  v.placeOnRail(pos[0], pos[1], 0, dir, speed);
  game.vehicles.push_back(v);
  game.traffic.drivers[id] = driver;
  return game.vehicles.back();
}

TEST(TrafficSpeed, CruisingSpeedByRoadAndLane) {
  testkit::RoadGraph g;
  const int a = g.node(0, 0, 0), b = g.node(0, 100, 0);
  const int c = g.node(50, 0, 0, RoadNetwork::kTwoLanes), d = g.node(50, 100, 0, RoadNetwork::kTwoLanes);
  const int e = g.node(90, 0, 0, RoadNetwork::kTwoLanes | RoadNetwork::kSlow);
  const int f = g.node(90, 100, 0, RoadNetwork::kTwoLanes | RoadNetwork::kSlow);
  g.road(a, b).road(c, d).road(e, f);
  Game& game = gameWithRoads(g);
  struct Case {
    uint32_t id;
    int from, to, lane;
    int32_t speed;
  } cases[] = {
      {16, a, b, 0, 23862},  // one lane
      {16, c, d, 0, 47724},  // fast two-lane road, lane 0
      {16, c, d, 1, 59655},  // lane 1
      {21, a, b, 0, 23862 + 5 * 102},
      {16, e, f, 1, 23862},  // a slow road keeps the base speed
  };
  for (const Case& k : cases) {
    Traffic::Driver driver;
    driver.spline.set(game.roads, k.from, k.to, 1000, 0, 2, false, -1);
    driver.spline.targets[2].lane = uint8_t(k.lane);
    const Vehicle v = carAt(k.id, 0, 0);
    EXPECT_EQ(game.traffic.roadSpeed(game, v, driver), k.speed) << k.id << " " << k.from << " lane " << k.lane;
  }
}

TEST(TrafficSpeed, BrakingRuleAndMovingOff) {
  testkit::RoadGraph g;
  const int a = g.node(0, 0, 0), b = g.node(0, 1000, 0);
  g.road(a, b);
  Game& game = gameWithRoads(g);
  Vehicle v = carAt(0, 0, 0);  // cruising speed 23,862
  struct Case {
    int32_t speed, gap;
    bool blocked;
    int32_t expected;
  } cases[] = {
      {0x6000, 2048, true, 0},                // under a unit of room: stop at once
      {0x6000, 2 * kUnit, true, 24576 - 4896},  // m = -73,728: step -4,896
      {0x6000, 10 * kUnit, true, 24576 - 1230},  // m = -14,745: step capped at -1,230
      {1000, 2 * kUnit, true, 0},             // less than a step left: stop
      {-2000, 2 * kUnit, true, -770},         // reversing: towards 0
      {30000, 200 * kUnit, false, 30000 - 1230},  // above cruising speed, road clear
      {23862 + 500, 1000 * kUnit, false, 23862},  // within a step of cruising speed
      {2460, 1000 * kUnit, false, 3690},      // speeding up
      {23000, 1000 * kUnit, false, 23862},    // at most cruising speed
  };
  for (const Case& k : cases) {
    Traffic::Driver driver;
    driver.spline.set(game.roads, a, b, 100, 0, 1, false, -1);
    driver.speed = k.speed;
    v.gap = k.gap;
    v.blocked = k.blocked;
    EXPECT_EQ(game.traffic.forwardSpeed(game, v, driver), k.expected) << k.speed << " gap " << k.gap;
    EXPECT_EQ(driver.speed, k.expected);
    if (k.blocked) {
      EXPECT_GE(driver.hornTimer, 5);
      EXPECT_LE(driver.hornTimer, 14);
    } else {
      EXPECT_EQ(driver.hornTimer, 0);
    }
  }

  // A stopped car that was blocked waits for its pause draw; a pause of 3
  // moves it off on the third free tick.
  Traffic::Driver driver;
  driver.spline.set(game.roads, a, b, 100, 0, 1, false, -1);
  driver.speed = 0;
  v.gap = kUnit;
  v.blocked = 1;
  game.traffic.forwardSpeed(game, v, driver);
  EXPECT_EQ(driver.pauseTimer, 0);
  v.gap = 1000 * kUnit;
  v.blocked = 0;
  driver.pauseTimer = 3;
  EXPECT_EQ(game.traffic.forwardSpeed(game, v, driver), 0);
  EXPECT_EQ(game.traffic.forwardSpeed(game, v, driver), 0);
  EXPECT_EQ(game.traffic.forwardSpeed(game, v, driver), 1230);
}

TEST(TrafficProximity, StoppedCarsAheadAndWalkersBlock) {
  testkit::RoadGraph g;
  g.node(0, 0, 0);
  Game& game = gameWithRoads(g);
  // L = 6 units + 9,660 (bounding radius) = 34,236; E = 10,264.
  game.vehicles.push_back(carAt(1, 0, 0));
  game.vehicles.push_back(carAt(2, 0, 6 * kUnit));   // stopped, ahead
  game.vehicles.push_back(carAt(3, 0, -6 * kUnit));  // behind
  game.vehicles.push_back(carAt(4, 5 * kUnit, 40 * kUnit));
  game.traffic.proximity(game);
  // d = (0, -6 units + E); gap = 14,312 - 2 × 9,660.
  EXPECT_EQ(game.vehicles[0].gap, -5008);
  EXPECT_EQ(game.vehicles[0].blocked, 1);
  // The one ahead sees nothing ahead of it; the one behind sees car 1.
  EXPECT_EQ(game.vehicles[1].gap, 1000 * kUnit);
  EXPECT_EQ(game.vehicles[1].blocked, 0);
  EXPECT_EQ(game.vehicles[2].blocked, 1);

  // A fast car ahead that drives under physics does not block; on its rail it does.
  game.vehicles[1].vel[1] = 13 * kUnit;
  game.vehicles[1].physics = 1;
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].blocked, 0);
  game.vehicles[1].physics = 0;
  game.traffic.drivers[2] = Traffic::Driver{};
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].blocked, 1);
  // A car at the physics level looks at nothing.
  game.vehicles[0].physics = 1;
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].blocked, 0);
  game.vehicles[0].physics = 0;

  // A walker 4 units ahead: gap = 4 units - 9,660; beside the car's path
  // (more than a unit past its side) or high above it: nothing.
  game.vehicles.resize(1);
  Pedestrians::Ped ped;
  ped.body.pos[0] = 0;
  ped.body.pos[1] = 4 * kUnit;
  ped.body.pos[2] = 0;
  game.peds.peds.push_back(ped);
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].gap, 16384 - 9660);
  game.peds.peds[0].body.pos[0] = 2 * kUnit;
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].blocked, 0);
  game.peds.peds[0].body.pos[0] = 0;
  game.peds.peds[0].body.pos[2] = 6 * kUnit;
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].blocked, 0);
  // The player on foot counts like a walker.
  game.peds.peds.clear();
  game.player.pos[0] = 0;
  game.player.pos[1] = 3 * kUnit;
  game.player.pos[2] = 0;
  game.traffic.proximity(game);
  EXPECT_EQ(game.vehicles[0].gap, 12288 - 9660);
}

TEST(TrafficStuckWatch, StuckAfterFortySixTicksNearOnePoint) {
  testkit::RoadGraph g;
  g.node(0, 0, 0);
  Game& game = gameWithRoads(g);
  game.vehicles.push_back(carAt(1, 0, 0));
  Traffic::Driver& d = game.traffic.drivers[1];
  auto tick = [&](int32_t dy) {
    std::copy(game.vehicles[0].pos, game.vehicles[0].pos + 3, d.tickStart);
    d.watchArmed = 1;
    game.vehicles[0].pos[1] += dy;
    game.traffic.afterPhysics(game);
  };
  tick(2000);  // moved more than 0.3 units: no watch yet
  EXPECT_EQ(d.watchSet, 0);
  tick(100);
  EXPECT_EQ(d.watchSet, 1);
  EXPECT_EQ(d.stuckTicks, 1);
  for (int i = 0; i < 44; ++i) tick(10);
  EXPECT_EQ(d.stuckTicks, 45);
  EXPECT_EQ(d.stuck, 0);
  tick(10);
  EXPECT_EQ(d.stuck, 1);  // 46 ticks
  tick(kUnit);  // a unit away from the watch point: free again
  EXPECT_EQ(d.stuck, 0);
  EXPECT_EQ(d.watchSet, 0);
  tick(0);
  d.watchArmed = 0;
  game.traffic.afterPhysics(game);
  EXPECT_EQ(d.watchSet, 0);
  EXPECT_EQ(d.stuckTicks, 0);
}

TEST(TrafficRecords, DroppedWithTheirCarAndControlsOnlyWithARecord) {
  testkit::RoadGraph g;
  const int a = g.node(0, 0, 0), b = g.node(0, 300, 0);
  g.road(a, b);
  Game& game = gameWithRoads(g);
  railCar(game, 1, a, b, 100, 0).dead = 1;
  railCar(game, 2, a, b, 500, 0).occupants[0] = -1;
  railCar(game, 3, a, b, 900, 0);
  railCar(game, 4, a, b, 1300, 0);
  railCar(game, 5, a, b, 1700, 0);
  game.traffic.drivers[77] = Traffic::Driver{};  // its car is gone
  game.vehicles[3].sirenOn = 1;
  game.playerVehicle = 3;
  game.task.state = PlayerTask::TaskGetIn;
  game.task.vehicle = 4;
  game.traffic.update(game);
  ASSERT_EQ(game.traffic.drivers.size(), 1u);
  EXPECT_TRUE(game.traffic.drivers.contains(3));
  EXPECT_EQ(game.vehicles[3].sirenOn, 0);
  game.traffic.drivers[3].controls.throttle = 99;
  EXPECT_EQ(game.traffic.controls(3).throttle, 99);
  EXPECT_EQ(game.traffic.controls(4).throttle, 0);
  EXPECT_EQ(game.carControlsFor(game.vehicles[2]).throttle, 99);
}

TEST(TrafficRecords, DroppingMoreThanEverBeforeTakesNoHeap) {
  testkit::RoadGraph g;
  const int a = g.node(0, 0, 0), b = g.node(0, 300, 0);
  g.road(a, b);
  Game& game = gameWithRoads(g);
  for (uint32_t id = 1; id <= 30; ++id) railCar(game, id, a, b, 100 * int(id), 0);
  game.traffic.update(game);
  ASSERT_EQ(game.traffic.drivers.size(), 30u);
  const testkit::HeapCount heap;
  for (uint32_t id = 1; id <= 30; ++id) game.traffic.dropDriver(id);  // far cars removed at once
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_TRUE(game.traffic.drivers.empty());
}

testkit::Bytes drivingProps() { return testkit::driving_props_bin(testkit::DrivingPropsData::sample()); }

TEST(TrafficOffRail, DriveAwayFleesAndAnUnseenCarSnapsBack) {
  testkit::RoadGraph g;
  const int a = g.node(0, 0, 0), b = g.node(0, 300, 0), c = g.node(0, 600, 0), e = g.node(0, 900, 0);
  g.link(a, b).link(b, c).link(c, e).link(e, a);
  Game& game = gameWithRoads(g);
  testkit::TempDir dir;
  const auto path = dir.path() / "driving_props.bin";
  testkit::write_file(path, drivingProps());
  ASSERT_TRUE(game.traffic.drivingProps.load(path.string()));

  Vehicle stranger = carAt(9, 0, 0);
  EXPECT_FALSE(game.traffic.driveAway(game, stranger));

  // Knocked a unit and a half off its rail at the physics level, seen.
  Vehicle& car = railCar(game, 1, a, b, 400, 0x6000);
  const int32_t railX = car.pos[0];
  car.pos[0] += 6144;
  car.setToPhysics(true);
  car.visibility = 255;
  game.tickCount = 10;
  game.traffic.update(game);
  Traffic::Driver& d = game.traffic.drivers[1];
  EXPECT_EQ(d.offRail, 1);
  EXPECT_EQ(d.aimComputed, 1);
  EXPECT_EQ(d.aimReached, 0);  // the aim lies some units up the road
  EXPECT_EQ(d.watchArmed, 1);
  // Having driven there, it follows the road under physics while seen.
  game.vehicles[0].pos[0] = d.aim[0];
  game.vehicles[0].pos[1] = d.aim[1];
  game.tickCount = 11;
  game.traffic.update(game);
  EXPECT_EQ(d.aimReached, 1);
  EXPECT_EQ(d.maxSpeed, (23862 + 102) >> 12);
  EXPECT_EQ(game.vehicles[0].physics, 1);
  // Unseen on a straight road: back on the rail, standing.
  game.vehicles[0].visibility = 254;
  game.tickCount = 12;
  game.traffic.update(game);
  EXPECT_EQ(d.offRail, 0);
  EXPECT_EQ(game.vehicles[0].physics, 0);
  EXPECT_EQ(d.speed, 0);
  EXPECT_LT(std::abs(game.vehicles[0].pos[0] - railX), 2 * kUnit);  // in a lane of the road again
  EXPECT_EQ(game.vehicles[0].vel[0], 0);
  EXPECT_EQ(d.lastTick, 12);

  // Fleeing: limit 120 and it never snaps back by itself.
  EXPECT_TRUE(game.traffic.driveAway(game, game.vehicles[0]));
  EXPECT_EQ(game.vehicles[0].physics, 1);
  EXPECT_EQ(d.maxSpeed, 120);
  EXPECT_EQ(d.fleeing, 1);
  EXPECT_EQ(d.offRail, 1);
  for (uint32_t t = 13; t < 40; ++t) {
    game.tickCount = t;
    game.vehicles[0].visibility = 0;
    game.traffic.update(game);
  }
  EXPECT_EQ(d.offRail, 1);
  EXPECT_EQ(d.maxSpeed, 120);
  EXPECT_EQ(game.vehicles[0].physics, 1);
}

double units(int32_t v) { return v / double(kUnit); }

// A ring of one-way roads with a signal at its top-left corner, where a
// second way leads round to the start. A car drives up the left side,
// queues behind a stopped car, moves on when it is gone, and waits at the
// signal for its phase.
TEST(TrafficRing, FollowsTheRoadQueuesAndWaitsAtTheSignal) {
  testkit::RoadGraph g;
  const int n0 = g.node(0, 0, 0), n1 = g.node(0, 200, 0, RoadNetwork::kSignal);
  const int n2 = g.node(100, 200, 0), n3 = g.node(100, 0, 0);
  const int n4 = g.node(-100, 200, 0), n5 = g.node(-100, 0, 0);
  g.link(n0, n1).link(n1, n2).link(n2, n3).link(n3, n0).link(n1, n4).link(n4, n5).link(n5, n0);
  Game& game = gameWithRoads(g, 3);
  railCar(game, 1, n0, n1, 1640, 0x6000).visibility = 0;  // unseen: it never drives round the obstacle
  game.vehicles.push_back(carAt(50, 0, 100 * kUnit));     // a stopped car without a driver

  RoadPlot plot(-120, -20, 240, 2);
  plot.roads(game.roads);
  plot.dot(0, 100, {200, 0, 0});
  auto run = [&](uint32_t until) {
    while (game.tickCount < until) {
      ++game.tickCount;
      game.traffic.update(game);
      game.traffic.afterPhysics(game);
      const Vehicle& car = game.vehicles[0];
      if (game.tickCount % 4 == 0) plot.dot(units(car.pos[0]), units(car.pos[1]), {0, 0, 220});
    }
  };
  Traffic::Driver& driver = game.traffic.drivers[1];

  // Up the left side on the rail, and stopped behind the stopped car.
  run(300);
  const Vehicle& car = game.vehicles[0];
  EXPECT_EQ(car.pos[0], 0);
  EXPECT_EQ(driver.speed, 0);
  EXPECT_GT(units(car.pos[1]), 100 - 9);
  EXPECT_LT(units(car.pos[1]), 100 - 4);  // boxes 2 units long each way never overlap
  EXPECT_GT(driver.hornTimer, 0);
  const int32_t queued = car.pos[1];
  run(340);
  EXPECT_EQ(car.pos[1], queued);

  // The stopped car leaves: on to the signal, held in the phases that stop
  // the north-south approach (512..1023 of each 1024 ticks).
  game.vehicles.pop_back();
  run(1000);
  const RoadNetwork::NodeMeta meta = game.roads.meta(n1);
  const double stop = meta.width + 5;
  EXPECT_EQ(car.pos[0], 0);
  EXPECT_EQ(driver.speed, 0);
  const double short_ = 200 - units(car.pos[1]) - stop;
  EXPECT_GE(short_, 0.0);
  EXPECT_LE(short_, 8.0);
  const int32_t waiting = car.pos[1];
  run(1020);
  EXPECT_EQ(car.pos[1], waiting);

  // Released at 1024: through the junction and round one of the two ways.
  run(1300);
  EXPECT_GT(driver.speed, 0);
  EXPECT_NE(car.pos[0], 0);
  EXPECT_GT(units(car.pos[1]), 190);
  EXPECT_NEAR(std::abs(units(car.pos[0])), 40, 40);
  plot.save(testkit::screenshots_dir() / "traffic_ring.png");
}

}  // namespace
