// The loose-prop body against the static collision world: one tick is a
// swept move in up to eight sub-steps, each stopped at the earliest contacts
// of the body's spheres and box corners (with an impulse at each), followed
// by penalty springs and friction for whatever the body still overlaps.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/rigidbody.h"
#include "base/fixedpoint.h"

using namespace fixedpoint;
using V3 = Collision::V3;
using Rec = RigidBody::Rec;

static_assert(sizeof(Rec) == 9 * sizeof(int32_t), "a contact is nine 32-bit fields");

namespace {

constexpr int32_t kOne = 4096;
constexpr int32_t kNoContact = 409600;   // larger than any fraction
constexpr int32_t kLateFraction = 3;     // a contact this early, late in the tick, still moves the body
constexpr int32_t kLateAdvance = 4;
constexpr int32_t kLateIterations = 3;
constexpr int32_t kSteepDown = -3891;    // corner hits on faces facing further down are ignored
constexpr int64_t kTightClosing = -4096; // closing slower than one unit per second
constexpr int32_t kSlowContact = -4;     // the closing speed of a resting contact
constexpr int64_t kElasticNumerator = -8151;  // (1 + e) × 4096 at the slowest contacts
constexpr int64_t kClosingRange = 57344;      // fourteen units per second
constexpr int32_t kFrictionPerMass = 204;
constexpr int32_t kSpringDepthCap = 2048;
constexpr int64_t kSpringDamping = -409600;   // 100 × the separating speed
constexpr int64_t kSpringStiffness = 128;     // per unit of depth
constexpr int64_t kFrictionPerDepth = 114688;  // 28 × depth at most
constexpr int32_t kTriFloorNz = 409;     // |normal z| above this: a floor or slope, whose corner probes count
constexpr int32_t kCornerProbeDrop = 1228;
constexpr int32_t kGroundSpringReach = -1227;
constexpr int32_t kGroundSpringSlack = 1228;
constexpr float kToUnits = 1.0f / 4096.0f;

// The shapes near the body and the contacts of a sub-step, reused by every
// body and tick: the game steps its bodies one after another on one thread,
// so one set of lists serves them all and stops growing once warmed up.
struct Scratch {
  Collision::Candidates near;
  std::vector<Rec> hits;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// The body's spheres and corners at one moment.
struct Pose {
  V3 spheres[RigidBody::kMaxSpheres];
  int32_t radius = 0;
  int sphereCount = 0;
  V3 corners[RigidBody::kCorners];

  explicit Pose(const RigidBody& b) {
    int s[RigidBody::kMaxSpheres][4];
    b.spheres(s, sphereCount);
    for (int i = 0; i < sphereCount; ++i) spheres[i] = {s[i][0], s[i][1], s[i][2]};
    radius = sphereCount > 0 ? s[0][3] : 0;
    int c[RigidBody::kCorners][3];
    b.bboxVerts(c);
    for (int i = 0; i < RigidBody::kCorners; ++i) corners[i] = {c[i][0], c[i][1], c[i][2]};
  }
};

// The shapes within reach of the body: one and a half times its half
// length, more the faster it goes.
void gather(const RigidBody& b, Collision& world, Collision::Candidates& out) {
  const int64_t speed = sqrtTruncWide(dotWide(b.vel, b.vel));
  const int32_t reach = cut32(((int64_t(3) * b.halfExtents[1]) >> 1) + speed / 25);
  world.candidates(b.pos, reach, false, out, false);
}

// The ground height under (x, y) probed from z (20.12), in 20.12.
int32_t groundHeight(Collision& world, int32_t x, int32_t y, int32_t z, int32_t* status = nullptr) {
  const Collision::GroundHit g = world.ground(float(x) * kToUnits, float(y) * kToUnits, float(z) * kToUnits);
  if (status) *status = g.status;
  return int32_t(std::lroundf(4096.0f * g.height));
}

// The earliest contacts of one trial move: later ones are dropped, ties kept
// in the order found.
class Earliest {
 public:
  explicit Earliest(std::vector<Rec>& hits) : hits_(hits) { hits_.clear(); }
  void offer(const Rec& r) {
    if (r.fraction > best_) return;
    if (r.fraction < best_) hits_.clear();
    hits_.push_back(r);
    best_ = r.fraction;
  }
  int32_t best() const { return best_; }
  bool empty() const { return hits_.empty(); }

 private:
  std::vector<Rec>& hits_;
  int32_t best_ = kNoContact;
};

// A point moving from a to b at fraction t: a + ((b − a) × t >> 12).
V3 alongMove(const V3& a, const V3& b, int64_t t) {
  V3 out;
  for (int i = 0; i < 3; ++i) out[i] = cut32(int64_t(a[i]) + ((int64_t(cut32(int64_t(b[i]) - a[i])) * t) >> 12));
  return out;
}

void sweepCylinders(const Collision::Candidates& near, const Pose& from, const Pose& to, Earliest& hits) {
  for (const Collision::Cyl* cyl : near.cyls) {
    for (int i = 0; i < from.sphereCount; ++i) {
      Rec r;
      if (Collision::sweptSphereVCylinder(from.spheres[i], to.spheres[i], from.radius, *cyl, r.point, r.normal,
                                          r.fraction))
        hits.offer(r);
    }
  }
}

void sweepBox(const Collision::Box& box, const Pose& from, const Pose& to, const V3& pos, Earliest& hits) {
  for (int i = 0; i < from.sphereCount; ++i) {
    Rec r;
    if (!Collision::sweptSphereVBox(from.spheres[i], to.spheres[i], from.radius, box, r.point, r.fraction) ||
        r.fraction < 0)
      continue;
    // From the contact to the sphere's centre at that moment.
    const V3 centre = alongMove(from.spheres[i], to.spheres[i], r.fraction);
    const V3 n = sub(centre, r.point);
    if (n == V3{0, 0, 0}) continue;
    r.normal = unitDivRoundDoubleSum4096F(n);
    hits.offer(r);
  }
  for (int i = 0; i < RigidBody::kCorners; ++i) {
    Rec r;
    if (!Collision::sweptVertVBox(from.corners[i], to.corners[i], box, r.point, r.normal, r.fraction)) continue;
    if (r.fraction < 0 || r.normal[2] < kSteepDown || dot(sub(r.point, pos), r.normal) > 0) continue;
    hits.offer(r);
  }
}

void sweepTriangles(const Collision::Candidates& near, const Pose& from, const Pose& to, Earliest& hits) {
  for (const Collision::TriRef& tri : near.tris) {
    for (int i = 0; i < from.sphereCount; ++i) {
      Rec r;
      if (Collision::sweptSphereVTri(from.spheres[i], to.spheres[i], from.radius, tri, r.point, r.normal,
                                     r.fraction) &&
          r.fraction >= 0)
        hits.offer(r);
    }
  }
}

// Corners that end below the ground under the body: contact where each
// crosses it, or at its start when it started below.
void sweepGround(Collision& world, const RigidBody& b, const Pose& from, const Pose& to, Earliest& hits) {
  const int64_t probe = sqrtTruncWide(dotWide(b.halfExtents, b.halfExtents));
  int32_t status = 0;
  const int32_t g = groundHeight(world, b.pos[0], b.pos[1], cut32(b.pos[2] + probe), &status);
  for (int i = 0; i < RigidBody::kCorners; ++i) {
    const V3& s = from.corners[i];
    const V3& e = to.corners[i];
    if (!(s[2] > e[2] && e[2] < g)) continue;
    int64_t t = 0;
    int32_t zc = s[2];
    if (s[2] > g) {
      t = (int64_t(s[2]) - g) * 4096 / (int64_t(s[2]) - e[2]);
      zc = cut32(int64_t(s[2]) + ((int64_t(cut32(int64_t(e[2]) - s[2])) * t) >> 12));
    }
    Rec r;
    const V3 at = alongMove(s, e, t);
    r.point = {at[0], at[1], zc};
    r.normal = {0, 0, kOne};
    r.fraction = int32_t(t);
    r.depth = cut32(int64_t(g) - e[2]);
    r.surface = status;
    hits.offer(r);
  }
}

}  // namespace

void RigidBody::restore(const Vec3& cg, const std::array<int32_t, 4>& q, const Vec3& v, const Vec3& w) {
  cgPos = cg;
  quat = q;
  vel = v;
  angVel = w;
  syncFromIntegrator();
}

void RigidBody::process(Collision& world) {
  if (!physics) return;
  if (mass != 0) recalcKinematics();
  touched = stalled = false;
  if (world.data.empty() || noCollision) {
    integrateStep(kOne);
    return;
  }
  fullCollision(&world);
  fullSprings(&world);
}

void RigidBody::fullCollision(Collision* world, bool) {
  if (!world) {
    integrateStep(kOne);
    return;
  }
  Scratch& s = scratch();
  gather(*this, *world, s.near);
  int32_t remaining = kOne;
  for (int iterationsLeft = kSubSteps;;) {
    const Vec3 savedCG = cgPos, savedVel = vel, savedAngVel = angVel;
    const std::array<int32_t, 4> savedQuat = quat;
    const Pose from(*this);
    integrateStep(remaining);
    const Pose to(*this);

    Earliest hits(s.hits);
    sweepCylinders(s.near, from, to, hits);
    for (const Collision::Box* box : s.near.boxes) sweepBox(*box, from, to, pos, hits);
    sweepTriangles(s.near, from, to, hits);
    sweepGround(*world, *this, from, to, hits);
    if (hits.empty()) return;  // the trial move stands

    // Back to the start, then only as far as the first contact.
    restore(savedCG, savedQuat, savedVel, savedAngVel);
    const bool late = iterationsLeft <= kLateIterations && hits.best() <= kLateFraction;
    const int32_t step = cut32((int64_t(remaining) * (late ? kLateAdvance : hits.best())) >> 12);
    integrateStep(step);

    const bool friction = !late;
    for (const Rec& hit : s.hits) {
      calcImpactEnv(hit, friction);
      if (hit.surface == 2 && !sunk) sunk = sinkEvent = noCollision = true;
    }
    if (--iterationsLeft == 0) {
      stalled = true;  // the rest of the tick's motion is dropped
      return;
    }
    remaining -= step;
  }
}

void RigidBody::calcImpactEnv(const Rec& c, bool friction) {
  const Vec3 r = sub(c.point, cgPos);
  Vec3 vp;
  velocityAt(c.point.data(), vp.data());
  int32_t vn = dotShift12(vp, c.normal);
  if (vn >= 0) vn = kSlowContact;  // always treated as approaching

  const int64_t K = int64_t(invMass) + (mass != 0 ? impactTerm(c.normal.data(), r.data()) : 0);
  if (K <= 0) return;

  // (1 + e) × 2^44: nearly elastic up to one unit per second of closing
  // speed, falling linearly in steps of 1/4096 to about 0.1 at fifteen.
  int64_t N;
  if (vn > kTightClosing) {
    N = kElasticNumerator * (int64_t(1) << 32);
  } else {
    const uint32_t x = uint32_t(std::min<int64_t>(kTightClosing - vn, kClosingRange));
    const uint32_t T = (x * 3646u / 14u) & ~0xFFFu;
    N = (int64_t(T) + kElasticNumerator * 4096) * (int64_t(1) << 20);
  }
  // The impulse, spread as a force over one tick.
  const int32_t J = int32_t(uint32_t(cut32((((N / K) >> 20) * vn) >> 12)) * 30u);

  Vec3 F = scaleShift12(c.normal, J);
  if (friction) {
    const Vec3 vt = sub(vp, scaleShift12(c.normal, vn));
    const int64_t mu = (-int64_t(mass) * kFrictionPerMass) >> 12;
    F = add(scaleShift12(vt, mu), F);
  }
  touched = true;
  if (mass != 0) {
    applyWorldForce(c.point.data(), F.data());
    if (physics) recalcKinematics();  // later contacts of the sub-step see the new velocities
  }
}

void RigidBody::springImpact(const Rec& c) {
  Vec3 vp;
  velocityAt(c.point.data(), vp.data());
  const int64_t d = std::min(c.depth, kSpringDepthCap);
  const int32_t vn = dotShift12(vp, c.normal);
  // Pushes with the depth, damped by the separating speed only.
  const int64_t s = ((int64_t(std::max(vn, 0)) * kSpringDamping) >> 12) + d * kSpringStiffness;
  if (s <= 0) return;

  const Vec3 vt = sub(vp, scaleShift12(c.normal, vn));
  const int64_t slide = sqrtTruncWide(dotWide(vt, vt));
  const Vec3 along = unitDivRoundDoubleSum4096F(vt);
  const int64_t fr = std::min(slide, (d * kFrictionPerDepth) >> 12);
  touched = true;
  Vec3 F;
  for (int i = 0; i < 3; ++i) F[i] = cut32(((mulShift12(c.normal[i], s) - mulShift12(along[i], fr)) * mass) >> 12);
  if (mass != 0) {
    applyWorldForce(c.point.data(), F.data());
    if (physics) recalcKinematics();
  }
}

void RigidBody::fullSprings(Collision* world) {
  if (!world) return;
  Scratch& s = scratch();
  gather(*this, *world, s.near);
  const Pose p(*this);

  for (const Collision::Box* box : s.near.boxes) {
    for (int i = 0; i < p.sphereCount; ++i) {
      Rec r;
      if (Collision::sphereVBox(p.spheres[i], p.radius, *box, r.point, r.normal, r.depth)) springImpact(r);
    }
  }

  for (const Collision::TriRef& tri : s.near.tris) {
    for (int i = 0; i < p.sphereCount; ++i) {
      Rec r;
      if (Collision::sphereVTri(p.spheres[i], p.radius, tri, r.point, r.normal, r.depth)) springImpact(r);
    }
    // Corners on floors and slopes: a short probe into the face from just
    // below each corner.
    const int16_t* n = tri.tri->normal;
    if (std::abs(int32_t(n[2])) <= kTriFloorNz) continue;
    const V3& p0 = tri.points[tri.tri->index[0]];
    for (const V3& v : p.corners) {
      const V3 b{v[0], v[1], cut32(int64_t(v[2]) - kCornerProbeDrop)};
      const V3 a{cut32(int64_t(b[0]) + (n[0] >> 1)), cut32(int64_t(b[1]) + (n[1] >> 1)),
                 cut32(int64_t(b[2]) + (n[2] >> 1))};
      Rec r;
      if (!Collision::sweptVertVTri(a, b, tri, r.point, r.normal, r.fraction)) continue;
      r.depth = dotShift12(sub(p0, b), r.normal);
      if (r.depth > 0) springImpact(r);
    }
  }

  for (const Collision::Cyl* cyl : s.near.cyls) {
    const int64_t top = int64_t(cyl->z) + cyl->height;
    const int64_t reach = int64_t(cyl->radius) + p.radius;
    for (int i = 0; i < p.sphereCount; ++i) {
      const V3& c = p.spheres[i];
      const V3 d{cut32(int64_t(c[0]) - cyl->x), cut32(int64_t(c[1]) - cyl->y),
                 c[2] <= top ? 0 : cut32(c[2] - top)};  // no test against the bottom
      const __int128 dist2 = dotWide(d, d) & ~__int128(0xFFF);
      if (__int128(reach) * reach <= dist2) continue;
      Rec r;
      r.normal = unitDivRoundDoubleSum4096F(d);
      const int64_t dist = sqrtTruncWide(dist2);
      r.depth = cut32(int64_t(cyl->radius) + sphereRadius - dist);
      // Measured from the base point, not from the sphere's height.
      r.point = add({cyl->x, cyl->y, cyl->z}, scaleShift12(r.normal, dist - sphereRadius));
      if (cyl->kind == 0) springImpact(r);
    }
  }

  for (const V3& v : p.corners) {
    const int32_t g = groundHeight(*world, v[0], v[1], cut32(int64_t(v[2]) + kOne));
    if (g > 0) continue;  // raised ground is left to the shapes
    const int64_t over = int64_t(g) - v[2];
    if (over < kGroundSpringReach) continue;
    Rec r;
    r.point = v;
    r.normal = {0, 0, kOne};
    r.depth = cut32(over + kGroundSpringSlack);
    springImpact(r);
  }
}
