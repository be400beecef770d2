// The capture harness on the synthetic city as a whole program: the player
// walks to a parked car, gets in, drives into a wall and gets out again,
// scripted through --ui, --drive and --trace. The trace lines are checked,
// and a few of the captured frames are kept under build/screenshots/ (the
// collision overlay is on, so the wall shows as its box).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_reader.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace {

using testkit::SyntheticCity;

constexpr int32_t kUnit = 4096;
constexpr int kFrames = 330;
constexpr int kCaptureFrom = 300;
constexpr int kShotEvery = 100;

// The wall across the car's way north: x 5..45, y -11..-9, 4 units high,
// inside collision cell (70, 49), which covers x 0..50 and y -50..0.
constexpr double kWallSouthFace = -11.0;

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// Flat ground under the centre block and the blocks west and south of it,
// and the wall.
testkit::Bytes groundAndWall() {
  std::vector<testkit::WorldCell> cells;
  for (int cy = 47; cy <= 50; ++cy)
    for (int cx = 68; cx <= 71; ++cx) {
      testkit::WorldCell c;
      c.cx = cx;
      c.cy = cy;
      c.ground = testkit::world_ground(1);
      if (cx == 70 && cy == 49) c.boxes.push_back({25 * kUnit, -10 * kUnit, 2 * kUnit, 20 * kUnit, kUnit, 2 * kUnit, 0, 0});
      cells.push_back(std::move(c));
    }
  return testkit::world_bin(cells, 14000);
}

// One line of the trace each frame: on foot or in the car.
struct FrameLine {
  bool inCar = false;
  double x = 0, y = 0, z = 0;
  double speed = 0;
  int hp = 0;
};

std::map<int, FrameLine> frameLines(const std::string& out) {
  std::map<int, FrameLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    int f = 0, gait = 0, ground = 0, head = 0, cam = 0, pitch = 0, wanted = 0, gear = 0, phys = 0, simple = 0, up = 0;
    double vz = 0;
    FrameLine l;
    if (std::sscanf(line.c_str(), "f%d pos %lf %lf %lf lvl %d ground %d vz %lf head %d cam %d pitch %d wanted %d hp %d",
                    &f, &l.x, &l.y, &l.z, &gait, &ground, &vz, &head, &cam, &pitch, &wanted, &l.hp) == 12) {
      lines[f] = l;
    } else if (std::sscanf(line.c_str(), "f%d car %lf %lf %lf speed %lf gear %d head %d phys %d simple %d up %d hp %d",
                           &f, &l.x, &l.y, &l.z, &l.speed, &gear, &head, &phys, &simple, &up, &l.hp) == 11) {
      l.inCar = true;
      lines[f] = l;
    }
  }
  return lines;
}

class CityRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    testkit::add_world_bin(folder, groundAndWall());
    folder.write();
    static testkit::TempDir out("zoq-cityrun");
    out_ = &out;
    std::filesystem::create_directories(out / "frames");

    // The player starts south-west of a car that faces north, 29 units
    // short of the wall; runs next to its left door, presses F, drives at
    // full throttle, and presses F again once the car stands at the wall.
    testkit::RunOptions o;
    o.env = {{"ZOQ_HEADLESS", "1"}};
    o.timeout = std::chrono::seconds(500);
    run_ = new testkit::RunResult(testkit::run(
        {game(), "--data", folder.dir(), "--pos", "17", "-50", "--car", "25", "-40", "0", "--drive", "1", "0", "--collision",
         "--ui", "0:goto=22,-41;40:key=9;260:key=9", "--trace", "--frames", std::to_string(kFrames), "--capture",
         (out / "frames").string(), "--capture-from", std::to_string(kCaptureFrom), "--shot-every",
         std::to_string(kShotEvery), "--shot", (out / "last.bmp").string()},
        o));
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }

  static testkit::TempDir* out_;
  static testkit::RunResult* run_;
};

testkit::TempDir* CityRun::out_ = nullptr;
testkit::RunResult* CityRun::run_ = nullptr;

TEST_F(CityRun, WalksToTheCarDrivesIntoTheWallAndGetsOut) {
  ASSERT_FALSE(run_->timed_out);
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  std::ofstream(testkit::screenshots_dir() / "city_run_trace.txt") << run_->out;
  const std::map<int, FrameLine> lines = frameLines(run_->out);
  ASSERT_EQ(lines.size(), size_t(kFrames)) << run_->out;

  // On foot first, running toward the car's door.
  const FrameLine& start = lines.at(0);
  ASSERT_FALSE(start.inCar);
  const FrameLine& beforeKey = lines.at(39);
  ASSERT_FALSE(beforeKey.inCar);
  EXPECT_LT(std::hypot(beforeKey.x - 22, beforeKey.y + 41), 2.0) << beforeKey.x << " " << beforeKey.y;

  // In the car after the key: find the frames of getting in and out.
  int enteredAt = -1, leftAt = -1;
  for (const auto& [f, l] : lines) {
    if (l.inCar && enteredAt < 0) enteredAt = f;
    if (!l.inCar && enteredAt >= 0 && leftAt < 0) leftAt = f;
  }
  ASSERT_GT(enteredAt, 40);
  ASSERT_GT(leftAt, 260) << "still in the car at the end";

  // The car drives north from where it was parked, fast, until its nose
  // meets the wall's south face (2.2 units ahead of its centre); the crash
  // takes about half its speed within a tick and throws it back a little.
  int crashAt = enteredAt;
  for (int f = enteredAt; f < leftAt; ++f)
    if (lines.at(f).y > lines.at(crashAt).y) crashAt = f;
  const FrameLine& hit = lines.at(crashAt);
  EXPECT_NEAR(lines.at(enteredAt).y, -40, 1.0);
  EXPECT_GT(hit.speed, 8.0);
  EXPECT_LT(hit.y + 2.2, kWallSouthFace + 0.5);
  EXPECT_GT(hit.y + 2.2, kWallSouthFace - 1.0);
  ASSERT_LT(crashAt + 1, leftAt);
  ASSERT_GT(crashAt, enteredAt);
  EXPECT_LT(lines.at(crashAt + 1).speed, lines.at(crashAt - 1).speed * 0.6);
  EXPECT_LT(lines.at(crashAt + 1).y, hit.y);
  // Then it comes to rest before the player gets out.
  const FrameLine& atWall = lines.at(leftAt - 1);
  EXPECT_LT(atWall.speed, 1.0);
  EXPECT_LT(atWall.y, hit.y);

  // Out again beside the car at the wall.
  const FrameLine& out = lines.at(kFrames - 1);
  EXPECT_FALSE(out.inCar);
  EXPECT_LT(std::hypot(out.x - atWall.x, out.y - atWall.y), 4.0);

  // The end lines: the one car where it stopped, the world around.
  EXPECT_NE(run_->out.find("cars 1: [Saloon "), std::string::npos) << run_->out;
  EXPECT_NE(run_->out.find("world blocks loaded: "), std::string::npos);
  EXPECT_NE(run_->out.find("money 0, pickups 0:\n"), std::string::npos);
}

// JPG frames from the first captured frame on, at half the window's size;
// the periodic BMPs at 0, 100, 200 and 300; the last frame as the shot.
TEST_F(CityRun, WritesTheFramesAndShots) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  const auto frames = *out_ / "frames";
  int jpgs = 0;
  for (const auto& e : std::filesystem::directory_iterator(frames)) jpgs += e.path().extension() == ".jpg";
  EXPECT_EQ(jpgs, kFrames - kCaptureFrom);
  char name[32];
  std::snprintf(name, sizeof name, "%06d.jpg", kCaptureFrom);
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info((frames / name).string().c_str(), &w, &h, &n));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  // Kept as a PNG to look at.
  unsigned char* jpg = stbi_load((frames / name).string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(jpg, nullptr);
  testkit::GlImage picture;
  picture.width = w;
  picture.height = h;
  picture.rgba.assign(jpg, jpg + size_t(w) * size_t(h) * 4);
  stbi_image_free(jpg);
  testkit::save_png(picture, testkit::screenshots_dir() / "city_run_out.png");

  for (int f = 0; f < kFrames; f += kShotEvery) {
    const auto bmp = *out_ / ("last.bmp_" + std::to_string(f) + ".bmp");
    const testkit::GlImage image = gametest::readBmp(bmp);
    EXPECT_EQ(image.width, 1280) << bmp;
    if (image.width > 0) testkit::save_png(image, testkit::screenshots_dir() / ("city_run_" + std::to_string(f) + ".png"));
  }
  EXPECT_FALSE(std::filesystem::exists(*out_ / "last.bmp_50.bmp"));
  EXPECT_EQ(gametest::readBmp(*out_ / "last.bmp").width, 1280);
}

}  // namespace
