// The in-vehicle follow camera: its ideal height and distance over speed
// (with the fast case whose ideal point lies in front of the vehicle), the
// look-back after reversing, the bearing kept while the vehicle stands, the
// turn and tilt limits, and the wall it slides along. Values by hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "box_world.h"
#include "vehicles/carcam.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

using namespace vehiclestest;

constexpr int32_t kRestHeight = 0x1C000;

// A saloon-sized vehicle at (25, 25, z) units facing +y, moving along y.
Vehicle car(int32_t speedY, int32_t z = 0, int32_t halfLength = 9910) {
  Vehicle v;
  const int16_t axes[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(axes, axes + 9, v.orient);
  v.pos[0] = u(25), v.pos[1] = u(25), v.pos[2] = z;
  v.vel[1] = speedY;
  v.halfExt[0] = 4054, v.halfExt[1] = halfLength, v.halfExt[2] = 2867;
  return v;
}

TEST(FollowCarCam, RisesAndClosesInWithSpeed) {
  struct Case {
    int32_t speed, z, halfLength, height, distance;
  };
  // q = s × 17 / 512; rise = ((q² >> 8 ... see the camera) worked per row:
  const Case cases[] = {
      {0, 0, 9910, kRestHeight, 40960},
      // q 2720, rise (7398400 / 4096 = 1806) × 30720 >> 12 = 13545
      {81920, 0, 9910, kRestHeight + 13545, 40960 - 6772},
      // q 7480, rise 102442, f 2048, a 0 below 2 units: height capped at 42
      // units, distance negative
      {225280, 0, 9910, 0x2A000, 40960 - 51221},
      // at 4 units up a = 4096 lowers and closes in further
      {225280, 16384, 9910, 102442 - 12 * 4096 + kRestHeight, 40960 - 6 * 4096 - 51221},
      // a long vehicle: fixed whatever the speed; 22117 is not long yet
      {225280, 0, 22118, 0x2A000, 0xA000},
      {0, 0, 22117, kRestHeight, 40960},
  };
  for (const Case& c : cases) {
    int32_t h = 0, d = 0;
    FollowCarCam::idealHeightDistance(car(c.speed, c.z, c.halfLength), h, d);
    EXPECT_EQ(h, c.height) << c.speed << " " << c.z << " " << c.halfLength;
    EXPECT_EQ(d, c.distance) << c.speed << " " << c.z << " " << c.halfLength;
  }
}

TEST(FollowCarCam, FastIdealPointLiesInFrontOfTheVehicle) {
  const Vehicle v = car(225280);
  FollowCarCam cam;
  const int at[3] = {v.pos[0], v.pos[1], v.pos[2] + 0x2A000};
  cam.inherit(at, 0, FollowCarCam::kRestPitch, 0);
  cam.update(v, nullptr);
  // Distance −10261: the ideal point is 10261 ahead; the spring moves
  // (10261 × 400) >> 12 toward it.
  EXPECT_EQ(cam.pos[1], v.pos[1] + 1002);
  EXPECT_EQ(cam.pos[0], v.pos[0]);
  EXPECT_EQ(cam.pos[2], at[2]);
}

TEST(FollowCarCam, LooksBackOnThe31stTickOfReversingAndReturnsWhenDrivingOn) {
  FollowCarCam cam;
  Vehicle v = car(-40960);
  cam.setBehind(v);
  for (int i = 0; i < 30; ++i) cam.update(v, nullptr);
  EXPECT_EQ(cam.lookBack, 0);
  EXPECT_EQ(cam.reverseTicks, 30);
  cam.update(v, nullptr);
  EXPECT_EQ(cam.lookBack, 1);
  for (int i = 0; i < 300; ++i) cam.update(v, nullptr);
  // Distance at 10 units a second: 40960 − (3382 >> 1); now in front.
  EXPECT_NEAR(cam.pos[1], v.pos[1] + 39269, 64);

  v.vel[1] = 32768;  // not faster than 32768: stays in front
  cam.update(v, nullptr);
  EXPECT_EQ(cam.lookBack, 1);
  v.vel[1] = 40960;
  cam.update(v, nullptr);
  EXPECT_EQ(cam.lookBack, 0);
  EXPECT_EQ(cam.reverseTicks, 31);  // kept by the return...
  cam.update(v, nullptr);
  EXPECT_EQ(cam.reverseTicks, 0);  // ...and cleared by the next forward tick

  // Reversing at exactly 32768 does not count.
  v.vel[1] = -32768;
  for (int i = 0; i < 40; ++i) cam.update(v, nullptr);
  EXPECT_EQ(cam.lookBack, 0);
  EXPECT_EQ(cam.reverseTicks, 0);
}

TEST(FollowCarCam, StandingVehicleKeepsTheCameraBearing) {
  const Vehicle v = car(0);
  FollowCarCam cam;
  // East of the vehicle, looking along +y: the camera stays east and only
  // turns to face the vehicle, 64 a tick.
  const int at[3] = {v.pos[0] + u(20), v.pos[1], v.pos[2] + kRestHeight};
  cam.inherit(at, 0, FollowCarCam::kRestPitch, 0);
  cam.update(v, nullptr);
  EXPECT_EQ(cam.yaw, -64);
  for (int i = 0; i < 400; ++i) cam.update(v, nullptr);
  EXPECT_NEAR(cam.pos[0], v.pos[0] + 40960, 16);
  EXPECT_EQ(cam.pos[1], v.pos[1]);
  EXPECT_EQ(cam.pos[2], at[2]);
  EXPECT_EQ(cam.yaw, -16383);  // trunc(π/2 × 10430), facing west to the vehicle
  EXPECT_EQ(cam.pitch, FollowCarCam::kRestPitch);
}

TEST(FollowCarCam, TurnAndTiltLimitsGrowWithSpeed) {
  struct Case {
    int32_t speed, pitchStep, yawStep;
  };
  // k = trunc(s × 4096 / 24576): 0 → 64, 64; 2048 → 64 + 480, 64 + 878.
  const Case cases[] = {{0, 64, 64}, {12288, 544, 942}, {24575, 1023, 1819}, {24576, 1024, 1820}};
  for (const Case& c : cases) {
    // Standing still the camera trails on its bearing; moving, it sits
    // behind. Either way the wanted yaw is 0 and the pitch 54500.
    const Vehicle v = car(c.speed);
    FollowCarCam cam;
    const int at[3] = {v.pos[0], v.pos[1] - 40960, v.pos[2] + kRestHeight};
    cam.inherit(at, 16384, 40000, 0);
    cam.update(v, nullptr);
    EXPECT_EQ(cam.pitch, 40000 + c.pitchStep) << c.speed;
    EXPECT_EQ(cam.yaw, 16384 - c.yawStep) << c.speed;
  }
}

TEST(FollowCarCam, SetBehindAndTheDrawnCamera) {
  Vehicle v = car(0);
  const int16_t east[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
  std::copy(east, east + 9, v.orient);
  FollowCarCam cam;
  cam.shakeAmp = 900;
  cam.obstruction.blockedTicks = 7;
  cam.lookBack = 1;
  cam.setBehind(v);
  EXPECT_EQ(cam.pos[0], v.pos[0] - 40960);
  EXPECT_EQ(cam.pos[1], v.pos[1]);
  EXPECT_EQ(cam.pos[2], v.pos[2] + kRestHeight);
  EXPECT_EQ(cam.yaw, 16383);
  EXPECT_EQ(cam.pitch, FollowCarCam::kRestPitch);
  EXPECT_EQ(cam.shakeAmp, 0);
  EXPECT_EQ(cam.lookBack, 0);
  EXPECT_EQ(cam.obstruction.blockedTicks, 0u);

  // Two ticks standing: the pitch is already at rest.
  cam.update(v, nullptr);
  cam.update(v, nullptr);
  EXPECT_EQ(cam.pitch, FollowCarCam::kRestPitch);

  WorldCamera view;
  cam.toWorldCamera(view);
  EXPECT_FLOAT_EQ(view.position[0], float(cam.pos[0]) / 4096.0f);
  EXPECT_GT(view.forward[0], 0.4f);   // looking east, toward the vehicle
  EXPECT_LT(view.forward[2], -0.8f);  // and steeply down
  EXPECT_FLOAT_EQ(view.fovY, 60.0f);
  EXPECT_FLOAT_EQ(view.nearZ, 0.39990234375f);
  EXPECT_FLOAT_EQ(view.farZ, 150.0f);
}

TEST(FollowCarCam, InheritTakesOverPositionAnglesAndObstruction) {
  FollowCarCam cam;
  cam.vel[0] = 5, cam.lookBack = 1, cam.reverseTicks = 12, cam.shakeAmp = 3000, cam.shakeOffset[2] = 9;
  const int at[3] = {1, 2, 3};
  cam.inherit(at, 65000, 54000, 4);
  EXPECT_EQ(cam.pos[2], 3);
  EXPECT_EQ(cam.yaw, int16_t(65000 - 65536));
  EXPECT_EQ(cam.pitch, 54000);
  EXPECT_EQ(cam.obstruction.blockedTicks, 4u);
  EXPECT_EQ(cam.vel[0], 0);
  EXPECT_EQ(cam.lookBack, 0);
  EXPECT_EQ(cam.reverseTicks, 0);
  EXPECT_EQ(cam.shakeAmp, 0);
  EXPECT_EQ(cam.shakeOffset[2], 0);
}

TEST(FollowCarCam, SlidesAlongAWallInsteadOfPassingThrough) {
  // A wall across y = 18; the vehicle at y = 25 faces +y, so its ideal
  // camera point 10 units behind lies beyond the wall.
  Collision world = worldOf({box(25, 18, 15, 10, 0.5, 15)});
  const Vehicle v = car(4096);
  FollowCarCam cam;
  const int at[3] = {v.pos[0], v.pos[1] - u(3), v.pos[2] + kRestHeight};
  cam.inherit(at, 0, FollowCarCam::kRestPitch, 0);
  for (int i = 0; i < 200; ++i) cam.update(v, &world);
  EXPECT_GE(cam.pos[1], u(18.5 + 1.3) - 64);
  EXPECT_LT(cam.pos[1], u(18.5 + 1.5));
  EXPECT_EQ(cam.obstruction.blockedTicks, 0u);
}

}  // namespace
