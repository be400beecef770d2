// The segment and neighbourhood queries over synthetic cells: which cells
// a segment visits and in what order, each staticLine mode, the rule that
// every visited cell must block the line, the ground crossing, a shot high
// over a post, the reach and filters of candidates, a sphere swept through
// the boxes around it, and pushing a body out of walls.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exact_sphere_entry.h"
#include "testkit/world_bin_writer.h"
#include "world/collision.h"
#include "world/collisionsweep.h"

namespace {

using testkit::WorldBox;
using testkit::WorldCell;
using V3 = Collision::V3;
using CellList = std::vector<std::pair<int, int>>;

constexpr int32_t U = 4096;
// Cell (70, 50) covers [0, 50) x [0, 50) units.
constexpr int kCx = 70, kCy = 50;

WorldCell cellAt(int cx, int cy) {
  WorldCell c;
  c.cx = cx;
  c.cy = cy;
  c.section_count = 1;  // exists even without shapes
  return c;
}

Collision worldOf(std::vector<WorldCell> cells) {
  for (auto& c : cells) {
    if (!c.boxes.empty() || !c.cyls.empty() || !c.meshes.empty() || c.ground) c.section_count = 12;
  }
  Collision w;
  w.data = testkit::world_bin(cells, 14000);
  return w;
}

// A box one unit deep along x, ten wide along y, from height 0 to 4 units.
WorldBox wall(int xUnits, uint16_t flags = 0, int yUnits = 25) {
  return {xUnits * U, yUnits * U, 2 * U, U, 5 * U, 2 * U, 0, flags};
}

V3 at(double x, double y, double z) { return {int32_t(x * U), int32_t(y * U), int32_t(z * U)}; }

// A hit record full of leftovers, to show that a miss clears it.
Collision::LineHit stale() {
  Collision::LineHit h;
  h.point = {1, 2, 3};
  h.normal = {4, 5, 6};
  h.t = 7;
  h.box = {8, 9, 10, 11, 12, 13, 14, 15};
  h.isBox = 1;
  return h;
}

bool isZero(const Collision::LineHit& h) {
  const Collision::Box& b = h.box;
  return h.point == V3{} && h.normal == V3{} && h.t == 0 && h.isBox == 0 && b.x == 0 && b.y == 0 && b.z == 0 &&
         b.hx == 0 && b.hy == 0 && b.hz == 0 && b.yaw == 0 && b.flags == 0;
}

TEST(CellsNearSegment, ListsTheCellsWithin70UnitsInOrder) {
  struct Case {
    std::string name;
    V3 a, b;
    CellList cells;
  };
  const std::vector<Case> cases = {
      {"within one cell", at(10, 10, 0), at(40, 40, 0), {{70, 50}}},
      {"along a row over two borders", at(25, 25, 0), at(125, 25, 0), {{70, 50}, {71, 50}, {72, 50}}},
      {"diagonal, column then row", at(40, 40, 0), at(60, 60, 0), {{70, 50}, {70, 51}, {71, 50}, {71, 51}}},
      // Centres (25, 125) and (125, 25) lie exactly 50·√2 from the line y = x.
      {"centres at exactly 70.7 units",
       at(1, 1, 0),
       at(149, 149, 0),
       {{70, 50}, {70, 51}, {70, 52}, {71, 50}, {71, 51}, {71, 52}, {72, 50}, {72, 51}, {72, 52}}},
      // Shifted half a unit up: (125, 25) is 71.06 away, (25, 125) 70.36.
      {"one corner cell dropped",
       at(1, 1.5, 0),
       at(149, 149.5, 0),
       {{70, 50}, {70, 51}, {70, 52}, {71, 50}, {71, 51}, {71, 52}, {72, 51}, {72, 52}}},
      {"backwards gives the same order", at(125, 25, 0), at(25, 25, 0), {{70, 50}, {71, 50}, {72, 50}}},
      {"past the west edge of the grid", at(-3510, 25, 0), at(-3440, 25, 0), {{-1, 50}, {0, 50}, {1, 50}}},
      {"a point", at(10, 10, 0), at(10, 10, 5), {{70, 50}}},
  };
  for (const auto& c : cases) {
    CellList list{{9, 9}};
    cellsNearSegment(c.a, c.b, list);
    EXPECT_EQ(list, c.cells) << c.name;
  }
}

// Row 50 along x: cell 70 with two walls, 71 with a skipped wall (flag
// 0x0004) before a plain one, 72 with one wall; a segment from x 10 to 140
// at y 25, height 2 meets them at x 19, 39, 59, 79, 109.
Collision corridor() {
  WorldCell c70 = cellAt(70, 50), c71 = cellAt(71, 50), c72 = cellAt(72, 50);
  c70.boxes = {wall(20), wall(40)};
  c71.boxes = {wall(60, Collision::kBoxSkipLine), wall(80)};
  c72.boxes = {wall(110)};
  return worldOf({c70, c71, c72});
}

const V3 kFrom = at(10, 25, 2), kTo = at(140, 25, 2);

// t of the face at x units: trunc(4096 * (x - 10) / 130).
int32_t faceT(int x) { return int32_t(4096.0 * (x - 10) / 130.0); }

struct LineCase {
  std::string name;
  uint32_t flags;
  std::optional<int> faceX;  // x of the box face hit
};

TEST(StaticLine, ModesOverTheCorridor) {
  Collision w = corridor();
  const std::vector<LineCase> cases = {
      {"first box in visiting order (last cell first)", Collision::kLineFirst | Collision::kLineBoxes, 109},
      {"nearest", Collision::kLineNearest | Collision::kLineBoxes, 19},
      {"last in visiting order", Collision::kLineBoxes, 39},
      {"nearest wins over first", Collision::kLineNearest | Collision::kLineFirst | Collision::kLineBoxes, 19},
      {"no box kinds asked for", Collision::kLineFirst | Collision::kLineCyls | Collision::kLineTris, std::nullopt},
  };
  for (const auto& c : cases) {
    Collision::LineHit hit = stale();
    bool found = w.staticLine(kFrom, kTo, c.flags, &hit);
    ASSERT_EQ(found, c.faceX.has_value()) << c.name;
    if (!found) {
      EXPECT_TRUE(isZero(hit)) << c.name;
      continue;
    }
    EXPECT_EQ(hit.point, at(*c.faceX, 25, 2)) << c.name;
    EXPECT_EQ(hit.normal, (V3{-4096, 0, 0})) << c.name;
    EXPECT_EQ(hit.t, faceT(*c.faceX)) << c.name;
    EXPECT_EQ(hit.isBox, 1) << c.name;
    EXPECT_EQ(hit.box.x, (*c.faceX + 1) * U) << c.name;
    EXPECT_EQ(hit.box.hy, 5 * U) << c.name;
  }
  EXPECT_TRUE(w.staticLine(kFrom, kTo, Collision::kLineBoxes, nullptr));
}

TEST(StaticLine, SkippedBoxesAndOneCellSegments) {
  Collision w = corridor();
  Collision::LineHit hit;
  // Within cell 71 only.
  const V3 a = at(52, 25, 2), b = at(98, 25, 2);
  ASSERT_TRUE(w.staticLine(a, b, Collision::kLineFirst | Collision::kLineBoxes, &hit));
  EXPECT_EQ(hit.point[0], 59 * U);
  ASSERT_TRUE(w.staticLine(a, b, Collision::kLineFirst | Collision::kLineBoxes | Collision::kLineSkipFlagged, &hit));
  EXPECT_EQ(hit.point[0], 79 * U);

  // A box of cell 71 that reaches 5 units back over the border into cell 70
  // is not seen by a segment that stays in cell 70.
  WorldCell c70 = cellAt(70, 50), c71 = cellAt(71, 50);
  c71.boxes = {{51 * U, 25 * U, 2 * U, 6 * U, 5 * U, 2 * U, 0, 0}};
  Collision over = worldOf({c70, c71});
  EXPECT_FALSE(over.staticLine(at(40, 25, 2), at(49, 25, 2), Collision::kLineBoxes, &hit));
  EXPECT_FALSE(over.lineHitsBoxes(at(40, 25, 2), at(49, 25, 2), false));
  EXPECT_TRUE(over.staticLine(at(40, 25, 2), at(51, 25, 2), Collision::kLineBoxes, &hit));
  EXPECT_EQ(hit.point[0], 45 * U);
}

TEST(StaticLine, SegmentsOverTheGridEdges) {
  // Walls in columns 0 and 1 (faces at x -3481 and -3446) and in columns
  // 138 and 139 (faces at 3444 and 3479), row 50.
  WorldCell c0 = cellAt(0, 50), c1 = cellAt(1, 50), c138 = cellAt(138, 50), c139 = cellAt(139, 50);
  c0.boxes = {wall(-3480)};
  c1.boxes = {wall(-3445)};
  c138.boxes = {wall(3445)};
  c139.boxes = {wall(3480)};
  Collision w = worldOf({c0, c1, c138, c139});
  struct Case {
    std::string name;
    double fromX, toX;
    uint32_t flags;
    int faceX;
  };
  const uint32_t first = Collision::kLineFirst | Collision::kLineBoxes;
  const uint32_t nearest = Collision::kLineNearest | Collision::kLineBoxes;
  const std::vector<Case> cases = {
      {"west, first: column 1 is listed last", -3510, -3440, first, -3446},
      {"west, nearest", -3510, -3440, nearest, -3481},
      {"east, first: column 140 is skipped", 3440, 3510, first, 3479},
      {"east, nearest", 3440, 3510, nearest, 3444},
  };
  for (const auto& c : cases) {
    Collision::LineHit hit;
    ASSERT_TRUE(w.staticLine(at(c.fromX, 25, 2), at(c.toX, 25, 2), c.flags, &hit)) << c.name;
    EXPECT_EQ(hit.point, at(c.faceX, 25, 2)) << c.name;
  }
  EXPECT_TRUE(w.lineHitsBoxes(at(3470, 25, 2), at(3600, 25, 2), false));
}

TEST(StaticLine, EqualTimesKeepTheFirstVisited) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {wall(20, Collision::kBoxVehiclePasses), wall(20, 0, 24)};  // same face x = 19
  Collision w = worldOf({c});
  Collision::LineHit hit;
  ASSERT_TRUE(w.staticLine(at(10, 25, 2), at(30, 25, 2), Collision::kLineNearest | 0xF00, &hit));
  EXPECT_EQ(hit.box.flags, Collision::kBoxVehiclePasses);
  EXPECT_EQ(hit.t, 1843);  // trunc(4096 * 9 / 20)
  ASSERT_TRUE(w.staticLine(at(10, 25, 2), at(30, 25, 2), Collision::kLineBoxes, &hit));
  EXPECT_EQ(hit.box.y, 24 * U);  // the last hit replaces it
}

TEST(StaticLine, EveryVisitedCellMustBlock) {
  const uint32_t rule = Collision::kLineNeedsBox | Collision::kLineBoxes;
  // Cell 72 exists without boxes: the query ends there, first.
  WorldCell c70 = cellAt(70, 50), c71 = cellAt(71, 50), c72 = cellAt(72, 50);
  c70.boxes = {wall(20)};
  c71.boxes = {wall(80)};
  Collision emptyLast = worldOf({c70, c71, c72});
  Collision::LineHit hit;
  EXPECT_FALSE(emptyLast.staticLine(kFrom, kTo, rule, &hit));
  EXPECT_FALSE(emptyLast.staticLine(kFrom, kTo, rule | Collision::kLineFirst, &hit));

  // Without cell 72 in the file it is skipped, and the walls count.
  Collision noLast = worldOf({c70, c71});
  ASSERT_TRUE(noLast.staticLine(kFrom, kTo, rule, &hit));
  EXPECT_EQ(hit.point[0], 19 * U);

  // A cell whose only box on the line carries 0x0002 does not block.
  WorldCell c72flagged = c72;
  c72flagged.boxes = {wall(110, Collision::kBoxSkipSome)};
  Collision flagged = worldOf({c70, c71, c72flagged});
  EXPECT_FALSE(flagged.staticLine(kFrom, kTo, rule, &hit));
  // Without the rule the flagged box is an ordinary hit.
  ASSERT_TRUE(flagged.staticLine(kFrom, kTo, Collision::kLineFirst | Collision::kLineBoxes, &hit));
  EXPECT_EQ(hit.point[0], 109 * U);

  // Cell 72 blocks, cell 71 does not: what was found so far stands, except
  // in nearest mode.
  WorldCell c71empty = cellAt(71, 50);
  WorldCell c72wall = cellAt(72, 50);
  c72wall.boxes = {wall(110)};
  Collision middle = worldOf({c70, c71empty, c72wall});
  ASSERT_TRUE(middle.staticLine(kFrom, kTo, rule, &hit));
  EXPECT_EQ(hit.point[0], 109 * U);
  hit = stale();
  EXPECT_FALSE(middle.staticLine(kFrom, kTo, rule | Collision::kLineNearest, &hit));
  EXPECT_TRUE(isZero(hit));
  ASSERT_TRUE(middle.staticLine(kFrom, kTo, rule | Collision::kLineFirst, &hit));
  EXPECT_EQ(hit.point[0], 109 * U);
}

TEST(StaticLine, GroundWhereTheSegmentCrossesHeightZero) {
  WorldCell dry = cellAt(kCx, kCy);
  dry.ground = testkit::world_ground(1);
  WorldCell bare = cellAt(kCx + 1, kCy);  // no ground codes: status 2
  Collision w = worldOf({dry, bare});
  Collision::LineHit hit;
  const uint32_t ground = Collision::kLineFirst | Collision::kLineGround;
  // From 2 units up to 2 down: f = 8192 * -4096 / -16384 = 2048, x = 20.
  ASSERT_TRUE(w.staticLine(at(10, 25, 2), at(30, 25, -2), ground, &hit));
  EXPECT_EQ(hit.point, at(20, 25, 0));
  EXPECT_EQ(hit.normal, (V3{0, 0, 4096}));
  EXPECT_EQ(hit.t, 2048);
  EXPECT_EQ(hit.isBox, 1);
  const Collision::Box& g = hit.box;
  EXPECT_EQ((std::vector<int32_t>{g.x, g.y, g.z, g.hx, g.hy, g.hz, g.yaw, g.flags}),
            (std::vector<int32_t>{20 * U, 25 * U, -2048, 409600, 409600, 2048, 0, Collision::kBoxGround}));

  EXPECT_FALSE(w.staticLine(at(10, 25, 2), at(30, 25, 0.5), ground, &hit)) << "stays above 0";
  EXPECT_FALSE(w.staticLine(at(10, 25, 0), at(30, 25, 2), ground, &hit)) << "0 counts as above";
  EXPECT_FALSE(w.staticLine(at(10, 25, 2), at(30, 25, -2), Collision::kLineFirst | Collision::kLineBoxes, &hit));
  EXPECT_FALSE(w.staticLine(at(60, 25, 2), at(80, 25, -2), ground, &hit)) << "no solid ground there";
}

TEST(StaticLine, CylinderAndTriangleHitsCarryNoBox) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {wall(40)};
  c.cyls = {{18 * U, 25 * U, 0, U, 4 * U, 0}};
  // A floor at height 1 over x, y in [30, 38].
  c.meshes.push_back({30 * U, 20 * U, 38 * U, 28 * U,
                      {{30 * U, 20 * U, U}, {38 * U, 20 * U, U}, {30 * U, 28 * U, U}},
                      {{0, 1, 2}}});
  Collision w = worldOf({c});
  Collision::LineHit hit;
  // d two units long: Aq = 16384, q = -16384, Cq = 12288, root 8192, t = 2048.
  ASSERT_TRUE(w.staticLine(at(16, 25, 2), at(18, 25, 2), Collision::kLineNearest | 0xF00, &hit));
  EXPECT_EQ(hit.point, at(17, 25, 2));
  EXPECT_EQ(hit.normal, (V3{-4096, 0, 0}));
  EXPECT_EQ(hit.t, 2048);
  EXPECT_EQ(hit.isBox, 0);
  Collision::Box zero{};
  EXPECT_EQ(std::memcmp(&hit.box, &zero, sizeof zero), 0);

  ASSERT_TRUE(w.staticLine(at(31, 21, 3), at(31, 21, -1), Collision::kLineFirst | Collision::kLineTris, &hit));
  EXPECT_EQ(hit.point, at(31, 21, 1));
  EXPECT_EQ(hit.normal, (V3{0, 0, 4096}));
  EXPECT_EQ(hit.t, 2048);
  EXPECT_EQ(hit.isBox, 0);
  EXPECT_EQ(std::memcmp(&hit.box, &zero, sizeof zero), 0);
  EXPECT_FALSE(w.staticLine(at(31, 21, 3), at(31, 21, -1), Collision::kLineFirst | Collision::kLineCyls, &hit));
}

TEST(StaticLine, AShotHighOverAShortPostReachesItsTarget) {
  WorldCell c = cellAt(kCx, kCy);
  c.cyls = {{25 * U, 25 * U, 0, U / 4, U, 0}};  // a quarter unit thick, one unit high
  Collision w = worldOf({c});
  const uint32_t shot = Collision::kLineNearest | Collision::kLineSkipFlagged | Collision::kLineGround |
                        Collision::kLineCyls | Collision::kLineBoxes;
  Collision::LineHit hit = stale();
  EXPECT_FALSE(w.staticLine(at(5, 25, 11), at(45, 25, 11), shot, &hit)) << "10 units over the post's top";
  EXPECT_TRUE(isZero(hit));
  // A tenth of a unit over the top the shot meets the dome over it, within
  // one step of t (a hundredth of a unit on this shot).
  ASSERT_TRUE(w.staticLine(at(5, 25, 1.1), at(45, 25, 1.1), shot, &hit));
  EXPECT_NEAR(distanceBetween(hit.point, at(25, 25, 1)), U / 4, 40 + 2);
}

TEST(LineHitsBoxes, SkipsFlaggedBoxesAndTurnsWithTheBox) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {wall(20, Collision::kBoxSkipSome),
             // Four units along its own x, turned a quarter: along world y.
             {40 * U, 25 * U, 2 * U, 4 * U, U / 2, 2 * U, 16384, 0}};
  Collision w = worldOf({c});
  EXPECT_TRUE(w.lineHitsBoxes(at(10, 25, 2), at(30, 25, 2), false));
  EXPECT_FALSE(w.lineHitsBoxes(at(10, 25, 2), at(30, 25, 2), true));
  EXPECT_TRUE(w.lineHitsBoxes(at(35, 28, 2), at(45, 28, 2), true)) << "3 units off the centre, within the turned box";
  EXPECT_FALSE(w.lineHitsBoxes(at(35, 30, 2), at(45, 30, 2), true));
  EXPECT_FALSE(w.lineHitsBoxes(at(10, 25, 5), at(45, 25, 5), false)) << "over the tops";
}

// Boxes 30 units long in cells 68, 70 and 72 of row 50, those of 68 and 72
// 76 units from the point (25, 25) of cell 70; 69 and 71 are empty.
Collision boxRow() {
  std::vector<WorldCell> cells;
  for (auto [cx, x] : std::vector<std::pair<int, int>>{{68, -51}, {69, 0}, {70, 25}, {71, 0}, {72, 101}}) {
    WorldCell c = cellAt(cx, 50);
    if (x) c.boxes = {{x * U, 25 * U, 0, 30 * U, U, U, 0, 0}};
    cells.push_back(c);
  }
  return worldOf(cells);
}

std::vector<int32_t> boxXs(const Collision::Candidates& out) {
  std::vector<int32_t> xs;
  for (const auto* b : out.boxes) xs.push_back(b->x / U);
  return xs;
}

TEST(Candidates, ReachInCellsAndGridEdges) {
  Collision w = boxRow();
  Collision::Candidates out;
  const V3 p = at(25, 25, 0);
  // 50 units reach one cell around; the boxes of columns 68 and 72 are 76
  // units away, within reach + half extent once their cells are visited.
  w.candidates(p, 204800, false, out, true);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{25}));
  w.candidates(p, 204801, false, out, true);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{-51, 25, 101}));

  // Columns 137 to 139 and 0 to 2: the edges clamp the block.
  std::vector<WorldCell> edge;
  for (int cx : {0, 1, 2, 137, 138, 139}) {
    WorldCell c = cellAt(cx, 50);
    c.boxes = {{(cx * 50 - 3475) * U, 25 * U, 0, U, U, U, 0, 0}};
    edge.push_back(c);
  }
  Collision e = worldOf(edge);
  e.candidates(at(3475, 25, 0), 204800, false, out, true);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{3425, 3475}));
  e.candidates(at(-3475, 25, 0), 204800, false, out, true);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{-3475, -3425}));
  // Columns 138, 139, 0 and 1, rows 49 to 51 (the rows outside the file
  // are remembered as failed); nothing past the edges.
  EXPECT_EQ(e.cells.size(), 12u);
}

TEST(Candidates, AcceptanceOfEachShape) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {
      {30 * U, 25 * U, 0, U, U, U, 0, 0},       // dx 5 <= 4 + 1: taken
      {25 * U, 31 * U, 0, U, U, U, 0, 0},       // dy 6 > 4 + 1: left
      {30 * U, 28 * U, 0, U, U, U, 100, 0},     // turned: 25 + 9 = 34 < 36: taken
      {31 * U, 28 * U, 0, U, U, U, 100, 0},     // turned: 36 + 9 = 45 >= 36: left
  };
  c.cyls = {
      {28 * U, 25 * U, 0, U, U, 0},  // 3 < 5: taken
      {30 * U, 25 * U, 0, U, U, 0},  // 5 < 5: left
  };
  // A mesh whose rectangle grown by 4 just holds p, with a near and a far
  // triangle, and one whose index is out of range.
  testkit::WorldMesh near{29 * U, 29 * U, 33 * U, 33 * U,
                          {{29 * U, 29 * U, 0}, {30 * U, 29 * U, 0}, {29 * U, 30 * U, 0},
                           {33 * U, 33 * U, 0}, {34 * U, 33 * U, 0}, {33 * U, 34 * U, 0}},
                          {{0, 1, 2}, {3, 4, 5}, {0, 1, 9}}};
  // A triangle right at p in a mesh whose rectangle does not hold p.
  testkit::WorldMesh away{30 * U, 30 * U, 33 * U, 33 * U, {{25 * U, 25 * U, 0}, {26 * U, 25 * U, 0}, {25 * U, 26 * U, 0}},
                          {{0, 1, 2}}};
  c.meshes = {near, away};
  Collision w = worldOf({c});
  Collision::Candidates out;
  const V3 p = at(25, 25, 0);
  w.candidates(p, 4 * U, false, out, true);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{30, 30}));
  ASSERT_EQ(out.cyls.size(), 1u);
  EXPECT_EQ(out.cyls[0]->x, 28 * U);
  // Near triangle: centroid 4 units + 1365 from p on x and y, radius 2:
  // 2 * 17749² = 630054002 against (8192 + 16384)² = 603979776.
  EXPECT_TRUE(out.tris.empty());
  w.candidates(p, 4 * U + U / 4, false, out, true);
  ASSERT_EQ(out.tris.size(), 1u);
  const Collision::Cell* cell = w.cell(kCx, kCy);
  EXPECT_EQ(out.tris[0].tri, &cell->meshes[0].tris[0]);
  EXPECT_EQ(out.tris[0].points, cell->meshes[0].points.data());
}

TEST(Candidates, LoosePropsAndTheGroundBox) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {{26 * U, 25 * U, 0, U, U, U, 0, 0}, {27 * U, 25 * U, 0, U, U, U, 0, 0}};
  c.cyls = {{26 * U, 26 * U, 0, U, U, 0}};
  c.props = {{0, 0, 0, 0, 27 * U, 25 * U, 0}, {1, 0, 0, 0, 26 * U, 26 * U, 0}};
  c.ground = testkit::world_ground(2);
  Collision w = worldOf({c});
  Collision::Cell* cell = w.cell(kCx, kCy);
  ASSERT_NE(cell, nullptr);
  // The prop library would have appended these: a breakable sign's box
  // (box 1) and a bollard's cylinder that stays put.
  cell->propShapes[0] = {1, 1, 0, 0, 0, 0, {}, {}, true, true};
  cell->propShapes[1] = {2, 0, 0, 1, 0, 0, {}, {}, true, false};

  Collision::Candidates out;
  const V3 p = at(25, 25, 3);
  w.candidates(p, U, false, out, false);
  EXPECT_EQ(boxXs(out), (std::vector<int32_t>{26}));
  EXPECT_EQ(out.cyls.size(), 1u);
  w.candidates(p, U, true, out, true);
  ASSERT_EQ(out.boxes.size(), 3u);
  EXPECT_EQ(out.boxes[2], &out.ground);
  const Collision::Box& g = out.ground;
  // Ground code 2 puts the surface 2.5 units down.
  EXPECT_EQ((std::vector<int32_t>{g.x, g.y, g.z, g.hx, g.hy, g.hz, g.yaw, g.flags}),
            (std::vector<int32_t>{25 * U, 25 * U, -10240 - 2048, 409600, 409600, 2048, 0, Collision::kBoxGround}));

  // The lists are emptied, not freed.
  const size_t capacity = out.boxes.capacity();
  w.candidates(at(-1000, 25, 0), U, false, out, true);
  EXPECT_TRUE(out.boxes.empty());
  EXPECT_EQ(out.boxes.capacity(), capacity);
}

TEST(SweptSphereHitsBoxes, EarliestBoxAndTheGround) {
  WorldCell c70 = cellAt(70, 50), c71 = cellAt(71, 50);
  c70.boxes = {wall(20), wall(18, 0, 40)};
  c70.ground = testkit::world_ground(1);
  c71.boxes = {wall(51, 0, 40)};  // next cell, 2 units beyond the border
  Collision w = worldOf({c70, c71});
  V3 contact{}, normal{};
  // Grown face at 19 - 0.5: t = 14336 * 1024 >> 12 = 3584; the contact
  // moves back onto the face.
  ASSERT_TRUE(w.sweptSphereHitsBoxes(at(15, 25, 2), at(19, 25, 2), 2048, contact, normal));
  EXPECT_EQ(contact, at(19, 25, 2));
  EXPECT_EQ(normal, (V3{-4096, 0, 0}));

  // Falling onto dry ground: the made-up box's top is 0, the grown top
  // 2048; t = 2049 (the reciprocal of -12288 floors to -1366).
  ASSERT_TRUE(w.sweptSphereHitsBoxes(at(25, 25, 2), at(25, 25, -1), 2048, contact, normal));
  EXPECT_EQ(contact, (V3{25 * U, 25 * U, -3}));
  EXPECT_EQ(normal, (V3{0, 0, 4096}));

  // The box of the next cell is within the reach (0.5 + 5 units) of a move
  // across the border. inv = 819: t = 18432 * 819 >> 12 = 3685, the entry
  // 202745, the contact 2048 further on.
  ASSERT_TRUE(w.sweptSphereHitsBoxes(at(45, 40, 2), at(50, 40, 2), 2048, contact, normal));
  EXPECT_EQ(contact, (V3{204793, 40 * U, 2 * U}));
  EXPECT_EQ(normal, (V3{-4096, 0, 0}));
  EXPECT_FALSE(w.sweptSphereHitsBoxes(at(45, 40, 2), at(46, 40, 2), 2048, contact, normal));
}

TEST(MeshNear, OnlyTheCellOfThePoint) {
  WorldCell c70 = cellAt(70, 50), c71 = cellAt(71, 50);
  c70.meshes.push_back({10 * U, 10 * U, 20 * U, 20 * U, {{10 * U, 10 * U, 0}}, {}});
  c71.meshes.push_back({49 * U, 10 * U, 60 * U, 20 * U, {{50 * U, 10 * U, 0}}, {}});
  Collision w = worldOf({c70, c71});
  struct Case {
    V3 p;
    int32_t dist;
    bool near;
  };
  const std::vector<Case> cases = {
      {at(15, 15, 0), 0, true},       {at(22, 15, 0), 2 * U, true},     {at(22, 15, 0), 2 * U - 1, false},
      {at(5, 5, 0), 5 * U, true},     {at(49.5, 15, 0), 0, false},      {at(-3600, 0, 0), 100 * U, false},
  };
  for (const auto& c : cases) EXPECT_EQ(w.meshNear(c.p, c.dist), c.near) << c.p[0] << " " << c.dist;
}

TEST(PushOut, BoxesCylindersAndSteepTriangles) {
  WorldCell c = cellAt(kCx, kCy);
  c.boxes = {{10 * U, 25 * U, 2 * U, U, 5 * U, 2 * U, 0, 0}};  // x 9..11, z 0..4
  c.cyls = {{25 * U, 40 * U, 0, U, 4 * U, 0}};
  // A wall in the plane x = 40 facing +x, and a floor that never pushes.
  c.meshes.push_back({39 * U, 0, 41 * U, 50 * U,
                      {{40 * U, 0, 0}, {40 * U, 50 * U, 0}, {40 * U, 0, 50 * U},
                       {39 * U, 0, U}, {41 * U, 0, U}, {39 * U, 2 * U, U}},
                      {{0, 1, 2}, {3, 4, 5}}});
  Collision w = worldOf({c});
  struct Case {
    std::string name;
    float x, y, z;
    float wantX, wantY;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"box, from outside", 8.5f, 25, 0, 8, 25, true},
      {"box, from inside through the nearer side", 9.5f, 25, 0, 8, 25, true},
      {"box, standing on its top", 8.5f, 25, 4 - 0.03f, 8.5f, 25, false},
      {"cylinder", 26.5f, 40, 0, 27, 40, true},
      {"cylinder, on its axis", 25, 40, 0, 27, 40, true},
      {"cylinder, above it", 26.5f, 40, 4, 26.5f, 40, false},
      {"wall, in front", 40.5f, 10, 0, 41, 10, true},
      {"wall, behind", 39.5f, 10, 0, 39, 10, true},
      {"beyond the wall, over a floor triangle", 41.5f, 0.5f, 0, 41.5f, 0.5f, false},
      {"nothing near", 20, 10, 0, 20, 10, false},
  };
  for (const auto& k : cases) {
    float x = k.x, y = k.y;
    EXPECT_EQ(w.pushOut(x, y, k.z, 1, 2), k.moved) << k.name;
    EXPECT_EQ(x, k.wantX) << k.name;
    EXPECT_EQ(y, k.wantY) << k.name;
  }
}

}  // namespace
