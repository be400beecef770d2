// An MP4 movie decoded into RGBA pictures, its sound fed to the mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Movie {
 public:
  Movie();
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // Closes what was open, then opens the file; false with nothing open.
  bool open(const std::string& path);
  // Advances playback to `seconds`; false once the movie can go no further.
  bool update(double seconds);
  void close();

  struct Impl;
  std::unique_ptr<Impl> impl;
  std::vector<uint8_t> pixels;  // width × height × 4, RGBA rows top to bottom
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameCount = 0;  // pictures decoded since open
  double clock = 0.0;      // seconds, the last time used
};
