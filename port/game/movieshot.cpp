#include "game/movieshot.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/audio.h"
#include "audio/movie.h"
#include "engine/os_sdl.h"
#include "game/options.h"

namespace {

constexpr int kTicksPerSecond = 30;
constexpr int kWaitMicroseconds = 2000;

void putLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The back buffer as a 24-bit BMP with bottom-up rows, each padded to four
// bytes, exactly as glReadPixels hands them over in BGR order.
bool writeBackBufferBmp(const std::string& path) {
  const int width = OS_ScreenGetWidth();
  const int height = OS_ScreenGetHeight();
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const size_t pixelBytes = rowBytes * height;
  std::vector<uint8_t> file(54 + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  putLe(file, 2, static_cast<uint32_t>(file.size()), 4);
  putLe(file, 10, 54, 4);
  putLe(file, 14, 40, 4);
  putLe(file, 18, static_cast<uint32_t>(width), 4);
  putLe(file, 22, static_cast<uint32_t>(height), 4);
  putLe(file, 26, 1, 2);
  putLe(file, 28, 24, 2);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, file.data() + 54);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && written;
}

// The movie's picture over the whole window, top row at the top.
void drawPicture(const Movie& movie) {
  const int width = OS_ScreenGetWidth();
  const int height = OS_ScreenGetHeight();
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRasterPos2f(-1, 1);
  glPixelZoom(float(width) / float(movie.width), -(float(height) / float(movie.height)));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(movie.width, movie.height, GL_RGBA, GL_UNSIGNED_BYTE, movie.pixels.data());
  glPixelZoom(1, 1);
}

}  // namespace

int MovieShot_Run(const std::string& path, const std::string& dataDir, int frames) {
  Audio_Init();
  Movie movie;
  const bool opened = movie.open(dataDir + "/zoq_iphone_intro.mp4");
  if (opened) {
    const double target = double(frames) / kTicksPerSecond;
    const double t0 = OS_TimeAccurate();
    while (movie.clock < target) {
      if (!movie.update(OS_TimeAccurate() - t0)) break;
      OS_ThreadSleep(kWaitMicroseconds);
    }
  }
  std::printf("movie %dx%d, at %.2f s, %u pictures\n", movie.width, movie.height, movie.clock,
              static_cast<unsigned>(movie.frameCount));
  std::fflush(stdout);
  if (!opened || movie.pixels.empty()) {
    movie.close();
    Host_Shutdown();
    return kExitNoPicture;
  }
  drawPicture(movie);
  const bool saved = writeBackBufferBmp(path);
  movie.close();
  Host_Shutdown();
  return saved ? kExitOk : kExitNoPicture;
}
