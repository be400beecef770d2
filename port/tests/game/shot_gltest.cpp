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
#include "bmp_reader.h"

namespace {

using testkit::Rgba;
using testkit::SyntheticCity;

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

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

  const testkit::GlImage image = gametest::readBmp(bmp);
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
