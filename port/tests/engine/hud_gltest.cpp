// The 2D kit on the real GL context: the pixel projection, rectangles and
// UI text with and without the UI font.
#include "engine/hud.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/os_sdl.h"
#include "engine/uifont.h"
#include "testkit/gl_env.h"

using testkit::Rgba;

namespace {

class HudGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Hud_Begin(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  }
  void TearDown() override {
    Hud_End();
    EXPECT_EQ(testkit::gl_errors(), "");
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  }
};

Rgba rgb(const Rgba& c) { return {c.r, c.g, c.b, 0}; }

int ink(const testkit::GlImage& img) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.at(x, y).r > 40;
  return n;
}

}  // namespace

TEST_F(HudGl, RectInPixelsFromTheTopLeft) {
  Hud_Rect(10, 20, 30, 15, 0x00FF00FF);
  const Rgba green{0, 255, 0, 0}, black{0, 0, 0, 0};
  struct Case {
    int x, y;
    Rgba want;
  };
  const Case cases[] = {
      {10, 20, green}, {39, 20, green}, {10, 34, green}, {39, 34, green},
      {9, 20, black},  {40, 20, black}, {10, 19, black}, {10, 35, black},
  };
  for (const Case& c : cases) EXPECT_EQ(rgb(testkit::gl_read_pixel(c.x, c.y)), c.want) << c.x << ", " << c.y;
}

TEST_F(HudGl, HalfTransparentRect) {
  Hud_Rect(0, 0, 20, 20, 0xFFFFFFFF);
  Hud_Rect(10, 0, 20, 20, 0xFF000080);
  EXPECT_TRUE(testkit::near(rgb(testkit::gl_read_pixel(25, 5)), {128, 0, 0, 0}, 1)) << "over black";
  EXPECT_TRUE(testkit::near(rgb(testkit::gl_read_pixel(15, 5)), {255, 127, 127, 0}, 1)) << "over white";
}

TEST_F(HudGl, UiTextDrawsWithTheUiFont) {
  Hud_UiText(20, 20, 22, 0.02f, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  UiFont::draw(20, 80, 22, 0.02f, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  const auto a = testkit::gl_read(0, 20, 300, 40), b = testkit::gl_read(0, 80, 300, 40);
  EXPECT_GT(ink(a), 300);
  EXPECT_EQ(a.rgba, b.rgba);
}

TEST_F(HudGl, UiTextWithoutAnyFontDrawsNothing) {
  Hud_UiText(20, 20, 22, 0, 0, 0xFFFFFFFF, nullptr);
  const std::vector<unsigned char> junk(64, 3);
  ASSERT_FALSE(UiFont::load(0, junk.data(), junk.size()));
  Hud_UiText(20, 60, 22, 0, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  EXPECT_EQ(ink(testkit::gl_read(0, 0, 300, 120)), 0);
}

TEST_F(HudGl, EndTurnsBlendingAndTexturingOff) {
  UiFont::draw(20, 20, 22, 0, 0, 0xFFFFFFFF, "x");
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  Hud_End();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}
