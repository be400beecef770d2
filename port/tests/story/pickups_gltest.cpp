// Pickups drawn from a small data folder whose pickup sprite table points
// into a white sheet: a live pickup pulses in grey, a fading one is fainter,
// a taken one that has faded is gone; frames under build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "engine/pak.h"
#include "game/game.h"
#include "story/pickups.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/texture_writer.h"
#include "world/worldrenderer.h"

namespace {

constexpr int32_t U = 4096;
constexpr uint16_t kTable = 1, kSheet = 2;

class PickupFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::PakWriter pak;
    pak.add_directory({{uint32_t(PakSlot::PickupSprites), kTable}});
    // Sprite i: an 8 x 16 cell of the white sheet (half as wide as high).
    std::vector<std::array<uint16_t, 4>> rects;
    for (int i = 0; i < 41; ++i) rects.push_back({uint16_t(8 * (i % 8)), 0, 8, 16});
    pak.add(testkit::sprite_table(kSheet, rects));
    pak.add(testkit::texture_entry(64, 16, testkit::kTexturePng,
                                   testkit::rgba_png(64, 16, testkit::Bytes(64 * 16 * 4, 255))));
    folder.loose("render_tables.bin", testkit::render_tables_bin({}));
    testkit::add_pak(folder, std::move(pak));
    folder.write();
    opened_ = Assets_Open(folder.dir());
  }

  void SetUp() override {
    ASSERT_TRUE(opened_);
    game.pickups.reset();
    glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Looking straight down on the origin; the camera's up is +y.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -4.5, 4.5, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera.right[0] = 1, camera.right[1] = 0, camera.right[2] = 0;
    camera.up[0] = 0, camera.up[1] = 1, camera.up[2] = 0;
  }
  void TearDown() override { game.pickups.reset(); }

  static testkit::Rgba at(const testkit::GlImage& image, float x, float y) {
    return image.at(int((x + 8) / 16 * float(image.width)), int((4.5f - y) / 9 * float(image.height)));
  }

  static inline bool opened_ = false;
  Game& game = TheGame();
  WorldCamera camera;
};

TEST_F(PickupFrames, LivePickupsPulseAndFadingOnesAreFainter) {
  const int32_t live[3] = {-4 * U, 0, 0};
  const int32_t fading[3] = {0, 0, 0};
  const int32_t gone[3] = {4 * U, 0, 0};
  game.pickups.add(1, live, 0, -1);
  Pickups::Pickup* f = game.pickups.add(2, fading, 0, -1);
  f->state = Pickups::kLeaving;
  f->fade = 11;
  game.pickups.add(3, gone, 0, -1)->state = Pickups::kLeaving;  // fade 0: nothing left to draw
  game.tickCount = 21;  // bit 4 set: L = 46 - 21 = 25, grey 200
  game.pickups.render(game, camera);
  const testkit::GlImage image = testkit::gl_read_screen();
  EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / "pickups.png"));

  const testkit::Rgba l = at(image, -4, 0);
  EXPECT_NEAR(l.r, 200, 2);
  EXPECT_EQ(l.r, l.b);
  // Half-width 0.75 units by the sprite's 8 x 16: beside it is black.
  EXPECT_EQ(at(image, -4 + 1.0f, 0).r, 0);
  EXPECT_NEAR(at(image, -4 + 0.6f, 1.3f).r, 200, 2);
  // Alpha 164 of 255 over black: 248 × 164 / 255.
  EXPECT_NEAR(at(image, 0, 0).r, 159, 2);
  EXPECT_EQ(at(image, 4, 0).r, 0);
  EXPECT_EQ(testkit::gl_errors(), "");
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_EQ(depthWrites, GL_TRUE);  // the drawing state is restored
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

}  // namespace
