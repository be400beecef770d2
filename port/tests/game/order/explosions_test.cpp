// Explosions, vehicle deaths, money and the player's death, observed through
// the recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "testkit/doubles/service_log.h"

namespace {

using testkit::Services;

constexpr int32_t U = 4096;

// Clears every part of the shared game that these tests touch, plus the recorded service calls.
// Each case then starts with an empty queue, no vehicles, no money, multiplayer off and the world
// not ready. It returns the same shared game, not a copy.
Game& freshGame() {
  Game& game = TheGame();
  game.explosions.clear();
  game.vehicles.clear();
  game.peds.peds.clear();
  game.playerVehicle = -1;
  game.player = Player{};
  game.arrest = Game::Arrest{};
  game.deathState = Game::DeathState{};
  game.multiplayer.role = MultiplayerWorld::Off;
  game.minigameCam.active = false;
  game.focusOverride = false;
  game.explosionsHeld = false;
  game.pedCam = FollowPedCam{};
  game.carCam = FollowCarCam{};
  game.restarts = RestartTables{};
  game.money = 0;
  game.world.ready = false;
  Services().clear();
  return game;
}

// Counts exact matches among the recorded calls, so the arguments must match character for
// character, as in "Sound::scriptSfx(611,127,400)".
int countOf(const std::string& call) {
  const auto& calls = Services().calls;
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The game is shared with the other order tests: leave it as found.
class GameReset : public ::testing::Test {
 protected:
  // Besides the usual reset, it unloads the death screen and zeroes the clock, both of which the
  // wasted-sequence test sets.
  void TearDown() override {
    Game& game = freshGame();
    game.deathScreen.loaded = false;
    game.world.cycle.time = 0;
  }
};
class Explosions : public GameReset {};
class VehicleDeaths : public GameReset {};
class Money : public GameReset {};
class PlayerDeath : public GameReset {};

// Only x of the position is set and the rest keep their defaults; the fuse goes into ticks, which
// the passes count down.
Game::Explosion explosionAt(int kind, int fuse, int32_t x) {
  Game::Explosion e;
  e.pos[0] = x;
  e.kind = kind;
  e.ticks = fuse;
  return e;
}

// Simple kinds: the tick each goes off in, what it sounds like, and when
// the record goes (11 passes after it went off).
TEST_F(Explosions, SimpleKindsDetonateAfterTheirFuseAndLeaveElevenTicksLater) {
  struct Case {
    int kind;
    int fuse;
    const char* sound;
  } cases[] = {{0, 3, "Sound::explosion"}, {5, 1, "Sound::explosion"}, {2, 3, "Sound::scriptSfx(611,127,400)"}};
  for (const Case& c : cases) {
    Game& game = freshGame();
    game.explosions.push_back(explosionAt(c.kind, c.fuse, 0));
    int detonatedAt = -1, removedAt = -1;
    // Stops once the record is gone or after 20 passes. With fuse 3, the flag is first seen on
    // pass 3 and the queue empties on pass 14.
    for (int pass = 1; pass <= 20 && removedAt < 0; ++pass) {
      game.processExplosions();
      // Emptiness is checked first, because reading explosions[0] after removal would index an
      // empty vector.
      if (game.explosions.empty())
        removedAt = pass;
      else if (detonatedAt < 0 && game.explosions[0].detonated)
        detonatedAt = pass;
    }
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(detonatedAt, c.fuse);
    EXPECT_EQ(removedAt, c.fuse + 11);
    EXPECT_EQ(countOf(c.sound), 1);
  }
}

// A handler that adds an explosion while the loop runs: the new record is
// left for the next pass.
TEST_F(Explosions, RecordsAddedDuringThePassWaitForTheNext) {
  Game& game = freshGame();
  game.explosions.push_back(explosionAt(0, 1, 0));
  // The effect runs when the explosion sound is recorded, which happens inside processExplosions.
  // So the queue grows while the pass is still walking it.
  Services().effects["Sound::explosion"] = [&game] { game.explosions.push_back(explosionAt(0, 3, 100 * U)); };
  game.processExplosions();
  ASSERT_EQ(game.explosions.size(), 2u);
  // The fuse of 3 is untouched in the pass that added the record and drops to 2 only on the next
  // pass.
  EXPECT_EQ(game.explosions[1].ticks, 3);
  game.processExplosions();
  EXPECT_EQ(game.explosions[1].ticks, 2);
}

// A handler that resets the queue mid-pass: the records it leaves are not
// overwritten by the copy of the one that went off, and the pass ends.
TEST_F(Explosions, AQueueResetDuringThePassKeepsTheNewRecords) {
  Game& game = freshGame();
  game.explosions.push_back(explosionAt(0, 1, 0));
  game.explosions.push_back(explosionAt(0, 2, 50 * U));
  // The handler replaces the whole queue. The expectations need the new first record to keep x =
  // 100 units and fuse 7, and exactly one explosion sound, so the pass must not carry on into the
  // new records.
  Services().effects["Sound::explosion"] = [&game] {
    game.explosions.clear();
    game.explosions.push_back(explosionAt(0, 7, 100 * U));
    game.explosions.push_back(explosionAt(0, 8, 200 * U));
  };
  game.processExplosions();
  ASSERT_EQ(game.explosions.size(), 2u);
  EXPECT_EQ(game.explosions[0].pos[0], 100 * U);
  EXPECT_EQ(game.explosions[0].ticks, 7);
  EXPECT_EQ(game.explosions[1].ticks, 8);
  EXPECT_EQ(countOf("Sound::explosion"), 1);
}

TEST_F(Explosions, ParticleCountAndShakeFollowTheDistance) {
  Game& game = freshGame();
  struct Case {
    int units;
    int count;
  } counts[] = {{0, 1}, {12, 1}, {19, 1}, {20, 2}, {25, 3}, {47, 7}, {50, 8}, {300, 8}};
  for (const Case& c : counts) {
    const int pos[3] = {game.pedCam.pos[0] + c.units * U, game.pedCam.pos[1], game.pedCam.pos[2]};
    EXPECT_EQ(game.explosionParticleCount(pos), c.count) << c.units;
  }
  int focus[3];
  // Shake is measured from the focus point, not from the ped camera position used above.
  game.focus(focus);
  for (int units : {49, 51}) {
    game.pedCam.shakeAmp = 0;
    // The offset (u/2, u·0.866) has a length of u units, so the true distance is tested rather
    // than one axis. At 49 units the amplitude becomes 8192, and at 51 it stays 0.
    const int pos[3] = {focus[0] + units * U / 2, focus[1] + units * U * 866 / 1000, focus[2]};
    game.shakeNearExplosion(pos);
    EXPECT_EQ(game.pedCam.shakeAmp, units < 50 ? 8192 : 0) << units;
  }
}

TEST_F(Explosions, FoodVanJetLastsSixtyThreeTicksStraightUpWhenStill) {
  Game& game = freshGame();
  const int pos[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  ASSERT_TRUE(game.addHotDogExplosion(pos, still));
  EXPECT_EQ(game.explosions[0].direction[2], 4096);
  int jetTicks = 0;
  // Stage 0 is the jet, and the loop counts passes until the record leaves it.
  while (game.explosions[0].stage == 0) {
    game.processExplosions();
    ++jetTicks;
  }
  EXPECT_EQ(jetTicks, 64);  // 63 ticks of flame, then the tick that ends it
  EXPECT_EQ(countOf("Sound::loopingScriptSfx(675,127,500)"), 63);  // the double never gives a slot
}

TEST_F(VehicleDeaths, WreckExplodesWithItsModelsKindAndTellsThePlugins) {
  struct Case {
    int model;
    int kind;
    MultiplayerWorld::Role role;
  } cases[] = {{1, 4, MultiplayerWorld::Off}, {7, 6, MultiplayerWorld::Off}, {53, 6, MultiplayerWorld::Off},
               {1, -1, MultiplayerWorld::Client}};
  for (const Case& c : cases) {
    Game& game = freshGame();
    game.multiplayer.role = c.role;
    Vehicle car;
    car.id = 9;
    car.model = c.model;
    car.explodePending = 1;
    car.dead = 1;
    game.vehicles.push_back(car);
    game.processVehicleDeaths();
    SCOPED_TRACE(c.model);
    EXPECT_EQ(game.vehicles[0].explodePending, 0);
    if (c.kind < 0) {
      EXPECT_TRUE(game.explosions.empty());
      EXPECT_EQ(countOf("Plugins_EmitEvent(3,9,1,0)"), 0);
      continue;
    }
    ASSERT_EQ(game.explosions.size(), 1u);
    EXPECT_EQ(game.explosions[0].kind, c.kind);
    // The event carries the vehicle id, 9, and its model.
    EXPECT_EQ(countOf("Plugins_EmitEvent(3,9," + std::to_string(c.model) + ",0)"), 1);
  }
}

// With explosionsHeld set and a record eight units from the wreck at the origin, no second record
// is queued.
TEST_F(VehicleDeaths, TheDuplicateTestRefusesAWreckNextToARecentExplosion) {
  Game& game = freshGame();
  game.explosionsHeld = true;
  game.explosions.push_back(explosionAt(0, 3, 8 * U));
  Vehicle car;
  car.id = 3;
  car.explodePending = 1;
  game.vehicles.push_back(car);
  game.processVehicleDeaths();
  EXPECT_EQ(game.explosions.size(), 1u);
}

// Amounts are unsigned, and the balance is kept within 0 to 99,999,999 with no wrap. For example,
// 50 + 4,294,967,246 would wrap a 32-bit sum to 0, but the cap is expected instead. Likewise,
// taking 2,147,483,648 from 1000 gives 0.
TEST_F(Money, ClampsWithoutWrapping) {
  struct Case {
    int32_t start;
    bool give;
    unsigned amount;
    int32_t expected;
  } cases[] = {
      {99'999'999, true, 1, 99'999'999},         {0, true, 4'294'967'295u, 99'999'999},
      {50, true, 4'294'967'246u, 99'999'999},    {300, false, 500, 0},
      {99'999'999, false, 4'294'967'295u, 0},    {1000, false, 2'147'483'648u, 0},
      {1000, true, 234, 1234},                   {1000, false, 1, 999},
  };
  for (const Case& c : cases) {
    Game& game = freshGame();
    game.money = c.start;
    if (c.give)
      game.giveMoney(c.amount);
    else
      EXPECT_EQ(game.takeMoney(c.amount), c.expected);
    EXPECT_EQ(game.money, c.expected) << c.start << (c.give ? " + " : " - ") << c.amount;
  }
}

TEST_F(PlayerDeath, DamageInAVehicleKillsThePlayerInside) {
  Game& game = freshGame();
  Vehicle car;
  car.id = 4;
  car.model = 2;
  car.occupants[0] = -2;
  game.vehicles.push_back(car);
  game.playerVehicle = 0;
  game.player.seated = 1;
  // Zero damage does not kill. The 200 damage kills, frees the seat (set to -1) and drops
  // playerVehicle. Once the player is dead, further damage returns false.
  EXPECT_FALSE(game.damagePlayer(0));
  EXPECT_TRUE(game.damagePlayer(200));
  EXPECT_EQ(game.player.dead, 1);
  EXPECT_EQ(game.playerVehicle, -1);
  EXPECT_EQ(game.vehicles[0].occupants[0], -1);
  EXPECT_FALSE(game.damagePlayer(10));
}

// The death view, the watcher's stages in their timings and the respawn at
// the nearest hospital with its fee.
TEST_F(PlayerDeath, WastedSequenceRespawnsAtTheNearestHospital) {
  Game& game = freshGame();
  game.money = 60;
  // The player stands at (0, 20 units). The nearest entry is (40, 30), about 41 units away,
  // against 64 for (40, −30) and about 500 for the first. Its 180 is read back below as a heading
  // of 32768.
  game.restarts.hospital = {{500 * U, 0, 0, 90}, {40 * U, 30 * U, 0, 180}, {40 * U, -30 * U, 0, 0}};
  // The respawn moves the clock on by 24,576 and wraps at 98,304, so 80,000 becomes 6,272 and one
  // day is counted.
  game.world.cycle.time = 80'000;
  const uint32_t feesBefore = game.stats.get(StatField::hospitalFees);
  const uint32_t daysBefore = game.stats.get(StatField::daysPassedInGame);
  game.deathScreen.loaded = true;
  game.player.pos[0] = 0;
  game.player.pos[1] = 20 * U;
  game.player.dead = 1;
  game.player.health = 0;

  std::vector<std::pair<int, std::string>> marks;
  int respawnTick = -1;
  // Runs until the watcher timer goes negative after the first tick, with a cap of 120 ticks. Each
  // tick's new calls are logged with that tick, and updateDeath runs only while the player is
  // dead.
  for (int tick = 0; tick < 120 && (tick == 0 || game.deathState.watcherTimer >= 0); ++tick) {
    const size_t before = Services().calls.size();
    if (game.player.dead) game.updateDeath();
    game.processDeathWatcher();
    for (size_t i = before; i < Services().calls.size(); ++i) marks.emplace_back(tick, Services().calls[i]);
    if (respawnTick < 0 && !game.player.dead) respawnTick = tick;
    // The death view never rises above 409,600, which is 100 units.
    EXPECT_LE(game.deathState.view.pos[2], 409'600);
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "DeathScreen::open(0)"}, {1, "Hud::displayBustedWasted"}, {respawnTick + 1, "DeathScreen::close"}};
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(respawnTick, 62);  // 59 ticks of the message, then stages 3 and 4
  EXPECT_EQ(game.deathState.watcherTimer, -1);

  EXPECT_EQ(game.player.pos[0], 40 * U);
  EXPECT_EQ(game.player.pos[1], 30 * U);
  EXPECT_NEAR(static_cast<uint16_t>(game.player.heading()), 32768, 2);  // read back through the facing vector
  EXPECT_EQ(game.player.health, 127);
  // The fee takes all 60 held, and the hospital-fee stat grows by exactly that amount paid.
  EXPECT_EQ(game.money, 0);
  EXPECT_EQ(game.stats.get(StatField::hospitalFees) - feesBefore, 60u);
  EXPECT_EQ(game.world.cycle.time, (80'000 + 24'576) % 98'304);
  EXPECT_EQ(game.stats.get(StatField::daysPassedInGame) - daysBefore, 1u);
}

TEST_F(PlayerDeath, DeathViewEndsStraightAboveTheBodyThenClimbs) {
  Game& game = freshGame();
  game.player.dead = 1;
  game.player.pos[0] = 10 * U;
  game.player.pos[1] = 0;
  game.player.pos[2] = 0;
  game.deathState.view.ticks = 0;  // prepared by the killer
  // The view starts 20 units past the body along x, turned to yaw 30,000. It must settle at x = 10
  // units with yaw 0 and pitch 49,152, then climb to the 409,600 cap within 600 more ticks.
  game.deathState.view.pos[0] = 30 * U;
  game.deathState.view.yaw = 30'000;
  game.deathState.view.pitch = 0;
  int settledAt = -1;
  for (int tick = 0; tick < 200 && settledAt < 0; ++tick) {
    game.updateDeath();
    if (game.deathState.view.settled) settledAt = tick;
  }
  ASSERT_GE(settledAt, 0);
  EXPECT_EQ(game.deathState.view.yaw, 0);
  EXPECT_EQ(game.deathState.view.pitch, 49'152);
  EXPECT_EQ(game.deathState.view.pos[0], 10 * U);
  for (int tick = 0; tick < 600; ++tick) game.updateDeath();
  EXPECT_EQ(game.deathState.view.pos[2], 409'600);
}

}  // namespace
