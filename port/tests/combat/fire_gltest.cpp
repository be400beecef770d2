// Fires, a hydrant's jet and the flamethrower's jet drawn through the
// game's own drawing on the real GL context, with the effect sprites on a
// white sheet: the burst of a molotov and the hydrant seen from the side,
// the flame jet from above.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../engine/assets_folder.h"
#include "combat/fire.h"
#include "combat/flamethrower.h"
#include "combat/watercannon.h"
#include "combat/weapons.h"
#include "engine/os_sdl.h"
#include "fire_world.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "world/worldrenderer.h"

namespace {

using namespace firetest;
using testkit::Rgba;

// World (x, z) of the side panel: x 0..35, z -2..20 units.
constexpr float kSideX0 = 0, kSideX1 = 35, kSideZ0 = -2, kSideZ1 = 20;
// World (x, y) of the top panel: x 36..52, y 4..20 units.
constexpr float kTopX0 = 36, kTopX1 = 52, kTopY0 = 4, kTopY1 = 20;

void groundBand(float x0, float x1, float z0) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4ub(40, 46, 40, 255);
  glBegin(GL_QUADS);
  glVertex3f(x0, 0, z0);
  glVertex3f(x1, 0, z0);
  glVertex3f(x1, 0, 0);
  glVertex3f(x0, 0, 0);
  glEnd();
}

TEST(FireGl, MolotovFiresHydrantJetAndFlameJet) {
  assets_folder::open_game_assets();
  Game& game = freshGame();
  RandInit(11);

  const int32_t burst[3] = {u(10), u(10), 0};
  game.fires.molotov(game, burst, true);
  auto hydrant = std::make_unique<Fountain>(std::array<int32_t, 3>{u(26), u(10), 0}.data(),
                                            std::array<int16_t, 3>{0, 0, 8192}.data());
  for (int t = 0; t < 12; ++t) {
    hydrant->process(game);
    game.fires.process(game);
    TheParticles().update(game.tickCount, 0, nullptr);
    ++game.tickCount;
  }
  ASSERT_EQ(game.fires.fires.size(), 4u);

  game.player.pos[0] = u(40);
  game.player.pos[1] = u(8);
  game.player.pos[2] = 0;
  game.player.aim[0] = 1567;  // 22.5 degrees east of north
  game.player.aim[1] = 3784;
  Weapon flamer(16);
  flamer.ammo = 20;
  FlameThrower_Jet(game, flamer);
  ASSERT_TRUE(flamer.jetValid);

  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  glClearColor(0.08f, 0.09f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);

  // Side view along +y: world z is up on the screen.
  const int sideW = w * 2 / 3;
  glViewport(0, 0, sideW, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(kSideX0, kSideX1, kSideZ0, kSideZ1, -200, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-90, 1, 0, 0);
  groundBand(kSideX0, kSideX1, kSideZ0);
  WorldCamera side;
  side.right[0] = 1, side.right[1] = 0, side.right[2] = 0;
  side.up[0] = 0, side.up[1] = 0, side.up[2] = 1;
  side.forward[0] = 0, side.forward[1] = 1, side.forward[2] = 0;
  game.fires.render(side);
  hydrant->cannon.render(side, 0xFFFFFF);

  // Top view: world y is up on the screen.
  glViewport(sideW, 0, w - sideW, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float topH = (kTopX1 - kTopX0) * float(h) / float(w - sideW);
  glOrtho(kTopX0, kTopX1, kTopY0, kTopY0 + topH, -200, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_DEPTH_BUFFER_BIT);
  FlameThrower_RenderJet(flamer);
  EXPECT_EQ(testkit::gl_errors(), "");

  const auto shots = testkit::screenshots_dir();
  const testkit::GlImage frame = testkit::gl_read_screen();
  EXPECT_TRUE(testkit::save_png(frame, shots / "combat_fires_water_flame.png"));

  auto sidePixel = [&](float x, float z) {
    return frame.at(int((x - kSideX0) / (kSideX1 - kSideX0) * float(sideW)),
                    h - 1 - int((z - kSideZ0) / (kSideZ1 - kSideZ0) * float(h)));
  };
  auto topPixel = [&](float x, float y) {
    return frame.at(sideW + int((x - kTopX0) / (kTopX1 - kTopX0) * float(w - sideW)),
                    h - 1 - int((y - kTopY0) / topH * float(h)));
  };
  // The middle fire of the burst burns orange just above the ground.
  const Rgba flame = sidePixel(10, 1.0f);
  EXPECT_GT(flame.r, 150) << flame;
  EXPECT_GT(flame.r, flame.b + 60) << flame;
  // The hydrant's water stands above its nozzle, pale and bluish.
  const Rgba water = sidePixel(26, 4);
  EXPECT_GT(water.b, 120) << water;
  EXPECT_GE(water.b, water.r) << water;
  // The flame jet runs 1.5 to 6.5 units ahead of the player, along the aim.
  const Rgba jet = topPixel(40 + 4.5f * 0.3827f, 8 + 4.5f * 0.9239f);
  EXPECT_GT(jet.r + jet.g + jet.b, 3 * 120) << jet;
  const Rgba behind = topPixel(40, 6);
  EXPECT_LT(behind.r + behind.g + behind.b, 3 * 60) << behind;
  TheParticles().emitters.clear();
}

}  // namespace
