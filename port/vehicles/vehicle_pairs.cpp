// Vehicles against each other: once a tick every pair whose bounding
// spheres overlap tests its two sphere chains, and each overlap closing in
// gets an impulse on both bodies, a push that separates them and friction.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "game/neighbourgrid.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "vehicles/vehicle_trace.h"

using fixedpoint::dot64;
using fixedpoint::isqrt64;
using fixedpoint::shl64;
using fixedpoint::sub32;
using vehicletrace::dbg;

namespace {

struct Bound {
  int32_t centre[3];
  int64_t radius;
};

Bound boundOf(const Vehicle& v) {
  Bound b;
  v.collisionCentre(b.centre);
  b.radius = isqrt64(dot64(v.halfExt, v.halfExt));
  return b;
}

bool boundsOverlap(const Bound& a, const Bound& b) {
  const int64_t d[3] = {sub32(a.centre[0], b.centre[0]), sub32(a.centre[1], b.centre[1]),
                        sub32(a.centre[2], b.centre[2])};
  const int64_t reach = a.radius + b.radius;
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach;
}

int64_t distance2(const Vehicle::Point& a, const Vehicle::Point& b) {
  const int64_t d[3] = {int64_t(a[0]) - b[0], int64_t(a[1]) - b[1], int64_t(a[2]) - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The share of the depth push a vehicle of this mass gives: 8 × its mass
// per unit depth while light, else 4 units of mass.
int64_t depthPush(int32_t massA, int32_t massB) {
  const int64_t G = massA < 2048 ? int64_t(massA) * 8 : 16384;
  return massB <= 2047 ? (2 * int64_t(massB) * G) >> 12 : G;
}

// Friction of 0.45 × mass, as a signed factor of the sliding velocity.
int64_t frictionFactor(int64_t signedMass) { return (signedMass * 0x73300000) >> 32; }

// The pass's storage, kept between ticks.
struct PairScratch {
  std::vector<uint8_t> visited;
  std::vector<Bound> bounds;
  std::vector<int32_t> x, y;
  NeighbourGrid grid;
  std::vector<uint32_t> near;
};

}  // namespace

void Vehicle::collideCars(std::vector<Vehicle>& vehicles, int always, unsigned tick) {
  thread_local PairScratch sc;
  const size_t n = vehicles.size();
  // Resized, not assigned, so that the storage grows geometrically with the count.
  sc.visited.resize(n);
  std::fill(sc.visited.begin(), sc.visited.end(), 0);
  // Impulses change velocities only, so the bounds hold for the whole pass,
  // and a vehicle meets only those filed within both radii of it.
  sc.bounds.clear(), sc.x.clear(), sc.y.clear();
  int64_t widest = 0;
  for (const Vehicle& v : vehicles) {
    sc.bounds.push_back(boundOf(v));
    sc.x.push_back(sc.bounds.back().centre[0]);
    sc.y.push_back(sc.bounds.back().centre[1]);
    widest = std::max(widest, sc.bounds.back().radius);
  }
  constexpr int kCellShift = 15;  // 8 units
  sc.grid.build(sc.x, sc.y, kCellShift);
  for (size_t i = 0; i < n; ++i) {
    Vehicle& a = vehicles[i];
    if (!a.physics) continue;
    sc.visited[i] = 1;
    if (a.mass != 0) a.applyAccumulators();
    // Two physics vehicles meet every other tick, by the lower index.
    if (int(i) != always && ((tick + unsigned(i)) & 1)) continue;
    sc.grid.near(sc.bounds[i].centre[0], sc.bounds[i].centre[1], sc.bounds[i].radius + widest, sc.near);
    for (const uint32_t k : sc.near) {
      if (k == i || sc.visited[k]) continue;
      if (boundsOverlap(sc.bounds[i], sc.bounds[k])) resolvePair(a, vehicles[k]);
    }
  }
}

bool Vehicle::resolvePair(Vehicle& a, Vehicle& b) {
  std::array<Point, kMaxSpheres> pa, pb;
  const int na = a.spheres(pa);
  const int nb = b.spheres(pb);
  if (na == 0 || nb == 0) return false;
  const int64_t reach = int64_t(a.sphereRadius) + b.sphereRadius;
  bool first = true;
  bool any = false;
  for (int i = 0; i < na; ++i) {
    const Point& p = pa[size_t(i)];
    bool overlapped = false;
    for (int j = 0; j < nb; ++j) {
      const Point& q = pb[size_t(j)];
      const int64_t d2 = distance2(p, q);
      if (d2 >= reach * reach) {
        // The chains are straight: past the overlapping run nothing follows.
        if (overlapped) break;
        continue;
      }
      overlapped = true;
      if ((d2 & 0xFFFFFFFF000) == 0) continue;  // centres too close to give a direction
      const int64_t dist = isqrt64(d2 & ~int64_t{0xFFF});
      Rec rec;
      rec.depth = int32_t(reach - dist);
      std::copy(p.begin(), p.end(), rec.point);
      if (dist != 0) {
        const int64_t inv = ((int64_t{1} << 44) / dist) >> 20;
        for (int c = 0; c < 3; ++c) {
          rec.normal[c] = int16_t(((int64_t(p[size_t(c)]) - q[size_t(c)]) * inv) >> 12);
          rec.point[c] = p[size_t(c)] - int32_t((int64_t(rec.normal[c]) * a.sphereRadius) >> 12);
        }
      }
      if (calcImpactCar(a, b, rec, first)) {
        first = false;
        any = true;
      }
    }
  }
  return any;
}

bool Vehicle::calcImpactCar(Vehicle& a, Vehicle& b, const Rec& rec, bool first) {
  const int32_t* n = rec.normal;
  int32_t va[3], vb[3];
  a.velocityAt(rec.point, va);
  b.velocityAt(rec.point, vb);
  const int32_t rel[3] = {va[0] - vb[0], va[1] - vb[1], va[2] - vb[2]};
  const int64_t vn = dot64(rel, n) >> 12;
  if (vn >= 0) return false;  // already separating

  int32_t ca[3], cb[3];
  a.worldCG(ca);
  b.worldCG(cb);
  const int32_t ra[3] = {sub32(rec.point[0], ca[0]), sub32(rec.point[1], ca[1]), sub32(rec.point[2], ca[2])};
  const int32_t rb[3] = {sub32(rec.point[0], cb[0]), sub32(rec.point[1], cb[1]), sub32(rec.point[2], cb[2])};

  // 1 + restitution falls from 1.99 to 1.08 with the closing speed.
  int64_t E = 0;
  if (vn <= -4096) E = ((std::min<int64_t>(-vn - 4096, 57344) * 3728) / 14) & 0xFFF000;
  const int64_t ta = a.mass != 0 ? a.impactTerm(n, ra) : 0;
  const int64_t tb = b.mass != 0 ? b.impactTerm(n, rb) : 0;
  const int64_t den = int64_t(a.invMass) + b.invMass + std::max<int64_t>(0, ta + tb);
  int64_t J = den ? (((shl64(E - 0x1FD7000, 20) / den) >> 20) * vn) >> 12 : 0;
  J += (int64_t(rec.depth) * depthPush(a.mass, b.mass)) >> 12;

  if (vn < -8192) {
    // A hard hit breaks the grip of the cars nobody drives.
    for (Vehicle* v : {&a, &b}) {
      if (!v->playerDriven) v->tyres[0].friction = v->tyres[1].friction = 0;
    }
  }

  int64_t fa[3] = {0, 0, 0}, fb[3] = {0, 0, 0};
  int32_t t[3];
  for (int i = 0; i < 3; ++i) t[i] = rel[i] - int32_t((n[i] * vn) >> 12);
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
    const int64_t ka = frictionFactor(-int64_t(a.mass));
    const int64_t kb = frictionFactor(int64_t(b.mass));
    for (int i = 0; i < 3; ++i) {
      fa[i] = (t[i] * ka) >> 12;
      fb[i] = (t[i] * kb) >> 12;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const int64_t push = (n[i] * (J * 30)) >> 12;
    fa[i] += push;
    fb[i] -= push;
  }

  if (dbg()) {
    std::printf("  car impact p %.2f %.2f %.2f n %d %d %d vn %.2f imp %.2f depth %.3f\n", rec.point[0] / 4096.0,
                rec.point[1] / 4096.0, rec.point[2] / 4096.0, n[0], n[1], n[2], vn / 4096.0, J / 4096.0,
                rec.depth / 4096.0);
  }
  a.contact = b.contact = 1;
  const int32_t pa[3] = {int32_t(fa[0]), int32_t(fa[1]), int32_t(fa[2])};
  const int32_t pb[3] = {int32_t(fb[0]), int32_t(fb[1]), int32_t(fb[2])};
  a.applyWorldForce(rec.point, pa, kPushVehicle);
  if (a.mass != 0) a.applyAccumulators();
  b.applyWorldForce(rec.point, pb, kPushVehicle);
  if (b.mass != 0) b.applyAccumulators();

  if (first) {
    a.onCollision(pa, &b);
    b.onCollision(pb, &a);
    for (Vehicle* v : {&a, &b}) {
      if (v->wheelRadius > 0) v->tyres[0].spin = v->rollingSpin();
    }
  }
  return true;
}
