// A skid mark on the real GL context: a translucent black strip over a
// white ground, seen from above with one world unit per pixel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "effects/skidmarks.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "top_down_view.h"

using testkit::Rgba;

namespace {

using effectstest::rowOf;

TEST(SkidmarksGl, AMarkDarkensTheGroundByItsAlpha) {
  effectstest::lookDownOnePixelPerUnit(1.0f);

  // About 20 units wide (a tenth of the half width each side), 7 units long.
  auto pool = std::make_unique<Skidmarks>();
  const int across[3] = {409600, 0, 0};
  const int a[3] = {300 << 12, 300 << 12, 0};
  const int b[3] = {300 << 12, 307 << 12, 0};
  ASSERT_TRUE(pool->addPoint(1, a, across, 0, nullptr, nullptr));
  ASSERT_TRUE(pool->addPoint(1, b, across, 0, nullptr, nullptr));
  pool->render();
  EXPECT_EQ(testkit::gl_errors(), "");

  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / "effects_skidmark.png"));

  // Black at 12/31 over white: 255 × (1 − 99/255) = 156.
  const Rgba inside = testkit::gl_read_pixel(300, rowOf(303.5f));
  EXPECT_TRUE(testkit::near(inside, Rgba{156, 156, 156, inside.a}, 2)) << inside;
  EXPECT_EQ(testkit::gl_read_pixel(300, rowOf(320)), (Rgba{255, 255, 255, 255}));  // beyond its end
  EXPECT_EQ(testkit::gl_read_pixel(330, rowOf(303.5f)), (Rgba{255, 255, 255, 255}));  // beyond its side
}

}  // namespace
