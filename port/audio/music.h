// The music stream: one MP3 file at a time, opened and positioned on the game
// thread, then handed to the mixer, which decodes it a block ahead of
// playback inside the audio callback, resamples it to 44100 Hz and scales it
// by the music volume. While it plays the callback also measures the peak
// level and eight band energies for the radio's visualiser.
//
// Positions and lengths are in frames (one sample per channel) and seconds.
#pragma once

#include <cstdint>
#include <string>

#include "audio/audio.h"

inline constexpr int kMusicBands = 8;

struct AudioTrackInfo {
  int32_t rate = 0;      // Hz
  int32_t channels = 0;
  double length = 0.0;   // seconds; 0 when rate or channels is 0
};

// Opens `path`, indexes it, starts it at `startSeconds` (negative is 0, past
// the end wraps, not finite is the start) and makes it the current stream.
// False on any failure, with the current stream left as it was; false also
// while no device is open.
bool Audio_PlayMusic(const std::string& path, bool loop, double startSeconds);
// Detaches the current stream and frees it.
void Audio_StopMusic();
// The peak of the last buffer, 0..1; 0 while nothing plays.
float Audio_MusicLevel();
// The eight band energies (mean squares) as last published.
void Audio_MusicBands(float out[kMusicBands]);
// Opens the file as Audio_PlayMusic does, without a device, and reports its
// format and length. True when it has a rate.
bool Audio_Probe(const std::string& path, AudioTrackInfo* info);
