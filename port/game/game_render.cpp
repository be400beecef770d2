// The frame.
#include <epoxy/gl.h>

#include "game/game.h"

// The frame's passes come with the frame rendering; until then a frame is
// the cleared window.
void Game::render(int width, int height) {
  if (width < 1 || height < 1) return;
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
