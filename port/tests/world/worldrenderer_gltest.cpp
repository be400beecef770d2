// The synthetic 3 x 3 city drawn from straight above its centre block:
// colours read back from the frame, computed by hand from the city's time
// cycle and textures, and the debug pick's report.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "world/worldrenderer.h"

using testkit::Rgba;
using testkit::SyntheticCity;

namespace {

// The frame size; pixelOf and the fixed pixels (20, 360) and (640, 360) assume it, (640, 360)
// being the window centre, which lies over the centre block's middle.
constexpr int kWidth = 1280, kHeight = 720;
constexpr float kHeightAbove = 300.0f;

// The game's assets open once per process, so every test draws this city.
const std::string& cityDir() {
  // Static, so the written files stay on disk for every test of the process.
  static testkit::DataFolder folder;
  // The lambda runs only on the first call, writing the city once; later calls return the same
  // path.
  static const std::string dir = [] {
    SyntheticCity().addTo(folder).write();
    return folder.dir();
  }();
  return dir;
}

// Yaw 0 with pitch -90 looks straight down with +x to the right and +y to the top of the frame;
// near 1 and far 1000 keep the ground, 300 away, inside the depth range.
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
  // A point raised to z is closer to the eye, so it spreads over more pixels: z = 6 gives 360 /
  // (294 x 0.57735) = 2.121 pixels per unit against 2.0785 on the ground.
  const float scale = float(kHeight) / 2 / ((kHeightAbove - z) * std::tan(std::numbers::pi_v<float> / 6));
  // Row numbers fall as y rises, so the y offset is subtracted; int() truncates towards zero.
  return {int(kWidth / 2 + (x - c[0]) * scale), int(kHeight / 2 - (y - c[1]) * scale)};
}

// A point of a block, by offset from the block's centre.
std::pair<int, int> pixelIn(int dx, int dy, float lx, float ly, float z = 0) {
  // The height goes through to pixelOf, so a raised quad is found with its own scale.
  const auto b = SyntheticCity::blockCentre(dx, dy);
  return pixelOf(b[0] + lx, b[1] + ly, z);
}

// One pixel of the frame just rendered.
Rgba at(std::pair<int, int> p) { return testkit::gl_read_pixel(p.first, p.second); }

// Streams the centre block with radius 1 and budget 9, exactly the 3 x 3 blocks, so the whole city
// is loaded before any render; failures are EXPECTs, so the test goes on and its checks report
// what is missing.
struct City {
  City() {
    EXPECT_TRUE(renderer.init(cityDir()));
    renderer.streamRadius = 1;
    const auto c = SyntheticCity::blockCentre(0, 0);
    EXPECT_TRUE(renderer.stream(c[0], c[1], 9));
  }
  WorldRenderer renderer;
};

// A failed save fails the test but still lets the colour checks after it run.
void saveFrame(const char* name) {
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

}  // namespace

TEST(WorldRendererGl, DrawsTheCityWithTheTimeCycleColours) {
  City city;
  int hookCalls = 0;
  bool depthInHook = false;
  // Runs inside render; it records how many times it is called and whether depth testing is on at
  // that moment.
  city.renderer.propsHook = [&] {
    ++hookCalls;
    depthInHook = glIsEnabled(GL_DEPTH_TEST);
  };
  // Keeps a pick request from the shell or another test out of this frame.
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
  // A point of the same block off the list-6 quad: the ground stays black with nothing added.
  EXPECT_PRED3(testkit::near, at(pixelIn(-1, 0, -45, -45)), (Rgba{0, 0, 0, 255}), 1) << "unlit black ground";

  // Water (40, 120, 200) at alpha 200/255 over the sky (80, 159, 239).
  const Rgba water = at(pixelIn(1, 0, 5, 5));
  // Source-alpha blending: 40 x 200 / 255 + 80 x 55 / 255 = 31.4 + 17.3 = 48.6, within 1.5.
  EXPECT_NEAR(water.r, 40 * 200 / 255.0 + 80 * 55 / 255.0, 1.5) << water;
  EXPECT_NEAR(water.g, 120 * 200 / 255.0 + 159 * 55 / 255.0, 1.5) << water;
  EXPECT_NEAR(water.b, 200 * 200 / 255.0 + 239 * 55 / 255.0, 1.5) << water;

  // Exactly one hook call per frame, made with depth testing on; render then leaves depth,
  // blending and 2D texturing off, so code drawing after it starts from that state.
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(depthInHook);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  // GL_POLYGON_MODE returns two values; only the first is checked.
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
  // Heights 1 and 2 match the quads' own z in the reports below, so the pixel lands on each quad.
  const auto list6 = pixelIn(-1, 0, -15, -15, 1);
  const auto list12 = pixelIn(0, 1, -10, -10, 2);
  const auto sky = std::make_pair(20, 360);
  auto head = [](std::pair<int, int> p) { return "pick " + std::to_string(p.first) + "," + std::to_string(p.second); };
  // The list-12 quad is reported by the pick although it is never drawn; a pixel over nothing
  // reports "nothing".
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
  // ZOQ_PICK changes between frames and each frame reports its own pixel, so render reads the
  // variable on every frame.
  for (const Case& c : cases) {
    const std::string value = std::to_string(c.pixel.first) + "," + std::to_string(c.pixel.second);
    setenv("ZOQ_PICK", value.c_str(), 1);
    testing::internal::CaptureStdout();
    city.renderer.render(overCentre(), kWidth, kHeight);
    // Pushes buffered output into the capture before it is taken.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
  }
  // Later tests in this process render without a pick.
  unsetenv("ZOQ_PICK");
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(WorldRendererGl, NotReadyClearsToTheFixedSky) {
  // Never initialised, so not ready: render clears to a fixed colour instead of the time-cycle sky
  // and never calls the hook.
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
  // Keys are copied first, since unload erases entries from loadedBlocks while the loop would
  // still be walking it.
  for (const auto& [key, block] : city.renderer.loadedBlocks) keys.push_back(key);
  for (int key : keys) city.renderer.unload(key);
  int hookCalls = 0;
  city.renderer.propsHook = [&] { ++hookCalls; };
  // Wireframe on, to show render restores fill mode even with no blocks drawn.
  city.renderer.wireframe = true;
  city.renderer.render(overCentre(), kWidth, kHeight);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_PRED3(testkit::near, testkit::gl_read_pixel(640, 360), (Rgba{80, 159, 239, 255}), 1);
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL) << "fill mode returns at the end of the frame";
  EXPECT_EQ(testkit::gl_errors(), "");
}

// ZOQ_ONLYTEX is read once per process: the test runs itself again in a
// process of its own with the variable set.
TEST(WorldRendererGl, OnlyTexKeepsTheDrawsOfOneTexture) {
  // Only the parent takes this branch: it reruns this binary filtered to this one test with
  // ZOQ_ONLYTEX set to the lit texture, and passes when the child passes.
  if (!std::getenv("ZOQ_ONLYTEX")) {
    const testkit::RunResult child =
        testkit::run({std::filesystem::read_symlink("/proc/self/exe").string(),
                      "--gtest_filter=WorldRendererGl.OnlyTexKeepsTheDrawsOfOneTexture"},
                     {.env = {{"ZOQ_ONLYTEX", std::to_string(SyntheticCity::kLitTexture)}}});
    EXPECT_TRUE(child.ok()) << child.out << child.err;
    // A filter that matched no test would also exit successfully, so the child's count of passed
    // tests is checked as well.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    return;
  }
  // The child: the variable was set before the process started.
  City city;
  city.renderer.render(overCentre(), kWidth, kHeight);
  const Rgba sky{80, 159, 239, 255};
  // The kept texture draws as in the full frame; grass, the black ground and the list-6 quad use
  // other textures and leave the sky showing.
  EXPECT_PRED3(testkit::near, at(pixelIn(0, 0, -20, -20)), (Rgba{121, 61, 30, 255}), 2) << "the kept texture";
  EXPECT_PRED3(testkit::near, at(pixelIn(0, 1, -10, -10)), sky, 1) << "grass dropped";
  EXPECT_PRED3(testkit::near, at(pixelIn(-1, 0, -15, -15)), sky, 1) << "black ground and list-6 quad dropped";
  EXPECT_EQ(testkit::gl_errors(), "");
}

// Hand-made draws of untextured, unlit 20 x 20 quads over the sky, one per
// case, each in a block of its own: visibility and the blend rule of each
// list.
TEST(WorldRendererGl, VisibilityAndBlendRulesOfTheLists) {
  using Draw = WorldBlockMesh::Draw;
  // One hand-made draw, the bits its animation shows, and the colour expected at the quad's
  // centre.
  struct Case {
    const char* what;
    Draw draw;
    uint32_t animBits;
    Rgba want;
  };
  const Rgba sky{80, 159, 239, 255};
  // Worked blends over the sky (80, 159, 239) with white: list 1 gives 80 x 0.5 + 255 x 0.5 =
  // 167.5, so 168; list 4 adds 127.5, so 80 rises to 208 and 159 caps at 255; list 3 at alpha 0.03
  // gives 80 x 0.97 + 255 x 0.03 = 85.
  const std::vector<Case> cases = {
      {"unanimated, mask 0: drawn", {.renderList = 0, .visibleMask = 0, .animIndex = -1}, 0, {255, 255, 255, 255}},
      {"animated, mask misses the bits", {.renderList = 0, .visibleMask = 1, .animIndex = 0}, 2, sky},
      {"animated, mask meets the bits", {.renderList = 0, .visibleMask = 2, .animIndex = 0}, 2, {255, 255, 255, 255}},
      {"list 0 ignores alpha", {.renderList = 0, .alpha = 0.25f}, 0, {255, 255, 255, 255}},
      {"list 1 blends", {.renderList = 1, .alpha = 0.5f}, 0, {168, 207, 247, 255}},
      {"list 4 adds", {.renderList = 4, .alpha = 0.5f}, 0, {208, 255, 255, 255}},
      {"list 7 alpha-tests", {.renderList = 7, .alpha = 0.03f}, 0, sky},
      {"list 3 does not alpha-test", {.renderList = 3, .alpha = 0.03f}, 0, {85, 162, 239, 255}},
      {"list 12 is never drawn", {.renderList = 12}, 0, sky},
  };
  // Initialised with the city's assets but nothing streamed: every block is made by hand below.
  WorldRenderer r;
  ASSERT_TRUE(r.init(cityDir()));
  const auto c = SyntheticCity::blockCentre(0, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Quad centres 40 units apart from 160 left of the centre; at 2.0785 pixels per unit the nine
    // span about 333 pixels either side of column 640.
    const float x = c[0] - 160 + 40 * float(i), y = c[1];
    auto block = std::make_unique<WorldRenderer::LoadedBlock>();
    // A distinct x per case, matching the loadedBlocks key i below.
    block->x = int(i);
    Draw d = cases[i].draw;
    d.textureId = 1023;
    d.firstVertex = 0;
    d.vertexCount = 6;
    const float h = 10;
    // Two triangles covering the 20 x 20 square, each vertex with the normal (0, 0, 1) and uv (0,
    // 0), in the pos, n, uv order the pick report prints.
    for (auto [vx, vy] : {std::pair{-h, -h}, {h, -h}, {-h, h}, {h, -h}, {h, h}, {-h, h}})
      block->mesh.vertices.push_back({x + vx, y + vy, 0, 0, 0, 1, 0, 0});
    block->mesh.draws.push_back(d);
    // The single animation, index 0: a draw with an animation is drawn only when its mask shares a
    // bit with visibleBits (mask 1 against bits 2 hides it, mask 2 shows it).
    WorldAnim anim;
    anim.visibleBits = cases[i].animBits;
    block->mesh.anims.push_back(anim);
    // The buffer is filled before render, since render draws from the buffer.
    r.upload(*block);
    r.loadedBlocks.emplace(int(i), std::move(block));
  }
  r.render(overCentre(), kWidth, kHeight);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_PRED3(testkit::near, at(pixelOf(c[0] - 160 + 40 * float(i), c[1])), cases[i].want, 1) << cases[i].what;
  EXPECT_EQ(testkit::gl_errors(), "");
  // These blocks were made by hand, so their GL buffers are freed here explicitly.
  for (auto& [key, block] : r.loadedBlocks) WorldGlBuffers().destroy(block->vertexBuffer);
}
