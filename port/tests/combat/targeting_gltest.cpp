// The reticle on the locked target, read back from the window: its texture
// comes from the markers entry of game.pak, its colour from the target's
// health, its size and lift from the target, and it turns with the camera.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "combat/targeting.h"
#include "combat/weapons.h"
#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/texture_writer.h"

namespace {

using testkit::Rgba;

constexpr int32_t kUnit = 4096;
constexpr float kPixelsPerUnit = 80.0f;
constexpr uint8_t kBackground = 64;
constexpr uint16_t kReticleTexture = 2;

// One quarter of the reticle, 16 x 16: opaque white in the outer band (the
// last quarter of the texture along either axis), clear inside.
testkit::Bytes bracketTexture() {
  constexpr int kSize = 16;
  testkit::Bytes rgba;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t a = x >= 12 || y >= 12 ? 255 : 0;
      rgba.insert(rgba.end(), {255, 255, 255, a});
    }
  return testkit::texture_entry(kSize, kSize, testkit::kTexturePng, testkit::rgba_png(kSize, kSize, rgba));
}

// game.pak: the directory names entry 1 at the markers slot (byte 26), whose
// u16 at byte 2 names the bracket texture, entry 2.
void openAssets() {
  static testkit::DataFolder folder;
  static const bool ready = [] {
    testkit::PakWriter pak;
    pak.add_directory({{26, 1}});
    pak.add(testkit::Bytes{0, 0, kReticleTexture, 0});
    pak.add(bracketTexture());
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::add_pak(folder, pak);
    folder.write();
    return Assets_Open(folder.dir());
  }();
  ASSERT_TRUE(ready);
}

// Looking down on the target at the origin, 80 pixels per unit; depth maps
// z 20..-20 to 0..1.
void lookDown() {
  const float w = float(OS_ScreenGetWidth()) / kPixelsPerUnit / 2, h = float(OS_ScreenGetHeight()) / kPixelsPerUnit / 2;
  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-w, w, -h, h, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearColor(kBackground / 255.0f, kBackground / 255.0f, kBackground / 255.0f, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int column(float x) { return OS_ScreenGetWidth() / 2 + int(x * kPixelsPerUnit); }
int row(float y) { return OS_ScreenGetHeight() / 2 - 1 - int(y * kPixelsPerUnit); }
Rgba colourAt(float x, float y) { return testkit::gl_read_pixel(column(x), row(y)); }
float heightAt(float x, float y) {
  float depth = 1.0f;
  glReadPixels(column(x), OS_ScreenGetHeight() - 1 - row(y), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  return (0.5f - depth) * 40.0f;
}

// A channel of 0..31 drawn at alpha 30/31 over the background.
uint8_t blended(int channel) { return uint8_t(channel * 255.0f / 31.0f * 30.0f / 31.0f + kBackground / 31.0f + 0.5f); }
Rgba reticle(int red, int green) { return {blended(red), blended(green), blended(0), 255}; }
const Rgba kClear{kBackground, kBackground, kBackground, 255};

class ReticleGl : public ::testing::Test {
 protected:
  void SetUp() override {
    openAssets();
    game.peds.peds.clear();
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player = Player();
    game.player.pos[1] = -10 * kUnit;
    game.weapons.reset();
    game.weapons.create(2, 6, 10);
    game.weapons.currentSlot = 2;
    game.pedCam.yaw = 0;
    aim.reset();
    lookDown();
  }
  void TearDown() override {
    game.peds.peds.clear();
    game.vehicles.clear();
    game.weapons.reset();
  }

  uint32_t ped(int health, int32_t z = 0) {
    Pedestrians::Ped p;
    p.key = 700;
    p.type = 1;
    p.body.pos[0] = p.body.pos[1] = 0;
    p.body.pos[2] = z;
    p.body.health = health;
    game.peds.peds.push_back(p);
    aim.lock = aim.target = {PlayerTargeting::kPed, p.key};
    return p.key;
  }

  void vehicle(int health, int32_t z) {
    Vehicle v;
    v.id = 900;
    v.pos[2] = z;
    v.orient[4] = 4096;
    v.halfExt[0] = kUnit;
    v.halfExt[1] = 2 * kUnit;  // longer than 1.5 units: the large reticle
    v.health = uint8_t(health);
    game.vehicles.push_back(v);
    aim.lock = aim.target = {PlayerTargeting::kVehicle, v.id};
  }

  void saveFrame(const char* name) {
    const auto dir = testkit::screenshots_dir();
    EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
  }

  Game& game = TheGame();
  PlayerTargeting aim;
};

struct ColourCase {
  int health, red, green;
};

TEST(ReticleColour, FollowsTheHealth) {
  const ColourCase cases[] = {
      {-5, 31, 0}, {0, 31, 0}, {4, 31, 0},    {5, 30, 1},   {50, 19, 12},
      {100, 7, 24}, {127, 1, 30}, {128, 0, 31}, {255, 0, 31}, {900, 0, 31},
  };
  for (const ColourCase& c : cases) {
    int red = -1, green = -1;
    PlayerTargeting::reticleColour(c.health, red, green);
    EXPECT_EQ(red, c.red) << c.health;
    EXPECT_EQ(green, c.green) << c.health;
  }
}

// A pedestrian at the origin: the small reticle (half size 2.4) half a unit
// above it, in the colour of health 50; the inner part of each quarter is
// clear and nothing lies beyond the square.
TEST_F(ReticleGl, PedestrianGetsTheSmallReticleAboveIt) {
  ped(50);
  aim.render(game);
  EXPECT_EQ(testkit::gl_errors(), "");
  saveFrame("targeting_reticle_ped.png");
  for (const float sx : {1.0f, -1.0f})
    for (const float sy : {1.0f, -1.0f}) {
      EXPECT_TRUE(testkit::near(colourAt(sx * 2.3f, sy * 2.3f), reticle(19, 12), 3)) << colourAt(sx * 2.3f, sy * 2.3f);
      EXPECT_TRUE(testkit::near(colourAt(sx * 2.3f, sy * 0.5f), reticle(19, 12), 3));
      EXPECT_EQ(colourAt(sx * 1.0f, sy * 1.0f), kClear);
      EXPECT_EQ(colourAt(sx * 2.6f, sy * 2.3f), kClear);
    }
  EXPECT_NEAR(heightAt(2.3f, 2.3f), 0.5f, 0.05f);
}

// A vehicle longer than 1.5 units, 12 units up, at full health: the large
// reticle (half size 3.0), green, one unit above it.
TEST_F(ReticleGl, HighLargeVehicleGetsTheLargeReticleOneUnitUp) {
  vehicle(255, 12 * kUnit);
  aim.render(game);
  saveFrame("targeting_reticle_vehicle.png");
  EXPECT_TRUE(testkit::near(colourAt(2.9f, 2.9f), reticle(0, 31), 3)) << colourAt(2.9f, 2.9f);
  EXPECT_TRUE(testkit::near(colourAt(-2.9f, -0.2f), reticle(0, 31), 3));
  EXPECT_EQ(colourAt(3.1f, 2.9f), kClear);
  EXPECT_NEAR(heightAt(2.9f, 2.9f), 13.0f, 0.05f);
}

// An eighth of a turn of the camera turns the square into a diamond: its
// corners lie on the axes, and the axis-aligned corners are empty.
TEST_F(ReticleGl, TurnsWithTheCamera) {
  ped(0);
  game.pedCam.yaw = 8192;
  aim.render(game);
  saveFrame("targeting_reticle_turned.png");
  for (const float s : {1.0f, -1.0f}) {
    EXPECT_TRUE(testkit::near(colourAt(s * 3.2f, 0.0f), reticle(31, 0), 3)) << colourAt(s * 3.2f, 0.0f);
    EXPECT_TRUE(testkit::near(colourAt(0.0f, s * 3.2f), reticle(31, 0), 3));
    EXPECT_EQ(colourAt(s * 2.3f, 2.3f), kClear);
  }
}

// Nothing is drawn without a lock, in a vehicle, with no weapon or the
// sniper rifle, or when the locked target is gone.
TEST_F(ReticleGl, DrawsNothingWhenNotDue) {
  struct Case {
    const char* name;
    void (*setUp)(Game&, PlayerTargeting&);
  };
  const Case cases[] = {
      {"no lock", [](Game&, PlayerTargeting& aim) { aim.lock = {}; }},
      {"in a vehicle",
       [](Game& game, PlayerTargeting&) {
         game.vehicles.emplace_back();
         game.playerVehicle = 0;
       }},
      {"no weapon", [](Game& game, PlayerTargeting&) { game.weapons.currentSlot = 7; }},
      {"sniper rifle",
       [](Game& game, PlayerTargeting&) {
         game.weapons.create(9, kWeaponSniperRifle, 10);
         game.weapons.currentSlot = 9;
       }},
      {"target gone", [](Game& game, PlayerTargeting&) { game.peds.peds.clear(); }},
  };
  for (const Case& c : cases) {
    SetUp();
    ped(127);
    c.setUp(game, aim);
    aim.render(game);
    EXPECT_EQ(colourAt(2.3f, 2.3f), kClear) << c.name;
    EXPECT_EQ(colourAt(-2.3f, -2.3f), kClear) << c.name;
  }
}

}  // namespace
