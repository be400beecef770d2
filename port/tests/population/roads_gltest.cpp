// The road graph overlay on the real GL context, seen from above.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/os_sdl.h"
#include "population/roads.h"
#include "testkit/gl_env.h"
#include "testkit/population_writer.h"
#include "testkit/subprocess.h"

using testkit::Rgba;

namespace {

// World units -64..64 across and -36..36 up the 1280 x 720 window: ten
// pixels a unit, y up.
void topDownView() {
  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-64, 64, -36, 36, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Rgba pixelAt(float x, float y) { return testkit::gl_read_pixel(int(640 + x * 10), int(360 - y * 10)); }

TEST(RoadNetworkGl, DrawsLinksAndArrowheadsNearThePoint) {
  // A triangle of roads around the origin and one far node linking in.
  testkit::RoadGraph g;
  const int a = g.node(-40, -20, 0), b = g.node(40, -20, 0), c = g.node(0, 30, 0);
  const int far = g.node(200, 0, 0);
  g.link(a, b).link(b, c).link(c, a).link(far, b);
  RoadNetwork roads;
  ASSERT_TRUE(roads.parse(g.bytes()));
  ASSERT_EQ(roads.nodes.size(), 4u);

  topDownView();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  roads.debugDraw(0, 0, 80);
  EXPECT_EQ(testkit::gl_errors(), "");
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / "road_overlay.png"));

  const Rgba green{51, 255, 77, 255}, red{255, 77, 51, 255}, black{0, 0, 0, 255};
  EXPECT_TRUE(testkit::near(pixelAt(0, -20), green, 2)) << pixelAt(0, -20);  // a -> b
  EXPECT_TRUE(testkit::near(pixelAt(-20, 5), green, 2)) << pixelAt(-20, 5);  // c -> a
  // The arrowhead at b on a -> b: 1.5 units back, 0.8 to either side.
  EXPECT_TRUE(testkit::near(pixelAt(39.25f, -19.6f), red, 2)) << pixelAt(39.25f, -19.6f);
  EXPECT_TRUE(testkit::near(pixelAt(39.25f, -20.4f), red, 2)) << pixelAt(39.25f, -20.4f);
  // The far node lies outside the square, so its link is not drawn.
  EXPECT_EQ(pixelAt(60, -17.5f), black);

  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

}  // namespace
