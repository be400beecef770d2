// The scope model over the scope's view: read once through game.pak's
// weapon-model list and drawn flat at the aim point, turned with the player.
// Seen here from straight above with 40 pixels per unit around the aim.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "combat/sniper.h"
#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/vehicle_mesh_writer.h"

using testkit::Rgba;

namespace {

constexpr float kPixelsPerUnit = 40.0f;
constexpr float kAimX = 10.0f, kAimY = 6.0f;

// The view centred on the aim point, looking down from above the scope.
void lookDownOnAim() {
  const float w = float(OS_ScreenGetWidth()) / kPixelsPerUnit / 2, h = float(OS_ScreenGetHeight()) / kPixelsPerUnit / 2;
  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(kAimX - w, kAimX + w, kAimY - h, kAimY + h, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool lit(int x, int y) {
  const Rgba c = testkit::gl_read_pixel(x, y);
  return c.r > 100 || c.g > 100;
}

TEST(SniperScopeGl, TheScopeModelIsDrawnAtTheAimPointTurnedWithThePlayer) {
  // Directory slot 22 names the list (entry 1), whose u16 at byte 10 names
  // the model (entry 2): the 2 x 4 unit box of the car mesh.
  testkit::PakWriter pak;
  pak.add_directory({{22, 1}});
  testkit::Bytes list(12, 0);
  list[10] = 2;
  pak.add(list);
  pak.add(testkit::VehicleMesh().writer().bytes());
  testkit::DataFolder folder;
  folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  testkit::add_pak(folder, std::move(pak));
  folder.write();
  ASSERT_TRUE(Assets_Open(folder.dir()));

  SniperScope scope;
  scope.active = 1;
  scope.aim[0] = int32_t(kAimX * 4096);
  scope.aim[1] = int32_t(kAimY * 4096);
  scope.height = SniperScope::kHeight;
  scope.heading = 0x4000;  // a quarter turn: the box's long side lies along x

  lookDownOnAim();
  glColor4f(1, 1, 1, 1);
  scope.renderScope(1280, 720);
  EXPECT_EQ(testkit::gl_errors(), "");
  const auto shots = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), shots / "sniper_scope_model.png"));

  // Scale 1280 x 0.155 / 720 = 0.2756: the box becomes 0.55 x 1.1 units,
  // 22 x 44 pixels, long along x after the quarter turn.
  const int cx = OS_ScreenGetWidth() / 2, cy = OS_ScreenGetHeight() / 2;
  EXPECT_TRUE(lit(cx, cy));
  EXPECT_TRUE(lit(cx + 18, cy));
  EXPECT_FALSE(lit(cx, cy + 18));
  EXPECT_FALSE(lit(cx + 30, cy));

  // Nothing at a zero height.
  lookDownOnAim();
  scope.renderScope(1280, 0);
  EXPECT_FALSE(lit(cx, cy));
}

}  // namespace
