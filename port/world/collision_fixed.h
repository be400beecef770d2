// Fixed-point helpers private to the collision tests (boxes, cylinders,
// triangles, segment queries). Positions are 20.12, directions 4.12.
// Coordinate differences wrap in 32 bits, products are 64-bit and ">> 12"
// is an arithmetic shift (rounding toward minus infinity). Each rounding
// variant has its own name and they are never merged.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/collision.h"

namespace collision_fixed {

using V3 = Collision::V3;

// a - b and a + b with 32-bit wrap-around, as the game forms differences.
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// v limited to [lo, hi], defined even for an empty range (shape sizes come
// from the file and may be negative).
inline int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline V3 sub(const V3& a, const V3& b) { return {sub32(a[0], b[0]), sub32(a[1], b[1]), sub32(a[2], b[2])}; }

// 64-bit dot product of two integer vectors.
inline int64_t dot(const V3& a, const V3& b) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

// Reciprocal of a length or difference as a 4.12-scaled factor: 2^24 / x,
// formed as (2^44 / x) >> 20 with a truncating 64-bit division. x != 0.
inline int64_t recip24(int64_t x) { return ((int64_t(1) << 44) / x) >> 20; }

// v * 2^32 / L >> 20 (that is v * 4096 / L, truncated, then floored):
// the integer division of a 20.12 value by a length. The product is formed
// wider so that no 64-bit overflow can occur. L != 0.
inline int64_t divScaled(int64_t v, int64_t L) {
  __int128 q = (__int128(v) << 32) / L;
  return int64_t(q >> 20);
}

// trunc(sqrt(x)) in double precision; 0 for x <= 0.
inline int64_t sqrtTrunc(int64_t x) { return x <= 0 ? 0 : int64_t(std::sqrt(double(x))); }

// Single-precision normalisation to length 4096, rounding half away from
// zero; a vector with v·v <= 0 is left unchanged.
inline V3 normaliseFloat(const V3& v) {
  double len2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
  if (len2 <= 0) return v;
  float g = 1.0f / std::sqrt(float(len2));
  V3 out;
  for (int i = 0; i < 3; ++i) {
    float s = float(v[i]) * g;
    out[i] = int32_t(std::trunc(4096.0f * s + (s < 0 ? -0.5f : 0.5f)));
  }
  return out;
}

// Integer normalisation by a known length L > 0: each component becomes
// (v * 2^32 / L) >> 20.
inline int32_t normaliseIntComponent(int32_t v, int64_t L) { return int32_t(divScaled(v, L)); }

// The truncated 4.12 sine and cosine of a 16-bit yaw, in single precision.
struct YawSinCos {
  int32_t sn;
  int32_t cs;
};
inline YawSinCos yawSinCos(int32_t yaw) {
  constexpr float kStep = 6.28318530717958647692f / 65536.0f;
  return {int32_t(4096.0f * std::sin(float(yaw) * kStep)),
          int32_t(4096.0f * std::sin(float(yaw + 16384) * kStep))};
}

// A box's own frame: world x, y turned by the box's yaw about its centre.
// The frame keeps world units and the box centre; z is unchanged.
struct BoxFrame {
  int32_t bx, by;
  YawSinCos r;
  bool turned;

  explicit BoxFrame(const Collision::Box& box)
      : bx(box.x), by(box.y), r(box.yaw ? yawSinCos(box.yaw) : YawSinCos{0, 4096}), turned(box.yaw != 0) {}

  V3 toLocal(const V3& p) const {
    if (!turned) return p;
    int64_t dx = sub32(p[0], bx), dy = sub32(p[1], by);
    return {int32_t((int64_t(bx) * 4096 + r.cs * dx + r.sn * dy) >> 12),
            int32_t((int64_t(by) * 4096 - r.sn * dx + r.cs * dy) >> 12), p[2]};
  }
  V3 toWorld(const V3& q) const {
    if (!turned) return q;
    int64_t dx = sub32(q[0], bx), dy = sub32(q[1], by);
    return {int32_t((int64_t(bx) * 4096 + r.cs * dx - r.sn * dy) >> 12),
            add32(by, int32_t((r.sn * dx + r.cs * dy) >> 12)), q[2]};
  }
  V3 normalToWorld(const V3& m) const {
    if (!turned) return m;
    return {int32_t((int64_t(r.cs) * m[0] - int64_t(r.sn) * m[1]) >> 12),
            int32_t((int64_t(r.sn) * m[0] + int64_t(r.cs) * m[1]) >> 12), m[2]};
  }
};

// The box in its own frame as an axis-aligned box.
inline Collision::Aabb boxAabb(const Collision::Box& b) {
  return {{sub32(b.x, b.hx), sub32(b.y, b.hy), sub32(b.z, b.hz)},
          {add32(b.x, b.hx), add32(b.y, b.hy), add32(b.z, b.hz)}};
}

}  // namespace collision_fixed
