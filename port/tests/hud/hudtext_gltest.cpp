// HUD sprites drawn by the running game on the synthetic city: the GL state
// around the drawing, the fitting of the design area to the window, the
// image alpha cut-off, and the objective and help boxes opened, typed out
// and drawn over the city. Frames go to build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/os_sdl.h"
#include "engine/spriteset.h"
#include "game/game.h"
#include "hud/hudtext.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_city_game.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/sprite_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"

using HudText::SpritePtr;

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
// 1280 × 720 is 1365 units wide: 170 on either side of the design area.
constexpr int kMargin = 170;
constexpr int kGrey = 128;

constexpr uint8_t kFrame[3] = {40, 60, 140};
constexpr uint8_t kIcon[3] = {250, 210, 40};
constexpr uint8_t kSquare[3] = {220, 40, 40};

// The window pixel of a HUD point in the centred frame.
int px(int x) { return (x + kMargin) * kW / (1024 + 2 * kMargin); }
int py(int y) { return y * kH / 768; }

// An always-loaded sheet of 2048 × 128 texels (1024 × 64 sheet units): the
// help frame's three pieces, 599 × 16 with their pivot at the bottom left,
// the help icon (24 × 24, pivot in the middle) and a 32 × 32 square.
struct TestSheet {
  static constexpr int kSquareSprite = 1;

  TestSheet() {
    std::vector<testkit::SpriteRecord> records(79);
    const auto rect = [](uint16_t u, uint16_t v, uint16_t w, uint16_t h, int16_t ox, int16_t oy) {
      testkit::SpriteRecord r;
      r.x = u, r.y = v, r.x_offset = ox, r.y_offset = oy;
      r.width = uint16_t(w - 1), r.height = uint16_t(h - 1);
      return r;
    };
    records[HudText::HelpText::kTopSprite] = rect(0, 0, 599, 16, 0, 16);
    records[HudText::HelpText::kMiddleSprite] = rect(0, 20, 599, 16, 0, 16);
    records[HudText::HelpText::kBottomSprite] = rect(0, 40, 599, 16, 0, 16);
    records[HudText::HelpText::kIconSprite] = rect(620, 0, 24, 24, 12, 12);
    records[kSquareSprite] = rect(660, 0, 32, 32, 0, 0);
    EXPECT_TRUE(sprites.parse(testkit::sprite_set(records)));

    std::vector<uint8_t> rgba(size_t(kTexW) * kTexH * 4, 0);
    const auto fill = [&](int u, int v, int w, int h, const uint8_t (&c)[3], uint8_t a) {
      for (int y = 2 * v; y < 2 * (v + h); ++y)
        for (int x = 2 * u; x < 2 * (u + w); ++x) {
          uint8_t* p = &rgba[(size_t(y) * kTexW + size_t(x)) * 4];
          p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = a;
        }
    };
    for (int v : {0, 20, 40}) fill(0, v, 599, 16, kFrame, 210);
    fill(620, 0, 24, 24, kIcon, 255);
    fill(660, 0, 32, 32, kSquare, 255);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexW, kTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  static constexpr int kTexW = 2048, kTexH = 128;
  SpriteSet sprites;
  GLuint texture = 0;
};

class HudTextFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    folder.write();
    ready_ = testkit::start_game_in_city(folder.dir());
    Host_TestKeysHeld({});
    static TestSheet sheet;
    HudText::SetAlwaysLoaded(&sheet.sprites, sheet.texture, TestSheet::kTexW, TestSheet::kTexH);
  }
  static void TearDownTestSuite() { TheGame().shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(ready_);
    ASSERT_TRUE(GameText::Fonts().loaded) << "the synthetic city carries the game fonts";
  }

  // A grey frame with only the HUD sprites drawn.
  testkit::GlImage spritesOnly() {
    glViewport(0, 0, kW, kH);
    glClearColor(kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    HudText::RenderSprites(kW, kH);
    return testkit::gl_read_screen();
  }

  Game& game = TheGame();
  static inline bool ready_ = false;
};

// Drawn over the grey, however faintly.
bool lit(const testkit::Rgba& c) { return !testkit::near(c, {kGrey, kGrey, kGrey, 255}, 2); }

// Whatever a print changes it puts back, with text in all three styles and
// an image on screen.
TEST_F(HudTextFrames, DrawingLeavesTheGlStateAsItWas) {
  SpritePtr outlined = HudText::AddText(u"Outlined", 2, 100, 100, HudText::kStyleOutlined, 400, 0);
  SpritePtr shadow = HudText::AddText(u"Shadow", 5, 100, 200, HudText::kStyleShadow, 400, 1);
  SpritePtr image = HudText::AddImage(*HudText::AlwaysLoaded(TestSheet::kSquareSprite));
  ASSERT_TRUE(outlined && shadow && image);
  image->setPos(500, 300);

  glMatrixMode(GL_TEXTURE);  // an unusual matrix mode and colour to keep
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GL_ONE, GL_ZERO);
  const testkit::GlState before = testkit::gl_state();
  HudText::RenderSprites(kW, kH);
  EXPECT_EQ(testkit::gl_state(), before);
  EXPECT_EQ(testkit::gl_errors(), "");
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);

  const testkit::GlImage drawn = spritesOnly();
  EXPECT_TRUE(testkit::save_png(drawn, testkit::screenshots_dir() / "hudsprites.png"));
  EXPECT_TRUE(testkit::near(drawn.at(px(516), py(316)), {kSquare[0], kSquare[1], kSquare[2], 255}, 2));
  for (const SpritePtr& s : {outlined, shadow, image}) HudText::RemoveSprite(s);
}

// The first and last lit column of a 32-unit square at HUD x: the
// design area's left or right edge on the window's, centred, or stretched.
// Below alpha 0.06 an image is not drawn.
TEST_F(HudTextFrames, AnchorsAndImageAlpha) {
  const struct {
    uint32_t anchor;
    float alpha;
    int x;
    int first, last;  // -1: nothing drawn
  } cases[] = {
      {HudText::kAnchorLeft, 1.0f, 0, 0, 32 * kW / 1364 - 1},
      {HudText::kAnchorCentred, 1.0f, 0, px(0), px(32) - 1},
      {HudText::kAnchorRight, 1.0f, 1024 - 32, kW - 32 * kW / 1364, kW - 1},
      {0, 1.0f, 0, 0, 32 * kW / 1024 - 1},
      {HudText::kAnchorCentred, 0.05f, 0, -1, -1},
      {HudText::kAnchorCentred, 0.06f, 0, px(0), px(32) - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor << " " << c.alpha);
    SpritePtr s = HudText::AddImage(*HudText::AlwaysLoaded(TestSheet::kSquareSprite));
    s->anchor = c.anchor;
    s->alpha = c.alpha;
    s->setPos(c.x, 384);
    const testkit::GlImage image = spritesOnly();
    HudText::RemoveSprite(s);
    int first = -1, last = -1;
    for (int x = 0; x < kW; ++x)
      if (lit(image.at(x, py(400)))) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_NEAR(first, c.first, 1);
    EXPECT_NEAR(last, c.last, 1);
  }
}

// The objective and a typed-out help text open over the city, stacked at
// x 213 from the top line, and close again when their time is up.
TEST_F(HudTextFrames, ObjectiveAndHelpBoxesOverTheCity) {
  std::vector<std::pair<int, int>> sounds;
  game.hudText.help.sound = [&](int sample, int volume) { sounds.emplace_back(sample, volume); };
  HudText::Hud& hud = game.hudText;
  hud.objective.add(std::make_unique<HudText::HudString>(u"Find the boat at the harbour", 2, 600, 0, 0, 0, 599), false);
  hud.help.add(std::make_unique<HudText::HudString>(u"\uFEF2Hold the horn to call the boat", 2, 120, 0, 0, 0, 539),
               false);

  int passes = 0;
  while (hud.help.state != 4 && passes < 60) game.tick(), ++passes;
  ASSERT_EQ(hud.help.state, 4);
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{486, 127}}));
  ASSERT_TRUE(hud.help.textSprite);
  for (int t = 0; t < 24; ++t) game.tick();
  EXPECT_TRUE(hud.help.textSprite->printing) << "still typing";
  testkit::game_frame("hudboxes_typing.png");

  for (int t = 0; t < 60 && hud.help.textSprite->printing; ++t) game.tick();
  EXPECT_FALSE(hud.help.textSprite->printing);
  const testkit::GlImage image = testkit::game_frame("hudboxes.png");

  const HudText::Layout::Rect objective = hud.layout.rects[0], help = hud.layout.rects[1];
  EXPECT_EQ(objective.x, 213);
  EXPECT_EQ(objective.y, 40);
  EXPECT_EQ(help.x, 213);
  EXPECT_EQ(help.y, 40 + objective.height);
  // The objective's white text around the middle of its line, the help
  // frame left of its text, the icon at the right.
  bool text = false;
  for (int x = px(400); x < px(620) && !text; ++x) text = image.at(x, py(objective.y + objective.height / 2)) == testkit::Rgba{255, 255, 255, 255};
  EXPECT_TRUE(text);
  const testkit::Rgba frameColour = image.at(px(help.x + 4), py(help.y + help.height / 2));
  EXPECT_GT(frameColour.b, frameColour.r + 40) << frameColour;
  EXPECT_TRUE(testkit::near(image.at(px(help.x + 571), py(help.y + help.height / 2)), {kIcon[0], kIcon[1], kIcon[2], 255}, 3));

  // Clearing expires the objective; the help text runs out by itself.
  hud.objective.clearQueue();
  for (int t = 0; t < 200 && (hud.objective.state != 0 || hud.help.state != 0); ++t) game.tick();
  EXPECT_EQ(hud.objective.state, 0);
  EXPECT_EQ(hud.help.state, 0);
  const testkit::GlImage after = testkit::game_frame("hudboxes_closed.png");
  EXPECT_NE(after.at(px(help.x + 571), py(help.y + help.height / 2)), image.at(px(help.x + 571), py(help.y + help.height / 2)));
}

// The big script texts in the game's font 5: alone in the middle, and two
// together on either side of the centre line; they leave when their time
// is up.
TEST_F(HudTextFrames, BustedWastedWinLose) {
  HudText::Hud& hud = game.hudText;
  // Whether any pixel of the design-space rows y0..y1 is drawn.
  const auto rowsLit = [](const testkit::GlImage& image, int y0, int y1) {
    for (int y = py(y0); y < py(y1); ++y)
      for (int x = px(0); x < px(1024); ++x)
        if (lit(image.at(x, y))) return true;
    return false;
  };

  hud.displayBustedWasted(u"BUSTED", 5, 125, true, true);
  const HudText::ScriptText& busted = *hud.bustedWasted.first();
  ASSERT_GT(busted.height, 0);
  testkit::GlImage image = spritesOnly();
  testkit::save_png(image, testkit::screenshots_dir() / "script_busted.png");
  EXPECT_EQ(busted.y, (768 - busted.height) / 2);
  EXPECT_TRUE(rowsLit(image, busted.y, busted.y + busted.height));
  EXPECT_FALSE(rowsLit(image, 0, busted.y - 4));
  EXPECT_FALSE(rowsLit(image, busted.y + busted.height + 4, 768));

  hud.displayWinLose(u"MISSION PASSED", 5, 200, true, true);
  const HudText::ScriptText& won = *hud.winLose.first();
  image = spritesOnly();
  testkit::save_png(image, testkit::screenshots_dir() / "script_busted_passed.png");
  EXPECT_TRUE(rowsLit(image, 384 - busted.height, 384));
  EXPECT_TRUE(rowsLit(image, 384, 384 + won.height));
  EXPECT_FALSE(rowsLit(image, 0, 384 - busted.height - 4));

  for (int t = 0; t < 125; ++t) game.tick();
  EXPECT_EQ(hud.bustedWasted.count(), 0u);
  EXPECT_EQ(hud.winLose.count(), 1u);
  image = spritesOnly();
  EXPECT_FALSE(rowsLit(image, 0, 380)) << "the busted text has gone";
  hud.winLose.clear();

  hud.displayWinLose(u"MISSION FAILED", 5, 200, true, true);
  hud.displayBustedWasted(u"WASTED", 5, 125, true, true);
  image = spritesOnly();
  testkit::save_png(image, testkit::screenshots_dir() / "script_failed_wasted.png");
  EXPECT_TRUE(rowsLit(image, 384 - hud.bustedWasted.first()->height, 384));
  EXPECT_TRUE(rowsLit(image, 384, 384 + hud.winLose.first()->height));
  hud.winLose.clear();
  hud.bustedWasted.clear();
}

}  // namespace
