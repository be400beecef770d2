// Hot-wiring in the running game on the synthetic city: the player gets
// into a parked (locked) car, the minigame starts with the close-up camera
// sliding in, the mouse plays it through the game's own frame and tick,
// and success unlocks the car and hands the camera back. Frames go to
// build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/synthetic_city.h"
#include "testkit/world_bin_writer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int kW = 1280;
constexpr int kH = 720;
constexpr float kPi = std::numbers::pi_v<float>;

class HotWiringInGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    // Flat ground around the car's parking place.
    testkit::add_world_bin(folder, testkit::world_bin_flat(68, 47, 71, 50));
    folder.write();
    Game& game = TheGame();
    game.player.pos[0] = 22 * kUnit;
    game.player.pos[1] = -41 * kUnit;
    game.holdLoadingScreen = false;
    ready_ = game.init(folder.dir(), "");
    Host_TestKeysHeld({});
  }
  static void TearDownTestSuite() { TheGame().shutdown(); }

  void SetUp() override { ASSERT_TRUE(ready_); }

  void frame(const char* name) {
    game.render(kW, kH);
    EXPECT_TRUE(testkit::save_screenshot(name));
  }

  // One frame and one tick with the mouse at a design point, held or not.
  void step(bool down, float x, float y) {
    Host_TestMouse(int(std::lround((x + 340) * kW / 1364)), int(std::lround(y * kH / 768)), 0, 0);
    Host_TestMouseHeld(down ? 1 : 0);
    game.render(kW, kH);
    game.tick();
  }
  void turn(float from, float to) {
    const int steps = int(std::ceil(std::fabs(to - from) / 0.15f));
    for (int i = 0; i <= steps; ++i) {
      const float a = from + (to - from) * float(i) / float(steps);
      step(true, 840 + 60 * std::cos(a), 590 + 60 * std::sin(a));
    }
    step(false, 0, 0);
  }

  Game& game = TheGame();
  static inline bool ready_ = false;
};

TEST_F(HotWiringInGame, EnteringALockedCarStartsItAndTheMouseStartsTheCar) {
  const int at[3] = {25 * kUnit, -40 * kUnit, 0};
  const size_t before = game.vehicles.size();
  game.spawnGenerated(0, at, 0, 0);
  ASSERT_EQ(game.vehicles.size(), before + 1);
  const uint32_t id = game.vehicles.back().id;
  ASSERT_EQ(game.vehicles.back().lockKind, 1);
  ASSERT_EQ(game.vehicles.back().locked, 1);
  auto car = [&]() -> Vehicle& {
    for (Vehicle& v : game.vehicles)
      if (v.id == id) return v;
    throw std::runtime_error("the car is gone");
  };

  // The story listens, bound to a token it keeps.
  auto token = std::make_shared<int>(0);
  std::vector<bool> heard;
  game.hotwireHook = MinigameResult<bool>([&heard](bool ok) { heard.push_back(ok); }, token);

  game.startEnter(int(&car() - game.vehicles.data()));
  for (int t = 0; t < 300 && game.playerVehicle < 0; ++t) step(false, 0, 0);
  ASSERT_GE(game.playerVehicle, 0) << "never got in";
  ASSERT_EQ(game.vehicles[size_t(game.playerVehicle)].id, id);
  EXPECT_EQ(car().engineOn, 0);

  // The next tick starts the minigame and the close-up.
  if (!game.hotWiring.active) step(false, 0, 0);
  ASSERT_TRUE(game.hotWiring.active);
  ASSERT_TRUE(game.minigameCam.active);
  EXPECT_FALSE(game.hotWiring.timerShown);  // never hot-wired before: no timer
  const int32_t from[3] = {game.minigameCam.startPos[0], game.minigameCam.startPos[1], game.minigameCam.startPos[2]};
  frame("hotwiring_game_start.png");

  // The camera slides in over 27 ticks while the field of view narrows.
  for (int t = 0; t < 30; ++t) step(false, 0, 0);
  EXPECT_FALSE(game.minigameCam.sliding);
  EXPECT_EQ(game.minigameCam.fov, 3644);
  int64_t moved = 0;
  for (int i = 0; i < 3; ++i) moved += std::abs(int64_t{game.minigameCam.position[i]} - from[i]);
  EXPECT_GT(moved, 4 * kUnit);
  frame("hotwiring_game_closeup.png");

  // The screwdriver in, the key round, back and round again.
  for (int k = 0; k <= 12 && game.hotWiring.state == HotWiring::Slide; ++k) step(true, 624 + 12.8f * k, 720 - 7.3f * k);
  EXPECT_EQ(game.hotWiring.state, HotWiring::Inserted);
  for (int t = 0; t < 31; ++t) step(false, 0, 0);
  ASSERT_EQ(game.hotWiring.state, HotWiring::FirstTurn);
  turn(0, -kPi / 2 + 0.1f);
  frame("hotwiring_game_key.png");
  turn(-kPi / 2, -2 * kPi - 0.4f);
  ASSERT_EQ(game.hotWiring.state, HotWiring::TurnBack);
  turn(0, 2 * kPi + 0.4f);
  ASSERT_EQ(game.hotWiring.state, HotWiring::LastTurn);
  turn(0, -2 * kPi - 0.4f);
  step(false, 0, 0);

  // Success: the car runs, the close-up handed back, reported once.
  EXPECT_FALSE(game.hotWiring.active);
  EXPECT_EQ(car().locked, 0);
  EXPECT_EQ(car().engineOn, 1);
  EXPECT_EQ(game.hotwireCounts[1], 1);
  EXPECT_FALSE(game.minigameCam.active);
  EXPECT_EQ(heard, std::vector<bool>{true});
  frame("hotwiring_game_done.png");
}

}  // namespace
