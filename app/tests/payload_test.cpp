/*
 * Tests the payload library: opening a ZIP payload, installing the game executable and mod files
 * into a folder, turning entry names into safe relative paths, and listing bundled mods from their
 * mod.ini files. Most tests build an archive in memory with ZipWriter, open it through the local
 * open helper, install into a TempDir and compare the tree that files_below reads back. The first
 * test uses the built-in payload through the argument-less overloads instead. A selection names
 * mod folders; mods/Tweakboard.dll, which lies in no folder, is installed whatever the selection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "lib/payload.h"
#include "testkit/tempdir.h"
#include "testkit/zip_writer.h"

using namespace dizoda;
namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::ZipWriter;

namespace {

// External attributes with a regular-file mode and 0755 permissions in their high 16 bits, the
// Unix layout make_payload also writes, so the installed game can be checked for run bits.
constexpr uint32_t kRunBits = (0100755u << 16);

// Every regular file below `root`, by relative name, with its contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = testkit::read_text(e.path());
  }
  return out;
}

// A payload laid out like the shipped one, with every kind of entry.
Bytes full_payload() {
  ZipWriter w;
  w.add({.name = "NHBZOQ.exe", .data = testkit::to_bytes("game"), .deflate = true, .external_attributes = kRunBits});
  w.deflated("mods/Tweakboard.dll", "menu");
  w.deflated("mods/TrainerKit/trainerkit.dll", "tk");
  w.deflated("mods/TrainerKit/mod.ini", "name=Trainer Kit\ndll=trainerkit.dll\n");
  w.deflated("mods/Enhancements/enhancements.dll", "en");
  w.deflated("mods/Enhancements/mod.ini", "name=Enhancements\ndll=enhancements.dll\n");
  w.deflated("mods/Multiplayer/multiplayer.dll", "mp");
  w.deflated("mods/Multiplayer/mod.ini", "name=Multiplayer\ndll=multiplayer.dll\n");
  w.deflated("mods/Adswap/mod.ini", "name=Adswap\nversion=1.1\n");
  w.deflated("mods/Adswap/textures/1019.png", "p1");
  w.deflated("mods/Adswap/textures/1020.png", "p2");
  return w.bytes();
}

// Turns an open failure into an exception so a test can open a payload inline; gtest reports an
// escaping exception as a failed test.
ZipArchive open(const Bytes& bytes) {
  auto archive = open_payload(bytes);
  if (!archive) throw std::runtime_error(archive.error().message());
  return std::move(*archive);
}

}  // namespace

TEST(Payload, TheBuiltPayloadCarriesTheGameAndBothSampleMods) {
  EXPECT_TRUE(payload_has_game());
  const std::vector<BundledMod> expected = {
      {"Enhancements", "Enhancements", "1.0", "ZOQ-Native",
       "PC extras: a third-person camera (V), handheld-style lighting, mouse aiming with a crosshair and props that "
       "come loose when hit.",
       true, 0},
      {"TrainerKit", "Trainer Kit", "2.0", "ZOQ-Native",
       "Vehicle and world cheats, a spawn menu for vehicles and weapons (F7) and a free camera (F8).", true, 0},
  };
  // The built payload must list exactly these two mods, in this order.
  EXPECT_EQ(list_bundled_mods(), expected);

  testkit::TempDir tree;
  auto archive = open_payload();
  ASSERT_TRUE(archive);
  ASSERT_TRUE(install_game_exe(*archive, tree.path()));
  ASSERT_TRUE(install_mods(*archive, tree.path(), std::nullopt));
  EXPECT_EQ(fs::status(tree / "NHBZOQ.exe").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  for (const char* name : {"mods/TrainerKit/trainerkit.dll", "mods/TrainerKit/mod.ini",
                           "mods/Enhancements/enhancements.dll", "mods/Enhancements/mod.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(tree / name)) << name;
  }
}

TEST(Payload, InstallsTheGameAndTheSelectedMods) {
  using Selection = std::optional<std::vector<std::string>>;
  struct Case {
    const char* what;
    Selection selection;
    std::set<std::string> files;
  };
  const std::set<std::string> every_mod_file = {
      "mods/Tweakboard.dll",           "mods/TrainerKit/trainerkit.dll",     "mods/TrainerKit/mod.ini",
      "mods/Enhancements/enhancements.dll", "mods/Enhancements/mod.ini",  "mods/Multiplayer/multiplayer.dll",
      "mods/Multiplayer/mod.ini",      "mods/Adswap/mod.ini",                "mods/Adswap/textures/1019.png",
      "mods/Adswap/textures/1020.png"};
  // An empty selection installs only the loose Tweakboard.dll while no selection installs every
  // file, and folder names match only with their exact letter case, so lowercase or uppercase
  // names select nothing.
  const Case cases[] = {
      {"one folder", Selection{{"Enhancements"}},
       {"mods/Tweakboard.dll", "mods/Enhancements/enhancements.dll", "mods/Enhancements/mod.ini"}},
      {"empty selection", Selection{std::vector<std::string>{}}, {"mods/Tweakboard.dll"}},
      {"no selection", std::nullopt, every_mod_file},
      {"other letter case", Selection{{"enhancements", "ADSWAP"}}, {"mods/Tweakboard.dll"}},
      {"two folders", Selection{{"Adswap", "TrainerKit"}},
       {"mods/Tweakboard.dll", "mods/TrainerKit/trainerkit.dll", "mods/TrainerKit/mod.ini", "mods/Adswap/mod.ini",
        "mods/Adswap/textures/1019.png", "mods/Adswap/textures/1020.png"}},
  };
  const Bytes payload = full_payload();
  const ZipArchive archive = open(payload);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tree;
    ASSERT_TRUE(install_mods(archive, tree.path(), c.selection));
    std::set<std::string> names;
    for (auto& [name, text] : files_below(tree.path())) names.insert(name);
    EXPECT_EQ(names, c.files);
  }

  testkit::TempDir tree;
  ASSERT_TRUE(install_game_exe(archive, tree.path()));
  EXPECT_EQ(files_below(tree.path()), (std::map<std::string, std::string>{{"NHBZOQ.exe", "game"}}));
  // The stored run bits reach other users too, not only the owner.
  EXPECT_NE(fs::status(tree / "NHBZOQ.exe").permissions() & fs::perms::others_exec, fs::perms::none);
  // Mod files were stored without run bits and get none.
  ASSERT_TRUE(install_mods(archive, tree.path(), std::nullopt));
  EXPECT_EQ(fs::status(tree / "mods/Tweakboard.dll").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(testkit::read_text(tree / "mods/Adswap/textures/1019.png"), "p1");
}

TEST(Payload, EntryNames) {
  struct Case {
    std::string name;
    std::optional<fs::path> path;
  };
  // safe_entry_path takes '/' and '\' alike as separators, drops '.' and empty segments and
  // resolves '..' inside the name; it refuses names that are absolute, a network share, carry a
  // drive letter, hold a NUL byte, are empty, climb above the root or resolve to nothing.
  const Case cases[] = {
      {"mods/X/a.png", fs::path("mods/X/a.png")},
      {"mods\\X\\a.png", fs::path("mods/X/a.png")},
      {"mods/./X//a.png", fs::path("mods/X/a.png")},
      {"mods/X/../Y/a", fs::path("mods/Y/a")},
      {"mods/X/", fs::path("mods/X")},
      {"../evil", std::nullopt},
      {"mods/../../evil", std::nullopt},
      {"mods\\..\\..\\evil", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:\\Windows\\x", std::nullopt},
      {"c:relative", std::nullopt},
      {std::string("mods/a\0b", 8), std::nullopt},
      {"", std::nullopt},
      {"mods/..", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_entry_path(c.name), c.path) << c.name;
}

TEST(Payload, UnsafeEntriesAreSkippedAndFoldersMade) {
  ZipWriter w;
  // Each of these climbs above the install folder, the third by mixing separators, so each is
  // skipped rather than failing the install, as is the name with an embedded NUL below.
  for (std::string name : {"mods/../../evil1", "mods/X/../../../evil2", "mods/\\..\\..\\evil3"}) w.deflated(name, "x");
  w.deflated("mods/X/ok", "ok");
  w.add({.name = std::string("mods/X/nul\0.dll", 15), .data = testkit::to_bytes("x")});
  w.dir("mods/Empty/");
  // A name ending in a separator makes a folder even when written as a file entry, and its
  // backslashes become folder levels.
  w.deflated("mods/W\\sub\\", "");
  const Bytes payload = w.bytes();
  testkit::TempDir root;
  // The install folder lies one level below the temporary root, so a file written by an escaping
  // entry would land inside the root and show up in files_below(root).
  const fs::path tree = root / "work";
  fs::create_directories(tree);
  ASSERT_TRUE(install_mods(open(payload), tree, std::nullopt));
  EXPECT_EQ(files_below(root.path()), (std::map<std::string, std::string>{{"work/mods/X/ok", "ok"}}));
  EXPECT_TRUE(fs::is_directory(tree / "mods/Empty"));
  EXPECT_TRUE(fs::is_directory(tree / "mods/W/sub"));
}

TEST(Payload, InstallStopsAtTheFirstFailure) {
  ZipWriter w;
  w.deflated("mods/A/first", "1");
  // This entry's stored CRC does not match its data, so extracting it fails after the first file
  // is already written and before the third.
  w.add({.name = "mods/A/bad", .data = testkit::to_bytes("data"), .deflate = true, .crc = 0x12345678});
  w.deflated("mods/A/after", "2");
  const Bytes bad_crc = w.bytes();
  testkit::TempDir tree;
  auto result = install_mods(open(bad_crc), tree.path(), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Io>());
  EXPECT_EQ(result.error().message(), "Invalid checksum");
  EXPECT_TRUE(fs::exists(tree / "mods/A/first"));
  EXPECT_FALSE(fs::exists(tree / "mods/A/after"));

  // A file where a folder is needed.
  const Bytes payload = full_payload();
  testkit::TempDir blocked;
  // A plain file named mods blocks the folder every mod file needs, which must give an Io error
  // too.
  blocked.write("mods", "a file");
  result = install_mods(open(payload), blocked.path(), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Io>()) << result.error().message();
}

TEST(Payload, ListsModsFromTheirIniFiles) {
  ZipWriter w;
  w.deflated("NHBZOQ.exe", "game");
  w.deflated("mods/Tweakboard.dll", "menu");
  // Lines starting with ';' or '#', section headers and lines without '=' give nothing; names and
  // values lose surrounding blanks, a value is everything after the first '=', and the description
  // also loses the multi-byte Unicode spaces around it.
  w.deflated("mods/alpha/mod.ini",
             "; comment\r\n# another\r\n[section]\r\n  name = Alpha Mod \r\nversion=\t1.2\r\n"
             "Author=ignored\r\nauthor = A = B\r\ndescription=\xE3\x80\x80wide space\xC2\xA0\r\ndll=\r\nno equals\r\n");
  // An empty name falls back to the folder name.
  w.deflated("mods/Zeta/mod.ini", "name=\nversion=3\ndll=zeta.dll\ndll=\ndll=again.dll");
  // Only .png files directly in textures count, in any letter case: A.PNG and b.png give Zeta's 2,
  // while sub/c.png, d.png and e.jpg do not.
  w.deflated("mods/Zeta/textures/A.PNG", "");
  w.deflated("mods/Zeta/textures/b.png", "");
  w.deflated("mods/Zeta/textures/sub/c.png", "");
  w.deflated("mods/Zeta/d.png", "");
  w.deflated("mods/Zeta/textures/e.jpg", "");
  w.deflated("mods/Pictures/textures/1.png", "");                       // no mod.ini
  w.deflated("mods/Latin1/mod.ini", "name=Caf\xE9\n");                  // not UTF-8
  // A bad CRC or an unknown compression method makes mod.ini unreadable; such folders, like the
  // nameless one, are left out rather than failing the list.
  w.add({.name = "mods/Broken/mod.ini", .data = testkit::to_bytes("name=Broken"), .crc = 1});
  w.add({.name = "mods/Locked/mod.ini", .data = testkit::to_bytes("name=Locked"), .method = uint16_t(12)});
  w.deflated("mods//mod.ini", "name=Nameless folder");
  // Folders are ordered byte by byte, so Zeta comes before alpha; the boolean is true for Zeta,
  // whose mod.ini names a dll, and false for alpha's empty dll line.
  const std::vector<BundledMod> expected = {
      {"Zeta", "Zeta", "3", "", "", true, 2},
      {"alpha", "Alpha Mod", "1.2", "A = B", "wide space", false, 0},
  };
  EXPECT_EQ(list_bundled_mods(w.bytes()), expected);
}

TEST(Payload, AnswersWithoutAUsablePayload) {
  const Bytes not_a_zip = testkit::to_bytes("not a zip archive at all");
  // Bytes that are not a ZIP archive give no game and no mods rather than an error, while opening
  // them directly reports OpenApk.
  EXPECT_FALSE(payload_has_game(not_a_zip));
  EXPECT_TRUE(list_bundled_mods(not_a_zip).empty());
  auto opened = open_payload(not_a_zip);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().is<PortError::OpenApk>());

  // The game entry must be named NHBZOQ.exe in that exact case and use a compression method the
  // reader handles; stored and deflated both count.
  EXPECT_FALSE(payload_has_game(ZipWriter().deflated("mods/Tweakboard.dll", "menu").bytes()));
  EXPECT_FALSE(payload_has_game(ZipWriter().deflated("nhbzoq.exe", "game").bytes()));
  EXPECT_FALSE(payload_has_game(
      ZipWriter().add({.name = "NHBZOQ.exe", .data = testkit::to_bytes("g"), .method = uint16_t(12)}).bytes()));
  EXPECT_TRUE(payload_has_game(ZipWriter().stored("NHBZOQ.exe", "game").bytes()));
}
