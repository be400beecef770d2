// The cutscene pass covers the scene behind with black only while the comic
// page asks for a backdrop.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <utility>

#include "game/game.h"
#include "testkit/gl_env.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr testkit::Rgba kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255};

TEST(CutsceneBackdrop, CoversTheWholeWindowOnlyWhenThePageAsks) {
  Game& game = TheGame();
  for (const bool backdrop : {false, true}) {
    SCOPED_TRACE(backdrop ? "backdrop" : "no backdrop");
    glViewport(0, 0, kW, kH);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    game.comic.backdrop = backdrop;
    game.renderCutscene(kW, kH);
    const testkit::Rgba want = backdrop ? kBlack : kRed;
    for (const auto& [x, y] : {std::pair{0, 0}, {kW - 1, kH - 1}, {kW / 2, kH / 2}})
      EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(x, y), want)) << x << "," << y;
  }
  game.comic.backdrop = false;
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
