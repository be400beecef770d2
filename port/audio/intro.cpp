/*
 * Plays the intro movie full window in its own loop. Each pass pumps events and discards input,
 * advances the movie to the clock time, checks hold-to-skip at most every kCheckInterval, uploads
 * a newly converted picture, draws it stretched over the window, lets progress draw on top, and
 * swaps buffers. Music is paused for the movie and resumed afterwards only if it was playing
 * before. The result is false only when the event pump reports that the window closed.
 */
#include "audio/intro.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "audio/audio.h"
#include "audio/movie.h"
#include "engine/os_sdl.h"

namespace IntroMovie {

namespace {

constexpr const char* kIntroFile = "/zoq_iphone_intro.mp4";
constexpr double kCheckInterval = 1.0 / 30.0;
constexpr unsigned kSkipAfterMs = 1000;
constexpr float kPadTriggerHeld = 0.5f;

// Any key of the keyboard, mouse button 0..2 or pad button held now.
bool anythingHeld() {
  int keys = 0;
  // Any nonzero entry in SDL's keyboard state array counts as a held key.
  const Uint8* state = SDL_GetKeyboardState(&keys);
  for (int i = 0; state && i < keys; ++i) {
    if (state[i]) return true;
  }
  for (int bit = 0; bit < 3; ++bit) {
    if (Host_MouseDown(bit)) return true;
  }
  const HostPad* pad = Host_Pad();
  // The triggers are analog and count as held only above kPadTriggerHeld.
  return pad && pad->connected &&
         (pad->a || pad->b || pad->x || pad->y || pad->leftShoulder || pad->rightShoulder ||
          pad->leftTrigger > kPadTriggerHeld || pad->rightTrigger > kPadTriggerHeld);
}

// Presses, clicks, wheel steps, text and motion meant for the movie never
// reach the game.
void discardInput() {
  while (Host_PopKey() != 0) {
  }
  Host_PopText();
  Host_PopClicks();
  while (Host_PopWheel() != 0) {
  }
  float dx = 0, dy = 0;
  Host_PopMouseDelta(&dx, &dy);
}

GLuint makeTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The first upload allocates the texture; the Movie only converts pictures of its opened size, so
// later frames replace its contents in place.
void upload(GLuint texture, const Movie& movie, bool first) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // Each RGBA row is width * 4 bytes, always a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (first) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, movie.width, movie.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 movie.pixels.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, movie.width, movie.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    movie.pixels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void pushState() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void popState() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// The picture stretched over the whole window on black.
void drawPicture(GLuint texture, bool uploaded, int width, int height) {
  pushState();
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (uploaded) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps the unit square to the whole viewport with y pointing down, so texture row 0 lands at
    // the top.
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // REPLACE ignores the current colour; the default MODULATE is restored after the quad.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
  }
  popState();
}

}  // namespace

bool skipHeld(bool held, unsigned nowMs, unsigned& holdStart) {
  if (!held) {
    holdStart = 0;
    return false;
  }
  if (holdStart == 0) {
    // 0 means "not holding", so a hold that starts at time 0 is recorded as 1.
    holdStart = nowMs == 0 ? 1 : nowMs;
    return false;
  }
  // Unsigned subtraction, e.g. start 1000 and now 2001 give 1001, which skips.
  return nowMs - holdStart > kSkipAfterMs;
}

bool play(const std::string& dataDir, const std::function<void(double, int, int)>& progress, const Clock& clock) {
  Movie movie;
  // A movie that cannot be opened counts as played.
  if (!movie.open(dataDir + kIntroFile)) return true;
  const bool musicWasPlaying = Audio_MusicPlaying();
  Audio_SetMusicPaused(true);
  const GLuint texture = makeTexture();

  const double start = clock();
  // nextCheck advances by a fixed step rather than from now, so after a slow frame the checks
  // catch up at one per loop pass.
  double nextCheck = start;
  unsigned holdStart = 0;
  int uploadedCount = 0;
  bool uploaded = false;
  bool windowOpen = true;
  for (;;) {
    if (!Host_PumpEvents()) {
      windowOpen = false;
      break;
    }
    discardInput();
    const double now = clock();
    const double t = now - start;
    // update returns false once the movie has finished.
    if (!movie.update(t)) break;
    if (now >= nextCheck) {
      nextCheck += kCheckInterval;
      if (skipHeld(anythingHeld(), static_cast<unsigned>(static_cast<int64_t>(now * 1000.0)), holdStart)) break;
    }
    // frameCount changes only when a new picture was converted, so an unchanged frame is not
    // uploaded again.
    if (!movie.pixels.empty() && movie.frameCount != uploadedCount) {
      upload(texture, movie, !uploaded);
      uploaded = true;
      uploadedCount = movie.frameCount;
    }
    const int width = OS_ScreenGetWidth();
    const int height = OS_ScreenGetHeight();
    drawPicture(texture, uploaded, width, height);
    if (progress) {
      // Wrapped in pushState and popState so that GL state set by the callback does not reach the
      // next frame's drawing.
      pushState();
      progress(t, width, height);
      popState();
    }
    OS_ScreenSwapBuffers();
  }

  movie.close();
  glDeleteTextures(1, &texture);
  if (musicWasPlaying) Audio_SetMusicPaused(false);
  // Drained again so that the press used to skip does not reach the game.
  discardInput();
  return windowOpen;
}

bool play(const std::string& dataDir, const std::function<void(double, int, int)>& progress) {
  return play(dataDir, progress, OS_TimeAccurate);
}

bool play(const std::string& dataDir) { return play(dataDir, {}); }

}  // namespace IntroMovie
