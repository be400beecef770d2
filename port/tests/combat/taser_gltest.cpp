// The taser's wire and arc drawn from above, 20 pixels per world unit: the
// player at (10, 18), the hooked ped 40 units to the east.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "combat/taser.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

using testkit::Rgba;

namespace {

// Draws the taser wire through real OpenGL and checks the pixels. Weapon tables are written to a
// temp dir and loaded. The player is put at (10, 18) units with a taser in slot 2, and ped 77 at
// (50, 18). Firing, a direct cartridge hit, one held update and Tazer_Wire then produce a live
// wire for Tazer_RenderWire to draw. lookDown sets an overhead orthographic view with
// kPixelsPerUnit pixels per world unit, and litAround samples the framebuffer near world points.
constexpr int32_t kUnit = 4096;
constexpr float kPixelsPerUnit = 20.0f;

// glOrtho spans w / 20 by h / 20 units from the bottom-left corner, so world (10, 18) lands at
// pixel (200, 360) from the bottom. The ±100 depth range keeps points with small heights from
// being clipped.
void lookDown() {
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w / kPixelsPerUnit, 0, h / kPixelsPerUnit, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Whether any pixel of the 9 x 9 block around a world point is lit.
bool litAround(float x, float y) {
  // The row is flipped against the screen height, so gl_read is addressed from the top edge.
  // Starting 4 pixels up and left centres the 9 x 9 block on the point.
  const int px = int(x * kPixelsPerUnit), py = OS_ScreenGetHeight() - int(y * kPixelsPerUnit);
  const testkit::GlImage block = testkit::gl_read(px - 4, py - 4, 9, 9);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i)
      if (block.at(i, j).r > 40) return true;
  return false;
}

TEST(TaserGl, TheHookedWireAndItsArcShowBetweenPlayerAndPed) {
  testkit::TempDir dir("zoq-taser-gl");
  testkit::WeaponTablesData d;
  for (auto& r : d.weaponRecords) r[11] = 7;
  // 60 units is more than the 40 between player and ped, so the hook stays within reach.
  d.weaponRecords[kWeaponTaser][7] = 60 * kUnit;  // range
  d.weaponRecords[kWeaponTaser][11] = 2;
  d.weaponShared = {1, 2, 3};
  dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
  ASSERT_TRUE(Weapons_Init(dir.path().string()));

  Game& game = TheGame();
  game.peds.peds.clear();
  game.playerVehicle = -1;
  game.player = Player();
  game.player.pos[0] = 10 * kUnit;
  game.player.pos[1] = 18 * kUnit;
  game.player.pos[2] = 0;
  game.weapons.reset();
  game.weapons.create(2, kWeaponTaser, 0);
  game.weapons.currentSlot = 2;
  Pedestrians::Ped ped;
  ped.key = 77;
  ped.body.pos[0] = 50 * kUnit;
  ped.body.pos[1] = 18 * kUnit;
  game.peds.peds.push_back(ped);

  Weapon& taser = *game.weapons.current();
  // The order is needed: Fire launches the cartridge, the hit hooks ped 77, and the held update
  // makes the wire live. Only then does Tazer_Wire compute the wire and arc that RenderWire draws.
  Tazer_Fire(game, taser, true);
  ASSERT_TRUE(Tazer_CartridgeHitPed(game, 77, nullptr));
  Tazer_Update(game, taser, true);
  Tazer_Wire(game, taser);
  ASSERT_TRUE(taser.wireValid);

  lookDown();
  Tazer_RenderWire(taser);
  EXPECT_EQ(testkit::gl_errors(), "");
  const auto shots = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), shots / "taser_wire.png"));

  // x = 12, 30 and 48 sample the start, middle and end of the 40-unit span at y = 18. (30, 25) is
  // 7 units off the line.
  for (float x : {12.0f, 30.0f, 48.0f}) EXPECT_TRUE(litAround(x, 18.0f)) << x;
  EXPECT_FALSE(litAround(30.0f, 25.0f));
  EXPECT_FALSE(litAround(55.0f, 18.0f));  // the wire ends at the ped

  // Without a live wire nothing is drawn.
  Tazer_Wire(game, taser);
  lookDown();
  Tazer_RenderWire(taser);
  EXPECT_FALSE(litAround(30.0f, 18.0f));
  // A plain TEST has no fixture TearDown, so the shared scene is cleared here.
  game.peds.peds.clear();
  game.weapons.reset();
}

}  // namespace
