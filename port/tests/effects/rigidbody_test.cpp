// The loose-prop rigid body on its own: set-up from a prop's shape, the
// matrix and the turned queries, integration, the velocity update with its
// speed cap, turning and damping. Expected values are worked out from the
// fixed-point rules step by step (see the comments at each case).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "effects/rigidbody.h"

namespace {

using Vec3 = RigidBody::Vec3;
using Quat = std::array<int32_t, 4>;

RigidBody makeBody(Vec3 half, Vec3 centre, int mass, int16_t yaw = 0, Vec3 pos = {}, bool upright = false) {
  Collision::Prop prop;
  prop.yaw = yaw;
  prop.x = pos[0];
  prop.y = pos[1];
  prop.z = pos[2];
  PropLibrary::Physics phys;
  for (int i = 0; i < 3; ++i) {
    phys.halfExtents[i] = half[i];
    phys.shapeOffset[i] = centre[i];
    phys.pivot[i] = centre[i];
  }
  RigidBody b;
  b.init(prop, phys, mass, upright);
  return b;
}

// Half a unit cube's worth: a 2 x 2 x 2 unit box standing on its origin.
RigidBody cube(int mass = 8192) { return makeBody({4096, 4096, 4096}, {0, 0, 4096}, mass); }

Vec3 rowOf(const RigidBody& b, int k) { return {b.rot[k][0], b.rot[k][1], b.rot[k][2]}; }

TEST(RigidBodyInit, FreshBody) {
  RigidBody b;
  EXPECT_EQ(b.quat, (Quat{0, 0, 0, 4096}));
  EXPECT_EQ(rowOf(b, 0), (Vec3{4096, 0, 0}));
  EXPECT_EQ(rowOf(b, 2), (Vec3{0, 0, 4096}));
  EXPECT_EQ(b.sphereRadius, 2048);
  EXPECT_EQ(b.sphereCount, 2);
  EXPECT_FALSE(b.physics);
}

// Moments: m6 = mass / 6, e = (2h)² >> 12, I = ((e + e') × m6) >> 12, inverse
// = (2^44 / I) >> 20 with anything above 8192 replaced by 8151. Spheres:
// radius max(min h, 2048) in a row along the longest axis.
TEST(RigidBodyInit, MassPropertiesAndSpheresOfEachShape) {
  struct Case {
    std::string name;
    Vec3 half, centre;
    int mass;
    int32_t invMass;
    Vec3 invInertia, sphereCentre, sphereStep;
    int32_t radius, count;
  };
  const std::vector<Case> cases = {
      // Equal sides take z; L = r gives n = 2 on one spot. I = (32768 × 1365)
      // >> 12 = 10920, inverse 1536.
      {"cube", {4096, 4096, 4096}, {0, 0, 4096}, 8192, 2048, {1536, 1536, 1536}, {0, 0, 4096}, {0, 0, 0}, 4096, 2},
      // Long along x: n = ((8192·8192 − 2048·1433) / 3379 + 4096) >> 12 = 5;
      // step ((2048 − 8192)·2^33 / (4·4096)) >> 20 = −3072; centre z = r.
      {"bench along x", {8192, 2048, 2048}, {0, 0, 2048}, 8192, 2048, {6145, 723, 723}, {6144, 0, 2048},
       {-3072, 0, 0}, 2048, 5},
      // x: the floor-shift step ((2048 − 10000)·2^33 / 20480) >> 20 = −3181,
      // where the 32-bit rule would give −15904 / 5 = −3180.
      {"long along x, uneven step", {10000, 2048, 2048}, {0, 0, 2048}, 8192, 2048, {6145, 494, 494},
       {7952, 0, 2048}, {-3181, 0, 0}, 2048, 6},
      // hx = hy > hz takes y; step (2·(2048 − 8192)) / 4; moments above the
      // limit become 8151.
      {"flat square", {8192, 8192, 1024}, {0, 0, 1024}, 600, 27962, {8151, 8151, 5242}, {0, 6144, 2048},
       {0, -3072, 0}, 2048, 5},
      // Everything below half a unit: radius 2048, n clamped up to 2, the
      // centre moved down by L − r and a step of 2·(r − L).
      {"small", {1024, 1024, 1024}, {0, 0, 1024}, 8192, 2048, {8151, 8151, 8151}, {0, 0, 0}, {0, 0, 2048}, 2048,
       2},
      {"tall", {2048, 2048, 8192}, {0, 0, 8192}, 30000, 559, {197, 197, 1677}, {0, 0, 14336}, {0, 0, -3072}, 2048,
       5},
      {"negative mass", {4096, 4096, 4096}, {0, 0, 4096}, -5, 0, {0, 0, 0}, {0, 0, 4096}, {0, 0, 0}, 4096, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RigidBody b = makeBody(c.half, c.centre, c.mass);
    EXPECT_EQ(b.mass, std::max(c.mass, 0));
    EXPECT_EQ(b.invMass, c.invMass);
    EXPECT_EQ(b.invInertiaBody, c.invInertia);
    EXPECT_EQ(b.sphereCentre, c.sphereCentre);
    EXPECT_EQ(b.sphereStep, c.sphereStep);
    EXPECT_EQ(b.sphereRadius, c.radius);
    EXPECT_EQ(b.sphereCount, c.count);
    EXPECT_EQ(b.halfExtents, c.half);
    EXPECT_EQ(b.localCG, c.centre);
    EXPECT_EQ(b.boxCentre, c.centre);
  }
}

// quat = (0, 0, lround(−4096 sin(θπ/65536)), lround(4096 cos(θπ/65536))).
TEST(RigidBodyInit, YawGivesQuaternionAndMatrix) {
  struct Case {
    int16_t yaw;
    Quat quat;
    Vec3 row0, row1;
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}},
      // A quarter turn: local x along world +y.
      {16384, {0, 0, -2896, 2896}, {0, 4095, 0}, {-4096, 0, 0}},
      {5000, {0, 0, -972, 3979}, {3634, 1888, 0}, {-1889, 3634, 0}},
      {-12000, {0, 0, 2228, 3437}, {1672, -3740, 0}, {3739, 1672, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    const Vec3 pos{40960, -81920, 4096};
    const RigidBody b = makeBody({4096, 2048, 1024}, {2048, 0, 1024}, 8192, c.yaw, pos);
    EXPECT_EQ(b.quat, c.quat);
    EXPECT_EQ(rowOf(b, 0), c.row0);
    EXPECT_EQ(rowOf(b, 1), c.row1);
    EXPECT_EQ(rowOf(b, 2), (Vec3{0, 0, 4096}));
    EXPECT_EQ(b.pos, pos);
    // cgPos = pos + rotate(localCG), each sum of products shifted once.
    Vec3 cg;
    b.worldCG(cg.data());
    const Vec3 expected{pos[0] + ((2048 * c.row0[0]) >> 12), pos[1] + ((2048 * c.row0[1]) >> 12), pos[2] + 1024};
    EXPECT_EQ(cg, expected);
  }
}

TEST(RigidBody, ImmovableBodyTakesNoForceNorPhysics) {
  RigidBody b = cube(0);
  EXPECT_EQ(b.invMass, 0);
  b.setToPhysics(true);
  EXPECT_FALSE(b.physics);
  const int point[3] = {4096, 0, 0}, F[3] = {100000, 200000, 300000}, n[3] = {0, 0, 4096}, r[3] = {2048, 0, -2048};
  b.applyWorldForce(point, F);
  EXPECT_EQ(b.force, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.torque, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.impactTerm(n, r), 0);
}

TEST(RigidBody, SwitchingPhysicsOffClearsMotion) {
  RigidBody b = cube();
  b.setToPhysics(true);
  b.vel = {1, 2, 3};
  b.angVel = {4, 5, 6};
  b.force = {7, 8, 9};
  b.torque = {10, 11, 12};
  b.setToPhysics(false);
  EXPECT_FALSE(b.physics);
  EXPECT_EQ(b.vel, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.angVel, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.force, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.torque, (Vec3{0, 0, 0}));
}

// A yawed box's corners in their fixed order and its row of spheres.
TEST(RigidBody, CornersAndSpheresOfATurnedBody) {
  const Vec3 pos{40960, 81920, 4096};
  const RigidBody box = makeBody({4096, 2048, 1024}, {0, 0, 1024}, 8192, 16384, pos);
  // rows (0, 4095, 0), (−4096, 0, 0), (0, 0, 4096): local (x, y, z) turns
  // into (−y, (x × 4095) >> 12, z).
  const int expected[8][3] = {{-2048, 4095, 2048}, {-2048, -4095, 2048}, {2048, -4095, 2048}, {2048, 4095, 2048},
                              {2048, -4095, 0},    {2048, 4095, 0},      {-2048, 4095, 0},    {-2048, -4095, 0}};
  int corners[8][3];
  box.bboxVerts(corners);
  for (int v = 0; v < 8; ++v) {
    SCOPED_TRACE(v);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(corners[v][i], pos[i] + expected[v][i]);
  }

  // The bench: centre (6144, 0, 2048), step (−3072, 0, 0) turned: first
  // sphere at y + (6144 × 4095) >> 12 = 6142, then (−3072 × 4095) >> 12 =
  // −3072 added each time.
  const RigidBody bench = makeBody({8192, 2048, 2048}, {0, 0, 2048}, 8192, 16384, pos);
  int s[RigidBody::kMaxSpheres][4];
  int count = 0;
  bench.spheres(s, count);
  ASSERT_EQ(count, 5);
  const int ys[5] = {6142, 3070, -2, -3074, -6146};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s[i][0], pos[0]);
    EXPECT_EQ(s[i][1], pos[1] + ys[i]);
    EXPECT_EQ(s[i][2], pos[2] + 2048);
    EXPECT_EQ(s[i][3], 2048);
  }

  float m[16];
  box.matrix(m);
  const float expectedM[16] = {0, 4095.0f / 4096, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expectedM[i]) << i;

  const int local[3] = {4096, 0, 0};
  int world[3];
  box.worldPosition(local, world);
  EXPECT_EQ(world[0], pos[0]);
  EXPECT_EQ(world[1], pos[1] + 4095);
  EXPECT_EQ(world[2], pos[2]);
}

TEST(RigidBody, IntegrateStepMovesAndTurns) {
  struct Case {
    std::string name;
    int16_t yaw;
    Vec3 vel, angVel;
    int dt;
    bool upright;
    Vec3 cgShift;
    Quat quat;
  };
  const std::vector<Case> cases = {
      // step = (4096 × 17) >> 9 = 136; 4096 × 136 >> 12 = 136.
      {"a whole tick at one unit per second", 0, {4096, 0, 0}, {}, 4096, false, {136, 0, 0}, {0, 0, 0, 4096}},
      // Half a tick: step 68.
      {"half a tick", 0, {-8192, 4096, 12288}, {}, 2048, false, {-136, 68, 204}, {0, 0, 0, 4096}},
      // h = (2048, −1024, 4096); derivative × 136 >> 12 gives (68, −34, 136,
      // 0); normalising (68, −34, 136, 4096) gives w 4093.
      {"spin from rest", 0, {}, {4096, -2048, 8192}, 4096, false, {}, {68, -34, 136, 4093}},
      {"spin from a quarter turn", 16384, {}, {4096, -2048, 8192}, 4096, false, {}, {24, -73, -2798, 2990}},
      {"spin for half a tick", 16384, {}, {4096, -2048, 8192}, 2048, false, {}, {12, -37, -2848, 2944}},
      // Upright: x and y dropped before normalising (0, 0, 136, 4096).
      {"upright", 0, {}, {4096, -2048, 8192}, 4096, true, {}, {0, 0, 136, 4093}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody b = makeBody({4096, 4096, 4096}, {0, 0, 4096}, 8192, c.yaw, {}, c.upright);
    b.setToPhysics(true);
    b.vel = c.vel;
    b.angVel = c.angVel;
    const Vec3 cg0 = b.cgPos;
    b.integrateStep(c.dt);
    EXPECT_EQ(b.cgPos[0] - cg0[0], c.cgShift[0]);
    EXPECT_EQ(b.cgPos[1] - cg0[1], c.cgShift[1]);
    EXPECT_EQ(b.cgPos[2] - cg0[2], c.cgShift[2]);
    EXPECT_EQ(b.quat, c.quat);
  }
}

TEST(RigidBody, UprightBodyOnlyEverTurnsAboutTheVertical) {
  RigidBody b = makeBody({4096, 2048, 8192}, {0, 0, 8192}, 8192, 3000, {}, true);
  b.setToPhysics(true);
  for (int tick = 0; tick < 20; ++tick) {
    Vec3 cg;
    b.worldCG(cg.data());
    const int point[3] = {cg[0] + 4096, cg[1] - 2048, cg[2] + 8192}, F[3] = {300000, -200000, 100000};
    b.applyWorldForce(point, F);
    b.recalcKinematics();
    b.integrateStep(4096);
    b.damp();
    ASSERT_EQ(b.quat[0], 0);
    ASSERT_EQ(b.quat[1], 0);
    ASSERT_EQ(b.angVel[0], 0);
    ASSERT_EQ(b.angVel[1], 0);
  }
  EXPECT_NE(b.quat[2], 0);
  EXPECT_EQ(b.rot[2][2], 4096);
}

// Δv = ((((F × invMass) >> 12) × 17) >> 9); Δω likewise from the world
// inverse inertia (1536 on the diagonal of an unturned cube).
TEST(RigidBody, ForcesBecomeVelocities) {
  RigidBody b = cube();
  b.setToPhysics(true);
  Vec3 cg;
  b.worldCG(cg.data());
  // Gravity: (8192 × −118784) >> 12 = −237568 → (−118784 × 17) >> 9 = −3944.
  const int gravity[3] = {0, 0, -237568};
  b.applyWorldForce(cg.data(), gravity);
  b.recalcKinematics();
  EXPECT_EQ(b.vel, (Vec3{0, 0, -3944}));
  EXPECT_EQ(b.angVel, (Vec3{0, 0, 0}));
  EXPECT_EQ(b.force, (Vec3{0, 0, 0}));

  // A push along y one unit along x from the centre of gravity: torque.z =
  // (F.x·r.y − F.y·r.x) >> 12 = −40960; ω.z = (((1536 × −40960) >> 12) × 17)
  // >> 9 = −510; v.y = ((20480 × 17) >> 9) = 680.
  b.vel = {};
  const int point[3] = {cg[0] + 4096, cg[1], cg[2]}, push[3] = {0, 40960, 0};
  b.applyWorldForce(point, push);
  EXPECT_EQ(b.torque, (Vec3{0, 0, -40960}));
  b.recalcKinematics();
  EXPECT_EQ(b.vel, (Vec3{0, 680, 0}));
  EXPECT_EQ(b.angVel, (Vec3{0, 0, -510}));
  EXPECT_EQ(b.torque, (Vec3{0, 0, 0}));
  // The pushed end moves faster along the push: 680 + 510.
  int v[3];
  b.velocityAt(point, v);
  EXPECT_EQ((Vec3{v[0], v[1], v[2]}), (Vec3{0, 1190, 0}));
  EXPECT_EQ(b.speed(), 680);

  // A body that is not simulated keeps what it gathered.
  RigidBody resting = cube();
  resting.applyWorldForce(cg.data(), gravity);
  resting.recalcKinematics();
  EXPECT_EQ(resting.vel, (Vec3{0, 0, 0}));
  EXPECT_EQ(resting.force, (Vec3{0, 0, -237568}));
}

// Above vel·vel = 133,853,536,256 the velocity becomes the single-precision
// unit direction (rounded half away from zero) × 365,860 >> 12.
TEST(RigidBody, SpeedIsCapped) {
  struct Case {
    std::string name;
    int mass;
    std::vector<Vec3> forces;
    Vec3 vel;
  };
  const std::vector<Case> cases = {
      // Δv = (835584, 1114112, 0): unit (2458, 3277, 0).
      {"3:4 push", 8192, {{50331648, 67108864, 0}}, {219551, 292705, 0}},
      {"along x", 8192, {{INT32_MAX, 0, 0}}, {365860, 0, 0}},
      // Δv = (−1660157, −4980469, 3320312): unit (−1095, −3284, 2189).
      {"skew", 8192, {{-100000000, -300000000, 200000000}}, {-97807, -293332, 195524}},
      // A light body and pushes whose velocity change does not fit in 32
      // bits still move it their own way, at the capped speed; pushes that
      // pile up past the 32-bit range are held there.
      {"light body, huge push", 1, {{1 << 30, 0, 0}}, {365860, 0, 0}},
      {"light body, huge pull", 1, {{-(1 << 30), 0, 0}}, {-365860, 0, 0}},
      {"piled-up pushes", 8192, {{1 << 30, 0, 0}, {1 << 30, 0, 0}, {1 << 30, 0, 0}}, {365860, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody b = cube(c.mass);
    b.setToPhysics(true);
    for (const Vec3& F : c.forces) b.applyWorldForce(b.cgPos.data(), F.data());
    b.recalcKinematics();
    EXPECT_EQ(b.vel, c.vel);
  }
  RigidBody b = cube();
  for (int i = 0; i < 3; ++i) {
    const int F[3] = {1 << 30, -(1 << 30), 0};
    b.applyWorldForce(b.cgPos.data(), F);
  }
  EXPECT_EQ(b.force, (Vec3{INT32_MAX, INT32_MIN, 0}));
}

TEST(RigidBody, RotateKeepsPositionAndTurnsTheCentreOfGravity) {
  struct Case {
    std::string name;
    int16_t yaw;
    Vec3 axis;
    int16_t angle;
    Quat quat;
  };
  const std::vector<Case> cases = {
      // sn = cs = 2896, p = (0, 0, −2896, 2896): the same as a yaw of 16384.
      {"quarter turn about z", 0, {0, 0, 4096}, 16384, {0, 0, -2896, 2896}},
      // sn 972, cs 3979, p = (−972, 0, 0, 3979).
      {"tilt about x", 16384, {4096, 0, 0}, 5000, {-688, 687, -2814, 2813}},
      // sn −1349, cs 3868, p = (0, 953, 953, 3868); normalising nudges w.
      {"about a slanted axis", 16384, {0, 2896, 2896}, -7000, {673, 673, -2061, 3409}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 pos{40960, 81920, 8192};
    RigidBody b = makeBody({4096, 2048, 1024}, {0, 0, 1024}, 8192, c.yaw, pos);
    b.setToPhysics(true);  // rotate keeps pos even for a simulated body
    b.rotate(c.axis.data(), c.angle);
    EXPECT_EQ(b.quat, c.quat);
    EXPECT_EQ(b.pos, pos);
  }
  RigidBody b = makeBody({4096, 2048, 1024}, {4096, 0, 0}, 8192, 0, {40960, 81920, 8192});
  const int up[3] = {0, 0, 4096};
  b.rotate(up, 16384);
  EXPECT_EQ(b.cgPos, (Vec3{40960, 81920 + 4095, 8192}));
}

TEST(RigidBody, SetLocalCentreOfGravityKeepsPosition) {
  RigidBody b = makeBody({4096, 2048, 1024}, {0, 0, 1024}, 8192, 16384, {40960, 81920, 8192});
  b.setToPhysics(true);
  const int cg[3] = {4096, 0, 2048};
  b.setLocalCG(cg);
  EXPECT_TRUE(b.physics);
  EXPECT_EQ(b.pos, (Vec3{40960, 81920, 8192}));
  EXPECT_EQ(b.cgPos, (Vec3{40960, 81920 + 4095, 8192 + 2048}));
}

TEST(RigidBody, DampingAndSpeed) {
  RigidBody b = makeBody({4096, 2048, 1024}, {0, 0, 1024}, 8192, 16384, {}, true);
  b.vel = {4096, -4096, 100};
  b.angVel = {8192, 4096, -4096};
  b.damp();
  // × 3900 >> 12: 100 → 95; upright drops ω.x, ω.y and the quaternion's x, y.
  EXPECT_EQ(b.vel, (Vec3{3900, -3900, 95}));
  EXPECT_EQ(b.angVel, (Vec3{0, 0, -3900}));
  EXPECT_EQ(b.quat, (Quat{0, 0, -2896, 2896}));

  b.vel = {12288, 16384, 0};
  EXPECT_EQ(b.speed(), 20480);
  b.vel = {1, 1, 1};
  EXPECT_EQ(b.speed(), 1);
  b.vel = {};
  EXPECT_EQ(b.speed(), 0);
}

// g = r × n = (0, −2048, 0); h = (0, −768, 0) with 1536 on the diagonal;
// k = h × r = (384, 0, 384); k · n >> 12 = 384.
TEST(RigidBody, ImpactTerm) {
  const RigidBody b = cube();
  const int n[3] = {0, 0, 4096}, r[3] = {2048, 0, -2048}, below[3] = {0, 0, -2048};
  EXPECT_EQ(b.impactTerm(n, r), 384);
  EXPECT_EQ(b.impactTerm(n, below), 0);
}

}  // namespace
