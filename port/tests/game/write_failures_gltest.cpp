// NHBZOQ's writers on a disk that takes no more bytes (every file is limited
// to 0 bytes, so each write fails as on a full disk): a picture or texture
// that cannot be written leaves the old file as it was and no partial file,
// says on standard error which file and why, and the tool exits with its
// failure code. A save under a file-size limit that nobody told the game to
// ignore fails the same way, and the game goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../engine/assets_folder.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/nonregular_files.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace {

namespace fs = std::filesystem;

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

testkit::RunResult runOnFullDisk(const std::vector<std::string>& args) {
  std::vector<std::string> argv{game()};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  return testkit::run(testkit::with_file_size_limit(argv, 0), o);
}

const std::string kOld = "the old picture";

void expectSaid(const testkit::RunResult& r, const fs::path& file) {
  EXPECT_NE(r.err.find("Could not write " + file.string() + ": File too large\n"), std::string::npos) << r.err;
}

TEST(WritesOnAFullDisk, LoadingShotKeepsTheOldPictureAndExits3) {
  testkit::TempDir out("zoq-full-loading");
  const fs::path bmp = out.write("shot.bmp", kOld);
  const testkit::RunResult r = runOnFullDisk({"--data", out.path().string(), "--loading-shot", bmp.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  expectSaid(r, bmp);
  EXPECT_EQ(testkit::tree(out.path()), std::vector<std::string>{"shot.bmp"});
  EXPECT_EQ(testkit::read_file(bmp), testkit::Bytes(kOld.begin(), kOld.end()));
}

TEST(WritesOnAFullDisk, ExportedTexturesAreNotCountedAndLeaveNoFiles) {
  testkit::DataFolder folder;
  assets_folder::build(folder);
  testkit::TempDir out("zoq-full-export");
  const fs::path old = out.write("3.png", kOld);
  const testkit::RunResult r = runOnFullDisk({"--data", folder.dir(), "--export-textures", out.path().string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_TRUE(r.out.ends_with("\nExported 0 textures to " + out.path().string() + "\n")) << r.out;
  expectSaid(r, old);
  expectSaid(r, out / "5.png");
  EXPECT_EQ(testkit::tree(out.path()), std::vector<std::string>{"3.png"});
  EXPECT_EQ(testkit::read_file(old), testkit::Bytes(kOld.begin(), kOld.end()));
}

// The final shot, the periodic shots and the JPG frames of one harness run.
TEST(WritesOnAFullDisk, CaptureHarnessNamesEachPictureAndExits3) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir out("zoq-full-shot");
  const fs::path bmp = out.write("shot.bmp", kOld);
  const fs::path frames = out / "frames";
  fs::create_directory(frames);
  const fs::path oldFrame = out.write("frames/000001.jpg", kOld);
  const testkit::RunResult r = runOnFullDisk({"--data", folder.dir(), "--shot", bmp.string(), "--frames", "2",
                                              "--shot-every", "1", "--capture", frames.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  for (const fs::path& file : {bmp, out / "shot.bmp_0.bmp", out / "shot.bmp_1.bmp", frames / "000000.jpg", oldFrame})
    expectSaid(r, file);
  EXPECT_EQ(testkit::tree(out.path()), (std::vector<std::string>{"frames", "frames/000001.jpg", "shot.bmp"}));
  EXPECT_EQ(testkit::read_file(bmp), testkit::Bytes(kOld.begin(), kOld.end()));
  EXPECT_EQ(testkit::read_file(oldFrame), testkit::Bytes(kOld.begin(), kOld.end()));
}

// The safehouse visit of a loaded game, run under `prlimit --fsize=3000`
// alone (the limit's signal left at its default): a loaded save with the
// first mission passed starts at the safehouse door; the player walks out,
// then (D held) back in, and the 3,504-byte save fails past 3,000 bytes.
// The game says so, keeps the older save and runs on until its window is
// closed.
TEST(WritesOnAFullDisk, ASaveUnderAFileSizeLimitSaysSoAndTheGameGoesOn) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  testkit::add_world_bin(folder, testkit::world_bin_flat(76, 49, 78, 51));
  folder.write();
  // The saves folder lies beside the executable.
  testkit::TempDir install("zoq-fsize-save");
  fs::copy_file(game(), install / "NHBZOQ");
  const fs::path saves = install / "saves";
  fs::create_directory(saves);
  OS_SetDocumentsRoot(saves.string());
  SaveGame older;
  older.init(install.path().string());
  older.setMissionPassed(37, SaveGame::kPassed);
  older.setBit(SaveGame::kSafehouseWord, 0, true);
  ASSERT_TRUE(older.saveCurrent(TheGame(), 0, false, false));
  OS_SetDocumentsRoot("saves");
  const std::vector<uint8_t> olderBytes = testkit::read_file(saves / "savegame0");

  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  o.interrupt_after_err = "could not be written";
  o.interrupt_after = std::chrono::seconds(2);
  const testkit::RunResult r = testkit::run({"prlimit", "--fsize=3000", "--", (install / "NHBZOQ").string(),
                                             "--data", folder.dir(), "--newgame", "--walk", "1", "0"},
                                            o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("savegame0 could not be written (File too large): the older save stays\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(testkit::read_file(saves / "savegame0"), olderBytes);
  EXPECT_FALSE(fs::exists(saves / "savegame0.tmp"));
}

}  // namespace
