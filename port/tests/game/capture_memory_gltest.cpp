// A long capture with the --ui event list renders every frame without a
// buffer swap: its memory must stay flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace {

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// The game's own memory is measured in the plain build only: a sanitized
// game's resident size also holds the sanitizer's quarantine, shadow memory
// and allocator caches, which grow with the run whatever the game keeps.
//
// A leak raises the peak resident size of every run in step with its length;
// a busy machine only ever adds to a run's peak, and to some runs more than
// others. So each length runs twice and the smaller peaks are compared.
TEST(CaptureMemory, ALongUiCaptureStaysFlat) {
#ifdef ZOQ_SANITIZED
  GTEST_SKIP() << "resident size is the game's own in the plain build only";
#endif
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir out("zoq-capture-memory");
  const auto capture = [&](int frames) {
    testkit::RunOptions o;
    // The driver rasterizes each frame on the game's own thread as it is
    // flushed: with rasterizer threads, frames queue up behind a thread the
    // machine's load holds back, and the driver keeps the scenes of that
    // backlog for reuse, so the peak would follow the load.
    o.env = {{"ZOQ_HEADLESS", "1"}, {"LP_NUM_THREADS", "0"}};
    o.timeout = std::chrono::seconds(600);
    const testkit::RunResult r = testkit::run({game(), "--data", folder.dir(), "--shot", (out / "x.bmp").string(),
                                               "--frames", std::to_string(frames), "--newgame", "--ui", "0:goto=22,-41;1:move=5,5"},
                                              o);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.peak_kib;
  };
  // The game's and the driver's memory settle within the first 300 frames:
  // only growth past them counts. Over the 2,000 frames between the lengths
  // the bound is a leak of 2 KiB a frame.
  long warmedUp[2], longRun[2];
  for (int i = 0; i < 2; ++i) {
    warmedUp[i] = capture(400);
    longRun[i] = capture(2400);
  }
  std::printf("peak resident size: 400 frames %ld, %ld KiB; 2400 frames %ld, %ld KiB\n", warmedUp[0], warmedUp[1],
              longRun[0], longRun[1]);
  const long growth = std::min(longRun[0], longRun[1]) - std::min(warmedUp[0], warmedUp[1]);
  std::printf("growth: %ld KiB\n", growth);
  EXPECT_LT(growth, 4 * 1024);
}

}  // namespace
