/*
 * Tests GameFs, which serves game data by name from loose files in a data folder or from its
 * archive. `isNonWad(name, strict)` decides whether a name may be served loose. A name that
 * qualifies is looked up in an index of the folder built by `open`, ignoring case and treating a
 * backslash as '/'. If no loose file matches, it falls back to the archive. A name that does not
 * qualify goes only to the archive, as spelled. Reopening rebuilds the index, and a loose file
 * that vanishes after `open` fails its read instead of falling back.
 */
#include "engine/gamefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/datafile.h"
#include "testkit/data_folder.h"

namespace fs = std::filesystem;
using testkit::DataFolder;
using Bytes = std::vector<uint8_t>;

namespace {

// Folds failure into nullopt so each case compares what was served, or its absence, in one value.
std::optional<std::string> read(GameFs& gfs, const std::string& name) {
  Bytes out;
  if (!gfs.read(name, out)) return std::nullopt;
  return std::string(out.begin(), out.end());
}

// One data folder where most names exist both loose and in the archive, with
// different contents, so every read shows where it was served from.
DataFolder& game_folder(DataFolder& d) {
  // SS_Radar.bin exists only loose. The 20x20 name differs in case from its archive entry.
  d.loose("e_main.tbq", "loose main")
      .loose("IPhone_Hel_16x16.bin", "loose 16")
      .loose("iphone_hel_20x20_lrg.bin", "loose 20")
      .loose("SS_Hud.bin", "loose hud")
      .loose("SS_Radar.bin", "loose radar")
      .loose("jp/x.bin", "loose jp")
      .loose("jp/x.tbq", "loose jp tbq")
      .loose("Fonts/NhbZoqJapanese.bin", "loose japanese");
  // e_pda.tbq exists only in the archive. The jp entry is stored with a backslash.
  d.wad_entry("E_MAIN.tbq", "wad main")
      .wad_entry("e_pda.tbq", "wad pda")
      .wad_entry("IPhone_Hel_16x16.bin", "wad 16")
      .wad_entry("IPhone_Hel_20x20_lrg.bin", "wad 20")
      .wad_entry("SS_Hud.bin", "wad hud")
      .wad_entry("jp\\x.bin", "wad jp");
  d.write();
  return d;
}

}  // namespace

TEST(GameFs, QualifyingNames) {
  struct Case {
    const char* name;
    bool strict;
    bool non_wad;
  };
  // The cases show the rules: ".tbq" anywhere, "jp/" at the start, the NhbZoqJapanese names, and
  // 20x20_lrg in both modes qualify. The 16x16 name qualifies only when not strict, and SS_Hud.bin
  // and the empty name never do.
  const Case cases[] = {
      {"E_MAIN.TBQ", true, true},
      {"x.tbq.old", true, true},  // ".tbq" anywhere
      {"JP/x.bin", true, true},
      {"jp\\x.bin", false, false},  // the prefix rule sees no '/'
      {"a/jp/x.bin", false, false},
      {"NHBZOQJapanese_12.bin", true, true},
      {"IPhone_Hel_20x20_LRG.bin", true, true},
      {"IPhone_Hel_16x16.bin", false, true},
      {"IPhone_Hel_16x16.bin", true, false},
      {"SS_Hud.bin", false, false},
      {"", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameFs::isNonWad(c.name, c.strict), c.non_wad) << c.name << " strict=" << c.strict;
}

TEST(GameFs, ServesLooseFilesOnlyForQualifyingNames) {
  DataFolder folder;
  game_folder(folder);
  struct Case {
    const char* name;
    bool strict;
    std::optional<std::string> served;
  };
  // strict changes between cases on one opened GameFs, so qualification is decided at each read,
  // not at open.
  const Case cases[] = {
      {"E_MAIN.tbq", false, "loose main"},
      {"E_MAIN.tbq", true, "loose main"},
      {"e_pda.tbq", false, "wad pda"},  // qualifies, but no loose file
      {"ss_hud.bin", false, "wad hud"},
      {"SS_Hud.bin", true, "wad hud"},
      {"IPhone_Hel_16x16.bin", false, "loose 16"},
      {"IPhone_Hel_16x16.bin", true, "wad 16"},
      {"IPhone_Hel_20x20_lrg.bin", false, "loose 20"},
      {"IPhone_Hel_20x20_lrg.bin", true, "loose 20"},
      {"JP/X.BIN", false, "loose jp"},
      {"jp\\x.bin", false, "wad jp"},       // does not qualify: the archive, as spelled
      {"jp\\x.tbq", false, "loose jp tbq"}, // qualifies: the backslash finds jp/x.tbq
      {"fonts/nhbzoqjapanese.bin", true, "loose japanese"},
      {"SS_Radar.bin", false, std::nullopt}, // only loose, and does not qualify
      {"missing.tbq", false, std::nullopt},
  };
  GameFs gfs;
  ASSERT_TRUE(gfs.open(folder.dir()));
  for (const Case& c : cases) {
    gfs.strict = c.strict;
    EXPECT_EQ(read(gfs, c.name), c.served) << c.name << " strict=" << c.strict;
    // exists must agree with whether read serves anything.
    EXPECT_EQ(gfs.exists(c.name), c.served.has_value()) << c.name << " strict=" << c.strict;
  }
}

TEST(GameFs, IndexesTheFolderByLowerCasedRelativePath) {
  DataFolder folder;
  game_folder(folder);
  GameFs gfs;
  ASSERT_TRUE(gfs.open(folder.dir()));
  // Case and backslashes are ignored, but the returned path keeps the spelling on disk. rom.toc is
  // found although it does not qualify, so the index holds the whole folder.
  EXPECT_EQ(gfs.loosePath("FONTS\\NHBZOQJAPANESE.BIN"), folder.dir() + "/Fonts/NhbZoqJapanese.bin");
  EXPECT_EQ(gfs.loosePath("e_main.tbq"), folder.dir() + "/e_main.tbq");
  EXPECT_EQ(gfs.loosePath("rom.toc"), folder.dir() + "/rom.toc");
  EXPECT_EQ(gfs.loosePath("nope.tbq"), "");
  EXPECT_EQ(gfs.loose().count("fonts/nhbzoqjapanese.bin"), 1u);
}

TEST(GameFs, LaterListedCaseVariantWins) {
  DataFolder folder;
  // Both names lower-case to dup.tbq. Since listing order is not fixed, the expected winner is
  // taken from Data_List: the later entry replaces the earlier in the index.
  folder.loose("Dup.tbq", "upper").loose("dup.tbq", "lower").write();
  std::string later;
  for (const std::string& rel : Data_List(folder.dir()))
    if (rel == "Dup.tbq" || rel == "dup.tbq") later = rel;
  GameFs gfs;
  ASSERT_TRUE(gfs.open(folder.dir()));
  EXPECT_EQ(read(gfs, "DUP.TBQ"), later == "Dup.tbq" ? "upper" : "lower");
}

TEST(GameFs, AFailedLooseReadDoesNotFallBackToTheArchive) {
  DataFolder folder;
  game_folder(folder);
  GameFs gfs;
  ASSERT_TRUE(gfs.open(folder.dir()));
  // Removed after open, so the index still names the file; the read fails, leaves out as {9} and
  // ignores "wad main".
  fs::remove(folder.path() / "e_main.tbq");
  Bytes out = {9};
  EXPECT_FALSE(gfs.read("E_MAIN.tbq", out));
  EXPECT_EQ(out, Bytes{9});
}

TEST(GameFs, WithoutTheArchiveOpenFailsButLooseFilesServe) {
  DataFolder folder;
  // With no archive, open reports failure yet still indexes loose files; names that would need the
  // archive read nothing.
  folder.loose("e_main.tbq", "loose main").without_wad().write();
  GameFs gfs;
  EXPECT_FALSE(gfs.open(folder.dir()));
  EXPECT_EQ(read(gfs, "E_MAIN.TBQ"), "loose main");
  EXPECT_EQ(read(gfs, "SS_Hud.bin"), std::nullopt);
}

TEST(GameFs, DataFolderNamedInAnotherCase) {
  DataFolder folder;
  game_folder(folder);
  GameFs gfs;
  // The folder is asked for as DATA under the root; open still finds it, and both loose and
  // archive reads work.
  ASSERT_TRUE(gfs.open((folder.root().path() / "DATA").string()));
  EXPECT_EQ(read(gfs, "E_MAIN.tbq"), "loose main");
  EXPECT_EQ(read(gfs, "ss_hud.bin"), "wad hud");
}

TEST(GameFs, ReopeningIndexesOnlyTheNewFolder) {
  DataFolder first, second;
  first.loose("a.tbq", "a").write();
  second.loose("b.tbq", "b").write();
  GameFs gfs;
  ASSERT_TRUE(gfs.open(first.dir()));
  // The second open drops the first folder's index entirely.
  ASSERT_TRUE(gfs.open(second.dir()));
  EXPECT_EQ(read(gfs, "a.tbq"), std::nullopt);
  EXPECT_EQ(read(gfs, "b.tbq"), "b");
}
