// The prop library read from small synthetic prop tables: loading and its
// terminators, placed shapes, rigid-body extents, footprints, lights,
// models, and the shapes that the collision world takes from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pak.h"
#include "testkit/mg_writer.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"
#include "world/props.h"
#include "world/worldmap.h"

using testkit::PropShapeRec;
using testkit::PropTables;

namespace {

// One world unit in fixed point: 3 * U is three units, and a yaw of 16384 is a quarter turn.
constexpr int32_t U = 4096;

// A library loaded from its own game.pak.
struct Library {
  // Writes the tables and models into a game.pak of its own temporary folder, then opens and loads
  // it. A failed open is only an expectation, so the test goes on, and loaded keeps the load's
  // result so that cases can expect a failure.
  explicit Library(const PropTables& tables, const std::vector<testkit::Bytes>& models = {}) {
    testkit::prop_pak(tables, models).write(dir / "game.pak");
    EXPECT_TRUE(pak.open((dir / "game.pak").string()));
    loaded = lib.load(pak);
  }
  // The folder, pak and library are fields, so they live as long as the Library.
  testkit::TempDir dir;
  Pak pak;
  PropLibrary lib;
  bool loaded = false;
};

// Tables with one type, index 0, whose fields other than its shapes keep their defaults.
PropTables oneType(std::vector<PropShapeRec> shapes) {
  PropTables t;
  t.types.push_back({.shapes = std::move(shapes)});
  return t;
}

// A prop placed at x, y, z (fixed point) with the given type and yaw; kind and state are 0.
Collision::Prop at(uint16_t type, int16_t yaw, int32_t x, int32_t y, int32_t z) {
  return {.type = type, .kind = 0, .yaw = yaw, .state = 0, .x = x, .y = y, .z = z};
}

// A model whose bounds run from -halfWidth to +halfWidth across and from 0 up to height, with one
// strip of three vertices. With a height of 6 the radius test below expects 6.
testkit::Bytes postModel(float halfWidth, float height) {
  testkit::MgWriter m;
  m.bounds = {int32_t(-halfWidth * U), int32_t(-halfWidth * U), 0,
              int32_t(halfWidth * U),  int32_t(halfWidth * U),  int32_t(height * U)};
  m.vertices = {{{0, 0, 0}, {0, 0, 32767}, {0, 0}}, {{1, 0, 0}, {0, 0, 32767}, {0, 0}}, {{0, 1, 0}, {0, 0, 32767}, {0, 0}}};
  m.single_strip(3);
  return m.bytes();
}

}  // namespace

TEST(PropLibrary, LoadsTypesUntilTheirTerminatorAndFailsOnBadShapes) {
  struct Case {
    const char* what;
    PropTables tables;
    bool loads;
    size_t types;
  };
  PropTables empty;
  PropTables badKind = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  // The second type's only shape has kind 7. The load fails, but the type read before it is kept.
  badKind.types.push_back({.shapes = {{7, {1, 2, 3}}}});
  // Entries come padded to whole pages, so the cut shape ends the page: 36
  // bytes of the first type, an 8-byte header, 144 boxes and 20 bytes of a
  // 28-byte box make 4096.
  PropTables truncated = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  truncated.types.push_back({});
  for (int i = 0; i < 144; ++i) truncated.types[1].shapes.push_back(PropShapeRec::box(0, 0, 0, U, U, U));
  truncated.types[1].shapes.push_back({1, {1, 2, 3, 4}});
  // The writer's end mark is left out, so nothing follows the cut shape. The assert checks the
  // sum: 36 + 8 + 144 × 28 + 20 = 4096.
  truncated.endShapes = false;
  ASSERT_EQ(truncated.shape_entry().size(), 4096u);
  PropTables two = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  // Each of its fields is checked one by one after the loop.
  two.types.push_back({.model = 9, .brokenModel = 0xFFFE, .behaviour = 2, .shapes = {PropShapeRec::sphere(1, 2, 3, 4)}});
  const Case cases[] = {
      {"list starts with 0xDEADBEEF", empty, false, 0},
      {"kind 7 fails, the type before stays", badKind, false, 1},
      {"shape past the end of the entry", truncated, false, 1},
      {"two types", two, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropTables t = c.tables;
    // Each case adds a light of type 0, so the count of lights shows whether the table after the
    // types was read.
    t.lights.push_back({.type = 0, .radius = U});
    Library l(t);
    EXPECT_EQ(l.loaded, c.loads);
    EXPECT_EQ(l.lib.types.size(), c.types);
    EXPECT_EQ(l.lib.lightDefs.size(), c.loads ? 1u : 0u) << "a failed list reads no lights";
  }

  Library l(two);
  const PropType& t = l.lib.types[1];
  EXPECT_EQ(t.modelId, 9);
  EXPECT_EQ(t.brokenModelId, 0xFFFE);
  EXPECT_EQ(t.behaviour, 2);
  ASSERT_EQ(t.shapes.size(), 1u);
  EXPECT_EQ(t.shapes[0].kind, 3u);
  // The sphere, kind 3, keeps its four values, and the two words after them read as zero.
  EXPECT_EQ(std::vector<int32_t>(t.shapes[0].data, t.shapes[0].data + 6), (std::vector<int32_t>{1, 2, 3, 4, 0, 0}));
}

TEST(PropLibrary, LightAndBehaviourTablesEndAtTheirMarks) {
  PropTables t = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  t.types.push_back(t.types[0]);
  // The writer's own end mark is left out, so the entry of type 0xBEEF ends the table. The type-0
  // light after it is never read.
  t.lights = {{.type = 1, .kind = 3, .dx = 1, .dy = 2, .dz = 3, .radius = 4, .colour = 0x7C1F},
              {.type = 0xBEEF},
              {.type = 0}};
  t.endLights = false;
  t.behaviours = {{.tag = 7, .smashKind = 2, .health = -5, .flag3 = 1, .flag4 = 0, .burns = 1, .upright = 1,
                   .mass = -300, .scaleA = 2048, .scaleB = -4096}};
  Library l(t);
  ASSERT_TRUE(l.loaded);
  ASSERT_EQ(l.lib.lightDefs.size(), 1u);
  const PropLightDef& d = l.lib.lightDefs[0];
  EXPECT_EQ(d.propType, 1);
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.dz, 3);
  EXPECT_EQ(d.radius, 4);
  EXPECT_EQ(d.colour, 0x7C1F);

  ASSERT_EQ(l.lib.behaviours.size(), 1u);
  const PropBehaviour& b = l.lib.behaviours[0];
  EXPECT_EQ(b.tag, 7);
  EXPECT_EQ(b.smashKind, 2);
  EXPECT_EQ(b.health, -5);
  EXPECT_TRUE(b.flag3);
  EXPECT_FALSE(b.flag4);
  EXPECT_TRUE(b.burns);
  EXPECT_TRUE(b.upright);
  EXPECT_EQ(b.mass, -300);
  EXPECT_FLOAT_EQ(b.scaleA, 0.5f);
  EXPECT_FLOAT_EQ(b.scaleB, -1.0f);

  // A light of a type that does not exist ends the table too.
  PropTables unknown = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  // Only type 0 exists, so the light of type 5 ends the table before the third light.
  unknown.lights = {{.type = 0}, {.type = 5}, {.type = 0}};
  EXPECT_EQ(Library(unknown).lib.lightDefs.size(), 1u);
}

TEST(PropToWorld, RoundsTheYawInDoublePrecision) {
  struct Case {
    int16_t yaw;
    int32_t local[3];
    int32_t want[3];
  };
  const Case cases[] = {
      {0, {U, 2 * U, 3 * U}, {U, 2 * U, 3 * U}},
      {16384, {U, 0, 0}, {0, U, 0}},  // a quarter turn
      {-32768, {U, U, 0}, {-U, -U, 0}},
      // 30 degrees: 4096 sin = 2047.88 and 4096 cos = 3547.31; truncation
      // would give 2047.
      {5461, {U, 0, 0}, {3547, 2048, 0}},
      // Arithmetic shift: -1 x 3547 >> 12 is -1.
      {5461, {-1, 0, 0}, {-1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    // The prop stands far from the origin, and subtracting its position leaves only the turned
    // local offset.
    const Collision::Prop prop = at(0, c.yaw, 100 * U, 200 * U, 5 * U);
    int32_t out[3];
    PropToWorld(prop, c.local, out);
    EXPECT_EQ(out[0] - prop.x, c.want[0]);
    EXPECT_EQ(out[1] - prop.y, c.want[1]);
    EXPECT_EQ(out[2] - prop.z, c.want[2]);
  }
}

TEST(PropLibrary, PlacesBoxesCylindersAndSpheres) {
  // Expected: the box is raised by half its height (3U / 2 = 6144) and keeps half of each size.
  // The sphere becomes a cylinder from its bottom: z = 4096 - 2048, height = 2 × 2048.
  Library l(oneType({PropShapeRec::box(0, 0, 0, U, 2 * U, 3 * U), PropShapeRec::cylinder(U, 0, 0, 512, 8192),
                     PropShapeRec::sphere(0, 0, U, 2048)}));
  std::vector<Collision::Box> boxes;
  std::vector<Collision::Cyl> cyls;
  std::vector<Collision::Mesh> meshes;
  l.lib.shapes(at(0, 0, 0, 0, 0), boxes, cyls, meshes);
  ASSERT_EQ(boxes.size(), 1u);
  const Collision::Box& b = boxes[0];
  EXPECT_EQ((std::vector<int32_t>{b.x, b.y, b.z, b.hx, b.hy, b.hz, b.yaw, b.flags}),
            (std::vector<int32_t>{0, 0, 6144, 2048, 4096, 6144, 0, 0}));
  ASSERT_EQ(cyls.size(), 2u);
  EXPECT_EQ((std::vector<int32_t>{cyls[0].x, cyls[0].y, cyls[0].z, cyls[0].radius, cyls[0].height, cyls[0].kind}),
            (std::vector<int32_t>{U, 0, 0, 512, 8192, 0}));
  EXPECT_EQ((std::vector<int32_t>{cyls[1].x, cyls[1].y, cyls[1].z, cyls[1].radius, cyls[1].height, cyls[1].kind}),
            (std::vector<int32_t>{0, 0, 2048, 2048, 4096, 0}));
  EXPECT_TRUE(meshes.empty());

  // Turned a quarter: the cylinder's offset swings onto +y and the box keeps
  // the prop's yaw.
  boxes.clear(), cyls.clear();
  // At a quarter turn the cylinder's offset (U, 0) becomes (0, U), added to the prop at (10U, 0).
  l.lib.shapes(at(0, 16384, 10 * U, 0, 0), boxes, cyls, meshes);
  EXPECT_EQ(boxes[0].yaw, 16384);
  EXPECT_EQ(cyls[0].x, 10 * U);
  EXPECT_EQ(cyls[0].y, U);

  boxes.clear(), cyls.clear();
  // The library has only type 0.
  l.lib.shapes(at(1, 0, 0, 0, 0), boxes, cyls, meshes);
  EXPECT_TRUE(boxes.empty() && cyls.empty()) << "a type out of range has no shapes";
}

TEST(PropLibrary, BuildsAMeshOnlyFromValidTriangles) {
  // Mesh origin (0, 0, U), four points, then the triangle under test. Triangle indices count from
  // 1, so 0 and 5 both fall outside the four points.
  auto square = [](PropShapeRec tri) {
    return oneType({PropShapeRec::meshOrigin(0, 0, U), PropShapeRec::meshPoint(0, 0, 0),
                    PropShapeRec::meshPoint(2 * U, 0, 0), PropShapeRec::meshPoint(2 * U, 3 * U, 0),
                    PropShapeRec::meshPoint(-U, 3 * U, 0), tri});
  };
  std::vector<Collision::Box> boxes;
  std::vector<Collision::Cyl> cyls;
  std::vector<Collision::Mesh> meshes;
  for (const PropShapeRec& bad : {PropShapeRec::meshTriangle(1, 2, 5), PropShapeRec::meshTriangle(0, 1, 2)}) {
    Library l(square(bad));
    // The vectors are not cleared between cases, so meshes stays empty only if neither bad
    // triangle gives a mesh.
    l.lib.shapes(at(0, 0, 0, 0, 0), boxes, cyls, meshes);
    EXPECT_TRUE(meshes.empty());
  }

  Library l(square(PropShapeRec::meshTriangle(1, 2, 3)));
  // Placed at (50U, 60U), the points run from -U to 2U in x and from 0 to 3U in y, so the bounds
  // are 49U..52U and 60U..63U. Triangle (1, 2, 3) is stored as indices 0..2.
  l.lib.shapes(at(0, 0, 50 * U, 60 * U, 0), boxes, cyls, meshes);
  ASSERT_EQ(meshes.size(), 1u);
  const Collision::Mesh& m = meshes[0];
  EXPECT_EQ((std::vector<int32_t>{m.minX, m.minY, m.maxX, m.maxY}),
            (std::vector<int32_t>{49 * U, 60 * U, 52 * U, 63 * U}));
  ASSERT_EQ(m.points.size(), 4u);
  EXPECT_EQ(m.points[0], (Collision::V3{50 * U, 60 * U, U})) << "points sit on the mesh origin";
  ASSERT_EQ(m.tris.size(), 1u);
  EXPECT_EQ(m.tris[0].index[0], 0);
  EXPECT_EQ(m.tris[0].index[2], 2);
  EXPECT_EQ(m.tris[0].normal[2], 4096) << "finished against the points: facing up";
}

TEST(PropLibrary, PhysicsTakesTheFirstShape) {
  struct Case {
    const char* what;
    std::vector<PropShapeRec> shapes;
    bool ok;
    std::vector<int32_t> halfExtentsAndPivot;
  };
  // Half extents are the sizes shifted right by one: 4097 >> 1 = 2048 and 101 >> 1 = 50. The pivot
  // is the shape's position raised by the half height: 3 + 50 = 53, and 3 + (1001 >> 1) = 503. For
  // a sphere the half extents are half its radius each.
  const Case cases[] = {
      {"box", {PropShapeRec::box(1, 2, 3, 4097, 8192, 101)}, true, {2048, 4096, 50, 1, 2, 53}},
      {"cylinder", {PropShapeRec::cylinder(1, 2, 3, 300, 1001)}, true, {300, 300, 500, 1, 2, 503}},
      {"sphere", {PropShapeRec::sphere(0, 0, 4096, 2048)}, true, {1024, 1024, 1024, 0, 0, 4096}},
      {"negative box: shift floors, half truncates", {PropShapeRec::box(0, 0, 0, -3, -3, -3)}, true,
       {-2, -2, -2, 0, 0, -1}},
      {"mesh first", {PropShapeRec::meshPoint(0, 0, 0), PropShapeRec::box(0, 0, 0, U, U, U)}, false, {0, 0, 0, 0, 0, 0}},
      {"no shapes", {}, false, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library l(oneType(c.shapes));
    PropLibrary::Physics p;
    // The 99 makes the expected zeros show that physics clears its output even when it fails.
    p.halfExtents[0] = 99;
    EXPECT_EQ(l.lib.physics(0, p), c.ok);
    EXPECT_EQ((std::vector<int32_t>{p.halfExtents[0], p.halfExtents[1], p.halfExtents[2], p.pivot[0], p.pivot[1],
                                    p.pivot[2]}),
              c.halfExtentsAndPivot);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.shapeOffset[i], p.pivot[i]);
    // Type 1 is out of range in every case.
    EXPECT_FALSE(l.lib.physics(1, p));
  }
}

TEST(PropLibrary, FootprintCoversShapesAndMeshPoints) {
  // Box 5 units out with a 6 x 8 base: radius 5 + 5; top 1 + 2.
  Library box(oneType({PropShapeRec::box(3 * U, 4 * U, U, 6 * U, 8 * U, 2 * U)}));
  float r = -1, h = -1;
  box.lib.footprint(0, &r, &h);
  EXPECT_FLOAT_EQ(r, 10.0f);
  EXPECT_FLOAT_EQ(h, 3.0f);

  // Mesh points count from the current origin; the sphere ignores it.
  Library mesh(oneType({PropShapeRec::meshOrigin(U, 0, U), PropShapeRec::meshPoint(2 * U, 4 * U, 2 * U),
                        PropShapeRec::sphere(0, 0, 0, U)}));
  // The mesh point sits at (3, 4, 3) units from the origin: radius 5, top 3. The unit sphere at
  // the origin reaches neither.
  mesh.lib.footprint(0, &r, &h);
  EXPECT_FLOAT_EQ(r, 5.0f);
  EXPECT_FLOAT_EQ(h, 3.0f);

  // Type 3 does not exist: both outputs are zero.
  mesh.lib.footprint(3, &r, &h);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(h, 0.0f);
}

TEST(PropLibrary, LightsArePlacedWithTheProp) {
  PropTables t = oneType({PropShapeRec::box(0, 0, 0, U, U, U)});
  t.types.push_back(t.types[0]);
  t.lights = {{.type = 0, .kind = 2, .dx = U, .dy = 0, .dz = 5 * U, .radius = U, .colour = 0x001F},
              {.type = 1, .radius = U},
              {.type = 0, .radius = 8192}};
  Library l(t);
  std::vector<WorldLight> out;
  // At a quarter turn the offset (U, 0, 5U) becomes (0, U, 5U), so the light sits at (10U, 21U,
  // 6U). The light of type 1 is skipped.
  l.lib.lights(at(0, 16384, 10 * U, 20 * U, U), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ((std::vector<int32_t>{out[0].x, out[0].y, out[0].z}), (std::vector<int32_t>{10 * U, 21 * U, 6 * U}));
  EXPECT_EQ(out[0].intensity, 3276);  // 0.8 of the radius
  EXPECT_EQ(out[0].colour555, 0x001F);
  EXPECT_EQ(out[0].lightKind, 2);
  EXPECT_EQ(out[1].intensity, 4096) << "6552, capped";
  // A prop of unknown type adds no lights, and out is appended to, not cleared.
  l.lib.lights(at(7, 0, 0, 0, 0), out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(PropLibrary, ModelsAreReadOnceAndBrokenOnesOnlyWhenNamed) {
  PropTables t;
  // Entry junk holds bytes that do not parse as a model; entry post holds postModel.
  const uint16_t post = PropTables::kFirstModelEntry, junk = PropTables::kFirstModelEntry + 1;
  t.types = {{.model = post, .brokenModel = 0xFFFF},
             {.model = post, .brokenModel = 0xFFFE},
             {.model = junk, .brokenModel = post}};
  for (auto& type : t.types) type.shapes = {PropShapeRec::box(0, 0, 0, U, U, U)};
  Library l(t, {postModel(1.5f, 6.0f), testkit::Bytes{'n', 'o', 't', 'M', 'G'}});

  // Types 0 and 1 name the same entry, so both get the one cached pointer.
  Model* m = l.lib.model(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(l.lib.model(1), m) << "one cached model per entry";
  EXPECT_EQ(l.lib.smashedModel(0), m) << "0xFFFF: the normal model";
  EXPECT_EQ(l.lib.smashedModel(1), nullptr) << "0xFFFE: none";
  EXPECT_EQ(l.lib.brokenModel(0), nullptr);
  EXPECT_EQ(l.lib.smashedModel(2), m);
  EXPECT_FLOAT_EQ(l.lib.radius(0), 6.0f);

  // The failed entry stays in the cache as null, and its radius falls back to 1, as does the
  // radius of type -1.
  EXPECT_EQ(l.lib.model(2), nullptr);
  ASSERT_TRUE(l.lib.models.contains(junk));
  EXPECT_EQ(l.lib.models.at(junk), nullptr) << "a model that fails is kept as null";
  EXPECT_FLOAT_EQ(l.lib.radius(2), 1.0f);
  EXPECT_FLOAT_EQ(l.lib.radius(-1), 1.0f);
  EXPECT_EQ(l.lib.model(3), nullptr);
}

// The collision world asks the library for the shapes of each prop of a
// cell it decodes; a prop that stands there blocks a line through it.
TEST(PropLibrary, CollisionCellsTakeThePropsShapes) {
  PropTables t;
  // The behaviours are 0, 1 and -1. The first behaviour's scaleA reads as 1 and the second's as
  // -1.
  t.types = {{.behaviour = 0, .shapes = {PropShapeRec::box(0, 0, 0, 2 * U, 2 * U, 4 * U)}},
             {.behaviour = 1, .shapes = {PropShapeRec::cylinder(0, 0, 0, U, 3 * U)}},
             {.behaviour = -1, .shapes = {PropShapeRec::sphere(0, 0, U, U)}}};
  t.behaviours = {{.scaleA = 4096, .scaleB = 0}, {.scaleA = -1, .scaleB = -1}};
  Library l(t);
  ASSERT_TRUE(l.loaded);

  testkit::WorldCell cell{.cx = 70, .cy = 50};
  cell.boxes.push_back({.x = 40 * U, .y = 40 * U, .z = U, .hx = U, .hy = U, .hz = U});
  // Type 9 does not exist, so that prop gets no shapes.
  cell.props = {{.type = 0, .kind = 0, .x = 10 * U, .y = 10 * U, .z = 0},
                {.type = 0, .kind = 1, .x = 20 * U, .y = 10 * U, .z = 0},
                {.type = 1, .kind = 0, .x = 30 * U, .y = 10 * U, .z = 0},
                {.type = 2, .kind = 0, .x = 30 * U, .y = 30 * U, .z = 0},
                {.type = 9, .kind = 0, .x = 5 * U, .y = 5 * U, .z = 0}};
  Collision world;
  world.data = testkit::world_bin({cell}, 14000);
  world.propLibrary = &l.lib;
  Collision::Cell* c = world.cell(70, 50);
  ASSERT_NE(c, nullptr);
  // The wanted table puts the file's box at index 0, then the boxes of the two type-0 props. Type
  // 1's cylinder and type 2's sphere, turned into a cylinder, fill cyls.
  ASSERT_EQ(c->boxes.size(), 3u) << "the file's box, then the props' boxes";
  ASSERT_EQ(c->cyls.size(), 2u);
  struct Want {
    int32_t firstBox, boxCount, firstCyl, cylCount;
    bool hasPhysics;
  };
  // Only the first prop, type 0 of kind 0, is wanted with physics. The prop of type 9 points past
  // every box and cylinder with counts of 0.
  const Want want[] = {{1, 1, 0, 0, true}, {2, 1, 0, 0, false}, {3, 0, 0, 1, false}, {3, 0, 1, 1, false},
                       {3, 0, 2, 0, false}};
  ASSERT_EQ(c->propShapes.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const auto& ps = c->propShapes[k];
    EXPECT_EQ(ps.firstBox, want[k].firstBox);
    EXPECT_EQ(ps.boxCount, want[k].boxCount);
    EXPECT_EQ(ps.firstCyl, want[k].firstCyl);
    EXPECT_EQ(ps.cylCount, want[k].cylCount);
    EXPECT_EQ(ps.hasPhysics, want[k].hasPhysics);
    EXPECT_TRUE(ps.solid);
  }
  // A box 4U high, raised by half its height.
  EXPECT_EQ(c->boxes[1].z, 2 * U);

  // Cell (70, 50) spans (0..50, 0..50) units. A line at 2 units up runs
  // into the first prop's box at x = 9; once the prop is knocked loose, it
  // passes.
  const Collision::V3 a{5 * U, 10 * U, 2 * U}, b{15 * U, 10 * U, 2 * U};
  Collision::LineHit hit;
  ASSERT_TRUE(world.staticLine(a, b, Collision::kLineBoxes | Collision::kLineNearest, &hit));
  EXPECT_NEAR(hit.point[0], 9 * U, 64);
  EXPECT_EQ(hit.isBox, 1);
  // Prop 0 of cell (70, 50) stops being solid, and the same line then hits nothing.
  world.setPropSolid(70, 50, 0, false);
  EXPECT_FALSE(world.staticLine(a, b, Collision::kLineBoxes | Collision::kLineNearest, &hit));
}

