#include "hud/loadingscreen.h"

#include <epoxy/gl.h>

#include "engine/os_sdl.h"

namespace {

// Nothing typed or clicked while loading reaches the game.
void dropQueuedInput() {
  while (Host_PopKey() != 0) {
  }
  while (Host_PopWheel() != 0) {
  }
  Host_PopClicks();
  Host_PopText();
  float dx = 0, dy = 0;
  Host_PopMouseDelta(&dx, &dy);
}

void clearToBlack(int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

bool LoadingScreen::init(const std::string&) {
  shutdown();
  startTime = OS_TimeAccurate();
  return false;
}

void LoadingScreen::drawFrame() {
  dropQueuedInput();
  const int w = OS_ScreenGetWidth();
  const int h = OS_ScreenGetHeight();
  const double now = OS_TimeAccurate();
  if (legalTexture != 0 && now < startTime + kLegalSeconds) {
    renderLegal(w, h);
  } else {
    render(w, h, now - (legalTexture != 0 ? startTime + kLegalSeconds : startTime));
  }
  OS_ScreenSwapBuffers();
}

bool LoadingScreen::present() {
  if (!Host_PumpEvents()) return false;
  drawFrame();
  return true;
}

bool LoadingScreen::finish() {
  const double until = startTime + (legalTexture != 0 ? kLegalSeconds : 0.0) + kMinimumSeconds;
  while (OS_TimeAccurate() < until) {
    if (!Host_PumpEvents()) return false;
    drawFrame();
    OS_ThreadSleep(33333);
  }
  return true;
}

void LoadingScreen::render(int width, int height, double) {
  if (width < 1 || height < 1) return;
  clearToBlack(width, height);
}

void LoadingScreen::renderLegal(int width, int height) {
  if (width < 1 || height < 1) return;
  clearToBlack(width, height);
}

void LoadingScreen::shutdown() { legalTexture = 0; }
