// The pause screen in the 1280 x 720 test window (d = 0.9375, m = 170):
// the corner buttons from the test kit's HUD sheet (8 x 8 units each, the
// resume sprite green, quit red), the plug-ins' button column, the
// selection keys, the pointer with its click lock, and the frame.
#include "hud/pausescreen.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/hud_font.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/screen_art.h"
#include "testkit/tbq_writer.h"

using testkit::PauseArt;
using testkit::Rgba;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kD = 0.9375f;

struct Pressed {
  std::vector<int> calls;
  bool pausedDuringCall = true;
};
Pressed g_pressed;

void pressedA(void*) { g_pressed.calls.push_back(1); g_pressed.pausedDuringCall = TheGame().pauseOpen; }
void pressedB(void*) { g_pressed.calls.push_back(2); }
void pressedC(void* user) { g_pressed.calls.push_back(*static_cast<int*>(user)); }

class PauseScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    PauseArt::addTo(folder);
    std::vector<std::u16string> texts(282, u"");
    texts[281] = u"PAUSED\u00e9\xFE01";  // a control unit, dropped
    testkit::add_tbq(folder, "e_main.tbq", texts);
    const hud_font::Files font = hud_font::build();
    folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
    folder.loose("iphone_hel_16x16.png", font.png);
    folder.write();
    dir_ = folder.dir();
    fontLoaded_ = Hud_Init(dir_);
  }
  void SetUp() override {
    ASSERT_TRUE(screen.init(dir_));
    g_pressed = {};
    game.pauseOpen = game.paused = false;
  }
  void TearDown() override {
    screen.shutdown();
    Plugins_Shutdown();  // drops the buttons
    game.setPause(false);
    Host_TestMouse(-1, -1, 0, 0);
  }

  // Three buttons, ids 1 to 3.
  void addButtons() {
    const ZoqHostApi* api = Plugins_HostApi();
    ASSERT_EQ(api->add_pause_button("Alpha", pressedA, nullptr), 1);
    ASSERT_EQ(api->add_pause_button("Beta", pressedB, nullptr), 2);
    ASSERT_EQ(api->add_pause_button("Gamma", pressedC, &gammaValue), 3);
  }

  // One frame with the mouse at (x, y), clicked or not, after the click
  // lock has passed.
  void frame(float x, float y, bool click, bool locked = false) {
    screen.clickLockUntil = locked ? OS_TimeAccurate() + 60 : 0;
    Host_TestMouse(int(x), int(y), click ? 1u : 0u, 0);
    Plugins_BeginFrame(kW, kH);
    Hud_Begin(kW, kH);
    screen.render(game, kW, kH);
    Hud_End();
  }

  static inline std::string dir_;
  static inline bool fontLoaded_ = false;
  int gammaValue = 3;
  Game& game = TheGame();
  PauseScreen screen;
};

TEST_F(PauseScreenTest, LoadsTheSheetAndTheTitleWithoutControlCodes) {
  EXPECT_EQ(screen.sprites.sprites.size(), size_t(PauseArt::kSprites));
  EXPECT_NE(screen.texture, 0u);
  EXPECT_EQ(screen.title, "PAUSED\xC3\xA9");

  testkit::DataFolder few;
  few.wad_entry("SS_Hud.bin", testkit::always_loaded_sheet(27, [](int) { return Rgba{}; }).set)
      .loose("ss_hud.png", PauseArt::hud().png)
      .loose("e_main.tbq", testkit::tbq_bytes(std::vector<std::u16string>(282, u"Pause")))
      .write();
  PauseScreen other;
  EXPECT_FALSE(other.init(few.dir())) << "27 sprites: no resume button";
  EXPECT_EQ(other.texture, 0u);
  EXPECT_EQ(other.title, "Pause") << "the title goes without the artwork";

  // Sprites without their picture: nothing drawn, nothing to hit.
  testkit::DataFolder noPicture;
  PauseArt::addTo(noPicture);
  noPicture.loose("ss_hud.png", "not a picture").write();
  EXPECT_FALSE(other.init(noPicture.dir()));
  EXPECT_TRUE(other.title.empty());
  float x = 0, y = 0;
  other.resumeCentre(kW, kH, x, y);
  EXPECT_FALSE(other.resumeHit(kW, kH, x, y));
  other.quitCentre(kW, kH, x, y);
  EXPECT_FALSE(other.quitHit(kW, kH, x, y));
}

// The corner buttons stay 65 units in from the window's sides however wide
// it is: x = (w - 1024 d) / 2 + (m + 959) d and (65 - m) d.
TEST_F(PauseScreenTest, CornerButtonsKeepToTheWindowSides) {
  struct Case {
    int w, h;
    float resumeX, resumeY, quitX, quitY;
  } const cases[] = {
      {1280, 720, 1218.4375f, 64.6875f, 61.5625f, 60.9375f},  // m = 170
      {1024, 768, 959, 69, 65, 65},                            // m = 0
      {2560, 1080, 2468.28125f, 97.03125f, 91.71875f, 91.40625f},  // m = 398, d = 1.40625
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    float x = 0, y = 0;
    screen.resumeCentre(c.w, c.h, x, y);
    EXPECT_NEAR(x, c.resumeX, 0.01);
    EXPECT_NEAR(y, c.resumeY, 0.01);
    screen.quitCentre(c.w, c.h, x, y);
    EXPECT_NEAR(x, c.quitX, 0.01);
    EXPECT_NEAR(y, c.quitY, 0.01);
  }
}

// Sprites of 8 x 8 units store 7: the resume box runs from 3 + 10 units
// left of its centre to 4 + 10 right (strictly), the quit box has no margin.
TEST_F(PauseScreenTest, HitBoxes) {
  float rx = 0, ry = 0, qx = 0, qy = 0;
  screen.resumeCentre(kW, kH, rx, ry);
  screen.quitCentre(kW, kH, qx, qy);
  EXPECT_TRUE(screen.resumeHit(kW, kH, rx - 12.9f * kD, ry + 13.9f * kD));
  EXPECT_FALSE(screen.resumeHit(kW, kH, rx - 13.1f * kD, ry));
  EXPECT_FALSE(screen.resumeHit(kW, kH, rx, ry + 14.1f * kD));
  EXPECT_TRUE(screen.quitHit(kW, kH, qx + 3.9f * kD, qy - 2.9f * kD));
  EXPECT_FALSE(screen.quitHit(kW, kH, qx - 3.1f * kD, qy));
  EXPECT_FALSE(screen.quitHit(kW, kH, qx, qy + 4.1f * kD));
}

// 380 x 70 units, 18 apart, the column centred.
TEST_F(PauseScreenTest, ButtonColumn) {
  float x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(PauseScreen::buttonRect(1, 3, kW, kH, x, y, w, h));
  EXPECT_FLOAT_EQ(w, 356.25f);
  EXPECT_FLOAT_EQ(h, 65.625f);
  EXPECT_FLOAT_EQ(x, 461.875f);
  EXPECT_FLOAT_EQ(y, (720 - (2 * 16.875f + 3 * 65.625f)) / 2 + 82.5f);
  EXPECT_FALSE(PauseScreen::buttonRect(3, 3, kW, kH, x, y, w, h));
  EXPECT_FALSE(PauseScreen::buttonRect(-1, 3, kW, kH, x, y, w, h));
  EXPECT_FALSE(PauseScreen::buttonRect(0, 1, kW, 0, x, y, w, h));
}

TEST_F(PauseScreenTest, SelectionWrapsAmongVisibleButtons) {
  screen.select(+1);
  screen.select(-1);
  EXPECT_EQ(screen.selected, -1) << "no buttons";
  EXPECT_FALSE(screen.pressSelected(game));

  addButtons();
  struct Step {
    int from, delta, to;
  } const steps[] = {{-1, -1, 2}, {-1, +1, 0}, {2, +1, 0}, {0, -1, 2}, {1, +1, 2}};
  for (const Step& s : steps) {
    screen.selected = s.from;
    screen.select(s.delta);
    EXPECT_EQ(screen.selected, s.to) << s.from << " " << s.delta;
  }
  // Beta hidden: Gamma is now the second visible button.
  Plugins_HostApi()->enable_pause_button(2, 0);
  game.setPause(true);
  screen.selected = 1;
  ASSERT_TRUE(screen.pressSelected(game));
  EXPECT_EQ(g_pressed.calls, (std::vector<int>{3}));
  EXPECT_EQ(screen.selected, -1);
  EXPECT_FALSE(game.pauseOpen);
}

// A press unpauses before the callback runs; a click within the lock does
// nothing, though hovering still selects.
TEST_F(PauseScreenTest, PointerPressesButtonsAfterTheClickLock) {
  addButtons();
  game.setPause(true);
  float x = 0, y = 0, w = 0, h = 0;
  PauseScreen::buttonRect(0, 3, kW, kH, x, y, w, h);

  frame(x + 5, y + 5, true, true);
  EXPECT_EQ(screen.selected, 0);
  EXPECT_TRUE(g_pressed.calls.empty());
  EXPECT_TRUE(game.pauseOpen);

  frame(x + 5, y + 5, true);
  EXPECT_EQ(g_pressed.calls, (std::vector<int>{1}));
  EXPECT_FALSE(g_pressed.pausedDuringCall);
  EXPECT_FALSE(game.pauseOpen);
  EXPECT_EQ(screen.selected, -1);
}

TEST_F(PauseScreenTest, ResumeClosesTheScreenQuitOnlyAnswers) {
  float rx = 0, ry = 0, qx = 0, qy = 0;
  screen.resumeCentre(kW, kH, rx, ry);
  screen.quitCentre(kW, kH, qx, qy);
  game.setPause(true);
  frame(rx, ry, true, true);
  EXPECT_TRUE(game.pauseOpen) << "locked";
  frame(qx, qy, true);
  EXPECT_TRUE(game.pauseOpen) << "quit";
  frame(rx, ry, true);
  EXPECT_FALSE(game.pauseOpen);
  EXPECT_FALSE(game.paused);
}

// A selected button that disappears is let go once the list is shorter
// than the selection.
TEST_F(PauseScreenTest, HiddenButtonIsDeselectedNextFrame) {
  addButtons();
  game.setPause(true);
  screen.selected = 2;
  Plugins_HostApi()->enable_pause_button(3, 0);
  frame(0, 700, false);
  EXPECT_EQ(screen.selected, -1);
}

// The veil over a white frame, the two corner sprites, and the column with
// its second button selected (gold bar).
TEST_F(PauseScreenTest, Frame) {
  addButtons();
  game.setPause(true);
  glViewport(0, 0, kW, kH);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  screen.selected = 1;
  frame(0, 700, false);
  EXPECT_TRUE(testkit::save_screenshot("pause_screen.png"));

  // 255 x (1 - 0xE6 / 255) over white.
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(300, 600), {25, 25, 25, 255}, 2));
  EXPECT_EQ(testkit::gl_read_pixel(1218, 64), PauseArt::kResume);
  EXPECT_EQ(testkit::gl_read_pixel(61, 60), PauseArt::kQuit);
  // The title in white beside the quit button: some pixel of its line is lit.
  ASSERT_TRUE(fontLoaded_);
  const testkit::GlImage titleLine = testkit::gl_read(110, 55, 120, 25);
  int lit = 0;
  for (int py = 0; py < titleLine.height; ++py)
    for (int px = 0; px < titleLine.width; ++px) lit += titleLine.at(px, py).r > 200;
  EXPECT_GT(lit, 20);
  float x = 0, y = 0, w = 0, h = 0;
  PauseScreen::buttonRect(0, 3, kW, kH, x, y, w, h);
  EXPECT_EQ(testkit::gl_read_pixel(int(x + 10), int(y + h - 2)), (Rgba{0x60, 0x60, 0x60, 255}));
  PauseScreen::buttonRect(1, 3, kW, kH, x, y, w, h);
  EXPECT_EQ(testkit::gl_read_pixel(int(x + 10), int(y + h - 2)), (Rgba{0xF2, 0xC2, 0x30, 255}));
  // 0x3A3320 at 0xF0 over the veil.
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(int(x + 4), int(y + 4)), {56, 50, 32, 255}, 2));
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
