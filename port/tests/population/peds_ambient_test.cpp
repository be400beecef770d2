// Ambient peds in the sample city through the local area's links: they
// appear on the pavement on the spawn circle around the player, and a ped
// that has lost the network finds its way back to the nearest link.
#include <gtest/gtest.h>

#include <cmath>

#include "ped_city.h"

using namespace pedcity;

namespace {

constexpr int32_t kUnit = 4096;

// The player south of the pavement: the 60-unit circle around (0, -30)
// meets the path y = 20 at x = ±√(60² − 50²) ≈ ±33.17, on the outer links
// (-40 → -20 in the west cell, 20 → 40 in the east cell); the inner links
// lie wholly inside it.
constexpr int32_t kPlayer[3] = {0, -30 * kUnit, 0};

// The city with the sectors around the pavement loaded, the camera looking
// at the sky, the player at kPlayer and the local area gathered around it.
Game& cityAroundPlayer(unsigned seed = 1) {
  Game& game = loadCity(City::sample(), seed);
  game.sectors.reset();
  for (int x = City::kWestCellX - 2; x <= City::kEastCellX + 2; ++x)
    for (int y = City::kCellY - 2; y <= City::kCellY + 2; ++y) game.sectors.load(x * 100 + y);
  const int32_t sky[3] = {kPlayer[0], kPlayer[1], 100 * kUnit};
  game.cameraView.set(sky, 0, 0x4000, 640, 480, 5461);
  game.multiplayer.role = MultiplayerWorld::Off;
  game.playerVehicle = -1;
  for (int i = 0; i < 3; ++i) game.player.pos[i] = kPlayer[i];
  game.localArea = LocalArea{};
  game.localArea.rebuildForFocus(game, game.player.pos);
  return game;
}

ZoneManager::PopulationInfo citizensOnly() {
  ZoneManager::PopulationInfo profile;
  profile.weights[1] = 1;
  return profile;
}

double unitsFromPlayer(const Pedestrians::Ped& ped) {
  return std::hypot(double(ped.body.pos[0] - kPlayer[0]), double(ped.body.pos[1] - kPlayer[1])) / kUnit;
}

TEST(AmbientPeds, SpawnOnThePavementWhereTheCircleCrossesIt) {
  Game& game = cityAroundPlayer();
  ASSERT_FALSE(game.localArea.pavementLinks.empty());
  for (int i = 0; i < 3; ++i) game.peds.generate(game, citizensOnly());
  ASSERT_EQ(game.peds.peds.size(), 3u);

  const double crossing = std::sqrt(60.0 * 60.0 - 50.0 * 50.0);
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    EXPECT_EQ(ped.type, 1);
    EXPECT_EQ(ped.body.pos[1], 20 * kUnit);
    EXPECT_NEAR(std::abs(double(ped.body.pos[0]) / kUnit), crossing, 0.05);
    EXPECT_NEAR(unitsFromPlayer(ped), 60.0, 0.05);
    // The ped stands on the link it was made on, from one of its ends to
    // the other.
    int32_t a[3], b[3];
    ASSERT_TRUE(game.peds.nodeAt(game, ped.from, a));
    ASSERT_TRUE(game.peds.nodeAt(game, ped.to, b));
    EXPECT_LE(std::min(a[0], b[0]), ped.body.pos[0]);
    EXPECT_GE(std::max(a[0], b[0]), ped.body.pos[0]);
    EXPECT_EQ(ped.from.onPaths, 1);
  }
  // The search resumes after the link used last: the two crossings take
  // turns.
  EXPECT_NE(game.peds.peds[0].body.pos[0] < 0, game.peds.peds[1].body.pos[0] < 0);
  EXPECT_EQ(game.peds.peds[2].body.pos[0], game.peds.peds[0].body.pos[0]);
}

TEST(AmbientPeds, NoSpawnWhereTheCircleMissesThePavementOrItIsSeen) {
  {
    Game& game = cityAroundPlayer();
    // From (0, -50) the circle stays south of the path.
    const int32_t far[3] = {0, -50 * kUnit, 0};
    for (int i = 0; i < 3; ++i) game.player.pos[i] = far[i];
    game.peds.generate(game, citizensOnly());
    EXPECT_TRUE(game.peds.peds.empty());
  }
  {
    Game& game = cityAroundPlayer();
    // A camera behind the player looking north sees both crossings.
    const int32_t eye[3] = {0, -80 * kUnit, 2 * kUnit};
    game.cameraView.set(eye, 0, 0, 640, 480, 0x1000);
    for (int32_t x : {-33, 33}) {
      const int32_t probe[3] = {x * kUnit, 20 * kUnit, 0};
      ASSERT_TRUE(game.cameraView.canSee(probe, kUnit)) << x;
    }
    game.peds.generate(game, citizensOnly());
    EXPECT_TRUE(game.peds.peds.empty());
  }
}

TEST(AmbientPeds, SameSeedSameCrowd) {
  struct Seen {
    int32_t x, subType, weapon, voice;
    int16_t heading;
  };
  std::vector<Seen> runs[2];
  for (auto& run : runs) {
    Game& game = cityAroundPlayer(77);
    for (int i = 0; i < 4; ++i) game.peds.generate(game, citizensOnly());
    for (const Pedestrians::Ped& ped : game.peds.peds)
      run.push_back({ped.body.pos[0], ped.subType, ped.weapon, ped.voice, ped.body.heading()});
  }
  ASSERT_EQ(runs[0].size(), 4u);
  ASSERT_EQ(runs[1].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[0][i].x, runs[1][i].x);
    EXPECT_EQ(runs[0][i].subType, runs[1][i].subType);
    EXPECT_EQ(runs[0][i].weapon, runs[1][i].weapon);
    EXPECT_EQ(runs[0][i].voice, runs[1][i].voice);
    EXPECT_EQ(runs[0][i].heading, runs[1][i].heading);
  }
}

TEST(AmbientPeds, ALostPedRejoinsTheNearestPavementLinkAndWalksOn) {
  Game& game = cityAroundPlayer();
  Pedestrians::Ped ped;
  // Ten units south of the middle of the link (-40, 20) → (-20, 20).
  ped.body.pos[0] = -30 * kUnit;
  ped.body.pos[1] = 10 * kUnit;
  ped.walkMode = 0;
  walkTick(game, ped);
  ASSERT_EQ(ped.rejoining, 1);
  EXPECT_NEAR(ped.rejoinPoint[0], -30 * kUnit, 64);
  EXPECT_EQ(ped.rejoinPoint[1], 20 * kUnit);
  int32_t a[3], b[3];
  ASSERT_TRUE(game.peds.nodeAt(game, ped.from, a));
  ASSERT_TRUE(game.peds.nodeAt(game, ped.to, b));
  EXPECT_EQ(std::min(a[0], b[0]), -40 * kUnit);
  EXPECT_EQ(std::max(a[0], b[0]), -20 * kUnit);

  for (int tick = 0; tick < 300 && ped.rejoining; ++tick) walkTick(game, ped);
  EXPECT_EQ(ped.rejoining, 0);
  EXPECT_EQ(ped.walkMode, 1);
  EXPECT_LE(std::abs(ped.body.pos[1] - 20 * kUnit), 2 * kUnit);

  // Back on the network it walks along the path.
  const int32_t x = ped.body.pos[0];
  for (int tick = 0; tick < 60; ++tick) walkTick(game, ped);
  EXPECT_GT(std::abs(ped.body.pos[0] - x), kUnit);
  EXPECT_LE(std::abs(ped.body.pos[1] - 20 * kUnit), 2 * kUnit);
}

TEST(AmbientPeds, WithoutLocalLinksALostPedStands) {
  Game& game = cityAroundPlayer();
  game.localArea.pavementLinks.clear();
  game.localArea.roadLinks.clear();
  Pedestrians::Ped ped;
  ped.body.pos[0] = -30 * kUnit;
  ped.body.pos[1] = 10 * kUnit;
  ped.walkMode = 0;
  walkTick(game, ped);
  EXPECT_EQ(ped.rejoining, 0);
  EXPECT_FALSE(ped.to.valid());
}

}  // namespace
