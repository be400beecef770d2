// An MP4 movie decoded into RGBA pictures, its sound fed to the mixer's
// movie sound queue, whose playback position is the movie's clock.
//
// The file is read into memory once (at most kMovieMaxBytes) and two
// demuxers run over those bytes, one for the pictures and one for the sound.
// Only the MP4 demuxer and the codecs a movie of the game uses (H.264
// pictures, AAC sound) are accepted. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint64_t kMovieMaxBytes = uint64_t{512} << 20;

class Movie {
 public:
  Movie();
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // Closes what was open, then opens the file; false with nothing open.
  bool open(const std::string& path);
  // Advances playback to the movie clock (the sound's position while sound
  // plays, else `seconds`, never backwards); false once the movie has ended.
  bool update(double seconds);
  // Ends the sound queue (when the movie had sound) and frees everything.
  void close();

  struct Impl;
  std::unique_ptr<Impl> impl;
  std::vector<uint8_t> pixels;  // width × height × 4, RGBA rows top to bottom
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameCount = 0;  // pictures converted since open
  double clock = 0.0;      // seconds, the last time used
};

// The sound rate a movie plays at: a first block of `frames` frames lasting
// `duration` (100-ns units) gives the true rate, which is snapped to the
// nearest of the reported rate and the common rates (8000 .. 48000 Hz; a tie
// keeps the earlier one). Without frames or duration, the reported rate.
int Movie_SnapRate(int reported, int64_t frames, int64_t duration);
