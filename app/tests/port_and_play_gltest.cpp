// The whole chain, end to end: the Dizoda ports a synthetic game APK (the
// synthetic city's files as its assets) with the synthetic sibling APK and
// both premade mods, and the installed game starts headless on the result
// with the test stand-in mod loader beside the mods. It plays a scripted run
// at four hours of the day: V switches the enhancements mod's third-person
// camera on and the player runs north, drawn as the imported 3D figure. The
// last frame of each run is saved as build/app/port_and_play_<hour>.png to
// look at.
//
// The game library in the APK is the arm64 fixture, whose tables are byte
// patterns rather than the game's values; the ported table files are
// therefore swapped for the synthetic city's before the game starts (those
// the city lacks are left out, which the game reports and plays on without).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "final_event.h"
#include "lib/payload.h"
#include "lib/port_job.h"
#include "tables/extract_tables.h"
#include "testkit/apk_builder.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_city_run.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "wby/wby_archive.h"

using namespace dizoda;
namespace fs = std::filesystem;

namespace {

// The synthetic city as a data folder.
std::unique_ptr<testkit::DataFolder> city() {
  auto folder = std::make_unique<testkit::DataFolder>();
  testkit::SyntheticCity().addTo(*folder);
  folder->loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder->write();
  return folder;
}

bool is_table_file(const fs::path& rel) {
  for (const auto& w : TABLE_WRITERS)
    if (rel == fs::path(w.file_name)) return true;
  return false;
}

// The game's APK: the fixture library and every file of the city but its
// tables, which a port makes from the library.
testkit::Bytes game_apk(const fs::path& data) {
  auto apk = testkit::ApkBuilder::game().library(
      testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so"));
  for (const char* stand_in : {"game.pak", "rom.wad", "rom.toc", "sub/folder/file.bin"})
    apk.remove(std::string("assets/") + stand_in);
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    const fs::path rel = fs::relative(e.path(), data);
    if (!e.is_regular_file() || is_table_file(rel)) continue;
    const testkit::Bytes bytes = testkit::read_file(e.path());
    apk.asset(rel.generic_string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return apk.bytes();
}

// The city's table files in the place of the ported ones.
void use_city_tables(const fs::path& data, const fs::path& installed) {
  for (const auto& w : TABLE_WRITERS) {
    const fs::path from = data / w.file_name, to = installed / w.file_name;
    fs::remove(to);
    if (fs::exists(from)) fs::copy_file(from, to);
  }
}

TEST(PortAndPlay, ThePortedGameRunsWithBothModsAndTheImportedCharacters) {
  testkit::TempDir dir("zoq-port-and-play");
  const auto data = city();
  const fs::path apk = dir.write("in/nhb.apk", game_apk(data->path()));
  const fs::path wby =
      dir.write("in/wby.apk", testkit::wby_sample_apk(testkit::wby_character_sample(), kWadScrambleKey));

  const fs::path target = dir / "games/NHB";
  PortRequest request{.folder = target.string(),
                      .apk = apk.string(),
                      .mods = std::vector<std::string>{"Enhancements", "TrainerKit"},
                      .wby_apk = wby.string(),
                      .cancel = std::make_shared<std::atomic<bool>>(false),
                      .with_modkit = true,
                      .shortcut = false};
  FinalEvent events;
  Porting porting;
  porting.running = true;
  run_port_job(std::move(request), PortApp{events, porting, embedded_payload()});
  ASSERT_TRUE(events.last.starts_with(std::string(kFinishedEventName))) << events.last;
  ASSERT_TRUE(fs::is_regular_file(target / "mods/Enhancements/wby/source.txt"));
  ASSERT_TRUE(fs::is_regular_file(target / "mods/TrainerKit/trainerkit.dll"));
  EXPECT_EQ(testkit::read_file(target / "data/game.pak"), testkit::read_file(data->path() / "game.pak"));

  use_city_tables(data->path(), target / "data");
  fs::copy_file(testkit::build_dir() / "mods/testmods/modloader.dll", target / "mods/modloader.dll");

  for (const char* hour : {"1", "7", "13", "19.75"}) {
    fs::remove(target / "mods/modsettings.txt");  // each run switches the camera on with V
    fs::remove(target / "mods/log.txt");
    const fs::path shot = dir / "shot.bmp";
    std::vector<std::string> argv = {(target / "NHBZOQ.exe").string(), "--hour", hour};
    for (const std::string& a : testkit::city_third_person_start({"--walk", "0", "1"})) argv.push_back(a);
    argv.insert(argv.end(), {"--frames", "60", "--shot", shot.string()});
    const auto game =
        testkit::run(argv, {.cwd = target, .env = {{"ZOQ_HEADLESS", "1"}}, .timeout = std::chrono::seconds(120)});
    ASSERT_FALSE(game.timed_out) << hour;
    ASSERT_EQ(game.exit_code, 0) << hour << "\n" << game.err;

    const std::string log = testkit::read_text(target / "mods/log.txt");
    for (const char* line : {"loaded plugin modloader.dll", "loaded mod Enhancements; rows THIRD-PERSON CAMERA",
                             "HANDHELD LIGHTING | Handheld lighting",
                             "Imported WBY characters | 3D people in third person (WBY)", "loaded mod Trainer Kit"})
      EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_NE(testkit::read_text(target / "mods/modsettings.txt").find("Enhancements\tthird_person.enabled\t1"),
              std::string::npos);

    const testkit::GlImage last = testkit::load_picture(shot);
    ASSERT_EQ(last.width, 1280) << hour;
    testkit::save_png(last, testkit::build_dir() / "app" / (std::string("port_and_play_") + hour + ".png"));
    EXPECT_GT(testkit::wby_player_pixels(last), 500) << hour;
  }
}

}  // namespace
