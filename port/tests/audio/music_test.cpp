// The music stream through the mixer, on MP3 files that sox and lame make.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "mixer_harness.h"
#include "testkit/mp3_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

using audiotest::Frames;
using audiotest::pull;
using testkit::Mp3Format;
using testkit::Mp3Tone;

// The tracks, made once for the whole suite.
struct Tracks {
  testkit::TempDir dir{"zoq-music"};
  std::string steps;     // 1 s each of 300, 600, 1200 and 2400 Hz, stereo
  std::string tone;      // 1 s of 440 Hz, stereo
  std::string mono;      // 1 s of 441 Hz, mono at 22050 Hz
  std::string band;      // 2 s of 700 Hz, mono

  Tracks() {
    steps = (dir / "steps.mp3").string();
    tone = (dir / "tone.mp3").string();
    mono = (dir / "mono.mp3").string();
    band = (dir / "band.mp3").string();
    testkit::write_mp3(steps, {{1, 300}, {1, 600}, {1, 1200}, {1, 2400}});
    testkit::write_mp3(tone, {{1, 440}});
    testkit::write_mp3(mono, {{1, 441}}, Mp3Format{22050, 1, 64});
    testkit::write_mp3(band, {{2, 700}}, Mp3Format{44100, 1, 128});
  }
};

const Tracks& tracks() {
  static const Tracks t;
  return t;
}

// `frames` frames pulled from the mixer buffer by buffer.
Frames pullFrames(size_t frames) {
  Frames out;
  while (out.size() < 2 * frames) {
    const Frames b = pull();
    out.insert(out.end(), b.begin(), b.end());
  }
  out.resize(2 * frames);
  return out;
}

// Frequency of one side from its sign changes.
double frequency(const Frames& f, size_t first, size_t count, int side = 0) {
  int changes = 0;
  for (size_t i = first + 1; i < first + count; ++i)
    if ((f[2 * i + side] >= 0) != (f[2 * (i - 1) + side] >= 0)) ++changes;
  return changes / 2.0 * kAudioRate / static_cast<double>(count);
}

// Root mean square of one side over a window.
double rms(const Frames& f, size_t first, size_t count, int side = 0) {
  double sum = 0;
  for (size_t i = first; i < first + count; ++i) sum += double(f[2 * i + side]) * f[2 * i + side];
  return std::sqrt(sum / static_cast<double>(count));
}

class MusicTest : public audiotest::MixerTest {
 protected:
  void SetUp() override {
    TESTKIT_REQUIRE_TOOLS("sox", "lame");
    tracks();
    MixerTest::SetUp();
    Audio_SetMusicVolume(1.0f);
  }
  void TearDown() override {
    Audio_StopMusic();
    MixerTest::TearDown();
  }
};

double lengthOf(const std::string& path) {
  AudioTrackInfo info;
  EXPECT_TRUE(Audio_Probe(path, &info));
  return info.length;
}

TEST_F(MusicTest, ProbeReportsFormatAndExactLengthWithoutADevice) {
  Audio_Shutdown();
  struct Case {
    const std::string& path;
    int rate, channels;
    double length;
  } cases[] = {{tracks().steps, 44100, 2, 4.0}, {tracks().mono, 22050, 1, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AudioTrackInfo info;
    ASSERT_TRUE(Audio_Probe(c.path, &info));
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_DOUBLE_EQ(info.length, c.length);  // the encoder's delay and padding are not counted
  }
  EXPECT_FALSE(Audio_PlayMusic(tracks().tone, true, 0.0));  // no device
}

// The start is taken modulo the length, a negative start is 0 and a start
// that is not a number starts at 0; the first buffer comes from there.
TEST_F(MusicTest, StartPositionWrapsAndClamps) {
  struct Case {
    double start, position, frequency;
  } cases[] = {
      {1.5, 1.5, 600}, {6.25, 2.25, 1200}, {-3.0, 0.0, 300}, {NAN, 0.0, 300}, {INFINITY, 0.0, 300}, {3.0, 3.0, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    ASSERT_TRUE(Audio_PlayMusic(tracks().steps, true, c.start));
    EXPECT_DOUBLE_EQ(Audio_MusicPosition(), c.position);
    const Frames out = pull();
    EXPECT_NEAR(frequency(out, 0, kAudioBufferFrames), c.frequency, c.frequency * 0.1);
    EXPECT_NEAR(frequency(out, 0, kAudioBufferFrames, 1), 1.5 * c.frequency, c.frequency * 0.15);
    EXPECT_DOUBLE_EQ(Audio_MusicPosition(), c.position + double(kAudioBufferFrames) / kAudioRate);
  }
}

// The seek counts frames, not samples over both channels: starting at 1 s
// gives exactly the frames that follow the first 44100 of a start at 0.
TEST_F(MusicTest, SeekIsFrameExact) {
  ASSERT_TRUE(Audio_PlayMusic(tracks().steps, false, 0.0));
  const Frames fromStart = pullFrames(kAudioRate + 4096);
  ASSERT_TRUE(Audio_PlayMusic(tracks().steps, false, 1.0));
  const Frames fromOne = pullFrames(4096);
  ASSERT_EQ(fromOne.size(), 2u * 4096);
  EXPECT_TRUE(std::equal(fromOne.begin(), fromOne.end(), fromStart.begin() + 2 * kAudioRate));
}

TEST_F(MusicTest, LoopingTrackWrapsItsPositionAndPlaysOnWithoutAGap) {
  const double length = lengthOf(tracks().tone);
  ASSERT_TRUE(Audio_PlayMusic(tracks().tone, true, 0.0));
  const size_t frames = 36 * kAudioBufferFrames;  // 1.67 s
  const Frames out = pullFrames(frames);
  EXPECT_TRUE(Audio_MusicPlaying());
  EXPECT_NEAR(Audio_MusicPosition(), std::fmod(double(frames) / kAudioRate, length), 1e-9);
  for (size_t w = 0; w + 256 <= frames; w += 256) ASSERT_GT(rms(out, w, 256), 3000.0) << "silent at frame " << w;
}

TEST_F(MusicTest, TrackThatDoesNotLoopEndsAndKeepsItsPosition) {
  ASSERT_TRUE(Audio_PlayMusic(tracks().tone, false, 0.0));
  const size_t frames = 24 * kAudioBufferFrames;  // past the end of 44100 frames
  const Frames out = pullFrames(frames);
  EXPECT_FALSE(Audio_MusicPlaying());
  const double end = Audio_MusicPosition();
  EXPECT_NEAR(end, 1.0, 1.0 / kAudioRate);
  EXPECT_GT(rms(out, kAudioRate - 1024, 1000), 3000.0);
  EXPECT_EQ(rms(out, kAudioRate + 8, frames - kAudioRate - 8), 0.0);  // the rest is left silent
  pull();
  EXPECT_EQ(Audio_MusicPosition(), end);
  EXPECT_EQ(Audio_MusicLevel(), 0.0f);
}

TEST_F(MusicTest, MonoAt22050PlaysAtSpeedOnBothSides) {
  ASSERT_TRUE(Audio_PlayMusic(tracks().mono, false, 0.0));
  const size_t half = 11 * kAudioBufferFrames;  // about 0.5 s
  const Frames out = pullFrames(half);
  EXPECT_NEAR(frequency(out, 0, half), 441, 15);
  for (size_t i = 0; i < half; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
  EXPECT_NEAR(Audio_MusicPosition(), double(half) / kAudioRate, 1e-9);
  pullFrames(kAudioRate / 2 + 2 * kAudioBufferFrames);
  EXPECT_FALSE(Audio_MusicPlaying());
  EXPECT_NEAR(Audio_MusicPosition(), 1.0, 2.0 / kAudioRate);
}

TEST_F(MusicTest, PauseFreezesEverythingAndResumesAtTheSameFrame) {
  ASSERT_TRUE(Audio_PlayMusic(tracks().steps, true, 0.5));
  const Frames straight = pullFrames(3 * kAudioBufferFrames);

  ASSERT_TRUE(Audio_PlayMusic(tracks().steps, true, 0.5));
  const Frames first = pull();
  Audio_SetMusicPaused(true);
  const double at = Audio_MusicPosition();
  EXPECT_FALSE(Audio_MusicPlaying());
  const Frames paused = pull();
  EXPECT_EQ(rms(paused, 0, kAudioBufferFrames), 0.0);
  EXPECT_EQ(Audio_MusicPosition(), at);
  EXPECT_EQ(Audio_MusicLevel(), 0.0f);
  float bands[kMusicBands];
  Audio_MusicBands(bands);
  for (float b : bands) EXPECT_EQ(b, 0.0f);

  Audio_SetMusicPaused(false);
  EXPECT_TRUE(Audio_MusicPlaying());
  Frames resumed = first;
  const Frames more = pullFrames(2 * kAudioBufferFrames);
  resumed.insert(resumed.end(), more.begin(), more.end());
  EXPECT_EQ(resumed, straight);
}

// The level is the output's peak, after the volume; the bands measure the
// music before it. For a steady sine the filters settle to
// E_k = A²/2 × |H_k+1 − H_k|² with H_k = (1 − a_k) / (1 − a_k e^−iω); at
// 700 Hz these stand to band 4 (400 to 1000 Hz) as below, whatever A is.
TEST_F(MusicTest, LevelFollowsTheVolumeAndTheBandsDoNot) {
  struct Run {
    float level;
    float bands[kMusicBands];
  };
  auto run = [](float volume) {
    Run r;
    Audio_SetMusicVolume(volume);
    EXPECT_TRUE(Audio_PlayMusic(tracks().band, false, 0.0));
    pullFrames(kAudioRate + kAudioRate / 2);
    r.level = Audio_MusicLevel();
    Audio_MusicBands(r.bands);
    return r;
  };
  const Run full = run(1.0f);
  const Run half = run(0.5f);
  EXPECT_NEAR(half.level, full.level / 2, 0.01);
  EXPECT_GT(full.level, 0.4f);  // -6 dB
  const double shareOfBand4[kMusicBands] = {0.0100, 0.0274, 0.1017, 0.3129, 1.0, 0.7536, 0.1015, 0.0090};
  for (int k = 0; k < kMusicBands; ++k) {
    SCOPED_TRACE(testing::Message() << "band " << k);
    EXPECT_NEAR(half.bands[k], full.bands[k], full.bands[k] * 0.02 + 1e-9);
    EXPECT_NEAR(full.bands[k] / full.bands[4], shareOfBand4[k], shareOfBand4[k] * 0.05 + 0.001);
  }
  EXPECT_GT(full.bands[4], 0.015f);  // A ≈ 0.5: 0.0228 for an exact sine

  Audio_StopMusic();
  EXPECT_EQ(Audio_MusicLevel(), 0.0f);
  float bands[kMusicBands];
  Audio_MusicBands(bands);
  for (float b : bands) EXPECT_EQ(b, 0.0f);
  EXPECT_FALSE(Audio_MusicPlaying());
  EXPECT_EQ(Audio_MusicPosition(), 0.0);
}

TEST_F(MusicTest, FileThatDoesNotPlayLeavesTheCurrentStream) {
  testkit::TempDir dir("zoq-music-bad");
  std::vector<uint8_t> noise(20000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919) >> 3);
  const std::string bad[] = {
      (dir / "missing.mp3").string(),
      dir.write("empty.mp3", "").string(),
      dir.write("text.mp3", "not an mp3 at all\n").string(),
      dir.write("noise.mp3", noise).string(),
      dir.path().string(),
  };
  ASSERT_TRUE(Audio_PlayMusic(tracks().steps, true, 2.0));
  pull();
  const double at = Audio_MusicPosition();
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Audio_PlayMusic(path, true, 0.0));
    EXPECT_FALSE(Audio_Probe(path, nullptr));
    EXPECT_TRUE(Audio_MusicPlaying());
    EXPECT_EQ(Audio_MusicPosition(), at);
  }
  EXPECT_NEAR(frequency(pull(), 0, kAudioBufferFrames), 1200, 120);
}

// The audio thread mixes while the game changes and stops tracks: the
// callback never sees a freed stream (the sanitizer build watches this).
TEST_F(MusicTest, ChangingTracksWhileTheDeviceRuns) {
  SDL_PauseAudioDevice(AudioDevice::id(), 0);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(Audio_PlayMusic(i % 2 ? tracks().tone : tracks().steps, i % 3 == 0, i * 0.37));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (i % 5 == 4) Audio_StopMusic();
  }
  EXPECT_TRUE(Audio_PlayMusic(tracks().tone, true, 0.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Audio_MusicPlaying());
}

}  // namespace
