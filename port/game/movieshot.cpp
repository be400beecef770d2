/*
 * Plays the intro movie from the data folder for a given number of 30 Hz ticks of real time, then
 * prints its size, clock and picture count. The last decoded picture is drawn over the window and
 * saved as a bitmap. The exit code tells whether a picture was saved, and the host is shut down on
 * every return path.
 */
#include "game/movieshot.h"

#include <epoxy/gl.h>

#include <cstdio>

#include "audio/audio.h"
#include "audio/movie.h"
#include "engine/os_sdl.h"
#include "game/capture.h"
#include "game/options.h"

namespace {

constexpr int kTicksPerSecond = 30;
constexpr int kWaitMicroseconds = 2000;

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
  // The raster starts at the top-left corner (−1, 1). The negative vertical zoom draws rows
  // downward, stretching the picture to the window.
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
    // For example, 90 frames give a target of 3.0 s of movie clock.
    const double target = double(frames) / kTicksPerSecond;
    const double t0 = OS_TimeAccurate();
    while (movie.clock < target) {
      // Decoding follows real time since start, and a failed update ends playback early.
      if (!movie.update(OS_TimeAccurate() - t0)) break;
      OS_ThreadSleep(kWaitMicroseconds);
    }
  }
  std::printf("movie %dx%d, at %.2f s, %u pictures\n", movie.width, movie.height, movie.clock,
              static_cast<unsigned>(movie.frameCount));
  std::fflush(stdout);
  // The status line is printed even on failure. Failure means the file did not open or no picture
  // was decoded.
  if (!opened || movie.pixels.empty()) {
    movie.close();
    Host_Shutdown();
    return kExitNoPicture;
  }
  drawPicture(movie);
  const bool saved = saveBmp(path);
  movie.close();
  Host_Shutdown();
  return saved ? kExitOk : kExitNoPicture;
}
