// MP4 movies made by ffmpeg from its built-in sources: a run of solid
// colours for the pictures and a sine tone for the sound.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

struct MovieSpec {
  struct Shot {
    std::string colour;  // an ffmpeg colour name or 0xRRGGBB
    double seconds;
  };
  std::vector<Shot> shots{{"red", 1.0}};
  int width = 64;
  int height = 48;
  int fps = 10;
  // Sound: a 440 Hz tone; no sound track when soundSeconds is 0.
  double soundSeconds = 1.0;
  int soundRate = 48000;
  int soundChannels = 2;
  // Codecs and container as ffmpeg names them.
  std::string videoCodec = "libx264";
  std::string soundCodec = "aac";
  std::string container = "mp4";
  // A moving test picture instead of the colours (for decoding costs).
  bool testPicture = false;
};

// Runs ffmpeg; throws when it fails.
void write_movie(const std::filesystem::path& path, const MovieSpec& spec);

}  // namespace testkit
