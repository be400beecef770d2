// The ZIP writer's archives are checked with Info-ZIP's own tools, so the
// reader's tests stand on archives that a real tool accepts (or rejects).
#include <gtest/gtest.h>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "testkit/zip_writer.h"

namespace testkit {
namespace {

// A 30-second limit makes a hung tool end as timed out instead of stalling the run.
RunOptions quick() {
  RunOptions options;
  options.timeout = std::chrono::seconds(30);
  return options;
}

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips, or in CI fails, before any archive is built.
    TESTKIT_REQUIRE_TOOLS("unzip", "zipinfo");
  }
  // Every test writes a.zip into its own fixture's fresh TempDir.
  std::filesystem::path save(const Bytes& bytes) { return dir_.write("a.zip", bytes); }
  TempDir dir_;
};

TEST_F(ZipWriterTest, RealToolAcceptsEveryEntryKindAndReadsTheContent) {
  // 100000 copies of 'x'.
  const std::string big(100000, 'x');
  auto zip = ZipWriter()
                 .stored("plain.txt", "hello")
                 .deflated("deep/big.txt", big)
                 .dir("deep/")
                 .symlink("link", "plain.txt")
                 .add({.name = "caf\xC3\xA9.txt", .data = to_bytes("utf8"), .utf8_flag = true})
                 .add({.name = "wide.bin", .data = to_bytes("sixty-four"), .deflate = true, .zip64 = true})
                 .comment("a comment")
                 .bytes();
  const auto path = save(zip);
  // -t tests every entry and -q keeps it quiet; ok() needs a clean exit.
  auto test = run({"unzip", "-tq", path.string()}, quick());
  EXPECT_TRUE(test.ok()) << test.out << test.err;

  // -p prints the entry's content to stdout, so it can be compared byte for byte.
  auto print = run({"unzip", "-p", path.string(), "deep/big.txt"}, quick());
  EXPECT_EQ(print.out, big);
  print = run({"unzip", "-p", path.string(), "wide.bin"}, quick());
  EXPECT_EQ(print.out, "sixty-four");

  // The first character of zipinfo's line gives the entry's type; "l" marks a symlink.
  auto info = run({"zipinfo", path.string(), "link"}, quick());
  EXPECT_EQ(info.out.substr(0, 1), "l") << info.out;
}

TEST_F(ZipWriterTest, Zip64EndRecordIsAccepted) {
  // The same archive with a ZIP64 end record added by zip64_end().
  auto zip = ZipWriter().deflated("a", "aaaa").stored("b", "bb").zip64_end().bytes();
  auto test = run({"unzip", "-tq", save(zip).string()}, quick());
  EXPECT_TRUE(test.ok()) << test.out << test.err;
}

TEST_F(ZipWriterTest, WrongCrcIsCaughtByTheRealTool) {
  // The CRC is given outright instead of computed from "data", so it cannot match.
  auto zip = ZipWriter().add({.name = "a", .data = to_bytes("data"), .deflate = true, .crc = 0x12345678}).bytes();
  auto test = run({"unzip", "-tq", save(zip).string()}, quick());
  EXPECT_FALSE(test.ok());
  // Searched in both streams, because the message may appear on either.
  EXPECT_NE((test.out + test.err).find("bad CRC"), std::string::npos) << test.out << test.err;
}

}  // namespace
}  // namespace testkit
