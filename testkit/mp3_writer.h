// MP3 files for the music stream and the radio, made by the real tools: sox
// synthesises the tones and lame encodes them (with its gapless header, so
// a decoder gives back exactly the frames sox made).
#pragma once

#include <filesystem>
#include <vector>

namespace testkit {

// One stretch of a test track: a sine of `frequency` Hz on the left (and
// 1.5 × it on the right of a stereo file) at -6 dB; frequency 0 is silence.
struct Mp3Tone {
  double seconds = 1.0;
  int frequency = 440;
};

struct Mp3Format {
  int rate = 44100;
  int channels = 2;
  int kbps = 128;
};

// Writes the tones one after another as an MP3 at `out` (its folder must
// exist). Throws std::runtime_error when sox or lame fails.
void write_mp3(const std::filesystem::path& out, const std::vector<Mp3Tone>& tones, const Mp3Format& format = {});

}  // namespace testkit
