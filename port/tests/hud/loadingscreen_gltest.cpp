#include "hud/loadingscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/screen_art.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void pushKey(SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  push(e);
}

void pushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
}

// Nothing typed or clicked while loading reaches the game.
TEST(LoadingScreen, PresentDropsQueuedInput) {
  testkit::TempDir data("zoq-loading");
  LoadingScreen screen;
  EXPECT_FALSE(screen.init(data.path().string()));  // no artwork: it still draws
  pushKey(SDL_SCANCODE_RETURN);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "abc", sizeof text.text.text);
  push(text);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  push(click);

  EXPECT_TRUE(screen.present());
  EXPECT_EQ(Host_PopKey(), 0);
  EXPECT_EQ(Host_PopText(), "");
  EXPECT_EQ(Host_PopClicks(), 0u);
  screen.shutdown();
  screen.shutdown();  // safe twice
}

TEST(LoadingScreen, ClosedWindowStopsPresentAndFinish) {
  LoadingScreen screen;
  screen.init("");
  pushQuit();
  EXPECT_FALSE(screen.present());

  screen.init("");
  pushQuit();
  EXPECT_FALSE(screen.finish());
}

// Without a legal picture the loading screen stays for its 0.3 s.
TEST(LoadingScreen, FinishHoldsTheMinimumTime) {
  LoadingScreen screen;
  screen.init("");
  EXPECT_TRUE(screen.finish());
  EXPECT_GE(OS_TimeAccurate(), screen.startTime + LoadingScreen::kMinimumSeconds);
}

}  // namespace

// ---- The artwork and the timings -------------------------------------------------

namespace {

using testkit::LoadingArt;
using testkit::Rgba;

constexpr int kW = 1280, kH = 720;
constexpr Rgba kBlack{0, 0, 0, 255};

// A steady clock that moves only when finish sleeps; each sleep notes
// which screen the frame before it showed.
struct FakeClock {
  static inline double now = 0;
  static inline const LoadingScreen* screen = nullptr;
  static inline std::vector<bool> legalFrames;
  static double read() { return now; }
  static void sleep(int us) {
    legalFrames.push_back(screen->legalShowing(now));
    now += us / 1e6;
  }
  static void install(LoadingScreen& s, double at) {
    now = at;
    screen = &s;
    legalFrames.clear();
    s.clock = read;
    s.sleep = sleep;
  }
};

std::string legalFolder() {
  static testkit::DataFolder folder;
  static const std::string dir = [] {
    LoadingArt::addLegalTo(folder).write();
    return folder.dir();
  }();
  return dir;
}

long count(const std::vector<bool>& frames, bool legal) { return std::count(frames.begin(), frames.end(), legal); }

// init at 0 and finish at 1: the legal picture until 5 s (frames at 1, 1 +
// 1/30, ... 4.99996: 121), then the loading screen until 5.3 s (9 more).
TEST(LoadingScreenTimes, LegalForFiveSecondsThenLoadingForAMoment) {
  LoadingScreen screen;
  FakeClock::install(screen, 0);
  screen.init(legalFolder());
  ASSERT_NE(screen.legalTexture, 0u);
  FakeClock::now = 1;
  EXPECT_TRUE(screen.finish());
  EXPECT_EQ(count(FakeClock::legalFrames, true), 121);
  EXPECT_EQ(count(FakeClock::legalFrames, false), 9);
  EXPECT_GE(FakeClock::now, 5.3);
  EXPECT_LT(FakeClock::now, 5.3 + 1.0 / 30);

  // Without the picture only the 0.3 s from init: frames at 0 .. 0.29997.
  LoadingScreen bare;
  FakeClock::install(bare, 0);
  bare.init(testkit::synthetic_city_dir());
  EXPECT_TRUE(bare.finish());
  EXPECT_EQ(count(FakeClock::legalFrames, false), 10);
  EXPECT_EQ(count(FakeClock::legalFrames, true), 0);

  // Called after its time, finish draws nothing more.
  FakeClock::install(bare, 0.31);
  EXPECT_TRUE(bare.finish());
  EXPECT_TRUE(FakeClock::legalFrames.empty());
}

TEST(LoadingScreenTimes, ClosingTheWindowDuringTheLegalScreenEndsAtOnce) {
  LoadingScreen screen;
  FakeClock::install(screen, 0);
  screen.init(legalFolder());
  pushQuit();
  EXPECT_FALSE(screen.finish());
  EXPECT_TRUE(FakeClock::legalFrames.empty());
}

// The handheld's 480 x 320 screen at 2.25 in 1280 x 720: 1080 x 720 with
// 100 black pixels each side, only the top-left 480 x 320 of the texture
// shown, the 4 x 12 unit bar at the centre standing, then lying at frame 4
// (-16383 / 65536 of a turn), then standing from frame 9 on (half a turn).
TEST(LoadingScreenArt, LoadingScreenFitsTheWindowAndTurnsItsSprite) {
  LoadingScreen screen;
  ASSERT_TRUE(screen.init(testkit::synthetic_city_dir()));
  EXPECT_EQ(screen.legalTexture, 0u);
  const Rgba bg = LoadingArt::kBackground, bar = LoadingArt::kSprite;
  struct Case {
    double seconds;
    bool standing;
  } const cases[] = {{0, true}, {0.14, false}, {0.31, true}, {1e9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    screen.render(kW, kH, c.seconds);
    EXPECT_EQ(testkit::gl_read_pixel(98, 360), kBlack);
    EXPECT_EQ(testkit::gl_read_pixel(102, 5), bg);
    EXPECT_EQ(testkit::gl_read_pixel(1177, 714), bg);
    EXPECT_EQ(testkit::gl_read_pixel(1182, 360), kBlack);
    EXPECT_EQ(testkit::gl_read_pixel(640, 360 - 10), c.standing ? bar : bg);
    EXPECT_EQ(testkit::gl_read_pixel(640 + 10, 360), c.standing ? bg : bar);
    if (c.seconds == 0.14) { EXPECT_TRUE(testkit::save_screenshot("loading_screen.png")); }
  }
  EXPECT_EQ(LoadingScreen::rotation(4), -16383);
  EXPECT_EQ(LoadingScreen::rotation(8), -32767);
  EXPECT_EQ(LoadingScreen::rotation(9), -32768);
  EXPECT_EQ(testkit::gl_errors(), "");
}

// 400 x 300 at 2.4: 960 x 720 centred, 160 black pixels each side; the GL
// state the screens touch is put back.
TEST(LoadingScreenArt, LegalScreenFitsTheWindowAndRestoresTheState) {
  LoadingScreen screen;
  EXPECT_FALSE(screen.init(legalFolder())) << "no background or sprite";
  const testkit::GlState before = testkit::gl_state();
  screen.renderLegal(kW, kH);
  EXPECT_EQ(testkit::gl_state(), before);
  EXPECT_EQ(testkit::gl_read_pixel(158, 360), kBlack);
  EXPECT_EQ(testkit::gl_read_pixel(162, 0), LoadingArt::kLegal);
  EXPECT_EQ(testkit::gl_read_pixel(1117, 719), LoadingArt::kLegal);
  EXPECT_EQ(testkit::gl_read_pixel(1122, 360), kBlack);
  EXPECT_TRUE(testkit::save_screenshot("legal_screen.png"));
  screen.render(kW, kH, 0);  // nothing loaded for it: black
  EXPECT_EQ(testkit::gl_read_pixel(640, 360), kBlack);
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
