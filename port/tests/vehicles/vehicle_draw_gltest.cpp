// A car drawn from straight above: its paint colour's primitives, a door
// that opens outward, and its rear lamps when lit, read back from the
// frame. The frames are saved under build/screenshots.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>

#include "engine/assets.h"
#include "engine/model.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/vehicle_mesh_writer.h"
#include "vehicles/vehicle.h"
#include "world/worldrenderer.h"

using testkit::Rgba;
using testkit::SyntheticCity;
using testkit::VehicleMesh;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kCx = 25, kCy = 25, kCamZ = 20;
const Rgba kBackground{0, 0, 76, 255};
const Rgba kPaint0{200, 100, 50, 255}, kPaint1{60, 140, 60, 255}, kBurnt{0, 0, 0, 255}, kDoor{220, 220, 220, 255};

// The game's assets open once per process: the synthetic city's solid
// textures and effect sprites.
bool openAssets() {
  static testkit::DataFolder folder;
  static const bool ok = [] {
    SyntheticCity().addTo(folder).write();
    return Assets_Open(folder.dir());
  }();
  return ok;
}

Model carMesh() {
  VehicleMesh mesh;
  mesh.paintTexture[0] = SyntheticCity::kLitTexture;
  mesh.paintTexture[1] = SyntheticCity::kGrassTexture;
  mesh.burntTexture = SyntheticCity::kBlackTexture;
  mesh.doorTexture = SyntheticCity::kPostTexture;
  mesh.lampTexture = SyntheticCity::kFxTexture;
  Model m;
  EXPECT_TRUE(m.parse(mesh.writer().bytes()));
  return m;
}

// At (25, 25) facing +y, door 0 on node 1, rear lamps at (±0.6, −2.2, 1.0).
Vehicle car(int colour) {
  Vehicle v;
  const int16_t axes[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(axes, axes + 9, v.orient);
  v.pos[0] = int32_t(kCx * 4096), v.pos[1] = int32_t(kCy * 4096);
  v.colour = colour;
  v.hasDoor[0] = VehicleMesh::kDoorNode;
  v.lightPos[0][0] = 2458, v.lightPos[0][1] = -8192, v.lightPos[0][2] = 3277;
  v.id = 1;
  return v;
}

WorldCamera overhead() {
  WorldCamera cam;
  cam.position[0] = kCx, cam.position[1] = kCy, cam.position[2] = kCamZ;
  cam.setYawPitch(0, -90);
  cam.nearZ = 1;
  cam.farZ = 100;
  return cam;
}

void beginFrame(const WorldCamera& camera) {
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float top = std::tan(std::numbers::pi_v<float> * camera.fovY / 360.0f) * camera.nearZ;
  const float right = top * float(kWidth) / float(kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-right, right, -top, top, camera.nearZ, camera.farZ);
  const float *r = camera.right, *u = camera.up, *f = camera.forward, *p = camera.position;
  const float view[16] = {
      r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0,
      -(r[0] * p[0] + r[1] * p[1] + r[2] * p[2]), -(u[0] * p[0] + u[1] * p[1] + u[2] * p[2]),
      f[0] * p[0] + f[1] * p[1] + f[2] * p[2], 1,
  };
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view);
  glEnable(GL_DEPTH_TEST);
}

// The window pixel of a world point seen from overhead().
Rgba at(float x, float y, float z) {
  const float scale = float(kHeight) / 2 / ((kCamZ - z) * std::tan(std::numbers::pi_v<float> / 6));
  return testkit::gl_read_pixel(int(kWidth / 2 + (x - kCx) * scale), int(kHeight / 2 - (y - kCy) * scale));
}

void draw(const Vehicle& v, const Model& model, unsigned counter = 0) {
  const WorldCamera cam = overhead();
  beginFrame(cam);
  v.render(&model);
  v.renderLights(cam, counter, false, nullptr);
}

void saveFrame(const std::string& name) {
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

TEST(VehicleDrawGl, PaintColourSelectsTheBodyPrimitives) {
  ASSERT_TRUE(openAssets());
  const Model model = carMesh();
  struct Case {
    int colour;
    Rgba body;
  };
  const Case cases[] = {{0, kPaint0}, {1, kPaint1}, {25, kBurnt}, {2, kBackground}, {32, kPaint0}};
  for (const Case& c : cases) {
    draw(car(c.colour), model);
    EXPECT_TRUE(testkit::near(at(kCx, kCy, VehicleMesh::kTop), c.body, 2)) << "colour " << c.colour;
    EXPECT_TRUE(testkit::near(at(kCx + 0.5f, kCy - 1.5f, VehicleMesh::kTop), c.body, 2)) << "colour " << c.colour;
    // The door shows with every paint: its top edge beside the right side.
    EXPECT_TRUE(testkit::near(at(kCx + 1.15f, kCy, 1.3f), kDoor, 2)) << "colour " << c.colour;
    if (c.colour == 1) saveFrame("vehicle_draw_paint1.png");
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(VehicleDrawGl, OpenDoorSwingsOutFromTheSide) {
  ASSERT_TRUE(openAssets());
  const Model model = carMesh();
  Vehicle v = car(0);
  // Closed, the door lies along the side: beyond it is background.
  const float outX = kCx + 1.0f + 1.5f, outY = kCy + VehicleMesh::kHingeY + 0.15f;
  draw(v, model);
  EXPECT_TRUE(testkit::near(at(outX, outY, 1.3f), kBackground, 2));
  // Angle 256 turns it a quarter turn about its hinge at the front end.
  v.doors[0].angle = 256;
  draw(v, model);
  saveFrame("vehicle_draw_door_open.png");
  EXPECT_TRUE(testkit::near(at(outX, outY, 1.3f), kDoor, 2));
  EXPECT_TRUE(testkit::near(at(kCx + 1.15f, kCy - 0.5f, 1.3f), kBackground, 2));
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(VehicleDrawGl, RearLampsShowWhenLit) {
  ASSERT_TRUE(openAssets());
  const Model model = carMesh();
  Vehicle v = car(0);
  v.gearFlags = 2;  // braking
  // Beyond the rear end, inside the lamps' 0.7 half size.
  const float lampY = kCy - 2.5f;
  draw(v, model);
  EXPECT_TRUE(testkit::near(at(kCx - 0.6f, lampY, 1.0f), kBackground, 2)) << "engine off: dark";

  v.engineOn = 1;
  draw(v, model);
  saveFrame("vehicle_draw_brake_lamps.png");
  // Red F8 at alpha B4 over the background: 248 × 0.706, 0, 76 × 0.294.
  const Rgba red{175, 0, 22, 255};
  EXPECT_TRUE(testkit::near(at(kCx - 0.6f, lampY, 1.0f), red, 3)) << at(kCx - 0.6f, lampY, 1.0f);
  EXPECT_TRUE(testkit::near(at(kCx + 0.6f, lampY, 1.0f), red, 3)) << at(kCx + 0.6f, lampY, 1.0f);
  EXPECT_TRUE(testkit::near(at(kCx, lampY - 0.5f, 1.0f), kBackground, 2));

  v.gearFlags = 4;  // reversing: white
  draw(v, model);
  const Rgba white{175, 175, 197, 255};
  EXPECT_TRUE(testkit::near(at(kCx - 0.6f, lampY, 1.0f), white, 3)) << at(kCx - 0.6f, lampY, 1.0f);

  v.dead = 1;
  draw(v, model);
  EXPECT_TRUE(testkit::near(at(kCx - 0.6f, lampY, 1.0f), kBackground, 2)) << "dead: dark";
  EXPECT_EQ(testkit::gl_errors(), "");
}


// The whole frame of a lit car seen at an angle, with its door open, its
// translucent lenses and a burnt one beside it, against the digest of the
// same frame recorded when the strips were sent one vertex call at a time:
// how the vertices reach GL must not change a pixel.
TEST(VehicleDrawGl, LitObliqueFrameKeepsItsPixels) {
  ASSERT_TRUE(openAssets());
  // Lit opaque strips, so that the normals reach the pixels too.
  Model model = carMesh();
  for (ModelStrip& strip : model.strips)
    if (!(strip.flags & 8)) strip.flags |= 1;
  WorldCamera cam;
  cam.position[0] = kCx + 6, cam.position[1] = kCy - 7, cam.position[2] = 6;
  cam.setYawPitch(40, -30);
  cam.nearZ = 1;
  cam.farZ = 100;
  beginFrame(cam);
  const float ambient[4] = {0.3f, 0.3f, 0.3f, 1}, diffuse[4] = {0.9f, 0.8f, 0.7f, 1};
  const float towards[4] = {0.4f, -0.5f, 0.8f, 0};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, towards);
  glEnable(GL_LIGHT0);
  Vehicle open = car(0);
  open.doors[0].angle = 200;
  open.render(&model);
  Vehicle burnt = car(25);
  burnt.pos[0] -= 3 * 4096;
  burnt.orient[0] = 3547, burnt.orient[1] = 2048, burnt.orient[3] = -2048, burnt.orient[4] = 3547;
  burnt.render(&model);
  glDisable(GL_LIGHT0);
  saveFrame("vehicle_draw_lit_oblique.png");
  EXPECT_EQ(testkit::digest(testkit::gl_read_screen()), 0xC892122026C02FA9ull);
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
