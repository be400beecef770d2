// Counting blocked ticks between a camera and its target, and the ways back
// to a view of the target: beside the box over the target (nearer face,
// far face, neither), over the target, or staying put, in synthetic cells.
#include <gtest/gtest.h>

#include <vector>

#include "box_world.h"
#include "vehicles/cameraobstruction.h"
#include "world/collision.h"

namespace {

using namespace vehiclestest;

struct Cam {
  int target[3];
  int camera[3];
};

// Target under a roof from (15, 20) to (35, 30), 9 to 9.5 units up; camera
// 20 units away on the -y side, just above the roof.
Cam underRoof(double targetY = 25) { return {{u(25), u(targetY), u(0.5)}, {u(25), u(targetY - 20), u(10)}}; }
const WorldBox kRoof = box(25, 25, 9.25, 10, 5, 0.25);

CameraObstruction blockedFor(uint32_t ticks) {
  CameraObstruction o;
  o.blockedTicks = ticks;
  return o;
}

TEST(CameraObstruction, CountsBlockedTicksAndClearsOnAClearLine) {
  Collision world = worldOf({box(25, 20, 0.5, 10, 0.5, 0.5)});  // a kerb one unit high at y = 20
  const int target[3] = {u(25), u(25), u(0.5)};
  const int camera[3] = {u(25), u(15), u(0.5)};

  CameraObstruction o;
  EXPECT_EQ(o.count(target, camera, false, &world), 1u);
  EXPECT_EQ(o.count(target, camera, false, &world), 2u);
  // Raised by 2 units the line passes over the kerb.
  EXPECT_EQ(o.count(target, camera, true, &world), 0u);

  o.blockedTicks = 0xFFFFFFFFu;
  EXPECT_EQ(o.count(target, camera, false, &world), 0xFFFFFFFFu);
}

TEST(CameraObstruction, WithoutAWorldNothingIsCountedOrMoved) {
  Cam c = underRoof();
  const Cam before = c;
  CameraObstruction o = blockedFor(9);
  EXPECT_EQ(o.count(c.target, c.camera, true, nullptr), 0u);
  Collision empty;
  o.blockedTicks = 9;
  EXPECT_EQ(o.count(c.target, c.camera, true, &empty), 0u);
  blockedFor(9).recover(c.target, c.camera, nullptr);
  blockedFor(9).recover(c.target, c.camera, &empty);
  EXPECT_EQ(std::vector<int>(c.camera, c.camera + 3), std::vector<int>(before.camera, before.camera + 3));
}

TEST(CameraObstruction, StepsOutsideTheNearerFaceOfTheRoofAfterTheSixthTick) {
  Collision world = worldOf({kRoof});
  Cam c = underRoof(21);  // one unit inside the roof's -y face
  blockedFor(5).recover(c.target, c.camera, &world);
  EXPECT_EQ(c.camera[1], u(1));

  blockedFor(6).recover(c.target, c.camera, &world);
  EXPECT_EQ(c.camera[0], u(25));
  EXPECT_EQ(c.camera[1], u(21) - (U + 5365));  // 1.31 units beyond the face at y = 20
  EXPECT_EQ(c.camera[2], u(10));
}

TEST(CameraObstruction, SideStepTakesTheFarFaceOrGivesUp) {
  // Target under the roof's centre: the +y face is tried first.
  const int32_t nearY = u(25) + (5 * U + 5365);
  const int32_t farY = nearY - (5 * U + 5365) * 2;
  const WorldBox nearPost = box(25, 30.5, 5, 1, 0.5, 5);
  const WorldBox farPost = box(25, 19.5, 5, 1, 0.5, 5);
  const WorldBox eaveOverFar = box(25, farY / double(U), 50, 3, 1, 1);
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    int32_t y;  // camera y afterwards
  } cases[] = {
      {"near face", {kRoof}, nearY},
      {"near face blocked", {kRoof, nearPost}, farY},
      {"both faces blocked", {kRoof, nearPost, farPost}, u(5)},
      {"near face without sky", {kRoof, box(25, nearY / double(U), 50, 3, 1, 1)}, u(5)},
      {"far face without sky", {kRoof, nearPost, eaveOverFar}, u(5)},
  };
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    Cam c = underRoof();
    blockedFor(6).recover(c.target, c.camera, &world);
    EXPECT_EQ(c.camera[0], u(25)) << k.name;
    EXPECT_EQ(c.camera[1], k.y) << k.name;
    EXPECT_EQ(c.camera[2], u(10)) << k.name;
  }
}

TEST(CameraObstruction, SideStepTakesTheXAxisWhenThatFaceIsNearer) {
  Collision world = worldOf({box(25, 25, 9.25, 5, 10, 0.25)});  // roof long along y
  Cam c = underRoof();
  c.target[0] = u(28);  // 2 units inside the +x face
  blockedFor(6).recover(c.target, c.camera, &world);
  EXPECT_EQ(c.camera[0], u(28) + (2 * U + 5365));
  EXPECT_EQ(c.camera[1], u(25));
}

TEST(CameraObstruction, NearCameraUnderAFlaggedBoxStaysWhileItSeesTheTarget) {
  // Camera 10 units away at 40 units; a flagged canopy 35 units up.
  const WorldBox canopy = box(25, 25, 35.5, 5, 15, 0.5, Collision::kBoxSkipSome);
  const WorldBox wall = box(25, 20, 12, 10, 0.5, 12);
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    bool aboveTarget;
  } cases[] = {
      {"sees the target", {canopy}, false},
      {"wall between: straight above the target", {canopy, wall}, true},
  };
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    int target[3] = {u(25), u(25), u(0.5)};
    int camera[3] = {u(25), u(15), u(40)};
    blockedFor(6).recover(target, camera, &world);
    EXPECT_EQ(camera[1], k.aboveTarget ? u(25) : u(15)) << k.name;
    EXPECT_EQ(camera[2], u(40)) << k.name;
  }
  // An unflagged canopy is stepped aside of instead, nearer face -y.
  Collision world = worldOf({box(25, 25, 35.5, 5, 15, 0.5)});
  int target[3] = {u(25), u(25), u(0.5)};
  int camera[3] = {u(25), u(15), u(40)};
  blockedFor(6).recover(target, camera, &world);
  EXPECT_EQ(camera[0], u(25) + (5 * U + 5365));
}

TEST(CameraObstruction, OpenSkyMovesAFarCameraOverTheTarget) {
  Collision world = worldOf({box(40, 40, 1, 1, 1, 1)});  // nothing near the target
  const int32_t limit = 73728;
  for (int32_t g : {limit, limit + 1}) {
    int target[3] = {u(25), u(25), u(0.5)};
    int camera[3] = {u(25), u(25) - g, u(10)};
    blockedFor(6).recover(target, camera, &world);
    EXPECT_EQ(camera[1], g > limit ? u(25) : u(25) - g) << g;
  }
}

TEST(CameraObstruction, AboveTargetNeedsClearSkyOverCameraHeightAndTarget) {
  struct Case {
    const char* name;
    std::vector<WorldBox> boxes;
    bool moves;
  } cases[] = {
      {"clear", {box(40, 40, 1, 1, 1, 1)}, true},
      {"box over the camera's height", {box(25, 25, 46, 1, 1, 1)}, false},
      {"box over the target", {box(25, 25, 15, 1, 1, 1)}, false},
  };
  for (const Case& k : cases) {
    Collision world = worldOf(k.boxes);
    int target[3] = {u(25), u(25), u(0.5)};
    int camera[3] = {u(10), u(10), u(20)};
    CameraObstruction::aboveTarget(target, camera, world);
    EXPECT_EQ(camera[0], k.moves ? u(25) : u(10)) << k.name;
    EXPECT_EQ(camera[1], k.moves ? u(25) : u(10)) << k.name;
    EXPECT_EQ(camera[2], u(20)) << k.name;
  }
}

}  // namespace
