// The taser's wire and arc as lines in the world pass. Kept apart from the
// taser's simulation so that the drawing can be replaced on its own.
#include <epoxy/gl.h>

#include "combat/taser.h"

void Tazer_RenderWire(const Weapon& weapon) {
  if (!weapon.wireValid) return;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glColor4f(10.0f / 31.0f, 10.0f / 31.0f, 10.0f / 31.0f, 1.0f);
  glBegin(GL_LINE_STRIP);
  glVertex3fv(weapon.wire[0]);
  glVertex3fv(weapon.wire[1]);
  glEnd();
  if (weapon.arcCount > 0) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    const uint16_t c = weapon.arcColour;
    glColor4f(float(c & 31) / 31.0f, float((c >> 5) & 31) / 31.0f, float((c >> 10) & 31) / 31.0f, 1.0f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < weapon.arcCount && i < 29; ++i) glVertex3fv(weapon.arc[i]);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
