// The developer view of the collision world drawn from above: box, cylinder
// and triangle outlines in their colours, and the depth test left as the
// rest of the frame expects it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/world_bin_writer.h"
#include "world/collision.h"

namespace {

constexpr int32_t U = 4096;

TEST(CollisionDebugDraw, OutlinesInTheirColours) {
  // Cell (70, 50) covers [0, 50) x [0, 50) units.
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  cell.boxes.push_back({10 * U, 10 * U, U, 4 * U, 2 * U, U, 0, 0});
  cell.cyls.push_back({30 * U, 30 * U, 0, 5 * U, 2 * U, 0});
  cell.meshes.push_back({35 * U, 5 * U, 45 * U, 15 * U, {{35 * U, 5 * U, 0}, {45 * U, 5 * U, 0}, {35 * U, 15 * U, 0}},
                         {{0, 1, 2}}});
  Collision world;
  world.data = testkit::world_bin({cell});

  glViewport(0, 0, 500, 500);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 50, 0, 50, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  world.debugDraw(25, 25, 10);

  GLint depthFunc = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  EXPECT_EQ(depthFunc, GL_LESS);
  EXPECT_EQ(testkit::gl_errors(), "");

  // The view is the bottom-left 500 x 500 pixels of the 1280 x 720 window,
  // 10 pixels a unit; the image's rows run top to bottom.
  const testkit::GlImage shot = testkit::gl_read(0, 220, 500, 500);
  std::filesystem::create_directories(testkit::build_dir() / "shots");
  testkit::save_png(shot, testkit::build_dir() / "shots/collision_debug_draw.png");
  auto drawnNear = [&](double x, double y, testkit::Rgba want) {
    const int px = int(x * 10), py = 499 - int(y * 10);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (testkit::near(shot.at(px + dx, py + dy), want, 2)) return true;
    return false;
  };
  const testkit::Rgba boxColour{255, 230, 26, 255}, cylColour{26, 230, 255, 255}, triColour{255, 51, 255, 255};
  EXPECT_TRUE(drawnNear(10, 8, boxColour));   // box's lower side
  EXPECT_TRUE(drawnNear(6, 10, boxColour));   // box's left side
  EXPECT_TRUE(drawnNear(35, 30, cylColour));  // cylinder rim at angle 0
  EXPECT_TRUE(drawnNear(25, 30, cylColour));  // rim at 180 degrees
  EXPECT_TRUE(drawnNear(40, 5, triColour));   // triangle's first edge
  EXPECT_TRUE(drawnNear(40, 10, triColour));  // its long edge
  EXPECT_EQ(shot.at(100, 399), (testkit::Rgba{0, 0, 0, 255}));  // inside the box
}

}  // namespace
