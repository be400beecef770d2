// NHBZOQ --movie-shot: the intro movie played to a given time and its
// picture written as a BMP of the whole window.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "testkit/data_folder.h"
#include "testkit/movie_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

// Path of the built game, in the port directory of the build folder.
std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// Little-endian 32-bit read; the top byte is widened to uint32_t before its 24-bit shift so the
// result stays unsigned.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

testkit::RunOptions headless() {
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(60);
  return o;
}

TEST(MovieShot, WritesThePictureAtTheGivenTimeOverTheWholeWindow) {
  TESTKIT_REQUIRE_TOOLS("ffmpeg");
  testkit::TempDir data("zoq-movieshot");
  testkit::MovieSpec spec;
  spec.shots = {{"red", 0.5}, {"0x20e040", 1.0}};
  spec.soundSeconds = 1.5;
  testkit::write_movie(data / "zoq_iphone_intro.mp4", spec);
  const auto bmp = data / "shot.bmp";

  // 24 ticks: 0.8 s, in the green part.
  const testkit::RunResult r = testkit::run(
      {game(), "--data", data.path().string(), "--movie-shot", bmp.string(), "--frames", "24"}, headless());
  // At 30 ticks a second, 24 ticks reach 0.8 s, past the red half second; the last line on
  // standard output reports the time and how many pictures were decoded.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\nmovie 64x48, at 0\.(\d\d) s, (\d+) pictures\n$)"))) << r.out;
  EXPECT_GE(std::stoi(m[1]), 80);
  EXPECT_GE(std::stoi(m[2]), 9);

  const std::vector<uint8_t> b = testkit::read_file(bmp);
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // BMP header fields: file size at 2, width at 18, height at 22, bits per pixel at 28; the pixels
  // are read from offset 54.
  const uint32_t width = le32(b, 18), height = le32(b, 22);
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(height, 720u);
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(b[28], 24);
  // Middle and top-left pixels (rows bottom-up, B, G, R): the movie fills the window.
  for (const auto& [x, y] : {std::pair{640u, 360u}, std::pair{1u, 718u}}) {
    // A row of 1280 × 3 = 3840 bytes needs no padding to 4, so a pixel sits at 54 + y × 3840 + x ×
    // 3; y = 718 is the second row from the top.
    const size_t at = 54 + size_t(y) * width * 3 + x * 3;
    // 0x20e040 stored as B, G, R is 0x40, 0xe0, 0x20, with 8 of slack for colour lost in encoding
    // the movie.
    EXPECT_NEAR(b[at], 0x40, 8) << x;
    EXPECT_NEAR(b[at + 1], 0xe0, 8) << x;
    EXPECT_NEAR(b[at + 2], 0x20, 8) << x;
  }
}

TEST(MovieShot, NoMovieExits3WithItsLine) {
  testkit::TempDir data("zoq-movieshot-none");
  const testkit::RunResult r = testkit::run(
      {game(), "--data", data.path().string(), "--movie-shot", (data / "shot.bmp").string()}, headless());
  // Without the movie file the run ends with 3, reports an empty movie and writes no picture.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(r.out.ends_with("\nmovie 0x0, at 0.00 s, 0 pictures\n")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(data / "shot.bmp"));
}

// --play-movie: the capture harness plays the intro in full before its
// first frame, then goes on to write its picture.
TEST(PlayMovie, TheHarnessPlaysTheIntroFirst) {
  TESTKIT_REQUIRE_TOOLS("ffmpeg");
  testkit::DataFolder folder;
  testkit::MinimalGameFolder().addTo(folder).write();
  testkit::MovieSpec spec;
  spec.shots = {{"red", 4.0}};
  spec.soundSeconds = 4.0;
  testkit::write_movie(std::filesystem::path(folder.dir()) / "zoq_iphone_intro.mp4", spec);
  testkit::TempDir out("zoq-play-movie");
  testkit::RunOptions o = headless();
  o.timeout = std::chrono::seconds(120);
  // Wall time shows that the run lasts at least the movie's 4 s even with --frames 0.
  const auto start = std::chrono::steady_clock::now();
  const testkit::RunResult r = testkit::run(
      {game(), "--data", folder.dir(), "--shot", (out / "out.bmp").string(), "--frames", "0", "--play-movie"}, o);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The option must be taken without any complaint on standard error.
  EXPECT_EQ(r.err.find("--play-movie"), std::string::npos) << r.err;
  EXPECT_GE(took, 4.0);
  EXPECT_TRUE(std::filesystem::exists(out / "out.bmp"));
}

}  // namespace
