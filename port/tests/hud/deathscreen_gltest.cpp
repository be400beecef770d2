// The death screen in the 1280 x 720 test window, drawn at three window
// sizes inside it (the lower-left w x h pixels): a frame of four coloured
// quarters is copied, then broken along the test kit's quadrant shards,
// which fly straight out from the centre.
#include "hud/deathscreen.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/screen_art.h"
#include "testkit/tempdir.h"

using testkit::Rgba;

namespace {

constexpr int kWindowH = 720;
// Lower left, lower right, upper left, upper right.
constexpr Rgba kQuarter[4] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 230, 255}, {240, 220, 40, 255}};
constexpr Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {800, 600}, {640, 360}};

void fillQuarters(Size s) {
  glViewport(0, 0, s.w, s.h);
  glEnable(GL_SCISSOR_TEST);
  for (int q = 0; q < 4; ++q) {
    glScissor(q % 2 * s.w / 2, q / 2 * s.h / 2, s.w / 2, s.h / 2);
    glClearColor(kQuarter[q].r / 255.0f, kQuarter[q].g / 255.0f, kQuarter[q].b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

void clearTo(Rgba c) {
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The pixel at layout point (x, y) of the 1024 x 768 space (y up) drawn
// over the lower-left w x h pixels of the window.
Rgba atLayout(Size s, double x, double y) {
  const int px = int(x * s.w / 1024), py = int((768 - y) * s.h / 768);
  return testkit::gl_read_pixel(px, kWindowH - s.h + py);
}

class DeathScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("shard_tables.bin", testkit::shard_tables_bin(testkit::window_shards()));
    ASSERT_TRUE(screen.init(dir.path().string()));
  }
  void TearDown() override { screen.shutdown(); }

  // Opens the screen over the quarters and lets it copy them.
  void openOver(Size s) {
    fillQuarters(s);
    screen.open(false);
    screen.render(s.w, s.h);
  }

  testkit::TempDir dir{"zoq-death"};
  DeathScreen screen;
};

// The first frame only copies: nothing is drawn, and the copy holds the
// frame as it was.
TEST_F(DeathScreenTest, FirstFrameCopiesTheFrameAndDrawsNothing) {
  const Size s{800, 600};
  openOver(s);
  EXPECT_TRUE(screen.captured);
  EXPECT_EQ(screen.ticks, 0);
  EXPECT_EQ(atLayout(s, 100, 100), kQuarter[0]);
  EXPECT_EQ(atLayout(s, 900, 700), kQuarter[3]);
  const testkit::GlImage copy = testkit::gl_read_texture(screen.frameTexture);
  ASSERT_EQ(copy.width, 800);
  ASSERT_EQ(copy.height, 600);
  // Stored bottom row first.
  EXPECT_EQ(copy.at(10, 10), kQuarter[0]);
  EXPECT_EQ(copy.at(790, 590), kQuarter[3]);
  EXPECT_EQ(testkit::gl_errors(), "");
}

// At the first counted tick the shards lie where they start and show the
// copied frame unbroken over the whole window, whatever its size; the
// copy follows the window while the texture keeps its name.
TEST_F(DeathScreenTest, ShardsCoverTheWindowAtEverySize) {
  uint32_t texture = 0;
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    openOver(s);
    if (texture == 0) texture = screen.frameTexture;
    EXPECT_EQ(screen.frameTexture, texture);
    EXPECT_EQ(screen.frameWidth, s.w);
    EXPECT_EQ(screen.frameHeight, s.h);
    clearTo(kWhite);  // only what the shards draw is left
    glViewport(0, 0, 16, 16);  // a scene may leave any viewport behind
    screen.ticks = 1;
    testkit::GlState before = testkit::gl_state();
    screen.render(s.w, s.h);
    testkit::GlState after = testkit::gl_state();
    for (const char* key : {"viewport[2]", "viewport[3]", "stack.projection", "stack.modelview", "matrix_mode"})
      EXPECT_EQ(after[key], before[key]) << key;
    for (const auto& [x, y, q] : {std::tuple{2.0, 2.0, 0}, {1021.0, 2.0, 1}, {2.0, 765.0, 2}, {1021.0, 765.0, 3},
                                  {500.0, 380.0, 0}, {524.0, 388.0, 3}}) {
      EXPECT_EQ(atLayout(s, x, y), kQuarter[q]) << "at layout (" << x << ", " << y << ")";
    }
    if (s.w < 1280) { EXPECT_EQ(testkit::gl_read_pixel(s.w + 2, kWindowH - 1), kBlack) << "cleared beyond"; }
    if (s.w < 1280) { EXPECT_EQ(testkit::gl_read_pixel(1279, 0), kBlack); }
    screen.close();
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

// p = 1.5 sin(min((ticks - 1) / 30, 1) x pi / 2): from tick 31 on each
// shard has flown 1.5 times its way out, here 150 x 120 units, leaving black
// between them.
TEST_F(DeathScreenTest, ShardsFlyHalfAgainPastTheirEndPoints) {
  const Size s{1280, 720};
  const double fx = 1.5 * testkit::kShardFlightX, fy = 1.5 * testkit::kShardFlightY;
  for (int ticks : {31, 90}) {
    SCOPED_TRACE(ticks);
    openOver(s);
    screen.ticks = ticks;
    screen.render(s.w, s.h);
    EXPECT_EQ(atLayout(s, 512, 384), kBlack);
    // The lower-left shard's corner that was at the centre.
    EXPECT_EQ(atLayout(s, 512 - fx - 6, 384 - fy - 6), kQuarter[0]);
    EXPECT_EQ(atLayout(s, 512 - fx + 6, 384 - fy - 6), kBlack);
    EXPECT_EQ(atLayout(s, 512 - fx - 6, 384 - fy + 6), kBlack);
    // The upper-right one, showing its quarter.
    EXPECT_EQ(atLayout(s, 512 + fx + 6, 384 + fy + 6), kQuarter[3]);
    screen.close();
  }
  EXPECT_TRUE(testkit::save_screenshot("death_screen.png"));
}

// Without shard tables the frame stays as drawn (the sound still plays and
// the frame is still copied); a closed screen draws nothing.
TEST_F(DeathScreenTest, WithoutTablesOrClosedNothingIsDrawn) {
  const Size s{640, 360};
  DeathScreen bare;
  EXPECT_FALSE(bare.init(dir.path().string() + "/none"));
  fillQuarters(s);
  bare.open(true);
  bare.render(s.w, s.h);
  bare.ticks = 10;
  bare.render(s.w, s.h);
  EXPECT_TRUE(bare.captured);
  EXPECT_EQ(atLayout(s, 100, 100), kQuarter[0]);
  bare.shutdown();
  EXPECT_EQ(bare.frameTexture, 0u);

  openOver(s);
  screen.close();
  screen.ticks = 10;
  screen.render(s.w, s.h);
  EXPECT_EQ(atLayout(s, 600, 500), kQuarter[3]);
}

}  // namespace
