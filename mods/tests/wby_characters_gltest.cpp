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
#include "testkit/synthetic_city.h"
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

// Pixels of the player's green texture (4-bit (3, 12, 3)) as the game's
// lights shade it: green well above red and blue. The city has no such
// colour: its grass is (60, 140, 60) at most.
int player_pixels(const testkit::GlImage& image) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const testkit::Rgba p = image.at(x, y);
      n += p.g >= 3 * p.r && p.g >= 3 * p.b && p.g >= 60;
    }
  return n;
}

// On the grass north of the centre, in the open, with V pressed on the
// second frame to switch the third-person camera on. A UI script also has
// every frame drawn, so the camera eases out as it does in play.
std::vector<std::string> on_the_grass(std::vector<std::string> more = {}) {
  const auto at = testkit::SyntheticCity::blockCentre(0, 1);
  std::vector<std::string> args = {"--pos", std::to_string(at[0]), std::to_string(at[1]), "--ui", "1:key=25"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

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
  } runs[] = {{"wby_standing.png", on_the_grass()}, {"wby_walking.png", on_the_grass({"--walk", "0", "1"})}};
  for (const auto& r : runs) {
    fs::remove(m.mods / "modsettings.txt");  // V switched the camera on and that was saved
    const testkit::CityRun run = testkit::run_city_with_mods(m.mods.path(), 60, r.extra);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_NE(rows_line(m.mods.path()).find("Imported WBY characters | 3D people in third person (WBY)"), std::string::npos)
        << rows_line(m.mods.path());
    ASSERT_EQ(run.last.width, 1280);
    testkit::save_png(run.last, testkit::build_dir() / "mods" / r.name);
    EXPECT_GT(player_pixels(run.last), 500) << r.name;
  }
}

TEST(WbyCharactersInTheGame, AnIncompleteImportKeepsTheSprites) {
  ModsWithImport m;
  fs::remove(m.enhancements / "wby/models/cop.dff");
  const testkit::CityRun run = testkit::run_city_with_mods(m.mods.path(), 60, on_the_grass());
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(rows_line(m.mods.path()).find("Imported WBY characters | WBY character import is incomplete; using sprites"),
            std::string::npos)
      << rows_line(m.mods.path());
  ASSERT_EQ(run.last.width, 1280);
  testkit::save_png(run.last, testkit::build_dir() / "mods" / "wby_incomplete.png");
  EXPECT_EQ(player_pixels(run.last), 0);
}

}  // namespace
