// UI text on the real GL context: what it draws and where, the GL state it
// leaves, and the atlases behind it.
#include "engine/uifont.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"

using testkit::GlImage;

namespace {

constexpr unsigned kWhite = 0xFFFFFFFF;

bool nearRgb(const testkit::Rgba& c, int r, int g, int b, int tolerance) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

bool inked(const testkit::Rgba& c) { return std::max({c.r, c.g, c.b}) > 40; }

int inkIn(const GlImage& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) n += inked(img.at(x, y));
  return n;
}

struct Box {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// -1 when the sizes differ.
int differingPixels(const GlImage& a, const GlImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

void saveShot(const GlImage& img, const char* name) {
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(img, dir / name));
}

class UiFontGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    ASSERT_TRUE(UiFont::load(1, kUiFont_bold, kUiFont_bold_size));
    clear();
  }
  void TearDown() override {
    Hud_End();
    EXPECT_EQ(testkit::gl_errors(), "");
  }
  static void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Hud_Begin(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  }
  static bool same(const GlImage& a, const GlImage& b) { return a.width == b.width && a.rgba == b.rgba; }
};

}  // namespace

TEST_F(UiFontGl, DrawsBothWeightsPlainAndUpperCased) {
  struct Line {
    const char* text;
    int flags;
    unsigned colour;
  };
  const float size = 28, x = 20;
  const Line lines[] = {
      {"Regular: quick brown fox, 0123 \xC3\xA4\xC3\xA9\xC3\xB8", 0, kWhite},
      {"Bold: quick brown fox, 0123 \xC3\xA4\xC3\xA9\xC3\xB8", UiFont::kBold, kWhite},
      {"Upper: quick brown fox, 0123 \xC3\xA4\xC3\xA9\xC3\xB8", UiFont::kUpper, kWhite},
      {"Bold upper: quick brown fox, 0123 \xC3\xA4\xC3\xA9\xC3\xB8", UiFont::kBold | UiFont::kUpper, kWhite},
      {"Two lines in red,\nthe second one 1.5 sizes lower", 0, 0xFF0000FF},
  };
  std::vector<Box> boxes;
  float y = 10;
  for (const Line& l : lines) {
    UiFont::draw(x, y, size, 0, l.flags, l.colour, l.text);
    const float w = UiFont::width(size, 0, l.flags, l.text);
    const int rows = std::string(l.text).find('\n') == std::string::npos ? 1 : 2;
    boxes.push_back({int(x) - 3, int(y) - 2, int(x + w) + 3, int(y + rows * 1.5f * size) + 2});
    y += rows * 1.5f * size + 8;
  }
  Hud_Rect(20, 330, 200, 40, 0x2080FFFF);
  Hud_Rect(120, 350, 200, 40, 0xFF000080);

  const GlImage shot = testkit::gl_read(0, 0, 900, 400);
  saveShot(shot, "uifont.png");

  // Text where the lines are, and nothing anywhere else above the rectangles.
  std::vector<int> ink;
  for (const Box& b : boxes) {
    ink.push_back(inkIn(shot, b.x0, b.y0, b.x1, b.y1));
    EXPECT_GT(ink.back(), 1500);
  }
  for (int py = 0; py < 320; ++py)
    for (int px = 0; px < shot.width; ++px) {
      if (!inked(shot.at(px, py))) continue;
      ASSERT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.holds(px, py); }))
          << "ink outside every line at (" << px << ", " << py << ")";
    }
  // Bold carries more ink than regular; upper case more than mixed case.
  EXPECT_GT(ink[1], ink[0] * 11 / 10);
  EXPECT_GT(ink[2], ink[0]);
  // Both lines of the two-line text are inked, in the text's colour.
  const Box& two = boxes[4];
  const int mid = two.y0 + int(1.5f * size);
  EXPECT_GT(inkIn(shot, two.x0, two.y0, two.x1, mid), 800);
  EXPECT_GT(inkIn(shot, two.x0, mid, two.x1, two.y1), 800);
  bool fullRed = false;
  for (int py = two.y0; py < two.y1; ++py)
    for (int px = two.x0; px < two.x1; ++px) {
      const auto c = shot.at(px, py);
      EXPECT_LE(std::max(int(c.g), int(c.b)), 1) << px << ", " << py;
      fullRed |= c.r == 255;
    }
  EXPECT_TRUE(fullRed);
  // The rectangles: opaque, and half-transparent red over it and over black.
  EXPECT_TRUE(nearRgb(shot.at(60, 340), 0x20, 0x80, 0xFF, 0)) << shot.at(60, 340);
  EXPECT_TRUE(nearRgb(shot.at(150, 360), 0x8F, 0x40, 0x7F, 1)) << shot.at(150, 360);
  EXPECT_TRUE(nearRgb(shot.at(300, 380), 0x80, 0, 0, 1)) << shot.at(300, 380);
}

TEST_F(UiFontGl, UpperCaseDrawsTheCapitals) {
  // Lower case with the flag, and the capitals themselves, 60 pixels apart:
  // the same pixels.
  const char* lower = "hamburg \xC3\xA9 \xC3\xBF \xC5\x82 \xC3\xB7";
  const char* upper = "HAMBURG \xC3\x89 \xC5\xB8 \xC5\x81 \xC3\xB7";
  for (int flags : {0, int(UiFont::kBold)}) {
    clear();
    UiFont::draw(20, 100, 24, 0.05f, flags | UiFont::kUpper, kWhite, lower);
    UiFont::draw(20, 160, 24, 0.05f, flags, kWhite, upper);
    const GlImage a = testkit::gl_read(0, 100, 500, 40), b = testkit::gl_read(0, 160, 500, 40);
    EXPECT_GT(inkIn(a, 0, 0, a.width, a.height), 500);
    EXPECT_TRUE(same(a, b)) << "flags " << flags;
  }
}

TEST_F(UiFontGl, SecondLineIsOneAndAHalfSizesLower) {
  UiFont::draw(20, 20, 20, 0, 0, kWhite, "Ab\nCd");
  UiFont::draw(300, 20, 20, 0, 0, kWhite, "Ab");
  UiFont::draw(300, 50, 20, 0, 0, kWhite, "Cd");
  EXPECT_TRUE(same(testkit::gl_read(20, 20, 200, 60), testkit::gl_read(300, 20, 200, 60)));
}

TEST_F(UiFontGl, GuardsLeaveTheGlStateAlone) {
  const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1};
  auto expectUntouched = [&](const char* what) {
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << what;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << what;
    GLfloat now[4];
    glGetFloatv(GL_CURRENT_COLOR, now);
    EXPECT_TRUE(std::equal(now, now + 4, colour)) << what;
  };
  glDisable(GL_BLEND);
  glColor4fv(colour);
  UiFont::draw(10, 10, 0, 0, 0, kWhite, "zero size");
  expectUntouched("size 0");
  UiFont::draw(10, 10, -5, 0, 0, kWhite, "negative size");
  expectUntouched("negative size");
  UiFont::draw(10, 10, 20, 0, 0, kWhite, nullptr);
  expectUntouched("null text");
  const std::vector<unsigned char> junk(64, 9);
  ASSERT_FALSE(UiFont::load(0, junk.data(), junk.size()));
  UiFont::draw(10, 10, 20, 0, 0, kWhite, "no face");
  expectUntouched("no face");
  EXPECT_EQ(inkIn(testkit::gl_read(0, 0, 300, 60), 0, 0, 300, 60), 0);
}

TEST_F(UiFontGl, EmptyTextSetsStateAndKeepsNoAtlas) {
  glDisable(GL_BLEND);
  ASSERT_EQ(UiFont::atlasPages(0, 13), -1);
  UiFont::draw(10, 10, 13, 0, 0, 0x11223344, "");
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat now[4];
  glGetFloatv(GL_CURRENT_COLOR, now);
  EXPECT_NEAR(now[0], 0x11 / 255.f, 1e-3);
  EXPECT_NEAR(now[3], 0x44 / 255.f, 1e-3);
  EXPECT_EQ(UiFont::atlasPages(0, 13), -1) << "an atlas without pages is not kept";
}

TEST_F(UiFontGl, AtlasesBySixteenthsOfAPixelAndFace) {
  UiFont::draw(10, 10, 12.01f, 0, 0, kWhite, "A");
  EXPECT_EQ(UiFont::atlasPages(0, 12.02f), 1) << "12.01 and 12.02 are both 192 sixteenths";
  EXPECT_EQ(UiFont::atlasPages(0, 12.04f), -1);

  UiFont::draw(10, 40, 17, 0, UiFont::kBold, kWhite, "B");
  UiFont::draw(10, 70, 17, 0, 0, kWhite, "B");
  ASSERT_TRUE(UiFont::load(1, kUiFont_bold, kUiFont_bold_size));
  EXPECT_EQ(UiFont::atlasPages(1, 17), -1) << "reloading the bold face drops its atlases";
  EXPECT_EQ(UiFont::atlasPages(0, 17), 1) << "and only those";
  UiFont::draw(10, 40, 17, 0, UiFont::kBold, kWhite, "B");
  EXPECT_EQ(UiFont::atlasPages(1, 17), 1);
}

TEST_F(UiFontGl, TallGlyphAtTheEndOfARowGetsAFreshPage) {
  // At 200 pixels the third row starts at texel 342 with "mno"; the bar is
  // 240 texels tall and fits the row's width, but not the page's height.
  const float size = 200;
  const std::string text = "abcdefghijklmno|";
  UiFont::draw(0, 0, size, 0, 0, kWhite, text.c_str());
  EXPECT_EQ(testkit::gl_errors(), "") << "every upload stays inside its page";
  EXPECT_EQ(UiFont::atlasPages(0, size), 2);

  // Each glyph drawn from the filled atlas looks as it does when drawn first
  // into an empty one.
  auto drawAlone = [&](char c) {
    clear();
    const char one[2] = {c, 0};
    UiFont::draw(50, 50, size, 0, 0, kWhite, one);
    return testkit::gl_read(0, 0, 350, 400);
  };
  std::vector<GlImage> packed;
  for (char c : text) packed.push_back(drawAlone(c));
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    const GlImage fresh = drawAlone(text[i]);
    EXPECT_GT(inkIn(fresh, 0, 0, fresh.width, fresh.height), 500) << text[i];
    EXPECT_TRUE(same(packed[i], fresh)) << "glyph '" << text[i] << "'";
  }
}

// The glyph pages of all sizes together stay within their budget: a new page
// takes the place of the page least recently drawn from, not of the oldest.
TEST_F(UiFontGl, PagesStayWithinTheBudgetLeastRecentlyDrawnFirstOut) {
  const auto sizeAt = [](int i) { return 12 + float(i) / 16; };  // an atlas of one page each
  for (int i = 0; i < UiFont::kMaxPages; ++i) UiFont::draw(10, 10, sizeAt(i), 0, 0, kWhite, "Ag");
  EXPECT_EQ(UiFont::pageCount(), UiFont::kMaxPages);
  UiFont::draw(10, 10, sizeAt(0), 0, 0, kWhite, "A");  // the oldest page drawn from again
  UiFont::draw(10, 10, sizeAt(UiFont::kMaxPages), 0, 0, kWhite, "Ag");
  EXPECT_EQ(UiFont::pageCount(), UiFont::kMaxPages);
  EXPECT_EQ(UiFont::atlasPages(0, sizeAt(0)), 1);
  EXPECT_EQ(UiFont::atlasPages(0, sizeAt(1)), -1);
  EXPECT_EQ(UiFont::atlasPages(0, sizeAt(UiFont::kMaxPages)), 1);
  for (int i = 100; i < 1100; ++i) {
    UiFont::draw(10, 10, sizeAt(i), 0, 0, kWhite, "Ag");
    ASSERT_LE(UiFont::pageCount(), UiFont::kMaxPages) << i;
  }
}

// The page that goes may be the one an atlas is filling, or the last page of
// the atlas being drawn: glyphs drawn after that look as they do when drawn
// first into an empty atlas, and those whose page went come back.
TEST_F(UiFontGl, GlyphsWhosePageWentComeBackTheSame) {
  const float size = 200;
  auto drawAlone = [&](char c) {
    clear();
    const char one[2] = {c, 0};
    UiFont::draw(50, 50, size, 0, 0, kWhite, one);
    return testkit::gl_read(0, 0, 350, 400);
  };
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  const GlImage a = drawAlone('a');
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  const GlImage bar = drawAlone('|');
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  ASSERT_EQ(UiFont::pageCount(), 0);

  // At 200 pixels the bar fills a second page (see above); then "a" alone
  // draws from the first, so the second is the least recently drawn from.
  UiFont::draw(0, 0, size, 0, 0, kWhite, "abcdefghijklmno|");
  ASSERT_EQ(UiFont::atlasPages(0, size), 2);
  UiFont::draw(0, 0, size, 0, 0, kWhite, "a");
  for (int i = 0; i < UiFont::kMaxPages - 1; ++i) UiFont::draw(10, 10, 12 + float(i) / 16, 0, 0, kWhite, "Ag");
  EXPECT_EQ(UiFont::atlasPages(0, size), 1) << "the page being filled went";
  // The bar needs a page again, and the page least recently drawn from is
  // this atlas's own first one.
  EXPECT_TRUE(same(drawAlone('|'), bar));
  EXPECT_EQ(UiFont::atlasPages(0, size), 1);
  EXPECT_TRUE(same(drawAlone('a'), a));
  EXPECT_LE(UiFont::pageCount(), UiFont::kMaxPages);
}

// A glyph placed on a page that the draw did not draw from before counts as
// drawn from like a glyph found there: the draw's next page must not take it,
// or the quads would reach for glyphs gone from their page.
TEST_F(UiFontGl, ADrawKeepsThePagesItPlacesGlyphsOn) {
  const float size = 200;
  const char* text = "BCDEFGHIJ\nKLMNOPQRS";
  auto drawText = [&] {
    clear();
    UiFont::draw(20, 10, size, 0, 0, kWhite, text);
    return testkit::gl_read(0, 0, 1280, 620);
  };
  const GlImage fresh = drawText();
  saveShot(fresh, "uifont_budget_fresh.png");

  // 31 small atlases of one page each and "A" on a page of its own; the
  // small ones drawn again leave the page of "A" the least recently drawn.
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  const auto smallSize = [](int i) { return 12 + float(i) / 16; };
  for (int i = 0; i < UiFont::kMaxPages - 1; ++i) UiFont::draw(10, 10, smallSize(i), 0, 0, kWhite, "M");
  UiFont::draw(10, 10, size, 0, 0, kWhite, "A");
  ASSERT_EQ(UiFont::pageCount(), UiFont::kMaxPages);
  for (int i = 0; i < UiFont::kMaxPages - 1; ++i) UiFont::draw(10, 10, smallSize(i), 0, 0, kWhite, "M");

  const GlImage packed = drawText();
  EXPECT_EQ(testkit::gl_errors(), "") << "no upload inside the quad batch";
  saveShot(packed, "uifont_budget_packed.png");
  EXPECT_EQ(differingPixels(packed, fresh), 0);
  EXPECT_EQ(differingPixels(drawText(), fresh), 0) << "drawn again";
  EXPECT_LE(UiFont::pageCount(), UiFont::kMaxPages);
}

// A text whose glyphs need more pages than the budget still draws whole; the
// pages past the budget go once it is drawn.
TEST_F(UiFontGl, ADrawNeedingMorePagesThanTheBudgetDrawsWhole) {
  const float size = 400;
  const std::string first = "Budget";
  // From the third line on the text lies below the window; at 400 pixels the
  // whole of it takes 40 pages.
  const std::string text = first +
                           "\n\nABCDEFGHIJKLMNOPQRSTUVWXYZ\nabcdefghijklmnopqrstuvwxyz\n0123456789\n"
                           "\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x86\xC3\x87\xC3\x88\xC3\x89\n"
                           "\xC3\xA0\xC3\xA1\xC3\xA2\xC3\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9";
  auto drawn = [&](const std::string& t) {
    clear();
    UiFont::draw(20, 10, size, 0, 0, kWhite, t.c_str());
    return testkit::gl_read(0, 0, 1280, 610);
  };
  const GlImage alone = drawn(first);
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));

  const GlImage whole = drawn(text);
  EXPECT_EQ(testkit::gl_errors(), "");
  saveShot(whole, "uifont_over_budget.png");
  EXPECT_EQ(differingPixels(whole, alone), 0);
  EXPECT_EQ(UiFont::pageCount(), UiFont::kMaxPages) << "back within the budget";
  EXPECT_EQ(differingPixels(drawn(text), alone), 0) << "drawn again";
  EXPECT_EQ(UiFont::pageCount(), UiFont::kMaxPages);
}
