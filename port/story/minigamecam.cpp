#include "story/minigamecam.h"

#include <algorithm>

#include "combat/projectiles.h"
#include "base/fixedpoint.h"

namespace {

constexpr int kWallClearance = 5324;  // 1.3 units
constexpr int kViewRadius = 2048;     // 0.5 units
constexpr int kLookAtRaise = 20480;   // 5 units
constexpr int kSteps = 8;
constexpr int32_t kOne = 4096;

// The unit vector of b − a in 4.12.
void unitBetween(const int32_t* a, const int32_t* b, int32_t out[3]) {
  fixedpoint::spatialUnit4096F(int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2], out);
}

// The eased progress of slide count c as a 4.12 sine: t × π/2 as a 16-bit
// angle, the way the original fixed-point conversion rounds it.
int32_t easedSine(uint32_t c) {
  const int64_t t = ((int64_t{c} << 44) / 102400) >> 20;
  const auto a16 = static_cast<int32_t>(((((t * 0x192100000LL) >> 32) * 42722864LL) >> 8) >> 16);
  return fixedpoint::sinTrunc4096F(a16);
}

}  // namespace

void MinigameCam::start(Collision& collision, const int* from, uint16_t startYaw, uint16_t startPitch,
                        const int* direction, int distance, const int* lookAt, bool force, uint32_t startObstruction) {
  obstruction.blockedTicks = startObstruction;
  slideCount = 0;
  yaw = startYaw;
  pitch = startPitch;
  fov = kWideFov;
  for (int i = 0; i < 3; ++i) {
    startPos[i] = position[i] = from[i];
    target[i] = static_cast<int32_t>(from[i] + ((int64_t{direction[i]} * distance) >> 12));
  }

  // In front of a wall between the start and the target.
  int32_t hit[3];
  int32_t normal[3];
  if (Projectiles_SphereStatics(collision, startPos, target, kWallClearance, hit, normal)) {
    int32_t back[3];
    unitBetween(hit, startPos, back);
    for (int i = 0; i < 3; ++i) target[i] = static_cast<int32_t>(hit[i] + ((int64_t{back[i]} * kWallClearance) >> 12));
  }

  // Eight steps toward the target, stopping before the first point whose
  // view of the look-at point is blocked.
  const int64_t d[3] = {int64_t{target[0]} - startPos[0], int64_t{target[1]} - startPos[1],
                        int64_t{target[2]} - startPos[2]};
  int32_t n[3];
  unitBetween(startPos, target, n);
  const int64_t stepLength = fixedpoint::isqrt64(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / kSteps;
  int32_t step[3];
  for (int i = 0; i < 3; ++i) step[i] = static_cast<int32_t>((n[i] * stepLength) >> 12);
  const int32_t raised[3] = {lookAt[0], lookAt[1], lookAt[2] + kLookAtRaise};
  int32_t previous[3] = {startPos[0], startPos[1], startPos[2]};
  bool blocked = false;
  for (int s = 1; s <= kSteps && !blocked; ++s) {
    int32_t candidate[3];
    for (int i = 0; i < 3; ++i) candidate[i] = previous[i] + step[i];
    if (Projectiles_SphereStatics(collision, candidate, raised, kViewRadius, hit, normal) && !force) {
      blocked = true;
    } else {
      std::copy(candidate, candidate + 3, previous);
    }
  }
  std::copy(previous, previous + 3, target);

  active = true;
  sliding = true;
}

void MinigameCam::slide() {
  const uint32_t c = slideCount;
  const int64_t t = ((int64_t{c} << 44) / 102400) >> 20;
  const int64_t s = easedSine(c);
  slideCount = c + 1;
  for (int i = 0; i < 3; ++i)
    position[i] = static_cast<int32_t>(((int64_t{target[i]} * s) >> 12) + ((int64_t{startPos[i]} * (kOne - s)) >> 12));
  if (t > kOne) {
    sliding = false;
    return;
  }
  fov = static_cast<uint16_t>(((int64_t{easedSine(c + 1)} * -455) >> 10) + kWideFov);
}

void MinigameCam::update(const int* player, Collision* collision) {
  if (!active) return;
  if (sliding) slide();
  obstruction.count(player, position, false, collision);
}
