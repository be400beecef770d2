// A view for the effects' GL tests: looking straight down on the ground
// plane, one window pixel per world unit, origin at the bottom left.
#pragma once

#include <epoxy/gl.h>

#include "engine/os_sdl.h"

namespace effectstest {

// Window row (from the top) of a world y on the ground.
inline int rowOf(float worldY) { return OS_ScreenGetHeight() - int(worldY); }

// Sets the view and clears the window to the grey level `clear`.
inline void lookDownOnePixelPerUnit(float clear) {
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(clear, clear, clear, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace effectstest
