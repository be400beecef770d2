// The vehicle against the static world. Each physics tick the body moves in
// two passes: a swept pass that advances it in up to eight sub-steps and
// turns the earliest contacts of each into impulses, then a spring pass
// that pushes it out of whatever it still overlaps. The full passes test
// spheres and box corners against boxes, cylinders, triangles and the
// ground; the simple ones, used while the car is grounded away from any
// mesh, test the spheres as upright circles against boxes and cylinders.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "vehicles/vehicle_trace.h"
#include "world/collision.h"

using fixedpoint::dot64;
using fixedpoint::halfTowardZero;
using fixedpoint::isqrt64;
using fixedpoint::mulWrap;
using fixedpoint::shl64;
using fixedpoint::sub32;
using fixedpoint::unitAddHalf4096F;
using vehicletrace::dbg;

namespace {

using V3 = Collision::V3;

constexpr int kMaxSubSteps = 8;
constexpr int32_t kNoContact = 409600;
constexpr int32_t kUp = 4096;
// Corners within this far above the ground (1228 = 0.3 units) lean on it.
constexpr int32_t kGroundReach = 1228;
// Half the body's up axis (60 degrees): a contact whose normal is closer to
// up than this carries the car like a wheel.
constexpr int64_t kWheelSide = 0x800000;

// The state a sub-step tries and takes back.
struct BodyState {
  int32_t vel[3];
  int32_t angVel[3];
  int32_t cgPos[3];
  float quat[4];
};

// a + (b − a) × t >> 12 per component.
V3 lerp12(const V3& a, const V3& b, int32_t t) {
  V3 out;
  for (int i = 0; i < 3; ++i) out[size_t(i)] = a[size_t(i)] + int32_t((int64_t(sub32(b[size_t(i)], a[size_t(i)])) * t) >> 12);
  return out;
}

bool isZero(const int32_t* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

Vehicle::Rec recOf(const V3& point, const int32_t* normal, int32_t t, int32_t depth, uint32_t status = 0) {
  Vehicle::Rec r;
  for (int i = 0; i < 3; ++i) {
    r.point[i] = point[size_t(i)];
    r.normal[i] = normal[i];
  }
  r.time = t;
  r.depth = depth;
  r.groundStatus = status;
  return r;
}

// A ground height in 20.12, rounded.
int32_t heightOf(const Collision::GroundHit& g) { return int32_t(std::lroundf(g.height * 4096.0f)); }

}  // namespace

// What one swept pass keeps between its sub-steps.
struct Vehicle::SweepScratch {
  Collision::Candidates near;
  std::array<Point, kMaxSpheres> before{}, after{};
  int sphereCount = 0;
  std::array<Point, 8> cornersBefore{}, cornersAfter{};
  std::vector<Rec> recs;
  int32_t min = kNoContact;

  // Keeps only the contacts at the smallest time seen so far.
  void add(const Rec& r) {
    if (r.time > min) return;
    if (r.time < min) recs.clear();
    min = r.time;
    recs.push_back(r);
  }
};

Vehicle::SweepScratch& Vehicle::sweepScratch() {
  static thread_local SweepScratch s;
  return s;
}

namespace {

int32_t queryRadius(const Vehicle& v) { return ((3 * v.halfExt[1]) >> 1) + v.speed() / 25; }

V3 posOf(const Vehicle& v) { return {v.pos[0], v.pos[1], v.pos[2]}; }

BodyState saveState(const Vehicle& v) {
  BodyState s;
  std::copy(v.vel, v.vel + 3, s.vel);
  std::copy(v.angVel, v.angVel + 3, s.angVel);
  std::copy(v.cgPos, v.cgPos + 3, s.cgPos);
  std::copy(v.quat, v.quat + 4, s.quat);
  return s;
}

void restoreState(Vehicle& v, const BodyState& s) {
  std::copy(s.vel, s.vel + 3, v.vel);
  std::copy(s.angVel, s.angVel + 3, v.angVel);
  std::copy(s.cgPos, s.cgPos + 3, v.cgPos);
  std::copy(s.quat, s.quat + 4, v.quat);
}

}  // namespace

void Vehicle::upRounded(int32_t* up) const {
  for (int i = 0; i < 3; ++i) up[i] = int32_t(std::lroundf(rot[6 + i] * 4096.0f));
}

void Vehicle::collectSweptContacts(SweepScratch& s, bool simple) {
  const int32_t r = sphereRadius;
  for (const Collision::Cyl* cyl : s.near.cyls) {
    if (playerDriven && cyl->kind != 0) continue;
    for (int i = 0; i < s.sphereCount; ++i) {
      V3 contact, normal;
      int32_t t = 0;
      if (Collision::sweptSphereVCylinder(s.before[size_t(i)], s.after[size_t(i)], r, *cyl, contact, normal, t)) {
        s.add(recOf(contact, normal.data(), t, 0));
      }
    }
  }
  for (const Collision::Box* box : s.near.boxes) {
    if (playerDriven && (box->flags & Collision::kBoxVehiclePasses)) continue;
    for (int i = 0; i < s.sphereCount; ++i) {
      const V3& a = s.before[size_t(i)];
      const V3& b = s.after[size_t(i)];
      V3 contact;
      int32_t t = 0;
      const bool hit = simple ? Collision::sweptCircleVBox(a, b, r, 2 * halfExt[2], *box, contact, t)
                              : Collision::sweptSphereVBox(a, b, r, *box, contact, t);
      if (!hit || t < 0) continue;
      // The normal runs from the contact to the sphere's centre at the time
      // of contact.
      const V3 centre = lerp12(a, b, t);
      const int32_t d[3] = {sub32(centre[0], contact[0]), sub32(centre[1], contact[1]), sub32(centre[2], contact[2])};
      if (isZero(d)) continue;
      int32_t n[3];
      unitAddHalf4096F(d, n);
      s.add(recOf(contact, n, t, 0));
    }
    if (simple) continue;
    for (size_t k = 0; k < 8; ++k) {
      V3 point, normal;
      int32_t t = 0;
      if (!Collision::sweptVertVBox(s.cornersBefore[k], s.cornersAfter[k], *box, point, normal, t)) continue;
      const int32_t rel[3] = {sub32(point[0], pos[0]), sub32(point[1], pos[1]), sub32(point[2], pos[2])};
      if (t >= 0 && normal[2] >= -3891 && dot64(rel, normal.data()) < 1) s.add(recOf(point, normal.data(), t, 0));
    }
  }
  if (simple) return;
  for (const Collision::TriRef& tri : s.near.tris) {
    for (int i = 0; i < s.sphereCount; ++i) {
      V3 contact, normal;
      int32_t t = 0;
      if (Collision::sweptSphereVTri(s.before[size_t(i)], s.after[size_t(i)], r, tri, contact, normal, t) && t >= 0) {
        s.add(recOf(contact, normal.data(), t, 0));
      }
    }
  }
}

void Vehicle::sweep(Collision* world, bool simple) {
  SweepScratch& s = sweepScratch();
  world->candidates(posOf(*this), queryRadius(*this), false, s.near, false);
  int32_t frac = 4096;
  for (int left = kMaxSubSteps; left > 0; --left) {
    const BodyState saved = saveState(*this);
    s.sphereCount = spheres(s.before);
    bboxVerts(s.cornersBefore);
    integrateStep(frac);
    spheres(s.after);
    bboxVerts(s.cornersAfter);
    if (simple) {
      // The circles sweep at the height the trial step left the body at.
      for (int i = 0; i < s.sphereCount; ++i) s.before[size_t(i)][2] = pos[2];
    }
    s.recs.clear();
    s.min = kNoContact;
    collectSweptContacts(s, simple);

    if (grounded) {
      if (s.recs.empty()) return;
      if (!simple) grounded = 0;
    } else {
      if (!simple) {
        const Collision::GroundHit ground =
            world->ground(float(pos[0]) / 4096.0f, float(pos[1]) / 4096.0f, float(pos[2] + boundRadius()) / 4096.0f);
        const int32_t g = heightOf(ground);
        static constexpr int32_t up[3] = {0, 0, kUp};
        for (size_t k = 0; k < 8; ++k) {
          const int32_t bz = s.cornersBefore[k][2], az = s.cornersAfter[k][2];
          if (az >= bz || az >= g) continue;
          int32_t t = int32_t((shl64(int64_t(bz) - g, 32) / (int64_t(bz) - az)) >> 20);
          if (t < 0) t = 0;
          s.add(recOf(lerp12(s.cornersBefore[k], s.cornersAfter[k], t), up, t, g - az, uint32_t(ground.status)));
        }
      }
      if (s.recs.empty()) return;
    }

    restoreState(*this, saved);
    syncFromIntegrator();
    // Near the end of the sub-steps a contact at the very start still moves
    // the body a little, so that the pass cannot stall on it.
    const bool hard = s.min > 3 || left > 3;
    const int32_t u = hard ? s.min : 4;
    const int32_t c = int32_t((int64_t(frac) * u) >> 12);
    integrateStep(c);
    for (const Rec& rec : s.recs) calcImpactEnv(rec, hard);
    frac -= c;
  }
  if (!simple && frac > 2048) {
    // Stuck for most of the tick: stop sliding along and rolling over.
    vel[0] = vel[1] = 0;
    angVel[0] = 0;
  }
  gearFlags |= kGearOutOfSteps;
}

void Vehicle::fullCollision(Collision* world, bool) { sweep(world, false); }

void Vehicle::simpleCollision(Collision* world) { sweep(world, true); }

void Vehicle::fullSprings(Collision* world) {
  SweepScratch& s = sweepScratch();
  world->candidates(posOf(*this), queryRadius(*this), false, s.near, false);
  std::array<Point, kMaxSpheres> centres;
  const int count = spheres(centres);
  std::array<Point, 8> corners;
  bboxVerts(corners);
  const int32_t r = sphereRadius;

  for (const Collision::Box* box : s.near.boxes) {
    for (int i = 0; i < count; ++i) {
      const Point& c = centres[size_t(i)];
      V3 point, normal;
      int32_t depth = 0;
      const bool hit = grounded ? Collision::circleVBox({c[0], c[1], pos[2]}, r + 409, 2 * halfExt[2], *box, point,
                                                        normal, depth)
                                : Collision::sphereVBox(c, r, *box, point, normal, depth);
      if (hit) springImpact(recOf(point, normal.data(), 0, depth));
    }
  }

  for (const Collision::TriRef& tri : s.near.tris) {
    for (int i = 0; i < count; ++i) {
      V3 point, normal;
      int32_t depth = 0;
      if (Collision::sphereVTri(centres[size_t(i)], r, tri, point, normal, depth)) {
        grounded = 0;
        springImpact(recOf(point, normal.data(), 0, depth));
      }
    }
    const int16_t* tn = tri.tri->normal;
    if (std::abs(tn[2]) <= 409) continue;  // a wall
    const V3& first = tri.points[tri.tri->index[0]];
    for (const Point& c : corners) {
      // The corner pushed 0.3 units down, approached from half a unit in
      // front of the face.
      const V3 b = {c[0], c[1], c[2] - kGroundReach};
      const V3 a = {b[0] + halfTowardZero(tn[0]), b[1] + halfTowardZero(tn[1]), b[2] + halfTowardZero(tn[2])};
      V3 point, normal;
      int32_t t = 0;
      if (!Collision::sweptVertVTri(a, b, tri, point, normal, t)) continue;
      const int32_t d[3] = {sub32(first[0], b[0]), sub32(first[1], b[1]), sub32(first[2], b[2])};
      const int32_t depth = int32_t(dot64(tn, d) >> 12);
      if (depth <= 0) continue;
      grounded = 0;
      springImpact(recOf(point, normal.data(), 0, depth));
    }
  }

  for (const Collision::Cyl* cyl : s.near.cyls) {
    if (cyl->kind != 0) continue;
    for (int i = 0; i < count; ++i) {
      const Point& c = centres[size_t(i)];
      const int64_t above = int64_t(c[2]) - cyl->z - cyl->height;
      const int32_t v[3] = {sub32(c[0], cyl->x), sub32(c[1], cyl->y), int32_t(above > 0 ? above : 0)};
      const int64_t d2 = (mulWrap(v[0], v[0]) + mulWrap(v[1], v[1]) + mulWrap(v[2], v[2])) & ~int64_t{0xFFF};
      const int64_t reach = int64_t(cyl->radius) + r;
      if (d2 >= reach * reach) continue;
      int32_t n[3];
      unitAddHalf4096F(v, n);
      const int64_t dist = isqrt64(d2);
      const int64_t out = dist - r;
      const V3 point = {cyl->x + int32_t((out * n[0]) >> 12), cyl->y + int32_t((out * n[1]) >> 12),
                        grounded ? pos[2] : cyl->z + int32_t((out * n[2]) >> 12)};
      springImpact(recOf(point, n, 0, int32_t(reach - dist)));
    }
  }

  static constexpr int32_t up[3] = {0, 0, kUp};
  for (const Point& c : corners) {
    const Collision::GroundHit ground =
        world->ground(float(c[0]) / 4096.0f, float(c[1]) / 4096.0f, float(c[2] + 4096) / 4096.0f);
    const int32_t g = heightOf(ground);
    // Only ground at or below height 0 leans on the corners here.
    if (g > 0 || int64_t(c[2]) - g > kGroundReach - 1) continue;
    springImpact(recOf(c, up, 0, g - c[2] + kGroundReach, uint32_t(ground.status)));
  }
}

void Vehicle::simpleSprings(Collision* world) {
  SweepScratch& s = sweepScratch();
  world->candidates(posOf(*this), queryRadius(*this), false, s.near, false);
  std::array<Point, kMaxSpheres> centres;
  const int count = spheres(centres);
  const int32_t r = sphereRadius;

  for (const Collision::Box* box : s.near.boxes) {
    if (box->flags & Collision::kBoxVehiclePasses) continue;
    for (int i = 0; i < count; ++i) {
      const Point& c = centres[size_t(i)];
      V3 point, normal;
      int32_t depth = 0;
      if (Collision::circleVBox({c[0], c[1], pos[2]}, r + 409, 2 * halfExt[2], *box, point, normal, depth)) {
        springImpact(recOf(point, normal.data(), 0, depth));
      }
    }
  }

  for (const Collision::Cyl* cyl : s.near.cyls) {
    if (cyl->kind != 0) continue;
    for (int i = 0; i < count; ++i) {
      const Point& c = centres[size_t(i)];
      const int32_t v[3] = {sub32(c[0], cyl->x), sub32(c[1], cyl->y), 0};
      const int64_t d2 = (mulWrap(v[0], v[0]) + mulWrap(v[1], v[1])) & ~int64_t{0xFFF};
      const int64_t reach = int64_t(r) + cyl->radius + 409;
      if (d2 >= reach * reach) continue;
      int32_t n[3];
      unitAddHalf4096F(v, n);
      const int64_t dist = isqrt64(d2);
      const int64_t out = dist - r;
      const V3 point = {cyl->x + int32_t((out * n[0]) >> 12), cyl->y + int32_t((out * n[1]) >> 12), pos[2]};
      springImpact(recOf(point, n, 0, int32_t(int64_t(cyl->radius) + r - dist)));
    }
  }
}

void Vehicle::springImpact(const Rec& rec) {
  int32_t vp[3];
  velocityAt(rec.point, vp);
  const int64_t d = std::min(rec.depth, 2048);
  const int64_t vn = dot64(vp, rec.normal) >> 12;
  // Damped only while the point moves out again.
  const int64_t damping = vn >= 0 ? (vn * -409600) >> 12 : 0;
  const int64_t F = d * 128 + damping;
  if (F <= 0) return;

  int64_t f[3];
  for (int i = 0; i < 3; ++i) f[i] = (rec.normal[i] * F) >> 12;

  int32_t up[3];
  upRounded(up);
  if (dot64(up, rec.normal) <= kWheelSide) {
    // Against a side: friction along the surface, up to 28 per unit depth.
    int32_t t[3];
    for (int i = 0; i < 3; ++i) t[i] = vp[i] - int32_t((rec.normal[i] * vn) >> 12);
    const int64_t fr = std::min<int64_t>(isqrt64(dot64(t, t)), d * 28);
    int32_t ut[3];
    unitAddHalf4096F(t, ut);
    for (int i = 0; i < 3; ++i) f[i] -= (ut[i] * fr) >> 12;
  }

  contact = 1;
  if (dbg()) {
    std::printf("  spring p %.2f %.2f %.2f n %d %d %d depth %.3f F %.2f vn %.2f\n", rec.point[0] / 4096.0,
                rec.point[1] / 4096.0, rec.point[2] / 4096.0, rec.normal[0], rec.normal[1], rec.normal[2], d / 4096.0,
                F / 4096.0, vn / 4096.0);
  }
  const int32_t push[3] = {int32_t((f[0] * mass) >> 12), int32_t((f[1] * mass) >> 12), int32_t((f[2] * mass) >> 12)};
  applyWorldForce(rec.point, push, kPushWorld);
  if (mass != 0) applyAccumulators();
}

int Vehicle::impactTerm(const int* n, const int* r) const {
  if (mass == 0) return 0;
  constexpr float k = 1.0f / 4096.0f;
  const float a[3] = {float(int64_t(r[1]) * n[2] - int64_t(r[2]) * n[1]) * k,
                      float(int64_t(r[2]) * n[0] - int64_t(r[0]) * n[2]) * k,
                      float(int64_t(r[0]) * n[1] - int64_t(r[1]) * n[0]) * k};
  float u[3];
  for (int i = 0; i < 3; ++i) {
    const float* row = invInertiaWorld + 3 * i;
    u[i] = row[0] * a[0] + row[1] * a[1] + row[2] * a[2];
  }
  const float v[3] = {(u[1] * float(r[2]) - u[2] * float(r[1])) * k, (u[2] * float(r[0]) - u[0] * float(r[2])) * k,
                      (u[0] * float(r[1]) - u[1] * float(r[0])) * k};
  return int((float(n[0]) * v[0] + float(n[1]) * v[1] + float(n[2]) * v[2]) * k);
}

void Vehicle::calcImpactEnv(const Rec& rec, bool hard) {
  const int32_t* n = rec.normal;
  int32_t P[3], vp[3];
  worldCG(P);
  velocityAt(rec.point, vp);
  const int64_t vn = dot64(vp, n) >> 12;
  const int64_t o = vn < 0 ? vn : -4;

  int32_t r[3] = {sub32(rec.point[0], P[0]), sub32(rec.point[1], P[1]), sub32(rec.point[2], P[2])};
  if (grounded) r[2] = 0;
  const int64_t den = int64_t(invMass) + (mass != 0 ? impactTerm(n, r) : 0);
  if (den <= 0) return;

  // 1 + restitution in 4.12: 1.99 at low speed down to 1.1 at 15 units/s.
  int64_t e = 8151;
  if (o <= -4096) {
    const int64_t k = std::min<int64_t>(-o - 4096, 57344);
    e = 8151 - (((k * 3646) / 14) >> 12);
  }
  const uint64_t q = (uint64_t(e) << 32) / uint64_t(den);
  const int64_t J = (int64_t((q + 0xFFFFF) >> 20) * -o) >> 12;

  int32_t up[3];
  upRounded(up);
  const bool wheelSide = rec.groundStatus != 2 && mass != 0 && dot64(up, n) > kWheelSide;
  int64_t factor = 204;
  if (std::abs(n[2]) <= 408) {
    // Against a wall the front wheel loses its grip, the rear some of it.
    tyres[0].friction = 0;
    tyres[1].friction = int32_t((int64_t(tyres[1].friction) * 2867) >> 12);
    factor = 0;
  }

  int64_t g[3] = {0, 0, 0};
  bool sliding = false;
  if (hard && !wheelSide) {
    int32_t t[3];
    for (int i = 0; i < 3; ++i) t[i] = vp[i] - int32_t((n[i] * o) >> 12);
    sliding = !isZero(t);
    if (sliding) {
      const int64_t k = (factor * -int64_t(mass)) >> 12;
      for (int i = 0; i < 3; ++i) g[i] = (t[i] * k) >> 12;
    }
  }
  for (int i = 0; i < 3; ++i) g[i] += (n[i] * (J * 30)) >> 12;

  contact = 1;
  if (dbg()) {
    std::printf("  impact p %.2f %.2f %.2f n %d %d %d vn %.2f imp %.2f den %d\n", rec.point[0] / 4096.0,
                rec.point[1] / 4096.0, rec.point[2] / 4096.0, n[0], n[1], n[2], vn / 4096.0, J / 4096.0, int(den));
  }
  const int32_t push[3] = {int32_t(g[0]), int32_t(g[1]), int32_t(g[2])};
  applyWorldForce(rec.point, push, kPushWorld);
  if (mass != 0) applyAccumulators();
  if (wheelRadius > 0) tyres[0].spin = rollingSpin();

  if (wheelSide) return;
  // A hard contact that does not slide along the surface makes no crash.
  if (hard && !sliding) return;
  onCollision(push, nullptr);
}
