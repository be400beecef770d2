// The test mod in a captured run of the game: the stand-in loader, itself a
// plug-in, loads it, and what it draws through the helpers in the HUD pass
// is in the last frame (saved as build/mods/testmod_hud.png to look at).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/game_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(ModInTheGame, TheTestModDrawsItsHudThroughTheLoader) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir mods("zoq-mods");
  const fs::path built = testkit::build_dir() / "mods" / "testmods";
  fs::copy_file(built / "modloader.dll", mods / "modloader.dll");
  mods.write("TestMod/mod.ini", "name = Test Mod\r\ndll = testmod.dll\r\n");
  fs::copy_file(built / "testmod.dll", mods / "TestMod/testmod.dll");
  testkit::TempDir out("zoq-mod-run");

  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  const std::string game = (testkit::build_dir() / "port" / "NHBZOQ").string();
  const fs::path shot = out / "last.bmp";
  const testkit::RunResult r = testkit::run(
      {game, "--data", folder.dir(), "--mods", mods.path().string(), "--frames", "5", "--shot", shot.string()}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string log = testkit::read_text(mods / "log.txt");
  for (const char* line : {"loaded mod Test Mod", "loaded plugin modloader.dll", "Test Mod: tick at frame",
                           "Test Mod: shutdown"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;

  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(shot.string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  testkit::GlImage image;
  image.width = w;
  image.height = h;
  image.rgba.assign(pixels, pixels + size_t(w) * h * 4);
  stbi_image_free(pixels);
  testkit::save_png(image, testkit::build_dir() / "mods" / "testmod_hud.png");
  const auto at = [&](int x, int y) {
    const unsigned char* p = &image.rgba[(size_t(y) * w + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> green{0x20, 0xC0, 0x20};
  // The disc: its centre and whole row ends are green, its bounding box's
  // corners are not.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 24}, {21, 10}, {26, 10}, {11, 23}, {36, 26}})
    EXPECT_EQ(at(x, y), green) << x << "," << y;
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {37, 10}, {10, 37}, {37, 37}, {20, 10}})
    EXPECT_NE(at(x, y), green) << x << "," << y;
}

}  // namespace
