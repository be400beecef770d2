// The mods' drawing helpers: the exact pieces they hand to the table, text
// fitting and wrapping, and tables too short for a helper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zoq_ui.h"

namespace {

struct Call {
  std::string kind;  // rect, clip, text, ui_text
  float x, y, w, h;  // for text: x, y, size or scale, spacing
  uint32_t colour;
  std::string text;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.kind << "(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ", #" << std::hex << c.colour
            << std::dec << ", \"" << c.text << "\")";
}

std::vector<Call> g_calls;
std::vector<std::string> g_broken;  // texts measured or drawn that are not whole UTF-8

Call rect(float x, float y, float w, float h, uint32_t colour) { return {"rect", x, y, w, h, colour, ""}; }
Call clip(float x, float y, float w, float h) { return {"clip", x, y, w, h, 0, ""}; }

bool whole_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Text is 6 px per character at 12 px (half the size per character).
float characters(const char* text) {
  if (!whole_utf8(text)) g_broken.push_back(text);
  float n = 0;
  for (const char* p = text; *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

float g_line_height = 14;

// A table of `size` bytes on the heap, so that a read past it is caught,
// with the drawing and text slots it covers filled.
std::unique_ptr<unsigned char[]> table(uint32_t size) {
  std::unique_ptr<unsigned char[]> t(new unsigned char[size]());
  ZoqApi full{};
  full.version = ZOQ_API_VERSION;
  full.size = size;
  full.rect = [](float x, float y, float w, float h, uint32_t c) { g_calls.push_back(rect(x, y, w, h, c)); };
  full.set_clip = [](float x, float y, float w, float h) { g_calls.push_back(clip(x, y, w, h)); };
  full.text = [](float x, float y, float scale, uint32_t c, const char* s) {
    characters(s);
    g_calls.push_back({"text", x, y, scale, 0, c, s});
  };
  full.text_width = [](float scale, const char* s) { return characters(s) * 6 * scale; };
  full.line_height = [](float scale) { return g_line_height * scale; };
  full.ui_text = [](float x, float y, float size, float spacing, int flags, uint32_t c, const char* s) {
    characters(s);
    g_calls.push_back({"ui_text", x, y, size, spacing + flags, c, s});
  };
  full.ui_text_width = [](float size, float, int, const char* s) { return characters(s) * size / 2; };
  std::memcpy(t.get(), &full, std::min<size_t>(size, sizeof full));
  return t;
}

const ZoqApi* api(const std::unique_ptr<unsigned char[]>& t) { return reinterpret_cast<const ZoqApi*>(t.get()); }

class Helpers : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_broken.clear();
    g_line_height = 14;
  }
  void TearDown() override { EXPECT_TRUE(g_broken.empty()) << g_broken.front(); }
  std::unique_ptr<unsigned char[]> full_ = table(ZOQ_API_SIZE);
  const ZoqApi* t_ = api(full_);
};

struct Row {
  int m;          // whole pixels left out at each end
  uint32_t edge;  // alpha of the partly covered pixel next to them, 0 for none
};

// The pieces of shaped rows as the helpers issue them: the span on the top
// and the mirrored bottom row, then the left and the right edge pixels.
void expect_row(std::vector<Call>& out, float x, float w, float top, float bottom, Row r, uint32_t colour) {
  const bool two = top != bottom;
  auto both = [&](float px, float pw, uint32_t c) {
    out.push_back(rect(px, top, pw, 1, c));
    if (two) out.push_back(rect(px, bottom, pw, 1, c));
  };
  both(x + r.m, w - 2 * r.m, colour);
  if (r.edge) {
    both(x + r.m - 1, 1, (colour & 0xFFFFFF00u) | r.edge);
    both(x + w - r.m, 1, (colour & 0xFFFFFF00u) | r.edge);
  }
}

TEST_F(Helpers, RoundRectOf28By28WithRadius14IsADisc) {
  // Insets and edge coverage of a circle of radius 14, row by row.
  const Row rows[14] = {{11, 181}, {8, 78}, {7, 251}, {5, 66}, {4, 72}, {3, 32}, {3, 210},
                        {2, 102},  {2, 223}, {1, 66}, {1, 142}, {1, 198}, {1, 234}, {1, 253}};
  ASSERT_EQ(zoq_ui_round_rect(t_, 100, 50, 28, 28, 14, 0xF8F8F8FFu), 1);
  std::vector<Call> want;
  for (int i = 0; i < 14; ++i) expect_row(want, 100, 28, 50 + i, 50 + 27 - i, rows[i], 0xF8F8F8FFu);
  EXPECT_EQ(g_calls, want);  // no middle: every row is shaped
}

TEST_F(Helpers, RoundRectSnapsToWholePixelsAndFillsTheMiddle) {
  // Radius 3 rows of a half-transparent colour: the edge alpha is scaled.
  const Row rows[3] = {{2, 84}, {1, 77}, {1, 123}};
  ASSERT_EQ(zoq_ui_round_rect(t_, 10.4f, 20.6f, 40.2f, 9.5f, 3, 0xAABBCC80u), 1);
  std::vector<Call> want;
  for (int i = 0; i < 3; ++i) expect_row(want, 10, 40, 21 + i, 21 + 9 - i, rows[i], 0xAABBCC80u);
  want.push_back(rect(10, 24, 40, 4, 0xAABBCC80u));
  EXPECT_EQ(g_calls, want);

  // Two panels a fifth of a pixel apart land a whole pixel apart.
  g_calls.clear();
  zoq_ui_round_rect(t_, 10.6f, 0, 8, 8, 0, 0xFFu);
  EXPECT_EQ(g_calls, (std::vector<Call>{rect(11, 0, 8, 8, 0xFFu)}));
}

TEST_F(Helpers, RoundRectOfNoSizeOrNaNDrawsNothing) {
  for (float w : {0.0f, 0.4f, -5.0f, std::nanf("")}) EXPECT_EQ(zoq_ui_round_rect(t_, 0, 0, w, 10, 3, 0xFFu), 1);
  EXPECT_EQ(zoq_ui_round_rect(t_, 0, 0, 2, 2, std::nanf(""), 0xFFu), 1);
  EXPECT_EQ(g_calls, (std::vector<Call>{rect(0, 0, 2, 2, 0xFFu)}));  // a NaN radius is no radius
}

TEST_F(Helpers, RoundFrameDrawsTheRingBetweenOuterAndInnerInsets) {
  ASSERT_EQ(zoq_ui_round_frame(t_, 0, 0, 12, 10, 4, 1, 0x102030C8u), 1);
  const uint32_t c = 0x102030C8u;
  auto edge = [c](uint32_t a) { return (c & 0xFFFFFF00u) | a; };
  const std::vector<Call> want = {
      // row 0 (and 9): the thickness row, across between the outer insets
      rect(3, 0, 6, 1, c), rect(3, 9, 6, 1, c), rect(2, 0, 1, 1, edge(187)), rect(2, 9, 1, 1, edge(187)),
      rect(9, 0, 1, 1, edge(187)), rect(9, 9, 1, 1, edge(187)),
      // row 1 (and 8): left and right spans up to the inner radius-3 inset
      rect(1, 1, 2, 1, c), rect(1, 8, 2, 1, c), rect(9, 1, 2, 1, c), rect(9, 8, 2, 1, c),
      rect(0, 1, 1, 1, edge(24)), rect(0, 8, 1, 1, edge(24)), rect(11, 1, 1, 1, edge(24)),
      rect(11, 8, 1, 1, edge(24)),
      // rows 2 and 3 (7 and 6)
      rect(1, 2, 1, 1, c), rect(1, 7, 1, 1, c), rect(10, 2, 1, 1, c), rect(10, 7, 1, 1, c),
      rect(0, 2, 1, 1, edge(142)), rect(0, 7, 1, 1, edge(142)), rect(11, 2, 1, 1, edge(142)),
      rect(11, 7, 1, 1, edge(142)),
      rect(1, 3, 1, 1, c), rect(1, 6, 1, 1, c), rect(10, 3, 1, 1, c), rect(10, 6, 1, 1, c),
      rect(0, 3, 1, 1, edge(194)), rect(0, 6, 1, 1, edge(194)), rect(11, 3, 1, 1, edge(194)),
      rect(11, 6, 1, 1, edge(194)),
      // between the shaped rows: two strips of the thickness
      rect(0, 4, 1, 2, c), rect(11, 4, 1, 2, c)};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Helpers, RoundFrameWithNoHoleIsTheFilledShape) {
  zoq_ui_round_frame(t_, 0, 0, 12, 10, 4, 5, 0xFFu);
  const std::vector<Call> frame = g_calls;
  g_calls.clear();
  zoq_ui_round_rect(t_, 0, 0, 12, 10, 4, 0xFFu);
  EXPECT_EQ(frame, g_calls);
}

TEST_F(Helpers, ShadowLayersFromOutsideInwards) {
  const struct {
    int k;
    ZoqUiShadowLayer layer;
  } cases[] = {
      {16, {62, 87, 276, 196, 54, 5}},        {15, {68.25f, 93.25f, 263.5f, 183.5f, 47.75f, 4}},
      {9, {105.75f, 130.75f, 188.5f, 108.5f, 10.25f, 23}}, {8, {112, 137, 176, 96, 4, 26}},
      {6, {124.5f, 149.5f, 151, 71, 0, 29}},  {1, {155.75f, 180.75f, 88.5f, 8.5f, 0, 12}},
  };
  for (const auto& c : cases) {
    ZoqUiShadowLayer got{};
    ASSERT_EQ(zoq_ui_shadow_layer(c.k, 100, 100, 200, 120, &got), 1) << c.k;
    EXPECT_EQ(std::memcmp(&got, &c.layer, sizeof got), 0)
        << c.k << ": " << got.x << " " << got.y << " " << got.w << " " << got.h << " " << got.radius << " "
        << got.colour;
  }
  // A 20-px panel keeps only the layers whose rectangle is still positive.
  ZoqUiShadowLayer layer;
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(zoq_ui_shadow_layer(k, 0, 0, 20, 20, &layer), k >= 9) << k;
  EXPECT_EQ(zoq_ui_shadow_layer(0, 0, 0, 20, 20, &layer), 0);
  EXPECT_EQ(zoq_ui_shadow_layer(17, 0, 0, 20, 20, &layer), 0);
}

// The layers of a panel, outermost first, as the helper draws them in each strip.
std::vector<Call> layers(const ZoqApi* t, float x, float y, float w, float h) {
  g_calls.clear();
  for (int k = 16; k >= 1; --k) {
    ZoqUiShadowLayer l;
    if (zoq_ui_shadow_layer(k, x, y, w, h, &l)) zoq_ui_round_rect(t, l.x, l.y, l.w, l.h, l.radius, l.colour);
  }
  return std::move(g_calls);
}

TEST_F(Helpers, ShadowIsDrawnInFourStripsAroundThePanelThenUnclipped) {
  const struct {
    float x, y, w, h;
    std::vector<Call> clips;
  } cases[] = {
      {100, 100, 200, 120,
       {clip(-50, 100, 150, 270), clip(300, 100, 150, 270), clip(100, 220, 200, 150), clip(-50, -50, 500, 150)}},
      // No width: the strip under the panel is empty and left out, never
      // handed over as "no clip".
      {100, 100, 0, 20, {clip(-50, 100, 150, 170), clip(100, 100, 150, 170), clip(-50, -50, 300, 150)}},
  };
  for (const auto& c : cases) {
    const std::vector<Call> each = layers(t_, c.x, c.y, c.w, c.h);
    std::vector<Call> want;
    for (const Call& strip : c.clips) {
      want.push_back(strip);
      want.insert(want.end(), each.begin(), each.end());
    }
    want.push_back(clip(0, 0, 0, 0));
    ASSERT_EQ(zoq_ui_shadow(t_, c.x, c.y, c.w, c.h), 1);
    EXPECT_EQ(g_calls, want) << c.w;
  }
}

TEST_F(Helpers, FittingShortensWithAnEllipsisOrDrawsNothing) {
  const std::string text300(300, 'x');
  std::string e127;
  for (int i = 0; i < 150; ++i) e127 += "\xC3\xA9";  // é
  const struct {
    std::string text;
    float width;
    std::string fitted;
  } cases[] = {
      {"Spawn", 30, "Spawn"},
      {"Spawn", 29, "Spa\u2026"},
      {"Spawn", 12, "S\u2026"},
      {"Spawn", 11, ""},            // not even its first letter and the ellipsis
      {"Go to bed", 40, "Go to\u2026"},  // the blank before the cut goes too
      {"Caf\xC3\xA9\xC3\xA9!", 30, "Caf\xC3\xA9\u2026"},  // whole characters only
      {text300, 10000, std::string(255, 'x')},
      {e127, 10000, e127.substr(0, 254)},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    char out[ZOQ_UI_FIT_BUFFER];
    EXPECT_EQ(zoq_ui_fit(t_, out, c.text.c_str(), c.width, 12, 0, 0), c.fitted.size()) << c.text;
    EXPECT_EQ(std::string(out), c.fitted) << c.text;
  }
  EXPECT_EQ(zoq_ui_draw_fitted(t_, 5, 6, 12, 0.5f, 2, 0xFFu, "Spawn", 11), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(zoq_ui_draw_fitted(t_, 5, 6, 12, 0.5f, 2, 0xFFu, "Spawn", 12), 1);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"ui_text", 5, 6, 12, 2.5f, 0xFFu, "S\u2026"}}));
}

TEST_F(Helpers, TextFallsBackToTheScaledTextSlots) {
  // A table that ends before ui_text: 14 px is the scale 14 / 12.
  auto short_table = table(1336);
  char out[ZOQ_UI_FIT_BUFFER];
  EXPECT_EQ(zoq_ui_fit(api(short_table), out, "Spawn", 59, 24, 0, 0), 6u);  // 12 px a character
  EXPECT_STREQ(out, "Spa\u2026");
  ASSERT_EQ(zoq_ui_draw_text(api(short_table), 1, 2, 14, 0.5f, 2, 0xFFu, "Hi"), 1);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"text", 1, 2, 14.0f / 12, 0, 0xFFu, "Hi"}}));
}

TEST_F(Helpers, WrapTakesWholeWordsAndKeepsEmptyLines) {
  // 60 px is ten characters at 12 px.
  EXPECT_EQ(zoq_ui_type_wrap(t_, 10, 100, 0xFFu, "one two three\n\nfour  five", 60, 0), 4);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"ui_text", 10, 100, 12, 0, 0xFFu, "one two"},
                                        {"ui_text", 10, 119.5f, 12, 0, 0xFFu, "three"},
                                        {"ui_text", 10, 158.5f, 12, 0, 0xFFu, "four  five"}}))
      << "the third line is empty";

  // A first word too wide still forms its line, shortened when fit is set.
  const struct {
    int fit;
    std::string long_line;
  } cases[] = {{0, "supercalifragilistic"}, {1, "supercali\u2026"}};
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(zoq_ui_type_wrap(t_, 0, 0, 0xFFu, "a supercalifragilistic b", 60, c.fit), 3);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"ui_text", 0, 0, 12, 0, 0xFFu, "a"},
                                          {"ui_text", 0, 19.5f, 12, 0, 0xFFu, c.long_line},
                                          {"ui_text", 0, 39, 12, 0, 0xFFu, "b"}}));
  }
}

TEST_F(Helpers, WrapEndsOnTextThatIsNotUtf8) {
  // No character boundary in the first 255 bytes: the line still takes them.
  EXPECT_EQ(zoq_ui_type_wrap(t_, 0, 0, 0xFFu, std::string(300, '\x80').c_str(), 60, 0), 2);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].text.size(), 255u);
  g_broken.clear();
}

TEST_F(Helpers, WrapWithoutUiTextCentresTheFallbackFontIn18Pixels) {
  auto old_table = table(440);  // the oldest table the trainer kit accepts
  const struct {
    float line_height, first_y, second_y;
  } cases[] = {{14, 102, 121.5f}, {24, 97, 121}};
  for (const auto& c : cases) {
    g_calls.clear();
    g_line_height = c.line_height;
    EXPECT_EQ(zoq_ui_type_wrap(api(old_table), 10, 100, 0xFFu, "one two three", 60, 0), 2);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"text", 10, c.first_y, 1, 0, 0xFFu, "one two"},
                                          {"text", 10, c.second_y, 1, 0, 0xFFu, "three"}}));
  }
}

// Each helper tests the slots it needs against the table's size before it
// reads them: a shorter table (allocated at its size, so the sanitizers see
// any read past it) or a null slot draws nothing.
TEST_F(Helpers, TablesTooShortForAHelperAreRefusedNotOverRead) {
  auto no_rect = table(offsetof(ZoqApi, rect) + 4);
  auto no_clip = table(offsetof(ZoqApi, set_clip));
  auto no_text = table(offsetof(ZoqApi, text));
  auto null_rect = table(ZOQ_API_SIZE);
  ZoqApi* nulled = reinterpret_cast<ZoqApi*>(null_rect.get());
  nulled->rect = nullptr;
  nulled->text = nullptr;
  nulled->ui_text = nullptr;
  for (const ZoqApi* t : {api(no_rect), static_cast<const ZoqApi*>(nulled), static_cast<const ZoqApi*>(nullptr)}) {
    EXPECT_EQ(zoq_ui_round_rect(t, 0, 0, 10, 10, 3, 0xFFu), 0);
    EXPECT_EQ(zoq_ui_round_frame(t, 0, 0, 10, 10, 3, 1, 0xFFu), 0);
    EXPECT_EQ(zoq_ui_shadow(t, 0, 0, 10, 10), 0);
  }
  EXPECT_EQ(zoq_ui_shadow(api(no_clip), 0, 0, 10, 10), 0);
  EXPECT_EQ(zoq_ui_round_rect(api(no_clip), 0, 0, 10, 10, 0, 0xFFu), 1);
  char out[ZOQ_UI_FIT_BUFFER];
  for (const ZoqApi* t : {api(no_text), static_cast<const ZoqApi*>(nulled)}) {
    EXPECT_EQ(zoq_ui_type_wrap(t, 0, 0, 0xFFu, "text", 100, 1), -1);
    EXPECT_EQ(zoq_ui_draw_fitted(t, 0, 0, 12, 0, 0, 0xFFu, "text", 100), 0);
  }
  EXPECT_EQ(zoq_ui_fit(api(no_text), out, "text", 100, 12, 0, 0), 0u);
  EXPECT_EQ(g_calls, (std::vector<Call>{rect(0, 0, 10, 10, 0xFFu)}));
}

TEST(ModTable, OfferedRule) {
  ZoqApi t{};
  t.version = ZOQ_API_VERSION;
  t.size = ZOQ_API_SIZE;
  t.ui_text_width = [](float, float, int, const char*) { return 0.0f; };
  EXPECT_TRUE(ZOQ_API_OFFERS(&t, ui_text_width));
  EXPECT_FALSE(ZOQ_API_OFFERS(&t, ui_text));  // covered by the size but null
  t.size = 1351;
  EXPECT_FALSE(ZOQ_API_OFFERS(&t, ui_text_width));
  EXPECT_FALSE(ZOQ_API_OFFERS(nullptr, log));
  EXPECT_EQ(sizeof(ZoqApi), 1352u);
}

}  // namespace
