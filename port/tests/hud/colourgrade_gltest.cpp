// The colour grade over flat frames in the 1280 x 720 test window: each
// value against the shader's formula worked by hand, and a neutral style
// that reaches no GL entry point at all.
#include "hud/colourgrade.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "game/game.h"
#include "testkit/gl_call_count.h"
#include "testkit/gl_env.h"

using testkit::Rgba;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kDefaultStyle[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};

void fill(Rgba c) {
  glViewport(0, 0, kW, kH);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

void setGrade(Game& game, const GradeValues& v) {
  const float values[8] = {v.tint[0], v.tint[1], v.tint[2], v.sepia, v.saturation, v.contrast, v.brightness,
                           v.vignette};
  std::copy(std::begin(values), std::end(values), game.renderStyle + 2);
}

class ColourGrade : public ::testing::Test {
 protected:
  void TearDown() override { std::copy(std::begin(kDefaultStyle), std::end(kDefaultStyle), game.renderStyle); }
  Game& game = TheGame();
};

TEST_F(ColourGrade, EachValueGradesTheFrameAsTheShaderSays) {
  struct Case {
    const char* name;
    Rgba frame;
    GradeValues grade;
    Rgba centre;
  };
  // l = 0.299 r + 0.587 g + 0.114 b.
  const Case cases[] = {
      // Grey at l = 0.299.
      {"saturation 0", {255, 0, 0, 255}, {.saturation = 0}, {76, 76, 76, 255}},
      // (1.08 + 0.03, 0.93 + 0.015, 0.74) for white, clamped.
      {"sepia 1", {255, 255, 255, 255}, {.sepia = 1}, {255, 241, 189, 255}},
      // (c - 0.5) * 1.5 + 0.5 + 0.1 for (0.6, 0.4, 0.2).
      {"contrast and brightness", {153, 102, 51, 255}, {.contrast = 1.5f, .brightness = 0.1f}, {191, 115, 38, 255}},
      {"tint", {255, 255, 255, 255}, {.tint = {1, 0.5f, 0.25f}}, {255, 128, 64, 255}},
      // No darkening at the centre.
      {"vignette", {200, 200, 200, 255}, {.vignette = 0.5f}, {200, 200, 200, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(c.frame);
    setGrade(game, c.grade);
    game.applyGrade(kW, kH);
    EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(kW / 2, kH / 2), c.centre)) << testkit::gl_read_pixel(kW / 2, kH / 2);
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

// The vignette darkens by its full strength where 1.6 x the squared distance
// from the centre passes 0.55: the corners; a quarter of the way in it has
// not begun (1.6 x 0.125^2 x 2 = 0.05 < 0.12).
TEST_F(ColourGrade, VignetteDarkensOnlyTowardsTheCorners) {
  fill({200, 200, 200, 255});
  setGrade(game, {.vignette = 0.5f});
  game.applyGrade(kW, kH);
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(0, 0), {100, 100, 100, 255}));
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(kW - 1, kH - 1), {100, 100, 100, 255}));
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(kW * 3 / 8, kH * 3 / 8), {200, 200, 200, 255}));
}

TEST_F(ColourGrade, NeutralStyleOrEmptySizeMakesNoGlCall) {
  fill({10, 20, 30, 255});
  setGrade(game, {.sepia = 0.5f});
  game.applyGrade(kW, kH);  // every entry point the pass uses is resolved now
  {
    testkit::GlCallCount count;
    setGrade(game, {});
    game.applyGrade(kW, kH);
    // Values below the neutral floor of sepia and vignette are neutral too.
    setGrade(game, {.sepia = -1, .vignette = -1});
    game.applyGrade(kW, kH);
    setGrade(game, {.sepia = 0.5f});
    game.applyGrade(0, kH);
    game.applyGrade(kW, -1);
    EXPECT_EQ(count.calls(), 0);
    game.applyGrade(kW, kH);
    EXPECT_GT(count.calls(), 0) << "the double sees the pass";
  }
}

// A four-colour frame under a warm grade with a vignette, for looking at.
TEST_F(ColourGrade, GradedFrame) {
  const Rgba quarters[4] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 230, 255}, {240, 240, 240, 255}};
  glEnable(GL_SCISSOR_TEST);
  for (int q = 0; q < 4; ++q) {
    glScissor(q % 2 * kW / 2, q / 2 * kH / 2, kW / 2, kH / 2);
    glClearColor(quarters[q].r / 255.0f, quarters[q].g / 255.0f, quarters[q].b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  setGrade(game, {.tint = {1.04f, 1.0f, 0.92f}, .sepia = 0.35f, .saturation = 0.92f, .contrast = 1.08f,
                  .vignette = 0.6f});
  game.applyGrade(kW, kH);
  EXPECT_TRUE(testkit::save_screenshot("colour_grade.png"));
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
