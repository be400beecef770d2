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

// a + ((d * t) >> 12) per component: the point at 4.12 fraction t of a
// motion d from a.
inline V3 along(const V3& a, const V3& d, int64_t t) {
  return {add32(a[0], int32_t((int64_t(d[0]) * t) >> 12)), add32(a[1], int32_t((int64_t(d[1]) * t) >> 12)),
          add32(a[2], int32_t((int64_t(d[2]) * t) >> 12))};
}

// A 64-bit value with its low 12 bits cleared (the fraction of a squared
// 20.12 length dropped).
inline int64_t clearLow12(int64_t v) { return v & ~int64_t(0xFFF); }

// dx² + dy² + dz², exact for any 32-bit components (the sum of three
// squares can pass 2^63).
inline __int128 sumSquares(int32_t dx, int32_t dy, int32_t dz = 0) {
  return __int128(int64_t(dx) * dx) + int64_t(dy) * dy + int64_t(dz) * dz;
}
// s², exact for any 64-bit s.
inline __int128 square(int64_t s) { return __int128(s) * s; }

// A triangle's vertex k (0..2) and its 16-bit normals as wide vectors.
inline const V3& triVertex(const Collision::TriRef& tr, int k) { return tr.points[tr.tri->index[k]]; }
inline V3 triNormal(const Collision::Tri& t) { return {t.normal[0], t.normal[1], t.normal[2]}; }
inline V3 triEdgeNormal(const Collision::Tri& t, int k) {
  return {t.edgeNormal[k][0], t.edgeNormal[k][1], t.edgeNormal[k][2]};
}

// The first edge k (0, 1, 2) that a point of the triangle's plane lies
// outside of ((edge normal k) . (q - Vk) > 0), or -1 when it lies inside.
inline int firstEdgeOutside(const Collision::TriRef& tr, const V3& q) {
  for (int k = 0; k < 3; ++k) {
    if (dot(triEdgeNormal(*tr.tri, k), sub(q, triVertex(tr, k))) > 0) return k;
  }
  return -1;
}

// True when the triangle's three vertex indices lie within its mesh's points.
inline bool triIndicesValid(const Collision::Tri& t, size_t pointCount) {
  return t.index[0] < pointCount && t.index[1] < pointCount && t.index[2] < pointCount;
}

// A vertical body of the given height standing at z overlaps the box's
// height range (a body standing on the top, within 0.05 units, does not).
inline bool overlapsVertically(int32_t z, int32_t height, const Collision::Box& box) {
  constexpr int32_t kStandOnTop = 204;
  return int64_t(box.z) - box.hz - height < z && z < int64_t(box.z) + box.hz - kStandOnTop;
}

// The mesh's ground rectangle grown by g holds p (bounds inclusive).
inline bool rectHolds(const Collision::Mesh& m, const V3& p, int64_t g) {
  return m.minX - g <= p[0] && p[0] <= m.maxX + g && m.minY - g <= p[1] && p[1] <= m.maxY + g;
}

// The box in its own frame as an axis-aligned box.
inline Collision::Aabb boxAabb(const Collision::Box& b) {
  return {{sub32(b.x, b.hx), sub32(b.y, b.hy), sub32(b.z, b.hz)},
          {add32(b.x, b.hx), add32(b.y, b.hy), add32(b.z, b.hz)}};
}

}  // namespace collision_fixed
