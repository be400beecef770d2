// The developer menu's panel in the 1280 x 720 test window: the pointer,
// the wheel, typed text and the close square, as a player uses them. The
// panel is 620 wide at x 648; rows are 36 high from y 120; the panel's
// middle is x 958.
#include "hud/devmenu.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "hud/devui.h"
#include "plugins/plugins.h"
#include "testkit/gl_env.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int kLeftHalf = 700, kRightHalf = 1200;
int rowY(int i) { return 120 + 36 * i + 18; }

class DevMenuPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    Hud_Init("");  // the UI faces (an empty folder has no HUD font)
    TheGame().devMenu = DevMenu{};
    TheGame().devMenu.open = true;
    Host_TestKeysHeld({});
  }
  void TearDown() override {
    Host_TestMouse(-1, -1, 0, 0);
    Host_TestKeysReleased();
    TheGame().devMenu = DevMenu{};
  }
  // One drawn frame with the pointer at (x, y).
  static void frame(int x, int y, uint32_t clicks = 0, int wheel = 0, int height = kH) {
    Host_TestMouse(x, y, clicks, wheel);
    Plugins_BeginFrame(kW, height);
    glClearColor(0.3f, 0.3f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TheGame().devMenu.render(TheGame(), kW, height);
  }
  static void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Host_PumpEvents();
  }
  static void backspace() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Host_PumpEvents();
  }
};

TEST_F(DevMenuPanel, MovingPointerSelectsRestingPointerLeavesKeysInControl) {
  DevMenu& menu = TheGame().devMenu;
  menu.page = 4;
  frame(kLeftHalf, rowY(2));
  EXPECT_EQ(menu.selected, 2);
  menu.key(TheGame(), SDL_SCANCODE_DOWN);
  frame(kLeftHalf, rowY(2));
  EXPECT_EQ(menu.selected, 3);
  frame(kLeftHalf, rowY(1));
  EXPECT_EQ(menu.selected, 1);
}

TEST_F(DevMenuPanel, ClicksStepByHalfOrActivate) {
  Game& game = TheGame();
  DevMenu& menu = game.devMenu;
  menu.page = 4;
  const int weather = Plugins_HostApi()->get_weather();
  frame(kLeftHalf, rowY(2), 1);
  EXPECT_EQ(Plugins_HostApi()->get_weather(), (weather + 7) % 8);
  frame(kRightHalf, rowY(2), 1);
  EXPECT_EQ(Plugins_HostApi()->get_weather(), weather);

  const bool clock = game.clockRunning;
  frame(kLeftHalf, rowY(1), 1);  // has an action: flips on either half
  EXPECT_EQ(game.clockRunning, !clock);
  frame(kRightHalf, rowY(1), 1);
  EXPECT_EQ(game.clockRunning, clock);

  // The second tab.
  const float tab = 648 + 24 + DevUi::buttonWidth(0, "Overlay") + 8 + 5;
  frame(static_cast<int>(tab), 90, 1);
  EXPECT_EQ(menu.page, 1);
  EXPECT_EQ(menu.selected, 0);
}

TEST_F(DevMenuPanel, TypingEditsOnlyTheSelectedSequenceField) {
  DevMenu& menu = TheGame().devMenu;
  menu.page = 2;
  menu.sequenceName.clear();
  backspace();  // on an empty name: nothing
  type("ab\xC3\xA9");
  frame(kLeftHalf, rowY(0));
  EXPECT_EQ(menu.sequenceName, "ab\xC3\xA9");
  backspace();
  frame(kLeftHalf, rowY(0));
  EXPECT_EQ(menu.sequenceName, "ab\xC3");

  type(std::string(31, 'x').c_str());
  type(std::string(31, 'y').c_str());
  frame(kLeftHalf, rowY(0));
  EXPECT_EQ(menu.sequenceName.size(), DevMenu::kMaxSequenceName);
  EXPECT_EQ(menu.sequenceName.substr(62), "yy");

  menu.key(TheGame(), SDL_SCANCODE_DOWN);
  type("z");
  frame(kLeftHalf, rowY(0) + 1000);  // the pointer away from the rows
  EXPECT_EQ(menu.selected, 1);
  EXPECT_EQ(menu.sequenceName.size(), DevMenu::kMaxSequenceName);
}

TEST_F(DevMenuPanel, WheelScrollsInsideThePanelOnlyAndKeepsTheSelectionShown) {
  DevMenu& menu = TheGame().devMenu;
  menu.page = 2;  // nine rows, three shown in a window 300 high
  for (int i = 0; i < 5; ++i) menu.key(TheGame(), SDL_SCANCODE_DOWN);
  frame(100, 100, 0, 0, 300);
  EXPECT_EQ(menu.scroll, 3);
  frame(kLeftHalf, 100, 0, -1, 300);
  EXPECT_EQ(menu.scroll, 4);
  frame(100, 100, 0, -1, 300);  // outside
  EXPECT_EQ(menu.scroll, 4);
  frame(kLeftHalf, 100, 0, -2, 300);
  EXPECT_EQ(menu.scroll, 5);  // never past the selected row
  frame(kLeftHalf, 100, 0, 3, 300);
  EXPECT_EQ(menu.scroll, 3);  // nor above it
}

TEST_F(DevMenuPanel, CloseSquareClosesAtOnce) {
  DevMenu& menu = TheGame().devMenu;
  frame(1240, 25, 1);
  EXPECT_FALSE(menu.open);
  EXPECT_EQ(testkit::gl_errors(), "");
}

// The panel over a grey scene, saved for looking at: the World page with
// a status line and the pointer on the right half of a row.
TEST_F(DevMenuPanel, PanelFrame) {
  DevMenu& menu = TheGame().devMenu;
  menu.page = 4;
  menu.status = "Moved to Tobren's apartment.";
  frame(kRightHalf, rowY(2));
  EXPECT_TRUE(testkit::save_screenshot("devmenu_world.png"));
  // The card's body is near black; its shadow darkens the grey below it.
  const testkit::Rgba body = testkit::gl_read_pixel(660, 300);
  EXPECT_LT(body.r, 10);
  const testkit::Rgba shadow = testkit::gl_read_pixel(900, 365);
  const testkit::Rgba far = testkit::gl_read_pixel(100, 700);
  EXPECT_LT(shadow.r, far.r);
}

// Whole frames against digests recorded when every rectangle of the card's
// shadow and of the rounded shapes was its own draw call: how the
// rectangles reach GL must not change a pixel. The search field is never
// focused here (its focus ring is not part of this).
TEST_F(DevMenuPanel, FramesKeepTheirPixels) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    uint64_t digest;
  };
  auto menu = [](int page, int selected) -> DevMenu& {
    DevMenu& m = TheGame().devMenu;
    m = DevMenu{};
    m.open = true;
    m.page = page;
    m.selected = selected;
    return m;
  };
  const Case cases[] = {
      {"world page, pointer on a row's right half",
       [&] {
         menu(4, 0).status = "Moved to Tobren's apartment.";
         frame(kRightHalf, rowY(2));
       },
       0x26E34756A3596D0Eull},
      {"cutscenes page, pointer on a play row",
       [&] {
         menu(2, 0);
         frame(kLeftHalf, rowY(3));
       },
       0x1343C2A1C99A83D6ull},
      {"cutscenes page scrolled in a short window",
       [&] {
         menu(2, 6);
         frame(100, 290, 0, 0, 300);
       },
       0x9F4FBD75601C74C1ull},
      // Over coloured stripes, at a fractional place, and one card smaller
      // than its shadow's innermost layers.
      {"cards alone",
       [] {
         Plugins_BeginFrame(kW, kH);
         Hud_Begin(kW, kH);
         constexpr unsigned kStripes[] = {0xFFFFFFFF, 0xD04020FF, 0x20A0F0FF, 0x808080FF, 0x40C040FF};
         for (int i = 0; i < kW / 40; ++i) Hud_Rect(40.0f * i, 0, 40, kH, kStripes[i % 5]);
         DevUi::card(100.5f, 40.25f, 300, 200);
         DevUi::card(700, 500, 40, 30);
         Hud_End();
       },
       0x165F0B7F63B2D629ull},
  };
  for (const Case& c : cases) {
    c.draw();
    const uint64_t got = testkit::digest(testkit::gl_read_screen());
    if (got != c.digest) {
      char hex[20];
      std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(got));
      ADD_FAILURE() << c.name << ": digest 0x" << hex;
      testkit::save_screenshot(std::string("devmenu_changed_") + std::to_string(&c - cases) + ".png");
    }
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
