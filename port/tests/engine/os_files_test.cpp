/*
 * Tests the host file layer: opening, reading, writing, seeking and deleting files in the resource
 * and documents areas, and the status code each call returns. The HostFiles fixture points both
 * roots into a temporary folder before each test and resets them afterwards. The final test calls
 * OS_ResolvePath on its own to check how each path component is matched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/os_sdl.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;
using testkit::TempDir;

namespace {

// Points both roots into a fresh folder for one test and puts them back after.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    OS_SetResourceRoot((dir / "data").string());
    OS_SetDocumentsRoot((dir / "saves").string());
  }
  // Resets the roots to the relative names "data" and "saves" so that no later test uses this
  // test's temporary folder.
  void TearDown() override {
    OS_SetResourceRoot("data");
    OS_SetDocumentsRoot("saves");
  }
  std::string read_saved(const std::string& rel) { return testkit::read_text(dir / "saves" / rel); }
  TempDir dir;
};

// Returns the open status if the open fails, and otherwise the write status. The handle is closed
// even after a failed write, and the close result is ignored.
int write_file(int area, const char* name, const std::string& text, int access = OS_ACCESS_WRITE) {
  void* h = nullptr;
  int rc = OS_FileOpen(area, &h, name, access);
  if (rc != OS_FILE_OK) return rc;
  rc = OS_FileWrite(h, text.data(), static_cast<int>(text.size()));
  OS_FileClose(h);
  return rc;
}

}  // namespace

TEST_F(HostFiles, WritingCreatesTheDocumentsRootAndAlwaysWritesThere) {
  // The saves folder does not exist before the first write, so this call has to create it.
  ASSERT_FALSE(fs::exists(dir / "saves"));
  EXPECT_EQ(write_file(OS_AREA_DOCUMENTS, "savegame0", "slot"), OS_FILE_OK);
  EXPECT_EQ(read_saved("savegame0"), "slot");

  // Area 0 with write access still lands in the documents root, folders and all.
  EXPECT_EQ(write_file(OS_AREA_RESOURCE, "deep/er/radio.dat", "r"), OS_FILE_OK);
  EXPECT_EQ(read_saved("deep/er/radio.dat"), "r");
  // The write went to the documents root, so the resource folder is never created.
  EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(HostFiles, ReadsFromTheResourceRootWithStatusCodes) {
  dir.write("data/table.bin", "abcdef");
  void* h = nullptr;
  // The upper-case name still opens table.bin, because components are matched without regard to
  // case.
  ASSERT_EQ(OS_FileOpen(OS_AREA_RESOURCE, &h, "TABLE.BIN", OS_ACCESS_READ), OS_FILE_OK);
  EXPECT_EQ(OS_FileSize(h), 6);
  char buf[8] = {};
  EXPECT_EQ(OS_FileRead(h, buf, 4), OS_FILE_OK);
  EXPECT_EQ(OS_FileGetPosition(h), 4);
  EXPECT_EQ(OS_FileSize(h), 6);  // the size query leaves the position alone
  EXPECT_EQ(OS_FileGetPosition(h), 4);
  // From position 4 in a 6-byte file only 2 bytes are left, so asking for 4 reports a short read.
  EXPECT_EQ(OS_FileRead(h, buf, 4), OS_FILE_SHORT_READ);
  EXPECT_EQ(OS_FileRead(h, buf, 0), OS_FILE_OK);  // nothing asked, nothing short, even at the end
  EXPECT_EQ(OS_FileSetPosition(h, 1), OS_FILE_OK);
  // A negative position is refused with its own status code, not the generic failure.
  EXPECT_EQ(OS_FileSetPosition(h, -5), OS_FILE_SEEK_FAILED);
  EXPECT_EQ(OS_FileWrite(h, "x", 1), OS_FILE_FAILED);  // opened for reading only
  EXPECT_EQ(OS_FileFlush(h), OS_FILE_OK);
  EXPECT_EQ(OS_FileClose(h), OS_FILE_OK);
  EXPECT_EQ(OS_FileClose(nullptr), OS_FILE_OK);

  // The handle starts out non-null so the check below shows that a failed open clears it.
  h = reinterpret_cast<void*>(1);
  EXPECT_EQ(OS_FileOpen(OS_AREA_RESOURCE, &h, "missing.bin", OS_ACCESS_READ), OS_FILE_FAILED);
  EXPECT_EQ(h, nullptr);
}

TEST_F(HostFiles, UpdateCreatesMissingFilesAndKeepsExistingOnes) {
  void* h = nullptr;
  ASSERT_EQ(OS_FileOpen(OS_AREA_DOCUMENTS, &h, "radio.dat", OS_ACCESS_UPDATE), OS_FILE_OK);
  EXPECT_EQ(OS_FileSize(h), 0);
  EXPECT_EQ(OS_FileWrite(h, "1234", 4), OS_FILE_OK);
  OS_FileClose(h);

  ASSERT_EQ(OS_FileOpen(OS_AREA_DOCUMENTS, &h, "radio.dat", OS_ACCESS_UPDATE), OS_FILE_OK);
  char buf[4];
  EXPECT_EQ(OS_FileRead(h, buf, 4), OS_FILE_OK);
  EXPECT_EQ(std::string(buf, 4), "1234");
  OS_FileClose(h);

  // Any unknown access value reads.
  ASSERT_EQ(OS_FileOpen(OS_AREA_DOCUMENTS, &h, "radio.dat", 7), OS_FILE_OK);
  EXPECT_EQ(OS_FileWrite(h, "x", 1), OS_FILE_FAILED);
  OS_FileClose(h);
}

TEST_F(HostFiles, DeleteAlwaysWorksInTheDocumentsRoot) {
  dir.write("data/keep.bin", "k");
  dir.write("saves/SaveGame1", "s");
  // Deleting from the resource area fails even though the file exists, and the file is left in
  // place.
  EXPECT_EQ(OS_FileDelete(OS_AREA_RESOURCE, "keep.bin"), OS_FILE_FAILED);
  EXPECT_TRUE(fs::exists(dir / "data/keep.bin"));
  // The lower-case name still finds SaveGame1, and the second delete fails because the file is
  // already gone.
  EXPECT_EQ(OS_FileDelete(OS_AREA_DOCUMENTS, "savegame1"), OS_FILE_OK);
  EXPECT_FALSE(fs::exists(dir / "saves/SaveGame1"));
  EXPECT_EQ(OS_FileDelete(OS_AREA_DOCUMENTS, "savegame1"), OS_FILE_FAILED);
}

TEST(ResolvePath, MatchesEachComponentWithoutCaseAndPrefersExactNames) {
  TempDir dir;
  dir.write("Sub/SaveGame0", "x");
  dir.write("Sub/a.bin", "lower");
  dir.write("Sub/A.BIN", "upper");
  const std::string root = dir.path().string();
  const std::string sub = (dir.path() / "Sub").string();

  struct Case {
    const char* name;
    std::string want;
  };
  // Backslashes, doubled slashes and "." components all resolve to the same file, and an empty
  // name resolves to the root itself.
  const Case cases[] = {
      {"sub/savegame0", sub + "/SaveGame0"},
      {"sub\\savegame0", sub + "/SaveGame0"},
      {"sub//savegame0", sub + "/SaveGame0"},
      {"./sub/./savegame0", sub + "/SaveGame0"},
      {"sub/a.bin", sub + "/a.bin"},  // the exact match wins without a scan
      {"sub/A.BIN", sub + "/A.BIN"},
      {"sub/new/deeper.bin", sub + "/new/deeper.bin"},  // missing parts are kept as spelled
      {"", root},
      {"/./", root},
  };
  for (const auto& c : cases) EXPECT_EQ(OS_ResolvePath(root, c.name), c.want) << c.name;
}
