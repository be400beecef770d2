// Street lamps from synthetic prop tables in the synthetic city at night:
// the posts stand on the ground, their lights lay pools on it and shine as
// coronas, the ground under each light is asked for once, and the glow
// texture holds the texels it should.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/pak.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/mg_writer.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "world/props.h"
#include "world/worldrenderer.h"

using testkit::PropShapeRec;
using testkit::Rgba;
using testkit::SyntheticCity;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kHeightAbove = 300.0f;
constexpr int32_t U = 4096;
constexpr float kLampHeight = 6.0f;
// Warm light: red 31, green 24, blue 8 of 31, i.e. (248, 192, 64).
constexpr uint16_t kLampColour = 31 | 24 << 5 | 8 << 10;

const std::string& cityDir() {
  static testkit::DataFolder folder;
  static const std::string dir = [] {
    SyntheticCity().addTo(folder).write();
    return folder.dir();
  }();
  return dir;
}

// A lamp post: two crossed quads 0.4 units wide and 6 high, two-sided and
// unlit, with the city's post texture.
testkit::Bytes lampModel() {
  testkit::MgWriter m;
  const float w = 0.2f, h = kLampHeight;
  m.vertexScale = 1.0f / 256.0f;
  m.bounds = {int32_t(-w * U), int32_t(-w * U), 0, int32_t(w * U), int32_t(w * U), int32_t(h * U)};
  auto v = [](float x, float y, float z) {
    return testkit::MgVertex{{int16_t(x * 256), int16_t(y * 256), int16_t(z * 256)}, {0, -32767, 0}, {0, 0}};
  };
  m.vertices = {v(-w, 0, 0), v(w, 0, 0), v(-w, 0, h), v(w, 0, h), v(0, -w, 0), v(0, w, 0), v(0, -w, h), v(0, w, h)};
  m.strips = {{.texture = SyntheticCity::kPostTexture, .vertexCount = 4, .flags = 0x10},
              {.texture = SyntheticCity::kPostTexture, .vertexCount = 4, .flags = 0x10}};
  return m.bytes();
}

struct Street {
  Street() {
    testkit::PropTables t;
    t.types = {{.model = testkit::PropTables::kFirstModelEntry,
                .shapes = {PropShapeRec::cylinder(0, 0, 0, U / 5, int32_t(kLampHeight * U))}}};
    t.lights = {{.type = 0, .kind = 1, .dz = int32_t(kLampHeight * U), .radius = 2 * U, .colour = kLampColour}};
    testkit::prop_pak(t, {lampModel()}).write(dir / "game.pak");
    EXPECT_TRUE(pak.open((dir / "game.pak").string()));
    EXPECT_TRUE(library.load(pak));

    EXPECT_TRUE(renderer.init(cityDir()));
    renderer.streamRadius = 1;
    const auto c = SyntheticCity::blockCentre(0, 0);
    EXPECT_TRUE(renderer.stream(c[0], c[1], 9));
    // Four lamps along a line across the lit centre block.
    for (int i = 0; i < 4; ++i) {
      const float x = c[0] - 30.0f + 20.0f * float(i), y = c[1] - 20.0f;
      lamps.push_back({.type = 0, .kind = 0, .yaw = int16_t(i * 4000), .state = 0, .x = int32_t(x * U),
                       .y = int32_t(y * U), .z = 0});
    }
    renderer.propsHook = [this] {
      for (const Collision::Prop& lamp : lamps) library.draw(lamp);
    };
    renderer.groundQuery = [this](float, float, float, float& ground) {
      ++groundQueries;
      ground = 0.0f;
      return true;
    };
  }

  void at(int hours) {
    renderer.cycle.time = hours * 0x1000;
    renderer.cycle.evaluate();
  }

  void render(const WorldCamera& camera) {
    renderer.extraLights.clear();
    for (const Collision::Prop& lamp : lamps) library.lights(lamp, renderer.extraLights);
    renderer.render(camera, kWidth, kHeight);
  }

  testkit::TempDir dir;
  Pak pak;
  PropLibrary library;
  WorldRenderer renderer;
  std::vector<Collision::Prop> lamps;
  int groundQueries = 0;
};

WorldCamera overCentre() {
  WorldCamera cam;
  const auto c = SyntheticCity::blockCentre(0, 0);
  cam.position[0] = c[0], cam.position[1] = c[1], cam.position[2] = kHeightAbove;
  cam.setYawPitch(0, -90);
  cam.nearZ = 1;
  cam.farZ = 1000;
  return cam;
}

// Window pixel of a point at height z seen from overCentre().
std::pair<int, int> pixelOf(float x, float y, float z = 0) {
  const auto c = SyntheticCity::blockCentre(0, 0);
  const float scale = float(kHeight) / 2 / ((kHeightAbove - z) * std::tan(std::numbers::pi_v<float> / 6));
  return {int(kWidth / 2 + (x - c[0]) * scale), int(kHeight / 2 - (y - c[1]) * scale)};
}

Rgba pixel(std::pair<int, int> p) { return testkit::gl_read_pixel(p.first, p.second); }

void saveFrame(const char* name) {
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

}  // namespace

TEST(StreetLampsGl, LightUpAtNightWithPoolsAndCoronas) {
  Street street;
  street.renderer.poolStrength = 2.0f;
  const Collision::Prop& lamp = street.lamps[1];
  const float lx = float(lamp.x) / U, ly = float(lamp.y) / U;
  const auto onPool = pixelOf(lx + 3.0f, ly - 3.0f);  // inside the pool, outside the corona sprites' middle
  const auto farAway = pixelOf(lx + 10.0f, ly + 25.0f);
  const auto atLight = pixelOf(lx + 0.7f, ly + 0.7f, kLampHeight);  // beside the post, inside the halo

  street.at(12);
  street.render(overCentre());
  EXPECT_EQ(testkit::gl_errors(), "");
  const Rgba dayPool = pixel(onPool), dayFar = pixel(farAway), dayLight = pixel(atLight);
  EXPECT_EQ(street.groundQueries, 0) << "no pools by day";

  street.at(22);
  street.render(overCentre());
  EXPECT_EQ(testkit::gl_errors(), "");
  saveFrame("props_night_above.png");
  const Rgba nightPool = pixel(onPool), nightFar = pixel(farAway), nightLight = pixel(atLight);

  EXPECT_PRED3(testkit::near, nightFar, dayFar, 1) << "ground away from the lamps";
  // The warm pool adds most red, less green and little blue.
  EXPECT_GT(nightPool.r - dayPool.r, 40) << dayPool << " " << nightPool;
  EXPECT_GT(nightPool.g - dayPool.g, 25) << dayPool << " " << nightPool;
  EXPECT_LT(nightPool.b - dayPool.b, nightPool.g - dayPool.g);
  // At the light its halo (alpha 246) adds nearly its whole colour.
  EXPECT_GE(nightLight.r, 250) << dayLight << " " << nightLight;
  EXPECT_GT(nightLight.g - dayLight.g, 150) << dayLight << " " << nightLight;

  // The ground under each light was asked for once, in all the frames.
  EXPECT_EQ(street.groundQueries, 4);
  street.render(overCentre());
  EXPECT_EQ(street.groundQueries, 4);
  EXPECT_EQ(street.renderer.groundCache.size(), 4u);

  // The glow texture as made on the GPU.
  ASSERT_NE(street.renderer.glowTexture, 0u);
  std::vector<uint8_t> texels(64 * 64 * 4);
  glBindTexture(GL_TEXTURE_2D, street.renderer.glowTexture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(texels, WorldRenderer::glowTexels());
  EXPECT_EQ(texels[(32 * 64 + 16) * 4 + 3], 149);
  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_2D, street.renderer.glowTexture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

  // Drawing leaves the blend, texture and offset state off.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

// The same street seen from the pavement, for looking at: the posts stand
// on the ground with their pools under them and coronas at their heads.
TEST(StreetLampsGl, StandOnTheStreetSeenFromThePavement) {
  Street street;
  street.renderer.poolStrength = 2.0f;
  street.at(23);
  const auto c = SyntheticCity::blockCentre(0, 0);
  WorldCamera cam;
  cam.position[0] = c[0] - 5.0f, cam.position[1] = c[1] - 45.0f, cam.position[2] = 4.0f;
  const float target[3] = {c[0], c[1] - 20.0f, 2.0f};
  cam.lookAt(target);
  cam.nearZ = 0.5f;
  cam.farZ = 500.0f;
  street.render(cam);
  EXPECT_EQ(testkit::gl_errors(), "");
  saveFrame("props_night_street.png");

  street.at(12);
  street.renderer.poolStrength = 0.0f;
  street.render(cam);
  saveFrame("props_day_street.png");
  EXPECT_EQ(street.groundQueries, 4);
}
