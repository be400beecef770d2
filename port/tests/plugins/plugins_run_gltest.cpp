// The game started on the synthetic city with a mods folder: the plug-ins
// load at the end of loading, tick with the game and shut down with it.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(PluginsInTheGame, CaptureRunLoadsTicksAndShutsDownThePlugins) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir mods("zoq-mods");
  for (const char* name : {"a.dll", "refuse.dll"})
    fs::copy_file(testkit::build_dir() / "port" / "testplugins" / name, mods / name);
  testkit::TempDir out("zoq-plugins-run");

  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  const std::string game = (testkit::build_dir() / "port" / "NHBZOQ").string();
  const testkit::RunResult r = testkit::run({game, "--data", folder.dir(), "--mods", mods.path().string(),
                                             "--trace", "--frames", "5", "--shot", (out / "last.bmp").string()},
                                            o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string dir = mods.path().string() + "/";
  const std::string expected = "init a in " + dir + "\nloaded plugin a.dll\ninit refuse in " + dir +
                               "\nrefuse.dll refused to load (-3)\ntick a\nshutdown a\n";
  EXPECT_EQ(testkit::read_text(mods / "log.txt"), expected);
  std::string mirrored;
  for (size_t start = 0, nl; (nl = expected.find('\n', start)) != std::string::npos; start = nl + 1)
    mirrored += "plugins: " + expected.substr(start, nl - start + 1);
  std::string printed;
  for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    if (r.out.compare(start, 9, "plugins: ") == 0) printed += r.out.substr(start, nl - start + 1);
  }
  EXPECT_EQ(printed, mirrored) << r.out;
}

// A plug-in with every hook in a captured run: the game's loop calls its
// frame, HUD, tick and character hooks, and what it draws in the HUD pass,
// clipped by its clip rectangle, is in the last frame.
TEST(PluginsInTheGame, HooksRunInTheGameLoopAndTheHudDrawingShows) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir mods("zoq-mods");
  fs::copy_file(testkit::build_dir() / "port" / "testplugins" / "hooks.dll", mods / "hooks.dll");
  testkit::TempDir out("zoq-plugins-run");

  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  const std::string game = (testkit::build_dir() / "port" / "NHBZOQ").string();
  const fs::path shot = out / "last.bmp";
  const testkit::RunResult r = testkit::run(
      {game, "--data", folder.dir(), "--mods", mods.path().string(), "--frames", "5", "--shot", shot.string()}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string log = testkit::read_text(mods / "log.txt");
  for (const char* line : {"first frame 1280x720\n", "first hud\n", "first tick\n", "first character\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;

  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(shot.string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  const std::vector<unsigned char> rgba(pixels, pixels + size_t(w) * h * 4);
  stbi_image_free(pixels);
  ASSERT_EQ(w, 1280);
  const auto at = [&](int x, int y) {
    const unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(8, 8), (std::vector<int>{255, 0, 255}));
  EXPECT_EQ(at(23, 23), (std::vector<int>{255, 0, 255}));
  EXPECT_NE(at(24, 16), (std::vector<int>{255, 0, 255}));  // beyond the clip
  EXPECT_NE(at(16, 28), (std::vector<int>{255, 0, 255}));
}

}  // namespace
