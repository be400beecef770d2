// The folders a port makes on its way: parents made for it go again on a
// failure, and temporary folders left by a killed port are swept, but never
// one that a running port holds.
#include "apk/work_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit/nonregular_files.h"
#include "testkit/tempdir.h"

namespace dizoda {
namespace {

namespace fs = std::filesystem;

TEST(MadeFolders, RemovesExactlyTheFoldersItMadeUnlessKept) {
  testkit::TempDir dir;
  // "a" exists beforehand, so only b, c and d count as made.
  fs::create_directory(dir / "a");
  {
    auto made = MadeFolders::create(dir / "a/b/c/d");
    ASSERT_TRUE(made) << made.error().text();
    // made() lists the folders it created, outermost first.
    EXPECT_EQ(made->made(), (std::vector<fs::path>{dir / "a/b", dir / "a/b/c", dir / "a/b/c/d"}));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c/d"));
  }
  // Leaving the scope removes d, c and b; "a" was already there and stays.
  EXPECT_EQ(testkit::tree(dir.path()), std::vector<std::string>{"a"}) << "the folder that was there stays";

  {
    auto made = MadeFolders::create(dir / "a/b/c");
    ASSERT_TRUE(made);
    // A file put into b after creation keeps b. At scope end c is removed, but b is not, because
    // it is not empty.
    dir.write("a/b/someone's.txt", "kept");
  }
  EXPECT_EQ(testkit::tree(dir.path()), (std::vector<std::string>{"a", "a/b", "a/b/someone's.txt"}))
      << "a folder that is not empty is never removed";

  {
    auto made = MadeFolders::create(dir / "x/y");
    ASSERT_TRUE(made);
    // keep() stops the removal at scope end. Creating the same path again then makes nothing, so
    // made() is empty.
    made->keep();
  }
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  auto existing = MadeFolders::create(dir / "x/y");
  ASSERT_TRUE(existing);
  EXPECT_TRUE(existing->made().empty());
}

TEST(MadeFolders, FailsAsCreatingTheFoldersWouldAndLeavesNothing) {
  testkit::TempDir dir;
  dir.write("file", "not a folder");
  const std::vector<std::string> before = testkit::tree(dir.path());
  // A file in the way makes creation fail with the system's text: below it, the path is not a
  // directory; at it, the name already exists. Either way the tree is unchanged.
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "file/sub", "Not a directory (os error 20)"},
      {dir / "file", "File exists (os error 17)"},
  };
  for (const auto& [path, text] : cases) {
    auto made = MadeFolders::create(path);
    ASSERT_FALSE(made) << path;
    EXPECT_EQ(made.error().text(), text) << path;
  }
  EXPECT_EQ(testkit::tree(dir.path()), before);
}

TEST(WorkFolders, ASweepRemovesOnlyTheFoldersNoProcessHolds) {
  testkit::TempDir dir;
  constexpr std::string_view kPrefix = ".zoq-setup-";
  dir.write(".zoq-setup-Ab12Cd/data/game.pak", "left by a killed port");
  fs::create_directories(dir / ".zoq-setup-Zz9900");
  // Creates a folder named by the prefix and a generated part, held by the object for as long as
  // it lives.
  auto created = LockedTempFolder::create(dir.path(), kPrefix);
  ASSERT_TRUE(created) << created.error().text();
  std::optional<LockedTempFolder> held(std::move(*created));
  dir.write(held->path().filename() / "data/in-use.bin", "being written");
  // Not of the kind: another prefix, another length, another character, a
  // file and a link (whose target is not touched either).
  const std::vector<std::string> others = {".zoq-export-Ab12Cd", ".zoq-setup-Ab12C", ".zoq-setup-Ab12Cde",
                                           ".zoq-setup-Ab_2Cd", "zoq-setup-Ab12Cd"};
  for (const std::string& name : others) fs::create_directory(dir / name);
  dir.write(".zoq-setup-File00", "a file");
  dir.write("elsewhere/keep.txt", "kept");
  fs::create_directory_symlink(dir / "elsewhere", dir / ".zoq-setup-Link00");

  // Only the two unheld folders of the right form go: the one left with content and the empty one.
  // The held folder, the names of other forms, the file and the link all stay, and the link's
  // target keeps its file.
  sweep_abandoned_folders(dir.path(), kPrefix);
  EXPECT_FALSE(fs::exists(dir / ".zoq-setup-Ab12Cd"));
  EXPECT_FALSE(fs::exists(dir / ".zoq-setup-Zz9900"));
  EXPECT_TRUE(fs::is_regular_file(held->path() / "data/in-use.bin")) << "a folder in use stays";
  for (const std::string& name : others) EXPECT_TRUE(fs::is_directory(dir / name)) << name;
  EXPECT_TRUE(fs::is_regular_file(dir / ".zoq-setup-File00"));
  EXPECT_TRUE(fs::is_regular_file(dir / ".zoq-setup-Link00/keep.txt"));

  const fs::path path = held->path();
  // Dropping the holder removes its folder.
  held.reset();
  EXPECT_FALSE(fs::exists(path)) << "the owner removes its folder when it is done";
  sweep_abandoned_folders(dir / "missing", kPrefix);  // nothing there: nothing happens
}

}  // namespace
}  // namespace dizoda
