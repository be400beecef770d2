// The reticle on the locked target: four mirrored quarters of one texture
// around the target, coloured by its health and turned with the camera.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "combat/targeting.h"
#include "combat/weapons.h"
#include "engine/assets.h"
#include "engine/le.h"
#include "engine/pak.h"
#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

constexpr float kUnit = 4096.0f;
constexpr int32_t kLargeTarget = 6144;      // 1.5 units
constexpr int32_t kHighTarget = 10 * 4096;  // 10 units
constexpr float kLargeHalf = 3.0f;
constexpr float kSmallHalf = 2.4f;
constexpr float kHighLift = 1.0f;
constexpr float kLowLift = 0.5f;
constexpr uint32_t kTextureIdAt = 2;  // in the markers and targeting entry

// The texture id named by the markers and targeting entry; -1 when the
// directory or the entry cannot be read.
int lookUpReticleTexture() {
  Pak& pak = Assets_Pak();
  uint32_t entry = 0;
  if (!Pak_DirectoryEntry(pak, PakSlot::MarkerSprites, 0, &entry)) return -1;
  std::vector<uint8_t> head;
  if (!pak.readPrefix(entry, kTextureIdAt + 2, head) || head.size() < kTextureIdAt + 2) return -1;
  return le16(&head[kTextureIdAt]);
}

// One quarter: from the centre (texture corner (0, 0)) out to the corner
// sx * x + sy * y (texture corner (1, 1)).
void quarter(const float c[3], const float x[2], const float y[2], float sx, float sy) {
  const float ax[2] = {sx * x[0], sx * x[1]};
  const float ay[2] = {sy * y[0], sy * y[1]};
  glTexCoord2f(0, 0), glVertex3f(c[0], c[1], c[2]);
  glTexCoord2f(1, 0), glVertex3f(c[0] + ax[0], c[1] + ax[1], c[2]);
  glTexCoord2f(1, 1), glVertex3f(c[0] + ax[0] + ay[0], c[1] + ax[1] + ay[1], c[2]);
  glTexCoord2f(0, 1), glVertex3f(c[0] + ay[0], c[1] + ay[1], c[2]);
}

}  // namespace

void PlayerTargeting::reticleColour(int health, int& red, int& green) {
  const int v = std::clamp(health, 0, 255);
  if (v >= 128) {
    red = 0;
    green = 31;
    return;
  }
  const int o = 33 * ((v * 62) >> 8);
  green = o >> 5;
  red = 31 - (o & 31);
}

void PlayerTargeting::render(Game& game) {
  if (lock.kind == kNone || game.playerVehicle >= 0) return;
  const Weapon* weapon = game.weapons.current();
  if (!weapon || weapon->type == kWeaponSniperRifle) return;
  Ent t;
  if (!resolve(game, lock, t)) return;
  if (!reticleLooked) {
    reticleLooked = true;
    reticleTexture = lookUpReticleTexture();
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  const uint32_t texture = reticleTexture >= 0 ? Assets_Texture(reticleTexture) : 0;
  if (texture != 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  int red = 0, green = 0;
  reticleColour(t.health, red, green);
  glColor4f(float(red) / 31.0f, float(green) / 31.0f, 0.0f, 30.0f / 31.0f);

  const float half = t.size > kLargeTarget ? kLargeHalf : kSmallHalf;
  const float lift = t.pos[2] > kHighTarget ? kHighLift : kLowLift;
  const float centre[3] = {float(t.pos[0]) / kUnit, float(t.pos[1]) / kUnit, float(t.pos[2]) / kUnit + lift};
  // The camera's right and forward directions on the ground.
  const float yaw = fixedpoint::angleToRadiansF(game.cameraYaw());
  const float x[2] = {half * std::cos(yaw), -half * std::sin(yaw)};
  const float y[2] = {half * std::sin(yaw), half * std::cos(yaw)};
  glBegin(GL_QUADS);
  for (const float sx : {1.0f, -1.0f})
    for (const float sy : {1.0f, -1.0f}) quarter(centre, x, y, sx, sy);
  glEnd();

  glColor4f(1, 1, 1, 1);
  glEnable(GL_CULL_FACE);
}
