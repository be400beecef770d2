// The synthetic 3 x 3 city drawn from straight above its centre block:
// colours read back from the frame, computed by hand from the city's time
// cycle and textures, and the debug pick's report.
#include "world/worldrenderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>
#include <cstdlib>
#include <filesystem>

#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"

using testkit::Rgba;
using testkit::SyntheticCity;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kHeightAbove = 300.0f;

// The game's assets open once per process, so every test draws this city.
const std::string& cityDir() {
  static testkit::DataFolder folder;
  static const std::string dir = [] {
    SyntheticCity().addTo(folder).write();
    return folder.dir();
  }();
  return dir;
}

WorldCamera overCentre() {
  WorldCamera cam;
  const auto c = SyntheticCity::blockCentre(0, 0);
  cam.position[0] = c[0], cam.position[1] = c[1], cam.position[2] = kHeightAbove;
  cam.setYawPitch(0, -90);
  cam.fovY = 60;
  cam.nearZ = 1;
  cam.farZ = 1000;
  return cam;
}

// Window pixel of a point at height z, seen from overCentre(): 2.0785
// pixels per unit at ground level (720 / 2 / (300 tan 30 degrees)).
std::pair<int, int> pixelOf(float x, float y, float z = 0) {
  const auto c = SyntheticCity::blockCentre(0, 0);
  const float scale = float(kHeight) / 2 / ((kHeightAbove - z) * std::tan(std::numbers::pi_v<float> / 6));
  return {int(kWidth / 2 + (x - c[0]) * scale), int(kHeight / 2 - (y - c[1]) * scale)};
}

// A point of a block, by offset from the block's centre.
std::pair<int, int> pixelIn(int dx, int dy, float lx, float ly, float z = 0) {
  const auto b = SyntheticCity::blockCentre(dx, dy);
  return pixelOf(b[0] + lx, b[1] + ly, z);
}

Rgba at(std::pair<int, int> p) { return testkit::gl_read_pixel(p.first, p.second); }

struct City {
  City() {
    EXPECT_TRUE(renderer.init(cityDir()));
    renderer.streamRadius = 1;
    const auto c = SyntheticCity::blockCentre(0, 0);
    EXPECT_TRUE(renderer.stream(c[0], c[1], 9));
  }
  WorldRenderer renderer;
};

void saveFrame(const char* name) {
  const std::filesystem::path dir = testkit::build_dir() / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

}  // namespace

TEST(WorldRendererGl, DrawsTheCityWithTheTimeCycleColours) {
  City city;
  int hookCalls = 0;
  bool depthInHook = false;
  city.renderer.propsHook = [&] {
    ++hookCalls;
    depthInHook = glIsEnabled(GL_DEPTH_TEST);
  };
  unsetenv("ZOQ_PICK");
  city.renderer.render(overCentre(), kWidth, kHeight);
  EXPECT_EQ(testkit::gl_errors(), "");
  saveFrame("world_city.png");

  // Sky keys (10, 20, 30): 2048 k / 65535 of full scale.
  EXPECT_PRED3(testkit::near, at({20, 360}), (Rgba{80, 159, 239, 255}), 1) << "sky where nothing is drawn";

  // Lit ground: ambient 160 * 0.4 / 255 = 0.25098, sun 128 / 255 = 0.50196 at
  // 45 degrees (N.L = 0.70711): 0.60592 of the texture (200, 100, 50).
  EXPECT_PRED3(testkit::near, at(pixelIn(0, 0, -20, -20)), (Rgba{121, 61, 30, 255}), 2) << "lit textured ground";
  // Grass (60, 140, 60) under the list-12 quad, which is never drawn.
  EXPECT_PRED3(testkit::near, at(pixelIn(0, 1, -10, -10)), (Rgba{36, 85, 36, 255}), 2) << "list 12 stays undrawn";
  // The shared post, 220 lit, drawn once at the corner of (0, 0) and (1, 1).
  EXPECT_PRED3(testkit::near, at(pixelIn(0, 0, 60, 60, 6)), (Rgba{133, 133, 133, 255}), 2) << "shared post";

  // List 6 adds tint (0.992, 0.98, 0.88) times alpha 1 onto the black ground.
  EXPECT_PRED3(testkit::near, at(pixelIn(-1, 0, -15, -15)), (Rgba{253, 250, 224, 255}), 1) << "list-6 tint";
  EXPECT_PRED3(testkit::near, at(pixelIn(-1, 0, -45, -45)), (Rgba{0, 0, 0, 255}), 1) << "unlit black ground";

  // Water (40, 120, 200) at alpha 200/255 over the sky (80, 159, 239).
  const Rgba water = at(pixelIn(1, 0, 5, 5));
  EXPECT_NEAR(water.r, 40 * 200 / 255.0 + 80 * 55 / 255.0, 1.5) << water;
  EXPECT_NEAR(water.g, 120 * 200 / 255.0 + 159 * 55 / 255.0, 1.5) << water;
  EXPECT_NEAR(water.b, 200 * 200 / 255.0 + 239 * 55 / 255.0, 1.5) << water;

  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(depthInHook);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
}

TEST(WorldRendererGl, PickReportsTheDrawAndTriangleUnderAPixel) {
  City city;
  struct Case {
    std::pair<int, int> pixel;
    std::string want;
  };
  const auto list6 = pixelIn(-1, 0, -15, -15, 1);
  const auto list12 = pixelIn(0, 1, -10, -10, 2);
  const auto sky = std::make_pair(20, 360);
  auto head = [](std::pair<int, int> p) { return "pick " + std::to_string(p.first) + "," + std::to_string(p.second); };
  const std::vector<Case> cases = {
      {list6, head(list6) + ": block 28,20 draw 1 tex 1023 flags 0x08 list 6 alpha 1.00 verts 6 anim -1\n"
                            "  pos -120.00 -60.00 1.00  n 0.00 0.00 1.00  uv 0.0000 0.0000\n"
                            "  pos -60.00 -60.00 1.00  n 0.00 0.00 1.00  uv 1.0000 0.0000\n"
                            "  pos -120.00 0.00 1.00  n 0.00 0.00 1.00  uv 0.0000 1.0000\n"},
      {list12, head(list12) + ": block 29,21 draw 1 tex 1023 flags 0x08 list 12 alpha 1.00 verts 6 anim -1\n"
                              "  pos 10.00 70.00 2.00  n 0.00 0.00 1.00  uv 0.0000 0.0000\n"
                              "  pos 50.00 70.00 2.00  n 0.00 0.00 1.00  uv 1.0000 0.0000\n"
                              "  pos 10.00 110.00 2.00  n 0.00 0.00 1.00  uv 0.0000 1.0000\n"},
      {sky, head(sky) + ": nothing\n"},
  };
  for (const Case& c : cases) {
    const std::string value = std::to_string(c.pixel.first) + "," + std::to_string(c.pixel.second);
    setenv("ZOQ_PICK", value.c_str(), 1);
    testing::internal::CaptureStdout();
    city.renderer.render(overCentre(), kWidth, kHeight);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
  }
  unsetenv("ZOQ_PICK");
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(WorldRendererGl, NotReadyClearsToTheFixedSky) {
  WorldRenderer r;
  int hookCalls = 0;
  r.propsHook = [&] { ++hookCalls; };
  r.render(overCentre(), kWidth, kHeight);
  EXPECT_PRED3(testkit::near, testkit::gl_read_pixel(640, 360), (Rgba{26, 31, 41, 255}), 1);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(WorldRendererGl, WithoutBlocksTheFrameStillRunsTheWaterPassAndTheHook) {
  City city;
  std::vector<int> keys;
  for (const auto& [key, block] : city.renderer.loadedBlocks) keys.push_back(key);
  for (int key : keys) city.renderer.unload(key);
  int hookCalls = 0;
  city.renderer.propsHook = [&] { ++hookCalls; };
  city.renderer.wireframe = true;
  city.renderer.render(overCentre(), kWidth, kHeight);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_PRED3(testkit::near, testkit::gl_read_pixel(640, 360), (Rgba{80, 159, 239, 255}), 1);
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL) << "fill mode returns at the end of the frame";
  EXPECT_EQ(testkit::gl_errors(), "");
}
