// Fixed-point helpers private to the collision tests (boxes, cylinders,
// triangles, segment queries), over the collision world's types. The
// arithmetic itself is the simulation's (base/fixedpoint.h): coordinate
// differences wrap in 32 bits, products are 64-bit and ">> 12" is an
// arithmetic shift.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/fixedpoint.h"
#include "world/collision.h"

namespace collision_fixed {

using namespace fixedpoint;

using V3 = Collision::V3;
static_assert(std::is_same_v<V3, Vec3>);

// Integer normalisation by a known length L > 0: each component becomes
// (v * 2^32 / L) >> 20.
inline int32_t normaliseIntComponent(int32_t v, int64_t L) { return int32_t(divScaled(v, L)); }

// The truncated 4.12 sine and cosine of a 16-bit yaw, in single precision.
struct YawSinCos {
  int32_t sn;
  int32_t cs;
};
inline YawSinCos yawSinCos(int32_t yaw) { return {sinTrunc4096F(yaw), cosTrunc4096F(yaw)}; }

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
