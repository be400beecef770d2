// The imported sibling-game characters in captured runs of the game: the
// Dizoda's own importer writes the wby folder from the synthetic sibling APK
// into the Enhancements folder, and with the third-person camera on the
// player is drawn as its 3D figure (green), standing and walking; an import
// without the cop's model keeps the sprites and says so. The frames are
// saved as build/mods/wby_*.png to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "base/progress.h"
#include "testkit/gl_city_run.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "wby/wby_archive.h"
#include "wby/wby_import.h"

namespace fs = std::filesystem;

namespace {

class NoEvents final : public dizoda::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

// The mods folder: the stand-in loader and Enhancements with the characters
// imported from the synthetic sibling APK.
struct ModsWithImport {
  testkit::TempDir mods{"zoq-mods"};
  fs::path enhancements = mods / "Enhancements";
  ModsWithImport() {
    const fs::path built = testkit::build_dir() / "mods";
    fs::copy_file(built / "testmods/modloader.dll", mods / "modloader.dll");
    fs::create_directories(enhancements);
    fs::copy_file(testkit::source_dir() / "mods/enhancements/mod.ini", enhancements / "mod.ini");
    fs::copy_file(built / "enhancements.dll", enhancements / "enhancements.dll");

    testkit::TempDir in("zoq-wby-apk");
    const fs::path apk =
        in.write("wby.apk", testkit::wby_sample_apk(testkit::wby_character_sample(), dizoda::kWadScrambleKey));
    NoEvents events;
    dizoda::ProgressReporter reporter(events);
    std::atomic<bool> cancel{false};
    const auto imported = dizoda::import_wby_characters(apk, enhancements / "wby", reporter, cancel);
    EXPECT_TRUE(imported) << imported.error().message();
  }
};

std::string rows_line(const fs::path& mods) {
  const std::string log = testkit::read_text(mods / "log.txt");
  const size_t at = log.find("loaded mod Enhancements; rows ");
  return at == std::string::npos ? log : log.substr(at, log.find('\n', at) - at);
}

TEST(WbyCharactersInTheGame, TheImportedPlayerStandsAndWalksIn3D) {
  ModsWithImport m;
  EXPECT_TRUE(fs::is_regular_file(m.enhancements / "wby/textures/female/female02_body.pvr"));
  const struct {
    const char* name;
    std::vector<std::string> extra;
  } runs[] = {{"wby_standing.png", testkit::city_third_person_start()},
              {"wby_walking.png", testkit::city_third_person_start({"--walk", "0", "1"})}};
  for (const auto& r : runs) {
    fs::remove(m.mods / "modsettings.txt");  // V switched the camera on and that was saved
    const testkit::CityRun run = testkit::run_city_with_mods(m.mods.path(), 60, r.extra);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_NE(rows_line(m.mods.path()).find("Imported WBY characters | 3D people in third person (WBY)"),
              std::string::npos)
        << rows_line(m.mods.path());
    ASSERT_EQ(run.last.width, 1280);
    testkit::save_png(run.last, testkit::build_dir() / "mods" / r.name);
    EXPECT_GT(testkit::wby_player_pixels(run.last), 500) << r.name;
  }
}

TEST(WbyCharactersInTheGame, AnIncompleteImportKeepsTheSprites) {
  ModsWithImport m;
  fs::remove(m.enhancements / "wby/models/cop.dff");
  const testkit::CityRun run = testkit::run_city_with_mods(m.mods.path(), 60, testkit::city_third_person_start());
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(
      rows_line(m.mods.path()).find("Imported WBY characters | WBY character import is incomplete; using sprites"),
      std::string::npos)
      << rows_line(m.mods.path());
  ASSERT_EQ(run.last.width, 1280);
  testkit::save_png(run.last, testkit::build_dir() / "mods" / "wby_incomplete.png");
  EXPECT_EQ(testkit::wby_player_pixels(run.last), 0);
}

}  // namespace
