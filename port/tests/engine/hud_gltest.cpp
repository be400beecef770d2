// The 2D kit on the real GL context: the pixel projection, rectangles, HUD
// font text, and UI text with and without the UI font.
#include "engine/hud.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "assets_folder.h"
#include "hud_font.h"
#include "engine/os_sdl.h"
#include "engine/uifont.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/subprocess.h"

using testkit::Bytes;
using testkit::Rgba;

namespace {

using hud_font::kCellH;

// A data folder with the HUD font's glyph table in the archive and its atlas
// beside it; a broken atlas makes Hud_Init fail.
void writeHudFontFolder(testkit::DataFolder& folder, bool atlasOk = true) {
  // hud_font::build() rasterises the UI face again on each call, so every folder written here gets
  // a freshly built table and atlas.
  const hud_font::Files files = hud_font::build();
  folder.wad_entry("IPhone_Hel_16x16.bin", files.table);
  // Three bytes are shorter than the 8-byte PNG signature, so the loose atlas cannot decode; this
  // is the case that makes Hud_Init return false.
  folder.loose("iphone_hel_16x16.png", atlasOk ? files.png : Bytes{1, 2, 3});
  folder.write();
}

// Hud_Init on a folder whose atlas fails both returns false and drops the loaded HUD font.
// InitKeepsOrDropsTheFont shows the result: Hud_Text draws nothing and Hud_TextWidth returns 0.
void unloadHudFont() {
  testkit::DataFolder broken;
  writeHudFontFolder(broken, false);
  ASSERT_FALSE(Hud_Init(broken.dir()));
}

class HudGl : public ::testing::Test {
 protected:
  // Slot 0 is loaded again because some tests replace it with junk. The black clear keeps the ink
  // counts at zero where nothing was drawn.
  void SetUp() override {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The projection is in screen pixels from the top-left, so rectangles and text land at the x,
    // y they are given (see RectInPixelsFromTheTopLeft).
    Hud_Begin(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  }
  // Hud_End runs before the GL error check, so errors it raises are caught as well. The regular UI
  // font is then restored for the next test.
  void TearDown() override {
    Hud_End();
    EXPECT_EQ(testkit::gl_errors(), "");
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  }
};

// Alpha is zeroed so colour comparisons ignore the framebuffer's alpha channel.
Rgba rgb(const Rgba& c) { return {c.r, c.g, c.b, 0}; }

// Only the red channel above 40 counts. White, red and yellow ink count on the black clear; pure
// green would not.
int ink(const testkit::GlImage& img) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.at(x, y).r > 40;
  return n;
}

}  // namespace

// A 30 by 15 rectangle at (10, 20) covers x 10..39 and y 20..34. The cases check each corner pixel
// and the pixel just past each edge.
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

// Alpha 0x80 is 128/255 ≈ 0.502. Over black, red comes to 255 × 0.502 ≈ 128. Over white, green and
// blue keep 255 × 0.498 ≈ 127.
TEST_F(HudGl, HalfTransparentRect) {
  Hud_Rect(0, 0, 20, 20, 0xFFFFFFFF);
  Hud_Rect(10, 0, 20, 20, 0xFF000080);
  EXPECT_TRUE(testkit::near(rgb(testkit::gl_read_pixel(25, 5)), {128, 0, 0, 0}, 1)) << "over black";
  EXPECT_TRUE(testkit::near(rgb(testkit::gl_read_pixel(15, 5)), {255, 127, 127, 0}, 1)) << "over white";
}

// With the UI font loaded, Hud_UiText must match UiFont::draw pixel for pixel. Rows 20 and 80 are
// 60 apart, so the two 40-high reads never overlap.
TEST_F(HudGl, UiTextDrawsWithTheUiFont) {
  Hud_UiText(20, 20, 22, 0.02f, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  UiFont::draw(20, 80, 22, 0.02f, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  const auto a = testkit::gl_read(0, 20, 300, 40), b = testkit::gl_read(0, 80, 300, 40);
  EXPECT_GT(ink(a), 300);
  EXPECT_EQ(a.rgba, b.rgba);
}

// The HUD font is dropped first, and then the failed load of slot 0 is expected to leave no UI
// font either. Null text and real text must both leave the screen black.
TEST_F(HudGl, UiTextWithoutAnyFontDrawsNothing) {
  unloadHudFont();
  Hud_UiText(20, 20, 22, 0, 0, 0xFFFFFFFF, nullptr);
  const std::vector<unsigned char> junk(64, 3);
  ASSERT_FALSE(UiFont::load(0, junk.data(), junk.size()));
  Hud_UiText(20, 60, 22, 0, UiFont::kUpper, 0xFFFFFFFF, "menu item");
  EXPECT_EQ(ink(testkit::gl_read(0, 0, 300, 120)), 0);
}

// Drawing UI text turns blending on, and Hud_End must turn both blending and texturing back off.
TEST_F(HudGl, EndTurnsBlendingAndTexturingOff) {
  UiFont::draw(20, 20, 22, 0, 0, 0xFFFFFFFF, "x");
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  Hud_End();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

namespace {

// Hud_Init runs before HudGl::SetUp calls Hud_Begin. On teardown the font is dropped only after
// Hud_End, so the next fixture starts without a HUD font.
class HudFontGl : public HudGl {
 protected:
  void SetUp() override {
    writeHudFontFolder(folder_);
    ASSERT_TRUE(Hud_Init(folder_.dir()));
    HudGl::SetUp();
  }
  void TearDown() override {
    HudGl::TearDown();
    unloadHudFont();
  }
  testkit::DataFolder folder_;
};

// Ink within a block and outside it, on a black screen.
int inkIn(int x, int y, int w, int h) { return ink(testkit::gl_read(x, y, w, h)); }

// The two blocks must match exactly, byte for byte, in RGBA.
bool sameBlock(int ax, int ay, int bx, int by, int w, int h) {
  return testkit::gl_read(ax, ay, w, h).rgba == testkit::gl_read(bx, by, w, h).rgba;
}

}  // namespace

// The line height is the 20-pixel cell times the size. Widths scale linearly, and a multi-line
// string measures its widest line. EF BC 83 is U+FF03 in UTF-8.
TEST_F(HudFontGl, MeasuresWithTheHudFont) {
  EXPECT_FLOAT_EQ(Hud_LineHeight(2), 2 * kCellH);
  const float wide = Hud_TextWidth("Wide", 1);
  EXPECT_GT(wide, 20);
  EXPECT_FLOAT_EQ(Hud_TextWidth("Wide", 3), 3 * wide);
  EXPECT_FLOAT_EQ(Hud_TextWidth("ab\nWide", 1), wide);
  EXPECT_FLOAT_EQ(Hud_TextWidth("\xEF\xBC\x83Wide", 1), wide) << "colour codes measure nothing";
  EXPECT_FLOAT_EQ(Hud_Text16(40, 50, 2, 0xFFFFFFFF, u"Wide"), 40 + 2 * wide);

  const float space = Hud_TextWidth(" ", 1);
  // "Wide Wide" measures exactly 2 × wide + space, so it fits. One pixel less breaks it after the
  // space, which stays on the first line. Size 2 doubles every width, so the same limit breaks
  // too.
  EXPECT_EQ(Hud_Wrap16(u"Wide Wide", 2 * wide + space, 1), u"Wide Wide");
  EXPECT_EQ(Hud_Wrap16(u"Wide Wide", 2 * wide + space - 1, 1), u"Wide \nWide");
  EXPECT_EQ(Hud_Wrap16(u"Wide Wide", 2 * wide + space, 2), u"Wide \nWide");
}

// A folder without the font, with or without the archive, still returns true and keeps the loaded
// font.
TEST_F(HudFontGl, InitKeepsOrDropsTheFont) {
  testkit::DataFolder empty;
  empty.write();
  EXPECT_TRUE(Hud_Init(empty.dir())) << "a folder without the font keeps the loaded one";
  testkit::DataFolder noArchive;
  noArchive.without_wad().write();
  EXPECT_TRUE(Hud_Init(noArchive.dir()));
  Hud_Text(20, 20, 1, 0xFFFFFFFF, "Kept");
  EXPECT_GT(inkIn(0, 0, 200, 60), 20);

  // Without the font, Hud_Text16 returns x unchanged and the line height falls back to 16 per size
  // unit. Hud_Wrap16 returns its text untouched, even at width 0.
  unloadHudFont();
  Hud_Text(20, 100, 1, 0xFFFFFFFF, "Dropped");
  EXPECT_EQ(inkIn(0, 80, 300, 60), 0);
  EXPECT_FLOAT_EQ(Hud_Text16(7, 100, 1, 0xFFFFFFFF, u"Dropped"), 7);
  EXPECT_FLOAT_EQ(Hud_LineHeight(2), 32);
  EXPECT_EQ(Hud_TextWidth("Dropped", 1), 0);
  EXPECT_EQ(Hud_Wrap16(u"a b", 0, 1), u"a b");
}

TEST_F(HudFontGl, TextDrawsWhereItMeasures) {
  assets_folder::open_game_assets();  // the text colours
  const unsigned white = 0xFFFFFFFF;
  const float size = 2, x = 40, y = 60;
  const float w1 = Hud_TextWidth("First line", size), w2 = Hud_TextWidth("Second", size);
  const float lh = Hud_LineHeight(size);

  // A second line starts again at x, one line height lower.
  Hud_Text(x, y, size, white, "First line\nSecond");
  // The lone "Second" is drawn 600 pixels to the right, so it is the reference block for the
  // second line of the two-line call.
  Hud_Text(x + 600, y + lh, size, white, "Second");
  EXPECT_GT(inkIn(int(x), int(y), int(w1), int(lh)), 100);
  EXPECT_TRUE(sameBlock(int(x), int(y + lh), int(x + 600), int(y + lh), int(w2), int(lh)));
  EXPECT_EQ(inkIn(0, int(y) - 20, 600, 20), 0) << "above";
  EXPECT_EQ(inkIn(0, int(y), int(x), int(2 * lh)), 0) << "left";
  EXPECT_EQ(inkIn(int(x + w1) + 1, int(y), 500, int(lh)), 0) << "right of the first line";
  EXPECT_EQ(inkIn(int(x + w2) + 1, int(y + lh), 400, int(lh)), 0) << "right of the second line";
  EXPECT_EQ(inkIn(0, int(y + 2 * lh), 600, 30), 0) << "below";

  // The colour it is given, and the colours its codes pick (sample tables:
  // 1 red, 2 green), back to the given colour after U+FF00.
  const float cy = 200;
  // The literals are split because a hex escape swallows the hex digits after it. Written as one
  // literal, "\x83BB" would become a single escape.
  Hud_Text(x, cy, size, 0xFFFF00FF, "AA\xEF\xBC\x83" "BB\xEF\xBC\x86" "CC\xEF\xBC\x80" "DD");
  const float aa = Hud_TextWidth("AA", size);
  const auto region = [&](int i) { return testkit::gl_read(int(x + i * aa), int(cy), int(aa), int(lh)); };
  // Picks the pixel with the largest r + g + b and drops its alpha.
  const auto dominant = [](const testkit::GlImage& img) {
    Rgba best{};
    for (int py = 0; py < img.height; ++py)
      for (int px = 0; px < img.width; ++px) {
        const Rgba c = img.at(px, py);
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
      }
    return rgb(best);
  };
  // The brightest pixel of each pair of letters (anti-aliased edges only
  // come close to full coverage).
  const Rgba yellow{255, 255, 0, 0}, red{255, 0, 0, 0}, green{0, 255, 0, 0};
  EXPECT_TRUE(testkit::near(dominant(region(0)), yellow, 10)) << dominant(region(0));
  EXPECT_TRUE(testkit::near(dominant(region(1)), red, 10)) << dominant(region(1));
  EXPECT_TRUE(testkit::near(dominant(region(2)), green, 10)) << dominant(region(2));
  EXPECT_TRUE(testkit::near(dominant(region(3)), yellow, 10)) << dominant(region(3));
  // Each call starts again in the colour it is given.
  Hud_Text(x, cy + 60, size, 0xFFFF00FF, "AA");
  const Rgba again = dominant(testkit::gl_read(int(x), int(cy + 60), int(aa), int(lh)));
  EXPECT_TRUE(testkit::near(again, yellow, 10)) << again;
}

TEST_F(HudFontGl, UiTextFallsBackToTheHudFont) {
  const std::vector<unsigned char> junk(64, 3);
  ASSERT_FALSE(UiFont::load(0, junk.data(), junk.size()));
  // Size 24: scale 2, centred in a 36-pixel line box, so 2 pixels higher
  // than the HUD font's 40-pixel line.
  Hud_UiText(40, 40, 24, 0.5f, UiFont::kUpper | UiFont::kBold, 0xFFFFFFFF, "upper case");
  Hud_Text(40, 240 - 2, 2, 0xFFFFFFFF, "UPPER CASE");
  const int w = int(Hud_TextWidth("UPPER CASE", 2));
  EXPECT_GT(inkIn(40, 30, w, 60), 100);
  EXPECT_TRUE(sameBlock(40, 30, 40, 230, w + 10, 60));
  // Even with letter spacing 0.5, the fallback width equals the HUD width of the upper-cased text,
  // so the spacing adds nothing.
  EXPECT_FLOAT_EQ(Hud_UiTextWidth(24, 0.5f, UiFont::kUpper, "upper case"), w);
  EXPECT_FLOAT_EQ(Hud_UiTextWidth(24, 0, 0, "upper case"), Hud_TextWidth("upper case", 2));
}

TEST_F(HudFontGl, Screenshot) {
  assets_folder::open_game_assets();
  // Slot 1 gets the bold face, which the kBold line below draws with.
  ASSERT_TRUE(UiFont::load(1, kUiFont_bold, kUiFont_bold_size));
  const unsigned white = 0xFFFFFFFF;
  Hud_Rect(20, 20, 760, 440, 0x203040FF);
  Hud_Rect(30, 30, 300, 12, 0xFF000080);
  Hud_Text(40, 60, 1, white, "Hud_Text size 1: The quick brown fox jumps over the lazy dog. 0123456789");
  Hud_Text(40, 90, 2, 0xFFD040FF, "Size 2, first line\nsecond line at x again");
  Hud_Text(40, 180, 2, white, "Codes: \xEF\xBC\x83" "red \xEF\xBC\x86" "green \xEF\xBC\x89" "blue \xEF\xBC\x80" "back");
  const std::u16string wrapped = Hud_Wrap16(u"Wrapped HUD text keeps its words whole and breaks after spaces.", 300, 1);
  Hud_Text16(40, 230, 1, 0xA0FFA0FF, wrapped);
  Hud_UiText(420, 230, 22, 0, 0, white, "UI text regular");
  Hud_UiText(420, 270, 22, 0, UiFont::kBold, white, "UI text bold");
  Hud_UiText(420, 310, 22, 0.02f, UiFont::kUpper, white, "ui text upper-cased");
  const testkit::GlImage shot = testkit::gl_read(0, 0, 800, 480);
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(shot, dir / "hud_text.png"));

  // Text where it was drawn, the bare panel elsewhere.
  EXPECT_GT(inkIn(40, 60, int(Hud_TextWidth("Hud_Text size 1", 1)), 20), 40);
  // At size 2 the second line starts one 40-pixel line height below y 90.
  EXPECT_GT(inkIn(40, 90 + 40, 300, 40), 200) << "the second line";
  // (600, 420) lies inside the 20..780 by 20..460 panel and away from the text, so it keeps the
  // panel colour. (10, 10) lies outside the panel and keeps the black clear.
  EXPECT_EQ(rgb(testkit::gl_read_pixel(600, 420)), (Rgba{0x20, 0x30, 0x40, 0}));
  EXPECT_EQ(rgb(testkit::gl_read_pixel(10, 10)), (Rgba{0, 0, 0, 0}));
}
