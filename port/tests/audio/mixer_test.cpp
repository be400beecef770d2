/*
 * Drives the mixer one buffer at a time through the paused-device harness and checks its exact
 * integer output. It covers effects: each unsigned byte b plays as b − 128 times 256 times its
 * gain, and the tests check pan, volume, truncation, saturation, the channel limit, handle reuse,
 * rate, pitch, looping and pause. It then covers the movie PCM queue's resampling, clock, music
 * volume and compaction. Finally it checks how music, queue and effects stack, that a mix
 * allocates nothing, and how every call behaves with no device or at process exit.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "audio/audio.h"
#include "mixer_harness.h"
#include "testkit/heap_count.h"

namespace {

using audiotest::Frames;
using audiotest::MixerTest;
using audiotest::pull;

// A sample of n equal bytes; the mixer reads byte b as b − 128, so 228 plays as 100 and 28 as
// −100.
std::vector<uint8_t> constant(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }

// The rate defaults to the output rate, so each sample byte fills exactly one output frame, which
// the per-frame expectations below rely on; the return value is the handle, 0 when refused.
int play(const std::vector<uint8_t>& s, float volume, float pan, bool loop = false, int rate = kAudioRate) {
  return Audio_SfxPlay(s.data(), static_cast<unsigned>(s.size()), rate, volume, pan, loop);
}

// Writes a fixed value into every frame it plays, over what is there.
class ConstantMusic : public AudioMusic {
 public:
  explicit ConstantMusic(int16_t v) : value(v) {}
  // Overwrites instead of adding, so a test can tell that the music stage replaces whatever was
  // mixed before it.
  void mix(int16_t* out, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) out[i] = value;
  }
  int16_t value;
};

// Sample byte 228 (s = 100) at the master volume 0.8: a full-left gain is
// 0.8 × 256 = 204.8, so one side takes 20480 and the centre 0.7071 of it.
TEST_F(MixerTest, PanAndVolumeGainsAreConstantPowerAndTruncated) {
  // Expected values are truncated gains: the pan angle is (pan + 1) × π/4, left takes its cosine
  // and right its sine, so pan 0 gives 204.8 × 0.7071 × 100 = 14481.5 → 14481 and pan −0.5 gives
  // π/8.
  struct Case {
    float volume, pan;
    int16_t left, right;
  } cases[] = {
      {1.0f, 0.0f, 14481, 14481},  // 144.815 × 100
      {1.0f, -1.0f, 20480, 0},
      {1.0f, 1.0f, 0, 20480},
      {0.5f, 0.0f, 7240, 7240},  // 72.407 × 100
      {1.0f, -0.5f, 18921, 7837},  // cos, sin of π/8
  };
  const auto sample = constant(228, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    const int h = play(sample, c.volume, c.pan);
    ASSERT_GT(h, 0);
    const Frames out = pull(16);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[1], c.right);
    // Index 14 is the left side of frame 7, the last of the 8 bytes, so the gain holds to the
    // sample's end.
    EXPECT_EQ(out[14], c.left);
    EXPECT_EQ(out[16], 0);  // the sample is over after 8 frames
    EXPECT_FALSE(Audio_SfxPlaying(h));
  }
}

// Truncation is toward zero, not down: −14481.5 becomes −14481, mirroring the positive centre
// case.
TEST_F(MixerTest, NegativeSamplesTruncateTowardZero) {
  const auto sample = constant(28, 4);  // s = -100
  play(sample, 1.0f, 0.0f);
  const Frames out = pull(4);
  EXPECT_EQ(out[0], -14481);
  EXPECT_EQ(out[1], -14481);
}

// Two full-left 127s sum to 65024 and two full-right −128s to −65536; each side clamps to the
// int16 range instead of wrapping.
TEST_F(MixerTest, SumsSaturateInsteadOfWrapping) {
  Audio_SetSfxVolume(1.0f);
  const auto high = constant(255, 4);  // 127 × 256 = 32512 on the left
  const auto low = constant(0, 4);     // -128 × 256 = -32768
  play(high, 1.0f, -1.0f);
  play(high, 1.0f, -1.0f);
  play(low, 1.0f, 1.0f);
  play(low, 1.0f, 1.0f);
  const Frames out = pull(4);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

// Fills every channel with looping sounds; handles are expected to be consecutive from the first.
TEST_F(MixerTest, ThirtyThirdVoiceGetsNothingUntilOneStops) {
  const auto sample = constant(130, 100);
  std::vector<int> handles;
  for (int i = 0; i < kAudioSfxChannels; ++i) handles.push_back(play(sample, 1.0f, 0.0f, true));
  for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i], handles[0] + static_cast<int>(i));
  EXPECT_EQ(Audio_SfxActive(), kAudioSfxChannels);
  EXPECT_EQ(play(sample, 1.0f, 0.0f), 0);
  EXPECT_EQ(Audio_SfxActive(), kAudioSfxChannels);

  // Stopping frees a channel; the next start takes it yet gets a handle one past the last issued,
  // so handles are not channel indices.
  Audio_SfxStop(handles[5]);
  EXPECT_FALSE(Audio_SfxPlaying(handles[5]));
  const int next = play(sample, 1.0f, 0.0f);
  EXPECT_EQ(next, handles.back() + 1);
  EXPECT_TRUE(Audio_SfxPlaying(next));
  // An old handle matches nothing once its channel is reused.
  Audio_SfxSet(handles[5], 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(Audio_SfxPlaying(next));
}

TEST_F(MixerTest, RefusedStartsReturnZero) {
  const auto sample = constant(130, 4);
  // A null sample and a zero length are refused even though rate 0 itself is accepted elsewhere as
  // 22050 Hz.
  EXPECT_EQ(Audio_SfxPlay(nullptr, 4, 0, 1.0f, 0.0f, false), 0);
  EXPECT_EQ(Audio_SfxPlay(sample.data(), 0, 0, 1.0f, 0.0f, false), 0);
  EXPECT_EQ(Audio_SfxActive(), 0);
}

// Refilling the caller's bytes with 128 would give 0 if the mixer read them later; 20480 (100 ×
// 204.8) shows the original bytes were copied.
TEST_F(MixerTest, CopiesTheSampleAtStart) {
  auto sample = constant(228, 4);
  play(sample, 1.0f, -1.0f);
  std::fill(sample.begin(), sample.end(), 128);
  EXPECT_EQ(pull(1)[0], 20480);
}

// At 22050 Hz against the 44100 Hz output each byte lasts two frames, repeated rather than
// interpolated; pitch 2 at 22050 brings the step back to one byte per frame.
TEST_F(MixerTest, RateZeroPlaysAt22050AndPitchScalesTheStep) {
  const std::vector<uint8_t> ramp = {138, 148, 158, 168};  // s = 10, 20, 30, 40
  Audio_SetSfxVolume(1.0f);
  play(ramp, 1.0f, -1.0f, false, 0);
  Frames out = pull(9);
  const int16_t half[] = {2560, 2560, 5120, 5120, 7680, 7680, 10240, 10240, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[2 * i], half[i]) << i;

  const int h = play(ramp, 1.0f, -1.0f, false, 22050);
  Audio_SfxSet(h, 1.0f, -1.0f, 2.0f);
  out = pull(4);
  const int16_t full[] = {2560, 5120, 7680, 10240};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[2 * i], full[i]) << i;
}

// A three-byte loop restarts at byte 0 on frame 3 with no silent frame in between.
TEST_F(MixerTest, LoopingChannelWrapsAndKeepsPlaying) {
  const std::vector<uint8_t> ramp = {138, 148, 158};
  Audio_SetSfxVolume(1.0f);
  const int h = play(ramp, 1.0f, -1.0f, true);
  const Frames out = pull(7);
  const int16_t expect[] = {2560, 5120, 7680, 2560, 5120, 7680, 2560};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[2 * i], expect[i]) << i;
  EXPECT_TRUE(Audio_SfxPlaying(h));
}

// Pitch −1 and NaN both end even a looping channel within the next mix; with NaN the very first
// frame is already silent.
TEST_F(MixerTest, BackwardPitchEndsTheChannel) {
  const auto sample = constant(228, 8);
  const int h = play(sample, 1.0f, 0.0f, true);
  Audio_SfxSet(h, 1.0f, 0.0f, -1.0f);
  pull(4);
  EXPECT_FALSE(Audio_SfxPlaying(h));
  const int g = play(sample, 1.0f, 0.0f, true);
  Audio_SfxSet(g, 1.0f, 0.0f, NAN);
  EXPECT_EQ(pull(4)[0], 0);
  EXPECT_FALSE(Audio_SfxPlaying(g));
}

// During the effects pause a HUD sound keeps playing while a looping effect
// is silent and resumes where it stopped.
TEST_F(MixerTest, PauseSilencesOnlyPausableChannels) {
  // Byte i is 129 + i, so position p plays (p + 1) × 256 at full left; 4 × 256 after the pause
  // means the effect resumed at position 3 and did not advance through the 4 paused frames.
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<uint8_t>(129 + i));
  Audio_SetSfxVolume(1.0f);
  const auto hud = constant(228, 4);
  play(ramp, 1.0f, -1.0f, true);
  EXPECT_EQ(pull(3)[4], 3 * 256);  // position 3 next

  Audio_SetSfxPaused(true);
  EXPECT_TRUE(Audio_SfxPaused());
  // HUD sounds take no pan, and the expected value is the centre gain at master 1.0.
  Audio_HudSfxPlay(hud.data(), static_cast<unsigned>(hud.size()), kAudioRate, 1.0f);
  Frames out = pull(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[2 * i], 18101) << i;  // HUD centred: 0.7071 × 256 × 100
    EXPECT_EQ(out[2 * i + 1], 18101) << i;
  }
  Audio_SetSfxPaused(false);
  out = pull(2);
  EXPECT_EQ(out[0], 4 * 256);
  EXPECT_EQ(out[2], 5 * 256);
}

// The volume applies per buffer: 0.5 × 256 × 100 = 12800, and 2.0 gives 51200, which saturates to
// 32767.
TEST_F(MixerTest, SfxVolumeIsReadOncePerBuffer) {
  const auto sample = constant(228, 16);
  play(sample, 1.0f, -1.0f);
  Audio_SetSfxVolume(0.5f);
  EXPECT_EQ(pull(1)[0], 12800);
  Audio_SetSfxVolume(2.0f);  // not clamped
  EXPECT_EQ(pull(1)[0], 32767);
}

// ---- the movie sound queue ------------------------------------------------

TEST_F(MixerTest, MovieQueueResamplesAndAdvancesItsClock) {
  // The left channel ramps (i mod 1000) × 30 and the right is its negative, so interpolation shows
  // on both sides with opposite signs.
  Audio_PcmBegin(48000, 2);
  std::vector<short> pcm;
  for (int i = 0; i < 50000; ++i) {
    pcm.push_back(static_cast<short>(i % 1000 * 30));
    pcm.push_back(static_cast<short>(-(i % 1000 * 30)));
  }
  Audio_PcmPush(pcm.data(), 50000);
  EXPECT_EQ(Audio_PcmQueued(), 50000);

  const Frames first = pull(2);
  EXPECT_EQ(first[0], 0);
  // Output frame 1 reads input position 48000 / 44100 = 1.08844 between
  // 30 and 60: 32.653 × 0.8 = 26.12.
  EXPECT_EQ(first[2], 26);
  EXPECT_EQ(first[3], -26);

  // Completes one second of output, 44100 frames in all.
  pull(kAudioRate - 2);
  // The clock counts consumed frames at 48000 a second; one second of
  // output consumed 48000 of them, give or take the rounding of the summed
  // steps.
  EXPECT_DOUBLE_EQ(Audio_PcmPosition(), (50000 - Audio_PcmQueued()) / 48000.0);
  EXPECT_NEAR(Audio_PcmPosition(), 1.0, 2.0 / 48000);
}

// Interpolation needs the following frame, so the last pushed frame stays queued until more
// arrives; values are scaled by the music volume 0.8.
TEST_F(MixerTest, MonoQueuePlaysOnBothSidesAndSilenceWhenDry) {
  Audio_PcmBegin(kAudioRate, 1);
  const std::vector<short> pcm = {1000, 2000, 3000, 4000};
  Audio_PcmPush(pcm.data(), 4);
  const Frames out = pull(6);
  const int16_t expect[] = {800, 1600, 2400, 0, 0, 0};  // frame 3 has no successor: dry
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[2 * i], expect[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expect[i]) << i;
  }
  EXPECT_EQ(Audio_PcmQueued(), 1);
  const std::vector<short> more = {5000};
  Audio_PcmPush(more.data(), 1);
  // Frame 3 now has a successor: 4000 × 0.8 = 3200, and four frames have been consumed.
  EXPECT_EQ(pull(1)[0], 3200);  // picks up where it ran dry
  EXPECT_DOUBLE_EQ(Audio_PcmPosition(), 4.0 / kAudioRate);
}

// The queue's volume is clamped to 0..1 with NaN taken as 1: 2.0 leaves 10000 unscaled and −1
// silences it; PcmBegin restarts the queue each round.
TEST_F(MixerTest, MovieQueueIsScaledByTheMusicVolume) {
  struct Case {
    float volume;
    int16_t value;
  } cases[] = {{0.5f, 5000}, {2.0f, 10000}, {-1.0f, 0}, {NAN, 10000}};
  for (const Case& c : cases) {
    Audio_SetMusicVolume(c.volume);
    Audio_PcmBegin(kAudioRate, 1);
    const std::vector<short> pcm = {10000, 10000};
    Audio_PcmPush(pcm.data(), 2);
    EXPECT_EQ(pull(1)[0], c.value) << c.volume;
  }
}

// Rate 0 leaves the queue inactive, so a push is dropped instead of queued.
TEST_F(MixerTest, InactiveQueueTakesNothing) {
  const std::vector<short> pcm = {1, 2, 3, 4};
  Audio_PcmBegin(0, 2);
  Audio_PcmPush(pcm.data(), 2);
  EXPECT_EQ(Audio_PcmQueued(), 0);
  EXPECT_EQ(Audio_PcmPosition(), 0.0);
  Audio_PcmBegin(kAudioRate, 2);
  Audio_PcmPush(pcm.data(), 2);
  EXPECT_EQ(Audio_PcmQueued(), 2);
  Audio_PcmEnd();
  EXPECT_EQ(Audio_PcmQueued(), 0);
}

// The queue drops what it played once more than 65536 frames are consumed,
// without losing its place.
TEST_F(MixerTest, MovieQueueCompactsWithoutLosingItsPlace) {
  // At the output rate each output frame consumes one input frame; 33 buffers of 2048 pass the
  // 65536 threshold.
  Audio_PcmBegin(kAudioRate, 1);
  std::vector<short> pcm(70000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i % 30000);
  Audio_PcmPush(pcm.data(), static_cast<int>(pcm.size()));
  for (int i = 0; i < 33; ++i) pull();  // 67584 frames
  EXPECT_EQ(Audio_PcmQueued(), 70000 - 67584);
  const Frames out = pull(1);
  // Frame 67584 holds 7584, and 7584 × 0.8 = 6067.2 truncates to 6067, so the read index survived
  // compaction.
  EXPECT_EQ(out[0], static_cast<int16_t>(67584 % 30000 * 0.8));
}

// ---- order of the sources and the music seam ------------------------------

TEST_F(MixerTest, MusicReplacesTheMovieAndEffectsAddOnTop) {
  // The queue (800) is mixed first, then the music overwrites it with −500, then the effect adds
  // 2560 on the left only; the right side shows the queue never reaches the output.
  Audio_PcmBegin(kAudioRate, 1);
  const std::vector<short> pcm = {1000, 1000, 1000};
  Audio_PcmPush(pcm.data(), 3);
  Audio_SetSfxVolume(1.0f);
  const auto sample = constant(138, 4);  // 10 × 256
  play(sample, 1.0f, -1.0f);
  EXPECT_EQ(Audio_SwapMusic(std::make_unique<ConstantMusic>(-500)), nullptr);
  const Frames out = pull(1);
  EXPECT_EQ(out[0], -500 + 2560);
  EXPECT_EQ(out[1], -500);
  auto previous = Audio_SwapMusic(nullptr);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(static_cast<ConstantMusic*>(previous.get())->value, -500);
}

// Loads every source at once: all channels at varied rates, half of them looping, a stereo queue
// large enough to compact, and music. The counted mixes therefore walk every path.
TEST_F(MixerTest, MixingABufferAllocatesNothing) {
  std::vector<uint8_t> sample(3000);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < kAudioSfxChannels; ++i) play(sample, 1.0f, 0.0f, i % 2 == 0, 22050 + 1000 * i);
  Audio_PcmBegin(48000, 2);
  std::vector<short> pcm(2 * 80000, 123);
  Audio_PcmPush(pcm.data(), 80000);
  Audio_SwapMusic(std::make_unique<ConstantMusic>(7));
  Frames out(kAudioBufferFrames * 2);
  const testkit::HeapCount heap;
  for (int i = 0; i < 40; ++i) {  // crosses the queue's compaction
    SDL_LockAudioDevice(AudioDevice::id());
    AudioDevice::mix(nullptr, reinterpret_cast<uint8_t*>(out.data()), kAudioBufferFrames * 4);
    SDL_UnlockAudioDevice(AudioDevice::id());
  }
  EXPECT_EQ(heap.count(), 0u);
  // Confirms that the counted mixes consumed past the compaction threshold.
  EXPECT_LT(Audio_PcmQueued(), 80000 - 65536);
}

// ---- without a device -----------------------------------------------------

TEST_F(MixerTest, WithoutADeviceEveryCallIsSilentNoOp) {
  // After shutdown every query reports nothing and SwapMusic hands the given music straight back.
  // A fresh Init starts with no channels and no pause left over.
  const auto sample = constant(228, 8);
  const int h = play(sample, 1.0f, 0.0f, true);
  Audio_SetSfxPaused(true);
  Audio_Shutdown();
  EXPECT_EQ(AudioDevice::id(), 0u);
  EXPECT_FALSE(Audio_SfxPlaying(h));
  EXPECT_FALSE(Audio_SfxPaused());
  EXPECT_EQ(Audio_SfxActive(), 0);
  EXPECT_EQ(play(sample, 1.0f, 0.0f), 0);
  Audio_PcmBegin(kAudioRate, 2);
  EXPECT_EQ(Audio_PcmQueued(), 0);
  EXPECT_EQ(Audio_PcmPosition(), 0.0);
  auto music = std::make_unique<ConstantMusic>(1);
  AudioMusic* raw = music.get();
  EXPECT_EQ(Audio_SwapMusic(std::move(music)).get(), raw);

  ASSERT_TRUE(Audio_Init());
  SDL_PauseAudioDevice(AudioDevice::id(), 1);
  EXPECT_EQ(Audio_SfxActive(), 0);  // every channel was freed
  EXPECT_FALSE(Audio_SfxPaused());
}

// The device is closed before the module's state goes at exit: a process that
// ends with effects, the movie queue and music playing on a running device
// exits cleanly.
TEST(MixerExit, ProcessEndsCleanlyWhileTheDeviceRuns) {
  // The threadsafe style runs the child as a re-executed test binary, so the device's audio thread
  // starts inside the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::_Exit(3) skips exit handlers and fails the expected code 0; the delay lets the running
  // device mix before std::exit runs static destructors.
  EXPECT_EXIT(
      {
        setenv("ZOQ_HEADLESS", "1", 1);
        Audio_Shutdown();
        if (!Audio_Init()) std::_Exit(3);
        std::vector<uint8_t> sample(4000, 200);
        for (int i = 0; i < kAudioSfxChannels; ++i) play(sample, 1.0f, 0.0f, true);
        Audio_SwapMusic(std::make_unique<ConstantMusic>(3));
        SDL_Delay(100);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
