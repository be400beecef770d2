/*
 * Checks the data file layer: DataFile's reads and seeks, which are bounded by the size taken at
 * open, and the Data_ helpers that read whole files, test existence, list folders and map a
 * requested path to the file on disk when only the letter case differs. Each test writes its files
 * into its own TempDir. The relative path test changes the working folder only around the calls it
 * checks and puts it back before asserting.
 */
#include "engine/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/tempdir.h"

namespace fs = std::filesystem;
using testkit::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(DataFile, ReadsAndSeeksWithinTheSizeMeasuredAtOpen) {
  TempDir dir;
  const std::string path = dir.write("ten.bin", "0123456789").string();
  DataFile f;
  ASSERT_TRUE(f.open(path));
  // The size is fixed at open; reads and seeks are bounded by it, not by the file's current
  // length.
  EXPECT_EQ(f.size(), 10u);
  char buf[32] = {};
  EXPECT_EQ(f.read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.read(buf, 100), 6u);  // only the remainder
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(f.read(buf, 1), 0u);

  ASSERT_TRUE(f.seek(3));
  EXPECT_FALSE(f.seek(11));  // past the end: refused, position kept
  EXPECT_EQ(f.pos(), 3u);
  EXPECT_TRUE(f.seek(10));  // exactly the end is allowed
  EXPECT_EQ(f.read(buf, 1), 0u);

  // Growth after open stays invisible.
  testkit::write_file(path, Bytes(64, 'x'));
  ASSERT_TRUE(f.seek(8));
  // From position 8, only two bytes of the ten measured at open remain, so the read returns 2
  // though the file is now 64 bytes long.
  EXPECT_EQ(f.read(buf, 32), 2u);
}

// Before any open, and after a failed open of a missing file or of a folder, every call reports
// nothing: not open, size 0, no seek and no bytes read.
TEST(DataFile, ClosedFilesRefuseEverything) {
  TempDir dir;
  dir.write("a.bin", "abc");
  fs::create_directories(dir / "folder");
  DataFile f;
  char buf[4];
  EXPECT_FALSE(f.seek(0));
  EXPECT_EQ(f.read(buf, 4), 0u);

  for (const char* bad : {"missing.bin", "folder"}) {
    ASSERT_TRUE(f.open((dir / "a.bin").string()));
    EXPECT_FALSE(f.open((dir / bad).string())) << bad;  // and the old file is closed
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_FALSE(f.seek(0));
    EXPECT_EQ(f.read(buf, 4), 0u);
  }
}

TEST(DataFile, MovingHandsTheOpenFileOver) {
  TempDir dir;
  DataFile a;
  ASSERT_TRUE(a.open(dir.write("a.bin", "abcd").string()));
  ASSERT_TRUE(a.seek(1));
  // Moving carries the open file and its position across, and the moved-from object reports
  // closed.
  DataFile b = std::move(a);
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(b.pos(), 1u);
  char buf[3];
  EXPECT_EQ(b.read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "bcd");
}

TEST(DataReadAll, ReadsWholeFilesAndLeavesTheOutputAloneWhenMissing) {
  TempDir dir;
  dir.write("empty.bin", "");
  dir.write("text.bin", "hello");
  Bytes out = {1, 2, 3};
  // A failed read leaves out as it was, while a successful read of an empty file clears it.
  EXPECT_FALSE(Data_ReadAll((dir / "missing.bin").string(), out));
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  EXPECT_TRUE(Data_ReadAll((dir / "empty.bin").string(), out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Data_ReadAll((dir / "text.bin").string(), out));
  EXPECT_EQ(str(out), "hello");
}

TEST(DataHostPath, FallsBackToACaseInsensitiveMatch) {
  TempDir dir;
  dir.write("Data/IPhone_Hel_16x16.png", "png");
  const std::string asked = (dir / "data" / "iphone_hel_16x16.png").string();
  // Only a case-insensitive match exists, so the host path gives the spelling on disk for both the
  // folder and the file.
  EXPECT_EQ(Data_HostPath(asked), (dir / "Data" / "IPhone_Hel_16x16.png").string());

  Bytes out;
  EXPECT_TRUE(Data_ReadAll(asked, out));
  EXPECT_EQ(str(out), "png");
  EXPECT_TRUE(Data_Exists(asked));
  // Data_List resolves the folder the same way and gives names as they are spelled on disk.
  EXPECT_EQ(Data_List((dir / "DATA").string()), std::vector<std::string>{"IPhone_Hel_16x16.png"});

  // The exact spelling wins when both case variants exist.
  dir.write("Data/iphone_hel_16x16.png", "exact");
  EXPECT_TRUE(Data_ReadAll((dir / "Data" / "iphone_hel_16x16.png").string(), out));
  EXPECT_EQ(str(out), "exact");
  // Nothing that matches stays missing.
  EXPECT_FALSE(Data_Exists((dir / "data" / "nope.png").string()));
}

TEST(DataHostPath, ResolvesRelativePathsBelowTheWorkingFolder) {
  TempDir dir;
  dir.write("Sub/File.bin", "rel");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  Bytes out;
  const bool read = Data_ReadAll("sub/file.bin", out);
  const std::string host = Data_HostPath("sub/file.bin");
  // The working folder is put back before any check, so a failed expectation cannot leave it
  // changed.
  fs::current_path(old);
  EXPECT_TRUE(read);
  EXPECT_EQ(str(out), "rel");
  // A relative request resolves to a relative host path, with the case found on disk.
  EXPECT_EQ(host, "Sub/File.bin");
}

TEST(DataFile, OpensUtf8Paths) {
  TempDir dir;
  const std::string path = dir.write("données/ünïcödé.bin", "u").string();
  Bytes out;
  EXPECT_TRUE(Data_ReadAll(path, out));
  EXPECT_TRUE(Data_Exists(path));
  EXPECT_EQ(Data_List((dir / "données").string()), std::vector<std::string>{"ünïcödé.bin"});
}

TEST(DataList, ListsRegularFilesRecursivelyWithSlashes) {
  TempDir dir;
  dir.write("data/a/b/c.bin", "c");
  dir.write("data/d.txt", "d");
  fs::create_directories(dir / "data" / "empty");
  fs::create_symlink(dir / "data" / "d.txt", dir / "data" / "link.txt");
  fs::create_symlink(dir / "data" / "gone.txt", dir / "data" / "dangling.txt");

  std::vector<std::string> listed = Data_List((dir / "data").string());
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  // Regular files below the folder are listed as paths relative to it with forward slashes. An
  // empty folder and a dangling link are left out, while a link to a file is listed.
  EXPECT_EQ(sorted, (std::vector<std::string>{"a/b/c.bin", "d.txt", "link.txt"}));
  // A trailing separator on the folder changes nothing.
  EXPECT_EQ(Data_List((dir / "data").string() + "/"), listed);

  // A missing folder, or a path that names a file, lists nothing.
  EXPECT_TRUE(Data_List((dir / "missing").string()).empty());
  EXPECT_TRUE(Data_List((dir / "data" / "d.txt").string()).empty());
}

TEST(DataExists, IsTrueForRegularFilesOnly) {
  TempDir dir;
  dir.write("f.bin", "f");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "f.bin", dir / "link.bin");
  fs::create_symlink(dir / "none.bin", dir / "dangling.bin");
  EXPECT_TRUE(Data_Exists((dir / "f.bin").string()));
  // A link counts when it leads to a regular file; a folder or a dangling link does not.
  EXPECT_TRUE(Data_Exists((dir / "link.bin").string()));
  EXPECT_FALSE(Data_Exists((dir / "folder").string()));
  EXPECT_FALSE(Data_Exists((dir / "dangling.bin").string()));
  EXPECT_FALSE(Data_Exists((dir / "missing.bin").string()));
}
