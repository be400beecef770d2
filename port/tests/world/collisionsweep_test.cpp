// The box tests, checked against values worked out by hand from the
// fixed-point rules (64-bit products, arithmetic shifts, 2^24/x
// reciprocals), including the grazing, start-inside and zero-length cases.
#include "world/collisionsweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "exact_sphere_entry.h"

namespace {

using V3 = Collision::V3;

struct Contact {
  V3 point;
  int32_t t;
};

// A box of one unit from the origin.
const Collision::Aabb kUnitBox{{0, 0, 0}, {4096, 4096, 4096}};

struct RayCase {
  std::string name;
  V3 a, b;
  std::optional<Contact> want;
};

TEST(RayVAabb, EntryPointAndFraction) {
  const std::vector<RayCase> cases = {
      {"through along x", {-4096, 2048, 2048}, {8192, 2048, 2048}, Contact{{-1, 2048, 2048}, 1365}},
      // The reciprocal of a negative difference floors: 2^24 / -12288 -> -1366.
      {"through along -x", {8192, 2048, 2048}, {-4096, 2048, 2048}, Contact{{4094, 2048, 2048}, 1366}},
      {"start inside", {2048, 2048, 2048}, {8192, 2048, 2048}, Contact{{2048, 2048, 2048}, 0}},
      {"zero-length inside", {2048, 2048, 2048}, {2048, 2048, 2048}, Contact{{2048, 2048, 2048}, 0}},
      {"zero-length outside", {-1, 2048, 2048}, {-1, 2048, 2048}, std::nullopt},
      {"end touches the face", {-4096, 2048, 2048}, {0, 2048, 2048}, Contact{{0, 2048, 2048}, 4096}},
      {"ends short", {-8192, 2048, 2048}, {-100, 2048, 2048}, std::nullopt},
      // x changing by 7 counts as parallel: inside the slab it passes, outside it misses.
      {"dx 7 inside the x slab", {100, 2048, -4096}, {107, 2048, 8192}, Contact{{102, 2048, -1}, 1365}},
      {"dx 7 outside the x slab", {-4, 2048, -4096}, {3, 2048, 8192}, std::nullopt},
      {"dx 8 is a real slab", {-4, 2048, -4096}, {4, 2048, 8192}, Contact{{0, 2048, 2048}, 2048}},
      {"passes beside", {-4096, 5000, 2048}, {8192, 5000, 2048}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 point{};
    int32_t t = -1;
    bool hit = rayVAABB(c.a, c.b, kUnitBox, point, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(point, c.want->point) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

TEST(SegVSphere, RootsFollowTheFixedPointFormula) {
  const V3 centre{0, 0, 0};
  struct Case {
    std::string name;
    V3 a, b;
    std::optional<int32_t> t;
  };
  const std::vector<Case> cases = {
      // A four-unit move: e = 12288, q = -32768, D2 = 65536, disc = 2^28,
      // root 16384, t = 16384 * 4096 / 65536 = 1024, where it meets the sphere.
      {"long move", {-8192, 0, 0}, {8192, 0, 0}, 1024},
      {"one-unit move grazes at its end", {-8192, 0, 0}, {-4096, 0, 0}, 4096},
      {"start inside closing in", {-2048, 0, 0}, {2048, 0, 0}, 0},
      {"start inside moving away", {2048, 0, 0}, {6144, 0, 0}, std::nullopt},
      {"moving away outside", {8192, 0, 0}, {12288, 0, 0}, std::nullopt},
      {"zero-length", {-2048, 0, 0}, {-2048, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{1, 1, 1};
    int32_t t = -1;
    bool hit = segVSphere(c.a, c.b, centre, 4096, contact, t);
    ASSERT_EQ(hit, c.t.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(t, *c.t) << c.name;
    EXPECT_EQ(contact, centre) << c.name;
  }
}

TEST(SegVAxisCapsule, SideAndEndCaps) {
  const V3 e0{0, 0, 0}, e1{0, 0, 8192};  // two units up the z axis
  struct Case {
    std::string name;
    V3 a, b;
    std::optional<Contact> want;
  };
  const std::vector<Case> cases = {
      {"side", {-8192, 0, 4096}, {8192, 0, 4096}, Contact{{0, 0, 4096}, 1024}},
      // Half a unit over the top end: e = 13312, q = -32768, D2 = 65536,
      // disc = 201326592, root 14188, t = 18580 * 4096 / 65536.
      {"above the top end: the end sphere", {-8192, 0, 10240}, {8192, 0, 10240}, Contact{{0, 0, 8192}, 1161}},
      {"motion along the axis only", {12288, 0, -8192}, {12288, 0, 8192}, std::nullopt},
      {"moving away", {-8192, 0, 4096}, {-16384, 0, 4096}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{};
    int32_t t = -1;
    bool hit = segVAxisCapsule(2, c.a, c.b, 4096, e0, e1, contact, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

TEST(SweptSphereVAabb, FacesEdgesAndCorners) {
  struct Case {
    std::string name;
    V3 a, b;
    std::optional<Contact> want;
  };
  const std::vector<Case> cases = {
      {"face", {-8192, 2048, 2048}, {8192, 2048, 2048}, Contact{{0, 2048, 2048}, 1792}},
      {"sliding along a face", {-1024, 2048, 2048}, {-1024, 2048, 8192}, std::nullopt},
      {"start inside the box", {2048, 2048, 2048}, {2048, 2048, 8192}, std::nullopt},
      {"zero-length beside a face", {-1000, 2048, 2048}, {-1000, 2048, 2048}, std::nullopt},
      {"edge along z", {-8192, -8192, 2048}, {8192, 8192, 2048}, Contact{{0, 0, 2048}, 1869}},
      // Through the corner: the z line through it is reached first.
      {"corner", {-8192, -8192, -8192}, {8192, 8192, 8192}, Contact{{0, 0, -715}, 1869}},
      {"ends short", {-8192, 2048, 2048}, {-6000, 2048, 2048}, std::nullopt},
      {"rejected on y", {-8192, 6000, 2048}, {8192, 6000, 2048}, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{};
    int32_t t = -1;
    bool hit = sweptSphereVAABB(c.a, c.b, 1024, kUnitBox, contact, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

// Diagonal paths (+x, +y) of a sphere of radius 0.5 over the top edge along
// x of kUnitBox: it enters beside the edge and meets the sphere round the
// edge's end, the corner (1, 0, 1). The path comes closest to the corner at
// corner + (σ, -σ, 0)/√2 + (0, 0, c), ends endAlong beyond that point and is
// lengthUnits long.
TEST(SweptSphereVAabb, EdgeEndMetWhereTheSphereReachesIt) {
  constexpr int32_t r = 2048;
  const V3 corner{4096, 0, 4096};
  struct Row {
    std::string name;
    double lengthUnits, sigma, c, endAlong;
    bool reaches;
  };
  // The path through (1400, 1024) reaches the corner's sphere this far
  // before its closest point.
  const double meets = -std::sqrt(double(r) * r - 1400.0 * 1400 - 1024.0 * 1024);
  const std::vector<Row> rows = {
      {"0.5 units, ending just past where it reaches the corner", 0.5, 1400, 1024, meets + 64, true},
      {"2 units, ending just past where it reaches the corner", 2, 1400, 1024, meets + 64, true},
      {"8 units, ending just past where it reaches the corner", 8, 1400, 1024, meets + 64, true},
      {"40 units, ending just past where it reaches the corner", 40, 1400, 1024, meets + 64, true},
      {"2 units passing 0.056 units clear", 2, 1408, 1792, r, false},
      {"8 units passing 0.056 units clear", 8, 1408, 1792, r, false},
      {"40 units passing 0.056 units clear", 40, 1408, 1792, r, false},
      {"40 units passing 0.053 units clear, lower", 40, 1664, 1536, r, false},
  };
  for (const auto& row : rows) {
    const double s = std::sqrt(0.5);
    const double endX = corner[0] + (row.sigma + row.endAlong) * s, endY = corner[1] + (row.endAlong - row.sigma) * s;
    const double back = row.lengthUnits * 4096 * s;
    const int32_t z = corner[2] + int32_t(row.c);
    const V3 a{int32_t(std::lround(endX - back)), int32_t(std::lround(endY - back)), z};
    const V3 b{int32_t(std::lround(endX)), int32_t(std::lround(endY)), z};
    V3 contact{};
    int32_t t = -1;
    const bool hit = sweptSphereVAABB(a, b, r, kUnitBox, contact, t);
    ASSERT_EQ(hit, row.reaches) << row.name;
    if (!hit) continue;
    EXPECT_EQ(contact, corner) << row.name;
    // The sphere's centre at t lies on the sphere round the corner, within
    // a few fixed units and one step of t.
    const double step = distanceBetween(a, b) / 4096;
    EXPECT_NEAR(distanceBetween(pointAlong(a, b, t), corner), r, step + 4) << row.name;
  }
}

// A box two units on a side around the origin.
Collision::Box cube(int16_t yaw = 0) { return {0, 0, 0, 4096, 4096, 4096, yaw, 0}; }

TEST(SweptSphereVBox, TurnedBoxMapsTheContactBack) {
  // A quarter turn: the long side (own x, 2 units) now lies along world y.
  Collision::Box box{0, 0, 0, 8192, 4096, 4096, 16384, 0};
  V3 contact{};
  int32_t t = -1;
  ASSERT_TRUE(Collision::sweptSphereVBox({0, -16384, 0}, {0, 16384, 0}, 1024, box, contact, t));
  // In the box frame the move runs along own x from -16384 and meets the
  // face grown by 1024 at -9216: t = 7168 * 2^24 / 32768 >> 12 = 896.
  EXPECT_EQ(t, 896);
  EXPECT_EQ(contact, (V3{0, -8192, 0}));
}

TEST(SweptVertVBox, SlabCases) {
  struct Case {
    std::string name;
    Collision::Box box;
    V3 a, b;
    std::optional<Contact> want;
    V3 normal;
  };
  const std::vector<Case> cases = {
      {"min x face", cube(), {-8192, 0, 0}, {8192, 0, 0}, Contact{{-4096, 0, 0}, 1024}, {-4096, 0, 0}},
      {"max x face", cube(), {8192, 0, 0}, {-8192, 0, 0}, Contact{{4096, 0, 0}, 1024}, {4096, 0, 0}},
      // Equal entry on x and y: the earlier axis keeps the face.
      {"equal entry", cube(), {-8192, -8192, 0}, {8192, 8192, 0}, Contact{{-4096, -4096, 0}, 1024}, {-4096, 0, 0}},
      {"0.1 units inside moving in", cube(), {-4096 + 409, 0, 0}, {4096, 0, 0}, Contact{{-3687, 0, 0}, 0},
       {-4096, 0, 0}},
      {"0.2 units inside (819) still counts", cube(), {-4096 + 819, 0, 0}, {4096, 0, 0},
       Contact{{-3277, 0, 0}, 0}, {-4096, 0, 0}},
      {"0.3 units inside", cube(), {-4096 + 1229, 0, 0}, {4096, 0, 0}, std::nullopt, {}},
      {"zero-length just inside a face", cube(), {-3687, 0, 0}, {-3687, 0, 0}, Contact{{-3687, 0, 0}, 0},
       {-4096, 0, 0}},
      {"zero-length outside", cube(), {-8192, 0, 0}, {-8192, 0, 0}, std::nullopt, {}},
      {"inside moving out", cube(), {-3687, 0, 0}, {-8192, 0, 0}, std::nullopt, {}},
      {"ends short", cube(), {-8192, 0, 0}, {-4097, 0, 0}, std::nullopt, {}},
      {"quarter-turned box", {0, 0, 0, 8192, 4096, 4096, 16384, 0}, {0, -16384, 0}, {0, 16384, 0},
       Contact{{0, -8192, 0}, 1024}, {0, -4096, 0}},
  };
  for (const auto& c : cases) {
    V3 point{}, normal{};
    int32_t t = -1;
    bool hit = Collision::sweptVertVBox(c.a, c.b, c.box, point, normal, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(point, c.want->point) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
    EXPECT_EQ(normal, c.normal) << c.name;
  }
}

TEST(SweptCircleVBox, VerticalWindowAndContact) {
  Collision::Box box{0, 0, 4096, 4096, 4096, 4096, 0, 0};  // z from 0 to 2 units
  struct Case {
    std::string name;
    int32_t az;
    std::optional<Contact> want;
  };
  // The body (2 units tall) must overlap the box at its start, and a body
  // standing within 204 of the top is let through.
  const std::vector<Case> cases = {
      {"level", 0, Contact{{-4096, 0, 384}, 768}},
      {"just under the top", 7987, Contact{{-4096, 0, 7987 + 384}, 768}},
      {"within 204 of the top", 7988, std::nullopt},
      {"just above the reach from below", -8191, Contact{{-4096, 0, -8191 + 384}, 768}},
      {"wholly below", -8192, std::nullopt},
  };
  for (const auto& c : cases) {
    V3 contact{};
    int32_t t = -1;
    bool hit = Collision::sweptCircleVBox({-8192, 0, c.az}, {8192, 0, c.az + 2048}, 1024, 8192, box, contact, t);
    ASSERT_EQ(hit, c.want.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.want->point) << c.name;
    EXPECT_EQ(t, c.want->t) << c.name;
  }
}

TEST(SphereVBox, DepthAndNormal) {
  struct Case {
    std::string name;
    Collision::Box box;
    V3 p;
    int32_t r;
    bool hit;
    V3 closest, normal;
    int32_t depth;
  };
  const std::vector<Case> cases = {
      {"centre inside", cube(), {1000, 0, 0}, 2048, true, {1000, 0, 0}, {0, 0, 0}, 2048},
      {"40 fixed units out: no normal", cube(), {4136, 0, 0}, 2048, true, {4096, 0, 0}, {0, 0, 0}, 2008},
      {"41 fixed units out", cube(), {4137, 0, 0}, 2048, true, {4096, 0, 0}, {4095, 0, 0}, 2007},
      {"touching", cube(), {6144, 0, 0}, 2048, true, {4096, 0, 0}, {4096, 0, 0}, 0},
      {"apart", cube(), {6145, 0, 0}, 2048, false, {}, {}, 0},
      {"above the top", cube(), {0, 0, 5120}, 2048, true, {0, 0, 4096}, {0, 0, 4096}, 1024},
      // An eighth turn puts a corner at 5792 on the x axis.
      {"corner of an eighth-turned box", cube(8192), {8192, 0, 0}, 8192, true, {5792, 0, 0}, {4095, 0, 0}, 5792},
  };
  for (const auto& c : cases) {
    V3 closest{}, normal{};
    int32_t depth = -1;
    bool hit = Collision::sphereVBox(c.p, c.r, c.box, closest, normal, depth);
    ASSERT_EQ(hit, c.hit) << c.name;
    if (!hit) continue;
    EXPECT_EQ(closest, c.closest) << c.name;
    EXPECT_EQ(normal, c.normal) << c.name;
    EXPECT_EQ(depth, c.depth) << c.name;
  }
}

TEST(CircleVBox, PushesOnlyFromOutside) {
  Collision::Box box{0, 0, 4096, 4096, 4096, 4096, 0, 0};
  struct Case {
    std::string name;
    V3 p;
    bool hit;
    V3 contact, normal;
    int32_t depth;
  };
  const std::vector<Case> cases = {
      {"centre inside the rectangle", {1000, 0, 0}, false, {}, {}, 0},
      {"beside a face", {5120, 0, 0}, true, {2048, 0, 0}, {4096, 0, 0}, 1024},
      // (1024, 1024) normalised in single precision rounds to 2896.
      {"beside a corner", {5120, 5120, 0}, true, {2648, 2648, 0}, {2896, 2896, 0}, 600},
      {"at the radius", {6144, 0, 0}, false, {}, {}, 0},
      {"standing on the top", {5120, 0, 7988}, false, {}, {}, 0},
  };
  for (const auto& c : cases) {
    V3 contact{}, normal{};
    int32_t depth = -1;
    bool hit = Collision::circleVBox(c.p, 2048, 8192, box, contact, normal, depth);
    ASSERT_EQ(hit, c.hit) << c.name;
    if (!hit) continue;
    EXPECT_EQ(contact, c.contact) << c.name;
    EXPECT_EQ(normal, c.normal) << c.name;
    EXPECT_EQ(depth, c.depth) << c.name;
  }
}

}  // namespace
