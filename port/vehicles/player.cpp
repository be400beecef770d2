/*
 * Turns the walking body's facing toward a heading, steps its gait up and down from the control
 * input, and turns the gait into a velocity along the facing, laid along sloped ground. update()
 * runs act(), which either hands the tick to a running hit reaction or runs updateSpeed(), the
 * animation and the velocity step; advance() then moves the body. Headings come from the 4.12
 * facing vector through atan2, so heading() gives back what setHeading() set, to within
 * truncation.
 */
#include "vehicles/player.h"

#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"

namespace {

// The negated heading of a facing, as turning computes it.
int32_t negatedHeading(const int16_t facing[3]) {
  // 10430 turns radians into 16-bit angle units (65536 / 2π ≈ 10430.4); atan2(-x, y) is minus the
  // heading that setHeading() stores as (sin, cos), e.g. facing (0, 4096) gives 0.
  const float angle = std::trunc(::atan2f(-float(facing[0]), float(facing[1])) * 10430.0f);
  return static_cast<int32_t>(std::clamp(angle, -32768.0f, 32767.0f));
}

constexpr float kAngleToRadians = 9.587378e-5f;  // 2π / 65536

// Lays a velocity along the ground plane and gives it back its length.
void followGround(int64_t v[3], const int16_t normal[3], int32_t speed) {
  // Removes the part of v along the ground normal (p is the dot product), scaled by 4056/4096, so
  // about 1% of it stays.
  const int64_t p = (v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2]) >> 12;
  const int64_t k = (p * 4056) >> 12;
  for (int i = 0; i < 3; ++i) v[i] -= (normal[i] * k) >> 12;
  const int64_t lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // A velocity of length 40 or less is left as projected rather than rescaled.
  if (lengthSq <= 1600) return;
  int32_t unit[3];
  fixedpoint::unitDivRound4096F(v, unit);
  // The direction is rescaled to `speed`, so the slope bends the velocity without changing its
  // length.
  for (int i = 0; i < 3; ++i) v[i] = (int64_t{unit[i]} * speed) >> 12;
}

}  // namespace

int16_t Player::heading() const {
  // -(-32768) wraps to -32768 as the 16-bit angle it is.
  return static_cast<int16_t>(-negatedHeading(facing));
}

void Player::setHeading(int16_t h) {
  const float theta = static_cast<float>(h) * kAngleToRadians;
  facing[0] = static_cast<int16_t>(std::trunc(std::sin(theta) * 4096.0f));
  facing[1] = static_cast<int16_t>(std::trunc(std::cos(theta) * 4096.0f));
  facing[2] = 0;
}

void Player::turnTo(int16_t target, int16_t maxStep) {
  const int32_t e = negatedHeading(facing);
  // d is the wrapped difference target − current heading, clamped to ±maxStep; n = d − e adds it
  // to the current heading. E.g. current 0, target 10000, maxStep 4000: e = 0, d = 4000, the new
  // heading is 4000.
  const int32_t d = std::clamp<int32_t>(static_cast<int16_t>(target + e), -maxStep, maxStep);
  const int32_t n = static_cast<int16_t>(d - e);
  facing[0] = static_cast<int16_t>(std::trunc(::sinf(static_cast<float>(n) * kAngleToRadians) * 4096.0f));
  // A quarter turn (16384) makes this sinf the cosine, matching setHeading().
  facing[1] = static_cast<int16_t>(std::trunc(::sinf(static_cast<float>(n + 16384) * kAngleToRadians) * 4096.0f));
  facing[2] = 0;
}

int32_t Player::gaitSpeed(int gaitIndex, const int32_t (&mul)[4]) const {
  // baseSpeed × 819/4096 (about a fifth), times the gait's 4.12 multiplier, times 30. With
  // baseSpeed 4096: gait 1 gives 819 × 30 = 24570, gait 3 gives 2457 × 30 = 73710.
  const int64_t base = (int64_t{baseSpeed} * 819) >> 12;
  return static_cast<int32_t>(((base * mul[gaitIndex & 3]) >> 12) * 30);
}

int32_t Player::walkRate(int gaitIndex) const {
  // × 136 / 65536: gait 1 at baseSpeed 4096 gives 24570 × 136 >> 16 = 50.
  return static_cast<int32_t>((int64_t{gaitSpeed(gaitIndex, kLevelMul)} * 136) >> 16);
}

int Player::currentSpeed() const { return gaitSpeed(gait, swimming ? kSwimMul : kLevelMul); }

int Player::walkFrame() const {
  const bool weaponAnimation = (weaponKind >= 1 && weaponKind <= 4) || (weaponKind >= 10 && weaponKind <= 17) ||
                               (weaponKind == 19 && (weaponState == 1 || weaponState == 2));
  return (weaponAnimation || fightIdleTicks != 0 ? posB : posA) >> 8;
}

// ---------------------------------------------------------------------------
// Gait

void Player::updateSpeed(const Input& input) {
  // A sprint timer above 10 counts as holding sprint, both for the wider 32000 turn limit and for
  // the sprint branch below.
  const uint8_t c = sprintTimer;
  const int32_t turnLimit = input.sprint || c > 10 ? 32000 : 19000;
  bool capped = false;

  // Up one gait every ninth tick; a standing body starts on the third.
  auto speedUp = [&] {
    capped = true;
    if (gait == 0) {
      if (gaitTicks <= 1) {
        ++gaitTicks;
      } else {
        gait = 1;
        gaitTicks = 0;
      }
    } else if (gaitTicks <= 7) {
      ++gaitTicks;
    } else {
      gaitTicks = 0;
      if (gait <= 2) ++gait;
    }
  };
  auto slowDown = [&] {
    if (gaitTicks <= 2) {
      ++gaitTicks;
    } else {
      --gait;
      gaitTicks = 0;
    }
  };
  auto stopSlowing = [&] {
    slowing = 0;
    gaitTicks = 1;
    capped = true;
  };

  if (input.move) {
    // The wrapped heading error, 0..32768.
    const int32_t diff = std::abs(int32_t{static_cast<int16_t>(input.heading - heading())});
    if (slowing) {
      if (gait > 1) {
        slowDown();
      } else if (diff < turnLimit) {
        stopSlowing();
      } else {
        gait = 0;
        gaitTicks = 1;
      }
    } else if (diff >= turnLimit) {
      gait = 0;  // a sharp turn stops the body
      gaitTicks = 1;
    } else {
      speedUp();
    }
  } else if (input.sprint || c > 10) {
    if (!slowing) {
      speedUp();
    } else if (gait > 1) {
      slowDown();
    } else {
      stopSlowing();
    }
  } else if (gait == 0) {
    slowing = 0;
  } else if (slowing) {
    slowDown();
  } else {
    slowing = 1;
    gaitTicks = 1;
  }

  // The speedClass cap applies only on ticks that raised the gait or ended a slowdown; every other
  // branch only lowers the gait.
  if (capped && input.speedClass < gait) gait = input.speedClass;

  if (c > 0) {
    // The timer counts down, but 11 jumps straight to 0.
    sprintTimer = c == 11 ? 0 : c - 1;
    if (input.sprintReleased) sprintTimer = 20;
  } else if (input.sprintReleased) {
    sprintTimer = 10;
  }

  // Sprinting lasts while the control is held and a little after.
  if (gait == 3 && sprintTimer < 10) {
    if (input.sprint) {
      // Holding sprint refreshes the timer at 10 whenever it falls below, so on release it is
      // still running and becomes 20: ten more ticks of sprint until 11 jumps to 0 and the gait
      // drops to 2.
      sprintTimer = 10;
    } else {
      gait = 2;
    }
  }
}

// ---------------------------------------------------------------------------
// Control tick

void Player::act(const Input& input, const PedSprites* sprites) {
  // A running reaction takes the whole tick: no gait step, no animation, no new velocity.
  if (reaction >= 0) {
    actReaction(sprites, false);
    return;
  }
  updateSpeed(input);
  if (!input.skipAnimate) animate(sprites);

  // In the air the velocity is left as it is.
  if (onGround || swimming) {
    // s is laid along the facing; the vertical velocity is kept, so gravity and falls carry over.
    const int32_t s = static_cast<int32_t>(static_cast<float>(currentSpeed()) * speedScale);
    int64_t v[3] = {(int64_t{facing[0]} * s) >> 12, (int64_t{facing[1]} * s) >> 12,
                    ((int64_t{facing[2]} * s) >> 12) + vel[2]};
    // The velocity is laid along the ground only when the ground normal is not straight up (z not
    // 4096).
    if (groundNormal[2] != 4096) followGround(v, groundNormal, s);
    for (int i = 0; i < 3; ++i) vel[i] = static_cast<int32_t>(v[i]);
  }
  // The velocity of this tick follows the facing before the turn.
  if (input.move) turnTo(input.heading, kMaxTurnStep);
}

void Player::update(const Input& input, Collision* collision, const PedSprites* sprites) {
  act(input, sprites);
  advance(collision, true);
}
