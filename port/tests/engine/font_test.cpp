// Bitmap font measuring, wrapping and layout: all plain arithmetic, no GL.
#include "engine/font.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/sprite_writer.h"

namespace {

constexpr int kAtlasW = 256, kAtlasH = 96, kLine = 16;

// n glyphs in 16-pixel cells, 16 to a row; glyph i advances advance(i).
BitmapFont font(int n, int (*advance)(int), bool wideSet = false) {
  std::vector<testkit::GlyphRecord> glyphs;
  for (int i = 0; i < n; ++i) glyphs.push_back({uint16_t(advance(i)), uint16_t(i % 16 * 16), uint16_t(i / 16 * 16)});
  BitmapFont f;
  EXPECT_TRUE(f.loadWithTexture(testkit::glyph_table(kLine, glyphs), 99, kAtlasW, kAtlasH));
  f.wideSet = wideSet;
  return f;
}

int varied(int i) { return 4 + i % 5; }  // draws 3 to 7 pixels wide
int nine(int) { return 9; }              // draws 8 wide (9 when wideSet)

}  // namespace

TEST(BitmapFont, GlyphChoice) {
  const BitmapFont f = font(96, varied);
  struct Case {
    char16_t c;
    int glyph;
  };
  const Case cases[] = {
      {u' ', 0},       {u'A', 33},      {u'-', 13},          {u'~', 94},
      {0x7F, 95},      {0x80, 13},      // index n draws the '-' glyph, like any index past the end
      {0xE9, 13},      {0xAD, 0},       // beyond the soft hyphen: '-'; the soft hyphen: a space
      {0x4041, 33},    {0x8041, 33},    {0xC041, 33},        // flag bits do not choose the glyph
      {0x1F, -1},      {0x01, -1},      {u'\t', -1},         {u'\n', -1},
      {0xFEEF, 13},    {0xFEF0, -1},    {0xFF00, -1},        {0xFF03, -1},   {0xFFFF, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.glyphIndex(c.c), c.glyph) << std::hex << int(c.c);
    EXPECT_EQ(f.glyphWidth(c.c), c.glyph < 0 ? 0 : varied(c.glyph) - 1) << std::hex << int(c.c);
  }

  // A wide font draws what it has, and whole advances.
  const BitmapFont wide = font(300, varied, true);
  EXPECT_EQ(wide.glyphIndex(0xE9), 0xE9 - 32);
  EXPECT_EQ(wide.glyphWidth(0xE9), varied(0xE9 - 32));
  EXPECT_EQ(wide.glyphIndex(0x200), 13);

  // A font too small to have '-' draws nothing in its place.
  const BitmapFont tiny = font(10, varied);
  EXPECT_EQ(tiny.glyphIndex(u'#'), 3);
  EXPECT_EQ(tiny.glyphIndex(0xE9), -1);
  EXPECT_EQ(tiny.glyphWidth(0xE9), 0);
  EXPECT_EQ(BitmapFont().glyphIndex(u'A'), -1);
  EXPECT_EQ(BitmapFont().glyphIndex(0xAD), -1);

  // A zero advance measures 0, not -1.
  const BitmapFont zero = font(96, [](int) { return 0; });
  EXPECT_EQ(zero.glyphWidth(u'A'), 0);
  EXPECT_EQ(zero.textWidth(u"AAA"), 0);
}

TEST(BitmapFont, TextWidth) {
  const BitmapFont f = font(96, nine);
  const struct {
    std::u16string text;
    int width;
  } cases[] = {
      {u"", 0},
      {u"abc", 24},
      {u"ab\nwxyz", 32},       // the wider line, without the line feed
      {u"wxyz\nab\n", 32},
      {u"\n", 0},
      {u"a\uFF03b\uFF00c", 24},  // colour codes have no width
      {u"a\tb\x01", 16},
  };
  for (const auto& c : cases) EXPECT_EQ(f.textWidth(c.text), c.width);
}

TEST(BitmapFont, LayoutQuadsWithColourCodes) {
  const BitmapFont f = font(96, varied);
  const float x = 10, y = 20, s = 2;
  const TextLayout laid = f.layout(u"A\uFF03B\nC\uFF00D\x01", x, y, s);
  const int wA = varied(33) - 1, wB = varied(34) - 1, wC = varied(35) - 1, wD = varied(36) - 1;
  ASSERT_EQ(laid.quads.size(), 4u);
  const struct {
    float x0, y0, x1;
    int glyph, colour;
  } want[] = {
      {x, y, x + wA * s, 33, 0},
      {x + wA * s, y, x + (wA + wB) * s, 34, 1},
      {x, y + kLine * s, x + wC * s, 35, 1},  // the colour runs on past the line feed
      {x + wC * s, y + kLine * s, x + (wC + wD) * s, 36, 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    const GlyphQuad& q = laid.quads[i];
    const auto& w = want[i];
    const float gx = float(w.glyph % 16 * 16), gy = float(w.glyph / 16 * 16);
    const float width = (w.x1 - w.x0) / s;
    EXPECT_FLOAT_EQ(q.x0, w.x0) << i;
    EXPECT_FLOAT_EQ(q.y0, w.y0) << i;
    EXPECT_FLOAT_EQ(q.x1, w.x1) << i;
    EXPECT_FLOAT_EQ(q.y1, w.y0 + kLine * s) << i;
    EXPECT_FLOAT_EQ(q.u0, (gx + 0.5f) / kAtlasW) << i;
    EXPECT_FLOAT_EQ(q.u1, (gx + width - 0.5f) / kAtlasW) << i;
    EXPECT_FLOAT_EQ(q.v0, (gy + 0.5f) / kAtlasH) << i;
    EXPECT_FLOAT_EQ(q.v1, (gy + kLine - 0.5f) / kAtlasH) << i;
    EXPECT_EQ(q.colour, w.colour) << i;
  }
  EXPECT_FLOAT_EQ(laid.penX, x + (wC + wD) * s);
  EXPECT_EQ(laid.colour, 0);

  EXPECT_FLOAT_EQ(f.layout(u"ab\n", x, y, s).penX, x);
  EXPECT_TRUE(f.layout(u"", x, y, s).quads.empty());
  EXPECT_TRUE(BitmapFont().layout(u"text", x, y, s).quads.empty());
}

TEST(BitmapFont, ColourCodes) {
  const BitmapFont f = font(96, nine);
  // From colour 5, each of the sixteen codes.
  const int want[16] = {0, 5, 5, 1, 5, 5, 2, 5, 5, 3, 5, 5, 4, 5, 5, 7};
  for (int code = 0; code < 16; ++code) {
    const std::u16string text = {char16_t(0xFF00 + code), u'a'};
    const TextLayout laid = f.layout(text, 0, 0, 1, 5);
    EXPECT_EQ(laid.colour, want[code]) << code;
    ASSERT_EQ(laid.quads.size(), 1u);
    EXPECT_EQ(laid.quads[0].colour, want[code]) << code;
    EXPECT_FLOAT_EQ(laid.penX, 8);
  }
  // A later call continues in the colour an earlier one ended with.
  EXPECT_EQ(f.layout(u"a", 0, 0, 1, f.layout(u"\uFF03", 0, 0, 1).colour).quads[0].colour, 1);
}

TEST(BitmapFont, Wrap) {
  const BitmapFont f = font(96, nine);  // 8 pixels a character
  const BitmapFont wide = font(96, nine, true);  // 9, and breaks anywhere
  const struct {
    const BitmapFont* font;
    std::u16string text;
    float maxWidth, scale;
    std::u16string want;
  } cases[] = {
      {&f, u"one two", 40, 1, u"one \ntwo"},  // the broken line keeps its space
      {&f, u"one two", 56, 1, u"one two"},    // exactly full
      {&f, u"one two", 100, 2, u"one \ntwo"},
      {&f, u"one two three", 64, 1, u"one two \nthree"},
      {&f, u"abcdefgh x", 20, 1, u"abcdefgh \nx"},  // too wide, alone on its line
      {&f, u"x abcdefgh", 20, 1, u"x \nabcdefgh"},
      {&f, u"a\nb", 1000, 1, u"a\nb"},
      {&f, u"one two\nthree", 40, 1, u"one \ntwo\nthree"},
      {&f, u"a\n", 1000, 1, u"a\n"},
      {&f, u"\n\n", 1000, 1, u"\n\n"},
      {&f, u"", 10, 1, u""},
      {&f, u"  ", 0, 1, u" \n "},
      {&f, u"\uFF03one two", 40, 1, u"\uFF03one \ntwo"},  // colour codes measure nothing
      {&wide, u"abcd", 18, 1, u"ab\ncd"},
      {&wide, u"abc", 1, 1, u"a\nb\nc"},
  };
  for (const auto& c : cases) {
    const std::u16string got = c.font->wrap(c.text, c.maxWidth, c.scale);
    EXPECT_TRUE(got == c.want) << std::string(got.begin(), got.end()) << " | want "
                               << std::string(c.want.begin(), c.want.end());
  }
}

TEST(BitmapFont, LayoutWrapped) {
  const BitmapFont f = font(96, nine);
  const TextLayout laid = f.layoutWrapped(u"\uFF03one two\n\nx", 5, 7, 40, 1);
  // "one ", "two", "" and "x": four lines, one colour running through.
  EXPECT_FLOAT_EQ(laid.height, 4 * kLine);
  ASSERT_EQ(laid.quads.size(), 8u);  // the spaces draw too
  EXPECT_FLOAT_EQ(laid.quads[0].y0, 7);
  EXPECT_FLOAT_EQ(laid.quads[4].x0, 5);
  EXPECT_FLOAT_EQ(laid.quads[4].y0, 7 + kLine);
  EXPECT_FLOAT_EQ(laid.quads[7].y0, 7 + 3 * kLine);
  for (const GlyphQuad& q : laid.quads) EXPECT_EQ(q.colour, 1);

  EXPECT_FLOAT_EQ(f.layoutWrapped(u"", 5, 7, 40, 1).height, 0);
  EXPECT_FLOAT_EQ(f.layoutWrapped(u"a\n", 5, 7, 40, 2).height, kLine * 2);  // no empty last line
  EXPECT_FLOAT_EQ(f.layoutWrapped(u"\n", 5, 7, 40, 1).height, kLine);
}

TEST(BitmapFont, LoadWithTextureChecksItsInputs) {
  const testkit::GlyphRecord glyphs[2] = {{5, 0, 0}, {6, 16, 0}};
  const testkit::Bytes table = testkit::glyph_table(12, glyphs);
  testkit::Bytes longer = table;
  longer.push_back(0);
  BitmapFont f;
  ASSERT_TRUE(f.loadWithTexture(table, 7, 64, 32));
  EXPECT_EQ(f.glyphs.size(), 2u);
  EXPECT_EQ(f.lineHeight, 12);
  EXPECT_EQ(f.texture, 7u);
  EXPECT_FALSE(f.ownsTexture);
  EXPECT_EQ(f.atlasWidth, 64);
  EXPECT_EQ(f.atlasHeight, 32);

  const struct {
    const char* what;
    testkit::Bytes table;
    uint32_t texture;
    int w, h;
  } cases[] = {
      {"no texture", table, 0, 64, 32},        {"no width", table, 8, 0, 32},
      {"negative height", table, 8, 64, -1},   {"a byte more", longer, 8, 64, 32},
      {"three bytes", {2, 0, 12}, 8, 64, 32},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(f.loadWithTexture(c.table, c.texture, c.w, c.h)) << c.what;
    EXPECT_EQ(f.texture, 7u) << c.what;
    EXPECT_EQ(f.glyphs.size(), 2u) << c.what;
  }
  EXPECT_TRUE(f.loadWithTexture(testkit::glyph_table(3, {}), 9, 1, 1));
  EXPECT_TRUE(f.glyphs.empty());
}
