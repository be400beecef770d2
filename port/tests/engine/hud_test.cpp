// The 2D kit's text helpers that need no GL context.
#include "engine/hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uifont.h"

TEST(Hud, Utf8To16) {
  struct Case {
    const char* utf8;
    std::u16string want;
  };
  const Case cases[] = {
      {"", u""},
      {"Az", u"Az"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"?"},          // beyond U+FFFF
      {"\xF0\x8F\xBF\xBF", u"\uFFFF"},     // a four-byte form of a BMP value stays
      {"x\xC3", u"x\u0003"},               // lead byte as the last byte
      {"\x8A" "b", u"\u008Ab"},            // stray continuation byte stands for itself
      {"\xC3" "A", u"\u00C1"},             // continuation bytes are taken on trust
      {"\xE2\x82", u"\u0082"},             // as many as there are
      {"\xF0\x9F", u"\u001F"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hud_Utf8To16(c.utf8), c.want) << c.utf8;
  EXPECT_EQ(Hud_Utf8To16(nullptr), u"");
}

TEST(Hud, UpperAscii) {
  EXPECT_EQ(upperAscii("abc xyz-09 \xC3\xA9!"), "ABC XYZ-09 \xC3\xA9!");
  EXPECT_EQ(upperAscii(""), "");
}

TEST(Hud, WithoutTheHudFont) {
  EXPECT_FLOAT_EQ(Hud_LineHeight(2), 32);
  EXPECT_FLOAT_EQ(Hud_Text16(17, 5, 1, 0xFFFFFFFF, u"text"), 17);
  EXPECT_EQ(Hud_TextWidth("text", 3), 0);
  EXPECT_EQ(Hud_Wrap16(u"two words", 1, 1), u"two words");
}

TEST(Hud, UiTextWidth) {
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
  EXPECT_EQ(Hud_UiTextWidth(20, 0, 0, nullptr), 0);
  EXPECT_FLOAT_EQ(Hud_UiTextWidth(20, 0.1f, UiFont::kUpper, "menu"), UiFont::width(20, 0.1f, UiFont::kUpper, "menu"));

  // Without the UI font the HUD font would measure, and it is missing too.
  const std::vector<unsigned char> junk(80, 0);
  ASSERT_FALSE(UiFont::load(0, junk.data(), junk.size()));
  EXPECT_EQ(Hud_UiTextWidth(20, 0, 0, "menu"), 0);
  ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
}
