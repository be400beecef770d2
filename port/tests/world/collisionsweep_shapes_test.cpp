// The cylinder and triangle tests, checked against values worked out by
// hand from the fixed-point rules: the quirks of the cut-down quadratics
// (short moves missed), the dome over a cylinder's top (met where a motion
// of any length reaches it), the let-through at wall tops, and spheres that
// already overlap an edge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exact_sphere_entry.h"
#include "world/collision.h"
#include "world/collisionsweep.h"

namespace {

using V3 = Collision::V3;
// One unit in the fixed-point scale: coordinates and radii count 4096 per unit, and t counts 4096
// for the whole motion, so t = 2048 is halfway from a to b.
constexpr int32_t U = 4096;

// The expected result of a hit: the reported point, the unit normal scaled to 4096, and the
// fraction t along the motion.
struct Contact {
  V3 point;
  V3 normal;
  int32_t t;
};

// One motion from a to b. An empty want means the call must report no hit.
struct SweepCase {
  std::string name;
  V3 a, b;
  std::optional<Contact> want;
};

// A unit-radius cylinder on the origin from height 0 to 2 units.
const Collision::Cyl kCyl{0, 0, 0, U, 2 * U, 0};

// Straight at the axis, the point travels 4 units from -3U and meets x = -U after 2, giving t =
// 2048. Motions of 63 or less are too short to register, even when they cross the wall.
TEST(SweptVertVCylinder, SideStartInsideAndDome) {
  const std::vector<SweepCase> cases = {
      {"side, straight at the axis", {-3 * U, 0, U}, {U, 0, U}, Contact{{-U, 0, U}, {-4096, 0, 0}, 2048}},
      // disc = 201326592, root 14188; t = (34964 << 16) >> 20.
      {"side, off the axis", {-3 * U, 2048, U}, {U, 2048, U}, Contact{{-3548, 2048, U}, {-3547, 2048, 0}, 2185}},
      {"horizontal move of 63 is lost", {-U - 32, 0, U}, {-U + 31, 0, U}, std::nullopt},
      // A = 64² sets bit 12: Aq = 1, q = -65, Cq = 64, disc 4161 -> t = 4096.
      {"horizontal move of 64 counts", {-U - 32, 0, U}, {-U + 32, 0, U}, Contact{{-U + 32, 0, U}, {-4096, 0, 0}, 4096}},
      {"start inside below the top, closing in", {-2048, 0, U}, {0, 0, U}, Contact{{-2048, 0, U}, {-4096, 0, 0}, 0}},
      {"start inside below the top, moving out", {-2048, 0, U}, {-2 * U, 0, U}, std::nullopt},
      {"start inside over the top, inside the dome, closing in",
       {-2048, 0, 2 * U + 2048},
       {0, 0, 2 * U + 1024},
       Contact{{-2048, 0, 2 * U + 2048}, {-2896, 0, 2896}, 0}},
      // The side meets x = -U above the top; the dome (d one unit long):
      // x = 37748736 - 25165824, root 3547, N = 10637312 >> 12.
      {"over the top, onto the dome", {-6144, 0, 10240}, {-2048, 0, 10240}, Contact{{-3547, 0, 10240}, {-3547, 0, 2048}, 2597}},
      {"over the top, passing above the dome", {-6144, 0, 2 * U + U + 1}, {-2048, 0, 2 * U + U + 1}, std::nullopt},
      {"beside the cylinder", {-3 * U, U + 1, U}, {U, U + 1, U}, std::nullopt},
      {"stops short", {-3 * U, 0, U}, {-U - 8, 0, U}, std::nullopt},
      {"straight down over the top", {0, 0, 4 * U}, {0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{}, normal{};
    // Seeded with -1, a value no expected t takes, so a hit that never writes t fails the check.
    int32_t t = -1;
    bool hit = sweptVertVCylinder(c.a, c.b, kCyl, contact, normal, t);
    // ASSERT_EQ ends the whole test on a hit/miss mismatch, so the rows after it are not run. The
    // streamed name identifies the row.
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(normal, c.want->normal) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

TEST(SweptSphereVCylinder, GrowsOnlyTheRadiusAndMeetsTheDome) {
  // The cylinder has half the radius of kCyl, so with a sphere of radius 2048 the grown radius
  // equals kCyl's. The height is not grown, but the dome's radius is, so it peaks at 3U.
  const Collision::Cyl thin{0, 0, 0, 2048, 2 * U, 0};
  const std::vector<SweepCase> cases = {
      // Against radius 0.5 + 0.5 the numbers are those of the point test;
      // the contact moves back by r along the normal.
      {"side", {-3 * U, 0, U}, {U, 0, U}, Contact{{-2048, 0, U}, {-4096, 0, 0}, 2048}},
      {"dome of radius R + r over the top", {-6144, 0, 10240}, {-2048, 0, 10240},
       Contact{{-1773, 0, 9216}, {-3547, 0, 2048}, 2597}},
      {"above the grown dome", {-6144, 0, 3 * U + 1}, {-2048, 0, 3 * U + 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{}, normal{};
    int32_t t = -1;
    // The contact is the centre at t pulled back by r along the normal. In the dome case, -3547 +
    // 3547 * 2048 / 4096 truncates to -1773, and 10240 - 1024 = 9216.
    bool hit = Collision::sweptSphereVCylinder(c.a, c.b, 2048, thin, contact, normal, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(normal, c.want->normal) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

// Motions along x over kCyl's axis: `lengthUnits` long and ending at endX,
// or centred over the axis.
SweepCase endingAt(std::string name, double lengthUnits, int32_t endX, int32_t z) {
  // The length converts to fixed units by truncation toward zero; 0.25 units gives 1024.
  return {std::move(name), {endX - int32_t(lengthUnits * U), 0, z}, {endX, 0, z}, std::nullopt};
}
SweepCase across(std::string name, double lengthUnits, int32_t z) {
  // Half the length each side of the axis; 2 units runs from -4096 to 4096.
  const int32_t half = int32_t(lengthUnits * U) / 2;
  return {std::move(name), {-half, 0, z}, {half, 0, z}, std::nullopt};
}

TEST(SweptVertVCylinder, DomeMetWhereAMotionOfAnyLengthReachesIt) {
  // The dome is a sphere of radius U centred on the middle of the cylinder's top.
  const V3 dome{0, 0, 2 * U};
  // Half a unit over the top the dome begins at x = -sqrt(U² - 2048²) = -3547.2.
  const int32_t low = 2 * U + 2048, reached = -3547 + 64, notYet = -3547 - 64;
  // The dome peaks at 3U; these heights lie 64 below and 64 above that peak.
  const int32_t justInside = 3 * U - 64, justOutside = 3 * U + 64;
  struct Row {
    SweepCase motion;
    bool reaches;
  };
  const std::vector<Row> rows = {
      {endingAt("0.25 units, ending just past the dome", 0.25, reached, low), true},
      {endingAt("0.5 units, ending just past the dome", 0.5, reached, low), true},
      {endingAt("2 units, ending just past the dome", 2, reached, low), true},
      {endingAt("10 units, ending just past the dome", 10, reached, low), true},
      {endingAt("40 units, ending just past the dome", 40, reached, low), true},
      {endingAt("2 units, ending just before the dome", 2, notYet, low), false},
      {endingAt("10 units, ending just before the dome", 10, notYet, low), false},
      {endingAt("40 units, ending just before the dome", 40, notYet, low), false},
      {across("2 units, just inside the dome's height", 2, justInside), true},
      {across("10 units, just inside the dome's height", 10, justInside), true},
      {across("40 units, just inside the dome's height", 40, justInside), true},
      {across("2 units, just above the dome", 2, justOutside), false},
      {across("10 units, just above the dome", 10, justOutside), false},
      {across("40 units, just above the dome", 40, justOutside), false},
      {across("10 units, 4 units above the top", 10, 6 * U), false},
      {across("40 units, 19 units above the top", 40, 21 * U), false},
  };
  for (const auto& [c, reaches] : rows) {
    V3 contact{}, normal{};
    int32_t t = -1;
    const bool hit = sweptVertVCylinder(c.a, c.b, kCyl, contact, normal, t);
    ASSERT_EQ(hit, reaches) << c.name;
    if (!hit) continue;
    // t is the exact entry rounded down, so the contact lies on the dome
    // within one step of t along the motion.
    const double step = distanceBetween(c.a, c.b) / 4096;
    // exactSphereEntry works the entry out in double precision. The reported t may differ from it
    // by at most 2.
    EXPECT_NEAR(t, *exactSphereEntry(c.a, c.b, dome, U), 2) << c.name;
    EXPECT_NEAR(distanceBetween(contact, dome), U, step + 2) << c.name;
  }
}

TEST(SphereVCylinder, OverlapWithoutVerticalGrowth) {
  // Radius 1 from height 0 to 8; the sphere has radius 0.5.
  const Collision::Cyl tall{0, 0, 0, U, 8 * U, 0};
  struct Case {
    std::string name;
    V3 p;
    bool overlap;
  };
  // Sideways the test uses the summed radius 6144 inclusively. Vertically only the cylinder's own
  // span 0 to 8U counts, ends included, so a centre 1 above the top misses even though the sphere
  // reaches the cylinder.
  const std::vector<Case> cases = {
      {"beside the middle", {-5000, 0, 4 * U}, true},
      {"exactly at r + R", {-6144, 0, 4 * U}, true},
      {"just beyond r + R", {-6145, 0, 4 * U}, false},
      {"inside", {0, 0, U}, true},
      {"near the top end, within reach", {-5000, 0, 8 * U - 768}, true},
      {"on the top's height", {0, 0, 8 * U}, true},
      {"near the bottom end", {-5000, 0, 10}, true},
      {"near the top end, out of reach", {-7000, 0, 8 * U - 768}, false},
      {"just above the top, though the sphere reaches it", {0, 0, 8 * U + 1}, false},
      {"just below the base", {0, 0, -1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Collision::sphereVCylinder(c.p, 2048, tall), c.overlap) << c.name;
}

// One triangle of a mesh with its precomputed normals.
struct TriFixture {
  // The vertex array; tri holds indices into it.
  std::vector<V3> points;
  Collision::Tri tri;
  // points is declared before tri, so it is filled before the body runs finishTriangle.
  TriFixture(V3 p0, V3 p1, V3 p2) : points{p0, p1, p2} {
    tri.index[0] = 0, tri.index[1] = 1, tri.index[2] = 2;
    // Computes the face normal and edge normals from the three indexed points; the
    // NormalsAsExpected test checks them.
    Collision::finishTriangle(tri, points);
  }
  // The returned pointers refer to this fixture's members, so they stay valid only while the
  // fixture lives.
  Collision::TriRef ref() const { return {&tri, points.data()}; }
};

// Floor: x, y >= 0, x + y <= 8 units at height 0, facing up; edge normals
// (0, -4096, 0), (2896, 2896, 0), (-4096, 0, 0).
const TriFixture& floorTri() {
  // A function-local static is built once on first use and lives to program exit, so every ref()
  // and TriSweepCase reference to it stays valid.
  static const TriFixture f({0, 0, 0}, {8 * U, 0, 0}, {0, 8 * U, 0});
  return f;
}
// Wall in the plane y = 0 facing -y: 0 <= x <= z <= 8 units.
const TriFixture& wallTri() {
  static const TriFixture w({0, 0, 0}, {8 * U, 0, 8 * U}, {0, 0, 8 * U});
  return w;
}
// Three points on one line: all normals zero.
const TriFixture& flatTri() {
  // The three points are collinear, so finishTriangle leaves every normal zero. Each test expects
  // no hit against this triangle.
  static const TriFixture d({0, 0, 0}, {U, U, 0}, {2 * U, 2 * U, 0});
  return d;
}

// 2896 is 4096/√2 truncated, the scaled length of a unit diagonal.
TEST(TriFixtures, NormalsAsExpected) {
  const Collision::Tri& f = floorTri().tri;
  EXPECT_EQ((V3{f.normal[0], f.normal[1], f.normal[2]}), (V3{0, 0, 4096}));
  EXPECT_EQ((V3{f.edgeNormal[1][0], f.edgeNormal[1][1], f.edgeNormal[1][2]}), (V3{2896, 2896, 0}));
  const Collision::Tri& w = wallTri().tri;
  EXPECT_EQ((V3{w.normal[0], w.normal[1], w.normal[2]}), (V3{0, -4096, 0}));
  EXPECT_EQ((V3{w.edgeNormal[0][0], w.edgeNormal[0][1], w.edgeNormal[0][2]}), (V3{2896, 0, -2896}));
}

struct TriSweepCase {
  std::string name;
  // A reference, which is only sound because the fixtures are static.
  const TriFixture& tri;
  V3 a, b;
  std::optional<Contact> want;
};

TEST(SweptVertVTri, FrontFaceBehindSlackAndWallTops) {
  const int32_t top = 8 * U;
  // A start up to 409 behind the floor still hits at t = 0 while moving further away. A start 819
  // behind does not. A start 410 behind moving sideways misses. A wall crossing 818 below the
  // wall's top edge is let through, while one 819 below hits.
  const std::vector<TriSweepCase> cases = {
      {"down through the floor", floorTri(), {U, U, U}, {U, U, -U}, Contact{{U, U, 0}, {0, 0, 4096}, 2048}},
      {"up from below", floorTri(), {U, U, -U}, {U, U, U}, std::nullopt},
      {"beside the floor", floorTri(), {7 * U, 7 * U, U}, {7 * U, 7 * U, -U}, std::nullopt},
      {"0.05 behind, moving on away", floorTri(), {U, U, -204}, {U, U, -U}, Contact{{U, U, -204}, {0, 0, 4096}, 0}},
      {"0.2 behind, end further behind", floorTri(), {U, U, -819}, {U, U, -U}, std::nullopt},
      {"0.1 behind, moving on away", floorTri(), {U, U, -409}, {U, U, -U}, Contact{{U, U, -409}, {0, 0, 4096}, 0}},
      {"just over 0.1 behind", floorTri(), {U, U, -410}, {U + 100, U, -410}, std::nullopt},
      {"level with the floor", floorTri(), {U, U, 0}, {2 * U, U, 0}, std::nullopt},
      {"into the wall", wallTri(), {U, -U, 4 * U}, {U, U, 4 * U}, Contact{{U, 0, 4 * U}, {0, -4096, 0}, 2048}},
      {"wall top, 818 below it: let through", wallTri(), {U, -U, top - 818}, {U, U, top - 818}, std::nullopt},
      {"wall top, 819 below it: hit", wallTri(), {U, -U, top - 819}, {U, U, top - 819},
       Contact{{U, 0, top - 819}, {0, -4096, 0}, 2048}},
      {"degenerate triangle", flatTri(), {U, U, U}, {U, U, -U}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 point{}, normal{};
    int32_t t = -1;
    bool hit = Collision::sweptVertVTri(c.a, c.b, c.tri.ref(), point, normal, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(point, c.want->point) << c.name;
    EXPECT_EQ(normal, c.want->normal) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

TEST(SweptSphereVTri, FaceEdgeAndOverlapAtTheStart) {
  const std::vector<TriSweepCase> cases = {
      // The leading point drops from 1.5 to -0.5: t = 6144 * 2^32 / 8192 >> 20.
      {"onto the face", floorTri(), {U, U, 2 * U}, {U, U, 0}, Contact{{U, U, 0}, {0, 0, 4096}, 3072}},
      // Beside edge 2 (x = 0): F = (0, U, 0); w = (1024, 0, -8192), s = 8192,
      // perp = 2^20, s -= 1773 -> 6419, t = 6419 * 2^19 >> 20.
      {"onto the edge", floorTri(), {-1024, U, 2 * U}, {-1024, U, 0}, Contact{{0, U, 0}, {-2048, 0, 3547}, 3209}},
      {"already over the edge at the start", floorTri(), {-1024, U, 1024}, {-1024, U, -1024}, std::nullopt},
      {"moving away", floorTri(), {U, U, U}, {U, U, 2 * U}, std::nullopt},
      {"far behind", floorTri(), {U, U, -3 * U}, {U, U, -4 * U}, std::nullopt},
      {"past the edge's reach", floorTri(), {-3 * U, U, 2 * U}, {-3 * U, U, 0}, std::nullopt},
      {"degenerate triangle", flatTri(), {U, U, U}, {U, U, -U}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{}, normal{};
    int32_t t = -1;
    // The contact is the touched point on the triangle, not the centre. The centre at t = 3072 is
    // at z = 2048, exactly r above the face.
    bool hit = Collision::sweptSphereVTri(c.a, c.b, 2048, c.tri.ref(), contact, normal, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(normal, c.want->normal) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

// depth is r minus the centre's distance to the closest point. Beside the edge, 2048 - 1448 = 600,
// and at exactly r it is 0 but still a hit. A centre on or behind the plane gives no hit.
TEST(SphereVTri, FaceEdgeAndPlane) {
  struct Case {
    std::string name;
    const TriFixture& tri;
    V3 p;
    std::optional<Contact> want;  // t holds the depth
  };
  const std::vector<Case> cases = {
      {"over the face", floorTri(), {U, U, 1024}, Contact{{U, U, 0}, {0, 0, 4096}, 1024}},
      // v = (-1024, 0, 1024), L = 1448; normal = v * 2^32 / L >> 20.
      {"beside an edge", floorTri(), {-1024, U, 1024}, Contact{{0, U, 0}, {-2897, 0, 2896}, 600}},
      {"beside a corner, out of reach", floorTri(), {-2048, -2048, 1024}, std::nullopt},
      {"on the plane", floorTri(), {U, U, 0}, std::nullopt},
      {"behind the plane", floorTri(), {U, U, -1024}, std::nullopt},
      {"at exactly r", floorTri(), {U, U, 2048}, Contact{{U, U, 0}, {0, 0, 4096}, 0}},
      {"beyond r", floorTri(), {U, U, 2049}, std::nullopt},
      {"degenerate triangle", flatTri(), {U, U, 1024}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 closest{}, normal{};
    // Seeded with -1 so that a hit which never writes depth fails the check.
    int32_t depth = -1;
    bool hit = Collision::sphereVTri(c.p, 2048, c.tri.ref(), closest, normal, depth);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(closest, c.want->point) << c.name;
    EXPECT_EQ(normal, c.want->normal) << c.name;
    EXPECT_EQ(depth, c.want->t) << c.name;
  }
}

}  // namespace
