// NHBZOQ on damaged copies of a data folder: each file that starts the game
// missing, cut short, with a flipped byte, unreadable, or a folder in its
// place. The game never crashes, and a line on standard error names the file
// at fault and the reason beside the messages it always gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/wad_writer.h"
#include "testkit/world_bin_samples.h"
#include "testkit/world_bin_writer.h"

namespace {

namespace fs = std::filesystem;

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// The synthetic city with gameplay tables and a collision world.
testkit::DataFolder& cityFolder(testkit::DataFolder& folder) {
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  testkit::add_world_bin(folder, testkit::world_bin({testkit::world_sample_boxes_cell(70, 70)}));
  folder.write();
  return folder;
}

void flipByte(const fs::path& file, size_t at) {
  testkit::Bytes bytes = testkit::read_file(file);
  ASSERT_LT(at, bytes.size()) << file;
  bytes[at] ^= 0xFF;
  testkit::write_file(file, bytes);
}

// The byte of world.bin's record in rom.toc that holds its hash.
size_t worldBinHashAt(const fs::path& toc) {
  const testkit::Bytes bytes = testkit::read_file(toc);
  const uint32_t hash = testkit::wad_hash("world.bin");
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    uint32_t h = 0;
    std::memcpy(&h, &bytes[at], 4);
    if (h == hash) return at;
  }
  ADD_FAILURE() << "no world.bin in rom.toc";
  return 0;
}

enum class Damage { Missing, Truncated, Flipped, Unreadable, Folder };

const char* name(Damage d) {
  switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Truncated: return "truncated";
    case Damage::Flipped: return "flipped";
    case Damage::Unreadable: return "unreadable";
    case Damage::Folder: return "a folder";
  }
  return "";
}

void damage(const fs::path& file, Damage d, size_t flipAt) {
  switch (d) {
    case Damage::Missing: fs::remove(file); break;
    case Damage::Truncated: fs::resize_file(file, 7); break;  // shorter than any header or record
    case Damage::Flipped: flipByte(file, flipAt); break;
    case Damage::Unreadable: fs::permissions(file, fs::perms::none); break;
    case Damage::Folder:
      fs::remove(file);
      fs::create_directory(file);
      break;
  }
}

TEST(BadDataFolder, EachDamagedFileIsNamedWithItsReason) {
  struct File {
    const char* name;
    bool needed;                           // the game cannot start without it
    std::function<size_t(const fs::path&)> flipAt;  // a byte whose change the reader refuses
    const char* flippedReason;             // null: the bytes still read as data
  };
  const File files[] = {
      {"gameplay_tables.bin", true, [](const fs::path&) { return size_t(0); }, "invalid"},
      {"render_tables.bin", true, [](const fs::path&) { return size_t(0); }, "invalid"},
      {"game.pak", true, [](const fs::path&) { return size_t(19); }, "invalid"},  // the entry count's top byte
      {"rom.toc", false, worldBinHashAt, "invalid (no world.bin listed)"},
      {"rom.wad", false, [](const fs::path&) { return size_t(0); }, nullptr},
  };
  for (const File& f : files) {
    for (Damage d : {Damage::Missing, Damage::Truncated, Damage::Flipped, Damage::Unreadable, Damage::Folder}) {
      SCOPED_TRACE(std::string(f.name) + " " + name(d));
      testkit::DataFolder folder;
      cityFolder(folder);
      const fs::path file = folder.path() / f.name;
      damage(file, d, f.flipAt(file));

      testkit::TempDir out("zoq-bad-data");
      testkit::RunOptions o;
      o.env = {{"ZOQ_HEADLESS", "1"}};
      o.timeout = std::chrono::seconds(120);
      const testkit::RunResult r = testkit::run(
          testkit::without_file_privileges(
              {game(), "--data", folder.dir(), "--shot", (out / "shot.bmp").string(), "--frames", "1"}),
          o);
      ASSERT_FALSE(r.timed_out);
      ASSERT_EQ(r.signal, 0) << r.err;
      EXPECT_EQ(r.exit_code, f.needed ? 2 : 0) << r.err;

      std::string reason = name(d);
      if (d == Damage::Unreadable) reason = "unreadable (Permission denied)";
      if (d == Damage::Flipped) {
        if (!f.flippedReason) continue;
        reason = f.flippedReason;
      }
      EXPECT_NE(r.err.find(file.string() + ": " + reason), std::string::npos) << r.err;
      if (f.needed) { EXPECT_NE(r.err.find("Could not find the game files"), std::string::npos) << r.err; }
    }
  }
}

}  // namespace
