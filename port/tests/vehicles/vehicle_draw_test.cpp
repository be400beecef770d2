// The vehicle drawing's pure parts: the model matrix with body sway, bike
// lean, wheelie and scale; the node matrices with doors and hatch turned;
// the strip triangles; the rider's points and axes. Values worked out by
// hand from the single-precision sines of the angles.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/model.h"
#include "testkit/vehicle_mesh_writer.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kEps = 1e-6f;

Vehicle upright(bool bike = false) {
  Vehicle v;
  const int16_t axes[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(axes, axes + 9, v.orient);
  v.halfExt[1] = 9910;
  v.isBike = bike;
  return v;
}

void expectMatrix(const Vehicle& v, const std::array<float, 16>& want) {
  float m[16];
  v.modelMatrix(m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[size_t(i)], kEps) << "element " << i;
}

TEST(VehicleModelMatrix, CarWithoutSwayIsItsPose) {
  Vehicle v = upright();
  const int16_t east[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
  std::copy(east, east + 9, v.orient);
  v.pos[0] = 4096 * 3, v.pos[1] = -2048, v.pos[2] = 1024;
  // Sway values that cancel: 4096 × sway[4] = sway[0] × swayParams[4].
  v.sway[4] = 100, v.sway[0] = 4096, v.swayParams[4] = 100;
  expectMatrix(v, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, -0.5f, 0.25f, 1});
}

TEST(VehicleModelMatrix, CarRollAndNoseDownDip) {
  // A quarter-turn roll: 6434 × 42722864 >> 24 = 16384, cos 0 and sin 1.
  Vehicle v = upright();
  v.sway[4] = 6434;
  expectMatrix(v, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});

  // p = −1000: b = −2547 with cos 3974 and sin −990 (4.12); turned twice,
  // then moved by dy = ((3974 × 9910) >> 12) − 9910 = −296 along the once
  // turned forward axis and dz = (−990 × −9910) >> 12 = 2395 along its up.
  v = upright();
  v.sway[5] = -1000;
  const float c = 3974 / 4096.0f, s = -990 / 4096.0f;
  const float ty = c * -296 / 4096.0f + s * 2395 / 4096.0f;
  const float tz = -s * -296 / 4096.0f + c * 2395 / 4096.0f;
  expectMatrix(v, {1, 0, 0, 0, 0, c * c - s * s, -2 * s * c, 0, 0, 2 * s * c, c * c - s * s, 0, 0, ty, tz, 1});
}

TEST(VehicleModelMatrix, BikeIsScaledAndPivotsAboutItsAxle) {
  Vehicle v = upright(true);
  const float k = 5324 / 4096.0f;
  expectMatrix(v, {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1});

  // Wheelie 1000 on the front axle at 6000: θ = 1000 × 2670179 >> 20 = 2546,
  // cos 3974 and sin 989; moved ((((4096 − 3974) × 6000) >> 12) × 5324) >> 12
  // = 231 along forward and (((6000 × 989) >> 12) × 5324) >> 12 = 1882 up.
  v.bikePitch = 1000;
  v.tyres[0].axleY = 6000;
  v.tyres[1].axleY = -6000;
  const float c = 3974 / 4096.0f, s = 989 / 4096.0f;
  expectMatrix(v, {k, 0, 0, 0, 0, k * c, -k * s, 0, 0, k * s, k * c, 0, 0, (c * 231 + s * 1882) / 4096.0f,
                   (-s * 231 + c * 1882) / 4096.0f, 1});

  // Lean with a foot down: r = lean − footDown rolls; the basis stays unit.
  v = upright(true);
  v.lean = 7000, v.footDown = 566;  // r = 6434: a quarter turn
  float axes[9];
  v.riderRenderBasis(axes);
  const float want[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(axes[i], want[i], kEps) << i;
}

TEST(VehicleModelMatrix, RiderPointsSitOnTheSeat) {
  Vehicle v = upright(true);
  v.pos[0] = 4096, v.pos[1] = 8192, v.pos[2] = 0;
  v.seatPos[0][1] = 4096;
  int upper[3], lower[3];
  v.riderRenderPos(upper, lower);
  // 1.3 × (0, 1, 4915/4096) and 1.3 × (0, 1.875, 0.75), times 4096.
  EXPECT_EQ(std::to_array(upper), (std::array<int, 3>{4096, 8192 + 5324, 6388}));
  EXPECT_EQ(std::to_array(lower), (std::array<int, 3>{4096, 8192 + 9982, 3993}));
}

Model sampleMesh() {
  Model m;
  EXPECT_TRUE(m.parse(testkit::VehicleMesh{}.writer().bytes()));
  return m;
}

TEST(VehicleNodeMatrices, OpenDoorsAndHatchTurnTheirNodes) {
  const Model model = sampleMesh();
  ASSERT_EQ(model.nodes.size(), 2u);
  struct Case {
    const char* what;
    int opening;
    int8_t node;
    uint16_t angle;
    bool detached;
    bool atRear;
    std::array<float, 9> rotation;
  };
  const std::array<float, 9> still = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Case cases[] = {
      {"door 0 at 256: +90 degrees about z", 0, 1, 256, false, false, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {"door 1 at 256 turns the other way", 1, 1, 256, false, false, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"hatch at the rear: +90 degrees about x", 4, 1, 256, false, true, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
      {"hatch at the front turns the other way", 4, 1, 256, false, false, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"angle 0", 0, 1, 0, false, false, still},
      {"node 0", 0, 0, 256, false, false, still},
      {"node past the end", 0, 2, 256, false, false, still},
  };
  for (const Case& c : cases) {
    Vehicle v = upright();
    v.hasDoor[c.opening] = c.node;
    (c.opening == 4 ? v.hatch : v.doors[c.opening]).angle = c.angle;
    v.debris[c.opening].detached = c.detached;
    v.hatchAtRear = c.atRear;
    std::vector<NodeMatrix> nodes;
    v.nodeMatrices(model, nodes);
    ASSERT_EQ(nodes.size(), 2u) << c.what;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(nodes[1].m[i], c.rotation[size_t(i)], kEps) << c.what << " " << i;
    // The hinge stays where the body holds it.
    EXPECT_NEAR(nodes[1].m[9], 1.0f, kEps) << c.what;
    EXPECT_NEAR(nodes[1].m[10], 1.0f, kEps) << c.what;
    EXPECT_NEAR(nodes[1].m[11], 1228 / 4096.0f, kEps) << c.what;  // 0.3 as 20.12
  }
}

TEST(VehicleModelStrips, TrianglesAlternateAndSkipRepeatedPoints) {
  Model m;
  m.vertexScale = 1;
  const int16_t xs[6] = {0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 6; ++i) m.vertices.push_back(ModelVertex{{xs[i], int16_t(i / 2), 0}, {}, {}});
  m.vertices[4].position[0] = 1, m.vertices[4].position[1] = 1;  // vertex 4 repeats vertex 3
  ModelStrip strip{};
  strip.vertexCount = 5, strip.firstVertex = 1;
  std::vector<std::array<uint32_t, 3>> tris;
  VehicleModel_StripTriangles(m, strip, tris);
  // i = 2: (1, 2, 3); i = 3: (2, 4, 3) has 3 and 4 alike; i = 4: (3, 4, 5) too.
  EXPECT_EQ(tris, (std::vector<std::array<uint32_t, 3>>{{1, 2, 3}}));

  m.vertices[4].position[0] = 0, m.vertices[4].position[1] = 2;
  VehicleModel_StripTriangles(m, strip, tris);
  EXPECT_EQ(tris, (std::vector<std::array<uint32_t, 3>>{{1, 2, 3}, {2, 4, 3}, {3, 4, 5}}));

  ModelStrip past = strip;
  past.vertexCount = 6;
  VehicleModel_StripTriangles(m, past, tris);
  EXPECT_TRUE(tris.empty());
}

}  // namespace
