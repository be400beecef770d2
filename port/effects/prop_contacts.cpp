// Contacts of loose props with vehicles and with each other: every pair of
// collision spheres is tried with one solver that gives a collision
// impulse, a penetration push and sliding friction as a pair of forces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "effects/propdynamics.h"
#include "vehicles/vehicle.h"

namespace {

// The two collision spheres of a broad test are apart horizontally.
bool horizontallyBeyond(const int32_t* a, const int32_t* b, double limit) {
  // Only x and y count, so bodies stacked far apart in height still pass to the sphere tests;
  // `limit` is compared squared, which avoids a square root.
  const double dx = double(a[0]) - double(b[0]);
  const double dy = double(a[1]) - double(b[1]);
  return dx * dx + dy * dy > limit * limit;
}

// A body with all three half extents zero has no collision spheres to test, so both `hit`
// overloads skip it.
bool hasExtent(const RigidBody& body) {
  return body.halfExtents[0] != 0 || body.halfExtents[1] != 0 || body.halfExtents[2] != 0;
}

}  // namespace

// Sweeps sphere `sa` of `a` against sphere `sb` of `b` over one step of their relative motion. On
// contact it writes the contact point and the forces on each body (equal and opposite along the
// normal, plus friction on each) and returns true; it returns false for a miss, separating motion
// or a degenerate normal.
template <class A, class B>
bool PropDynamics::contactForces(const A& a, const B& b, const int* sa, const int* sb, int* point, int* Fa,
                                 int* Fb) {
  const double rr = double(sa[3]) + double(sb[3]);
  double d[3], u[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = double(sa[i]) - double(sb[i]);
    u[i] = (double(a.vel[i]) - double(b.vel[i])) * 136.0 / 4096.0;
  }
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = 0.0;
  // Spheres that already overlap collide at t = 0. Otherwise |d + u t| = rr is solved for the
  // earlier root. A2 == 0 means no relative motion and B2 >= 0 means they are not closing, so
  // neither can hit; a root outside 0..1 falls beyond this step.
  if (!(dd < rr * rr)) {
    const double A2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const double B2 = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    if (A2 == 0.0 || B2 >= 0.0) return false;
    const double disc = B2 * B2 - (dd - rr * rr) * A2;
    if (disc < 0.0) return false;
    t = (-B2 - std::sqrt(disc)) / A2;
    if (t < 0.0 || t > 1.0) return false;
  }

  int64_t m[3];
  for (int i = 0; i < 3; ++i) m[i] = std::lround(d[i] + u[i] * t);
  const int64_t L = int64_t(std::sqrt(double(m[0] * m[0] + m[1] * m[1] + m[2] * m[2])));
  if (L == 0) return false;
  int32_t n[3];
  // n is the unit normal from b's centre towards a's in 4.12; L == 0 would divide by zero.
  for (int i = 0; i < 3; ++i) n[i] = int32_t(m[i] * 4096 / L);

  const int64_t steps = std::lround(136.0 * t);
  const int64_t ra = sa[3];
  int q[3];
  // q is the point on a's surface facing b, taken at the contact time (136 t steps of a's
  // velocity).
  for (int i = 0; i < 3; ++i)
    q[i] = int32_t(int64_t(sa[i]) + ((int64_t(a.vel[i]) * steps) >> 12) - ((ra * n[i]) >> 12));

  int va[3], vb[3];
  a.velocityAt(q, va);
  b.velocityAt(q, vb);
  int32_t rel[3];
  for (int i = 0; i < 3; ++i) rel[i] = va[i] - vb[i];
  const int64_t vn = (int64_t(n[0]) * rel[0] + int64_t(n[1]) * rel[1] + int64_t(n[2]) * rel[2]) >> 12;
  // A zero or positive normal speed at q means the bodies are separating, so no impulse is given.
  if (vn >= 0) return false;

  // 1 + e falls from about 2 for a nudge to 4423/4096 at fifteen units/s.
  uint32_t T = 0;
  // Trace for vn = -32768 (8 units): x = 28672 and T = 1864 x 4096, so 1 + e is (8151 -
  // 1864)/4096, about 1.53. The mask keeps T a whole multiple of 4096.
  if (vn <= -4096) {
    const uint32_t x = uint32_t(std::min<int64_t>(-4096 - vn, 57344));
    T = (x * 3728u / 14u) & ~0xFFFu;
  }

  int cga[3], cgb[3], ra3[3], rb3[3];
  a.worldCG(cga);
  b.worldCG(cgb);
  for (int i = 0; i < 3; ++i) {
    ra3[i] = q[i] - cga[i];
    rb3[i] = q[i] - cgb[i];
  }
  const int32_t angular = int32_t(uint32_t(a.impactTerm(n, ra3)) + uint32_t(b.impactTerm(n, rb3)));
  // K is the impulse denominator: both inverse masses plus the angular terms, with a negative
  // angular sum counted as zero.
  const int64_t K = int64_t(std::max(angular, 0)) + int64_t(a.invMass) + int64_t(b.invMass);
  if (K <= 0) return false;

  const int64_t num = (int64_t(T) - int64_t(8151) * 4096) * (int64_t(1) << 20);
  // num and vn are both negative, so j comes out positive, pushing a along n.
  const int64_t j = (((num / K) >> 20) * vn) >> 12;

  const int32_t kA = a.mass < 2048 ? 8 * a.mass : 16384;
  // Penetration stiffness is 8 per mass unit of a, capped at 16384 from mass 2048. A b below 2048
  // scales it by 2 x b.mass / 4096.
  const int32_t k = b.mass <= 2047 ? int32_t((int64_t(2) * b.mass * kA) >> 12) : kA;
  const int64_t pen = std::max<int64_t>(int64_t(rr) - L, 0);
  const int32_t J = int32_t(uint32_t(int32_t(j + ((pen * k) >> 12))) * 30u);

  // 1843/4096 is about 0.45 of each mass, applied to the tangential part of the relative velocity.
  // The signs oppose a's sliding and carry b with it.
  const int64_t frictionA = (int64_t(-a.mass) * 1843) >> 12;
  const int64_t frictionB = (int64_t(b.mass) * 1843) >> 12;
  for (int i = 0; i < 3; ++i) {
    const int64_t vt = int64_t(rel[i]) - ((int64_t(n[i]) * vn) >> 12);
    const int64_t push = (int64_t(n[i]) * J) >> 12;
    Fa[i] = int32_t(((vt * frictionA) >> 12) + push);
    Fb[i] = int32_t(((vt * frictionB) >> 12) - push);
  }
  for (int i = 0; i < 3; ++i) point[i] = q[i];
  return true;
}

// Only these two pairings are built, so a vehicle is always `a`.
template bool PropDynamics::contactForces<Vehicle, RigidBody>(const Vehicle&, const RigidBody&, const int*,
                                                              const int*, int*, int*, int*);
template bool PropDynamics::contactForces<RigidBody, RigidBody>(const RigidBody&, const RigidBody&, const int*,
                                                                const int*, int*, int*, int*);

bool PropDynamics::hit(Game& game, Vehicle& vehicle, Loose& l) {
  RigidBody& body = l.body;
  if (!l.solid || !hasExtent(body)) return false;

  const double reach = double(vehicle.boundRadius()) + body.halfExtents[0] + body.halfExtents[1] +
                       body.halfExtents[2] + std::abs(body.boxCentre[0]) + std::abs(body.boxCentre[1]);
  const double limit = double(body.speed() + vehicle.speed()) / 25.0 + reach;
  // The broad reach adds combined speed / 25 to the summed extents, so fast pairs are tested from
  // further apart.
  if (horizontallyBeyond(vehicle.pos, body.pos.data(), limit)) return false;

  std::array<Vehicle::Point, Vehicle::kMaxSpheres> centres;
  const int vehicleCount = vehicle.spheres(centres);
  if (vehicleCount <= 0) return false;

  bool contact = false;
  int bodySpheres[RigidBody::kMaxSpheres][4];
  int bodyCount = 0;
  body.spheres(bodySpheres, bodyCount);
  for (int i = 0; i < vehicleCount; ++i) {
    const int sv[4] = {centres[i][0], centres[i][1], centres[i][2], vehicle.sphereRadius};
    // l.solid is checked again on each pass, so a prop that stops being solid takes no more
    // contacts.
    for (int k = 0; k < bodyCount && l.solid; ++k) {
      int point[3], Fa[3], Fb[3];
      if (!contactForces(vehicle, body, sv, bodySpheres[k], point, Fa, Fb)) continue;
      vehicle.applyWorldForce(point, Fa, 8);
      applyForce(game, l, point, Fb, vehicle.pos, vehicle.vel, true, 8);
      // Both kinematics are refreshed after each contact, so the next sphere pair sees the updated
      // velocities. The vehicle's collision hook fires only for the first contact.
      vehicle.recalcKinematics();
      body.recalcKinematics();
      if (!contact) vehicle.onCollision(Fa, nullptr);
      contact = true;
    }
  }
  return contact;
}

bool PropDynamics::hit(Game& game, Loose& a, Loose& b) {
  // Two bodies without physics cannot react to each other, so the pair is skipped.
  if (!a.solid || !b.solid || (!a.body.physics && !b.body.physics)) return false;
  if (!hasExtent(a.body) || !hasExtent(b.body)) return false;

  const auto& ha = a.body.halfExtents;
  const auto& hb = b.body.halfExtents;
  const double reach = double(ha[0]) + ha[1] + ha[2] + hb[0] + hb[1] + hb[2];
  const double limit = double(a.body.speed() + b.body.speed()) / 25.0 + reach;
  if (horizontallyBeyond(a.body.pos.data(), b.body.pos.data(), limit)) return false;

  bool contact = false;
  int sa[RigidBody::kMaxSpheres][4], sb[RigidBody::kMaxSpheres][4];
  int countA = 0, countB = 0;
  a.body.spheres(sa, countA);
  b.body.spheres(sb, countB);
  for (int i = 0; i < countA && a.solid; ++i) {
    for (int k = 0; k < countB && b.solid; ++k) {
      int point[3], Fa[3], Fb[3];
      if (!contactForces(a.body, b.body, sa[i], sb[k], point, Fa, Fb)) continue;
      // These states are copied before either force is applied, so each body's force is given the
      // other's state as it was before this contact.
      const RigidBody::Vec3 posA = a.body.pos, velA = a.body.vel, posB = b.body.pos, velB = b.body.vel;
      applyForce(game, a, point, Fa, posB.data(), velB.data(), false, 8);
      applyForce(game, b, point, Fb, posA.data(), velA.data(), false, 8);
      a.body.recalcKinematics();
      b.body.recalcKinematics();
      contact = true;
    }
  }
  return contact;
}
