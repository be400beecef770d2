// The test mod in a captured run of the game: the stand-in loader, itself a
// plug-in, loads it, and what it draws through the helpers in the HUD pass
// is in the last frame (saved as build/mods/testmod_hud.png to look at).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testkit/gl_city_run.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(ModInTheGame, TheTestModDrawsItsHudThroughTheLoader) {
  testkit::TempDir mods("zoq-mods");
  const fs::path built = testkit::build_dir() / "mods" / "testmods";
  fs::copy_file(built / "modloader.dll", mods / "modloader.dll");
  mods.write("TestMod/mod.ini", "name = Test Mod\r\ndll = testmod.dll\r\n");
  fs::copy_file(built / "testmod.dll", mods / "TestMod/testmod.dll");

  const testkit::CityRun run = testkit::run_city_with_mods(mods.path(), 5);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string log = testkit::read_text(mods / "log.txt");
  for (const char* line : {"loaded mod Test Mod", "loaded plugin modloader.dll", "Test Mod: tick at frame",
                           "Test Mod: shutdown"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;

  ASSERT_EQ(run.last.width, 1280);
  testkit::save_png(run.last, testkit::build_dir() / "mods" / "testmod_hud.png");
  const testkit::Rgba green{0x20, 0xC0, 0x20, 255};
  // The disc: its centre and whole row ends are green, its bounding box's
  // corners and the half-covered pixel beside a row are not.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 24}, {21, 10}, {26, 10}, {11, 23}, {36, 26}})
    EXPECT_EQ(run.last.at(x, y), green) << x << "," << y;
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {37, 10}, {10, 37}, {37, 37}, {20, 10}})
    EXPECT_NE(run.last.at(x, y), green) << x << "," << y;
}

}  // namespace
