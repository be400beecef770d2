#include "engine/wad.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/tempdir.h"
#include "testkit/wad_writer.h"

using testkit::TempDir;
using testkit::WadWriter;
using Bytes = std::vector<uint8_t>;

namespace {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string read_str(Wad& wad, const std::string& name) {
  Bytes out;
  return wad.read(name, out) ? str(out) : "<missing>";
}

// Names ordered by their archive hash, for lookups around a table's ends.
std::vector<std::string> names_by_hash() {
  std::vector<std::string> names = {"SS_Hud.bin", "ai.bin", "world.bin", "popinfo.bin", "garages.dat"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Wad::hashName(a) < Wad::hashName(b); });
  return names;
}

}  // namespace

TEST(WadHash, FoldsAsciiCaseOnly) {
  EXPECT_EQ(Wad::hashName(""), 0u);
  EXPECT_EQ(Wad::hashName("abc"), 0xBF6856E1u);
  EXPECT_EQ(Wad::hashName("ABC"), 0xBF6856E1u);
  EXPECT_EQ(Wad::hashName("ss_hud.bin"), Wad::hashName("SS_Hud.bin"));
  EXPECT_NE(Wad::hashName("jp\\x.bin"), Wad::hashName("jp/x.bin"));
  // Bytes above 127 are not letters to the hash.
  EXPECT_NE(Wad::hashName("\xe9t\xe9"), Wad::hashName("\xc9T\xc9"));
  EXPECT_EQ(Wad::hashName("\xe9t\xe9"), Wad::hashName("\xe9T\xe9"));
  // The writer's own hash agrees, so archives built for tests are genuine.
  for (const char* name : {"", "abc", "SS_Hud.bin", "jp\\x.bin", "\xe9t\xe9", "IPhone_Hel_16x16.bin"})
    EXPECT_EQ(testkit::wad_hash(name), Wad::hashName(name)) << name;
}

TEST(Wad, FindsAndReadsEntriesByNameWithoutCase) {
  TempDir dir;
  WadWriter w;
  w.add("SS_Hud.bin", "hud").add("world.bin", "world").add("empty.bin", "");
  w.write(dir.path());

  Wad wad;
  ASSERT_TRUE(wad.open(dir.path().string()));
  EXPECT_EQ(wad.entries().size(), 3u);
  EXPECT_EQ(read_str(wad, "ss_hud.bin"), "hud");
  EXPECT_EQ(read_str(wad, "WORLD.BIN"), "world");
  uint32_t size = 99;
  EXPECT_TRUE(wad.size("SS_HUD.BIN", &size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(wad.size("nope.bin", &size));
  EXPECT_FALSE(wad.exists("nope.bin"));

  // A 0-byte entry reads as an empty vector, replacing what was there.
  Bytes out = {7, 7};
  EXPECT_TRUE(wad.read("empty.bin", out));
  EXPECT_TRUE(out.empty());
}

TEST(Wad, LookupsOutsideOrBetweenTheTableMiss) {
  const std::vector<std::string> names = names_by_hash();
  TempDir dir;
  WadWriter w;  // every other name: the first, middle and last are present
  for (size_t i = 0; i < names.size(); i += 2) w.add(names[i], names[i]);
  w.write(dir.path());
  Wad wad;
  ASSERT_TRUE(wad.open(dir.path().string()));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(wad.exists(names[i]), i % 2 == 0) << names[i];

  // Only the middle name: the smallest and the largest hashes fall outside.
  TempDir one;
  WadWriter middle;
  middle.add(names[2], "m").write(one.path());
  ASSERT_TRUE(wad.open(one.path().string()));
  EXPECT_TRUE(wad.exists(names[2]));
  EXPECT_FALSE(wad.exists(names.front()));
  EXPECT_FALSE(wad.exists(names.back()));
  EXPECT_FALSE(wad.exists(""));  // hash 0, below everything
}

TEST(Wad, DuplicateHashesGiveTheFirstRecord) {
  const std::vector<std::string> names = names_by_hash();
  TempDir dir;
  WadWriter w;
  w.add(names[0], "low").add("dup.bin", "first").add(names[4], "high").add("DUP.BIN", "second").add("Dup.bin", "third");
  w.write(dir.path());
  Wad wad;
  ASSERT_TRUE(wad.open(dir.path().string()));
  EXPECT_EQ(read_str(wad, "dup.bin"), "first");
}

TEST(Wad, TableSizeCountsWholeRecordsOnly) {
  struct Case {
    size_t extra;
    size_t entries;
  };
  const std::vector<uint8_t> one = WadWriter().add("a.bin", "A").toc();
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{11, 1}}) {
    TempDir dir;
    Bytes toc = one;
    toc.resize(toc.size() + c.extra, 0xEE);
    dir.write("rom.toc", toc);
    dir.write("rom.wad", "A");
    Wad wad;
    ASSERT_TRUE(wad.open(dir.path().string()));
    EXPECT_EQ(wad.entries().size(), c.entries) << c.extra;
    EXPECT_EQ(read_str(wad, "a.bin"), "A");
  }

  // An 11-byte or empty table holds nothing, yet opens.
  for (size_t size : {0, 11}) {
    TempDir dir;
    dir.write("rom.toc", Bytes(one.begin(), one.begin() + size));
    dir.write("rom.wad", "A");
    Wad wad;
    EXPECT_TRUE(wad.open(dir.path().string()));
    EXPECT_TRUE(wad.entries().empty());
    EXPECT_FALSE(wad.exists("a.bin"));
  }
}

TEST(Wad, MissingFilesOfThePair) {
  TempDir good, toc_only, empty;
  WadWriter().add("a.bin", "A").write(good.path());
  toc_only.write("rom.toc", WadWriter().add("b.bin", "B").toc());

  Wad wad;
  ASSERT_TRUE(wad.open(good.path().string()));
  // No rom.toc: nothing changes.
  EXPECT_FALSE(wad.open(empty.path().string()));
  EXPECT_EQ(read_str(wad, "a.bin"), "A");

  // rom.toc without rom.wad: lookups work, reads fail.
  EXPECT_FALSE(wad.open(toc_only.path().string()));
  EXPECT_TRUE(wad.exists("b.bin"));
  EXPECT_FALSE(wad.exists("a.bin"));
  Bytes out = {1};
  EXPECT_FALSE(wad.read("b.bin", out));
  EXPECT_EQ(out, Bytes{1});
}

TEST(Wad, RecordsRunningPastTheArchiveFailWithoutTouchingTheOutput) {
  struct Case {
    const char* name;
    uint32_t offset;
    uint32_t size;
    bool ok;
  };
  const Case cases[] = {
      {"at_end_empty.bin", 16, 0, true},
      {"offset_past_end.bin", 17, 0, false},
      {"one_too_many.bin", 8, 9, false},
      {"from_end.bin", 16, 1, false},
      {"wraps_32_bits.bin", 0xFFFFFFF0u, 0x20, false},
      {"huge.bin", 0, 0xFFFFFFFFu, false},
  };
  TempDir dir;
  WadWriter w;
  w.add("whole.bin", "0123456789abcdef");
  for (const Case& c : cases) w.add_record({testkit::wad_hash(c.name), c.offset, c.size});
  w.write(dir.path());

  Wad wad;
  ASSERT_TRUE(wad.open(dir.path().string()));
  for (const Case& c : cases) {
    Bytes out = {0xAA, 0xBB};
    EXPECT_EQ(wad.read(c.name, out), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(out, (Bytes{0xAA, 0xBB})) << c.name;
    }
  }
  EXPECT_EQ(read_str(wad, "whole.bin"), "0123456789abcdef");  // the file stays usable
}

// Reads a record from the archive with the address space capped a little
// above what the process uses: an allocation of gigabytes would abort.
int read_with_capped_memory(const std::string& dir, const std::string& name) {
  Wad wad;
  if (!wad.open(dir)) return 2;
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (rlim_t(512) << 20);
  const rlimit lim{cap, cap};
  if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) return 3;
  Bytes out;
  return wad.read(name, out) || !out.empty() ? 4 : 0;
}

// A record that declares almost 4 GiB is refused before anything is allocated.
TEST(WadDeathTest, OversizedRecordIsRefusedBeforeAllocating) {
  TempDir dir;
  WadWriter w;
  w.add("small.bin", "abc").add_record({testkit::wad_hash("huge.bin"), 0, 0xFFFFFFF0u});
  w.write(dir.path());
  EXPECT_EXIT(std::exit(read_with_capped_memory(dir.path().string(), "huge.bin")), ::testing::ExitedWithCode(0), "");
}
