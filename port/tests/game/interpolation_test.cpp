// Render interpolation: the poses of the tick's start blended with the
// present by the frame's factor, the 10-unit rule, putting back only what
// the frame left alone, the view camera and the camera shake.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"

namespace {

// One world unit in fixed point; kTenUnits, 40960, is the longest move still blended.
constexpr int32_t U = 4096;
constexpr int32_t kTenUnits = 10 * U;

// Only the orientation's diagonal is set, to 4096 (the scale's 1.0); rows 0–2, 3–5 and 6–8 are
// right, forward and up, as poseTarget's pointers show.
Vehicle vehicleAt(uint32_t id, int32_t x, int32_t y) {
  Vehicle v;
  v.id = id;
  v.pos[0] = x;
  v.pos[1] = y;
  v.orient[0] = v.orient[4] = v.orient[8] = 4096;  // heading 0
  return v;
}

// The key is what the applied list reports as the ped's id.
Pedestrians::Ped pedAt(uint32_t key, int32_t x) {
  Pedestrians::Ped ped;
  ped.key = key;
  ped.body.pos[0] = x;
  ped.body.pos[1] = ped.body.pos[2] = 0;
  return ped;
}

class Interpolation : public ::testing::Test {
 protected:
  // All tests share the one Game from TheGame(), so each part they touch is reset; alpha 1.0 is a
  // full step, where nothing is blended, and TearDown repeats this so no pose leaks into later
  // tests.
  void SetUp() override {
    Game& game = TheGame();
    game.vehicles.clear();
    game.peds.peds.clear();
    game.interpolation = Game::Interpolation{};
    game.interpolationAlpha = 1.0f;
    game.playerVehicle = -1;
    game.player = Player{};
    game.freeCamOn = false;
    game.cutsceneCamera = {};
    game.minigameCam.active = false;
    game.deathState = {};
    game.pedCam = FollowPedCam{};
    game.carCam = FollowCarCam{};
  }
  void TearDown() override { SetUp(); }
};

TEST_F(Interpolation, BlendsWhatMovedUpToTenUnits) {
  Game& game = TheGame();
  game.vehicles = {vehicleAt(1, 0, 0), vehicleAt(2, 0, 0), vehicleAt(3, 0, 0)};
  game.peds.peds = {pedAt(9, 0)};
  game.player.pos[0] = 0;
  game.snapshotPoses();

  // At alpha 0.25 each value is start + (present − start) × 0.25, rounded: 40960 gives 10240, −3
  // gives −0.75 and so −1, the ped's 16385 gives 4096.25 and so 4096.
  game.vehicles[0].pos[0] = kTenUnits;      // exactly 10 units: blended
  game.vehicles[1].pos[0] = kTenUnits + 1;  // a teleport: drawn where it is
  game.vehicles[2].pos[0] = -3;
  game.vehicles.push_back(vehicleAt(4, 5 * U, 0));  // spawned since: no pose
  game.peds.peds[0].body.pos[1] = 4 * U + 1;
  game.player.pos[0] = 8 * U;
  game.interpolationAlpha = 0.25f;
  game.applyInterpolation();

  EXPECT_EQ(game.vehicles[0].pos[0], kTenUnits / 4);
  EXPECT_EQ(game.vehicles[1].pos[0], kTenUnits + 1);
  EXPECT_EQ(game.vehicles[2].pos[0], -1);  // lround(-0.75)
  EXPECT_EQ(game.vehicles[3].pos[0], 5 * U);
  EXPECT_EQ(game.peds.peds[0].body.pos[1], U);  // lround(4096.25)
  EXPECT_EQ(game.player.pos[0], 2 * U);
  // Only blended objects are listed, vehicles first, then the player, then peds; the teleported
  // vehicle 2 and the unsnapshotted vehicle 4 are absent.
  ASSERT_EQ(game.interpolation.applied.size(), 4u);  // vehicles 1 and 3, the player, the ped
  EXPECT_EQ(game.interpolation.applied[2].kind, Game::Applied::KindPlayer);
  EXPECT_EQ(game.interpolation.applied[3].kind, Game::Applied::KindPed);
  EXPECT_EQ(game.interpolation.applied[3].id, 9u);

  game.restoreInterpolation();
  EXPECT_EQ(game.vehicles[0].pos[0], kTenUnits);
  EXPECT_EQ(game.vehicles[2].pos[0], -3);
  EXPECT_EQ(game.peds.peds[0].body.pos[1], 4 * U + 1);
  EXPECT_EQ(game.player.pos[0], 8 * U);
  EXPECT_TRUE(game.interpolation.applied.empty());
}

// Blending needs a snapshot and an alpha below 1.0; lacking either, apply writes nothing and
// leaves the camera unset.
TEST_F(Interpolation, NothingBeforeTheFirstTickOrAtAFullStep) {
  Game& game = TheGame();
  game.vehicles = {vehicleAt(1, 0, 0)};
  game.interpolationAlpha = 0.5f;
  game.vehicles[0].pos[0] = U;
  game.applyInterpolation();  // no snapshot yet
  EXPECT_EQ(game.vehicles[0].pos[0], U);
  EXPECT_TRUE(game.interpolation.applied.empty());
  EXPECT_FALSE(game.interpolation.cameraValid);

  game.snapshotPoses();
  game.vehicles[0].pos[0] = 3 * U;
  game.interpolationAlpha = 1.0f;
  game.applyInterpolation();
  EXPECT_EQ(game.vehicles[0].pos[0], 3 * U);
  EXPECT_TRUE(game.interpolation.applied.empty());
  EXPECT_FALSE(game.interpolation.cameraValid);
}

TEST_F(Interpolation, TurnsTheBodyBetweenTheTwoHeadings) {
  Game& game = TheGame();
  game.vehicles = {vehicleAt(1, 0, 0)};
  game.snapshotPoses();
  // A quarter turn clockwise: forward (1, 0, 0), right (0, -1, 0).
  int16_t* o = game.vehicles[0].orient;
  const int16_t turned[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
  std::copy(turned, turned + 9, o);
  game.interpolationAlpha = 0.5f;
  game.applyInterpolation();
  // Halfway the body has turned 45°: 4096 × √0.5 ≈ 2896.3 rounds to 2896, keeping the rows unit
  // length, where blending the entries one by one would give 2048.
  const int16_t half = static_cast<int16_t>(std::lroundf(4096.0f * std::sqrt(0.5f)));
  const int16_t expected[9] = {half, static_cast<int16_t>(-half), 0, half, half, 0, 0, 0, 4096};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(o[i], expected[i]) << i;
  game.restoreInterpolation();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(o[i], turned[i]) << i;
}

TEST_F(Interpolation, WhatTheFrameChangedIsKept) {
  Game& game = TheGame();
  game.vehicles = {vehicleAt(1, 0, 0), vehicleAt(2, 0, 0)};
  game.snapshotPoses();
  game.vehicles[0].pos[0] = 2 * U;
  game.vehicles[1].pos[0] = 2 * U;
  game.vehicles[1].orient[3] = 100;
  game.player.pos[0] += 2 * U;
  game.interpolationAlpha = 0.5f;
  game.applyInterpolation();

  // The frame moves vehicle 1, turns vehicle 2 and moves the player.
  game.vehicles[0].pos[0] = 77;
  game.vehicles[1].orient[7] = 5;
  game.player.pos[1] = 123;
  // Read before restore: the untouched position held a blend, 4096, that restore replaced with
  // 8192.
  const int32_t blendedX = game.vehicles[1].pos[0];
  game.restoreInterpolation();

  EXPECT_EQ(game.vehicles[0].pos[0], 77);
  EXPECT_EQ(game.vehicles[1].pos[0], 2 * U);  // its position was untouched
  EXPECT_NE(blendedX, 2 * U);
  EXPECT_EQ(game.vehicles[1].orient[7], 5);  // the whole orientation stays
  EXPECT_NE(game.vehicles[1].orient[3], 100);
  EXPECT_EQ(game.player.pos[1], 123);
}

TEST_F(Interpolation, GoneObjectsAreSkippedOnRestore) {
  Game& game = TheGame();
  game.vehicles = {vehicleAt(1, 0, 0), vehicleAt(2, 0, 0)};
  game.peds.peds = {pedAt(9, 0)};
  game.snapshotPoses();
  game.interpolationAlpha = 0.5f;
  game.applyInterpolation();
  game.vehicles.erase(game.vehicles.begin());
  game.peds.peds.clear();
  game.restoreInterpolation();

  Game::Applied gone;
  gone.kind = Game::Applied::KindVehicle;
  gone.id = 1;
  // A non-null start value shows that a failed lookup also clears the position pointer.
  int* position = reinterpret_cast<int*>(1);
  short *right = nullptr, *forward = nullptr, *up = nullptr;
  EXPECT_FALSE(game.poseTarget(gone, position, right, forward, up));
  EXPECT_EQ(position, nullptr);
  // After the erase vehicle 2 sits at index 0, so the lookup goes by id, not by index.
  gone.id = 2;
  ASSERT_TRUE(game.poseTarget(gone, position, right, forward, up));
  EXPECT_EQ(position, game.vehicles[0].pos);
  EXPECT_EQ(up, game.vehicles[0].orient + 6);
}

TEST_F(Interpolation, TheViewCameraFollowsTheBlendUnlessItJumped) {
  Game& game = TheGame();
  game.pedCam.pos[0] = 0;
  game.snapshotPoses();
  game.pedCam.pos[0] = 4 * U;
  game.interpolationAlpha = 0.25f;
  game.applyInterpolation();
  ASSERT_TRUE(game.interpolation.cameraValid);
  WorldCamera camera;
  game.viewCamera(camera);
  // viewCamera gives world units: 4 × 4096 at 0.25 is 4096, one unit.
  EXPECT_FLOAT_EQ(camera.position[0], 1.0f);
  game.restoreInterpolation();
  EXPECT_FALSE(game.interpolation.cameraValid);

  game.snapshotPoses();
  // Alpha is still 0.25; only the distance stops the blend.
  game.pedCam.pos[0] = 15 * U;  // more than 10 units away
  game.applyInterpolation();
  EXPECT_FALSE(game.interpolation.cameraValid);

  // A plug-in's free camera is never blended.
  game.freeCamOn = true;
  // With the free camera on, the snapshot takes no camera pose, so apply has nothing to blend.
  game.snapshotPoses();
  EXPECT_FALSE(game.interpolation.cameraTaken);
  game.applyInterpolation();
  EXPECT_FALSE(game.interpolation.cameraValid);
}

TEST_F(Interpolation, CameraShakeBlendsWhileThePlayerKeepsHisSeat) {
  Game& game = TheGame();
  game.pedCam.shakeOffset[0] = 0;
  game.snapshotPoses();
  // Halfway: 8 × 4096 gives 4 units and −4096 gives −0.5.
  game.pedCam.shakeOffset[0] = 8 * U;
  game.pedCam.shakeOffset[2] = -U;
  game.interpolationAlpha = 0.5f;
  float out[3];
  game.cameraShake(out);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
  EXPECT_FLOAT_EQ(out[2], -0.5f);

  // Once the player is in a vehicle the car camera's shake is used, unblended since the snapshot
  // was taken on foot: 2 × 4096 is 2.0.
  game.carCam.shakeOffset[0] = 2 * U;
  game.playerVehicle = 0;  // got in since the tick started: no blend
  game.cameraShake(out);
  EXPECT_FLOAT_EQ(out[0], 2.0f);

  // A dead player gets no shake.
  game.player.dead = 1;
  game.cameraShake(out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  // Checks only that a null output is accepted.
  game.cameraShake(nullptr);
}

}  // namespace
