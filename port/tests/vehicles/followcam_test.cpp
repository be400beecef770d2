// The on-foot follow camera: where reset puts it, how it trails a standing
// and a walking target, how far its yaw turns a tick, its pitch when a wall
// hides the target, the wall it slides along, and the shake's two ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/random.h"
#include "box_world.h"
#include "vehicles/followcam.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

using namespace vehiclestest;

// trunc(0.72 × 4096 + 0.5) × 35 = 2949 × 35
constexpr int32_t kHeight = 2949 * 35;
// 24 × |cos(55000)| units: |trunc(cos × 4096)| = 2178, (−3 × 4096 × 2178) << 23 >> 32,
// the same 12.76 units as the distance reset puts the camera at.
constexpr int32_t kTrail = 24 * 2178;

const int kStill[3] = {0, 0, 0};
const int kWalking[3] = {4096, 0, 0};

// A wall across y = 18 between the target at (25, 25) and its camera.
const WorldBox kWall = box(25, 18, 15, 10, 0.5, 15);

TEST(FollowPedCam, ResetPlacesTheCameraBehindAndAbove) {
  FollowPedCam cam;
  cam.shakeAmp = 900;
  cam.vel[1] = 77;
  cam.pitchVel = 5;
  const int target[3] = {u(25), u(25), u(0.5)};
  cam.reset(target, 0);
  EXPECT_EQ(cam.height, kHeight);
  EXPECT_EQ(cam.pos[0], u(25));
  EXPECT_EQ(cam.pos[1], u(25) - 52272);
  EXPECT_EQ(cam.pos[2], u(0.5) + kHeight + 8192);
  EXPECT_EQ(cam.pitch, -10536);
  EXPECT_EQ(cam.shakeAmp, 0);
  EXPECT_EQ(cam.vel[1], 0);
  EXPECT_EQ(cam.pitchVel, 0);

  cam.heightFactor = 1.0f;
  cam.reset(target, 16384);
  EXPECT_EQ(cam.height, 4096 * 35);
  EXPECT_EQ(cam.pos[0], u(25) - 52272);
  EXPECT_EQ(cam.pos[1], u(25));
}

TEST(FollowPedCam, StandingTargetKeepsTheYawAndTheCameraSettlesBehind) {
  FollowPedCam cam;
  const int target[3] = {u(25), u(25), u(0.5)};
  cam.reset(target, 0);
  for (int i = 0; i < 300; ++i) cam.update(target, 20000, kStill, nullptr);
  EXPECT_EQ(cam.yaw, 0);
  EXPECT_EQ(cam.pos[0], u(25));
  EXPECT_GE(cam.pos[1], u(25) - kTrail);
  EXPECT_LE(cam.pos[1], u(25) - kTrail + 8);
  EXPECT_EQ(cam.pos[2], u(0.5) + kHeight + 8192);
  EXPECT_EQ(cam.pitch, -10536);
}

TEST(FollowPedCam, WalkingTargetIsTrailedAlongItsHeading) {
  FollowPedCam cam;
  int target[3] = {u(-1000), u(-1000), u(0.5)};
  cam.reset(target, 0);
  for (int i = 0; i < 1200; ++i) {
    target[0] += 100;
    const int16_t before = cam.yaw;
    cam.update(target, 16384, kWalking, nullptr);
    ASSERT_LE(std::abs(cam.yaw - before), 33) << i;
  }
  EXPECT_EQ(cam.yaw, 16384);
  for (int i = 0; i < 300; ++i) cam.update(target, 16384, kStill, nullptr);
  EXPECT_NEAR(cam.pos[0], target[0] - kTrail, 8);
  EXPECT_NEAR(cam.pos[1], target[1], 8);
}

TEST(FollowPedCam, YawStepOfOneTickWithAClearView) {
  struct Case {
    int delta;
    int vx, vy;
    int step;
  } cases[] = {
      {10000, 4096, 0, 33},  {-10000, 4096, 0, -33}, {40, 4096, 0, 20},    {3, 4096, 0, 1},
      {2, 4096, 0, 2},       {-2, 4096, 0, -2},      {31858, 4096, 0, 33}, {31859, 4096, 0, 1},
      {-32768, 4096, 0, -1}, {10000, 384, 128, 33},  {10000, 384, 127, 0}, {10000, 0, 0, 0},
  };
  for (const Case& k : cases) {
    FollowPedCam cam;
    const int target[3] = {u(25), u(25), 0};
    cam.reset(target, 1000);
    const int v[3] = {k.vx, k.vy, 0};
    cam.update(target, int16_t(1000 + k.delta), v, nullptr);
    EXPECT_EQ(cam.yaw, int16_t(1000 + k.step)) << k.delta << " " << k.vx << "," << k.vy;
  }
}

TEST(FollowPedCam, TryToFaceAngleTurnsByAShareOfTheDifference) {
  struct Case {
    int delta, divisor, maxStep;
    int vx, vy;
    int step;
  } cases[] = {
      {1000, 4, 50, 4096, 0, 50}, {100, 4, 50, 4096, 0, 25},    {3, 4, 50, 4096, 0, 3},
      {100, 1, 50, 4096, 0, 50},  {-100, 4, 50, 4096, 0, -25},  {31858, 4, 50, 4096, 0, 50},
      {31859, 4, 50, 4096, 0, 1}, {-32768, 4, 50, 4096, 0, -1}, {100, 4, 50, 384, 128, 25},
      {100, 4, 50, 384, 127, 0},
  };
  for (const Case& k : cases) {
    FollowPedCam cam;
    cam.yaw = -5000;
    const int v[3] = {k.vx, k.vy, 0};
    EXPECT_EQ(cam.tryToFaceAngle(int16_t(-5000 + k.delta), v, k.divisor, k.maxStep), k.step) << k.delta;
    EXPECT_EQ(cam.yaw, int16_t(-5000 + k.step)) << k.delta;
  }
}

TEST(FollowPedCam, CanSeeTargetTestsTheLineToTheIdealPoint) {
  FollowPedCam cam;
  const int target[3] = {u(25), u(25), u(0.5)};
  cam.reset(target, 0);
  Collision walled = worldOf({kWall});
  Collision open = worldOf({box(45, 45, 1, 1, 1, 1)});
  EXPECT_FALSE(cam.canSeeTarget(&walled));
  EXPECT_TRUE(cam.canSeeTarget(&open));
  EXPECT_TRUE(cam.canSeeTarget(nullptr));
  cam.yaw = 16384;  // the ideal point is now beside the wall, not behind it
  EXPECT_TRUE(cam.canSeeTarget(&walled));
}

// The first tick of the pitch spring: Δ × 399, then pitch += velocity >> 12.
TEST(FollowPedCam, HiddenTargetTurnsThePitchDownUnlessARoofIsOverIt) {
  const WorldBox roof = box(25, 25, 60, 3, 3, 1);
  const int32_t down = -5848 * 399;  // (i16)(0xC000 − 55000) × 399
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    bool cameraAside;  // camera moved off its place behind the target
    int32_t pitchVel;
  } cases[] = {
      {"wall", {kWall}, false, down},
      {"wall and roof", {kWall, roof}, false, 0},
      {"wall and roof, camera aside", {kWall, roof}, true, down},
      {"roof only", {roof}, false, 0},
  };
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    FollowPedCam cam;
    const int target[3] = {u(25), u(25), u(0.5)};
    cam.reset(target, 0);
    if (k.cameraAside) {
      cam.pos[0] = u(25) + 52272;
      cam.pos[1] = u(25);
    }
    cam.update(target, 0, kStill, &world);
    EXPECT_EQ(cam.pitchVel, k.pitchVel) << k.name;
    EXPECT_EQ(cam.pitch, int16_t(-10536 + (k.pitchVel >> 12))) << k.name;
  }
}

TEST(FollowPedCam, BlockedViewTurnsTheYawFasterAndLooksStraightDown) {
  Collision world = worldOf({kWall});
  FollowPedCam cam;
  const int target[3] = {u(25), u(25), u(0.5)};
  cam.reset(target, 0);
  cam.update(target, 10000, kWalking, &world);
  EXPECT_EQ(cam.yaw, 100);

  cam.reset(target, 0);
  for (int i = 0; i < 300; ++i) cam.update(target, 0, kStill, &world);
  EXPECT_NEAR(cam.pitch, -16384, 8);
  // Drawn toward the point over the target, the camera stops 1.3 units
  // short of the wall's face at y = 17.5.
  EXPECT_LE(cam.pos[1], u(17.5) - 5325);
  EXPECT_GE(cam.pos[1], u(17.5) - 5325 - 410);
  EXPECT_GT(cam.obstruction.blockedTicks, 5u);
}

TEST(FollowPedCam, ShakeAddsOneOffsetThenEndsBelowTheThreshold) {
  const int target[3] = {u(25), u(25), u(0.5)};
  FollowPedCam calm;
  calm.reset(target, 0);
  FollowPedCam shaken = calm;
  shaken.shakeAmp = 1000;
  shaken.shakeDecay = 2048;

  RandInit(7);
  const int draws[3] = {int(Rand32Critical(2000)) - 1000, int(Rand32Critical(2000)) - 1000,
                        int(Rand32Critical(1000))};
  const unsigned afterSecondTick = (Rand32Critical(2000), Rand32Critical(2000), Rand32Critical(1000),
                                    Rand32Critical(0));
  RandInit(7);

  calm.update(target, 0, kStill, nullptr);
  shaken.update(target, 0, kStill, nullptr);
  EXPECT_EQ(shaken.shakeAmp, 500);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shaken.shakeOffset[i], draws[i]);
    EXPECT_EQ(shaken.pos[i], calm.pos[i] + draws[i]);
  }

  const int32_t before[3] = {shaken.pos[0], shaken.pos[1], shaken.pos[2]};
  shaken.update(target, 0, kStill, nullptr);
  EXPECT_EQ(shaken.shakeAmp, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shaken.shakeOffset[i], 0);
    EXPECT_EQ(shaken.pos[i], before[i] + shaken.vel[i] - draws[i]);
  }
  EXPECT_EQ(Rand32Critical(0), afterSecondTick);  // the second tick still drew three numbers
}

TEST(FollowPedCam, WorldCameraTakesThePositionInUnits) {
  FollowPedCam cam;
  const int target[3] = {u(25), u(25), u(0.5)};
  cam.reset(target, 0);
  WorldCamera view;
  view.fovY = 10;
  cam.toWorldCamera(view);
  EXPECT_FLOAT_EQ(view.position[0], 25.0f);
  EXPECT_FLOAT_EQ(view.position[1], float(u(25) - 52272) / 4096.0f);
  EXPECT_EQ(view.fovY, 60.0f);
  EXPECT_EQ(view.nearZ, 0.39990234375f);
  EXPECT_EQ(view.farZ, 150.0f);
  EXPECT_LT(view.forward[2], 0.0f);  // looking down
  EXPECT_GT(view.forward[1], 0.0f);  // toward the target
}

}  // namespace

namespace {

// The target jumps from (35, 35) to (20, 20) and down to z = −5, so the
// camera is drawn diagonally into a corner of faces at x = 30, y = 17 and
// z = 22; every face it meets in a tick costs one push-out, and in a corner
// a tick takes up to all four. A push-out scales the normal by 66176/65536,
// so a camera sliding along a face settles about 52/4096 units inside the
// 1.3-unit radius (5377 − 0.0197 × distance is its fixed point).
TEST(FollowPedCam, PushedOutOfEveryFaceOfACornerItIsDrawnInto) {
  const WorldBox wallX = box(27.5, 25, 25, 2.5, 25, 25);  // face at x = 30
  const WorldBox wallY = box(25, 14.5, 25, 25, 2.5, 25);  // face at y = 17
  const WorldBox floor = box(25, 25, 11, 25, 25, 11);     // face at z = 22
  const int32_t kSliding = 5325 - 64;
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    bool checkX, checkY, checkZ;
  } cases[] = {
      {"one face", {wallX}, true, false, false},
      {"two faces", {wallX, wallY}, true, true, false},
      {"three faces", {wallX, wallY, floor}, true, true, true},
  };
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    FollowPedCam cam;
    const int start[3] = {u(35), u(35), u(30)};
    cam.reset(start, 0);
    const int target[3] = {u(20), u(20), u(-5)};
    int32_t nearestY = cam.pos[1];
    for (int i = 0; i < 200; ++i) {
      cam.update(target, 0, kStill, &world);
      nearestY = std::min(nearestY, cam.pos[1]);
      if (k.checkX) {
        ASSERT_GE(cam.pos[0], u(30) + kSliding) << k.name << " tick " << i;
      }
      if (k.checkY) {
        ASSERT_GE(cam.pos[1], u(17) + kSliding) << k.name << " tick " << i;
      }
      if (k.checkZ) {
        ASSERT_GE(cam.pos[2], u(22) + kSliding) << k.name << " tick " << i;
      }
    }
    // Pressed against the faces, not held off them. Once the pitch has
    // turned straight down the camera is drawn over the target, away from
    // the y face.
    if (k.checkX) {
      EXPECT_LE(cam.pos[0], u(30) + 5325 + 410) << k.name;
    }
    if (k.checkY) {
      EXPECT_LE(nearestY, u(17) + 5325 + 410) << k.name;
    }
    if (k.checkZ) {
      EXPECT_LE(cam.pos[2], u(22) + 5325 + 410) << k.name;
    }
  }
}

}  // namespace

namespace {

// The target stands one unit inside the -y face of a roof 20 units up, and
// a wall hides it from the camera: after six blocked ticks the camera steps
// out beside the roof's nearer face, from where it sees the target again.
TEST(FollowPedCam, StepsAsideOfTheRoofAfterTheSixthBlockedTick) {
  Collision world = worldOf({box(25, 25, 20.25, 10, 5, 0.25), box(25, 15, 15, 10, 0.5, 15)});
  FollowPedCam cam;
  const int target[3] = {u(25), u(21), u(0.5)};
  cam.reset(target, 0);
  for (int i = 1; i <= 6; ++i) {
    cam.update(target, 0, kStill, &world);
    ASSERT_EQ(cam.obstruction.blockedTicks, uint32_t(i));
    ASSERT_LT(cam.pos[1], u(15));
  }
  EXPECT_EQ(cam.pitch, -10536);  // something over the target: the pitch is kept
  const int32_t z = cam.pos[2];
  cam.update(target, 0, kStill, &world);
  EXPECT_EQ(cam.pos[0], u(25));
  EXPECT_EQ(cam.pos[1], u(21) - (U + 5365));
  EXPECT_NEAR(cam.pos[2], z, 64);
  EXPECT_EQ(cam.obstruction.blockedTicks, 0u);
}

}  // namespace
namespace {

// A corridor 2.61 units wide is narrower than the sphere's reach once a
// push-out has scaled the normal up: every sweep off one wall meets the
// other, so the slide stops at its fourth push-out with the candidate still
// inside the radius of the right-hand wall, where a fifth sweep would hit.
// With the left wall alone one push-out settles it.
TEST(FollowPedCam, TheFourthPushOutIsTheLast) {
  const WorldBox left = box(27.5, 25, 25, 2.5, 25, 25);    // face at x = 30
  const WorldBox right = box(35.11, 25, 25, 2.5, 25, 25);  // face at x = 32.61
  const int32_t leftFace = u(30), rightFace = u(35.11) - u(2.5);
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    int pushOuts;
  } cases[] = {{"left wall", {left}, 1}, {"corridor", {left, right}, 4}};
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    FollowPedCam cam;
    cam.pos[0] = u(31.305);  // clear of both faces by 0.005 units
    cam.pos[1] = u(25);
    cam.pos[2] = u(10);
    int64_t candidate[3] = {u(29), u(25), u(10)};
    EXPECT_EQ(cam.slideAlongWalls(candidate, world), k.pushOuts) << k.name;
    EXPECT_GT(candidate[0] - leftFace, 5325) << k.name;
    if (k.boxes.size() == 2) {
      // Left inside the right wall's radius: sweeping there from the
      // corridor's middle, clear of both faces, still hits it.
      EXPECT_LT(rightFace - candidate[0], 5325);
      const Collision::V3 middle = {(leftFace + rightFace) / 2, u(25), u(10)};
      const Collision::V3 at = {int32_t(candidate[0]), u(25), u(10)};
      Collision::V3 hit{}, normal{};
      EXPECT_TRUE(world.sweptSphereHitsBoxes(middle, at, 5325, hit, normal));
      EXPECT_LT(normal[0], 0);
    }
  }
}

}  // namespace
