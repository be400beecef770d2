// Effect drawing on the real GL context: an untextured and a textured
// particle quad and a ribbon trail, seen from above with one world unit per
// pixel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../engine/assets_folder.h"
#include "effects/particles.h"
#include "effects/trails.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "top_down_view.h"

using testkit::Rgba;

namespace {

using effectstest::rowOf;

void lookDownOnePixelPerUnit() {
  effectstest::lookDownOnePixelPerUnit(0.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A flat emitter at (x, y) units whose one particle is a square of 2 x half
// units in the given colour; one local unit is 112 units.
std::unique_ptr<Emitter> square(int x, int y, int half, uint8_t sheet, uint16_t colour, uint8_t alpha) {
  const int origin[3] = {x << 12, y << 12, 0};
  auto e = std::make_unique<Emitter>(origin, 1, 0x70000, sheet, false);
  Particle p{};
  p.size = int16_t(half * 4096 / 112);
  p.colour = colour;
  p.alpha = alpha;
  p.life = 100;
  e->addFromData(p);
  return e;
}

TEST(EffectsGl, ParticlesAndTrailReachTheFramebuffer) {
  assets_folder::open_game_assets();  // effect sprites on a white sheet
  lookDownOnePixelPerUnit();
  const ViewAxes view = {{1, 0, 0}, {0, 0, 1}};

  square(200, 360, 56, 255, 0x001F, 31)->drawWith(view);  // opaque red, untextured
  square(420, 360, 56, 3, 0x7C00, 15)->drawWith(view);    // half-transparent blue, textured white

  // A green ribbon 2 x 5 units wide from (640, 240) up to (640, 480).
  Trails trails;
  const int origin[3] = {640 << 12, 240 << 12, 0};
  const int across[3] = {4096, 0, 0};
  trails.init(0, origin, across, 0x03E0, 5 << 12, false, false, false, 0, 12, false);
  for (int k = 0; k < 7; ++k) {
    const int pos[3] = {origin[0], origin[1] + (k * 40 << 12), 0};
    trails.addPoint(0, pos);
  }
  trails.renderTrail(trails.trails[0], origin);
  EXPECT_EQ(testkit::gl_errors(), "");

  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / "effects_particles_trail.png"));

  EXPECT_EQ(testkit::gl_read_pixel(200, rowOf(360)), (Rgba{248, 0, 0, 255}));
  const Rgba blended = testkit::gl_read_pixel(420, rowOf(360));  // 248 x 123 / 255 over black
  EXPECT_TRUE(testkit::near(blended, Rgba{0, 0, 120, blended.a}, 2)) << blended;
  EXPECT_EQ(testkit::gl_read_pixel(200, rowOf(360 + 60)), (Rgba{0, 0, 0, 255}));  // outside the square
  EXPECT_EQ(testkit::gl_read_pixel(640, rowOf(300)), (Rgba{0, 248, 0, 255}));
  EXPECT_EQ(testkit::gl_read_pixel(640, rowOf(260)), (Rgba{0, 0, 0, 255}));  // the tail point is not drawn
  EXPECT_EQ(testkit::gl_read_pixel(650, rowOf(300)), (Rgba{0, 0, 0, 255}));  // beyond the half width
}

}  // namespace
