// Police cars in pursuit: when they join and leave a chase, where they drive
// around the player, and how they stop to let the officer out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"
#include "../vehicles/drive_fixture.h"
#include "testkit/driving_props_writer.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr uint32_t kCopCar = 1;
constexpr uint32_t kPlayerCar = 2;
constexpr uint32_t kCopKey = 500;

// The sample pursuit offsets: slot s lies (s % 5 - 2) × 4 units to the side
// and (s / 5 - 1) × 12 units ahead of the target.
int32_t sideOf(int slot) { return (slot % 5 - 2) * 4 * kUnit; }
int32_t aheadOf(int slot) { return (slot / 5 - 1) * 12 * kUnit; }

void loadProps(Game& game, const testkit::DrivingPropsData& props) {
  testkit::TempDir dir("zoq-pursuit");
  EXPECT_TRUE(game.traffic.drivingProps.load(dir.write("driving_props.bin", testkit::driving_props_bin(props)).string()));
}

// A game with the player on foot at the origin facing +y, wanted at
// `level`, and a police car with its officer at (x, y).
Game& chase(int level, int32_t x, int32_t y, int pursuitVersion = 3) {
  Game& game = TheGame();
  game.vehicles.clear();
  game.peds.peds.clear();
  game.traffic = Traffic{};
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  game.playerVehicle = -1;
  game.arrest = {};
  game.tickCount = 100;
  game.wanted.tables = WantedTables{};
  game.wanted.reset();
  game.wanted.loaded = false;  // the level is what the test sets
  game.wanted.level = level;
  RandInit(7);

  testkit::DrivingPropsData props = testkit::DrivingPropsData::sample();
  props.version = pursuitVersion;
  loadProps(game, props);

  Vehicle car;
  car.id = kCopCar;
  car.model = 18;
  car.modelFlags = 1;  // it has a siren
  car.halfExt[0] = kUnit;
  car.halfExt[1] = 2 * kUnit;
  car.halfExt[2] = 3 * kUnit / 4;
  car.occupants[0] = int32_t(kCopKey);
  const int at[3] = {x, y, 0};
  car.placeUpright(at, 0);
  game.vehicles.push_back(car);

  Pedestrians::Ped cop;
  cop.key = kCopKey;
  cop.type = 10;
  cop.vehicle = kCopCar;
  cop.seat = 0;
  game.peds.peds.push_back(cop);

  Traffic::Driver driver;
  driver.police = 1;
  game.traffic.drivers[kCopCar] = driver;
  return game;
}

Vehicle& copCar(Game& game) { return game.vehicles[0]; }
Traffic::Driver& copDriver(Game& game) { return game.traffic.drivers[kCopCar]; }
Pedestrians::Ped& cop(Game& game) { return game.peds.peds[0]; }
bool enforce(Game& game) { return game.traffic.enforce(game, copCar(game), copDriver(game)); }

// Puts the player in a car at (x, y) heading +y (up-side down when flipped).
Vehicle& playerCar(Game& game, int32_t x, int32_t y, int32_t speed = 0, bool flipped = false) {
  Vehicle car;
  car.id = kPlayerCar;
  car.halfExt[0] = kUnit;
  car.halfExt[1] = 2 * kUnit;
  car.halfExt[2] = 3 * kUnit / 4;
  car.occupants[0] = -2;
  const int at[3] = {x, y, 0};
  car.placeUpright(at, 0);
  if (flipped) {
    for (int i = 6; i < 9; ++i) car.orient[i] = int16_t(-car.orient[i]);
  }
  car.vel[1] = speed;
  game.vehicles.push_back(car);
  game.playerVehicle = int32_t(game.vehicles.size() - 1);
  return game.vehicles.back();
}

TEST(PolicePursuit, AtOneStarOnlyANearCarJoinsAndThenStays) {
  const struct {
    int level;
    int32_t distance;
    bool pursues;
  } cases[] = {{1, 25 * kUnit, false}, {1, 15 * kUnit, true}, {2, 60 * kUnit, true}, {0, 15 * kUnit, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.distance / kUnit);
    Game& game = chase(c.level, 0, -c.distance);
    playerCar(game, 0, 0, 20 * kUnit);
    EXPECT_EQ(enforce(game), c.pursues);
    EXPECT_EQ(copDriver(game).pursuit.pursuing, c.pursues);
    EXPECT_EQ(copCar(game).inPursuit, c.pursues);
    EXPECT_EQ(copCar(game).sirenOn, c.pursues);
    EXPECT_EQ(cop(game).policeActive, c.pursues);
    EXPECT_EQ(copDriver(game).offRail, c.pursues);
    EXPECT_EQ(copCar(game).physics, c.pursues);
    if (!c.pursues) continue;
    // The player drives off: the chase goes on beyond the joining range.
    game.vehicles[1].pos[1] = 80 * kUnit;
    EXPECT_TRUE(enforce(game));
    EXPECT_EQ(copDriver(game).pursuit.pursuing, 1);
    EXPECT_GT(copDriver(game).controls.throttle, 0);  // after the player
  }
}

TEST(PolicePursuit, ModelSevenChasesWithoutSirenAndNoPursuitTablesNoChase) {
  Game& game = chase(2, 0, -30 * kUnit);
  copCar(game).model = 7;
  EXPECT_TRUE(enforce(game));
  EXPECT_EQ(copCar(game).sirenOn, 0);
  EXPECT_EQ(copCar(game).inPursuit, 1);

  Game& old = chase(3, 0, -30 * kUnit, 2);  // driving_props.bin without its pursuit part
  EXPECT_FALSE(old.traffic.drivingProps.pursuitLoaded);
  EXPECT_FALSE(enforce(old));
  EXPECT_EQ(copDriver(old).pursuit.pursuing, 0);

  Game& plain = chase(3, 0, -30 * kUnit);
  copDriver(plain).police = 0;  // a car not generated as police
  EXPECT_FALSE(enforce(plain));
}

TEST(PolicePursuit, EndsWhenTheLevelDropsOrTheDriverIsGone) {
  const struct {
    const char* what;
    void (*change)(Game&);
    int policeActive;  // a dead officer is no longer its car's driver
  } cases[] = {
      {"level 0", [](Game& g) { g.wanted.level = 0; }, 0},
      {"grace", [](Game& g) { g.wanted.crimeState = WantedManager::kNoCrime; }, 0},
      {"officer dead", [](Game& g) { cop(g).body.dead = 1; }, 1},
      {"player dead", [](Game& g) { g.player.dead = 1; }, 0},
      {"arrested", [](Game& g) { g.arrest.busted = 1; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = chase(2, 0, -30 * kUnit);
    copDriver(game).speed = 0;
    ASSERT_TRUE(enforce(game));
    c.change(game);
    EXPECT_FALSE(enforce(game));
    const Traffic::Driver::Pursuit& p = copDriver(game).pursuit;
    EXPECT_EQ(p.pursuing + p.leftCar + p.started + p.slotTimer, 0);
    EXPECT_EQ(p.goalSlot, 8);
    EXPECT_EQ(p.slot, 8);
    EXPECT_EQ(copCar(game).sirenOn, 0);
    EXPECT_EQ(copCar(game).inPursuit, 0);
    EXPECT_EQ(cop(game).policeActive, c.policeActive);
    EXPECT_EQ(copDriver(game).offRail, 0);              // back to ordinary driving
    EXPECT_EQ(copDriver(game).speed, 50 * kUnit);       // the after-pursuit speed of the tables
  }
}

TEST(PolicePursuit, StopsNearAHelplessPlayerAndLetsTheOfficerOut) {
  const struct {
    const char* what;
    bool onFoot;
    int32_t speed;
    int health;
    bool flipped;
    int32_t distance;
    bool stops;
  } cases[] = {
      {"on foot within 10 units", true, 0, 255, false, 9 * kUnit, true},
      {"on foot farther", true, 0, 255, false, 30 * kUnit, false},
      {"in a standing car", false, 0, 255, false, 9 * kUnit, true},
      {"in a moving car", false, 8 * kUnit, 255, false, 9 * kUnit, false},
      {"in a wreck", false, 8 * kUnit, 19, false, 9 * kUnit, true},
      {"in an overturned car", false, 8 * kUnit, 255, true, 9 * kUnit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = chase(2, 0, -c.distance);
    if (!c.onFoot) playerCar(game, 0, 0, c.speed, c.flipped).health = uint8_t(c.health);
    copCar(game).vel[1] = 6 * kUnit;  // coming in at 6 units/s
    ASSERT_TRUE(enforce(game));
    if (!c.stops) {
      EXPECT_EQ(copDriver(game).pursuit.started, 1);  // chasing its position
      EXPECT_EQ(copDriver(game).pursuit.leftCar, 0);
      continue;
    }
    // Braking: too fast to get out yet.
    EXPECT_EQ(copDriver(game).controls.throttle, -4096);
    EXPECT_EQ(copDriver(game).pursuit.leftCar, 0);
    EXPECT_EQ(cop(game).exiting, 0);
    // At 3.57 units/s the officer gets out; the car keeps braking.
    copCar(game).vel[1] = 14633;
    ASSERT_TRUE(enforce(game));
    EXPECT_EQ(copDriver(game).pursuit.leftCar, 1);
    EXPECT_EQ(cop(game).policeLeftCar, 1);
    EXPECT_EQ(cop(game).exiting, 1);
    EXPECT_EQ(game.traffic.drivers.count(kCopCar), 1u);  // police driving keeps the car
    copCar(game).vel[1] = -kUnit;  // rolling back: throttle forwards to stop
    ASSERT_TRUE(enforce(game));
    EXPECT_EQ(copDriver(game).controls.throttle, 4096);
    // Out of the car (at once without sprites) the officer stays on the
    // player instead of running from its car.
    game.pedSprites.animTable.clear();
    game.peds.updateOccupant(game, cop(game));
    EXPECT_EQ(cop(game).vehicle, 0u);
    EXPECT_EQ(cop(game).policeLeftCar, 0);
    EXPECT_EQ(cop(game).fleeing, 0);
    EXPECT_EQ(cop(game).fleeFree, 0);
  }
}

TEST(PolicePursuit, FirstPositionIsOneOrTwoEvenly) {
  Game& game = chase(2, 0, -15 * kUnit);
  int ones = 0, twos = 0;
  for (int i = 0; i < 600; ++i) {
    Traffic::Driver::Pursuit p;
    int32_t point[3];
    game.traffic.pursuitTarget(game, copCar(game), p, point);
    EXPECT_EQ(p.started, 1);
    ones += p.goalSlot == 1;
    twos += p.goalSlot == 2;
  }
  EXPECT_EQ(ones + twos, 600);
  EXPECT_NEAR(ones, 300, 60);
}

TEST(PolicePursuit, PointIsTheSlotsOffsetAroundTheTarget) {
  const struct {
    const char* what;
    int goal, slot;
    int used;  // the slot whose offset applies
  } cases[] = {
      {"behind", 2, 2, 2},
      {"ahead", 12, 12, 12},
      {"goal 9 remaps slot 1", 9, 1, 13},  // the sample remap table: 14 - s
      {"goal 10 remaps slot 7", 10, 7, 7},
      {"goal 10 keeps slot 4", 10, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A standing player on foot at (30, 40) facing +y; the car near.
    Game& game = chase(2, 30 * kUnit, 30 * kUnit);
    game.player.pos[0] = 30 * kUnit;
    game.player.pos[1] = 40 * kUnit;
    Traffic::Driver::Pursuit p;
    p.started = 1;
    p.goalSlot = uint8_t(c.goal);
    p.slot = uint8_t(c.slot);
    int32_t point[3];
    game.traffic.pursuitTarget(game, copCar(game), p, point);
    EXPECT_EQ(point[0], 30 * kUnit + sideOf(c.used));
    EXPECT_EQ(point[1], 40 * kUnit + aheadOf(c.used));
  }
}

TEST(PolicePursuit, FarCarsTakeThePositionOnTheirSide) {
  const struct {
    const char* what;
    int32_t x, y;
    int slots[2];  // either, by the goal draw
  } cases[] = {
      {"to the right", 50, 0, {2, 2}},
      {"to the left", -50, 0, {1, 1}},
      {"ahead", 0, 50, {7, 7}},
      {"behind", 0, -50, {3, 4}},
      {"ahead on the right", 35, 35, {6, 6}},
      {"ahead on the left", -35, 35, {5, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = chase(2, c.x * kUnit, c.y * kUnit);
    playerCar(game, 0, 0);
    Traffic::Driver::Pursuit p;
    p.started = 1;
    p.goalSlot = p.slot = 2;
    int32_t point[3];
    game.traffic.pursuitTarget(game, copCar(game), p, point);
    EXPECT_TRUE(p.slot == c.slots[0] || p.slot == c.slots[1]) << int(p.slot);
    EXPECT_TRUE(p.goalSlot == 1 || p.goalSlot == 2);
  }
}

TEST(PolicePursuit, ArrivedCarsStepTowardTheirGoalAndEscalate) {
  // Near the point of slot 3 with goal 1: the next slot is next[2 × 3 + 0].
  Game& game = chase(2, sideOf(3), aheadOf(3));
  Traffic::Driver::Pursuit p;
  p.started = 1;
  p.goalSlot = 1;
  p.slot = 3;
  int32_t point[3];
  game.traffic.pursuitTarget(game, copCar(game), p, point);
  EXPECT_EQ(p.slot, (6 * 7) % 15);  // the sample next table: (k × 7) mod 15

  // At its goal (led 2 s ahead) while the player runs faster than 6
  // units/s: without an escalation chance in the tables the draw fails and
  // the car moves ahead.
  Game& fast = chase(2, sideOf(2), aheadOf(2) + 14 * kUnit);
  fast.player.vel[1] = 7 * kUnit;
  Traffic::Driver::Pursuit q;
  q.started = 1;
  q.goalSlot = q.slot = 2;
  fast.traffic.pursuitTarget(fast, copCar(fast), q, point);
  EXPECT_EQ(q.goalSlot, 13);
  EXPECT_EQ(q.slot, 13);
  EXPECT_EQ(q.slotTimer, 180);
  // Waiting at 13 until the timer runs out, then a fresh goal of 1 or 2.
  q.slotTimer = 1;
  fast.player.vel[1] = 0;
  copCar(fast).pos[0] = sideOf(13);
  copCar(fast).pos[1] = aheadOf(13);
  fast.traffic.pursuitTarget(fast, copCar(fast), q, point);
  EXPECT_TRUE(q.goalSlot == 1 || q.goalSlot == 2);
  EXPECT_EQ(q.slot, 13);
}

TEST(PolicePursuit, PointLeadsAMovingTargetByAtMostTwoAndAHalfSeconds) {
  // Behind a player's car at 10 units/s: the point moves ahead along its
  // velocity, by no more than 2.5 s of it.
  Game& game = chase(2, 0, -30 * kUnit);
  playerCar(game, 0, 0, 10 * kUnit);
  copCar(game).vel[1] = 15 * kUnit;
  Traffic::Driver::Pursuit p;
  p.started = 1;
  p.goalSlot = p.slot = 2;
  int32_t point[3];
  game.traffic.pursuitTarget(game, copCar(game), p, point);
  EXPECT_EQ(point[0], 0);
  EXPECT_GT(point[1], aheadOf(2));
  EXPECT_LE(point[1], aheadOf(2) + 25 * kUnit);
}

// A chase on open ground: the player's car drives north and a police car
// that starts 40 units behind works its way up to its positions around it.
class PursuitRun : public drivetest::DrivingTest {};

TEST_F(PursuitRun, ThePoliceCarCatchesUpAndKeepsToItsPositions) {
  Game& game = chase(3, 0, -40 * kUnit);
  Vehicle police = saloon({0, -40 * kUnit, 0});
  police.id = kCopCar;
  police.occupants[0] = int32_t(kCopKey);
  police.modelFlags = 1;
  Vehicle mine = saloon({0, 0, 0});
  mine.id = kPlayerCar;
  mine.occupants[0] = -2;
  game.vehicles = {police, mine};
  game.playerVehicle = 1;

  constexpr int kSize = 200;  // units across the picture, 2 pixels a unit
  std::vector<uint8_t> rgba(size_t(kSize * 2) * size_t(kSize * 2) * 4, 255);
  auto dot = [&](const int32_t* pos, std::array<uint8_t, 3> c) {
    const int px = int(pos[0] / kUnit) * 2 + kSize, py = kSize * 2 - 1 - (int(pos[1] / kUnit) + 40) * 2;
    if (px < 0 || py < 0 || px >= kSize * 2 || py >= kSize * 2) return;
    uint8_t* p = &rgba[(size_t(py) * kSize * 2 + size_t(px)) * 4];
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  };

  double farthestLate = 0, nearest = 1e9;
  int slotsSeen = 0;
  for (int t = 0; t < 600; ++t) {
    ++game.tickCount;
    game.traffic.update(game);
    drivetest::tick(game.vehicles[0], game.traffic.controls(kCopCar));
    drivetest::tick(game.vehicles[1], drivetest::controls(1200));
    game.traffic.afterPhysics(game);
    ASSERT_EQ(copDriver(game).pursuit.pursuing, 1) << "tick " << t;
    const double dx = (game.vehicles[0].pos[0] - game.vehicles[1].pos[0]) / double(kUnit);
    const double dy = (game.vehicles[0].pos[1] - game.vehicles[1].pos[1]) / double(kUnit);
    const double d = std::hypot(dx, dy);
    nearest = std::min(nearest, d);
    if (t >= 300) farthestLate = std::max(farthestLate, d);
    slotsSeen |= 1 << copDriver(game).pursuit.slot;
    if (t % 3 == 0) {
      dot(game.vehicles[0].pos, {30, 60, 220});
      dot(game.vehicles[1].pos, {220, 40, 30});
    }
  }
  const auto dir = testkit::screenshots_dir();
  testkit::write_file(dir / "police_pursuit.png", testkit::rgba_png(kSize * 2, kSize * 2, rgba));

  const double playerSpeed = game.vehicles[1].speed() / double(kUnit);
  EXPECT_GT(playerSpeed, 6.0);   // a real chase: the player keeps driving
  EXPECT_LT(farthestLate, 30.0);  // caught up and kept close
  EXPECT_GT(nearest, 2.0);        // never on top of the player
  EXPECT_NE(slotsSeen & ~((1 << 1) | (1 << 2)), 0);  // it moved between positions
}

// A player's car that keeps 25 units/s ahead of a police car that brakes at
// 20 units/s²: the car slows for its pursuit point only as far as the
// point's own speed allows, so it reaches its positions around the player
// and its goal position escalates the chase. Here an arrived car steps
// straight to its goal (1 or 2), so a goal above 8 means it arrived there.
TEST_F(PursuitRun, ThePoliceCarReachesItsPositionsAroundAFastPlayer) {
  constexpr int32_t kPlayerSpeed = 25 * kUnit;
  Game& game = chase(3, 0, -30 * kUnit);
  testkit::DrivingPropsData props = testkit::DrivingPropsData::sample();
  for (int slot = 0; slot < 15; ++slot) {
    // The choice (0 or 1) that goal 2 makes at this slot leads to 2, the
    // other to 1.
    const bool twoOnFirst = slot == 1 || slot == 5 || slot == 6 || slot == 7;
    props.pursuitNext[size_t(2 * slot)] = twoOnFirst ? 2 : 1;
    props.pursuitNext[size_t(2 * slot + 1)] = twoOnFirst ? 1 : 2;
  }
  for (int gear = 1; gear <= 5; ++gear) props.setGear(18, gear, int8_t(42 - 6 * gear), -20);
  loadProps(game, props);

  Vehicle police = make(testkit::VehicleModelRecord::emergency(), {0, -30 * kUnit, 0});
  police.id = kCopCar;
  police.model = 18;
  police.occupants[0] = int32_t(kCopKey);
  Vehicle mine = saloon({0, 0, 0});
  mine.id = kPlayerCar;
  mine.occupants[0] = -2;
  mine.vel[1] = kPlayerSpeed;
  game.vehicles = {police, mine};
  game.playerVehicle = 1;

  int arrived = -1;
  for (int t = 0; t < 900 && arrived < 0; ++t) {
    ++game.tickCount;
    game.traffic.update(game);
    drivetest::tick(game.vehicles[0], game.traffic.controls(kCopCar));
    game.vehicles[1].pos[1] += kPlayerSpeed / 30;
    game.traffic.afterPhysics(game);
    ASSERT_EQ(copDriver(game).pursuit.pursuing, 1) << "tick " << t;
    if (copDriver(game).pursuit.goalSlot > 8) arrived = t;
  }
  EXPECT_GE(arrived, 0) << "the police car never reached its goal position";
}

}  // namespace
