// The box tests of the collision world. The exact shifts and truncations
// decide which grazing contacts are found and where, so each step keeps the
// arithmetic it was designed with.
#include "world/collisionsweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "world/collision_fixed.h"

using namespace collision_fixed;
using V3 = Collision::V3;

namespace {

constexpr int32_t kFull = 4096;  // t at the end of the motion
constexpr int32_t kStandOnTop = 204;  // 0.05 units: a body on a box's top is not stopped by its sides

// Start height of a vertical body of the given height overlaps the box's
// height range (a body standing on the top does not count).
bool overlapsVertically(int32_t z, int32_t height, const Collision::Box& box) {
  return int64_t(box.z) - box.hz - height < z && z < int64_t(box.z) + box.hz - kStandOnTop;
}

}  // namespace

bool rayVAABB(const V3& a, const V3& b, const Collision::Aabb& box, V3& point, int32_t& t) {
  t = 0;
  int32_t tmin = 0, tmax = 0;
  V3 d = sub(b, a);
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int64_t(d[i])) <= 7) {
      if (a[i] < box.min[i] || a[i] > box.max[i]) return false;
      if (i == 0) {
        tmin = 0;
        tmax = std::numeric_limits<int32_t>::max();
      }
      continue;
    }
    int64_t inv = recip24(d[i]);
    int32_t t1 = int32_t((int64_t(sub32(box.min[i], a[i])) * inv) >> 12);
    int32_t t2 = int32_t((int64_t(sub32(box.max[i], a[i])) * inv) >> 12);
    if (i == 0) {
      tmin = std::max(0, std::min(t1, t2));
      tmax = std::max(t1, t2);
      if (tmax < 0) return false;
    } else {
      tmin = std::max(tmin, std::min(t1, t2));
      tmax = std::min(tmax, std::max(t1, t2));
      if (tmin > tmax) return false;
    }
  }
  if (tmin > kFull) return false;
  for (int i = 0; i < 3; ++i) point[i] = add32(a[i], int32_t((int64_t(d[i]) * tmin) >> 12));
  t = tmin;
  return true;
}

bool segVSphere(const V3& a, const V3& b, const V3& m, int32_t r, V3& contact, int32_t& t) {
  V3 w = sub(a, m), d = sub(b, a);
  const int64_t r2 = int64_t(r) * r;
  int32_t e = int32_t((dot(w, w) - r2) >> 12);
  int32_t q = int32_t(dot(w, d) >> 12);
  if (e > 0 && q > 0) return false;
  int64_t disc = int64_t(q) * q - (int64_t(e) << 12);
  if (disc < 0) return false;
  int64_t tt = -(int64_t(q) + sqrtTrunc(disc));
  if (tt < 0) {
    tt = 0;
  } else if (tt > kFull) {
    return false;
  }
  t = int32_t(tt);
  contact = m;
  V3 at;
  for (int i = 0; i < 3; ++i) at[i] = add32(a[i], int32_t((int64_t(d[i]) * t) >> 12));
  return dot(d, sub(at, m)) < 0;
}

bool segVAxisCapsule(int k, const V3& a, const V3& b, int32_t r, const V3& e0, const V3& e1, V3& contact,
                     int32_t& t) {
  const int u = k == 0 ? 1 : 0;
  const int v = k == 2 ? 1 : 2;
  V3 d = sub(b, a);
  int64_t du = d[u], dv = d[v];
  int64_t L2 = du * du + dv * dv;
  if (L2 <= 0) return false;
  int64_t L = sqrtTrunc(L2);
  if (L == 0) return false;
  int64_t nu = normaliseIntComponent(d[u], L), nv = normaliseIntComponent(d[v], L);
  int64_t wu = sub32(a[u], e0[u]), wv = sub32(a[v], e0[v]);

  int32_t p = int32_t((nu * wu + nv * wv) >> 12);
  if (p > 0) return false;
  const int64_t lowCleared = ~int64_t(0xFFF);
  int64_t e = (wu * wu + wv * wv - int64_t(r) * r) & lowCleared;
  int64_t disc = int64_t(p) * p - e;
  if (disc < 0) return false;
  int64_t s = -int64_t(p) - sqrtTrunc(disc & lowCleared);
  if (s > L) {
    t = int32_t(s);
    return false;
  }
  s = std::max<int64_t>(s, 0);
  t = int32_t(divScaled(s, L));

  int64_t h = a[k] + (int64_t(d[k]) * s) / L;
  if ((int64_t(e1[k]) - e0[k]) * (h - e0[k]) < 0) return segVSphere(a, b, e0, r, contact, t);
  if ((int64_t(e0[k]) - e1[k]) * (h - e1[k]) < 0) return segVSphere(a, b, e1, r, contact, t);
  contact = e0;
  contact[k] = int32_t(h);
  return true;
}

bool sweptSphereVAABB(const V3& a, const V3& b, int32_t r, const Collision::Aabb& box, V3& contact, int32_t& t) {
  Collision::Aabb grown;
  for (int i = 0; i < 3; ++i) {
    grown.min[i] = sub32(box.min[i], r);
    grown.max[i] = add32(box.max[i], r);
  }
  for (int i = 0; i < 2; ++i) {
    if (std::min(a[i], b[i]) > grown.max[i] || std::max(a[i], b[i]) < grown.min[i]) return false;
  }
  V3 p;
  if (!rayVAABB(a, b, grown, p, t) || t > kFull) return false;
  contact = p;

  unsigned lo = 0, hi = 0;
  for (int i = 0; i < 3; ++i) {
    lo |= unsigned(p[i] < box.min[i]) << i;
    hi |= unsigned(p[i] > box.max[i]) << i;
  }
  const unsigned m = lo + hi;
  V3 d = sub(b, a);
  switch (std::popcount(m)) {
    case 0:
    case 1: {  // a face, or inside the box (n = 0)
      V3 n{0, 0, 0};
      if (m != 0) {
        int axis = std::countr_zero(m);
        n[axis] = (hi & m) ? kFull : -kFull;
      }
      if (dot(n, d) >= 0) return false;
      for (int i = 0; i < 3; ++i) contact[i] = sub32(p[i], int32_t((int64_t(n[i]) * r) >> 12));
      return true;
    }
    case 2: {  // an edge along the one axis on which p lies within the box
      V3 e0, e1;
      int k = 0;
      for (int i = 0; i < 3; ++i) {
        e0[i] = (lo >> i & 1) ? box.min[i] : box.max[i];
        e1[i] = (hi >> i & 1) ? box.max[i] : box.min[i];
        if (!(m >> i & 1)) k = i;
      }
      return segVAxisCapsule(k, a, b, r, e0, e1, contact, t);
    }
    default: {  // a corner: the first of its three lines that is reached
      V3 corner;
      for (int i = 0; i < 3; ++i) corner[i] = (lo >> i & 1) ? box.min[i] : box.max[i];
      constexpr int32_t kNone = 40960000;
      int32_t best = kNone;
      for (int k = 2; k >= 0; --k) {
        V3 c;
        int32_t tk = 0;
        if (segVAxisCapsule(k, a, b, r, corner, corner, c, tk) && tk < best) {
          best = tk;
          contact = c;
        }
      }
      if (best == kNone) return false;
      t = best;
      return true;
    }
  }
}

bool Collision::sweptSphereVBox(const V3& a, const V3& b, int32_t r, const Box& box, V3& contact, int32_t& t) {
  BoxFrame frame(box);
  if (!sweptSphereVAABB(frame.toLocal(a), frame.toLocal(b), r, boxAabb(box), contact, t)) return false;
  contact = frame.toWorld(contact);
  return true;
}

bool Collision::sweptVertVBox(const V3& a, const V3& b, const Box& box, V3& point, V3& normal, int32_t& t) {
  BoxFrame frame(box);
  const V3 la = frame.toLocal(a), lb = frame.toLocal(b);
  const Aabb bb = boxAabb(box);
  double tmin = -1e30, tmax = 1e30;
  int face = 0;
  double dd[3];
  for (int i = 0; i < 3; ++i) {
    dd[i] = double(lb[i]) - double(la[i]);
    if (dd[i] == 0) {
      if (la[i] < bb.min[i] || la[i] > bb.max[i]) return false;
      continue;
    }
    double t1 = (double(bb.min[i]) - la[i]) / dd[i];
    double t2 = (double(bb.max[i]) - la[i]) / dd[i];
    int f = i;
    if (t1 > t2) {
      std::swap(t1, t2);
      f = i + 3;
    }
    if (t1 > tmin) {
      face = f;
      tmin = t1;
    }
    tmax = std::min(tmax, t2);
  }
  if (tmin > tmax || tmax < 0 || tmin > 1.0) return false;

  const int axis = face % 3;
  const bool maxFace = face >= 3;
  V3 p;
  if (std::trunc(4096.0 * tmin) >= 0) {
    t = int32_t(std::trunc(4096.0 * tmin));
    for (int i = 0; i < 3; ++i) p[i] = la[i] + int32_t(std::trunc(dd[i] * tmin));
  } else {
    // The start lies inside: only a start just under the chosen face counts.
    t = 0;
    p = la;
    int64_t under = maxFace ? int64_t(bb.max[axis]) - la[axis] : int64_t(la[axis]) - bb.min[axis];
    if (under > 819) return false;
  }
  V3 n{0, 0, 0};
  n[axis] = maxFace ? 4096 : -4096;
  if (dot(n, sub(lb, la)) > 0) return false;
  point = frame.toWorld(p);
  normal = frame.normalToWorld(n);
  return true;
}

bool Collision::sweptCircleVBox(const V3& a, const V3& b, int32_t r, int32_t height, const Box& box, V3& contact,
                                int32_t& t) {
  if (!overlapsVertically(a[2], height, box)) return false;
  BoxFrame frame(box);
  V3 la = frame.toLocal({a[0], a[1], 0}), lb = frame.toLocal({b[0], b[1], 0});
  const Aabb rect{{sub32(box.x, box.hx), sub32(box.y, box.hy), -(1 << 30)},
                  {add32(box.x, box.hx), add32(box.y, box.hy), 1 << 30}};
  V3 c;
  if (!sweptSphereVAABB(la, lb, r, rect, c, t)) return false;
  contact = frame.toWorld(c);
  contact[2] = add32(a[2], int32_t((int64_t(sub32(b[2], a[2])) * t) >> 12));
  return true;
}

bool Collision::sphereVBox(const V3& p, int32_t r, const Box& box, V3& closest, V3& normal, int32_t& depth) {
  const YawSinCos rot = box.yaw ? yawSinCos(box.yaw) : YawSinCos{0, 4096};
  const int64_t cs = rot.cs, sn = rot.sn;
  const int32_t dz = int32_t(clampTo(sub32(p[2], box.z), -int64_t(box.hz), box.hz));
  const int64_t dx = sub32(p[0], box.x), dy = sub32(p[1], box.y);
  const int64_t lx = clampTo(int32_t((dx * cs + dy * sn) >> 12), -int64_t(box.hx), box.hx);
  const int64_t ly = clampTo(int32_t((dy * cs - dx * sn) >> 12), -int64_t(box.hy), box.hy);
  const int32_t ox = int32_t(((lx * cs) >> 12) + ((-ly * sn) >> 12));
  const int32_t oy = int32_t(((lx * sn) >> 12) + ((ly * cs) >> 12));

  const V3 v{sub32(int32_t(dx), ox), sub32(int32_t(dy), oy), sub32(sub32(p[2], box.z), dz)};
  const int64_t D = dot(v, v);
  if (int64_t(r) * r < D) return false;
  closest = {add32(box.x, ox), add32(box.y, oy), add32(box.z, dz)};
  normal = {0, 0, 0};
  if (D > 0) {
    int64_t L = sqrtTrunc(D);
    depth = int32_t(r - L);
    if (L > 40) {
      int64_t inv = recip24(L);
      for (int i = 0; i < 3; ++i) normal[i] = int16_t((int64_t(v[i]) * inv) >> 12);
    }
  } else {
    depth = r;
  }
  return true;
}

bool Collision::circleVBox(const V3& p, int32_t r, int32_t height, const Box& box, V3& contact, V3& normal,
                           int32_t& depth) {
  if (!overlapsVertically(p[2], height, box)) return false;
  BoxFrame frame(box);
  const V3 lp = frame.toLocal(p);
  const int32_t qx = int32_t(clampTo(lp[0], sub32(box.x, box.hx), add32(box.x, box.hx)));
  const int32_t qy = int32_t(clampTo(lp[1], sub32(box.y, box.hy), add32(box.y, box.hy)));
  const V3 v{sub32(lp[0], qx), sub32(lp[1], qy), 0};
  const int64_t D = dot(v, v);
  if (D == 0 || D >= int64_t(r) * r) return false;
  const V3 n = normaliseFloat(v);
  depth = int32_t(r - sqrtTrunc(D));
  const V3 c{sub32(qx, int32_t((int64_t(n[0]) * r) >> 12)), sub32(qy, int32_t((int64_t(n[1]) * r) >> 12)), p[2]};
  contact = frame.toWorld(c);
  normal = frame.normalToWorld(n);
  return true;
}
