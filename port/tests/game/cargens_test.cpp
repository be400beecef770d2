// Parked-car generators: slots filled from the generator records of a cell
// that comes within reach, rarity and jitters drawn from the 32-bit critical
// stream, models picked from those seen, and the view test of unseen-only
// generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "testkit/world_bin_writer.h"

namespace {

constexpr int32_t U = 4096;
using Slot = CarGenManager::Slot;

// Generators in cell (70, 50), which covers [0, 50) × [0, 50) units; the
// player stands at (25, -60), two cells south, out of every spot.
Game& gameWith(std::vector<testkit::WorldCarGen> generators) {
  Game& game = TheGame();
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  cell.car_gens = std::move(generators);
  game.collision.cells.clear();
  game.collision.data = testkit::world_bin({cell}, 14000);
  game.vehicles.clear();
  game.playerVehicle = -1;
  game.multiplayer.role = MultiplayerWorld::Off;
  game.player = Player{};
  game.player.pos[0] = 25 * U;
  game.player.pos[1] = -60 * U;
  game.carGens = CarGenManager{};
  game.vehicleInfos.assign(4, VehicleInfo{});
  game.vehicleInfos[1].kind = 2;  // a boat
  game.vehicleInfos[2].flags = 0x0002;  // never picked at random
  game.vehicleInfos[3].kind = 1;  // a bike
  RandInit(1);
  return game;
}

testkit::WorldCarGen generator(double x, double y, uint8_t flags = 0, double z = 0) {
  testkit::WorldCarGen g;
  g.x = int32_t(x * U);
  g.y = int32_t(y * U);
  g.z = int32_t(z * U);
  g.heading = 0x1000;
  g.model = 0;
  g.flags = flags;
  g.car_byte = 7;
  return g;
}

int slotsInUse(const CarGenManager& gens) {
  return int(std::count_if(std::begin(gens.slots), std::end(gens.slots), [](const Slot& s) { return s.inUse; }));
}

// Draws of the 32-bit critical stream since it was seeded with `seed`.
int draws32Since(unsigned seed) {
  const unsigned next = Rand32Critical(0);
  RandInit(seed);
  for (int i = 0; i < 64; ++i)
    if (Rand32Critical(0) == next) return i;
  return -1;
}

// A seed whose first draw of Rand32Critical(n) is `value`; the stream is left
// seeded with it.
unsigned seedFor(unsigned n, unsigned value) {
  for (unsigned seed = 1;; ++seed) {
    RandInit(seed);
    if (Rand32Critical(n) == value) {
      RandInit(seed);
      return seed;
    }
  }
}

TEST(CarGens, NineGeneratorsFillEightSlotsOncePerReach) {
  std::vector<testkit::WorldCarGen> nine;
  for (int i = 0; i < 9; ++i) nine.push_back(generator(2 + 5.5 * i, 2 + 5.5 * i));
  Game& game = gameWith(nine);
  game.carGens.spawnAllInSector(game, 70, 50);
  ASSERT_EQ(slotsInUse(game.carGens), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(game.carGens.slots[i].pos[0], nine[size_t(i)].x) << i;

  // Through the update: the cell comes within reach once; each filled slot
  // draws its rarity and is resolved and freed the same tick. (Without
  // vehicle models no car is created, so only the rarity draws count.)
  gameWith(nine);
  game.vehicleInfos.clear();
  game.player.pos[1] = -10 * U;  // cell (70, 49): (70, 50) is within reach
  game.carGens.update(game);
  EXPECT_EQ(draws32Since(1), 8);
  EXPECT_EQ(slotsInUse(game.carGens), 0);
  EXPECT_TRUE(game.carGens.activeCells.contains(70 * 100 + 50));
  RandInit(1);
  game.carGens.update(game);
  EXPECT_EQ(draws32Since(1), 0) << "not offered again while within reach";
  game.player.pos[1] = -200 * U;
  game.carGens.update(game);
  EXPECT_FALSE(game.carGens.activeCells.contains(70 * 100 + 50));
  game.player.pos[1] = -10 * U;
  RandInit(1);
  game.carGens.update(game);
  EXPECT_EQ(draws32Since(1), 8) << "offered again after leaving reach";
}

// Bits 3-5 give the rarity r0; the generator is used when the draw r of
// Rand32Critical(4) is not below r0, with a chance of 100 - 25 r (25 at 3).
TEST(CarGens, RarityRollGivesTheChance) {
  struct Case {
    int rarity;
    unsigned roll;
    int chance;  // 0: not used
  };
  const Case cases[] = {{0, 0, 100}, {0, 3, 25}, {1, 1, 75}, {2, 2, 50}, {3, 2, 0}, {3, 3, 25}, {4, 3, 0}, {7, 3, 0}};
  for (const Case& c : cases) {
    Game& game = gameWith({generator(10, 10, uint8_t(c.rarity << 3))});
    seedFor(4, c.roll);
    game.carGens.spawnAllInSector(game, 70, 50);
    EXPECT_EQ(slotsInUse(game.carGens), c.chance ? 1 : 0) << "rarity " << c.rarity << " roll " << c.roll;
    if (c.chance) {
      EXPECT_EQ(game.carGens.slots[0].chance, c.chance);
    }
  }
}

TEST(CarGens, JittersDrawInOrderAfterTheRarity) {
  Game& game = gameWith({generator(10, 20, 0x02 | 0x04 | 0x40)});
  RandInit(77);
  Rand32Critical(4);
  const int heading = int(Rand32Critical(1820));
  const int jx = int(Rand32Critical(2));
  const int jy = int(Rand32Critical(2));
  RandInit(77);
  game.carGens.spawnAllInSector(game, 70, 50);
  const Slot& s = game.carGens.slots[0];
  ASSERT_TRUE(s.inUse);
  EXPECT_EQ(s.heading, uint16_t(0x1000 + heading - 910));
  EXPECT_EQ(s.pos[0], 10 * U + (jx - 1) * 819);
  EXPECT_EQ(s.pos[1], 20 * U + (jy - 1) * 819);
  EXPECT_EQ(s.unseenOnly, 1);
  EXPECT_EQ(s.colour, 7);
  EXPECT_EQ(s.model, 0);
  EXPECT_EQ(draws32Since(77), 4);
}

TEST(CarGens, RandomModelsComeFromThoseSeen) {
  // Before any vehicle was spawned: nothing, after the rarity draw alone.
  Game& game = gameWith({generator(10, 10, 0x01)});
  game.carGens.spawnAllInSector(game, 70, 50);
  EXPECT_EQ(slotsInUse(game.carGens), 0);
  EXPECT_EQ(draws32Since(1), 1);

  game.carGens.noteLoaded(1);
  game.carGens.noteLoaded(1);
  EXPECT_EQ(game.carGens.seenModels, (std::vector<int32_t>{1}));

  struct Case {
    const char* what;
    std::vector<int32_t> seen;
    double z;
    int model;  // -1: nothing
  };
  const Case cases[] = {
      {"a boat on land: three rejections", {1}, 0, -1},
      {"a boat below -5 units", {1}, -5.1, 1},
      {"a bike on land", {3}, 0, 3},
      {"a bike under water", {3}, -5.1, -1},
      {"a model never picked at random", {2}, 0, -1},
  };
  for (const Case& c : cases) {
    Game& g = gameWith({generator(10, 10, 0x01, c.z)});
    for (int32_t m : c.seen) g.carGens.noteLoaded(m);
    g.carGens.spawnAllInSector(g, 70, 50);
    EXPECT_EQ(slotsInUse(g.carGens), c.model >= 0 ? 1 : 0) << c.what;
    if (c.model >= 0) {
      EXPECT_EQ(g.carGens.slots[0].model, c.model) << c.what;
    }
    if (std::string(c.what).starts_with("a boat on land")) {
      EXPECT_EQ(draws32Since(1), 4) << c.what;
    }
  }
}

TEST(CarGens, SpotsNearVehiclesOrThePlayerAreTaken) {
  Game& game = gameWith({});
  const int32_t spot[3] = {10 * U, 10 * U, 0};
  struct Case {
    const char* what;
    int32_t dx;  // of the vehicle, 20.12
    bool taken;
  };
  const Case cases[] = {{"just under 8 units", 8 * U - 1, true}, {"8 units", 8 * U, false}};
  for (const Case& c : cases) {
    game.vehicles.clear();
    Vehicle& v = game.vehicles.emplace_back();
    v.pos[0] = spot[0] + c.dx;
    v.pos[1] = spot[1];
    EXPECT_EQ(game.carGens.spotTaken(game, spot), c.taken) << c.what;
  }
  game.vehicles.clear();
  game.player.pos[0] = 13 * U;
  game.player.pos[1] = 14 * U;
  EXPECT_TRUE(game.carGens.spotTaken(game, spot)) << "5 units from the player";

  // A disabled generator and one next to the player are never offered.
  Game& g = gameWith({generator(30, 30, 0x80), generator(25, -57)});
  g.carGens.spawnAllInSector(g, 70, 50);
  EXPECT_EQ(slotsInUse(g.carGens), 0);
}

// The camera at the origin looking along +y: field of view 50 degrees, near
// 1, far 3000, margin 5 units. At a depth of 100 the vertical edge lies at
// 52.15 units and the horizontal one at 89.39.
TEST(CarGens, InsideViewWithAMarginOfFiveUnits) {
  WorldCamera camera;
  camera.fovY = 50.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 3000.0f;
  struct Case {
    double x, y, z;
    bool inside;
  };
  const Case cases[] = {
      {0, 100, 0, true},     {0, -10, 0, false},     {0, -3, 0, true},  // within the near margin
      {0, 3005, 0, true},    {0, 3006, 0, false},    {0, 100, 52, true},
      {0, 100, 52.3, false}, {0, 100, -52.3, false}, {89.3, 100, 0, true},
      {-89.5, 100, 0, false},
  };
  for (const Case& c : cases) {
    const int32_t pos[3] = {int32_t(c.x * U), int32_t(c.y * U), int32_t(c.z * U)};
    EXPECT_EQ(CarGenManager::insideView(camera, pos), c.inside) << c.x << ", " << c.y << ", " << c.z;
  }
}

// A filled slot is created when its cell is still within reach and its spot
// free; unseen-only slots that did not roll a sure chance wait until they
// are out of view.
TEST(CarGens, UnseenOnlySlotsAreNeverCreatedInView) {
  Game& game = gameWith({});
  game.carGens.activeCells = {70 * 100 + 50};
  WorldCamera camera;  // at the origin looking along +y
  camera.fovY = 50.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 3000.0f;
  const auto slot = [](double x, double y, uint8_t unseenOnly, uint8_t chance) {
    Slot s;
    s.pos[0] = int32_t(x * U);
    s.pos[1] = int32_t(y * U);
    s.unseenOnly = unseenOnly;
    s.chance = chance;
    s.inUse = 1;
    return s;
  };
  struct Case {
    const char* what;
    Slot s;
    bool create;
  };
  const Case cases[] = {
      {"in view, any time", slot(10, 40, 0, 75), true},
      {"unseen only, in view", slot(10, 40, 1, 75), false},
      {"unseen only with a sure chance, in view", slot(10, 40, 1, 100), true},
      {"unseen only, behind the camera", slot(10, -40, 1, 50), false},  // cell (70, 49) left reach
      {"cell out of reach", slot(60, 40, 0, 100), false},
  };
  for (const Case& c : cases) EXPECT_EQ(game.carGens.shouldCreate(game, c.s, camera), c.create) << c.what;
  game.carGens.activeCells.insert(70 * 100 + 49);
  EXPECT_TRUE(game.carGens.shouldCreate(game, slot(10, -40, 1, 50), camera)) << "behind the camera, in reach";
}

}  // namespace
