// Arbitrary bytes as a movie file: the movie must refuse it or play it to
// its end without reading outside what it decoded, and every picture it
// hands out must be exactly width × height × 4 bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/movie.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzzscratch::path("movie_fuzz");
  fuzzscratch::write(path, data, size);

  Movie movie;
  if (!movie.open(path)) {
    fuzzscratch::check(!movie.impl && movie.pixels.empty() && movie.width == 0);
    return 0;
  }
  fuzzscratch::check(movie.width > 0 && movie.height > 0);
  // No audio device: the sound track is read through at once and the
  // caller's clock drives the pictures. A bounded number of steps.
  double t = 0;
  for (int step = 0; step < 200 && movie.update(t); ++step) {
    t += 0.25;
    fuzzscratch::check(movie.pixels.empty() || movie.pixels.size() == size_t(movie.width) * movie.height * 4);
  }
  movie.close();
  fuzzscratch::check(movie.pixels.empty() && movie.frameCount == 0);
  return 0;
}
