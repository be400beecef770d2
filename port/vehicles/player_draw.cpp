// Drawing a walking body as sprites, and its record for the plug-ins.
#include "vehicles/player.h"

#include <cmath>

#include "world/pedsprites.h"

// The body's sprite pair comes with the walking body's drawing; until then
// a body draws nothing and its record holds its place and heading.
void Player::render(const PedSprites*, const PedLight*) const {}

void Player::renderRiding(const PedSprites*, const PedLight*, const int*, const int*, int16_t) const {}

ZoqCharacterPose Player::renderPose(const PedSprites*, unsigned id, int kind, unsigned flags, float) const {
  ZoqCharacterPose pose{};
  pose.size = sizeof(ZoqCharacterPose);
  pose.ped = id;
  pose.type = kind;
  pose.flags = flags;
  pose.reaction = -1;
  for (int i = 0; i < 3; ++i) pose.position[i] = static_cast<float>(pos[i]) / 4096.0f;
  pose.heading = -static_cast<float>(heading()) * 360.0f / 65536.0f;
  return pose;
}
