// The intro movie in its own frame loop on the real window: stretched over
// the whole window, skipped by a held button, stopped by a closed window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "audio/audio.h"
#include "audio/intro.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/movie_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

class IntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESTKIT_REQUIRE_TOOLS("ffmpeg");
    Audio_Init();
    dir_ = std::make_unique<testkit::TempDir>("zoq-intro");
  }
  void TearDown() override {
    Host_TestMouseHeld(-1);
    dir_.reset();
  }
  // The intro of the data folder: `seconds` of one colour with a tone.
  std::string dataWithIntro(const char* colour, double seconds) {
    testkit::MovieSpec spec;
    spec.shots = {{colour, seconds}};
    spec.soundSeconds = seconds;
    testkit::write_movie(*dir_ / "zoq_iphone_intro.mp4", spec);
    return dir_->path().string();
  }
  std::unique_ptr<testkit::TempDir> dir_;
};

TEST_F(IntroTest, PlaysStretchedOverTheWholeWindowUntilItEnds) {
  const std::string data = dataWithIntro("0x2080e0", 0.6);
  int calls = 0;
  double lastT = -1;
  testkit::Rgba middle, corner;
  testkit::GlImage shown;
  const double start = OS_TimeAccurate();
  const bool open = IntroMovie::play(data, [&](double t, int width, int height) {
    ++calls;
    EXPECT_GE(t, lastT);
    lastT = t;
    EXPECT_EQ(width, OS_ScreenGetWidth());
    EXPECT_EQ(height, OS_ScreenGetHeight());
    if (t > 0.3 && calls > 0 && middle.a == 0) {
      middle = testkit::gl_read_pixel(width / 2, height / 2);
      corner = testkit::gl_read_pixel(2, height - 3);
      shown = testkit::gl_read_screen();
    }
  });
  EXPECT_TRUE(open);
  EXPECT_GE(calls, 2);
  testkit::save_png(shown, testkit::build_dir() / "intro_frame.png");
  EXPECT_GE(OS_TimeAccurate() - start, 0.5);  // ran at the sound's pace
  EXPECT_TRUE(testkit::near(middle, {0x20, 0x80, 0xe0, 0xff}, 6)) << middle;
  EXPECT_TRUE(testkit::near(corner, {0x20, 0x80, 0xe0, 0xff}, 6)) << corner;
  EXPECT_EQ(Audio_PcmQueued(), 0);  // the movie's sound queue is gone
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST_F(IntroTest, AbsentMovieIsSkippedAtOnce) {
  int calls = 0;
  EXPECT_TRUE(IntroMovie::play(dir_->path().string(), [&](double, int, int) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

// A clock that moves 1/120 s at each reading, however slowly the test runs.
struct SteppedClock {
  double now = 100.0;
  double operator()() { return now += 1.0 / 120; }
};

TEST_F(IntroTest, AHeldButtonSkipsAfterASecond) {
  const std::string data = dataWithIntro("red", 5.0);
  Host_TestMouseHeld(1);
  double lastT = 0;
  EXPECT_TRUE(IntroMovie::play(data, [&](double t, int, int) { lastT = t; }, SteppedClock{}));
  // The hold starts at the first check (movie time 0) and skips at the first
  // check more than a second later, a check being due every 1/30 s.
  EXPECT_GT(lastT, 1.0);
  EXPECT_LT(lastT, 1.0 + 2.0 / 30);
}

TEST_F(IntroTest, ClosingTheWindowStopsItWithFalse) {
  const std::string data = dataWithIntro("red", 5.0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  int calls = 0;
  EXPECT_FALSE(IntroMovie::play(data, [&](double, int, int) { ++calls; }, SteppedClock{}));
  EXPECT_EQ(calls, 0) << "stopped before its first picture";
}

}  // namespace
