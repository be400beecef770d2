// Pedestrian sprites drawn from the synthetic city's tables, read back from
// the window: palette colours, the frame limit, mirroring, layer palettes
// and the corner lighting.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/synthetic_city.h"
#include "world/pedsprites.h"

namespace {

using testkit::Rgba;
using testkit::SyntheticCity;

constexpr float kPixelsPerUnit = 40.0f;
constexpr float kAt[3] = {10.0f, 5.0f, 0.0f};  // sprites are drawn here, angle 0
const Rgba kClear{64, 64, 64, 255};
const Rgba kOrange{248, 128, 0, 255};  // palette 0
const Rgba kBlue{0, 128, 248, 255};    // palette 1
const Rgba kGrey{248, 248, 248, 255};  // past the palettes

const PedSprites& sprites() {
  static testkit::DataFolder folder;
  static PedSprites loaded;
  static const bool ready = [] {
    SyntheticCity().addTo(folder).write();
    return Assets_Open(folder.dir()) && loaded.init();
  }();
  EXPECT_TRUE(ready);
  return loaded;
}

// Looking down on the ground, 40 pixels per unit from the window's bottom
// left, textures on and nothing else.
void lookDown() {
  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, OS_ScreenGetWidth() / kPixelsPerUnit, 0, OS_ScreenGetHeight() / kPixelsPerUnit, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glClearColor(kClear.r / 255.0f, kClear.g / 255.0f, kClear.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Rgba worldPixel(float x, float y) {
  return testkit::gl_read_pixel(int(x * kPixelsPerUnit), OS_ScreenGetHeight() - 1 - int(y * kPixelsPerUnit));
}

void draw(int n, int animPosition, int base, int upper, const PedLight* light = nullptr, bool mirror = false) {
  sprites().draw(kAt, 0.0f, n, animPosition, base, upper, 0.0f, 0.0f, light, mirror);
}

TEST(PedSpritesGl, InitReadsTheTablesNamedByTheDirectory) {
  const PedSprites& s = sprites();
  EXPECT_EQ(s.numFrames(SyntheticCity::kPedSolid), 2);
  EXPECT_EQ(s.rate(SyntheticCity::kPedSolid), 256);
  EXPECT_EQ(s.numFrames(SyntheticCity::kPedLayers), 1);
  EXPECT_EQ(s.palettes.size() % 64, 0u);  // two palettes, padded to the page
  EXPECT_EQ(s.paletteColour(1, 7), 0xF88000u);
}

// A layer lies at its anchor and grows along the sprite's axes: at angle 0
// x runs toward -x of the world and y toward +y.
TEST(PedSpritesGl, LayerShowsItsPaletteColourOverItsRectangle) {
  lookDown();
  draw(SyntheticCity::kPedSolid, 0, 0, 1);
  EXPECT_TRUE(testkit::near(worldPixel(9.0f, 6.0f), kOrange, 1)) << worldPixel(9.0f, 6.0f);
  EXPECT_EQ(worldPixel(10.5f, 6.0f), kClear);  // right of the anchor
  EXPECT_EQ(worldPixel(7.5f, 6.0f), kClear);   // past the width
  EXPECT_EQ(worldPixel(9.0f, 7.5f), kClear);   // past the height
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(PedSpritesGl, PositionBeyondTheLastFrameDrawsTheLastFrame) {
  lookDown();
  draw(SyntheticCity::kPedSolid, 5 * 256, 0, 0);
  EXPECT_EQ(worldPixel(9.0f, 6.0f), (Rgba{0, 0, 0, 255}));
  lookDown();
  draw(SyntheticCity::kPedSolid, 300, 0, 0);  // 1.17 frames: frame 1
  EXPECT_EQ(worldPixel(9.0f, 6.0f), (Rgba{0, 0, 0, 255}));
  lookDown();
  draw(550, 0, 0, 0);
  draw(SyntheticCity::kPedSolid + 5, 0, 0, 0);  // no record of its own
  EXPECT_EQ(worldPixel(9.0f, 6.0f), kClear);
}

TEST(PedSpritesGl, MirrorFlipsTheTextureNotTheGeometry) {
  lookDown();
  draw(SyntheticCity::kPedHalves, 0, 0, 0);
  EXPECT_TRUE(testkit::near(worldPixel(9.8f, 5.5f), kOrange, 1)) << worldPixel(9.8f, 5.5f);  // u near 0: white
  EXPECT_EQ(worldPixel(9.2f, 5.5f), (Rgba{0, 0, 0, 255}));
  lookDown();
  draw(SyntheticCity::kPedHalves, 0, 0, 0, nullptr, true);
  EXPECT_EQ(worldPixel(9.8f, 5.5f), (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(testkit::near(worldPixel(9.2f, 5.5f), kOrange, 1)) << worldPixel(9.2f, 5.5f);
  EXPECT_EQ(worldPixel(8.8f, 5.5f), kClear);
}

// The second body model has two base layers; the third layer takes the
// upper palette.
TEST(PedSpritesGl, BaseAndUpperLayersTakeTheirPalettes) {
  lookDown();
  draw(SyntheticCity::kPedLayers, 0, 0, 1);
  EXPECT_TRUE(testkit::near(worldPixel(9.5f, 5.5f), kOrange, 1)) << worldPixel(9.5f, 5.5f);
  EXPECT_TRUE(testkit::near(worldPixel(7.5f, 5.5f), kOrange, 1)) << worldPixel(7.5f, 5.5f);
  EXPECT_TRUE(testkit::near(worldPixel(5.5f, 5.5f), kBlue, 1)) << worldPixel(5.5f, 5.5f);
  EXPECT_EQ(worldPixel(8.5f, 5.5f), kClear);
  lookDown();
  draw(SyntheticCity::kPedLayers, 0, 1, 200);  // palette 200 lies past the padded entry
  EXPECT_TRUE(testkit::near(worldPixel(9.5f, 5.5f), kBlue, 1)) << worldPixel(9.5f, 5.5f);
  EXPECT_TRUE(testkit::near(worldPixel(5.5f, 5.5f), kGrey, 1)) << worldPixel(5.5f, 5.5f);
}

// Sun along +x: the two corners on the anchor's side (x = 10) face it at
// 45 degrees, so they take 2896/4096 of the way to the ambient colour
// (248 - 176, 128 - 91, 0 + 141); the far corners keep the palette colour.
TEST(PedSpritesGl, CornersFacingTheSunBlendTowardTheAmbient) {
  PedLight light;
  light.enabled = true;
  light.daylight = 1.0f;
  light.sun[0] = 1, light.sun[1] = 0, light.sun[2] = 0;
  light.ambient[0] = 0, light.ambient[1] = 0, light.ambient[2] = 200;
  lookDown();
  draw(SyntheticCity::kPedSolid, 0, 0, 0, &light);
  const Rgba lit = worldPixel(9.99f, 6.0f), unlit = worldPixel(8.01f, 6.0f);
  EXPECT_TRUE(testkit::near(lit, Rgba{72, 37, 141, 255}, 3)) << lit;
  EXPECT_TRUE(testkit::near(unlit, kOrange, 3)) << unlit;
  // By night the light is off: every corner keeps the palette colour.
  light.enabled = false;
  lookDown();
  draw(SyntheticCity::kPedSolid, 0, 0, 0, &light);
  EXPECT_TRUE(testkit::near(worldPixel(9.99f, 6.0f), kOrange, 1)) << worldPixel(9.99f, 6.0f);
}

}  // namespace
