// Whole-file writes: the new bytes replace the file only once they are all
// on the disk; any failure keeps the old file, leaves no temporary and says
// why.
#include "engine/filewrite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/nonregular_files.h"
#include "testkit/tempdir.h"

namespace {

namespace fs = std::filesystem;

const testkit::Bytes kOld = {'o', 'l', 'd'};
const testkit::Bytes kNew(5000, 0x5A);

// Files of this process may not grow past `bytes` while it lives; writes
// beyond fail with EFBIG, as writes on a full disk fail with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedSignal_;
};

TEST(FileWrite, ReplacesTheFileAndLeavesNothingElse) {
  testkit::TempDir dir("zoq-filewrite");
  const fs::path file = dir.write("a.bin", kOld);
  std::string why = "untouched";
  ASSERT_TRUE(File_Write(file.string(), kNew, &why));
  EXPECT_EQ(why, "untouched");
  EXPECT_EQ(testkit::read_file(file), kNew);
  EXPECT_EQ(testkit::tree(dir.path()), std::vector<std::string>{"a.bin"});
}

TEST(FileWrite, AFailureKeepsTheOldFileAndSaysWhy) {
  struct Case {
    const char* what;
    std::string target;  // relative to the folder
    std::function<void(const fs::path&)> prepare;
    rlim_t limit;
    const char* why;
    std::vector<std::string> left;
  } cases[] = {
      {"full disk", "a.bin", [](const fs::path& d) { testkit::write_file(d / "a.bin", kOld); }, 1024,
       "File too large", {"a.bin"}},
      {"no folder", "missing/a.bin", [](const fs::path&) {}, RLIM_INFINITY, "No such file or directory", {}},
      {"a folder in the way", "a.bin", [](const fs::path& d) { fs::create_directory(d / "a.bin"); }, RLIM_INFINITY,
       "Is a directory", {"a.bin"}},
      {"a stale temporary", "a.bin",
       [](const fs::path& d) {
         testkit::write_file(d / "a.bin", kOld);
         testkit::write_file(d / "a.bin.tmp", kNew);
       },
       1024, "File too large", {"a.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir("zoq-filewrite");
    c.prepare(dir.path());
    const fs::path target = dir / c.target;
    std::string why;
    bool written = true;
    {
      FileSizeLimit limit(c.limit);
      written = File_Write(target.string(), kNew, &why);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(testkit::tree(dir.path()), c.left);
    if (fs::is_regular_file(target)) { EXPECT_EQ(testkit::read_file(target), kOld); }
  }
}

TEST(FileWrite, TheReportedFormNamesTheFile) {
  testkit::TempDir dir("zoq-filewrite");
  const std::string target = (dir / "missing" / "a.bmp").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(File_WriteReported(target, kNew));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not write " + target + ": No such file or directory\n");
}

}  // namespace
