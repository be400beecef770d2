// UI text zoomed smoothly from a plug-in's HUD hook: 5,000 distinct sizes
// over 100 frames keep the game's memory within 64 MiB of drawing one size,
// as the glyph pages stay within their budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/gl_city_run.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

// The game's own memory is measured in the plain build only: a sanitized
// game's resident size also holds the sanitizer's quarantine and shadow
// memory, which grow with the run whatever the game keeps.
TEST(UiTextMemory, FiveThousandSizesFromAHookStayWithin64MiBOfOne) {
#ifdef ZOQ_SANITIZED
  GTEST_SKIP() << "resident size is the game's own in the plain build only";
#endif
  const auto peakWith = [](const char* plugin) {
    testkit::TempDir mods("zoq-text-sizes");
    std::filesystem::copy_file(testkit::build_dir() / "port" / "testplugins" / plugin, mods / plugin);
    // A UI script has every frame drawn, not just the last.
    const testkit::RunResult r = testkit::run_city_with_mods(mods.path(), 100, {"--ui", "0:move=0,0"}).result;
    EXPECT_TRUE(r.ok()) << r.err;
    return r.peak_kib;
  };
  const long oneSize = peakWith("onesize.dll");
  const long manySizes = peakWith("manysizes.dll");
  std::printf("peak resident size: one size %ld KiB, 5000 sizes %ld KiB\n", oneSize, manySizes);
  EXPECT_LT(manySizes - oneSize, 64 * 1024) << oneSize << " KiB with one size";
}

}  // namespace
