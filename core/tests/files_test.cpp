/*
 * Tests the file helpers from base/files.h against real folders: measuring free space, temporary
 * folders that remove themselves, renaming that refuses to overwrite, a buffered writer and
 * whole-file writes. Each test makes its own testkit::TempDir, so the tests share no state. Errors
 * are checked either by their OS code or by their text, which has the form of the system message
 * followed by "(os error N)".
 */
#include "base/files.h"

#include <regex>

#include <gtest/gtest.h>

#include "testkit/tempdir.h"

namespace dizoda {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

TEST(AvailableSpace, AMissingPathIsMeasuredAtItsNearestExistingAncestor) {
  testkit::TempDir dir;
  // available_space on a path that doesn't exist yet gives the free space of the nearest folder
  // that does exist, so a target can be measured before it is created.
  const auto here = available_space(dir.path());
  ASSERT_TRUE(here.has_value());
  EXPECT_GT(*here, 0u);
  const auto below = available_space(dir / "not/there/yet");
  ASSERT_TRUE(below.has_value());
  // Other processes write meanwhile; the same volume is all that matters.
  EXPECT_NEAR(static_cast<double>(*below), static_cast<double>(*here), 64.0 * 1024 * 1024);
  // Even a relative path with no existing part gets a value.
  EXPECT_TRUE(available_space("relative/missing/path").has_value());
}

TEST(TempFolder, HasARandomNameAndGoesWithEverythingInIt) {
  testkit::TempDir dir;
  fs::path made;
  {
    // Two folders made with the same prefix directly under the parent get different six-character
    // alphanumeric suffixes.
    auto a = TempFolder::create(dir.path(), ".zoq-setup-");
    auto b = TempFolder::create(dir.path(), ".zoq-setup-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    made = a->path();
    EXPECT_EQ(made.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex(R"(\.zoq-setup-[A-Za-z0-9]{6})")));
    testkit::write_file(made / "data/deep/file.bin", filled(10, 1));
    // Moving hands the folder over: it stays on disk after the move out of a, and it is removed
    // with all of its nested contents only when moved is destroyed at the closing brace.
    TempFolder moved = std::move(*a);
    EXPECT_TRUE(fs::exists(made / "data/deep/file.bin"));
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A missing parent is not created; the error carries ENOENT.
  auto missing = TempFolder::create(dir / "no/such/parent", ".zoq-setup-");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);
}

TEST(RenameNoReplace, NeverReplacesAnExistingTarget) {
  testkit::TempDir dir;
  fs::create_directories(dir / "from/inner");
  for (const bool target_is_file : {false, true}) {
    if (target_is_file) {
      testkit::write_file(dir / "to", filled(1, 7));
    } else {
      fs::create_directory(dir / "to");  // even an empty folder counts
    }
    // Whether the target is a file or an empty folder, the rename fails with EEXIST, which is os
    // error 17, and the source stays where it was.
    auto moved = rename_no_replace(dir / "from", dir / "to");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "File exists (os error 17)");
    EXPECT_TRUE(fs::exists(dir / "from/inner"));
    // Clears the target so that the next pass, and the final rename, start without it.
    fs::remove_all(dir / "to");
  }
  ASSERT_TRUE(rename_no_replace(dir / "from", dir / "to"));
  EXPECT_TRUE(fs::exists(dir / "to/inner"));
  EXPECT_FALSE(fs::exists(dir / "from"));
}

// Small writes wait in the 8 KiB buffer; a chunk at least that large goes
// straight to the file, after what was buffered before it.
TEST(BufferedWriter, BuffersSmallWritesAndPassesLargeOnes) {
  testkit::TempDir dir;
  const fs::path path = dir / "out.bin";
  auto file = OutputFile::create(path);
  ASSERT_TRUE(file);
  BufferedWriter writer(std::move(*file));

  // With kCapacity at 8192, writing 100 and then 8092 bytes fills the buffer exactly and writes
  // nothing; one more byte flushes 8192 and keeps 1; the 8192-byte chunk first flushes that 1 byte
  // and then goes straight to the file, giving 16385; the last 5 bytes stay buffered until flush.
  ASSERT_TRUE(writer.write(filled(100, 1)));
  ASSERT_TRUE(writer.write(filled(BufferedWriter::kCapacity - 100, 2)));
  EXPECT_EQ(fs::file_size(path), 0u);  // exactly full, still held
  ASSERT_TRUE(writer.write(filled(1, 3)));
  EXPECT_EQ(fs::file_size(path), BufferedWriter::kCapacity);
  ASSERT_TRUE(writer.write(filled(BufferedWriter::kCapacity, 4)));
  EXPECT_EQ(fs::file_size(path), 2 * BufferedWriter::kCapacity + 1);
  ASSERT_TRUE(writer.write(filled(5, 5)));
  ASSERT_TRUE(writer.flush());
  ASSERT_TRUE(writer.close());

  std::vector<uint8_t> expected = filled(100, 1);
  for (auto [n, v] : {std::pair<size_t, uint8_t>{BufferedWriter::kCapacity - 100, 2}, {1, 3},
                      {BufferedWriter::kCapacity, 4}, {5, 5}}) {
    expected.insert(expected.end(), n, v);
  }
  EXPECT_EQ(testkit::read_file(path), expected);
}

TEST(WriteFile, CreatesOrTruncatesAndReportsTheSystemError) {
  testkit::TempDir dir;
  const fs::path path = dir / "table.bin";
  // The second write truncates, so the 50-byte file ends up with only the 3 new bytes.
  ASSERT_TRUE(write_file(path, filled(50, 9)));
  ASSERT_TRUE(write_file(path, filled(3, 1)));
  EXPECT_EQ(testkit::read_file(path), filled(3, 1));

  // A missing folder is not created; the text is the ENOENT message with its code 2.
  auto failed = write_file(dir / "missing/table.bin", filled(3, 1));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "No such file or directory (os error 2)");
}

TEST(WriteFile, AFullDeviceIsAnError) {
  // Writing to /dev/full fails with ENOSPC; the test is skipped where that device doesn't exist.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto failed = write_file("/dev/full", filled(10, 1));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().os_code(), ENOSPC);
}

}  // namespace
}  // namespace dizoda
