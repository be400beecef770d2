#include "audio/music.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/datafile.h"

namespace {

// Frames decoded per refill.
constexpr size_t kDecodeBlock = 4096;

// ---- the MP3 source ---------------------------------------------------------

// One MP3 file read through DataFile by the decoder's own I/O callbacks. The
// output format is locked to the file's first rate and channel count as
// signed 16-bit, so it never changes in the middle of a stream.
class Mp3Source {
 public:
  Mp3Source() = default;
  Mp3Source(const Mp3Source&) = delete;
  Mp3Source& operator=(const Mp3Source&) = delete;
  ~Mp3Source() {
    if (handle_) mpg123_delete(handle_);  // closes the stream; the file closes with us
  }

  // Opens the file and scans it once, which indexes its frames for exact
  // seeking and gives the exact length.
  bool open(const std::string& path) {
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised || !file_.open(path)) return false;
    handle_ = mpg123_new(nullptr, nullptr);
    if (!handle_) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle_, readCallback, seekCallback, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(handle_, &file_) != MPG123_OK) return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (rate <= 0 || rate > 1000000 || channels < 1 || channels > 2) return false;
    mpg123_format_none(handle_);
    if (mpg123_format(handle_, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
        MPG123_OK)
      return false;
    if (mpg123_scan(handle_) != MPG123_OK) return false;
    const off_t length = mpg123_length(handle_);
    rate_ = static_cast<int32_t>(rate);
    channels_ = channels;
    lengthFrames_ = length > 0 ? static_cast<uint64_t>(length) : 0;
    return true;
  }

  int32_t rate() const { return rate_; }
  int32_t channels() const { return channels_; }
  uint64_t lengthFrames() const { return lengthFrames_; }
  double lengthSeconds() const {
    return rate_ > 0 && channels_ > 0 ? static_cast<double>(lengthFrames_) / rate_ : 0.0;
  }

  bool seekFrame(uint64_t frame) {
    return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
  }

  // Decodes up to `frames` frames into `out`; the number decoded, 0 at the
  // end or on an error.
  size_t decode(int16_t* out, size_t frames) {
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels_);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    const size_t wanted = frames * frameBytes;
    size_t got = 0;
    while (got < wanted) {
      size_t done = 0;
      const int rc = mpg123_read(handle_, bytes + got, wanted - got, &done);
      got += done;
      if (rc == MPG123_NEW_FORMAT) continue;  // the locked format, announced again
      if (rc != MPG123_OK || done == 0) break;
    }
    return got / frameBytes;
  }

 private:
  static mpg123_ssize_t readCallback(void* io, void* buf, size_t n) {
    return static_cast<mpg123_ssize_t>(static_cast<DataFile*>(io)->read(buf, n));
  }
  static off_t seekCallback(void* io, off_t offset, int whence) {
    DataFile& f = *static_cast<DataFile*>(io);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(f.pos());
    else if (whence == SEEK_END) base = static_cast<int64_t>(f.size());
    else if (whence != SEEK_SET) return -1;
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0 || !f.seek(static_cast<uint64_t>(target))) return -1;
    return static_cast<off_t>(target);
  }

  DataFile file_;
  mpg123_handle* handle_ = nullptr;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  uint64_t lengthFrames_ = 0;
};

// ---- the analyser -----------------------------------------------------------

// Nine one-pole low-pass filters whose neighbours' differences are the eight
// bands; each band's energy is a smoothed mean square.
struct BandFilters {
  static constexpr std::array<double, 9> kCutoffs = {20, 50, 100, 200, 400, 1000, 3000, 8000, 21000};
  std::array<float, 9> lowPass{};
  std::array<float, kMusicBands> energy{};
  std::array<float, 9> coefficient{};
  float smoothing = 0.0f;  // 0 until the coefficients are computed

  void prepare() {
    if (smoothing != 0.0f) return;
    for (size_t k = 0; k < kCutoffs.size(); ++k) {
      const double cutoff = std::min(kCutoffs[k], 0.45 * kAudioRate);
      coefficient[k] = static_cast<float>(std::exp(-2.0 * std::numbers::pi * cutoff / kAudioRate));
    }
    smoothing = 0.99982923f;
  }

  void feed(float x) {
    for (size_t k = 0; k < lowPass.size(); ++k)
      lowPass[k] = (1.0f - coefficient[k]) * x + coefficient[k] * lowPass[k];
    for (size_t k = 0; k < energy.size(); ++k) {
      const float d = lowPass[k + 1] - lowPass[k];
      energy[k] = smoothing * energy[k] + (1.0f - smoothing) * d * d;
    }
  }
};

// Written by the callback (and zeroed by the game thread once no stream is
// left to do it), read by the game without the lock.
std::atomic<float> g_level{0.0f};
std::array<std::atomic<float>, kMusicBands> g_bandOut{};
// Used by the audio thread only.
BandFilters g_bands;

void publish(float level, const std::array<float, kMusicBands>& bands) {
  g_level.exchange(level);
  for (size_t k = 0; k < bands.size(); ++k) g_bandOut[k].exchange(bands[k]);
}

void publishSilence() { publish(0.0f, {}); }

// ---- the stream ---------------------------------------------------------------

int16_t toSample(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

class MusicStream final : public AudioMusic {
 public:
  // Opens and positions the track; false when it cannot play.
  bool open(const std::string& path, bool loop, double start) {
    if (!source_.open(path)) return false;
    rate_ = source_.rate();
    channels_ = source_.channels();
    lengthSeconds_ = source_.lengthSeconds();
    loop_ = loop;
    if (std::isfinite(start) && lengthSeconds_ > 0.0) {
      startSeconds_ = std::fmod(std::max(start, 0.0), lengthSeconds_);
      const auto frame = static_cast<uint64_t>(std::floor(rate_ * startSeconds_));
      if (!source_.seekFrame(frame)) return false;
    }
    playing_ = true;
    return true;
  }

  // A stream leaves the mixer before it goes; what it published goes with it.
  ~MusicStream() override {
    if (mixed_) publishSilence();
  }

  void mix(int16_t* out, int frames) override {
    mixed_ = true;
    if (!playing_ || paused_) {
      publishSilence();
      return;
    }
    g_bands.prepare();
    const double step = static_cast<double>(rate_) / kAudioRate;
    const double gain = Audio_MusicVolume();
    const size_t right = channels_ > 1 ? 1 : 0;
    float peak = 0.0f;
    for (int o = 0; o < frames; ++o) {
      uint64_t m = static_cast<uint64_t>(position_);
      while (m + 1 >= frames_) {
        const bool more = refill();
        m = static_cast<uint64_t>(position_);  // the refill may have dropped played frames
        if (!more) break;
      }
      if (m >= frames_) {
        playing_ = false;
        g_level.exchange(peak);
        return;
      }
      const double f = position_ - static_cast<double>(m);
      const uint64_t n = std::min(m + 1, frames_ - 1);
      const int16_t* a = &buffer_[m * channels_];
      const int16_t* b = &buffer_[n * channels_];
      const double left = a[0] + (b[0] - a[0]) * f;
      const double rightValue = a[right] + (b[right] - a[right]) * f;
      const int16_t outLeft = toSample(left * gain);
      const int16_t outRight = toSample(rightValue * gain);
      out[2 * o] = outLeft;
      out[2 * o + 1] = outRight;
      peak = std::max({peak, std::abs(outLeft) / 32768.0f, std::abs(outRight) / 32768.0f});
      g_bands.feed(static_cast<float>((left + rightValue) / 65536.0));
      position_ += step;
      const auto whole = static_cast<uint64_t>(position_);
      discard_ = whole > 0 ? whole - 1 : 0;
      ++outputFrames_;
    }
    publish(peak, g_bands.energy);
  }

  bool playing() const override { return playing_ && !paused_; }

  double position() const override {
    const double at = static_cast<double>(outputFrames_) / kAudioRate + startSeconds_;
    return loop_ && lengthSeconds_ > 0.0 ? std::fmod(at, lengthSeconds_) : at;
  }

  void setPaused(bool paused) override { paused_ = paused; }

 private:
  // Drops what was played, then decodes the next block (from the start again
  // when a looping track has ended). False when nothing more came.
  bool refill() {
    const size_t stride = static_cast<size_t>(channels_);
    if (discard_ > 0) {
      const uint64_t drop = std::min(discard_, frames_);
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(drop * stride));
      frames_ -= drop;
      position_ -= static_cast<double>(drop);
      discard_ = 0;
    }
    size_t decoded = decodeBlock();
    if (decoded == 0 && loop_ && source_.seekFrame(0)) decoded = decodeBlock();
    return decoded > 0;
  }

  size_t decodeBlock() {
    const size_t stride = static_cast<size_t>(channels_);
    buffer_.resize((frames_ + kDecodeBlock) * stride);
    const size_t decoded = source_.decode(&buffer_[frames_ * stride], kDecodeBlock);
    frames_ += decoded;
    buffer_.resize(frames_ * stride);
    return decoded;
  }

  Mp3Source source_;
  bool playing_ = false;
  bool loop_ = false;
  bool paused_ = false;
  bool mixed_ = false;  // has published a level
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  double position_ = 0.0;
  std::vector<int16_t> buffer_;
  uint64_t frames_ = 0;
  uint64_t discard_ = 0;
  uint64_t outputFrames_ = 0;
  double startSeconds_ = 0.0;
  double lengthSeconds_ = 0.0;
};

}  // namespace

bool Audio_PlayMusic(const std::string& path, bool loop, double startSeconds) {
  if (AudioDevice::id() == 0) return false;
  auto stream = std::make_unique<MusicStream>();
  if (!stream->open(path, loop, startSeconds)) return false;
  // The stream replaced leaves the mixer under the lock and is freed here,
  // after it.
  std::unique_ptr<AudioMusic> old = Audio_SwapMusic(std::move(stream));
  return true;
}

void Audio_StopMusic() {
  if (AudioDevice::id() == 0) return;
  std::unique_ptr<AudioMusic> old = Audio_SwapMusic(nullptr);
  old.reset();
  publishSilence();  // also when what left was not a music stream
}

float Audio_MusicLevel() { return g_level.load(); }

void Audio_MusicBands(float out[kMusicBands]) {
  for (size_t k = 0; k < kMusicBands; ++k) out[k] = g_bandOut[k].load();
}

bool Audio_Probe(const std::string& path, AudioTrackInfo* info) {
  Mp3Source source;
  if (!source.open(path)) return false;
  if (info) *info = {source.rate(), source.channels(), source.lengthSeconds()};
  return source.rate() > 0;
}
