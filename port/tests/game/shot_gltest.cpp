// The capture harness as a whole program: NHBZOQ on the synthetic city with
// --shot and --frames writes the last frame as a BMP, which is read back
// here (a copy is kept as build/shot_city.png to look at).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace {

using testkit::Rgba;
using testkit::SyntheticCity;

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The BMP's header checked field by field, its pixels turned top row first.
testkit::GlImage readBmp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  testkit::GlImage image;
  EXPECT_GE(b.size(), 54u);
  if (b.size() < 54) return image;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32At(b, 2), b.size());
  EXPECT_EQ(u32At(b, 6), 0u);
  EXPECT_EQ(u32At(b, 10), 54u);
  EXPECT_EQ(u32At(b, 14), 40u);
  EXPECT_EQ(u16At(b, 26), 1);
  EXPECT_EQ(u16At(b, 28), 24);
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32At(b, at), 0u) << at;
  image.width = int(u32At(b, 18));
  image.height = int(u32At(b, 22));
  const size_t stride = (size_t(image.width) * 3 + 3) & ~size_t{3};
  EXPECT_EQ(b.size(), 54 + stride * size_t(image.height));
  if (b.size() != 54 + stride * size_t(image.height)) return testkit::GlImage{};
  image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = &b[54 + stride * size_t(image.height - 1 - y)];  // bottom row first in the file
    for (int x = 0; x < image.width; ++x) {
      uint8_t* px = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      px[0] = row[3 * x + 2], px[1] = row[3 * x + 1], px[2] = row[3 * x], px[3] = 255;
    }
  }
  return image;
}

// The player stands on the grass block north of the centre, 10 units
// before the city's northern edge, facing north: the ground fills the lower
// part of the picture and the sky, where nothing is drawn, the upper part.
TEST(NhbzoqShot, WritesTheCityAsABmp) {
  testkit::DataFolder folder;
  SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
  folder.write();
  testkit::TempDir out("zoq-shot");
  const std::filesystem::path bmp = out.path() / "out.bmp";
  const auto north = SyntheticCity::blockCentre(0, 1);

  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  const testkit::RunResult r =
      testkit::run({game(), "--data", folder.dir(), "--pos", std::to_string(north[0]), std::to_string(north[1] + 50),
                    "--shot", bmp.string(), "--frames", "10"},
                   o);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const testkit::GlImage image = readBmp(bmp);
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 720);
  testkit::save_png(image, testkit::build_dir() / "shot_city.png");

  // The sky of the time cycle's weather 0: (0.3125, 0.625, 0.9375).
  const Rgba sky{80, 159, 239, 255};
  EXPECT_TRUE(testkit::near(image.at(640, 5), sky, 2)) << image.at(640, 5);
  EXPECT_TRUE(testkit::near(image.at(5, 5), sky, 2)) << image.at(5, 5);
  // Grass under the player, lit by the sun and the ambient light.
  const Rgba ground = image.at(640, 700);
  EXPECT_FALSE(testkit::near(ground, sky, 30)) << ground;
  EXPECT_GT(ground.g, ground.r) << ground;
  EXPECT_GT(ground.g, ground.b) << ground;
}

// A picture that cannot be written ends the run with 3.
TEST(NhbzoqShot, UnwritablePathExits3) {
  testkit::DataFolder folder;
  testkit::MinimalGameFolder().addTo(folder).write();
  testkit::TempDir out("zoq-shot");
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  const testkit::RunResult r = testkit::run(
      {game(), "--data", folder.dir(), "--shot", (out.path() / "missing" / "out.bmp").string(), "--frames", "0"}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.err;
}

}  // namespace
