// Movies made by ffmpeg at test time, played against the mixer: the sound
// clock drives the pictures, the caller's clock takes over without sound,
// and anything that is not an MP4 with the expected codecs is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "audio/audio.h"
#include "audio/movie.h"
#include "mixer_harness.h"
#include "testkit/movie_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

using audiotest::MixerTest;
using audiotest::pull;

struct Rgb {
  int r, g, b;
};

// The colour at the middle of the movie's picture.
Rgb middle(const Movie& m) {
  const size_t i = (static_cast<size_t>(m.height / 2) * m.width + m.width / 2) * 4;
  return {m.pixels[i], m.pixels[i + 1], m.pixels[i + 2]};
}

bool isRed(Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; }
bool isGreen(Rgb c) { return c.r < 40 && c.g > 200 && c.b < 40; }

class MovieTest : public MixerTest {
 protected:
  static void SetUpTestSuite() {
    if (!testkit::have_program("ffmpeg")) return;
    dir_ = std::make_unique<testkit::TempDir>("zoq-movie");
    // One second of red, one of green, a two-second tone at 48 kHz.
    make("synced", {});
    testkit::MovieSpec silent;
    silent.soundSeconds = 0;
    make("silent", silent);
    testkit::MovieSpec shortSound;
    shortSound.shots = {{"red", 2.0}};
    shortSound.soundSeconds = 0.5;
    shortSound.soundRate = 22050;
    shortSound.soundChannels = 1;
    make("short_sound", shortSound);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static void make(const std::string& name, testkit::MovieSpec spec) {
    if (name == "synced") spec.shots = {{"red", 1.0}, {"lime", 1.0}}, spec.soundSeconds = 2.0;
    testkit::write_movie(path(name), spec);
  }
  static std::string path(const std::string& name) { return (*dir_ / (name + ".mp4")).string(); }

  void SetUp() override {
    TESTKIT_REQUIRE_TOOLS("ffmpeg");
    MixerTest::SetUp();
  }

  static std::unique_ptr<testkit::TempDir> dir_;
};
std::unique_ptr<testkit::TempDir> MovieTest::dir_;

// Pulls `seconds` of output in steps of a twentieth, updating the movie
// after each step as a frame loop would.
void play(Movie& movie, double seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 20 + 0.5); ++i) {
    pull(kAudioRate / 20);
    movie.update(0.0);
  }
}

TEST_F(MovieTest, PicturesFollowTheSoundClock) {
  Movie movie;
  ASSERT_TRUE(movie.open(path("synced")));
  EXPECT_EQ(movie.width, 64);
  EXPECT_EQ(movie.height, 48);
  // The caller's time means nothing while the sound plays.
  EXPECT_TRUE(movie.update(5.0));
  EXPECT_EQ(movie.clock, 0.0);
  EXPECT_EQ(movie.frameCount, 1);
  EXPECT_TRUE(isRed(middle(movie)));
  // Half a second of sound is queued ahead of the device.
  EXPECT_GE(Audio_PcmQueued(), 24000);

  // The tone reaches the output, at the music volume.
  const audiotest::Frames out = pull(kAudioRate / 10);
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 1000);
  movie.update(0.0);

  play(movie, 0.75);  // 0.85 s played
  EXPECT_NEAR(movie.clock, 0.85, 0.001);
  EXPECT_TRUE(isRed(middle(movie)));
  EXPECT_EQ(movie.frameCount, 9);  // pictures of 0 .. 0.8 s, 10 a second

  play(movie, 0.3);  // 1.15 s played
  EXPECT_NEAR(movie.clock, 1.15, 0.001);
  EXPECT_TRUE(isGreen(middle(movie)));
  EXPECT_EQ(movie.frameCount, 12);

  play(movie, 1.2);  // past the end of both
  EXPECT_FALSE(movie.update(0.0));
  EXPECT_EQ(movie.frameCount, 20);

  movie.close();
  EXPECT_EQ(Audio_PcmQueued(), 0);  // the sound queue went with it
  EXPECT_EQ(Audio_PcmPosition(), 0.0);
  EXPECT_TRUE(movie.pixels.empty());
  EXPECT_EQ(movie.frameCount, 0);
}

TEST_F(MovieTest, SilentMovieRunsByTheCallersClockNeverBackwards) {
  Movie movie;
  ASSERT_TRUE(movie.open(path("silent")));
  EXPECT_EQ(Audio_PcmQueued(), 0);
  EXPECT_TRUE(movie.update(0.55));
  EXPECT_EQ(movie.frameCount, 6);  // pictures at 0.0 .. 0.5 s
  EXPECT_TRUE(movie.update(0.2));
  EXPECT_EQ(movie.clock, 0.55);
  EXPECT_EQ(movie.frameCount, 6);
  // Lagging playback converts every due picture in one update.
  EXPECT_FALSE(movie.update(10.0));
  EXPECT_EQ(movie.frameCount, 10);
  EXPECT_TRUE(isRed(middle(movie)));
}

TEST_F(MovieTest, CallersClockTakesOverWhenTheSoundRunsDry) {
  Movie movie;
  ASSERT_TRUE(movie.open(path("short_sound")));
  movie.update(3.0);
  EXPECT_EQ(movie.clock, 0.0);
  play(movie, 0.3);
  EXPECT_NEAR(movie.clock, 0.3, 0.001);
  // The rest of the half-second tone plays out; then the sound clock stops.
  pull(kAudioRate);
  EXPECT_LE(Audio_PcmQueued(), 1);
  EXPECT_TRUE(movie.update(1.25));
  EXPECT_EQ(movie.clock, 1.25);
  EXPECT_EQ(movie.frameCount, 13);
  EXPECT_FALSE(movie.update(2.5));
  EXPECT_EQ(movie.frameCount, 20);
}

TEST_F(MovieTest, ReopeningClosesTheOldMovieAndRestartsTheClock) {
  Movie movie;
  ASSERT_TRUE(movie.open(path("silent")));
  movie.update(0.7);
  ASSERT_TRUE(movie.open(path("synced")));
  EXPECT_EQ(movie.clock, 0.0);
  EXPECT_EQ(movie.frameCount, 0);
  movie.update(0.0);
  EXPECT_EQ(movie.frameCount, 1);
}

TEST_F(MovieTest, RefusesWhatIsNotAnMp4WithItsCodecs) {
  testkit::TempDir dir("zoq-movie-bad");
  std::map<std::string, std::string> files;
  auto made = [&](const std::string& name, testkit::MovieSpec spec) {
    spec.shots = {{"blue", 0.3}};
    spec.soundSeconds = 0.3;
    testkit::write_movie(dir / name, spec);
    files[name] = (dir / name).string();
  };
  testkit::MovieSpec mkv;
  mkv.container = "matroska";
  made("h264_in_matroska.mp4", mkv);
  testkit::MovieSpec mpeg4;
  mpeg4.videoCodec = "mpeg4";
  made("mpeg4_pictures.mp4", mpeg4);
  testkit::MovieSpec mp3;
  mp3.soundCodec = "libmp3lame";
  made("mp3_sound.mp4", mp3);
  files["missing.mp4"] = (dir / "missing.mp4").string();
  files["empty.mp4"] = dir.write("empty.mp4", "").string();
  files["text.mp4"] = dir.write("text.mp4", "not a movie at all, just some text").string();
  // Cut in the middle: the header refers to pictures that are not there.
  std::vector<uint8_t> cut = testkit::read_file(path("synced"));
  cut.resize(cut.size() / 3);
  files["cut.mp4"] = dir.write("cut.mp4", cut).string();
  // Larger than any movie may be: refused before it is read (sparse file).
  const auto huge = dir / "huge.mp4";
  std::filesystem::copy_file(path("synced"), huge);
  std::filesystem::resize_file(huge, kMovieMaxBytes + 1);
  files["huge.mp4"] = huge.string();

  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    Movie movie;
    if (name == "cut.mp4") {
      // A cut file may open on its header; it then ends early and cleanly.
      if (movie.open(file)) {
        while (movie.update(100.0)) pull(kAudioRate / 10);
      }
      continue;
    }
    EXPECT_FALSE(movie.open(file));
    EXPECT_EQ(movie.impl, nullptr);
    EXPECT_EQ(movie.width, 0);
    EXPECT_FALSE(movie.update(1.0));
    EXPECT_EQ(Audio_PcmQueued(), 0);
  }
}

TEST(MovieRate, SnapsToTheNearestCommonRate) {
  const struct {
    int reported;
    int64_t frames, duration;
    int want;
  } cases[] = {
      {44100, 1024, 213333, 48000},  // 1024 frames lasting as long as at 48 kHz
      {44100, 1024, 232200, 44100},
      {48000, 960, 200000, 48000},   // exact
      {44000, 1024, 232727, 44000},  // an odd reported rate that fits stays
      {22050, 100, 10000000, 8000},  // far below everything: the lowest
      {22050, 1, 0, 22050},          // no duration: as reported
      {22050, 0, 1000, 22050},       // no frames: as reported
      {22050, 95125, 100000000, 8000},  // 9512.5 Hz: 8000 and 11025 tie, the earlier wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(Movie_SnapRate(c.reported, c.frames, c.duration), c.want);
  }
}

}  // namespace
