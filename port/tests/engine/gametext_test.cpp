// Game text without GL: the font manager's measuring, line breaking and
// text checks, and text sprites laid out into strips, over the sample fonts
// (font 0-2: 142 glyphs advancing 22, the space 12; fonts 3 and 5: capitals
// only, advancing 11 and 13, the space 6 and 7; font 4: 20 icons of 17).
#include "engine/gametext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/font_tables_writer.h"
#include "testkit/gametext_fonts.h"
#include "testkit/sprite_writer.h"

using GameText::FontManager;
using GameText::Strip;
using GameText::TextSprite;
using GameText::Vert;
using testkit::GameTextFiles;

namespace {

// The sample fonts with atlas texture names 10 + font and their own widths.
void setSample(FontManager& fm) {
  const testkit::SampleFont kFonts[] = {GameTextFiles::hel(),   GameTextFiles::hel(),   GameTextFiles::hel(),
                                        GameTextFiles::osaka25(), GameTextFiles::icons(), GameTextFiles::osaka30()};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(fm.setFont(i, kFonts[i].table(), 10 + i, kFonts[i].side)) << i;
  ASSERT_TRUE(fm.setColours(testkit::font_tables_bin(testkit::FontTablesData::sample())));
}

class GameTextFonts : public ::testing::Test {
 protected:
  void SetUp() override { setSample(fm_); }
  FontManager fm_;
};

}  // namespace

TEST_F(GameTextFonts, FontRecordsFollowTheFixedTable) {
  const int lineHeights[] = {20, 20, 20, 25, 16, 35};
  const int yOffsets[] = {0, 0, 0, -4, -4, -4};
  const int counts[] = {142, 142, 142, 64, 20, 64};
  const int binHeights[] = {20, 20, 20, 24, 16, 30};
  const int shifts[] = {2, 2, 2, 3, 3, 3};
  const int fontHeights[] = {6, 5, 7, 25, 16, 35};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(fm_.fonts[f].lineHeight, lineHeights[f]);
    EXPECT_EQ(fm_.fonts[f].yOffset, yOffsets[f]);
    EXPECT_EQ(fm_.glyphCount(f), counts[f]);
    EXPECT_EQ(fm_.binHeight(f), binHeights[f]);
    EXPECT_EQ(fm_.fonts[f].shift, shifts[f]);
    EXPECT_EQ(fm_.fonts[f].texture, uint32_t(10 + f));
    EXPECT_EQ(fm_.fontHeight(f), fontHeights[f]);
  }
  EXPECT_FLOAT_EQ(fm_.lineHeight(0), 20 * 0.3f);
  EXPECT_FLOAT_EQ(fm_.lineHeight(3), 25);
  EXPECT_FLOAT_EQ(fm_.fontTextScale(2), 0.35f);
  EXPECT_FLOAT_EQ(fm_.fontTextScale(5), 1);

  // Glyph records as the table holds them; none past the count or the font.
  const uint8_t* g = fm_.glyph(3, 33);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[0], 11);
  EXPECT_EQ(g[2], 32);
  EXPECT_EQ(g[4], 128);
  EXPECT_EQ(fm_.glyph(3, 64), nullptr);
  EXPECT_EQ(fm_.glyph(3, -1), nullptr);
  EXPECT_EQ(fm_.glyph(6, 0), nullptr);
  EXPECT_EQ(fm_.glyphCount(7), 0);
  EXPECT_EQ(fm_.fontHeight(6), 0);
}

TEST_F(GameTextFonts, TextColoursFallBackToColourZero) {
  const uint8_t* c19 = fm_.textColour(19);
  EXPECT_EQ(c19[0], 255);
  EXPECT_EQ(c19[1], 0);
  EXPECT_EQ(c19[2], 0);
  EXPECT_EQ(fm_.textColour(22), &fm_.textColours[88]);
  for (int i : {23, 100, -1}) EXPECT_EQ(fm_.textColour(i), fm_.textColour(0)) << i;
}

TEST(GameTextSetup, TablesAndColoursAreCheckedBeforeTheyAreTaken) {
  FontManager fm;
  testkit::Bytes table = GameTextFiles::osaka25().table();
  testkit::Bytes longer = table;
  longer.insert(longer.end(), {1, 2, 3});
  EXPECT_TRUE(fm.setFont(3, longer, 1, 256)) << "trailing bytes are allowed";
  EXPECT_EQ(fm.fonts[3].table.size(), table.size() + 3) << "and kept";

  testkit::Bytes shorter(table.begin(), table.end() - 1);
  EXPECT_FALSE(fm.setFont(3, shorter, 2, 256));
  EXPECT_FALSE(fm.setFont(3, testkit::Bytes{1, 0, 20}, 2, 256));
  EXPECT_FALSE(fm.setFont(6, table, 2, 256));
  EXPECT_FALSE(fm.setFont(-1, table, 2, 256));
  EXPECT_EQ(fm.fonts[3].texture, 1u) << "a rejected table changes nothing";

  // A glyph table's line height past a byte is held at 255 for fonts 0-2.
  EXPECT_TRUE(fm.setFont(0, testkit::glyph_table(300, {}), 1, 64));
  EXPECT_EQ(fm.fonts[0].lineHeight, 255);

  const testkit::Bytes good = testkit::font_tables_bin(testkit::FontTablesData::sample());
  ASSERT_EQ(good.size(), 100u);
  testkit::Bytes bad = good;
  bad[7] = '2';
  testkit::Bytes longFile = good;
  longFile.push_back(0);
  for (const testkit::Bytes& b : {bad, longFile, testkit::Bytes(good.begin(), good.end() - 1)})
    EXPECT_FALSE(fm.setColours(b));
  EXPECT_EQ(fm.textColour(1)[1], 0);
  EXPECT_TRUE(fm.setColours(good));
  EXPECT_EQ(fm.textColour(1)[1], 255);
}

TEST(GameTextSetup, AtlasShiftAndUnits) {
  const std::pair<int, int> shifts[] = {{-5, 11}, {0, 11}, {1, 11}, {2, 10}, {3, 9},     {256, 3},
                                        {300, 2}, {512, 2}, {2048, 0}, {2049, -1}, {65535, -5}};
  for (auto [width, shift] : shifts) EXPECT_EQ(GameText::AtlasShift(width), shift) << width;
  EXPECT_EQ(GameText::AtlasUnits(5, 3), 40);
  EXPECT_EQ(GameText::AtlasUnits(5, -1), 2);
  EXPECT_EQ(GameText::AtlasUnits(-2, 3), -16);
  EXPECT_EQ(GameText::AtlasUnits(60000, 11), 32767) << "held in 16 bits";
}

TEST(GameTextSetup, OneManagerWithTheDefaults) {
  FontManager& fm = GameText::Fonts();
  EXPECT_EQ(&fm, &GameText::Fonts());
  const FontManager fresh;
  EXPECT_EQ(fresh.defaultFont, 0);
  EXPECT_EQ(fresh.iconColours, 1);
  EXPECT_EQ(fresh.keepColours, 0);
  EXPECT_FLOAT_EQ(fresh.baseScale, 1);
  EXPECT_FALSE(fresh.loaded);
}

TEST_F(GameTextFonts, CharWidths) {
  struct Case {
    char16_t c;
    int font;
    float base;
    int width;
  } const cases[] = {
      {u'A', 0, 1, 6},        {u'A', 1, 1, 5},       {u'A', 2, 1, 7},        {u' ', 0, 1, 3},
      {u'A', 3, 1, 10},       {u' ', 3, 1, 5},       {u'A', 5, 1, 12},       {u'a', 3, 1, 0},
      {0x4041, 3, 1, 10},     {u'\t', 3, 1, 0},      {0xFF03, 3, 1, 0},      {0xFEF1, 0, 1, 0},
      {0xFF10, 3, 1, 17},     {0xFF23, 0, 1, 17},    {0xFF24, 0, 1, 0},      {u'A', 3, 1.5f, 15},
      {u'A', 0, 1.5f, 9},     {0xFF10, 3, 1.5f, 25}, {u'A', 6, 1, 0},
  };
  for (const Case& k : cases) {
    fm_.baseScale = k.base;
    EXPECT_EQ(fm_.charWid(k.c, k.font), k.width) << std::hex << int(k.c) << " font " << k.font << " base " << k.base;
  }
}

TEST_F(GameTextFonts, LineEnd) {
  struct Case {
    std::u16string text;
    int width;
    int font;
    int endAt;  // index into text
    int result;
  } const cases[] = {
      {u"AB CD", 100, 3, 5, 46},                // all fits: ends at the terminator
      {u"AB CD", 30, 3, 2, 21},                 // the second word does not fit: ends at the space
      {u"AB   CD", 40, 3, 2, 21},               // at the first space of a run
      {u"ABCDE", 25, 3, 2, 21},                 // one word too wide: before the unit that passes
      {u"AB\nCD", 100, 3, 2, 21},               // a line feed ends the line
      {u"AB  \nCD", 100, 3, 2, 21},             // ... at the spaces before it
      {u"A\tB", 100, 3, 1, 11},                 // as does any control character
      {u"A\u4042CD", 25, 3, 1, 11},             // bit 14: a break point before the unit
      {u"A\u4042CD", 100, 3, 4, 41},
      {u"AB\u8020CD", 30, 3, 3, 26},            // a flagged space is no break point
      {u"AxB", 100, 3, 3, 31},                  // a missing glyph measures as '-'
      {u"A\uFF10B", 100, 3, 3, 38},             // icons take their width
      {u"A\uFF03B\uFEF5", 100, 3, 4, 21},       // colour and private codes take none
      {u"", 100, 3, 0, 1},
      {u"AB", 5, 3, 0, 1},                      // the first unit is already too wide
      {u"AB CD", 100, 0, 5, 28},
      {u"AB CD", 100, 8, 5, 28},                // font 8: the default font
      {u"AB ", 100, 3, 3, 26},                  // trailing spaces before the terminator count
      // Only a unit with a glyph above the space ends a run of spaces: an
      // icon or a missing glyph between spaces breaks before the first one.
      {u"AB \uFF10 CD", 60, 3, 2, 21},
      {u"AB \uFF10 CD", 100, 3, 7, 68},
      {u"AB x CD", 55, 3, 2, 21},
      {u"AB \uFF10\uFF11  x CD", 100, 3, 2, 21},
      {u"A \uFF10 B C", 60, 3, 5, 48},        // B ends the run; the next space is a break point
      {u"A\uFF10 B", 40, 3, 2, 28},            // an icon itself is no break point
      {u"A\uFF10\u4042C", 35, 3, 2, 28},       // ... but a flagged unit after it is
  };
  for (const Case& k : cases) {
    const char16_t* end = nullptr;
    const int w = fm_.lineEnd(k.text.c_str(), k.width, k.font, &end);
    EXPECT_EQ(w, k.result) << "width " << k.width << " font " << k.font << " case " << (&k - cases);
    EXPECT_EQ(end - k.text.c_str(), k.endAt) << "case " << (&k - cases);
  }
  fm_.defaultFont = 3;
  EXPECT_EQ(fm_.lineEnd(u"AB CD", 100, 8, nullptr), 46) << "no end wanted";
}

TEST_F(GameTextFonts, UsableFont) {
  struct Case {
    std::u16string text;
    int font;
    int usable;
  } const cases[] = {
      {u"HELLO", 3, 3},    {u"hello", 3, 0},           {u"h\u00E9", 3, 1},      {u"", 3, 3},
      {u"hello", 1, 1},    {u"", 1, 1},                {u"HELLO", 8, 1},        {u"hello", 0, 0},
      {u"h\u00E9", 0, 1},  {u"hello", 5, 0},           {u"h\u00E9", 5, 1},      {u"A\tB\nC\uFF10\uFF03", 3, 3},
      {u"\u4041", 3, 3},   {u"\u00AD", 0, 0},          {u"\u00AD", 3, 0},       {u"hello", 4, 1},
      {u"A\r", 0, 1},      {u"", 6, 6},                {u"A", 6, 1},
  };
  for (const Case& k : cases) EXPECT_EQ(fm_.usableFont(k.text.c_str(), k.font), k.usable) << "case " << (&k - cases);
}

TEST_F(GameTextFonts, ReplaceUnsupported) {
  struct Case {
    std::u16string text;
    int font;
    uint8_t mask;
    std::u16string want;
    uint32_t result;
  } const cases[] = {
      {u"A\u00E9B", 0, 0, u"A-B", 0},
      {u"A\u00ADB", 0, 0, u"A\u8020B", 0},
      {u"A\uFF05B", 0, 0, u"A\uFF05B", 0xFF00},
      {u"\uFEF3", 0, 0, u"\uFEF3", 0xFE00},
      {u"\uFEF3", 0, 1, u"\uFEF3", 0xFE01},
      {u"\uFEFE\uFF12", 0, 0xFF, u"\uFEFE\uFF12", 0xFF00},  // no bit 0 from U+FEFE on
      {u"\t\n", 0, 0, u"\t\n", 0},
      {u"\u4009\u400A", 0, 0, u"--", 0},                    // flagged tabs and line feeds are '-'
      {u"\u4041", 0, 0, u"-", 0},
      {u"aA", 3, 0, u"-A", 0},
      {u"\u00AD", 3, 0, u"-", 0},                           // the font lacks it: '-' first
  };
  for (const Case& k : cases) {
    fm_.privateCodeMask = k.mask;
    std::u16string text = k.text;
    EXPECT_EQ(fm_.replaceUnsupported(text.data(), k.font), k.result) << "case " << (&k - cases);
    EXPECT_EQ(text, k.want) << "case " << (&k - cases);
  }
}

TEST(GameTextUpperCase, MakeUpperCase) {
  struct Case {
    std::u16string src;
    size_t n;
    std::u16string want;
  } const cases[] = {
      {u"abcd", 3, u"AB"},     {u"abcd", 4, u"ABC"},   {u"abcd", 5, u"ABCD"},
      {u"abcd", 10, u"ABCD"},  {u"abcd", 1, u""},      {u"Hi, You!", 20, u"HI, YOU!"},
      {u"\u0096\u00AC\u00AD\u0095", 9, u"\u007E\u0094\u00AD\u0095"},
  };
  for (const Case& k : cases) {
    std::vector<char16_t> dst(k.n + 2, u'#');
    GameText::MakeUpperCase(dst.data(), k.src.c_str(), k.n);
    EXPECT_EQ(std::u16string(dst.data()), k.want) << "n " << k.n;
    EXPECT_EQ(dst[k.n], u'#') << "nothing written past n";
  }
  std::u16string inPlace = u"abc";
  GameText::MakeUpperCase(inPlace.data(), inPlace.c_str(), 4);
  EXPECT_EQ(inPlace, u"ABC");
}

TEST_F(GameTextFonts, TextSize) {
  struct Case {
    std::u16string text;
    uint32_t width;
    int font;
    uint16_t first, last;
    uint32_t want;
  } const cases[] = {
      {u"AB CD", 100, 3, 0, 9, 46 | 25 << 16},
      {u"AB CD", 30, 3, 0, 9, 22 | 50 << 16},           // broken at the space; the space skipped
      {u"AB\nCD", 100, 3, 0, 9, 22 | 50 << 16},         // the line feed is skipped
      {u"AB\n\nCD", 100, 3, 0, 9, 22 | 75 << 16},       // an empty line counts
      {u"AB\nCD\nEF", 100, 3, 1, 9, 22 | 50 << 16},     // height from line 1 on, width of all
      {u"AB\nCDEF\nG", 100, 3, 0, 0, 42 | 25 << 16},    // line 1 is measured, its height not
      {u"ABC", 0x4000 | 100, 3, 0, 9, 0x4000 | 32 | 25 << 16},
      {u"", 0xC000 | 100, 3, 0, 9, 0xC000},
      {u"ab", 100, 3, 0, 9, 14 | 6 << 16},              // font 0 measures lower case for font 3
      {u"ab", 100, 1, 0, 9, 12 | 5 << 16},
      {u"AB", 100, 8, 0, 9, 14 | 6 << 16},
      {u"AB", 0x3FFF, 5, 0, 9, 26 | 35 << 16},
  };
  for (const Case& k : cases) {
    const uint32_t got = fm_.textSize(k.text.c_str(), k.width, k.font, k.first, k.last);
    EXPECT_EQ(got, k.want) << std::hex << got << " vs " << k.want << " case " << std::dec << (&k - cases);
  }
}

TEST(GameTextSize, TheLargeFontMeasuresCapitals) {
  // A font 3 with lower case whose letters are narrower than the capitals.
  std::vector<testkit::GlyphRecord> glyphs(142, {11, 0, 0});
  for (int c = 'a'; c <= 'z'; ++c) glyphs[size_t(c - 32)].advance = 3;
  FontManager fm;
  ASSERT_TRUE(fm.setFont(3, testkit::glyph_table(24, glyphs), 1, 256));
  EXPECT_EQ(fm.textSize(u"ab", 100, 3, 0, 9), 22u | 25 << 16);
  EXPECT_EQ(fm.lineEnd(u"ab", 100, 3, nullptr), 5);
}

TEST_F(GameTextFonts, TextSizeStopsOnLinesThatDoNotMove) {
  // Every line ends where it starts; the line count ends the walk.
  const uint32_t got = fm_.textSize(u"\tAB", 100, 3, 0, 65535);
  EXPECT_EQ(got & 0xFFFF, 2u);
  EXPECT_EQ(got >> 16, 32767u) << "the height is held in 16 bits";
}

// ---- Text sprites ---------------------------------------------------------

namespace {

struct Quad {
  int x0, x1, top, bottom;
  friend bool operator==(const Quad&, const Quad&) = default;
};
std::ostream& operator<<(std::ostream& os, const Quad& q) {
  return os << "{" << q.x0 << ".." << q.x1 << ", " << q.top << ".." << q.bottom << "}";
}

std::vector<Quad> quads(const Strip& s) {
  std::vector<Quad> out;
  for (size_t i = 0; i + 3 < s.verts.size(); i += 4) {
    const Vert* v = &s.verts[i];
    // Every quad is left-top, left-bottom, right-top, right-bottom.
    EXPECT_EQ(v[0].x, v[1].x);
    EXPECT_EQ(v[2].x, v[3].x);
    EXPECT_EQ(v[0].y, v[2].y);
    EXPECT_EQ(v[1].y, v[3].y);
    out.push_back({v[0].x, v[2].x, v[0].y, v[1].y});
  }
  return out;
}

std::vector<int> runs(const Strip& s) {
  std::vector<int> out;
  for (int r = 0; r < Strip::kRuns && s.runLength[r]; ++r) out.push_back(s.runLength[r]);
  return out;
}

// Font 3: glyphs 10 wide and 24 high, rows 25 apart, lines' tops at 4 - y.
constexpr uint16_t kCentred = 0x4000, kRight = 0x8000;

}  // namespace

class GameTextSprite : public GameTextFonts {};

TEST_F(GameTextSprite, LinesInEachAlignment) {
  struct Case {
    uint16_t width;
    std::vector<Quad> want;
  } const cases[] = {
      {200, {{0, 10, 4, -20}, {10, 20, 4, -20}, {0, 10, -21, -45}, {10, 20, -21, -45}, {20, 30, -21, -45}}},
      {kCentred | 200, {{90, 100, 4, -20}, {100, 110, 4, -20}, {85, 95, -21, -45}, {95, 105, -21, -45}, {105, 115, -21, -45}}},
      {kRight | 200, {{179, 189, 4, -20}, {189, 199, 4, -20}, {169, 179, -21, -45}, {179, 189, -21, -45}, {189, 199, -21, -45}}},
      {0xC000 | 200, {{0, 10, 4, -20}, {10, 20, 4, -20}, {0, 10, -21, -45}, {10, 20, -21, -45}, {20, 30, -21, -45}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    TextSprite s(k.width, 100, 3, fm_);
    const float end = s.print(u"AB\nCDE", 0, 9);
    EXPECT_EQ(quads(s.text), k.want);
    EXPECT_EQ(runs(s.text), (std::vector<int>{8, 12}));
    EXPECT_EQ(s.penY, 25);
    EXPECT_EQ(end, float(k.want.back().x1)) << "the text ends inside its last line";
    EXPECT_EQ(s.penX, k.want.back().x1);
  }
}

TEST_F(GameTextSprite, WrapsAtSpacesAndFillsTheAtlasUnits) {
  TextSprite s(35, 100, 3, fm_);
  s.print(u"AB CD", 0, 9);
  EXPECT_EQ(quads(s.text), (std::vector<Quad>{{0, 10, 4, -20}, {10, 20, 4, -20}, {0, 10, -21, -45}, {10, 20, -21, -45}}));
  // 'A' is glyph 33, in cell (1, 4) of 32-pixel cells: u 32..42, v 130..151
  // in eighths (a 256-pixel atlas).
  const Vert* a = &s.text.verts[0];
  EXPECT_EQ(a[0].u, 32 * 8);
  EXPECT_EQ(a[2].u, 42 * 8);
  EXPECT_EQ(a[0].v, 130 * 8);
  EXPECT_EQ(a[1].v, 151 * 8);
  EXPECT_EQ(a[0].colour, 0xFFFFFFFFu);

  // Font 0: 6 x 6 quads, u over advance - 2 texels, v over the line height;
  // '%' takes three texels more. 512-pixel atlas: quarters.
  TextSprite small(200, 100, 0, fm_);
  small.print(u"%A", 0, 9);
  EXPECT_EQ(quads(small.text), (std::vector<Quad>{{0, 6, 0, -6}, {6, 12, 0, -6}}));
  const Vert* pct = &small.text.verts[0];  // glyph 5: cell (5, 0)
  EXPECT_EQ(pct[0].u, 160 * 4);
  EXPECT_EQ(pct[2].u, (160 + 20 + 3) * 4);
  EXPECT_EQ(pct[0].v, 0);
  EXPECT_EQ(pct[1].v, 20 * 4);
  EXPECT_EQ(small.text.verts[6].u, (32 + 20) * 4) << "'A' is glyph 33, cell (1, 2)";
}

TEST_F(GameTextSprite, PrintContinuesAtThePen) {
  TextSprite s(200, 100, 3, fm_);
  EXPECT_EQ(s.print(u"AB", 0, 9), 20);
  EXPECT_EQ(s.print(u"C", 0, 9), 30);
  EXPECT_EQ(runs(s.text), std::vector<int>{12}) << "touching glyphs share a run";
  EXPECT_EQ(s.newLine(), 25);
  EXPECT_EQ(s.penX, 0);
  EXPECT_EQ(s.print(u"D\n", 0, 9), 10) << "after a line feed: the last quad's right edge";
  EXPECT_EQ(s.penX, 0);
  EXPECT_EQ(s.penY, 50);
  EXPECT_EQ(quads(s.text).back(), (Quad{0, 10, -21, -45}));

  // Empty text: nothing changes.
  EXPECT_EQ(s.print(u"", 0, 9), 0);
  EXPECT_EQ(s.print(nullptr, 0, 9), 0);
  EXPECT_EQ(s.penY, 50);
  EXPECT_EQ(s.text.verts.size(), 16u);
}

TEST_F(GameTextSprite, HeightAndLineRange) {
  {
    TextSprite s(200, 20, 3, fm_);  // less than a row
    EXPECT_EQ(s.print(u"AB", 0, 9), 20);
    EXPECT_TRUE(s.text.empty());
    EXPECT_EQ(s.penY, 0);
  }
  {
    TextSprite s(200, 60, 3, fm_);
    EXPECT_EQ(s.print(u"AB\nCD\nEF", 0, 9), 60) << "two rows fit, the third does not";
    EXPECT_EQ(quads(s.text).size(), 4u);
    EXPECT_EQ(s.penX, 0);
    EXPECT_EQ(s.penY, 50);
  }
  {
    TextSprite s(200, 100, 3, fm_);
    EXPECT_EQ(s.print(u"AB\nCDE\nF", 1, 1), 30);
    EXPECT_EQ(quads(s.text), (std::vector<Quad>{{0, 10, 4, -20}, {10, 20, 4, -20}, {20, 30, 4, -20}}))
        << "line 0 leaves the pen; printing stops after line 1";
    EXPECT_EQ(s.penX, 0);
    EXPECT_EQ(s.penY, 25);
  }
  {
    // A unit wider than the block: lines end where they start until the
    // block is full.
    TextSprite s(5, 100, 3, fm_);
    EXPECT_EQ(s.print(u"AB", 0, 65535), 100);
    EXPECT_TRUE(s.text.empty());
    // Skipped lines do not move the pen either; the line count ends them.
    TextSprite skipped(5, 100, 3, fm_);
    EXPECT_EQ(skipped.print(u"AB", 65535, 65535), 0);
    EXPECT_EQ(skipped.penY, 25);
  }
}

TEST_F(GameTextSprite, ReprintSizesTheBlock) {
  TextSprite s(200, 0, 3, fm_);
  s.print(u"AB", 0, 9);
  EXPECT_EQ(s.text.verts.size(), 0u) << "no room";
  EXPECT_EQ(s.reprint(u"AB\nCD", 0, 9), 20);
  EXPECT_EQ(s.height, 50);
  EXPECT_EQ(quads(s.text).size(), 4u);
  s.reprint(u"E", 0, 9);
  EXPECT_EQ(quads(s.text), (std::vector<Quad>{{0, 10, 4, -20}}));
  EXPECT_EQ(s.height, 25);
}

TEST_F(GameTextSprite, ColourCodesSplitRuns) {
  TextSprite s(200, 100, 3, fm_);
  s.print(u"AB\uFF03C\uFF01D\uFF0FE", 0, 9);
  EXPECT_EQ(runs(s.text), (std::vector<int>{8, 8, 4}));
  EXPECT_EQ(s.text.top[1], 1);
  EXPECT_EQ(s.text.bottom[1], 1);
  EXPECT_EQ(s.text.top[2], 7);
  EXPECT_EQ(s.text.run, 2);
  EXPECT_EQ(fm_.colourTop, 0) << "the pair is reset after the print";

  fm_.keepColours = 1;
  TextSprite kept(200, 100, 3, fm_);
  kept.print(u"A\uFF06B", 0, 9);
  EXPECT_EQ(fm_.colourTop, 2);
  kept.print(u"C", 0, 9);
  EXPECT_EQ(runs(kept.text), (std::vector<int>{4, 8})) << "the next print goes on in colour 2";
  EXPECT_EQ(kept.text.top[1], 2);
}

TEST_F(GameTextSprite, IconsGoToTheirOwnStrip) {
  TextSprite s(200, 100, 3, fm_);
  s.print(u"\uFF03A\uFF10B\uFF21\uFF33", 0, 9);
  // Icons: 16 x 16, 3 below the line's top (7 less the y offset).
  EXPECT_EQ(quads(s.icons), (std::vector<Quad>{{10, 26, -3, -19}, {36, 52, -3, -19}}));
  EXPECT_EQ(quads(s.text), (std::vector<Quad>{{0, 10, 4, -20}, {26, 36, 4, -20}}));
  EXPECT_EQ(runs(s.icons), (std::vector<int>{4, 4}));
  EXPECT_EQ(s.icons.top[0], 1) << "icons take the colour pair";
  EXPECT_EQ(s.icons.top[1], 0) << "but U+FF21 is plain";
  // Icon 0 sits at (0, 0) of a 256-pixel atlas: u 0..16, v 2..15.
  EXPECT_EQ(s.icons.verts[2].u, 16 * 8);
  EXPECT_EQ(s.icons.verts[0].v, 2 * 8);
  EXPECT_EQ(s.icons.verts[1].v, 15 * 8);

  fm_.iconColours = 0;
  TextSprite plain(200, 100, 1, fm_);
  plain.print(u"\uFF03\uFF10", 0, 9);
  EXPECT_EQ(plain.icons.top[0], 0);
  EXPECT_EQ(quads(plain.icons), (std::vector<Quad>{{0, 16, 0, -16}})) << "font 1 puts icons at the line's top";
}

TEST_F(GameTextSprite, RunsAreCapped) {
  std::u16string text;
  for (int i = 0; i < 130; ++i) text += (i % 2 ? u"\uFF03A" : u"\uFF00A");
  TextSprite s(0x3FFF, 100, 3, fm_);
  EXPECT_EQ(s.print(text.c_str(), 0, 9), 1300) << "the pen goes on";
  EXPECT_EQ(s.text.run, 119);
  EXPECT_EQ(s.text.verts.size(), 120u * 4);
  EXPECT_EQ(runs(s.text), std::vector<int>(120, 4));
}

TEST(GameTextStrip, AppendJoinsTouchingQuads) {
  Strip s;
  const auto quad = [](int16_t x, int16_t w, int16_t bottom) {
    return std::array<Vert, 4>{{{x, 0, 0, 0}, {x, bottom, 0, 0}, {int16_t(x + w), 0, 0, 0}, {int16_t(x + w), bottom, 0, 0}}};
  };
  EXPECT_TRUE(s.append(quad(0, 5, -10), 1, 2));
  EXPECT_TRUE(s.append(quad(5, 5, -10), 1, 2));
  EXPECT_TRUE(s.append(quad(11, 5, -10), 1, 2));  // a gap
  EXPECT_TRUE(s.append(quad(16, 5, -12), 1, 2));  // another baseline
  EXPECT_TRUE(s.append(quad(21, 5, -12), 1, 3));  // another colour
  EXPECT_EQ(runs(s), (std::vector<int>{8, 4, 4, 4}));
  EXPECT_EQ(s.bottom[3], 3);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.run, 0);
  EXPECT_TRUE(runs(s).empty());
}
