/*
 * Mixes three sources into each SDL stereo buffer: the movie sound queue, the current music stream
 * and up to kAudioSfxChannels effect channels. The callback AudioDevice::mix zeroes the buffer,
 * adds the queue, lets the music write its part, then adds every active channel that is not
 * paused, saturating each sum to 16 bits. Game-thread calls that touch channels, the queue, the
 * pause flag or the music first take DeviceLock, which SDL also holds around the callback, so the
 * mixer never sees a half-made change. The two volumes are atomics, read once per buffer, and
 * their setters take no lock. Every call that locks returns early while no device is open, so
 * Audio_Init must succeed before those calls change anything.
 */
#include "audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/os_sdl.h"

namespace {

constexpr int kDefaultSampleRate = 22050;
// Handles wrap back to 1 after this value, so they stay positive as an int and never reach 0,
// which means "no channel".
constexpr uint32_t kLastHandle = 0x7FFFFFFF;
// The movie queue drops what it consumed once this many frames have gone.
constexpr uint64_t kPcmCompactFrames = 65536;

// position is a fractional index into data that advances by rate * pitch / kAudioRate for each
// output frame.
struct SfxChannel {
  std::vector<uint8_t> data;  // unsigned 8-bit mono, 128 = silence
  uint32_t length = 0;
  double position = 0.0;
  float volume = 1.0f;
  float pan = 0.0f;
  float pitch = 1.0f;
  int32_t rate = kDefaultSampleRate;
  uint32_t handle = 0;
  bool loop = false;
  bool active = false;
  bool pausable = true;

  // Back to the free state; the sample's storage is kept for reuse.
  void reset() {
    data.clear();
    length = 0;
    position = 0.0;
    volume = 1.0f;
    pan = 0.0f;
    pitch = 1.0f;
    rate = kDefaultSampleRate;
    handle = 0;
    loop = false;
    active = false;
    pausable = true;
  }
};

// Frames from readFrame on are unplayed; fraction is the read point between readFrame and the
// frame after it; played counts whole input frames consumed since the last begin, and
// Audio_PcmPosition is built on it.
struct PcmQueue {
  bool active = false;
  int32_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved frames
  uint64_t readFrame = 0;
  double fraction = 0.0;
  uint64_t played = 0;

  // Counts every stored frame, including those already read; with no channels it gives 0 rather
  // than dividing by zero.
  uint64_t queuedFrames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Module state. The device is closed at exit before these go (see Audio_Init).
SDL_AudioDeviceID g_dev = 0;
std::array<SfxChannel, kAudioSfxChannels> g_sfx;
std::atomic<float> g_sfxVolume{0.8f};
bool g_sfxPaused = false;
uint32_t g_sfxNext = 1;
PcmQueue g_pcm;
std::atomic<float> g_volume{0.8f};
std::unique_ptr<AudioMusic> g_music;

class DeviceLock {
 public:
  DeviceLock() { SDL_LockAudioDevice(g_dev); }
  ~DeviceLock() { SDL_UnlockAudioDevice(g_dev); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

// A mixed value as an output sample: saturated, then truncated toward zero.
int16_t saturate(double v) {
  if (std::isnan(v)) return 0;
  // The cast truncates after the clamp: 40000.7 gives 32767, -12.9 gives -12.
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

SfxChannel* findActive(int handle) {
  // Free channels hold handle 0 and live ones never get it, so 0 can match nothing.
  if (handle == 0) return nullptr;
  for (SfxChannel& ch : g_sfx)
    if (ch.active && ch.handle == static_cast<uint32_t>(handle)) return &ch;
  return nullptr;
}

int startSfx(const unsigned char* data, unsigned length, int rate, float volume, float pan, bool loop, bool pausable) {
  if (g_dev == 0 || data == nullptr || length == 0) return 0;
  DeviceLock lock;
  // Takes the first inactive channel; when all of them are busy, nothing starts and the caller
  // gets 0.
  auto free = std::find_if(g_sfx.begin(), g_sfx.end(), [](const SfxChannel& ch) { return !ch.active; });
  if (free == g_sfx.end()) return 0;
  SfxChannel& ch = *free;
  ch.reset();
  // The sample is copied, so the caller's buffer may go away once this returns.
  ch.data.assign(data, data + length);
  ch.length = length;
  ch.rate = rate > 0 ? rate : kDefaultSampleRate;
  ch.volume = volume;
  ch.pan = pan;
  ch.loop = loop;
  ch.pausable = pausable;
  ch.active = true;
  ch.handle = g_sfxNext;
  g_sfxNext = g_sfxNext >= kLastHandle ? 1 : g_sfxNext + 1;
  return static_cast<int>(ch.handle);
}

void mixPcmQueue(int16_t* out, int frames) {
  PcmQueue& q = g_pcm;
  if (!q.active || q.channels <= 0) return;
  // Input frames per output frame: a 22050 Hz queue gives 0.5.
  const double step = static_cast<double>(q.rate) / kAudioRate;
  const double gain = g_volume.load(std::memory_order_relaxed);
  const uint64_t queued = q.queuedFrames();
  const size_t stride = static_cast<size_t>(q.channels);
  // A mono queue reads channel 0 for both sides; with more than two channels, only the first two
  // are heard.
  const size_t right = q.channels > 1 ? 1 : 0;
  for (int o = 0; o < frames; ++o) {
    const double whole = std::floor(q.fraction);
    const uint64_t i = q.readFrame + static_cast<uint64_t>(whole);
    // Interpolation needs frame i + 1, so the last queued frame waits for the next push, and
    // played stops growing, which holds the movie clock.
    if (i + 1 >= queued) break;  // dry: the rest stays as it is
    const double f = q.fraction - whole;
    const int16_t* a = &q.samples[i * stride];
    const int16_t* b = a + stride;
    // Linear interpolation, e.g. a = 100, b = 200, f = 0.25 gives 125.
    const double left = a[0] + (b[0] - a[0]) * f;
    const double rightValue = a[right] + (b[right] - a[right]) * f;
    out[2 * o] = saturate(out[2 * o] + left * gain);
    out[2 * o + 1] = saturate(out[2 * o + 1] + rightValue * gain);
    q.fraction += step;
    // Adds the whole frames crossed by this step: fraction 0.5 plus step 0.5 reaches 1.0 and adds
    // 1.
    q.played += static_cast<uint64_t>(std::floor(q.fraction) - whole);
  }
  // Moves the whole part of fraction into readFrame so that fraction stays below 1 between
  // buffers.
  const double whole = std::floor(q.fraction);
  q.readFrame += static_cast<uint64_t>(whole);
  q.fraction -= whole;
  // Erasing from the front moves the whole vector, so it happens only after more than
  // kPcmCompactFrames frames have been read; the min keeps the erase inside the vector.
  if (q.readFrame > kPcmCompactFrames) {
    const size_t consumed = std::min<size_t>(q.readFrame * stride, q.samples.size());
    q.samples.erase(q.samples.begin(), q.samples.begin() + static_cast<ptrdiff_t>(consumed));
    q.readFrame = 0;
  }
}

void mixChannel(SfxChannel& ch, int16_t* out, int frames, float sfxVolume) {
  if (ch.length == 0) {
    ch.active = false;
    return;
  }
  // E.g. a rate of 22050 at pitch 2 gives 1.0 sample per output frame.
  const double step = static_cast<double>(ch.rate) * ch.pitch / kAudioRate;
  // A pitch that runs backwards or is not a number would read before the
  // sample: such a channel ends.
  if (!(step >= 0.0) || !std::isfinite(step)) {
    ch.active = false;
    return;
  }
  // Constant-power pan: -1 gives theta 0 (left only), 0 gives pi/4 (about 0.707 on each side). The
  // factor 256 widens the signed 8-bit value to the 16-bit range.
  const float theta = (ch.pan + 1.0f) * 0.25f * std::numbers::pi_v<float>;
  const float leftGain = std::cos(theta) * ch.volume * sfxVolume * 256.0f;
  const float rightGain = std::sin(theta) * ch.volume * sfxVolume * 256.0f;
  const double length = ch.length;
  for (int o = 0; o < frames; ++o) {
    // At or past the end, a one-shot stops here; a loop wraps and keeps the overshoot, e.g. length
    // 100 and position 101.5 becomes 1.5.
    if (!(ch.position < length)) {
      if (!ch.loop) {
        ch.active = false;
        return;
      }
      ch.position = std::fmod(ch.position, length);
    }
    // Recentres the unsigned sample on zero: 128 gives 0, 0 gives -128.
    const int s = ch.data[static_cast<size_t>(ch.position)] - 128;
    out[2 * o] = saturate(out[2 * o] + std::trunc(static_cast<double>(leftGain * static_cast<float>(s))));
    out[2 * o + 1] = saturate(out[2 * o + 1] + std::trunc(static_cast<double>(rightGain * static_cast<float>(s))));
    ch.position += step;
  }
}

void mixEffects(int16_t* out, int frames) {
  const float sfxVolume = g_sfxVolume.load(std::memory_order_relaxed);
  for (SfxChannel& ch : g_sfx) {
    // While paused, pausable channels are skipped without advancing, so they resume where they
    // stopped; HUD channels (pausable false) keep playing.
    if (!ch.active || (g_sfxPaused && ch.pausable)) continue;
    mixChannel(ch, out, frames, sfxVolume);
  }
}

// Registered once the device is open, so it runs before the module state
// above is destroyed: the audio thread must not outlive the channels.
void closeDeviceAtExit() {
  if (g_dev != 0) SDL_CloseAudioDevice(g_dev);
  g_dev = 0;
}

}  // namespace

namespace AudioDevice {

void mix(void*, uint8_t* buffer, int bytes) {
  // Four bytes per frame: a left and a right 16-bit sample.
  const int frames = bytes / 4;
  // Zeroed first because each later step adds onto, or writes over, what is already in the buffer.
  std::memset(buffer, 0, static_cast<size_t>(bytes));
  int16_t* out = reinterpret_cast<int16_t*>(buffer);
  mixPcmQueue(out, frames);
  // Music writes over the frames it plays, which replaces queue sound in those frames; effects are
  // then added on top of both.
  if (g_music) g_music->mix(out, frames);
  mixEffects(out, frames);
}

uint32_t id() { return g_dev; }

}  // namespace AudioDevice

bool Audio_Init() {
  // A second call succeeds without doing anything.
  if (g_dev != 0) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    // With no display, the dummy driver still lets a device open and the callback run.
    if (Host_Headless()) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kAudioBufferFrames;
  want.callback = AudioDevice::mix;
  SDL_AudioSpec have{};
  // Passing 0 for the allowed changes makes SDL convert to exactly the wanted format, so mix can
  // assume 44100 Hz, 16-bit stereo.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    std::fprintf(stderr, "audio: %s\n", SDL_GetError());
    return false;
  }
  // The static makes the at-exit close register at most once per process, even across Shutdown and
  // a later Init.
  static const bool closedAtExit = std::atexit(closeDeviceAtExit) == 0;
  (void)closedAtExit;
  g_dev = dev;
  // SDL opens the device paused; unpausing starts the callbacks.
  SDL_PauseAudioDevice(g_dev, 0);
  return true;
}

void Audio_Shutdown() {
  if (g_dev == 0) return;
  // The music is detached under the lock so that the callback can no longer reach it, then
  // destroyed after the lock is released.
  std::unique_ptr<AudioMusic> music;
  {
    DeviceLock lock;
    music = std::move(g_music);
  }
  music.reset();
  SDL_CloseAudioDevice(g_dev);
  // Cleared without the lock because the device is already closed and no callback runs.
  g_sfxPaused = false;
  g_dev = 0;
  for (SfxChannel& ch : g_sfx) ch.reset();
}

int Audio_SfxPlay(const unsigned char* data, unsigned length, int rate, float volume, float pan, bool loop) {
  return startSfx(data, length, rate, volume, pan, loop, true);
}

int Audio_HudSfxPlay(const unsigned char* data, unsigned length, int rate, float volume) {
  return startSfx(data, length, rate, volume, 0.0f, false, false);
}

// Pitch is not checked here; a negative or NaN pitch makes mixChannel end the channel on the next
// buffer.
void Audio_SfxSet(int handle, float volume, float pan, float pitch) {
  if (g_dev == 0) return;
  DeviceLock lock;
  if (SfxChannel* ch = findActive(handle)) {
    ch->volume = volume;
    ch->pan = pan;
    ch->pitch = pitch;
  }
}

void Audio_SfxStop(int handle) {
  if (g_dev == 0) return;
  DeviceLock lock;
  // Only marks the channel free; its data stays until startSfx reuses the channel and resets it.
  if (SfxChannel* ch = findActive(handle)) ch->active = false;
}

bool Audio_SfxPlaying(int handle) {
  if (g_dev == 0) return false;
  DeviceLock lock;
  return findActive(handle) != nullptr;
}

void Audio_SetSfxVolume(float volume) { g_sfxVolume.exchange(volume); }

void Audio_SetSfxPaused(bool paused) {
  if (g_dev == 0) return;
  DeviceLock lock;
  g_sfxPaused = paused;
}

bool Audio_SfxPaused() {
  if (g_dev == 0) return false;
  DeviceLock lock;
  return g_sfxPaused;
}

int Audio_SfxActive() {
  if (g_dev == 0) return 0;
  DeviceLock lock;
  return static_cast<int>(std::count_if(g_sfx.begin(), g_sfx.end(), [](const SfxChannel& ch) { return ch.active; }));
}

// Drops whatever was queued and restarts the clock; a rate or channel count of 0 or less leaves
// the queue inactive, so pushes are ignored.
void Audio_PcmBegin(int rate, int channels) {
  if (g_dev == 0) return;
  DeviceLock lock;
  g_pcm.samples.clear();
  g_pcm.readFrame = 0;
  g_pcm.fraction = 0.0;
  g_pcm.played = 0;
  g_pcm.rate = rate;
  g_pcm.channels = channels;
  g_pcm.active = rate > 0 && channels > 0;
}

void Audio_PcmPush(const short* samples, int frames) {
  if (g_dev == 0 || samples == nullptr) return;
  DeviceLock lock;
  if (!g_pcm.active || frames <= 0) return;
  // The caller must supply frames * channels samples.
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(g_pcm.channels);
  g_pcm.samples.insert(g_pcm.samples.end(), samples, samples + count);
}

int Audio_PcmQueued() {
  if (g_dev == 0) return 0;
  DeviceLock lock;
  if (!g_pcm.active) return 0;
  const uint64_t queued = g_pcm.queuedFrames();
  // Unplayed frames, capped so that the result fits an int.
  const uint64_t left = queued > g_pcm.readFrame ? queued - g_pcm.readFrame : 0;
  return static_cast<int>(std::min<uint64_t>(left, INT32_MAX));
}

double Audio_PcmPosition() {
  if (g_dev == 0) return 0.0;
  DeviceLock lock;
  if (!g_pcm.active || g_pcm.rate == 0) return 0.0;
  // E.g. 44100 played frames at 22050 Hz give 2.0 seconds.
  return static_cast<double>(g_pcm.played) / g_pcm.rate;
}

void Audio_PcmEnd() {
  if (g_dev == 0) return;
  DeviceLock lock;
  g_pcm.active = false;
  g_pcm.rate = 0;
  g_pcm.channels = 0;
  // Swapping with an empty vector also frees the storage, which clear would keep.
  std::vector<int16_t>().swap(g_pcm.samples);
  g_pcm.readFrame = 0;
  g_pcm.fraction = 0.0;
  g_pcm.played = 0;
}

void Audio_SetMusicVolume(float volume) {
  // Written as !(volume < 1) so that NaN also becomes 1.
  if (!(volume < 1.0f)) volume = 1.0f;
  if (volume < 0.0f) volume = 0.0f;
  g_volume.exchange(volume);
}

float Audio_MusicVolume() { return g_volume.load(std::memory_order_relaxed); }

bool Audio_MusicPlaying() {
  if (g_dev == 0) return false;
  DeviceLock lock;
  return g_music && g_music->playing();
}

double Audio_MusicPosition() {
  if (g_dev == 0) return 0.0;
  DeviceLock lock;
  return g_music ? g_music->position() : 0.0;
}

void Audio_SetMusicPaused(bool paused) {
  if (g_dev == 0) return;
  DeviceLock lock;
  if (g_music) g_music->setPaused(paused);
}

std::unique_ptr<AudioMusic> Audio_SwapMusic(std::unique_ptr<AudioMusic> music) {
  if (g_dev == 0) return music;
  DeviceLock lock;
  // The replaced stream goes back to the caller, so it is destroyed outside the lock.
  std::swap(g_music, music);
  return music;
}
