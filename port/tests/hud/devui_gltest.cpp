// The developer kit's shapes drawn in white on black, read back pixel by
// pixel: each expected grid holds the coverage (0..255) worked out by hand
// from the circle and supersampling rules.
#include "hud/devui.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/hud.h"
#include "testkit/gl_env.h"

namespace {

constexpr int kW = 1280, kH = 720;

void clearBlack() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The red channel of the w x h block at (x, y) after drawing.
std::vector<std::vector<int>> drawAndRead(const std::function<void()>& draw, int x, int y, int w, int h) {
  clearBlack();
  Hud_Begin(kW, kH);
  draw();
  Hud_End();
  const testkit::GlImage image = testkit::gl_read(x, y, w, h);
  std::vector<std::vector<int>> red(h, std::vector<int>(w));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) red[j][i] = image.at(i, j).r;
  return red;
}

struct ShapeCase {
  const char* name;
  std::function<void()> draw;
  int x, y;  // top-left of the expected grid, which has a ring of empty pixels around the shape
  std::vector<std::vector<int>> want;
};

TEST(DevUi, ShapesRasteriseToHandComputedCoverage) {
  constexpr unsigned kWhite = 0xFFFFFFFF;
  const std::vector<ShapeCase> cases = {
      // x 9.5 and y 10.4 snap to (10, 10); R = 2: row insets 0.677 (edge
      // coverage 0.323 -> 82) and 0.063 (0.937 -> 239), mirrored below.
      {"roundRect 6x4 r2", [] { DevUi::roundRect(9.5f, 10.4f, 6, 4, 2, kWhite); }, 9, 9,
       {{0, 0, 0, 0, 0, 0, 0, 0},
        {0, 82, 255, 255, 255, 255, 82, 0},
        {0, 239, 255, 255, 255, 255, 239, 0},
        {0, 239, 255, 255, 255, 255, 239, 0},
        {0, 82, 255, 255, 255, 255, 82, 0},
        {0, 0, 0, 0, 0, 0, 0, 0}}},
      // Radius 0: a plain rectangle.
      {"roundRect r0", [] { DevUi::roundRect(21, 11, 3, 2, 0, kWhite); }, 20, 10,
       {{0, 0, 0, 0, 0}, {0, 255, 255, 255, 0}, {0, 255, 255, 255, 0}, {0, 0, 0, 0, 0}}},
      // Empty shapes draw nothing.
      {"roundRect w0", [] { DevUi::roundRect(31, 11, 0, 2, 1, kWhite); }, 30, 10, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"frame h0", [] { DevUi::frame(31, 11, 3, 0, 1, 1, kWhite); }, 30, 10, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      // 8x8, R 3, t 1 (Ri 2, n 3): the top row is a span with inset 1.342
      // (edge 0.658 -> 168); rows 1 and 2 are two-pixel segments from the
      // inner insets 0.677 and 0.063; the side bars are one pixel wide.
      {"frame 8x8 r3 t1", [] { DevUi::frame(40, 10, 8, 8, 3, 1, kWhite); }, 39, 9,
       {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 168, 255, 255, 255, 255, 168, 0, 0},
        {0, 255, 255, 0, 0, 0, 0, 255, 255, 0},
        {0, 255, 255, 0, 0, 0, 0, 255, 255, 0},
        {0, 255, 0, 0, 0, 0, 0, 0, 255, 0},
        {0, 255, 0, 0, 0, 0, 0, 0, 255, 0},
        {0, 255, 255, 0, 0, 0, 0, 255, 255, 0},
        {0, 255, 255, 0, 0, 0, 0, 255, 255, 0},
        {0, 0, 168, 255, 255, 255, 255, 168, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      // Thickness 2 along y = 12 from x 60 to 64: rows 11 and 12 fully
      // covered; the round caps take 13 of 16 samples (207).
      {"line horizontal t2", [] { DevUi::line(60, 12, 64, 12, 2, kWhite); }, 57, 10,
       {{0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 207, 255, 255, 255, 255, 207, 0},
        {0, 0, 207, 255, 255, 255, 255, 207, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"line of zero length", [] { DevUi::line(81, 11, 81, 11, 4, kWhite); }, 78, 8,
       {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
  };
  for (const ShapeCase& c : cases) {
    const int h = static_cast<int>(c.want.size()), w = static_cast<int>(c.want[0].size());
    const auto got = drawAndRead(c.draw, c.x, c.y, w, h);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        EXPECT_NEAR(got[j][i], c.want[j][i], 1) << c.name << " at (" << c.x + i << ", " << c.y + j << ")";
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(DevUi, AlphaScalesRoundsAndCaps) {
  EXPECT_EQ(DevUi::alpha(0xF8F8F8FF, 0.1f), 0xF8F8F81Au);  // 25.5 + 0.5
  EXPECT_EQ(DevUi::alpha(0x11223380, 0.5f), 0x11223340u);  // 64.5 truncated
  EXPECT_EQ(DevUi::alpha(0x000000FF, 2.0f), 0x000000FFu);
}

// textFit against the plain text drawn elsewhere: the same pixels.
void expectSameAsText(const char* input, float maxWidth, const char* shown) {
  const auto fitted = drawAndRead([&] { DevUi::textFit(100, 100, 12, 0, 0, 0xFFFFFFFF, input, maxWidth); }, 90, 90,
                                  200, 40);
  const auto plain = drawAndRead(
      [&] {
        if (shown) DevUi::text(100, 100, 12, 0, 0, 0xFFFFFFFF, shown);
      },
      90, 90, 200, 40);
  EXPECT_EQ(fitted, plain) << input << " -> " << (shown ? shown : "(nothing)");
}

TEST(DevUi, TextFitShortensAtCharactersAndSpaces) {
  Hud_Init("");  // the UI faces (an empty folder has no HUD font)
  const float abcEllipsis = DevUi::textWidth(12, 0, 0, "abc\u2026");
  const float abEllipsis = DevUi::textWidth(12, 0, 0, "ab\u2026");
  const float ellipsis = DevUi::textWidth(12, 0, 0, "\u2026");
  ASSERT_GT(ellipsis, 1.0f);
  expectSameAsText("abc", DevUi::textWidth(12, 0, 0, "abc"), "abc");
  expectSameAsText("abc de", abcEllipsis, "abc\u2026");  // the space before "d" goes too
  ASSERT_GT(DevUi::textWidth(12, 0, 0, "ab\u00e9\u2026"), abEllipsis);
  expectSameAsText("ab\u00e9xxxx", abEllipsis, "ab\u2026");  // both bytes of the two-byte letter go
  expectSameAsText("abc", ellipsis - 0.5f, nullptr);
  expectSameAsText(nullptr, 0, "");
}

}  // namespace
