// A puppet's shots and death sound, observed through the recording doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "testkit/doubles/service_log.h"

namespace {

using testkit::Services;

// Wipes the pedestrians, vehicles and multiplayer role so each call starts from one lone puppet at
// the origin; the returned reference points into game.peds and goes stale once the next call
// reassigns it.
Pedestrians::Ped& freshPuppet(Game& game) {
  game.peds = Pedestrians{};
  game.vehicles.clear();
  game.multiplayer.role = MultiplayerWorld::Off;
  const int32_t at[3] = {0, 0, 0};
  const uint32_t key = game.peds.spawnPuppet(game, at, 0, 1, 4, 5);
  return *game.peds.find(key);
}

// Counts the recorded calls that begin with name, so a prefix such as "Sound::pedDeath" matches
// whatever arguments follow it.
int count(const std::string& name) {
  int n = 0;
  for (const std::string& call : Services().calls) n += call.rfind(name, 0) == 0;
  return n;
}

TEST(PuppetOrder, AFiringPuppetShootsEveryThirdTickOnlyWithAnAimedWeapon) {
  Game& game = TheGame();
  for (int weapon : {5, 3}) {
    Services().clear();
    Services().answers["Weapons_Ok"] = true;
    Pedestrians::Ped& ped = freshPuppet(game);
    ped.driveWeapon = weapon;
    ped.driveFiring = 1;
    std::vector<int> shotTicks;
    for (int tick = 0; tick < 7; ++tick) {
      // Comparing the count before and after the step ties each shot to the tick that made it.
      const int before = count("Weapons_CosmeticShot");
      game.peds.puppetStep(game, ped);
      if (count("Weapons_CosmeticShot") > before) shotTicks.push_back(tick);
    }
    // The zero weapon record's fire delay gives the least cooldown, 2.
    const std::vector<int> want = weapon == 5 ? std::vector<int>{0, 3, 6} : std::vector<int>{};
    EXPECT_EQ(shotTicks, want) << weapon;
    // Once firing stops, one more step must clear the cooldown left by the last shot.
    ped.driveFiring = 0;
    game.peds.puppetStep(game, ped);
    EXPECT_EQ(ped.shotCooldown, 0);
  }
  Services().clear();
}

TEST(PuppetOrder, TheDriversDeathPlaysTheSoundOnce) {
  Game& game = TheGame();
  Services().clear();
  Pedestrians::Ped& ped = freshPuppet(game);
  ped.body.armour = 127;
  ped.driveDead = 1;
  // Three steps with driveDead still set must not repeat the death sound.
  for (int tick = 0; tick < 3; ++tick) game.peds.puppetStep(game, ped);
  EXPECT_EQ(count("Sound::pedDeath"), 1);
  EXPECT_TRUE(ped.body.dead);
  Services().clear();
}

}  // namespace
