// radio.dat: what is accepted, and that a write killed at any moment leaves
// a whole file behind; the start positions drawn for the stations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "audio/radio.h"
#include "engine/os_sdl.h"
#include "testkit/nonregular_files.h"
#include "testkit/tempdir.h"

namespace {

// Builds a file with selected 2 and volume 7; station i gets position seed × 10.5 + i and listened
// seed × 3.25 × i, so seed 1 gives station 2 position 12.5 and listened 6.5, and two seeds give
// files whose positions differ in every station.
RadioDat sample(uint32_t count, double seed = 1.0) {
  RadioDat dat;
  dat.selected = 2;
  dat.volume = 7;
  for (uint32_t i = 0; i < count; ++i) dat.stations.push_back({seed * 10.5 + i, seed * 3.25 * i});
  return dat;
}

// Overwrites the eight bytes at offset `at` with the double's host-order bytes, the same way the
// layout test reads a position back.
void setF64(std::vector<uint8_t>& b, size_t at, double v) { std::memcpy(&b[at], &v, 8); }

TEST(RadioDatFile, LayoutIsLittleEndianWithTheCountFirst) {
  const std::vector<uint8_t> bytes = sample(3).encode();
  // A 16-byte header (magic, count, selected and volume at offsets 0, 4, 8 and 12) is followed by
  // 16 bytes per station, position then listened: 16 + 3 × 16 = 64.
  ASSERT_EQ(bytes.size(), 16u * 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZDR2");
  // Reading only the low byte of each 32-bit field checks the little-endian order.
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[8], 2);
  EXPECT_EQ(bytes[12], 7);
  double position = 0;
  // Offset 32 is station 1's position: 1.0 × 10.5 + 1 = 11.5.
  std::memcpy(&position, &bytes[16 + 16], 8);
  EXPECT_EQ(position, 11.5);

  RadioDat back;
  ASSERT_TRUE(RadioDat::decode(bytes, 3, back));
  EXPECT_EQ(back.selected, 2);
  EXPECT_EQ(back.volume, 7);
  ASSERT_EQ(back.stations.size(), 3u);
  EXPECT_EQ(back.stations[2].position, 12.5);
  EXPECT_EQ(back.stations[2].listened, 6.5);
}

TEST(RadioDatFile, AnythingThatDoesNotFitIsRefusedWhole) {
  const std::vector<uint8_t> good = sample(11).encode();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    // The station count handed to decode; every case keeps 11, so the first case fails because the
    // file holds 12 stations while 11 are asked for.
    uint32_t count = 11;
  } cases[] = {
      {"written with 12 stations", [](auto& b) { b = sample(12).encode(); }},
      {"count field says 12", [](auto& b) { b[4] = 12; }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"one byte more", [](auto& b) { b.push_back(0); }},
      {"empty", [](auto& b) { b.clear(); }},
      {"magic", [](auto& b) { b[3] = '1'; }},
      {"selected is the count", [](auto& b) { b[8] = 11; }},
      {"selected negative", [](auto& b) { std::memset(&b[8], 0xFF, 4); }},
      {"volume 11", [](auto& b) { b[12] = 11; }},
      {"volume negative", [](auto& b) { std::memset(&b[12], 0xFF, 4); }},
      {"negative position", [](auto& b) { setF64(b, 16 + 16 * 4, -0.5); }},
      {"listened not a number", [](auto& b) { setF64(b, 24 + 16 * 10, NAN); }},
      {"infinite position", [](auto& b) { setF64(b, 16, INFINITY); }},
  };
  // Seed 9 gives positions unlike the good file's, so the check below would catch a decode that
  // filled part of the result before refusing the file.
  RadioDat untouched = sample(11, 9.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    RadioDat out = untouched;
    EXPECT_FALSE(RadioDat::decode(bytes, c.count, out));
    EXPECT_EQ(out.stations[3].position, untouched.stations[3].position);
  }
  RadioDat edge;
  std::vector<uint8_t> bytes = good;
  // The limits themselves pass: selected 10 is the last of 11 stations, volume 10 is the top
  // level, and a position of 0.0 is not negative.
  bytes[8] = 10;
  bytes[12] = 10;
  setF64(bytes, 16, 0.0);
  EXPECT_TRUE(RadioDat::decode(bytes, 11, edge));
}

class RadioDatOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { OS_SetDocumentsRoot(saves.path().string()); }
  testkit::TempDir saves{"zoq-radio-dat"};
};

TEST_F(RadioDatOnDisk, WriteReplacesTheFileAndLeavesNoTemporary) {
  ASSERT_TRUE(sample(4, 1.0).write());
  ASSERT_TRUE(sample(4, 2.0).write());
  // The file holds the second write's bytes exactly, and the tree shows nothing else beside it.
  EXPECT_EQ(testkit::read_file(saves / "radio.dat"), sample(4, 2.0).encode());
  EXPECT_EQ(testkit::tree(saves.path()), std::vector<std::string>{"radio.dat"});
  RadioDat back;
  ASSERT_TRUE(RadioDat::read(4, back));
  // Station 3 of the seed-2 file: 2 × 10.5 + 3 = 24.
  EXPECT_EQ(back.stations[3].position, 24.0);
  // Asking for 5 stations from a file of 4 fails.
  EXPECT_FALSE(RadioDat::read(5, back));
}

// Every caller (the volume, closing the app, shutdown) writes through here, so
// one failed write gives one line and leaves no temporary.
TEST_F(RadioDatOnDisk, AFailedWriteSaysWhichFileAndWhy) {
  ASSERT_TRUE(sample(4, 1.0).write());
  std::filesystem::remove(saves / "radio.dat");
  std::filesystem::create_directory(saves / "radio.dat");  // in the way of the rename
  testing::internal::CaptureStderr();
  EXPECT_FALSE(sample(4, 2.0).write());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not write " + (saves / "radio.dat").string() + ": Is a directory\n");
  // Only the directory in radio.dat's place remains; no temporary is left beside it.
  EXPECT_EQ(testkit::tree(saves.path()), std::vector<std::string>{"radio.dat"});
}

// A writer killed at random moments, again and again: the file left behind
// is always one of the two it alternates between, never a torn one.
TEST_F(RadioDatOnDisk, WriteKilledAtAnyMomentLeavesAWholeFile) {
  const RadioDat a = sample(12, 1.0);
  const RadioDat b = sample(12, 2.0);
  // Writing a first means the file exists before the first kill.
  ASSERT_TRUE(a.write());
  for (int round = 0; round < 60; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop: it writes b, a, b, … until killed, so each kill lands
      // somewhere inside a write.
      for (int i = 0;; ++i) (i % 2 ? a : b).write();
    }
    // Delays step through 200 to 3199 µs: round 1 waits 200 + 337 = 537, round 10 waits 200 + 3370
    // mod 3000 = 570.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + (round * 337) % 3000));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child before reading ensures it is gone and no longer writing.
    waitpid(child, &status, 0);
    const std::vector<uint8_t> left = testkit::read_file(saves / "radio.dat");
    // Both files are 16 + 12 × 16 = 208 bytes, so a torn file would mix the two without changing
    // size; equality with one whole encoding catches that as well as a short file.
    ASSERT_TRUE(left == a.encode() || left == b.encode()) << "round " << round << ": " << left.size() << " bytes";
  }
}

TEST(RadioStart, DrawsAreFifteenBits) {
  // Seeding the C library generator makes the 2000 draws the same on every run.
  std::srand(7);
  int highest = 0;
  for (int i = 0; i < 2000; ++i) {
    const int r = Radio::runtimeRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    highest = std::max(highest, r);
  }
  EXPECT_GT(highest, 30000) << "the whole 15-bit range is used";
}

// The draws form a millisecond offset r2 × 65536 + r (0 and 241 give 15794176). Lengths up to 300
// s use the whole length as the modulus; longer ones drop the last 15 s, so 600 s wraps at 585000
// ms. A length under a millisecond counts as 0 ms and gives position 0.
TEST(RadioStart, PositionIsDrawnFromTwoDrawsAndAvoidsTheLastFifteenSeconds) {
  struct Case {
    double length;
    int r, r2;
    double position;
  } cases[] = {
      {200.0, 32767, 32767, 50.879},   // 2147450879 mod 200000 ms
      {200.0, 5, 0, 0.005},
      {600.0, 32767, 32767, 500.879},  // mod 585000 ms
      {600.0, 0, 241, 584.176},        // 15794176 mod 585000: just short of 585
      {300.0, 32767, 32767, 50.879},   // 300000 ms still counts whole
      {301.0, 32767, 32767, 162.879},  // mod 286000 ms
      {0.0004, 123, 45, 0.0},          // under a millisecond
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " s, " << c.r << ", " << c.r2);
    // Every expected position is a whole number of milliseconds, so 1e-9 leaves room only for
    // rounding.
    EXPECT_NEAR(Radio::startPosition(c.length, c.r, c.r2), c.position, 1e-9);
  }
}

}  // namespace
