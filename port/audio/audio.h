// The audio device and its mixer: effect channels, the music stream and the
// movie sound queue.
//
// One SDL output device (44100 Hz, signed 16-bit stereo) whose callback
// builds every buffer in a fixed order: the movie sound queue, the music,
// then the 32 effect channels. The callback runs on SDL's audio thread; every
// other call comes from the game thread and changes what the callback reads
// only under the device lock. The volumes are atomics.
#pragma once

#include <cstdint>
#include <memory>

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioBufferFrames = 2048;
inline constexpr int kAudioSfxChannels = 32;

// Opens the audio device (SDL's dummy driver when headless); true at once
// when it is open already, false when there is none.
bool Audio_Init();
// Detaches and frees the music, closes the device and frees every channel.
void Audio_Shutdown();

// Effect channels. Volume 1.0 is full, pan -1 left .. +1 right. The sample is
// unsigned 8-bit mono and is copied; a rate of 0 or less means 22050 Hz.
// The handle is 0 when nothing started (no data, no free channel).
int Audio_SfxPlay(const unsigned char* data, unsigned length, int rate, float volume, float pan, bool loop);
// A centred one-shot that keeps playing through the effects pause.
int Audio_HudSfxPlay(const unsigned char* data, unsigned length, int rate, float volume);
void Audio_SfxSet(int handle, float volume, float pan, float pitch);
void Audio_SfxStop(int handle);
bool Audio_SfxPlaying(int handle);
// The effects master volume, 0.8 at start; not clamped.
void Audio_SetSfxVolume(float volume);
// Pauses or resumes the effect channels; HUD samples keep playing.
void Audio_SetSfxPaused(bool paused);
bool Audio_SfxPaused();
// Active channels, 0..32.
int Audio_SfxActive();

// The movie sound queue: interleaved 16-bit frames at their own rate,
// resampled into the output and scaled by the music volume.
void Audio_PcmBegin(int rate, int channels);
void Audio_PcmPush(const short* samples, int frames);
int Audio_PcmQueued();
// Seconds of queued sound played since the last begin: the movie's clock.
double Audio_PcmPosition();
void Audio_PcmEnd();

// The music volume 0..1 (0.8 at start; anything not below 1, NaN included,
// is 1). It also scales the movie sound queue.
void Audio_SetMusicVolume(float volume);
// The music volume as the music step reads it, once per buffer.
float Audio_MusicVolume();
// State of the current music stream (see audio/music.h): whether it plays
// and is not paused, its position in seconds (0 without one), and its pause.
bool Audio_MusicPlaying();
double Audio_MusicPosition();
void Audio_SetMusicPaused(bool paused);

// The music step of the mixer. The stream that plays is handed to the mixer
// here and from then on driven by the audio thread only (decoding included).
class AudioMusic {
 public:
  virtual ~AudioMusic() = default;
  // Writes the music over the first frames of `out` (interleaved stereo,
  // `frames` frames), leaving the frames it does not play as they are.
  virtual void mix(int16_t* out, int frames) = 0;
  // Asked and set by the game thread under the device lock.
  virtual bool playing() const { return false; }
  virtual double position() const { return 0.0; }
  virtual void setPaused(bool) {}
};
// Locked: makes `music` (or nothing) current and hands back the stream it
// replaces, for the caller to free after the lock is released. Without a
// device nothing changes and `music` comes back.
std::unique_ptr<AudioMusic> Audio_SwapMusic(std::unique_ptr<AudioMusic> music);

namespace AudioDevice {
// The device's callback: fills `bytes` bytes at `buffer` (4 bytes a frame).
// SDL calls it under the device lock; the mixer harness of the tests calls it
// directly, with the device paused and locked.
void mix(void* userdata, uint8_t* buffer, int bytes);
// SDL's id of the open device, 0 when none.
uint32_t id();
}  // namespace AudioDevice
