// A walking body drawn as sprites, read back from the window: each layer of
// its two animations lies at the lift its state gives (read from the depth
// buffer) in its palette, and a rider's halves lie at the bike's points.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/ped_sprites_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "vehicles/player.h"
#include "world/pedsprites.h"

namespace {

using testkit::PedAnimationRecord;
using testkit::PedLayerRecord;
using testkit::Rgba;
using testkit::SyntheticCity;

constexpr float kPixelsPerUnit = 40.0f;
constexpr float kLayerStep = 0.0498046875f;  // each further layer lies this much lower
constexpr float kLying = 1843.0f / 4096.0f;
const Rgba kRed{248, 0, 0, 255};   // palette 4, the body's colour0
const Rgba kBlue{0, 0, 248, 255};  // palette 5, its colour1

// Two-layer animations of body model 0 (one base layer, then upper
// layers), 1 x 1 unit each, white texture. At angle 0 a layer spans x from
// its anchor toward -x and y toward +y. A (relative 0, 24, 26) lies at
// x 9..10, B (relative 1) at x 7..8; layer 0 at y 5..6, layer 1 at y 7..8
// for a body standing at (10, 5).
PedAnimationRecord twoLayers(uint8_t x) {
  PedAnimationRecord a = PedAnimationRecord::simple(1, 256, false);
  a.layers = 2;
  const PedLayerRecord layer{.texture = SyntheticCity::kFxTexture, .x = x, .width = 16, .height = 16};
  PedLayerRecord second = layer;
  second.y = 32 + 32;
  a.layerRecords = {layer, second};
  return a;
}

const PedSprites& sprites() {
  static testkit::DataFolder folder;
  static PedSprites loaded;
  static const bool ready = [] {
    SyntheticCity().addTo(folder).write();
    if (!Assets_Open(folder.dir())) return false;
    std::map<int, PedAnimationRecord> anims;
    for (int n : {0, 24, 26, 166}) anims[n] = twoLayers(32);
    for (int n : {1, 167}) anims[n] = twoLayers(32 + 32);
    loaded.animTable = testkit::ped_anim_table(anims);
    std::vector<std::array<uint16_t, 16>> palettes(6);
    palettes[4].fill(testkit::rgb555(31, 0, 0));
    palettes[5].fill(testkit::rgb555(0, 0, 31));
    loaded.palettes = testkit::ped_palettes(palettes);
    return true;
  }();
  EXPECT_TRUE(ready);
  return loaded;
}

// Looking down on the ground, 40 pixels per unit from the window's bottom
// left; depth maps z 10..-10 to 0..1.
void lookDown() {
  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, OS_ScreenGetWidth() / kPixelsPerUnit, 0, OS_ScreenGetHeight() / kPixelsPerUnit, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int column(float x) { return int(x * kPixelsPerUnit); }
int row(float y) { return OS_ScreenGetHeight() - 1 - int(y * kPixelsPerUnit); }
Rgba colourAt(float x, float y) { return testkit::gl_read_pixel(column(x), row(y)); }

// The world z drawn at a point, from the depth buffer.
float heightAt(float x, float y) {
  float depth = 1.0f;
  glReadPixels(column(x), int(y * kPixelsPerUnit), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  return (0.5f - depth) * 20.0f;
}

Player standingBody() {
  Player p;
  p.model = 0;
  p.pos[0] = 10 * 4096;
  p.pos[1] = 5 * 4096;
  p.animA = 0;
  p.animB = 1;
  return p;
}

struct LiftCase {
  const char* name;
  int reaction;
  uint8_t swimming;
  int relativeA;
  float bLifts[2], aLifts[2];
};

TEST(PlayerDrawGl, LayersLieAtTheLiftsOfTheState) {
  const LiftCase cases[] = {
      {"standing", -1, 0, 0, {1.0f, 0.5f}, {2.0f, 1.5f}},
      {"left lying", -1, 0, 24, {kLying, kLying}, {kLying, kLying}},
      {"left lying, other pose", -1, 0, 26, {kLying, kLying}, {kLying, kLying}},
      {"swimming", -1, 1, 0, {1.5f, 1.5f}, {6963.0f / 4096.0f, 1.5f}},
      {"reaction 1", 1, 0, 0, {1.0f, 0.5f}, {kLying, kLying}},
      {"reaction 5", 5, 0, 0, {kLying, kLying}, {kLying, kLying}},
      {"reaction 14", 14, 0, 0, {kLying, kLying}, {2.0f, 1.5f}},
      {"reaction 6", 6, 0, 0, {1.0f, 0.5f}, {2.0f, 1.5f}},
  };
  for (const LiftCase& c : cases) {
    lookDown();
    Player p = standingBody();
    p.reaction = c.reaction;
    p.swimming = c.swimming;
    p.animA = c.relativeA;
    p.render(&sprites(), nullptr);
    EXPECT_EQ(testkit::gl_errors(), "") << c.name;
    EXPECT_NEAR(heightAt(9.5f, 5.5f), c.aLifts[0], 1e-3) << c.name << ": A base";
    EXPECT_NEAR(heightAt(9.5f, 7.5f), c.aLifts[1] - kLayerStep, 1e-3) << c.name << ": A upper";
    EXPECT_NEAR(heightAt(7.5f, 5.5f), c.bLifts[0], 1e-3) << c.name << ": B base";
    EXPECT_NEAR(heightAt(7.5f, 7.5f), c.bLifts[1] - kLayerStep, 1e-3) << c.name << ": B upper";
  }
}

// B takes the palettes (colour0, colour1), A (colour0, colour0); the GL
// state is left with blending, alpha test and textures off.
TEST(PlayerDrawGl, PalettesAndStateAfterDrawing) {
  lookDown();
  const Player p = standingBody();
  p.render(&sprites(), nullptr);
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / "vehicles_player_body.png"));
  EXPECT_TRUE(testkit::near(colourAt(9.5f, 5.5f), kRed, 2)) << colourAt(9.5f, 5.5f);
  EXPECT_TRUE(testkit::near(colourAt(9.5f, 7.5f), kRed, 2)) << colourAt(9.5f, 7.5f);
  EXPECT_TRUE(testkit::near(colourAt(7.5f, 5.5f), kRed, 2)) << colourAt(7.5f, 5.5f);
  EXPECT_TRUE(testkit::near(colourAt(7.5f, 7.5f), kBlue, 2)) << colourAt(7.5f, 7.5f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// Facing the other way turns the sprite half a turn about the body.
TEST(PlayerDrawGl, TurnsWithTheHeadingAndTheAim) {
  lookDown();
  Player p = standingBody();
  p.facing[0] = 0;
  p.facing[1] = -4096;  // heading 32767: half a turn
  p.render(&sprites(), nullptr);
  EXPECT_NEAR(heightAt(10.5f, 4.5f), 2.0f, 1e-3);  // A mirrored through the body
  EXPECT_NEAR(heightAt(12.5f, 4.5f), 1.0f, 1e-3);  // and B

  lookDown();
  p.aiming = 1;  // the upper body turns to the aim, the legs keep the heading
  p.render(&sprites(), nullptr);
  EXPECT_NEAR(heightAt(9.5f, 5.5f), 2.0f, 1e-3);
  EXPECT_NEAR(heightAt(12.5f, 4.5f), 1.0f, 1e-3);
}

TEST(PlayerDrawGl, NothingSeatedWithoutAPairOrSprites) {
  for (int which = 0; which < 3; ++which) {
    lookDown();
    Player p = standingBody();
    if (which == 0) p.seated = 1;
    if (which == 1) p.animA = -1;
    p.render(which == 2 ? nullptr : &sprites(), nullptr);
    EXPECT_NEAR(heightAt(9.5f, 5.5f), -10.0f, 1e-3) << which;  // the cleared depth
  }
}

TEST(PlayerDrawGl, RiderHalvesAtTheBikesPoints) {
  lookDown();
  Player p = standingBody();
  p.animA = 166;
  p.animB = 167;
  const int upper[3] = {20 * 4096, 10 * 4096, 4096};
  const int lower[3] = {20 * 4096, 5 * 4096, 0};
  p.renderRiding(&sprites(), nullptr, upper, lower, 0);
  EXPECT_NEAR(heightAt(19.5f, 10.5f), 1.0f + 1.0f, 1e-3);
  EXPECT_NEAR(heightAt(19.5f, 12.5f), 1.0f + 0.75f - kLayerStep, 1e-3);
  EXPECT_NEAR(heightAt(17.5f, 5.5f), 0.5f, 1e-3);
  EXPECT_NEAR(heightAt(17.5f, 7.5f), 0.2998f - kLayerStep, 1e-3);
  EXPECT_TRUE(testkit::near(colourAt(17.5f, 7.5f), kBlue, 2)) << colourAt(17.5f, 7.5f);
}

}  // namespace
