// The minigame close-up: where it aims in the open, in front of a wall and
// with a blocked view, and the eased slide with its narrowing field of view.
#include "story/minigamecam.h"

#include <gtest/gtest.h>

#include <vector>

#include "../vehicles/box_world.h"

namespace {

using namespace vehiclestest;

const int kAlongX[3] = {4096, 0, 0};
constexpr int kTenUnits = 40960;

// The 4.12 sine of each slide call c = 0..26, from the slide's fixed-point
// angle: t = c × 4096 / 25 (truncated), a = (((t × 6433) >> 12) × 42722864
// >> 8) >> 16, trunc(sin(a) × 4096).
constexpr int kSine[27] = {0,    255,  511,  766,  1016, 1264, 1506, 1741, 1971, 2193, 2406, 2609, 2802, 2983,
                           3154, 3312, 3457, 3588, 3705, 3807, 3894, 3966, 4023, 4063, 4087, 4095, 4088};

int32_t blend(int32_t target, int32_t start, int s) {
  return int32_t(((int64_t{target} * s) >> 12) + ((int64_t{start} * (4096 - s)) >> 12));
}

TEST(MinigameCam, InTheOpenSlidesToTheEighthStepPointAndNarrows) {
  Collision open = worldOf({});
  MinigameCam cam;
  const int from[3] = {u(10) + 3, u(10) - 5, u(10)};
  const int lookAt[3] = {u(14), u(12), u(5)};
  cam.start(open, from, 1234, 60000, kAlongX, kTenUnits, lookAt, false, 4);
  EXPECT_TRUE(cam.active);
  EXPECT_TRUE(cam.sliding);
  EXPECT_EQ(cam.yaw, 1234);
  EXPECT_EQ(cam.pitch, 60000);
  EXPECT_EQ(cam.fov, 5461);
  EXPECT_EQ(cam.obstruction.blockedTicks, 4u);
  // 10 units in eight steps of 1.25 units.
  EXPECT_EQ(std::vector<int32_t>(cam.target, cam.target + 3), (std::vector<int32_t>{from[0] + 8 * 5120, from[1], from[2]}));
  EXPECT_EQ(std::vector<int32_t>(cam.position, cam.position + 3), std::vector<int32_t>(from, from + 3));

  const int player[3] = {u(20), u(10), u(9)};
  for (int call = 0; call < 27; ++call) {
    ASSERT_TRUE(cam.sliding) << call;
    cam.update(player, &open);
    EXPECT_EQ(cam.position[0], blend(cam.target[0], from[0], kSine[call])) << call;
    EXPECT_EQ(cam.position[1], blend(cam.target[1], from[1], kSine[call])) << call;
    if (call == 0) {
      EXPECT_EQ(cam.position[0], from[0]);  // leaves the start on the second call
      EXPECT_EQ(cam.fov, 5347);
    }
    if (call == 24) {
      EXPECT_EQ(cam.fov, 3641);
    }
  }
  // The 27th call overshot the sine's peak: it rests at 4088/4096.
  EXPECT_FALSE(cam.sliding);
  EXPECT_EQ(cam.fov, 3644);
  const int32_t rest = cam.position[0];
  EXPECT_EQ(rest, blend(cam.target[0], from[0], 4088));
  cam.update(player, &open);
  EXPECT_EQ(cam.position[0], rest);
  EXPECT_EQ(cam.slideCount, 27u);
  EXPECT_EQ(cam.obstruction.blockedTicks, 0u);  // the line to the player is clear
}

TEST(MinigameCam, StopsInFrontOfAWallBetweenStartAndTarget) {
  // A wall across x = 15 (faces at 14.5 and 15.5).
  Collision walled = worldOf({box(15, 25, 10, 0.5, 20, 10)});
  MinigameCam cam;
  const int from[3] = {u(10), u(25), u(10)};
  const int lookAt[3] = {u(11), u(25), u(5)};
  cam.start(walled, from, 0, 0, kAlongX, kTenUnits, lookAt, false, 0);
  // 1.3 units in front of the wall; the march then ends on its eighth
  // step point, a little short after the truncated steps.
  EXPECT_NEAR(cam.target[0], u(14.5 - 1.3), 48);
  EXPECT_LE(cam.target[0], u(14.5 - 1.3));
  EXPECT_EQ(cam.target[1], from[1]);
  EXPECT_EQ(cam.target[2], from[2]);
}

TEST(MinigameCam, ABlockedViewKeepsTheStartUnlessForced) {
  // A wall along y = 30.5 between the camera's path and the look-at point.
  Collision walled = worldOf({box(25, 30.5, 10, 25, 0.5, 10)});
  const int from[3] = {u(10), u(25), u(10)};
  const int lookAt[3] = {u(15), u(40), u(5)};
  for (bool force : {false, true}) {
    MinigameCam cam;
    cam.start(walled, from, 0, 0, kAlongX, kTenUnits, lookAt, force, 0);
    const int32_t want = force ? from[0] + 8 * 5120 : from[0];
    EXPECT_EQ(cam.target[0], want) << force;
    EXPECT_EQ(cam.target[1], from[1]);
  }
}

}  // namespace
