#include "vehicles/player.h"

#include <algorithm>
#include <cmath>

int16_t Player::heading() const {
  const float angle = std::trunc(::atan2f(-float(facing[0]), float(facing[1])) * 10430.0f);
  // -(-32768) wraps to -32768 as the 16-bit angle it is.
  return static_cast<int16_t>(-static_cast<int32_t>(std::clamp(angle, -32768.0f, 32767.0f)));
}

int Player::walkFrame() const {
  const bool weaponAnimation = (weaponKind >= 1 && weaponKind <= 4) || (weaponKind >= 10 && weaponKind <= 17) ||
                               (weaponKind == 19 && (weaponState == 1 || weaponState == 2));
  return (weaponAnimation || fightIdleTicks != 0 ? posB : posA) >> 8;
}

void Player::placeOnGround(Collision* collision) {
  if (!collision || collision->data.empty()) return;
  const Collision::GroundHit hit = collision->ground(pos[0] / 4096.0f, pos[1] / 4096.0f, pos[2] / 4096.0f + 100.0f);
  pos[2] = static_cast<int32_t>(std::lroundf(4096.0f * hit.height));
  vel[2] = 0;
  onGround = 1;
}

// Gaits, animation, movement and reactions come with the walking body; until
// then the body stands where it was put.
void Player::act(const Input&, const PedSprites*) {}
bool Player::stepOneShot(const PedSprites*) { return true; }
bool Player::actReaction(const PedSprites*, bool) { return false; }
void Player::advance(Collision*, bool) {}
void Player::ride(int, int, const PedSprites*) {}
