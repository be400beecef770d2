/*
 * Counts how many ticks in a row the static world has blocked the line from a follow camera's
 * target to the camera, and, once enough have passed, moves the camera to a spot from which it can
 * see the target. count() updates blockedTicks. recover() reads it and, only when it exceeds
 * kPatience, runs line probes through Collision::staticLine and then either places the camera
 * beside the box over the target or above the target. A null or empty collision world means there
 * is nothing to test: count resets the counter and recover does nothing. Only camera x and y are
 * ever written.
 */
#include "vehicles/cameraobstruction.h"

#include <cmath>
#include <cstdlib>

#include "world/collision.h"

namespace {

using V3 = Collision::V3;

// Short names for the Collision line-test flags that the probes below combine.
constexpr uint32_t kFirst = Collision::kLineFirst;
constexpr uint32_t kBoxes = Collision::kLineBoxes;
constexpr uint32_t kNeedsBox = Collision::kLineNeedsBox;
constexpr uint32_t kGround = Collision::kLineGround;

constexpr int32_t kLift = 40;            // just above the target's and camera's points
constexpr int32_t kClearance = 5365;     // 1.31 units beyond a face
constexpr int32_t kSkyAbove = 0x1E000;   // 30 units
constexpr int32_t kOpenSky = 0x64000;    // 100 units
// recover() compares the truncated horizontal distance from target to camera against these:
// kNearSomeFlagged applies when the box over the target has kBoxSkipSome set, and kNear applies
// when no box lies over it.
constexpr int64_t kNearSomeFlagged = 73727;
constexpr int64_t kNear = 73728;

bool loaded(const Collision* collision) { return collision && !collision->data.empty(); }

bool blocked(Collision& collision, const V3& a, const V3& b, uint32_t flags, Collision::LineHit* hit = nullptr) {
  return collision.staticLine(a, b, flags, hit);
}

// trunc of the horizontal distance, in double precision.
int64_t horizontalDistance(const int* a, const int* b) {
  // Converting to double before subtracting keeps differences of large 20.12 coordinates from
  // overflowing int. For example, a camera at (3·4096, 4·4096) from the target gives 20480.
  double dx = double(b[0]) - double(a[0]);
  double dy = double(b[1]) - double(a[1]);
  return int64_t(std::sqrt(dx * dx + dy * dy));
}

// Beside the box over the target: just outside its nearer face, or else its
// far face, when that spot sees the target and has open sky above it.
void stepAside(const V3& p, V3 q, const Collision::Box& box, int* camera, Collision& collision) {
  // d is the point's offset from the box centre, so e is its distance to the faces on each axis.
  // The axis with the smaller e is chosen, and ties go to y. s points away from the centre.
  // Example: centre x 0, hx 10000, point x 8000 gives e 2000, so q moves to 15365, which is the
  // face plus kClearance.
  const int32_t d[2] = {p[0] - box.x, p[1] - box.y};
  const int32_t h[2] = {box.hx, box.hy};
  const int32_t e[2] = {std::abs(std::abs(d[0]) - h[0]), std::abs(std::abs(d[1]) - h[1])};
  const int axis = e[0] >= e[1] ? 1 : 0;
  const int32_t s = d[axis] < 0 ? -1 : 1;
  q[axis] += (e[axis] + kClearance) * s;
  if (blocked(collision, p, q, kFirst | kBoxes)) {
    // This moves back twice (h + kClearance), so in the example q goes from 15365 to -15365, just
    // past the opposite face.
    q[axis] -= (h[axis] + kClearance) * s * 2;
    if (blocked(collision, p, q, kFirst | kBoxes)) return;
  }
  const V3 sky = {q[0], q[1], q[2] + kOpenSky};
  if (blocked(collision, q, sky, kFirst | kBoxes)) return;
  camera[0] = q[0];
  camera[1] = q[1];
}

}  // namespace

uint32_t CameraObstruction::count(const int* target, const int* camera, bool raise, Collision* collision) {
  if (!loaded(collision)) {
    blockedTicks = 0;
    return blockedTicks;
  }
  const V3 from = {target[0], target[1], target[2] + (raise ? 8192 : 0)};
  const V3 to = {camera[0], camera[1], camera[2]};
  // The view test here adds kGround, which recover's probes leave out. The counter stops at
  // 0xFFFFFFFF instead of wrapping to 0, because 0 would read as a clear view.
  if (!blocked(*collision, from, to, kFirst | kGround | kBoxes)) {
    blockedTicks = 0;
  } else if (blockedTicks != 0xFFFFFFFFu) {
    ++blockedTicks;
  }
  return blockedTicks;
}

void CameraObstruction::aboveTarget(const int* target, int* camera, Collision& collision) {
  // The first probe runs down from 30 units above the camera's height to that height, at the
  // target's x and y. The second runs up 30 units from the target itself. A hit on either one
  // keeps the camera where it is.
  const V3 high = {target[0], target[1], camera[2] + kSkyAbove};
  const V3 low = {target[0], target[1], camera[2]};
  if (blocked(collision, high, low, kFirst | kBoxes)) return;
  const V3 base = {target[0], target[1], target[2]};
  const V3 over = {target[0], target[1], target[2] + kSkyAbove};
  if (blocked(collision, base, over, kFirst | kBoxes)) return;
  camera[0] = target[0];
  camera[1] = target[1];
}

void CameraObstruction::recover(const int* target, int* camera, Collision* collision) const {
  if (blockedTicks <= kPatience || !loaded(collision)) return;
  // p sits just above the target, and q is the point above the target at the camera's height. The
  // first probe therefore asks whether a box hangs over the target between those heights, and over
  // receives that box.
  const V3 p = {target[0], target[1], target[2] + kLift};
  const V3 q = {target[0], target[1], camera[2] + kLift};
  const int64_t g = horizontalDistance(target, camera);

  Collision::LineHit over;
  if (blocked(*collision, p, q, kBoxes, &over)) {
    // If the camera is close and the box is flagged, the camera stays as long as the fuller view
    // test from p to the camera itself is clear; otherwise it falls through to aboveTarget.
    if (g <= kNearSomeFlagged && (over.box.flags & Collision::kBoxSkipSome)) {
      const V3 cam = {camera[0], camera[1], camera[2] + kLift};
      if (!blocked(*collision, p, cam, kFirst | kNeedsBox | kBoxes)) return;
    } else {
      // For any other box over the target only stepAside is tried, even when stepAside finds no
      // spot.
      stepAside(p, q, over.box, camera, *collision);
      return;
    }
  } else {
    // With nothing over the target, a camera whose kNeedsBox probe is clear stays if the plain box
    // probe hits or the camera is within kNear; otherwise it tries above the target.
    if (!blocked(*collision, p, q, kNeedsBox | kBoxes)) {
      if (blocked(*collision, p, q, kBoxes) || g <= kNear) return;
    }
  }
  aboveTarget(target, camera, *collision);
}
