// Game text on the real GL context: the six fonts and their colours loaded
// from a data folder (all or nothing), and text sprites drawn with their
// gradients, shadows, alpha and icons.
#include "engine/gametext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/assets.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "testkit/data_folder.h"
#include "testkit/font_tables_writer.h"
#include "testkit/gametext_fonts.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"

using GameText::FontManager;
using GameText::TextSprite;
using testkit::GameTextFiles;
using testkit::Rgba;

namespace {

// A data folder with the given font files and an asset cache open on it.
struct FontFolder {
  explicit FontFolder(const GameTextFiles& files) {
    testkit::add_gametext_files(folder, files);
    folder.write();
    opened = assets.open(folder.dir());
  }
  testkit::DataFolder folder;
  AssetCache assets;
  bool opened = false;
};

// The sample folder with its fonts loaded, once per process.
FontManager& sampleFonts() {
  static FontFolder folder{GameTextFiles::sample()};
  static FontManager fonts;
  static const bool loaded = fonts.load(folder.folder.dir(), folder.assets);
  EXPECT_TRUE(loaded);
  return fonts;
}

}  // namespace

TEST(GameTextLoad, SixFontsAndTheColours) {
  FontFolder f{GameTextFiles::sample()};
  ASSERT_TRUE(f.opened);
  FontManager fm;
  ASSERT_TRUE(fm.load(f.folder.dir(), f.assets));
  EXPECT_TRUE(fm.loaded);

  const int counts[] = {142, 142, 142, 64, 20, 64};
  const int lineHeights[] = {20, 20, 20, 25, 16, 35};
  const int shifts[] = {2, 2, 2, 3, 3, 3};  // 512- and 256-pixel atlases
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fm.glyphCount(i), counts[i]);
    EXPECT_EQ(fm.fonts[i].lineHeight, lineHeights[i]);
    EXPECT_EQ(fm.fonts[i].shift, shifts[i]);
    EXPECT_TRUE(glIsTexture(fm.fonts[i].texture));
  }
  EXPECT_EQ(fm.fonts[1].texture, fm.fonts[0].texture) << "fonts 0 to 2 share the PNG";
  EXPECT_EQ(fm.fonts[2].texture, fm.fonts[0].texture);
  EXPECT_EQ(fm.fonts[3].texture, f.assets.texture(GameTextFiles::kOsaka25Atlas));
  EXPECT_EQ(fm.fonts[4].texture, f.assets.texture(GameTextFiles::kIconsAtlas));
  EXPECT_EQ(fm.fonts[5].texture, f.assets.texture(GameTextFiles::kOsaka30Atlas));
  EXPECT_EQ(fm.textColour(20)[2], 255);
  EXPECT_EQ(fm.textColour(22)[3], 22) << "the fourth byte is kept as read";

  // Loaded once: a later call does not look at its folder.
  EXPECT_TRUE(fm.load("/nonexistent", f.assets));
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(GameTextLoad, AnyBadFileFailsTheWholeLoad) {
  const auto cut = [](testkit::Bytes& b, size_t n) { b.resize(b.size() - n); };
  struct Case {
    const char* what;
    std::function<void(GameTextFiles&, testkit::DataFolder&)> change;
    bool loads;
  } const cases[] = {
      {"trailing glyph bytes", [](GameTextFiles& f, auto&) { f.hel_table.insert(f.hel_table.end(), 7, 0xEE); }, true},
      {"short 20x20 table", [&](GameTextFiles& f, auto&) { cut(f.hel_table, 1); }, false},
      {"short last table", [&](GameTextFiles& f, auto&) { cut(f.osaka30_table, 6); }, false},
      {"no icon table", [](GameTextFiles& f, auto&) { f.icons_table.clear(); }, false},
      {"Osaka table only loose",
       [](GameTextFiles& f, testkit::DataFolder& d) {
         d.loose("IPhone_Osaka_25x25.bin", f.osaka25_table);
         f.osaka25_table.clear();
       },
       false},
      {"20x20 PNG not a picture", [](GameTextFiles& f, auto&) { f.hel_png.assign(40, 'x'); }, false},
      {"no 20x20 PNG", [](GameTextFiles& f, auto&) { f.hel_png.clear(); }, false},
      {"icon atlas not a texture", [](GameTextFiles& f, auto&) { f.icons_atlas.assign(16, 0x11); }, false},
      {"no font texture entry", [](GameTextFiles& f, auto&) { f.font_slots.clear(); }, false},
      {"font_tables.bin of 99 bytes", [&](GameTextFiles& f, auto&) { cut(f.font_tables, 1); }, false},
      {"font_tables.bin of 101 bytes", [](GameTextFiles& f, auto&) { f.font_tables.push_back(0); }, false},
      {"another magic", [](GameTextFiles& f, auto&) { f.font_tables[3] = 'X'; }, false},
      {"no font_tables.bin", [](GameTextFiles& f, auto&) { f.font_tables.clear(); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GameTextFiles files = GameTextFiles::sample();
    testkit::DataFolder folder;
    k.change(files, folder);
    testkit::add_gametext_files(folder, files);
    folder.write();
    AssetCache assets;
    ASSERT_TRUE(assets.open(folder.dir()));
    FontManager fm;
    EXPECT_EQ(fm.load(folder.dir(), assets), k.loads);
    EXPECT_EQ(fm.loaded, k.loads);
    if (!k.loads) {
      for (int i = 0; i < 6; ++i) EXPECT_EQ(fm.glyphCount(i), 0) << "nothing is kept, font " << i;
      EXPECT_EQ(fm.textColour(1)[1], 0);
    }
  }
}

TEST(GameTextLoad, AFailedLoadIsTriedAgain) {
  GameTextFiles broken = GameTextFiles::sample();
  broken.font_tables.clear();
  FontFolder bad{broken};
  FontFolder good{GameTextFiles::sample()};
  FontManager fm;
  EXPECT_FALSE(fm.load(bad.folder.dir(), bad.assets));
  EXPECT_FALSE(fm.load("/nonexistent", good.assets));
  EXPECT_TRUE(fm.load(good.folder.dir(), good.assets));
  EXPECT_EQ(fm.glyphCount(5), 64);
}

// ---- Drawing --------------------------------------------------------------

namespace {

const Rgba kBackground{64, 64, 64, 255};

class GameTextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    fm_ = &sampleFonts();
    glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Hud_Begin(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  }
  void TearDown() override {
    Hud_End();
    EXPECT_EQ(testkit::gl_errors(), "");
  }

  // Draws a sprite with its origin at window pixel (x, y); sprite units are
  // pixels with y growing upwards.
  void draw(const TextSprite& s, int x, int y, bool shadow, float alpha) {
    glPushMatrix();
    glTranslatef(float(x), float(y), 0);
    glScalef(1, -1, 1);
    s.render(shadow, alpha);
    glPopMatrix();
  }
  TextSprite sprite(const char16_t* text, int font = 3) {
    TextSprite s(200, 100, uint8_t(font), *fm_);
    s.print(text, 0, 9);
    return s;
  }

  FontManager* fm_ = nullptr;
};

Rgba at(int x, int y) { return testkit::gl_read_pixel(x, y); }

}  // namespace

// Font 3 glyphs are 10 x 24 pixels: 'A' of a sprite at (x, y) covers columns
// x to x + 9 and rows y - 4 to y + 19.
TEST_F(GameTextDraw, GradientsShadowAlphaAndIcons) {
  const TextSprite gradient = sprite(u"\uFF06AB");       // colour 2: 19 over 20 in font 3
  const TextSprite white = sprite(u"\uFF0FAB");          // colour 7 has no gradient
  const TextSprite icon = sprite(u"\uFF03\uFF10A");      // the icon in colour 1
  const TextSprite large5 = sprite(u"\uFF06AB", 5);      // font 5: the same gradient
  draw(gradient, 100, 100, false, 1);
  draw(gradient, 100, 200, true, 1);
  draw(white, 300, 100, false, 0.5f);
  draw(white, 300, 200, false, 7.0f);  // over 1: opaque
  draw(icon, 500, 100, false, 1);
  draw(icon, 500, 200, true, 1);
  draw(large5, 700, 100, false, 1);

  // Red at the top of the glyph, blue at its foot.
  const Rgba top = at(105, 97), foot = at(105, 118), mid = at(105, 108);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 60);
  EXPECT_LT(foot.r, 60);
  EXPECT_GT(foot.b, 200);
  EXPECT_NEAR(mid.r, 128, 25);
  EXPECT_NEAR(mid.b, 128, 25);
  EXPECT_EQ(at(105, 94), kBackground) << "above the glyph";
  EXPECT_EQ(at(121, 108), kBackground) << "after 'B'";
  EXPECT_GT(at(707, 97).r, 200) << "font 5";
  EXPECT_GT(at(707, 124).b, 200);

  // The shadow is black, the alpha pass half-blended (white at a = 127:
  // 127 x 127/255 + 64 x 128/255).
  EXPECT_TRUE(testkit::near(at(105, 210), {0, 0, 0, 255})) << at(105, 210);
  EXPECT_TRUE(testkit::near(at(305, 108), {95, 95, 95, 255}, 2)) << at(305, 108);
  EXPECT_TRUE(testkit::near(at(305, 208), {255, 255, 255, 255})) << at(305, 208);

  // Icon 0: 16 x 16 from 3 rows below the line's top, green; no icons in
  // the shadow pass, whose 'A' still lands after the icon's room.
  EXPECT_TRUE(testkit::near(at(508, 110), {0, 255, 0, 255})) << at(508, 110);
  EXPECT_EQ(at(508, 101), kBackground);
  EXPECT_EQ(at(508, 210), kBackground);
  EXPECT_TRUE(testkit::near(at(521, 210), {0, 0, 0, 255})) << at(521, 210);

  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4) << "ends in opaque white";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read(80, 80, 680, 160), dir / "gametext_sprites.png"));
}

TEST_F(GameTextDraw, EmptySpritesDrawNothing) {
  const TextSprite empty(200, 100, 3, *fm_);
  draw(empty, 100, 100, false, 1);
  const TextSprite unknownFont = TextSprite(200, 100, 7, *fm_);
  draw(unknownFont, 100, 100, false, 1);
  EXPECT_EQ(at(105, 105), kBackground);
}
