#include "effects/rigidbody.h"

#include <algorithm>

#include "base/fixedpoint.h"

using namespace fixedpoint;

namespace {

constexpr int32_t kOne = 4096;
// 2 × 4096²: the diagonal of the matrix of a unit quaternion, before the shift.
constexpr int64_t kTwoOneSquared = 8388608;
// A moment's inverse above this is taken as this reduced value (the
// inverses from 8152 to 8192 stay as they are).
constexpr int32_t kInvInertiaLimit = 8192;
constexpr int32_t kInvInertiaReduced = 8151;
constexpr int32_t kMinSphereRadius = 2048;  // half a unit
// Speed cap: vel·vel above this is set to kMaxSpeed (about 89.3 units/s).
constexpr int64_t kMaxSpeedSquared = 133853536256;
constexpr int64_t kMaxSpeed = 365860;
constexpr int64_t kDamping = 3900;

// Sign rows of the box corners, in the order the contact code visits them.
constexpr int kCornerSigns[RigidBody::kCorners][3] = {{1, 1, 1},    {-1, 1, 1},  {-1, -1, 1}, {1, -1, 1},
                                                      {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1}};

// The time step of a part dt (4096 = one tick) of a tick: 136 for a whole tick.
int32_t tickStep(int32_t dt) { return cut32(int64_t(dt) * 17) >> 9; }

// (v × 17) >> 9: a force-like value turned into one tick's velocity change.
int64_t perTick(int64_t v) { return (v * 17) >> 9; }

// Principal moment about one axis from the squared full extents of the two
// others (32-bit sum) and a sixth of the mass.
int32_t moment(int32_t e1, int32_t e2, int64_t m6) { return cut32(mulShift12(cut32(int64_t(e1) + e2), m6)); }

int32_t inverseMoment(int32_t I) {
  if (I <= 0) return 0;
  const int32_t inv = cut32(reciprocal24(I));
  return inv > kInvInertiaLimit ? kInvInertiaReduced : inv;
}

// (2h)² >> 12, cut to 32 bits: the squared full extent along one axis.
int32_t squaredExtent(int32_t h) {
  const __int128 full = __int128(2) * h;
  return cut32(int64_t((full * full) >> 12));
}

}  // namespace

// ---- Orientation ----

void RigidBody::normaliseQuat() {
  __int128 R = 0;
  for (int32_t c : quat) R += int64_t(c) * c;
  if (R == 0) {
    quat = {0, 0, 0, kOne};
    return;
  }
  // floor(2^56 / R) × trunc(√(4R)); |c × s| stays below 2^58 since c² ≤ R.
  constexpr __int128 k2p56 = __int128(1) << 56;
  const int64_t s = R > k2p56 ? 0 : int64_t(k2p56 / R) * int64_t(std::sqrt(double(4 * R)));
  for (int32_t& c : quat) c = cut32((int64_t(c) * s + (int64_t(1) << 44)) >> 45);
}

void RigidBody::syncFromIntegrator() {
  const int64_t x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  rot[0][0] = int16_t((kTwoOneSquared - y * y - z * z) >> 11);
  rot[1][1] = int16_t((kTwoOneSquared - x * x - z * z) >> 11);
  rot[2][2] = int16_t((kTwoOneSquared - x * x - y * y) >> 11);
  rot[0][1] = int16_t((x * y - z * w) >> 11);
  rot[1][0] = int16_t((x * y + z * w) >> 11);
  rot[0][2] = int16_t((x * z + y * w) >> 11);
  rot[2][0] = int16_t((x * z - y * w) >> 11);
  rot[1][2] = int16_t((y * z - w * x) >> 11);
  rot[2][1] = int16_t((y * z + w * x) >> 11);

  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += int64_t(rot[k][i]) * cut32(mulShift12(invInertiaBody[k], rot[k][j]));
      invInertiaWorld[j][i] = cut32(sum >> 12);
    }
  }

  if (physics) {
    pos = sub(cgPos, rotated(localCG));
  } else {
    cgPos = add(pos, rotated(localCG));
  }
}

void RigidBody::syncKeepingPos() {
  const bool was = physics;
  physics = false;
  syncFromIntegrator();
  physics = was;
}

RigidBody::Vec3 RigidBody::rotated(const Vec3& l) const {
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    out[i] = cut32((int64_t(l[0]) * rot[0][i] + int64_t(l[1]) * rot[1][i] + int64_t(l[2]) * rot[2][i]) >> 12);
  }
  return out;
}

RigidBody::Vec3 RigidBody::toWorld(const Vec3& local) const { return add(pos, rotated(local)); }

// ---- Set-up ----

void RigidBody::init(const Collision::Prop& prop, const PropLibrary::Physics& phys, int massIn, bool isUpright) {
  *this = RigidBody{};
  mass = std::max(massIn, 0);
  upright = isUpright;
  invMass = mass >= 1 ? cut32(reciprocal24(mass)) : 0;
  for (int i = 0; i < 3; ++i) {
    halfExtents[i] = phys.halfExtents[i];
    localCG[i] = phys.pivot[i];
    boxCentre[i] = phys.shapeOffset[i];
  }

  const int64_t m6 = mass / 6;
  const int32_t ex = squaredExtent(halfExtents[0]), ey = squaredExtent(halfExtents[1]),
                ez = squaredExtent(halfExtents[2]);
  invInertiaBody = {inverseMoment(moment(ey, ez, m6)), inverseMoment(moment(ez, ex, m6)),
                    inverseMoment(moment(ey, ex, m6))};

  // Collision spheres: a row along the longest axis, as many as fit.
  const int32_t hx = halfExtents[0], hy = halfExtents[1], hz = halfExtents[2];
  const int32_t r = std::max(std::min({hx, hy, hz}), kMinSphereRadius);
  int a = hx <= hy ? 1 : 0;
  if (hz >= halfExtents[a]) a = 2;
  const int32_t L = halfExtents[a];
  const int64_t n = std::clamp<int64_t>(
      ((int64_t(L) * 8192 - int64_t(r) * 1433) / ((int64_t(r) * 6759) >> 12) + 4096) >> 12, 2, 6);
  sphereCentre = boxCentre;
  sphereCentre[a] = cut32(int64_t(sphereCentre[a]) + L - r);
  int32_t step = cut32(2 * (int64_t(r) - L)) / int32_t(n - 1);
  if (a != 2) {
    sphereCentre[2] = r;  // the spheres rest on the local z = 0 plane
    if (a == 0) step = cut32(int64_t(__int128(int64_t(r) - hx) * (int64_t(1) << 33) / ((n - 1) * 4096)) >> 20);
  }
  sphereStep = {0, 0, 0};
  sphereStep[a] = step;
  sphereRadius = r;
  sphereCount = int32_t(n);

  pos = {prop.x, prop.y, prop.z};
  quat = {0, 0, -halfAngleSin(prop.yaw), halfAngleCos(prop.yaw)};
  normaliseQuat();
  syncFromIntegrator();
}

void RigidBody::setToPhysics(bool on) {
  if (on) {
    if (mass != 0) physics = true;
    return;
  }
  vel = angVel = force = torque = {0, 0, 0};
  physics = false;
}

void RigidBody::worldCG(int* out) const { std::copy(cgPos.begin(), cgPos.end(), out); }

void RigidBody::setLocalCG(const int* cg) {
  localCG = {cg[0], cg[1], cg[2]};
  syncKeepingPos();
}

// ---- Queries ----

void RigidBody::velocityAt(const int* p, int* out) const {
  const Vec3 r = sub({p[0], p[1], p[2]}, cgPos);
  const Vec3 v = add(vel, crossShift12(r, angVel));
  std::copy(v.begin(), v.end(), out);
}

int RigidBody::speed() const { return int(sqrtTruncWide(dotWide(vel, vel))); }

void RigidBody::matrix(float* m) const {
  constexpr float kScale = 1.0f / 4096.0f;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) m[4 * k + i] = float(rot[k][i]) * kScale;
    m[4 * k + 3] = 0.0f;
  }
  for (int i = 0; i < 3; ++i) m[12 + i] = float(pos[i]) * kScale;
  m[15] = 1.0f;
}

void RigidBody::worldPosition(const int* local, int* out) const {
  const Vec3 w = toWorld({local[0], local[1], local[2]});
  std::copy(w.begin(), w.end(), out);
}

void RigidBody::spheres(int (*out)[4], int& count) const {
  count = std::min<int>(sphereCount, kMaxSpheres);
  if (count <= 0) return;
  Vec3 c = toWorld(sphereCentre);
  const Vec3 d = rotated(sphereStep);
  for (int i = 0; i < count; ++i) {
    if (i > 0) c = add(c, d);
    out[i][0] = c[0];
    out[i][1] = c[1];
    out[i][2] = c[2];
    out[i][3] = sphereRadius;
  }
}

void RigidBody::bboxVerts(int (*out)[3]) const {
  for (int v = 0; v < kCorners; ++v) {
    Vec3 local;
    for (int i = 0; i < 3; ++i) {
      local[i] = cut32(int64_t(boxCentre[i]) + cut32(int64_t(kCornerSigns[v][i]) * halfExtents[i]));
    }
    const Vec3 w = toWorld(local);
    std::copy(w.begin(), w.end(), out[v]);
  }
}

int RigidBody::impactTerm(const int* n, const int* r) const {
  if (mass == 0) return 0;
  const Vec3 nv{n[0], n[1], n[2]}, rv{r[0], r[1], r[2]};
  const Vec3 g = crossShift12(rv, nv);
  Vec3 h;
  for (int i = 0; i < 3; ++i) h[i] = dotShift12(invInertiaWorld[i], g);
  const Vec3 k = crossShift12(h, rv);
  return dotShift12(k, nv);
}

// ---- Forces and integration ----

void RigidBody::applyWorldForce(const int* point, const int* F, int) {
  if (mass == 0) return;
  const Vec3 f{F[0], F[1], F[2]};
  const Vec3 r = sub({point[0], point[1], point[2]}, cgPos);
  const Vec3 t = crossShift12(f, r);
  for (int i = 0; i < 3; ++i) {
    // Held at the 32-bit range: a pile of large pushes must not wrap round
    // into a push the other way.
    force[i] = saturate32(int64_t(force[i]) + f[i]);
    torque[i] = saturate32(int64_t(torque[i]) + t[i]);
  }
}

void RigidBody::recalcKinematics() {
  if (!physics || mass == 0) return;
  // The changes are kept in 64 bits (not cut to 32 before the tick factor),
  // so that any push, however large, moves the body its own way and is then
  // held by the speed cap.
  int64_t v[3];
  for (int i = 0; i < 3; ++i) {
    int64_t sum = 0;
    for (int j = 0; j < 3; ++j) sum += int64_t(invInertiaWorld[i][j]) * torque[j];
    angVel[i] = saturate32(int64_t(angVel[i]) + perTick(sum >> 12));
    v[i] = int64_t(vel[i]) + perTick(mulShift12(force[i], invMass));
  }
  force = torque = {0, 0, 0};

  const __int128 v2 = __int128(v[0]) * v[0] + __int128(v[1]) * v[1] + __int128(v[2]) * v[2];
  if (v2 > kMaxSpeedSquared) {
    const Vec3 u = unitDivRoundDoubleSum4096F(std::array<int64_t, 3>{v[0], v[1], v[2]});
    vel = scaleShift12(u, kMaxSpeed);
  } else {
    vel = {cut32(v[0]), cut32(v[1]), cut32(v[2])};
  }
}

void RigidBody::integrateStep(int dt) {
  const int32_t step = tickStep(dt);
  const int64_t hx = angVel[0] >> 1, hy = angVel[1] >> 1, hz = angVel[2] >> 1;
  const int64_t x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  const int32_t d[4] = {cut32((w * hx + y * hz - z * hy) >> 12), cut32((w * hy + z * hx - x * hz) >> 12),
                        cut32((w * hz + x * hy - y * hx) >> 12), cut32((-x * hx - y * hy - z * hz) >> 12)};
  for (int i = 0; i < 4; ++i) quat[i] = cut32(int64_t(quat[i]) + mulShift12(d[i], step));
  cgPos = add(cgPos, scaleShift12(vel, step));
  if (upright) quat[0] = quat[1] = 0;
  normaliseQuat();
  syncFromIntegrator();
}

void RigidBody::damp() {
  for (int i = 0; i < 3; ++i) {
    vel[i] = cut32(mulShift12(vel[i], kDamping));
    angVel[i] = cut32(mulShift12(angVel[i], kDamping));
  }
  if (upright) angVel[0] = angVel[1] = quat[0] = quat[1] = 0;
}

void RigidBody::rotate(const int* axis, short angle) {
  const int64_t sn = halfAngleSin(angle), cs = halfAngleCos(angle);
  const int64_t px = (-(int64_t(axis[0]) * sn)) >> 12, py = (-(int64_t(axis[1]) * sn)) >> 12,
                pz = (-(int64_t(axis[2]) * sn)) >> 12;
  const int64_t x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  quat = {cut32((w * px + x * cs + y * pz - z * py) >> 12), cut32((w * py + y * cs + z * px - x * pz) >> 12),
          cut32((w * pz + z * cs + x * py - y * px) >> 12), cut32((w * cs - x * px - y * py - z * pz) >> 12)};
  normaliseQuat();
  syncKeepingPos();
}
