// Trainer Kit in a captured run of the game through the stand-in loader:
// its rows in the log, and the spawn panel (F7) and the free camera's help
// panel (F8) in the last frame, saved under build/mods/ to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/gl_city_run.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

testkit::CityRun run_with_trainerkit(const char* keys) {
  testkit::TempDir mods("zoq-mods");
  const fs::path built = testkit::build_dir() / "mods";
  fs::copy_file(built / "testmods" / "modloader.dll", mods / "modloader.dll");
  mods.write("TrainerKit/mod.ini", testkit::read_text(testkit::source_dir() / "mods/trainerkit/mod.ini"));
  fs::copy_file(built / "trainerkit.dll", mods / "TrainerKit/trainerkit.dll");
  testkit::CityRun run = testkit::run_city_with_mods(mods.path(), 3, {"--keys", keys});
  const std::string log = testkit::read_text(mods / "log.txt");
  EXPECT_NE(log.find("loaded mod Trainer Kit; rows SPAWN | Spawn menu (F7) | VEHICLES | Repair vehicle"),
            std::string::npos)
      << log;
  return run;
}

// The share of pixels in a rectangle that are the panels' near-black body.
double dark_share(const testkit::GlImage& image, int x0, int y0, int x1, int y1) {
  int dark = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all) {
      const auto p = image.at(x, y);
      dark += p.r < 20 && p.g < 20 && p.b < 20;
    }
  return all ? double(dark) / all : 0;
}

TEST(TrainerKitInTheGame, SpawnPanelAndFreeCameraHelpAreDrawn) {
  const testkit::CityRun spawn = run_with_trainerkit("64");
  ASSERT_EQ(spawn.result.exit_code, 0) << spawn.result.err;
  ASSERT_EQ(spawn.last.width, 1280);
  testkit::save_png(spawn.last, testkit::build_dir() / "mods" / "trainerkit_spawn.png");
  // The panel is 628 px wide at the right, 12 px from the edge.
  EXPECT_GT(dark_share(spawn.last, 760, 75, 1200, 90), 0.9);
  EXPECT_LT(dark_share(spawn.last, 100, 300, 500, 320), 0.9);

  const testkit::CityRun cam = run_with_trainerkit("65");
  ASSERT_EQ(cam.result.exit_code, 0) << cam.result.err;
  testkit::save_png(cam.last, testkit::build_dir() / "mods" / "trainerkit_free_camera.png");
  EXPECT_GT(dark_share(cam.last, 450, 664, 1240, 670), 0.9);
}

}  // namespace
