// The game started on the synthetic city with a mods folder: the plug-ins
// load at the end of loading, tick with the game and shut down with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/gl_city_run.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(PluginsInTheGame, CaptureRunLoadsTicksAndShutsDownThePlugins) {
  testkit::TempDir mods("zoq-mods");
  for (const char* name : {"a.dll", "refuse.dll"})
    fs::copy_file(testkit::build_dir() / "port" / "testplugins" / name, mods / name);

  const testkit::RunResult r = testkit::run_city_with_mods(mods.path(), 5, {"--trace"}).result;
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
  testkit::TempDir mods("zoq-mods");
  fs::copy_file(testkit::build_dir() / "port" / "testplugins" / "hooks.dll", mods / "hooks.dll");

  const testkit::CityRun run = testkit::run_city_with_mods(mods.path(), 5);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string log = testkit::read_text(mods / "log.txt");
  for (const char* line : {"first frame 1280x720\n", "first hud\n", "first tick\n", "first character\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;

  ASSERT_EQ(run.last.width, 1280);
  const testkit::Rgba magenta{255, 0, 255, 255};
  EXPECT_EQ(run.last.at(8, 8), magenta);
  EXPECT_EQ(run.last.at(23, 23), magenta);
  EXPECT_NE(run.last.at(24, 16), magenta);  // beyond the clip
  EXPECT_NE(run.last.at(16, 28), magenta);
}

}  // namespace
