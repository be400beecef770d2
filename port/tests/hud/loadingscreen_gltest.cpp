#include "hud/loadingscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/os_sdl.h"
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
