// The view camera's precedence, the screen queries and the render distance,
// on the game object without a window.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/game.h"

namespace {

// Every camera source off; on foot, alive; the follow cameras at known
// points.
void resetView(Game& game) {
  game.freeCamOn = false;
  game.interpolation.cameraValid = false;
  game.cutsceneCamera = {};
  game.player.dead = 0;
  game.deathState = {};
  game.minigameCam.active = false;
  game.playerVehicle = -1;
  game.scope.active = 0;
  game.fovOverride = 0.0f;
  game.renderDistance = 120.0f;
  game.pedCam.pos[0] = 1 * 4096, game.pedCam.pos[1] = 0, game.pedCam.pos[2] = 0;
  game.carCam.pos[0] = 2 * 4096, game.carCam.pos[1] = 0, game.carCam.pos[2] = 0;
  game.player.pos[2] = 0;
}

WorldCamera preset() {
  WorldCamera c;
  c.fovY = 50.0f;
  c.nearZ = 1.0f;
  c.farZ = 3000.0f;
  return c;
}

WorldCamera viewOf(const Game& game) {
  WorldCamera c = preset();
  game.viewCamera(c);
  return c;
}

// A camera looking along +y from `z` units up, tilted down by `pitchDeg`.
WorldCamera freeCamAt(float z, float pitchDeg, float fov) {
  WorldCamera c;
  c.position[0] = 0, c.position[1] = 0, c.position[2] = z;
  c.setYawPitch(0.0f, pitchDeg);
  c.fovY = fov;
  c.nearZ = 1.0f;
  c.farZ = 500.0f;
  return c;
}

class View : public ::testing::Test {
 protected:
  void SetUp() override { resetView(TheGame()); }
  void TearDown() override { resetView(TheGame()); }
};

// Each source is switched on over all those below it; the camera's x tells
// which one answered.
TEST_F(View, PrecedencePicksEachCameraInTurn) {
  Game& g = TheGame();
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 1.0f);  // on foot
  EXPECT_FLOAT_EQ(viewOf(g).fovY, 60.0f);
  EXPECT_FLOAT_EQ(viewOf(g).farZ, 150.0f);

  g.playerVehicle = 0;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 2.0f);

  g.minigameCam.active = true;
  g.minigameCam.position[0] = 3 * 4096;
  g.minigameCam.fov = 8192;  // 90 degrees
  WorldCamera c = viewOf(g);
  EXPECT_FLOAT_EQ(c.position[0], 3.0f);
  EXPECT_FLOAT_EQ(c.fovY, 90.0f);
  EXPECT_FLOAT_EQ(c.nearZ, 0.39990234375f);
  EXPECT_FLOAT_EQ(c.farZ, 150.0f);

  g.arrest.busted = 1;
  g.deathState.view.pos[0] = 4 * 4096;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 4.0f);
  g.arrest.busted = 0;
  g.player.dead = 1;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 4.0f);
  EXPECT_FLOAT_EQ(viewOf(g).fovY, 50.0f);  // the preset stays

  g.cutsceneCamera.active = true;
  g.cutsceneCamera.pos[0] = 5 * 4096;
  g.cutsceneCamera.yaw = 0x4000;  // a quarter turn clockwise: looks along +x
  c = viewOf(g);
  EXPECT_FLOAT_EQ(c.position[0], 5.0f);
  EXPECT_NEAR(c.forward[0], 1.0f, 1e-6f);

  g.interpolation.cameraValid = true;
  g.interpolation.camera.position[0] = 6.0f;
  g.interpolation.camera.farZ = 77.0f;
  g.renderDistance = 700.0f;  // nothing is applied to the blended camera
  c = viewOf(g);
  EXPECT_FLOAT_EQ(c.position[0], 6.0f);
  EXPECT_FLOAT_EQ(c.farZ, 77.0f);

  // The free camera only while neither cutscene nor minigame camera runs.
  g.freeCamOn = true;
  g.freeCam.position[0] = 7.0f;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 6.0f);
  g.cutsceneCamera.active = false;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 6.0f);
  g.minigameCam.active = false;
  EXPECT_FLOAT_EQ(viewOf(g).position[0], 7.0f);
}

TEST_F(View, FieldOfViewOverrideAndFarDistance) {
  Game& g = TheGame();
  g.fovOverride = 70.0f;
  EXPECT_FLOAT_EQ(viewOf(g).fovY, 70.0f);
  g.minigameCam.active = true;  // ignores the override
  g.minigameCam.fov = 4096;
  EXPECT_FLOAT_EQ(viewOf(g).fovY, 45.0f);
  g.minigameCam.active = false;

  g.pedCam.pos[2] = 40 * 4096;
  EXPECT_FLOAT_EQ(viewOf(g).farZ, 150.0f);  // 120: the follow camera's own far
  g.renderDistance = 121.0f;
  EXPECT_FLOAT_EQ(viewOf(g).farZ, std::hypot(121.0f * 1.414214f, 40.0f) + 30.0f);

  // The free camera always reaches the render distance, never shortens.
  g.freeCamOn = true;
  g.freeCam = freeCamAt(10.0f, 0.0f, 40.0f);
  g.renderDistance = 120.0f;
  EXPECT_FLOAT_EQ(viewOf(g).farZ, 500.0f);
  g.freeCam.farZ = 100.0f;
  EXPECT_FLOAT_EQ(viewOf(g).farZ, std::hypot(120.0f * 1.414214f, 10.0f) + 30.0f);
  EXPECT_FLOAT_EQ(viewOf(g).fovY, 70.0f);
}

TEST_F(View, CameraYawFollowsTheActiveCamera) {
  Game& g = TheGame();
  g.pedCam.yaw = -2;
  g.carCam.yaw = 300;
  g.minigameCam.yaw = 4000;
  EXPECT_EQ(g.cameraYaw(), 65534);
  g.playerVehicle = 0;
  EXPECT_EQ(g.cameraYaw(), 300);
  g.minigameCam.active = true;
  EXPECT_EQ(g.cameraYaw(), 4000);
}

// World points on the player's ground go to the screen and back.
TEST_F(View, ScreenAndWorldPointsMapBothWays) {
  Game& g = TheGame();
  g.freeCamOn = true;
  g.freeCam = freeCamAt(20.0f, -45.0f, 60.0f);
  const int w = 640, h = 480;
  const struct {
    float x, y;  // window pixels
  } cases[] = {{320, 240}, {0, 480}, {639, 479}, {100, 300}, {600, 250}, {320, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    float world[3], back[2];
    ASSERT_TRUE(g.screenToWorld(c.x, c.y, w, h, world));
    EXPECT_NEAR(world[2], 0.0f, 1e-4f);
    ASSERT_TRUE(g.worldToScreen(world, w, h, back));
    EXPECT_NEAR(back[0], c.x, 1e-2f);
    EXPECT_NEAR(back[1], c.y, 1e-2f);
  }
  // The centre of the window looks 20 units ahead at 45 degrees down.
  float centre[3];
  ASSERT_TRUE(g.screenToWorld(320, 240, w, h, centre));
  EXPECT_NEAR(centre[0], 0.0f, 1e-4f);
  EXPECT_NEAR(centre[1], 20.0f, 1e-3f);
}

TEST_F(View, ScreenQueriesThatFail) {
  Game& g = TheGame();
  g.freeCamOn = true;
  g.freeCam = freeCamAt(20.0f, 0.0f, 60.0f);  // level: the top half never meets the ground
  float out[3] = {9, 9, 9};
  EXPECT_FALSE(g.screenToWorld(320, 240, 0, 480, out));
  EXPECT_FALSE(g.screenToWorld(320, 240, 640, -1, out));
  EXPECT_FALSE(g.screenToWorld(320, 240, 640, 480, out));  // parallel to the ground
  EXPECT_FALSE(g.screenToWorld(320, 100, 640, 480, out));  // upward, away from the player's height
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_TRUE(g.screenToWorld(320, 400, 640, 480, out));

  const float close[3] = {0, 0.04f, 20}, near[3] = {0, 0.05f, 20}, behind[3] = {0, -5, 20};
  float px[2] = {-1, -1};
  EXPECT_FALSE(g.worldToScreen(close, 640, 480, px));
  EXPECT_FALSE(g.worldToScreen(behind, 640, 480, px));
  EXPECT_FALSE(g.worldToScreen(near, 0, 480, px));
  EXPECT_EQ(px[0], -1.0f);
  ASSERT_TRUE(g.worldToScreen(near, 640, 480, px));
  EXPECT_NEAR(px[0], 320.0f, 1e-3f);
  EXPECT_NEAR(px[1], 240.0f, 1e-3f);
}

TEST_F(View, CanSeeSpheresAgainstTheFrustum) {
  Game& g = TheGame();
  g.freeCamOn = true;
  g.freeCam = freeCamAt(0.0f, 0.0f, 90.0f);  // looks along +y; far 500, near 1
  const auto at = [](float x, float y, float z) {
    return std::array<int, 3>{int(x * 4096), int(y * 4096), int(z * 4096)};
  };
  const struct {
    std::array<int, 3> point;
    float radius;
    bool seen;
  } cases[] = {
      {at(0, 10, 0), 0, true},
      {at(0, 0.5f, 0), 0, false},     // before the near plane
      {at(0, 0.5f, 0), 0.6f, true},   // but touching it
      {at(0, 501, 0), 0, false},      // past the far plane
      {at(0, 501, 0), 2, true},
      {at(0, 10, 12), 0, false},      // above the top plane (45 degrees)
      {at(0, 10, 12), 1.5f, true},    // 2 / sqrt(2) from it
      {at(0, -10, 0), 5, false},      // behind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point[1] / 4096.0 << " " << c.point[2] / 4096.0 << " r " << c.radius);
    EXPECT_EQ(g.canSee(c.point.data(), c.radius), c.seen);
  }
}

// The game camera is the first source that applies; the raised scope looks
// straight down from its aim point, 30 units up, turned with the player.
TEST_F(View, GameCameraTakesTheFirstSourceThatApplies) {
  Game& g = TheGame();
  g.pedCam.yaw = 100, g.pedCam.pitch = -200;
  g.carCam.yaw = 300, g.carCam.pitch = 400;
  g.minigameCam.position[0] = 3 * 4096, g.minigameCam.yaw = 500, g.minigameCam.pitch = 600;
  g.deathState.view.pos[0] = 4 * 4096, g.deathState.view.yaw = 700, g.deathState.view.pitch = 800;
  g.scope.aim[0] = 8 * 4096, g.scope.aim[1] = -9 * 4096, g.scope.height = 0x1E000, g.scope.heading = -0x2000;
  const struct {
    const char* name;
    bool dead, busted, minigame, inCar, scoped;
    std::array<int, 3> position;
    uint16_t yaw, pitch;
  } cases[] = {
      {"on foot", false, false, false, false, false, {1 * 4096, 0, 0}, 100, 65336},
      {"scoped", false, false, false, false, true, {8 * 4096, -9 * 4096, 0x1E000}, 0xE000, 0xC000},
      {"scoped in a car", false, false, false, true, true, {2 * 4096, 0, 0}, 300, 400},
      {"scoped in a minigame", false, false, true, false, true, {3 * 4096, 0, 0}, 500, 600},
      {"scoped and dead", true, false, false, false, true, {4 * 4096, 0, 0}, 700, 800},
      {"scoped and busted", false, true, false, false, true, {4 * 4096, 0, 0}, 700, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g.player.dead = c.dead;
    g.arrest.busted = c.busted;
    g.minigameCam.active = c.minigame;
    g.playerVehicle = c.inCar ? 0 : -1;
    g.scope.active = c.scoped;
    std::array<int, 3> position{};
    uint16_t yaw = 1, pitch = 1;
    g.gameCamera(position.data(), yaw, pitch);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(yaw, c.yaw);
    EXPECT_EQ(pitch, c.pitch);
  }
  g.arrest.busted = 0;
}

// The tick's integer view follows the cutscene camera, else the game
// camera: the death view, the minigame, the car, the scope or the on-foot
// camera.
TEST_F(View, UpdateViewFollowsTheCameraOfTheMoment) {
  Game& g = TheGame();
  g.pedCam.yaw = 100, g.pedCam.pitch = -200;
  g.carCam.yaw = 300, g.carCam.pitch = 400;
  g.minigameCam.position[0] = 3 * 4096, g.minigameCam.yaw = 500;
  g.deathState.view.pos[0] = 4 * 4096, g.deathState.view.yaw = 600;
  g.cutsceneCamera.pos[0] = 5 * 4096, g.cutsceneCamera.yaw = 700, g.cutsceneCamera.pitch = 800;
  const auto viewX = [&] {
    g.updateView();
    return g.cameraView.position[0] / 4096;
  };
  EXPECT_EQ(viewX(), 1);
  EXPECT_EQ(g.cameraView.yaw, 100);
  EXPECT_EQ(g.cameraView.pitch, 65336);
  g.scope.active = 1, g.scope.aim[0] = 6 * 4096;
  EXPECT_EQ(viewX(), 6);
  EXPECT_EQ(g.cameraView.pitch, 0xC000);
  g.playerVehicle = 0;
  EXPECT_EQ(viewX(), 2);
  EXPECT_EQ(g.cameraView.pitch, 400);
  g.minigameCam.active = true;
  EXPECT_EQ(viewX(), 3);
  g.player.dead = 1;
  EXPECT_EQ(viewX(), 4);
  EXPECT_EQ(g.cameraView.yaw, 600);
  g.cutsceneCamera.active = true;
  EXPECT_EQ(viewX(), 5);
  EXPECT_EQ(g.cameraView.yaw, 700);
  EXPECT_EQ(g.cameraView.pitch, 800);
}

TEST_F(View, SetRenderDistance) {
  Game& g = TheGame();
  const struct {
    float asked, distance;
    int radius;
  } cases[] = {{100, 120, 1}, {120, 120, 1}, {121, 121, 2}, {240, 240, 2}, {720, 720, 6}, {1000, 720, 6},
               {NAN, 120, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(g.setRenderDistance(c.asked), c.radius);
    EXPECT_EQ(g.renderDistance, c.distance);
    EXPECT_EQ(g.world.streamRadius, c.radius);
  }
  g.setRenderDistance(120);
}

}  // namespace
