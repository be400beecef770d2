#include "hud/hudtext.h"

#include <gtest/gtest.h>

namespace {

// The 1024 × 768 design frame is centred and extended sideways.
TEST(HudText, ScreenToHud) {
  const struct {
    int x, y, w, h;
    int hx, hy;
  } cases[] = {
      {512, 384, 1024, 768, 512, 384},
      {640, 360, 1280, 720, 512, 384},  // design width 1365, 170 extra on each side
      {0, 0, 1280, 720, -170, 0},
      {1280, 720, 1280, 720, 1194, 768},
      {100, 50, 0, 0, 512, 50 * 768},  // a zero window divides by nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    int out[2];
    HudText::ScreenToHud(c.x, c.y, c.w, c.h, out);
    EXPECT_EQ(out[0], c.hx);
    EXPECT_EQ(out[1], c.hy);
  }
}

}  // namespace
