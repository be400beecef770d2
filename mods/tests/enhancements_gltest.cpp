// The enhancements mod in a captured run of the game on the synthetic city,
// with the third-person camera and mouse aiming switched on in its saved
// settings: the real host's slots take the camera and the aim for 30
// frames and get them back at shutdown (the last frame is saved as
// build/mods/enhancements_camera.png to look at).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/gl_city_run.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(EnhancementsInTheGame, RunsWithTheCameraAndAimingOn) {
  testkit::TempDir mods("zoq-mods");
  const fs::path built = testkit::build_dir() / "mods";
  fs::copy_file(built / "testmods/modloader.dll", mods / "modloader.dll");
  fs::create_directories(mods / "Enhancements");
  fs::copy_file(testkit::source_dir() / "mods/enhancements/mod.ini", mods / "Enhancements/mod.ini");
  fs::copy_file(built / "enhancements.dll", mods / "Enhancements/enhancements.dll");
  mods.write("modsettings.txt", "Enhancements\tthird_person.enabled\t1\nEnhancements\tpc_aiming\t1\n");

  const testkit::CityRun run = testkit::run_city_with_mods(mods.path(), 30);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string log = testkit::read_text(mods / "log.txt");
  EXPECT_NE(log.find("loaded mod Enhancements; rows THIRD-PERSON CAMERA | Third-person camera (V)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
  ASSERT_EQ(run.last.width, 1280);
  testkit::save_png(run.last, built / "enhancements_camera.png");
  // Nothing changed in the menu, so nothing was written.
  EXPECT_EQ(testkit::read_text(mods / "modsettings.txt"),
            "Enhancements\tthird_person.enabled\t1\nEnhancements\tpc_aiming\t1\n");
}

}  // namespace
