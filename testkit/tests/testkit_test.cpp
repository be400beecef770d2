/*
 * Checks the testkit helpers on their own. ByteWriter and ByteReader are checked against each
 * other and against hand-written byte layouts. TempDir is checked for cleanup of its tree, run()
 * for captured output, exit status, input, peak memory and timeout, and the tool checks for how
 * missing tools are named and when they fail instead of skip. The test that changes CI puts its
 * old value back before it ends.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

#include "testkit/bytes.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

using namespace testkit;

TEST(Bytes, RoundTripsLittleEndianValues) {
  ByteWriter w;
  w.u8(0xAB).u16(0x1234).u32(0xDEADBEEF).u64(0x0102030405060708ull).i32(-2).f32(1.5f).fixed_str("ZOQ", 8);
  const Bytes& b = w.data();
  // 1 + 2 + 4 + 8 + 4 + 4 = 23 bytes of numbers, plus 8 for the string, because fixed_str pads
  // "ZOQ" out to the full width.
  ASSERT_EQ(b.size(), 1u + 2 + 4 + 8 + 4 + 4 + 8);
  EXPECT_EQ(b[1], 0x34);  // low byte first
  EXPECT_EQ(b[2], 0x12);

  ByteReader r(b);
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0xDEADBEEFu);
  EXPECT_EQ(r.u64(), 0x0102030405060708ull);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f32(), 1.5f);
  // The reader gives back "ZOQ" without the padding that fills the rest of the 8 bytes.
  EXPECT_EQ(r.fixed_str(8), "ZOQ");
  // All 31 bytes have been consumed.
  EXPECT_TRUE(r.at_end());
}

TEST(Bytes, ReaderStopsAtItsBounds) {
  Bytes three{1, 2, 3};
  ByteReader r(three);
  // Only 3 bytes exist and u32 needs 4.
  EXPECT_THROW(r.u32(), std::out_of_range);
  EXPECT_EQ(r.pos(), 0u);  // a failed read consumes nothing
  // Bytes {1, 2} read little-endian give 0x0201, which shows the failed u32 left the position at
  // 0.
  EXPECT_EQ(r.u16(), 0x0201);
  // After the u16 the position is 2, so one byte is left.
  EXPECT_THROW(r.skip(2), std::out_of_range);
  EXPECT_THROW(r.seek(4), std::out_of_range);
  // The largest size_t: a check that added it to the position would wrap around, yet the test
  // expects out_of_range.
  EXPECT_THROW(r.bytes(static_cast<size_t>(-1)), std::out_of_range);
  // None of the failed calls moved the position off 2, so the last byte is still there.
  EXPECT_EQ(r.u8(), 3);
}

TEST(Bytes, WriterPatchesAndAligns) {
  ByteWriter w;
  w.u32(0).u8(7).align(4, 0xFF);
  // 4 + 1 = 5 bytes, aligned to 8 with three 0xFF, so size() is 8 and that goes into the first
  // word.
  w.patch_u32(0, w.size());
  EXPECT_EQ(w.data(), (Bytes{8, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF}));
  // Offset 6 plus 4 bytes would end at 10, past the size of 8.
  EXPECT_THROW(w.patch_u32(6, 1), std::out_of_range);
  // 8 characters do not fit a width of 4.
  EXPECT_THROW(w.fixed_str("too long", 4), std::length_error);
}

TEST(TempDir, WritesFilesAndRemovesEverythingWhenGone) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    auto file = dir.write("a/b/c.txt", "hello");
    EXPECT_EQ(read_text(file), "hello");
    // Leaves a/b with owner read and execute only, so the cleanup at the end of the scope must
    // still remove a directory whose entries cannot be deleted while it lacks write permission.
    std::filesystem::permissions(dir / "a/b", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  // The TempDir went out of scope at the closing brace.
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(Subprocess, CapturesOutputExitCodeAndInput) {
  TempDir dir;
  RunOptions opt;
  opt.cwd = dir.path();
  opt.env["ZOQ_PROBE"] = "x y";
  opt.stdin_text = "from stdin";
  // The script prints the working directory, an env value with a space in it and its stdin, writes
  // to stderr, then exits 3.
  auto r = run({"sh", "-c", "pwd; echo \"$ZOQ_PROBE\"; cat; echo oops >&2; exit 3"}, opt);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out);
  // cat adds no newline because stdin_text has none.
  EXPECT_EQ(r.out, dir.path().string() + "\nx y\nfrom stdin");
  EXPECT_EQ(r.err, "oops\n");
}

// Each run reports its own peak, not the largest of all the runs before it.
TEST(Subprocess, ReportsThePeakResidentSizeOfEachRun) {
  // 67108864 bytes is 64 MiB of 'a' held in a shell variable, so the peak must reach 65536 KiB.
  const RunResult big = run({"sh", "-c", "x=$(head -c 67108864 /dev/zero | tr '\\0' a)"});
  // Runs after the big one, so a peak carried over from it would break the upper bound below.
  const RunResult small = run({"sh", "-c", "true"});
  ASSERT_TRUE(big.ok() && small.ok());
  EXPECT_GE(big.peak_kib, 64 * 1024);
  EXPECT_GT(small.peak_kib, 0);
  EXPECT_LT(small.peak_kib, 16 * 1024);
}

TEST(Subprocess, KillsAProgramThatRunsPastItsTimeout) {
  RunOptions opt;
  opt.timeout = std::chrono::milliseconds(200);
  // A background sleep as well as the foreground one, so the shell has two children when 200 ms
  // pass.
  auto r = run({"sh", "-c", "sleep 30 & sleep 30"}, opt);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.ok());
  // A program that cannot be started throws instead of returning a result.
  EXPECT_THROW(run({"/nonexistent/program"}), std::system_error);
}

namespace {
// GTEST_FAIL in the macro returns from the enclosing function, so the macro gets a void function
// of its own for EXPECT_FATAL_FAILURE to call.
void require_a_missing_tool() { TESTKIT_REQUIRE_TOOLS("sh", "zoq-no-such-tool"); }
}  // namespace

// Programs are looked up in PATH, paths checked as files; in CI a missing
// tool fails the test instead of skipping it.
TEST(Tools, MissingToolsAreNamedAndFailInCi) {
  // /bin/sh has a slash and is checked as a file; sh is looked up in PATH.
  EXPECT_EQ(missing_tools({"sh", "/bin/sh"}), "");
  // Missing names keep their given order, and the present sh is left out.
  EXPECT_EQ(missing_tools({"zoq-no-such-tool", "sh", "/nonexistent/tool"}), "zoq-no-such-tool, /nonexistent/tool");

  // CI is saved so the end of the test can restore or unset it.
  const char* before = std::getenv("CI");
  const std::string saved = before ? before : "";
  setenv("CI", "true", 1);
  EXPECT_TRUE(tools_required());
  EXPECT_FATAL_FAILURE(require_a_missing_tool(), "not installed: zoq-no-such-tool");
  // Set but empty counts as not set.
  setenv("CI", "", 1);
  EXPECT_FALSE(tools_required());
  if (before) setenv("CI", saved.c_str(), 1);
  else unsetenv("CI");
}
