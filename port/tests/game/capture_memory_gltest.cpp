// A long capture with the --ui event list renders every frame without a
// buffer swap: its memory must stay flat. The peak resident size of each run
// is read from the children's resource usage, so this file is its own test
// program and runs no other children.
#include <gtest/gtest.h>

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
    // One rasterizer thread: a frame then waits for no straggler among one
    // thread per core, so how many flushed frames the driver keeps queued
    // (and the scenes it keeps for reuse) no longer follows the machine's
    // load. A backlog still builds on that thread when frames go unflushed.
    o.env = {{"ZOQ_HEADLESS", "1"}, {"LP_NUM_THREADS", "1"}};
    o.timeout = std::chrono::seconds(600);
    const testkit::RunResult r = testkit::run({game(), "--data", folder.dir(), "--shot", (out / "x.bmp").string(),
                                               "--frames", std::to_string(frames), "--newgame", "--ui", "0:goto=22,-41;1:move=5,5"},
                                              o);
    EXPECT_TRUE(r.ok()) << r.err;
    return testkit::children_peak_kib();
  };
  // The game's and the driver's memory settle within the first 300 frames:
  // only growth past them counts.
  const long warmedUp = capture(400);
  const long longRun = capture(2400);  // the peak of both runs: the long one's when it is larger
  std::printf("peak resident size: 400 frames %ld KiB, 2400 frames %ld KiB\n", warmedUp, longRun);
  EXPECT_LT(longRun - warmedUp, 8 * 1024) << warmedUp << " KiB after 400 frames";
}

}  // namespace
