// Bitmap fonts on the real GL context: the atlas from a PNG file, glyphs
// drawn where the layout puts them, in the colours their codes select.
#include "engine/font.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "assets_folder.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/tempdir.h"

using testkit::Bytes;
using testkit::Rgba;

namespace {

// 16 columns by 6 rows of 16-pixel cells hold exactly 96 glyphs.
constexpr int kCell = 16, kAtlasW = 256, kAtlasH = 96;

// 96 glyphs advancing 9 pixels; each draws a solid white block 8 wide.
Bytes blockTable() {
  std::vector<testkit::GlyphRecord> glyphs;
  // Glyph i sits at column i%16, row i/16; glyph 33 ('A') is at (16, 32).
  for (int i = 0; i < 96; ++i) glyphs.push_back({9, uint16_t(i % 16 * kCell), uint16_t(i / 16 * kCell)});
  return testkit::glyph_table(kCell, glyphs);
}

Bytes blockAtlas() {
  Bytes px(size_t(kAtlasW) * kAtlasH * 4, 0);
  // The left 8 columns of every cell are opaque white, the rest transparent black, so each glyph
  // draws an 8-wide block: its advance of 9 less one.
  for (int y = 0; y < kAtlasH; ++y)
    for (int x = 0; x < kAtlasW; ++x)
      if (x % kCell < 8) std::fill_n(&px[(size_t(y) * kAtlasW + x) * 4], 4, 255);
  return testkit::rgba_png(kAtlasW, kAtlasH, px);
}

// Drops alpha so comparisons ignore what the framebuffer keeps there.
Rgba rgb(const Rgba& c) { return {c.r, c.g, c.b, 0}; }

class FontGl : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_folder::open_game_assets();  // the text colours
    atlas_ = files_.write("atlas.png", blockAtlas()).string();
    ASSERT_TRUE(font_.load(blockTable(), atlas_));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Paired with Hud_End in TearDown; the reads below use window pixel coordinates.
    Hud_Begin(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  }
  void TearDown() override {
    Hud_End();
    // Puts the current colour back to white so no test inherits another's colour.
    glColor4f(1, 1, 1, 1);
    EXPECT_EQ(testkit::gl_errors(), "");
  }

  // The colour of the middle of a 2x-scaled glyph cell at column i, line j
  // of a text drawn at (100, 100).
  static Rgba cell(int i, int j = 0) { return rgb(testkit::gl_read_pixel(100 + 16 * i + 8, 100 + 32 * j + 16)); }

  testkit::TempDir files_{"zoq-font"};
  std::string atlas_;
  BitmapFont font_;
};

const Rgba kBlack{0, 0, 0, 0}, kRed{255, 0, 0, 0}, kGreen{0, 255, 0, 0}, kBlue{0, 0, 255, 0}, kCyan{0, 255, 255, 0};

}  // namespace

TEST_F(FontGl, LoadTakesTheAtlasFromThePng) {
  EXPECT_NE(font_.texture, 0u);
  EXPECT_TRUE(font_.ownsTexture);
  EXPECT_EQ(font_.atlasWidth, kAtlasW);
  EXPECT_EQ(font_.atlasHeight, kAtlasH);
  EXPECT_EQ(font_.lineHeight, kCell);
  EXPECT_EQ(font_.glyphs.size(), 96u);

  const uint32_t first = font_.texture;
  ASSERT_TRUE(font_.load(blockTable(), atlas_));
  // Reloading replaces the texture and deletes the previous one because the font owned it.
  EXPECT_FALSE(glIsTexture(first)) << "the owned atlas is deleted when replaced";

  const uint32_t second = font_.texture;
  files_.write("junk.png", std::string_view("junk"));
  // A table one byte short, a file that is not a PNG and a missing PNG all fail; the font keeps
  // the texture and glyphs of its last good load.
  Bytes badTable = blockTable();
  badTable.pop_back();
  EXPECT_FALSE(font_.load(badTable, atlas_));
  EXPECT_FALSE(font_.load(blockTable(), (files_ / "junk.png").string()));
  EXPECT_FALSE(font_.load(blockTable(), (files_ / "missing.png").string()));
  EXPECT_EQ(font_.texture, second);
  EXPECT_TRUE(glIsTexture(second));
  EXPECT_EQ(font_.glyphs.size(), 96u);
}

TEST_F(FontGl, DrawsInTheCallersColourAndTheCodedColours) {
  // Cyan is the caller's colour, which colour 0 uses. In the text, U+FF00 returns to it and U+FF01
  // changes nothing, so E and F stay cyan.
  glColor4ub(0, 255, 255, 255);
  // Sample colours: 1 red, 2 green, 3 blue.
  const float pen = font_.draw(u"A\uFF03B\uFF06C\uFF09D\uFF00E\uFF01F", 100, 100, 2);
  // Six glyphs of 8 pixels at scale 2 give 96; colour codes add no width.
  EXPECT_FLOAT_EQ(pen, 100 + 6 * 16);
  const Rgba want[] = {kCyan, kRed, kGreen, kBlue, kCyan, kCyan};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cell(i), want[i]) << i;

  // The glyph is 16 wide and 32 high at scale 2; the gap column stays dark.
  EXPECT_EQ(rgb(testkit::gl_read_pixel(100, 100)), kCyan);
  // The far corner of the first glyph: 100+15, 100+31.
  EXPECT_EQ(rgb(testkit::gl_read_pixel(115, 131)), kCyan);
  // One pixel outside each edge of the drawn text; 196 is the first column after F, which covers
  // 180 to 195.
  EXPECT_EQ(rgb(testkit::gl_read_pixel(99, 110)), kBlack);
  EXPECT_EQ(rgb(testkit::gl_read_pixel(110, 99)), kBlack);
  EXPECT_EQ(rgb(testkit::gl_read_pixel(110, 132)), kBlack);
  EXPECT_EQ(rgb(testkit::gl_read_pixel(196, 110)), kBlack);

  // After drawing, the caller's cyan is current again and texturing is off.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 0);
  EXPECT_EQ(colour[1], 1) << "the caller's colour is put back";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(FontGl, TheColourIndexCarriesOverThroughThePointer) {
  int colour = 0;
  // The pointer starts at 0 and ends at the last colour selected, 1 after U+FF03.
  font_.draw(u"A\uFF03", 100, 100, 2, &colour);
  EXPECT_EQ(colour, 1);
  // Passing the pointer on makes B continue in red; C, drawn without it, starts at colour 0, the
  // current white.
  font_.draw(u"B", 116, 100, 2, &colour);
  font_.draw(u"C", 132, 100, 2);
  EXPECT_EQ(cell(0), (Rgba{255, 255, 255, 0}));
  EXPECT_EQ(cell(1), kRed);
  EXPECT_EQ(cell(2), (Rgba{255, 255, 255, 0}));
}

TEST_F(FontGl, DrawWrappedPutsLinesUnderEachOther) {
  // "ab " and "cd" at 8 pixels a glyph: 48 and 32 pixels at scale 2.
  EXPECT_FLOAT_EQ(font_.drawWrapped(u"ab \uFF03cd", 100, 100, 40, 2), 64);
  EXPECT_EQ(cell(0), (Rgba{255, 255, 255, 0}));
  EXPECT_EQ(cell(2), (Rgba{255, 255, 255, 0})) << "a space draws its block too";
  EXPECT_EQ(cell(0, 1), kRed);
  EXPECT_EQ(cell(1, 1), kRed);
  // The second line holds only "cd", so its third cell stays dark.
  EXPECT_EQ(cell(2, 1), kBlack);
  // Empty text lays out no lines and reports height 0.
  EXPECT_FLOAT_EQ(font_.drawWrapped(u"", 100, 300, 40, 2), 0);
}

TEST_F(FontGl, AnEmptyGlyphTableDrawsNothing) {
  BitmapFont empty;
  // A table with no glyphs still loads; draw returns the starting x and leaves the screen black.
  ASSERT_TRUE(empty.load(testkit::glyph_table(16, {}), atlas_));
  EXPECT_FLOAT_EQ(empty.draw(u"ABC", 100, 100, 2), 100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cell(i), kBlack);
}
