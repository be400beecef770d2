// The intersection tests of the collision world against one shape: boxes,
// upright cylinders and mesh triangles. The exact shifts and truncations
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
    int64_t inv = reciprocal24(d[i]);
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
  // Solved with the motion's own |d|² (4096 after the shift for a motion one
  // unit long), so that a longer motion does not meet the sphere early or
  // where it passes clear, nor a shorter one miss it.
  const int64_t d2 = dot(d, d) >> 12;
  int64_t tt = 0;
  if (d2 == 0) {
    if (e > 0) return false;  // under 1/64 unit: only a start inside counts
  } else {
    const __int128 disc = square(q) - __int128(e) * d2;
    if (disc < 0) return false;
    tt = -(q + sqrtTruncWide(disc)) * 4096 / d2;
  }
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
      int64_t inv = reciprocal24(L);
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
  const V3 n = unitAddHalfDoubleSum4096F(v);
  depth = int32_t(r - sqrtTrunc(D));
  const V3 c{sub32(qx, int32_t((int64_t(n[0]) * r) >> 12)), sub32(qy, int32_t((int64_t(n[1]) * r) >> 12)), p[2]};
  contact = frame.toWorld(c);
  normal = frame.normalToWorld(n);
  return true;
}

// ---- Cylinders and triangles ----

namespace {

constexpr int32_t kBehindSlack = 409;     // 0.1 units: a start this far behind a face still touches it
constexpr int32_t kWallTopSlack = 818;    // 0.2 units under a wall's top let a point through
constexpr int32_t kWallNz = 39;           // |nz| at most this: a nearly vertical triangle
constexpr int32_t kNoTop = -40960000;     // floor of a triangle's highest vertex

// The point where a motion d from base has covered dist of a total height
// change whose reciprocal is inv: base + ((((d * dist) >> 12) as 32 bits) * inv) >> 12.
V3 planeCrossing(const V3& base, const V3& d, int64_t dist, int64_t inv) {
  V3 q;
  for (int i = 0; i < 3; ++i) {
    int32_t part = int32_t((int64_t(d[i]) * dist) >> 12);
    q[i] = add32(base[i], int32_t((int64_t(part) * inv) >> 12));
  }
  return q;
}

// The closest point to q (in the triangle's plane) on the edge from s to e.
V3 closestOnEdge(const V3& s, const V3& e, const V3& q) {
  if (dot(sub(e, s), sub(q, s)) < 0) return s;
  if (dot(sub(s, e), sub(q, e)) < 0) return e;
  const V3 u = unitAddHalfDoubleSum4096F(sub(e, s));
  const int32_t len = int32_t(dot(sub(q, s), u) >> 12);
  return along(s, u, len);
}

V3 closestOnTriEdge(const Collision::TriRef& tr, int k, const V3& q) {
  return closestOnEdge(triVertex(tr, k), triVertex(tr, (k + 1) % 3), q);
}

V3 integerNormalised(const V3& v, int64_t L) {
  return {normaliseIntComponent(v[0], L), normaliseIntComponent(v[1], L), normaliseIntComponent(v[2], L)};
}

// A sphere of radius r moving from a along d against the point f: t and the
// normal from f toward the sphere's centre at contact. A sphere that already
// overlaps f while moving finds no contact.
bool sweptSphereVPoint(const V3& a, const V3& d, int32_t r, const V3& f, V3& normal, int32_t& t) {
  const int64_t r2 = int64_t(r) * r;
  const int64_t dd = dot(d, d);
  const int64_t L = dd > 0 ? sqrtTrunc(dd) : 0;
  if (L == 0) {
    const V3 w = sub(f, a);
    if (clearLow12(dot(w, w)) >= r2) return false;
    t = 0;
    normal = unitAddHalfDoubleSum4096F(sub(a, f));
    return true;
  }
  const V3 u = integerNormalised(d, L);
  const V3 w = sub(f, a);
  int64_t s = int32_t(dot(w, u) >> 12);
  const int64_t perp = clearLow12(dot(w, w) - s * s);
  if (perp >= r2) return false;
  if (r2 - perp > 0) s -= sqrtTrunc(r2 - perp);
  const int64_t tt = divScaled(s, L);
  t = int32_t(tt);
  if (tt < 0 || tt > kFull) return false;
  const int64_t travel = (tt * L) >> 12;
  normal = unitAddHalfDoubleSum4096F(sub(along(a, u, travel), f));
  return true;
}

// Where a point moving by d from w (taken from the dome's centre) enters the
// dome of radius R: the first root s of |w + s·d|² = R² as a 4.12 fraction
// n, from g = w·w − R², m = w·d and dd = d·d > 0; false when the line passes
// above it. A motion exactly one unit long keeps the shifted form whose
// results the game has always had; any other length is solved with its own
// |d|² and rounded down, so that a long shot is not stopped far above a post
// and a short step still meets the dome.
bool domeEntry(int64_t g, int64_t m, int64_t dd, int64_t& n) {
  constexpr int64_t kUnitMotion = int64_t(1) << 24;  // |d|² of a one-unit motion
  if (dd == kUnitMotion) {
    const __int128 x = (square(m) >> 24) - g;
    if (x < 0) return false;
    const int64_t root = x == 0 ? 0 : -(int64_t(std::sqrt(double(x))) << 12);
    n = int32_t((root - m) >> 12);
    return true;
  }
  const __int128 disc = square(m) - __int128(dd) * g;
  if (disc < 0) return false;
  n = divScaled(-m - sqrtTruncWide(disc), dd);
  return true;
}

}  // namespace

bool sweptVertVCylinder(const V3& a, const V3& b, const Collision::Cyl& cyl, V3& contact, V3& normal, int32_t& t) {
  const V3 d = sub(b, a);
  const int32_t wx = sub32(a[0], cyl.x), wy = sub32(a[1], cyl.y);
  const int64_t R2 = int64_t(cyl.radius) * cyl.radius;
  const int64_t ww = int64_t(wx) * wx + int64_t(wy) * wy;
  const int64_t wd = int64_t(wx) * d[0] + int64_t(wy) * d[1];

  // A start inside the radius touches at once when it closes in: on the
  // dome over the top, or on the side below it (the base is not tested).
  if (R2 > ww) {
    const int32_t above = sub32(a[2], cyl.z);
    if (above >= cyl.height) {
      const int32_t j = sub32(above, cyl.height);
      if (R2 > ww + int64_t(j) * j && wd + int64_t(d[2]) * j < 0) {
        t = 0;
        contact = a;
        normal = unitAddHalfDoubleSum4096F({wx, wy, j});
        return true;
      }
    } else if (wd < 0) {
      t = 0;
      contact = a;
      normal = unitAddHalfDoubleSum4096F({wx, wy, 0});
      return true;
    }
  }

  // Side: the quadratic in t with the coefficients cut to 32 bits, so a
  // horizontal move shorter than 64 fixed units finds nothing.
  const int64_t A = int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1];
  const int32_t aq = int32_t(uint32_t(uint64_t(A) >> 12));
  if (aq == 0) return false;
  const int32_t q = int32_t(wd >> 12);
  const int32_t cq = int32_t(uint32_t(uint64_t((ww - R2) >> 12)));
  const int64_t disc = int64_t(q) * q - int64_t(aq) * cq;
  if (disc < 0) return false;
  int64_t tt = divScaled(-sqrtTrunc(disc) - q, aq);
  t = int32_t(tt);
  if (tt < 0 || tt > kFull) return false;
  V3 p = along(a, d, tt);
  const int32_t top = add32(cyl.z, cyl.height);
  if (p[2] <= top) {
    contact = p;
    normal = unitAddHalfDoubleSum4096F({sub32(p[0], cyl.x), sub32(p[1], cyl.y), 0});
    return true;
  }

  // Above the top: the dome of radius R over the top's centre.
  const V3 dome{cyl.x, cyl.y, top};
  const V3 w = sub(a, dome);
  const int64_t g = dot(w, w) - R2;
  const int64_t m = dot(w, d);
  if (g > 0 && m > 0) return false;
  int64_t n = 0;
  if (!domeEntry(g, m, dot(d, d), n)) return false;
  tt = std::max<int64_t>(n, 0);
  t = int32_t(tt);
  if (n > kFull) return false;
  p = along(a, d, tt);
  if (dot(d, sub(p, dome)) >= 0) return false;
  contact = p;
  normal = unitAddHalfDoubleSum4096F(sub(p, dome));
  return true;
}

bool Collision::sweptSphereVCylinder(const V3& a, const V3& b, int32_t r, const Cyl& cyl, V3& contact, V3& normal,
                                     int32_t& t) {
  Cyl grown = cyl;
  grown.radius = add32(cyl.radius, r);
  if (!sweptVertVCylinder(a, b, grown, contact, normal, t)) return false;
  for (int i = 0; i < 3; ++i) contact[i] = sub32(contact[i], int32_t((int64_t(r) * normal[i]) >> 12));
  return true;
}

bool Collision::sweptSphereVTri(const V3& a, const V3& b, int32_t r, const TriRef& tr, V3& contact, V3& normal,
                                int32_t& t) {
  const V3 n = triNormal(*tr.tri);
  // The sphere's point that leads into the face.
  V3 lead;
  for (int i = 0; i < 3; ++i) lead[i] = int32_t((int64_t(n[i]) * r) >> 12);
  const V3 la = sub(a, lead), lb = sub(b, lead);
  const int64_t ha = dot(n, la) >> 12, hb = dot(n, lb) >> 12;
  if (hb >= ha) return false;
  const int64_t p0 = dot(n, triVertex(tr, 0)) >> 12;
  const int64_t da = ha - p0, db = hb - p0;
  if ((da >= 0 && db >= 0) || std::max(da, db) < -int64_t(r)) return false;

  const int64_t front = std::max<int64_t>(da, 0);
  const int64_t den = front - db;
  const V3 d = sub(b, a);
  const V3 q = planeCrossing(la, d, front, den == 0 ? 0 : reciprocal24(den));
  const int k = firstEdgeOutside(tr, q);
  if (k < 0) {
    t = den == 0 ? 0 : int32_t(divScaled(front, den));
    contact = q;
    normal = n;
    return true;
  }
  contact = closestOnTriEdge(tr, k, q);
  return sweptSphereVPoint(a, d, r, contact, normal, t);
}

bool Collision::sweptVertVTri(const V3& a, const V3& b, const TriRef& tr, V3& point, V3& normal, int32_t& t) {
  const V3 n = triNormal(*tr.tri);
  const int64_t ha = dot(n, a) >> 12, hb = dot(n, b) >> 12;
  if (hb > ha) return false;
  const int64_t p0 = dot(n, triVertex(tr, 0)) >> 12;
  const int64_t da = ha - p0, db = hb - p0, den = ha - hb;
  V3 q;
  if (da >= 0) {
    if (db >= 0) return false;
    q = planeCrossing(a, sub(b, a), da, reciprocal24(den));
    t = int32_t(divScaled(da, den));
  } else {
    // A start just behind the face (a point that slipped through last
    // tick) still touches it.
    if (da < -kBehindSlack && db < -kBehindSlack) return false;
    q = a;
    t = 0;
  }
  if (firstEdgeOutside(tr, q) >= 0) return false;
  const int64_t top = std::max({int64_t(triVertex(tr, 0)[2]), int64_t(triVertex(tr, 1)[2]),
                                int64_t(triVertex(tr, 2)[2]), int64_t(kNoTop)});
  if (top - q[2] <= kWallTopSlack && std::abs(n[2]) <= kWallNz) return false;
  point = q;
  normal = n;
  return true;
}

bool Collision::sphereVTri(const V3& p, int32_t r, const TriRef& tr, V3& closest, V3& normal, int32_t& depth) {
  const V3 n = triNormal(*tr.tri);
  const int32_t dist = int32_t((dot(n, p) >> 12) - (dot(n, triVertex(tr, 0)) >> 12));
  if (dist <= 0 || dist > r) return false;
  V3 q;
  for (int i = 0; i < 3; ++i) q[i] = sub32(p[i], int32_t((int64_t(n[i]) * dist) >> 12));
  const int k = firstEdgeOutside(tr, q);
  if (k < 0) {
    closest = q;
    normal = n;
    depth = r - dist;
    return true;
  }
  closest = closestOnTriEdge(tr, k, q);
  const V3 v = sub(p, closest);
  const int64_t D = dot(v, v);
  if (D > 0) {
    const int64_t L = sqrtTrunc(D);
    if (r < L) return false;
    normal = L == 0 ? V3{0, 0, 0} : integerNormalised(v, L);
    depth = int32_t(r - L);
  } else {
    if (r < 0) return false;
    normal = {0, 0, 0};
    depth = r;
  }
  return true;
}

bool Collision::sphereVCylinder(const V3& p, int32_t r, const Cyl& cyl) {
  const int32_t half = cyl.height >> 1;
  const int64_t dz = std::abs(int64_t(sub32(sub32(p[2], cyl.z), half)));
  if (dz > half) return false;  // the sphere is not grown vertically
  if (square(int64_t(r) + cyl.radius) < sumSquares(sub32(p[0], cyl.x), sub32(p[1], cyl.y))) return false;
  if (dz < int64_t(half) - cyl.radius) return true;
  // Near the top or bottom end. The centre lies within the cylinder's
  // height span, so the sphere meets the flat-ended solid exactly when it
  // reaches the side, which the test above has established: the ends are
  // not rounded off.
  return true;
}
