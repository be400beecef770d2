// Drawing a walking body as sprites, and its record for the plug-ins.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vehicles/player.h"
#include "world/pedsprites.h"

namespace {

bool hasSprites(const PedSprites* sprites) { return sprites && !sprites->animTable.empty(); }

// Both lifts of a half drawn on the ground use this.
constexpr float kLying = 1843.0f / 4096.0f;  // a body on the ground

struct Lifts {
  float base;
  float upper;
};

// The sprite angle in radians of a body facing `h`, with its sprite turn.
float spriteAngle(uint8_t facingTurn, int16_t h) {
  // Turns 1, 2 and 3 add a quarter turn, subtract a quarter and subtract a half, in 16-bit angle
  // units. The sum wraps through int16_t. Example: h = 16384 with turn 3 gives −16384, that is
  // +π/2.
  int32_t o = 0;
  if (facingTurn == 1) o = 16384;
  if (facingTurn == 2) o = -16384;
  if (facingTurn == 3) o = -32768;
  return -static_cast<float>(static_cast<int16_t>(o + h)) * std::numbers::pi_v<float> / 32768.0f;
}

void beginSprites() {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_ALPHA_TEST);
  // Texels at or below 1/32 alpha are discarded rather than blended.
  glAlphaFunc(GL_GREATER, 0.03125f);
}

void endSprites() {
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// Fraction of an animation played, 0..1.
float playedFraction(const PedSprites* sprites, int anim, int position) {
  if (!hasSprites(sprites) || anim < 0) return 0.0f;
  const int frames = sprites->numFrames(anim);
  if (frames < 2) return 0.0f;
  // Positions run 256 per frame, so the last frame sits at (frames − 1) × 256. Example: 5 frames
  // at position 512 give 0.5.
  return std::clamp(static_cast<float>(position) / static_cast<float>((frames - 1) * 256), 0.0f, 1.0f);
}

// Seconds covered by a tick count at interpolation factor t.
float secondsOf(uint32_t ticks, float t) {
  if (ticks == 0) return 0.0f;
  // The latest tick counts as t of a tick, at 30 ticks per second. Example: 1 tick at t = 0.5
  // gives 1/60 s.
  return (static_cast<float>(ticks) - 1.0f + t) / 30.0f;
}

}  // namespace

void Player::render(const PedSprites* sprites, const PedLight* light) const {
  // Nothing is drawn without sprites, without a pose (animA < 0) or while seated.
  if (!hasSprites(sprites) || animA < 0 || seated) return;
  const float at[3] = {pos[0] / 4096.0f, pos[1] / 4096.0f, pos[2] / 4096.0f};
  const float angle = spriteAngle(facingTurn, heading());
  const float aimAngle = aiming ? ::atan2f(-float(aim[0]), float(aim[1])) : angle;
  const int relativeA = animA - static_cast<int>(model) * PedSprites::kPerModel;

  // b gives the lifts for the animB half and a for the animA half. Only the animA half turns to
  // the aim.
  Lifts b{1.0f, 0.5f}, a{2.0f, 1.5f};
  float angleA = aimAngle;
  // 24 and 26 are the first ids of the drop and forward-lying pairs in the damage code, so a body
  // still in either pose is drawn flat.
  if (reaction < 0 && !swimming && (relativeA == 24 || relativeA == 26)) {
    b = a = {kLying, kLying};  // left lying after a fall
    angleA = angle;
  } else if (reaction < 0 && swimming) {
    b = {1.5f, 1.5f};
    a = {6963.0f / 4096.0f, 1.5f};
    angleA = angle;
  } else if (reaction == 1) {
    a = {kLying, kLying};
    angleA = angle;
  } else if (reaction == 2 || reaction == 5) {
    b = a = {kLying, kLying};
    angleA = angle;
  } else if (reaction == 7 || reaction == 14) {
    b = {kLying, kLying};
  }

  beginSprites();
  sprites->draw(at, angle, animB, posB, colour0, colour1, b.base, b.upper, light, mirrored);
  sprites->draw(at, angleA, animA, posA, colour0, colour0, a.base, a.upper, light, mirrored);
  endSprites();
}

void Player::renderRiding(const PedSprites* sprites, const PedLight* light, const int* upperPos, const int* lowerPos,
                          int16_t bikeHeading) const {
  if (!hasSprites(sprites) || animA < 0) return;
  const float lower[3] = {lowerPos[0] / 4096.0f, lowerPos[1] / 4096.0f, lowerPos[2] / 4096.0f};
  const float upper[3] = {upperPos[0] / 4096.0f, upperPos[1] / 4096.0f, upperPos[2] / 4096.0f};
  const float angle = spriteAngle(facingTurn, bikeHeading);
  beginSprites();
  sprites->draw(lower, angle, animB, posB, colour0, colour1, 0.5f, 0.2998f, light, mirrored);
  sprites->draw(upper, angle, animA, posA, colour0, colour0, 1.0f, 0.75f, light, mirrored);
  endSprites();
}

ZoqCharacterPose Player::renderPose(const PedSprites* sprites, unsigned id, int kind, unsigned flags, float t) const {
  t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN counts as 0
  ZoqCharacterPose pose{};
  pose.size = sizeof(ZoqCharacterPose);
  pose.ped = id;
  // The caller's flags are kept. 2 means at a vehicle, 4 dead and 16 mirrored; 0x40 marks a
  // running reaction and 0x80 a forward fall.
  pose.flags = flags | (atVehicle ? 2u : 0u) | (dead ? 4u : 0u) | (mirrored ? 16u : 0u);
  if (reaction >= 0) pose.flags |= 0x40u | (fallForward ? 0x80u : 0u);
  pose.type = kind;
  pose.model = model;
  pose.gait = gait;
  const int base = static_cast<int>(model) * PedSprites::kPerModel;
  // Animation ids are reported relative to the model's block.
  pose.anim[0] = animA - base;
  pose.anim[1] = animB - base;
  for (int i = 0; i < 3; ++i) pose.position[i] = static_cast<float>(pos[i]) / 4096.0f;
  // 16-bit heading units are turned into degrees, with the sign flipped.
  pose.heading = -static_cast<float>(heading()) * 360.0f / 65536.0f;
  pose.phase[0] = playedFraction(sprites, animA, posA);
  pose.phase[1] = playedFraction(sprites, animB, posB);
  pose.anim_time = secondsOf(oneShotTicks, t);
  pose.reaction = reaction;
  pose.reaction_time = secondsOf(hitTicks, t);
  pose.reaction_phase_time = secondsOf(recoverTicks, t);
  return pose;
}
