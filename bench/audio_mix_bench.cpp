// The mixer's worst case: one 2048-frame buffer with all 32 effect channels
// playing at odd pitches, the movie sound queue resampled from 48 kHz stereo
// and a music stream that decodes a fresh block of MP3 in the same callback.
// The counter "of_buffer" is the share of the buffer's 46.4 ms the mix took.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/audio.h"
#include "testkit/sound_bank_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

constexpr int kMusicBlock = 4096;  // frames decoded per refill
constexpr double kBufferSeconds = double(kAudioBufferFrames) / kAudioRate;

// An MP3 of a few seconds made by sox and lame.
std::vector<uint8_t> makeMp3() {
  testkit::TempDir dir("zoq-bench-mp3");
  const auto wav = dir / "tone.wav";
  const auto mp3 = dir / "tone.mp3";
  if (!testkit::run({"sox", "-R", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "4", "sine", "440", "sine",
                     "660", "gain", "-3"})
           .ok() ||
      !testkit::run({"lame", "--quiet", "-b", "192", wav.string(), mp3.string()}).ok())
    throw std::runtime_error("sox or lame failed");
  return testkit::read_file(mp3);
}

// Music that refills on every buffer: drops what it played, decodes a block
// of 4096 frames from memory and interpolates it into the output, as the
// stream does when a refill falls into the callback.
class RefillingMusic : public AudioMusic {
 public:
  explicit RefillingMusic(std::vector<uint8_t> mp3) : mp3_(std::move(mp3)), block_(kMusicBlock * 2) {
    handle_ = mpg123_new(nullptr, nullptr);
    mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle_);
    mpg123_format(handle_, kAudioRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    restart();
  }
  ~RefillingMusic() override { mpg123_delete(handle_); }

  void mix(int16_t* out, int frames) override {
    refill();
    const float gain = 0.8f;
    for (int i = 0; i < frames; ++i) {
      const double position = i * 1.0;  // 44.1 kHz source: one frame a frame
      const size_t m = static_cast<size_t>(position);
      const size_t n = std::min(m + 1, frames_ - 1);
      const double f = position - static_cast<double>(m);
      for (int side = 0; side < 2; ++side) {
        const double v = block_[2 * m + side] + (block_[2 * n + side] - block_[2 * m + side]) * f;
        out[2 * i + side] = static_cast<int16_t>(std::clamp(v * gain, -32768.0, 32767.0));
      }
    }
  }

 private:
  void restart() {
    mpg123_close(handle_);
    mpg123_open_feed(handle_);
    mpg123_feed(handle_, mp3_.data(), mp3_.size());
  }
  void refill() {
    size_t done = 0;
    mpg123_read(handle_, block_.data(), block_.size() * 2, &done);
    if (done < block_.size() * 2) {  // the end: loop, as a looping station does
      restart();
      size_t more = 0;
      mpg123_read(handle_, reinterpret_cast<uint8_t*>(block_.data()) + done, block_.size() * 2 - done, &more);
      done += more;
    }
    frames_ = std::max<size_t>(done / 4, 1);
  }

  std::vector<uint8_t> mp3_;
  std::vector<int16_t> block_;
  size_t frames_ = 1;
  mpg123_handle* handle_ = nullptr;
};

void BM_MixWorstCaseBuffer(benchmark::State& state) {
  setenv("ZOQ_HEADLESS", "1", 1);
  if (!Audio_Init()) {
    state.SkipWithError("no audio device");
    return;
  }
  SDL_PauseAudioDevice(AudioDevice::id(), 1);  // only the benchmark mixes

  const testkit::BankSample tone = testkit::sox_tone(0.5, 22050, 440);
  for (int i = 0; i < kAudioSfxChannels; ++i) {
    const int h = Audio_SfxPlay(tone.pcm.data(), static_cast<unsigned>(tone.pcm.size()), 22050, 0.9f,
                                -1.0f + i / 16.0f, true);
    Audio_SfxSet(h, 0.9f, -1.0f + i / 16.0f, 0.75f + i / 40.0f);
  }
  Audio_SwapMusic(std::make_unique<RefillingMusic>(makeMp3()));

  std::vector<short> movie(2 * 48000);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<short>((i * 37) % 20000 - 10000);
  Audio_PcmBegin(48000, 2);

  std::vector<uint8_t> buffer(kAudioBufferFrames * 4);
  for (auto _ : state) {
    if (Audio_PcmQueued() < 4 * kAudioBufferFrames) {
      state.PauseTiming();
      Audio_PcmPush(movie.data(), 48000);
      state.ResumeTiming();
    }
    SDL_LockAudioDevice(AudioDevice::id());
    AudioDevice::mix(nullptr, buffer.data(), static_cast<int>(buffer.size()));
    SDL_UnlockAudioDevice(AudioDevice::id());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["of_buffer"] = benchmark::Counter(kBufferSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  state.counters["active_voices"] = Audio_SfxActive();
  Audio_Shutdown();
}
BENCHMARK(BM_MixWorstCaseBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
