// NHBZOQ's one-shot tools as whole programs: --loading-shot writes the
// loading screen as a BMP, --export-textures writes every texture as a PNG
// that reads back with the texture's pixels.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <string>

#include "../engine/assets_folder.h"
#include "bmp_reader.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/screen_art.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace {

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

testkit::RunOptions headless() {
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(60);
  return o;
}

// Below 5 s (149 ÷ 30) the legal screen, from 150 the loading screen at
// time 0: without artwork both are the window cleared to black, and the
// missing artwork is said once.
TEST(LoadingShot, WritesTheScreenOfTheWholeWindow) {
  testkit::TempDir out("zoq-loadingshot");
  for (const char* frames : {"149", "150"}) {
    const auto bmp = out / (std::string(frames) + ".bmp");
    const testkit::RunResult r =
        testkit::run({game(), "--data", out.path().string(), "--loading-shot", bmp.string(), "--frames", frames},
                     headless());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "loading screen artwork missing\n");
    const testkit::GlImage image = gametest::readBmp(bmp);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 720);
    EXPECT_EQ(image.at(640, 360), (testkit::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(image.at(0, 719), (testkit::Rgba{0, 0, 0, 255}));
  }
  const testkit::RunResult r = testkit::run(
      {game(), "--data", out.path().string(), "--loading-shot", (out / "missing" / "x.bmp").string()}, headless());
  EXPECT_EQ(r.exit_code, 3);
}

// With the artwork: the legal picture up to frame 149, then the loading
// background with its sprite standing at the centre.
TEST(LoadingShot, ShowsTheArtwork) {
  testkit::DataFolder folder;
  testkit::SyntheticCity().addTo(folder);
  testkit::LoadingArt::addLegalTo(folder).write();
  testkit::TempDir out("zoq-loadingshot-art");
  for (const char* frames : {"149", "150"}) {
    SCOPED_TRACE(frames);
    const auto bmp = out / (std::string(frames) + ".bmp");
    const testkit::RunResult r =
        testkit::run({game(), "--data", folder.dir(), "--loading-shot", bmp.string(), "--frames", frames}, headless());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const testkit::GlImage image = gametest::readBmp(bmp);
    ASSERT_EQ(image.width, 1280);
    EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / ("loading_shot_" + std::string(frames) + ".png")));
    if (std::string(frames) == "149") {
      EXPECT_EQ(image.at(640, 360), testkit::LoadingArt::kLegal);
      EXPECT_EQ(image.at(150, 360), (testkit::Rgba{0, 0, 0, 255}));
    } else {
      EXPECT_EQ(image.at(640, 350), testkit::LoadingArt::kSprite);
      EXPECT_EQ(image.at(102, 5), testkit::LoadingArt::kBackground);
      EXPECT_EQ(image.at(98, 360), (testkit::Rgba{0, 0, 0, 255}));
    }
  }
}

// Every loadable texture id becomes <id>.png in a folder created with its
// parents; the entry of an unknown format is skipped.
TEST(ExportTextures, WritesEachTextureAsAPngWithItsPixels) {
  testkit::DataFolder folder;
  assets_folder::build(folder);
  testkit::TempDir out("zoq-export");
  const auto dir = out / "a" / "b";
  const testkit::RunResult r =
      testkit::run({game(), "--data", folder.dir(), "--export-textures", dir.string()}, headless());
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().extension() == ".png";
  EXPECT_TRUE(r.out.ends_with("\nExported " + std::to_string(files) + " textures to " + dir.string() + "\n")) << r.out;
  EXPECT_GE(files, 3);  // the base texture and the two sprite sheets at least
  EXPECT_FALSE(std::filesystem::exists(dir / (std::to_string(assets_folder::kBroken) + ".png")));

  int w = 0, h = 0, channels = 0;
  const std::string base = (dir / (std::to_string(assets_folder::kBase) + ".png")).string();
  stbi_uc* pixels = stbi_load(base.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, assets_folder::kBaseSide);
  ASSERT_EQ(h, assets_folder::kBaseSide);
  const testkit::Bytes expected = assets_folder::base_pixels();
  EXPECT_EQ(testkit::Bytes(pixels, pixels + expected.size()), expected);
  stbi_image_free(pixels);
}

TEST(ExportTextures, GameFilesThatDoNotOpenExit2) {
  testkit::TempDir empty("zoq-export-empty");
  const testkit::RunResult r = testkit::run(
      {game(), "--data", empty.path().string(), "--export-textures", (empty / "out").string()}, headless());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.ends_with("\nCould not open the game files in " + empty.path().string() + "\n")) << r.err;
}

}  // namespace
