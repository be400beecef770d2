// NHBZOQ as a whole program under the virtual display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// An empty data folder: the message on standard error, no message box (the
// run is headless, so it would block nobody) and exit code 2.
TEST(NhbzoqStart, EmptyDataFolderExits2WithTheMessage) {
  testkit::TempDir data("zoq-empty-data");
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(60);
  const testkit::RunResult r = testkit::run({game(), "--data", data.path().string()}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  const std::string message = "Could not find the game files.\n\nPut the files from your own copy of NHB: "
                              "Lantern Quarter in:\n" +
                              data.path().string() + "\n";
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// The processes of a run's group still alive (zombies, already dead, are
// not counted), after giving those just killed a moment to go.
std::vector<int> liveProcessesOfGroup(int group) {
  std::vector<int> live;
  for (int tries = 0; tries < 50; ++tries) {
    live.clear();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      char state = 0;
      int parent = 0, pgrp = 0;
      if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z') live.push_back(std::stoi(line));
    }
    if (live.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return live;
}

// Shown, the message waits in a box; a terminating signal still ends the
// process at once, and the box with it: no process of the game is left. SDL
// shows the box from a forked process, or through zenity where it can: a
// stand-in that just waits (20 s, its output closed) keeps that box up.
TEST(NhbzoqStart, ASignalEndsTheMissingFilesBox) {
  // The forked box is drawn with the X core fonts.
  TESTKIT_REQUIRE_TOOLS("/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz");
  testkit::TempDir data("zoq-empty-data");
  testkit::TempDir bin("zoq-box");
  const auto zenity = bin.write("zenity", "#!/bin/sh\nexec sleep 20 </dev/null >/dev/null 2>&1\n");
  std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  for (const bool withZenity : {false, true}) {
    for (int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << (withZenity ? ", zenity" : ", no zenity"));
      testkit::RunOptions o;
      o.env = {{"ZOQ_HEADLESS", "0"}, {"SDL_AUDIODRIVER", "dummy"}};
      if (withZenity) o.env["PATH"] = bin.path().string() + ":" + (path ? path : "/usr/bin:/bin");
      o.timeout = std::chrono::seconds(60);
      o.interrupt_after = std::chrono::milliseconds(1500);
      o.interrupt_after_err = "Could not find the game files.";
      o.interrupt_signal = sig;
      const testkit::RunResult r = testkit::run({game(), "--data", data.path().string()}, o);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, sig) << r.exit_code << "\n" << r.err;
      const std::vector<int> left = liveProcessesOfGroup(r.pid);
      EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << left[0];
      kill(-r.pid, SIGKILL);
    }
  }
}

// The minimal folder: every optional loader reports its missing file once,
// in loading order; the game then runs its loop until the window is closed
// (SDL turns SIGINT into the same quit event) and ends with 0.
TEST(NhbzoqStart, MinimalFolderLoadsRunsAndEndsWhenTheWindowCloses) {
  testkit::DataFolder folder;
  testkit::MinimalGameFolder().addTo(folder).write();
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  o.interrupt_after_err = "weather_tables.bin";
  o.interrupt_after = std::chrono::seconds(3);
  const testkit::RunResult r = testkit::run({game(), "--data", folder.dir()}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  // Beside the loaders' own lines, the file at fault for each archive entry
  // that did not load.
  const std::string toc = folder.dir() + "/rom.toc: invalid";
  // After loading the new game's first mission goes on without its
  // sequence files, one line each for as far as it got.
  const std::string weather = "weather_tables.bin missing or invalid: the weather does not change "
                              "(port the game again with the Dizoda)\n";
  const size_t loadersEnd = r.err.find(weather);
  ASSERT_NE(loadersEnd, std::string::npos) << r.err;
  std::istringstream after(r.err.substr(loadersEnd + weather.size()));
  for (std::string line; std::getline(after, line);)
    EXPECT_TRUE(line.starts_with("sequence CSS_") && line.ends_with(".seq not found")) << line;
  EXPECT_EQ(r.err.substr(0, loadersEnd + weather.size()),
            "loading artwork incomplete: SS_Loading / loading background unavailable\n" + toc +
                " (no timecycle.dat listed)\n"
            "game fonts or font_tables.bin missing: no HUD text\n"
            "save_tables.bin missing or invalid: port the game again with the Dizoda\n"
            "sequence image tables missing: no comic cutscenes\n"
            + toc + " (no SS_Hud.bin listed): pause-screen artwork unavailable\n" + toc +
                " (no SS_AlwaysLoaded.bin listed): no radar HUD\n"
            "prop definitions not found: no street furniture\n"
            "world.bin not found: no collision\n" +
                toc + " (no world.bin listed)\n"
            "ped sprites not found\n"
            "restart_tables.bin missing: hospital restarts need the game ported again with the Dizoda\n"
            "ai.bin not found: no traffic\n"
            "sound_tables.bin / resbnk.bin invalid or no audio device: no sound effects "
            "(port the game again with the Dizoda)\n"
            "radio_tables.bin / SS_Radio missing or invalid: port the game again with the Dizoda\n"
            "driving_props.bin missing or invalid: traffic rejoining needs the game ported again with the Dizoda\n"
            "navigation_tables.bin missing or invalid: no traffic (port the game again with the Dizoda)\n"
            "pedinfo.bin missing or invalid: no pedestrians\n"
            "weapon_tables.bin missing or invalid: no weapons or blast health damage "
            "(port the game again with the Dizoda)\n"
            "shard_tables.bin missing or invalid: death fades to black (port the game again with the Dizoda)\n"
            "wanted_tables.bin missing or invalid: no wanted level (port the game again with the Dizoda)\n"
            "marker_tables.bin missing or invalid: markers are white (port the game again with the Dizoda)\n"
            "garages.dat missing: no garages\n"
            "weather_tables.bin missing or invalid: the weather does not change "
            "(port the game again with the Dizoda)\n");
}

// Gameplay tables that do not read stop the start at once: no other loader
// runs, and the missing game files are reported.
TEST(NhbzoqStart, BadGameplayTablesStopLoading) {
  testkit::DataFolder folder;
  testkit::MinimalGameFolder().addTo(folder);
  folder.loose("gameplay_tables.bin", "not the tables");
  folder.write();
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(60);
  const testkit::RunResult r = testkit::run({game(), "--data", folder.dir()}, o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "loading artwork incomplete: SS_Loading / loading background unavailable\n"
            "gameplay_tables.bin missing or invalid: port the game again with the Dizoda\n" +
                folder.dir() + "/gameplay_tables.bin: invalid\n"
            "Could not find the game files.\n\nPut the files from your own copy of NHB: Lantern Quarter in:\n" +
                folder.dir() + "\n");
}

// Started in the synthetic city, loading streams the blocks around the
// start point through the world renderer before the loop runs.
TEST(NhbzoqStart, CityBlocksStreamAroundTheStartPoint) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  const auto centre = testkit::SyntheticCity::blockCentre(0, 0);
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  o.interrupt_after_err = "weather_tables.bin";
  o.interrupt_after = std::chrono::seconds(2);
  const testkit::RunResult r = testkit::run(
      {game(), "--data", folder.dir(), "--pos", std::to_string(centre[0]), std::to_string(centre[1])}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("Could not find"), std::string::npos) << r.err;
}

}  // namespace
