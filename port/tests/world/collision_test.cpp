// The collision world: world.bin through the archive, the lazy cell store
// with its refusals, the section parser on malformed input, the triangle
// precomputation, the ground query and prop solidity.
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_samples.h"
#include "testkit/world_bin_writer.h"

namespace {

using testkit::WorldCell;
using V3 = Collision::V3;

// Cell (70, 50) covers [0, 50) x [0, 50) units.
constexpr int kCx = 70, kCy = 50;
// One unit is 4096 fixed-point steps, so a cell 50 units wide spans 204800 steps and 50 * U - 1 is
// the last step inside cell 70.
constexpr int32_t U = 4096;

// Builds a world straight from bytes made by the test writer, without an archive. indexWords goes
// to the writer unchanged, and several tests pass 14000: one word for each cell of the 140 by 100
// grid, whose key is cx * 100 + cy.
Collision worldOf(const std::vector<WorldCell>& cells, size_t indexWords = 0) {
  Collision c;
  c.data = testkit::world_bin(cells, indexWords);
  return c;
}

// Defaults to cell (70, 50) and leaves section_count at the WorldCell default, so tests set it
// themselves where it matters.
WorldCell cellAt(int cx = kCx, int cy = kCy) {
  WorldCell c;
  c.cx = cx;
  c.cy = cy;
  return c;
}

// Word key of the index sits at byte key * 4 of the file. memcpy works in host byte order, so a
// word read by indexWord and written back here lands unchanged, and a test can damage one cell's
// entry in place.
void setIndexWord(Collision& c, int key, uint32_t word) { std::memcpy(c.data.data() + key * 4, &word, 4); }
uint32_t indexWord(const Collision& c, int key) {
  uint32_t w;
  std::memcpy(&w, c.data.data() + key * 4, 4);
  return w;
}

// The bytes handed to the folder must come back as c.data exactly. The cell must then decode from
// them just as it does from a world built in memory.
TEST(CollisionInit, ReadsWorldBinFromTheArchive) {
  WorldCell cell = cellAt();
  cell.boxes.push_back({U, U, U, U, U, U, 0, 0});
  testkit::Bytes world = testkit::world_bin({cell});
  testkit::DataFolder folder;
  testkit::add_world_bin(folder, world);
  Collision c;
  ASSERT_TRUE(c.init(folder.write().string()));
  EXPECT_EQ(c.data, world);
  ASSERT_NE(c.cell(kCx, kCy), nullptr);
  EXPECT_EQ(c.cell(kCx, kCy)->boxes.size(), 1u);
}

// Size 0 adds no entry at all, and size 4 adds a file too small to be read. Either way init fails
// and nothing is kept.
TEST(CollisionInit, MissingOrTinyFileLeavesNoCells) {
  for (size_t size : {size_t(0), size_t(4)}) {
    testkit::DataFolder folder;
    if (size) folder.wad_entry("world.bin", testkit::Bytes(size, 0xFF));
    Collision c;
    EXPECT_FALSE(c.init(folder.write().string())) << size;
    EXPECT_TRUE(c.data.empty());
    EXPECT_EQ(c.cell(0, 0), nullptr);
    // With no data, ground hands back the asked height with status 0 instead of a fallback depth.
    EXPECT_EQ(c.ground(1, 1, 3).height, 3.0f);
    EXPECT_EQ(c.ground(1, 1, 3).status, 0);
  }
}

// Cell indices are floor(x / 204800) + 70 and floor(y / 204800) + 50. For example, x = -3500 * U -
// 1 is one step under -70 cells, so floor gives -71 and cx = -1, while 3500 * U lands on 140, one
// past the last column.
TEST(CollisionCells, CellOfPosRoundsDown) {
  struct Case {
    int32_t x, y;
    int cx, cy;
  };
  for (const Case& k : std::vector<Case>{{0, 0, 70, 50},
                                         {-1, -1, 69, 49},
                                         {50 * U - 1, 50 * U, 70, 51},
                                         {-3500 * U, -2500 * U, 0, 0},
                                         {-3500 * U - 1, 0, -1, 50},
                                         {3500 * U, 2500 * U, 140, 100}}) {
    int cx, cy;
    Collision::cellOfPos(k.x, k.y, cx, cy);
    EXPECT_EQ(cx, k.cx) << k.x;
    EXPECT_EQ(cy, k.cy) << k.y;
  }
}

// Valid columns are 0 to 139 and rows 0 to 99. A request outside them returns null before any
// lookup, so the cache map stays empty.
TEST(CollisionCells, OutsideTheGridIsRefusedAndNotRemembered) {
  Collision c = worldOf({cellAt(0, 0)}, 14000);
  for (auto [cx, cy] : std::vector<std::pair<int, int>>{{-1, 5}, {3, 100}, {3, -1}, {140, 0}, {140, 99}}) {
    EXPECT_EQ(c.cell(cx, cy), nullptr) << cx << "," << cy;
  }
  EXPECT_TRUE(c.cells.empty());
}

TEST(CollisionCells, LastCellUsesTheLastIndexWord) {
  // Cell (139, 99) has key 139 * 100 + 99 = 13999, the last of the 14000 index words.
  WorldCell last = cellAt(139, 99);
  last.cyls.push_back({1, 2, 3, 4, 5, 6});
  Collision c = worldOf({last});
  ASSERT_EQ(c.data.size() / 4 >= 14000, true);
  Collision::Cell* cell = c.cell(139, 99);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->cyls.size(), 1u);
  // Cylinder fields arrive in order x, y, z, radius, height, kind, so the sixth value, 6, is the
  // kind.
  EXPECT_EQ(cell->cyls[0].kind, 6);
  // The index is cut just before word 13,999: the cell has no index word.
  Collision cut = worldOf({cellAt(0, 0)});
  // Word 13999 would occupy bytes 55996 to 55999. Keeping only three of them leaves it unreadable,
  // and the lookup must return null.
  cut.data.resize(13999 * 4 + 3);
  EXPECT_EQ(cut.cell(139, 99), nullptr);
}

TEST(CollisionCells, DecodedOnceAndReturnedAgain) {
  WorldCell cell = cellAt();
  cell.boxes.push_back({U, U, U, U, U, U, 0, 0});
  Collision c = worldOf({cell});
  Collision::Cell* first = c.cell(kCx, kCy);
  ASSERT_NE(first, nullptr);
  // Later calls must not look at the file again.
  std::fill(c.data.begin(), c.data.end(), 0);
  // The same pointer comes back although the bytes are now zero. This shows the decoded cell is
  // cached per cell and the file is read once.
  EXPECT_EQ(c.cell(kCx, kCy), first);
  EXPECT_EQ(c.cells.size(), 1u);
}

TEST(CollisionCells, BadBlocksGiveNoCellNowOrLater) {
  WorldCell big = cellAt();
  // Two hundred boxes of 28 bytes make 5600 bytes of section data.
  for (int i = 0; i < 200; ++i) big.boxes.push_back({i, 0, 0, 0, 0, 0, 0, 0});  // 5.6 KB, packs small
  const int key = kCx * 100 + kCy;
  const uint32_t good = indexWord(worldOf({big}), key);
  // The index word packs a 17-bit offset, a 7-bit packed size from bit 17 and a 7-bit extra field
  // from bit 24. Offset and packed size count 64-byte blocks: cutting the file one byte short of
  // offset * 64 + packed * 64 is enough to fail.
  const uint32_t offset = good & 0x1FFFF, packed = (good >> 17) & 0x7F, extra = (good >> 24) & 0x7F;
  ASSERT_GT(extra, 0u);
  struct Case {
    std::string name;
    uint32_t word;
    size_t cutTo;  // 0: keep the file whole
  };
  // Each case damages exactly one thing: packed size 0, a shortened file, a stream cut to one
  // block, extra set to 0 so inflation overflows its room, an offset of 1 that points into the
  // index, or the largest offset.
  const std::vector<Case> cases = {
      {"empty cell", testkit::world_index_word(offset, 0, extra), 0},
      {"block past the end of the file", good, offset * 64 + packed * 64 - 1},
      {"truncated stream", testkit::world_index_word(offset, 1, extra), 0},
      {"inflated data larger than its room", testkit::world_index_word(offset, packed, 0), 0},
      {"not a zlib stream", testkit::world_index_word(1, packed, extra), 0},
      {"offset beyond the file", testkit::world_index_word(0x1FFFF, 1, 0), 0},
  };
  for (const auto& k : cases) {
    Collision c = worldOf({big});
    setIndexWord(c, key, k.word);
    if (k.cutTo) c.data.resize(k.cutTo);
    EXPECT_EQ(c.cell(kCx, kCy), nullptr) << k.name;
    // A refused cell is still stored, marked invalid, so the map holds one entry and the next
    // lookup ends early.
    ASSERT_EQ(c.cells.size(), 1u) << k.name;
    EXPECT_FALSE(c.cells.begin()->second->valid) << k.name;
    // A failed cell is never tried again, even once the file would decode.
    c.data = worldOf({big}).data;
    EXPECT_EQ(c.cell(kCx, kCy), nullptr) << k.name;
  }
  // The same cell with its real index word decodes all 200 boxes, so each failure above comes from
  // the damage alone.
  Collision intact = worldOf({big});
  ASSERT_NE(intact.cell(kCx, kCy), nullptr);
  EXPECT_EQ(intact.cell(kCx, kCy)->boxes.size(), 200u);
}

TEST(CollisionCells, EveryRecordKindReachesItsAccessor) {
  WorldCell cell = cellAt();
  cell.boxes.push_back({1, 2, 3, 4, 5, 6, -7, 0x28});
  cell.cyls.push_back({10, 20, 30, 40, 50, 1});
  cell.props.push_back({3, 1, 16384, 0xBEEF, 100, 200, 300});
  cell.car_gens.push_back({11, 22, 33, 0x8000, 7, 0x81, 9});
  cell.emitters.push_back({{1, 2, 3, 4}, 5, 6, 7});
  cell.pickups.push_back({{0xFE, 0xFF, 0x45, 9}, 8, 9, 10});
  cell.road_nodes = std::vector<uint16_t>{12, 65535};
  testkit::WorldPedPaths paths;
  paths.list = {1, 2, 3};
  paths.nodes = {{0, 0x0088, -8, 16, -2}, {2, 0x0004, 100, 200, 3}};
  // Each link's target carries 0xC000 in its top bits plus 140 + i, so the masking can be checked
  // below.
  for (int i = 0; i < 9; ++i) paths.links.push_back({uint16_t(i), uint16_t(0xC000 | (i + 140))});
  paths.link_count = 10;  // more than the eight slots
  cell.ped_paths = paths;
  cell.ground = testkit::world_ground(1);
  Collision c = worldOf({cell});

  Collision::Cell* k = c.cell(kCx, kCy);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->boxes.size(), 1u);
  const Collision::Box& b = k->boxes[0];
  EXPECT_EQ((std::vector<int32_t>{b.x, b.y, b.z, b.hx, b.hy, b.hz, b.yaw, b.flags}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, -7, 0x28}));
  EXPECT_EQ(k->cyls.at(0).radius, 40);
  // The ground section is kept as its raw 400 bytes.
  EXPECT_EQ(k->ground.size(), 400u);

  auto* props = c.props(kCx, kCy);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->at(0).type, 3);
  EXPECT_EQ(props->at(0).state, 0xBEEF);
  EXPECT_EQ(props->at(0).z, 300);
  ASSERT_EQ(k->propShapes.size(), 1u);
  EXPECT_TRUE(k->propShapes[0].solid);
  // Each prop gets one shape entry and is solid at load. hasPhysics stays false because nothing
  // from a prop library filled it.
  EXPECT_FALSE(k->propShapes[0].hasPhysics);  // no prop library

  auto* gens = c.carGens(kCx, kCy);
  ASSERT_NE(gens, nullptr);
  EXPECT_EQ(gens->at(0).heading, 0x8000);
  EXPECT_EQ(gens->at(0).model, 7);
  EXPECT_EQ(gens->at(0).flags, 0x81);
  EXPECT_EQ(gens->at(0).carByte, 9);

  auto* em = c.emitters(kCx, kCy);
  ASSERT_NE(em, nullptr);
  EXPECT_EQ(em->at(0).kind, 1);
  EXPECT_EQ(em->at(0).z, 7);

  auto* pk = c.pickups(kCx, kCy);
  ASSERT_NE(pk, nullptr);
  // The first two bytes, 0xFE and 0xFF, come back as a signed value of -2, and the third byte
  // comes back as the type.
  EXPECT_EQ(pk->at(0).value, -2);
  EXPECT_EQ(pk->at(0).type, 0x45);
  EXPECT_EQ(pk->at(0).x, 8);

  Collision::Cell* ped = c.pedPaths(kCx, kCy);
  ASSERT_NE(ped, nullptr);
  EXPECT_EQ(ped->pedList, (std::vector<uint16_t>{1, 2, 3}));
  ASSERT_EQ(ped->pedNodes.size(), 2u);
  EXPECT_EQ(ped->pedNodes[0].flags, 0x0088);
  EXPECT_EQ(ped->pedNodes[0].x, -8);
  EXPECT_EQ(ped->pedNodes[0].z, -2);
  EXPECT_EQ(ped->pedNodes[1].y, 200);
  // Nine links were written with a count of ten, yet only eight slots come back, so the count is
  // capped at the slots.
  ASSERT_EQ(ped->pedLinks.size(), 8u);
  EXPECT_EQ(ped->pedLinks[7].node, 7);
  EXPECT_EQ(ped->pedLinks[7].target, 147);  // top bits masked off

  auto* road = c.roadNodes(kCx, kCy);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(*road, (std::vector<uint16_t>{12, 65535}));
}

TEST(CollisionCells, EmptyVectorsAndMissingCells) {
  WorldCell empty = cellAt();
  empty.section_count = 1;  // one empty section: a cell with nothing in it
  Collision c = worldOf({empty}, 14000);
  EXPECT_EQ(c.emitters(kCx, kCy), nullptr);
  EXPECT_EQ(c.props(kCx, kCy), nullptr);
  EXPECT_EQ(c.pickups(kCx, kCy), nullptr);
  EXPECT_EQ(c.carGens(kCx, kCy), nullptr);
  EXPECT_EQ(c.pedPaths(kCx, kCy), nullptr);
  ASSERT_NE(c.roadNodes(kCx, kCy), nullptr);  // the road node ids come back even when empty
  EXPECT_TRUE(c.roadNodes(kCx, kCy)->empty());
  EXPECT_EQ(c.roadNodes(kCx, kCy + 1), nullptr);  // no block: no cell

  // A block that inflates to nothing is no cell either.
  empty.section_count = 0;
  // A cell with zero sections inflates to no bytes, and that alone makes the lookup return null.
  Collision nothing = worldOf({empty});
  EXPECT_EQ(nothing.cell(kCx, kCy), nullptr);
}

// Builds raw section bytes from 32-bit words with the writer's u32, for sections shaped by hand.
testkit::Bytes u32le(std::initializer_list<uint32_t> words) {
  testkit::ByteWriter w;
  for (uint32_t v : words) w.u32(v);
  return w.take();
}

// Each case replaces one raw section: 0 is boxes, 2 meshes, 3 path nodes, 10 ground and 11 road
// nodes. Only that section may come back empty or shortened; the others must parse as in the
// well-formed case.
TEST(CollisionSections, MalformedSectionsAreSkippedOneByOne) {
  struct Case {
    std::string name;
    WorldCell cell;
    size_t boxes, cyls, meshes, ground, pedNodes, roadNodes;
  };
  auto base = [] {
    WorldCell c = cellAt();
    c.boxes = {{1, 1, 1, 1, 1, 1, 0, 0}, {2, 2, 2, 2, 2, 2, 0, 0}};
    c.cyls = {{1, 1, 1, 1, 1, 0}};
    c.ground = testkit::world_ground(2);
    c.road_nodes = std::vector<uint16_t>{1, 2, 3};
    return c;
  };
  std::vector<Case> cases;
  cases.push_back({"well formed", base(), 2, 1, 0, 400, 0, 3});
  {
    // Three boxes need 4 + 3 * 28 = 88 bytes but only 60 are there. The whole box section is
    // dropped; the two boxes that fit are not kept.
    Case k{"box count one too many", base(), 0, 1, 0, 400, 0, 3};
    testkit::Bytes s = u32le({3});
    s.resize(4 + 2 * 28);
    k.cell.raw[0] = s;
    cases.push_back(k);
  }
  {
    // 0x24924925 * 28 wraps to 12 in 32 bits: the count must not pass the
    // length check that way and send the copy past the section.
    Case k{"box count that wraps", base(), 0, 1, 0, 400, 0, 3};
    testkit::Bytes s = u32le({0x24924925});
    s.resize(4 + 28);
    k.cell.raw[0] = s;
    cases.push_back(k);
  }
  {
    Case k{"zero count", base(), 0, 1, 0, 400, 0, 3};
    // A count of zero yields no boxes and does not fail the cell.
    k.cell.raw[0] = u32le({0});
    cases.push_back(k);
  }
  {
    Case k{"short ground", base(), 2, 1, 0, 0, 0, 3};
    // Ground needs all 400 bytes; with 399 the cell has no ground at all.
    k.cell.raw[10] = testkit::Bytes(399, 0x55);
    cases.push_back(k);
  }
  {
    Case k{"road count past the end", base(), 2, 1, 0, 400, 0, 0};
    // The first 16-bit value claims four ids but only three follow, so no road nodes are kept.
    k.cell.raw[11] = testkit::Bytes{4, 0, 1, 0, 2, 0, 3, 0};
    cases.push_back(k);
  }
  {
    Case k{"two meshes, the second cut short", base(), 2, 1, 1, 400, 0, 3};
    // Two meshes of three points and one triangle; the second triangle
    // misses its last byte.
    testkit::ByteWriter w;
    w.u32(2);
    for (int i = 0; i < 2; ++i) {
      // Each mesh gives four bounds, 3 points and 1 triangle, then points of 12 bytes and a
      // 40-byte triangle record. The second record has 39 bytes, so the second mesh is dropped
      // whole and the first stays.
      w.i32(0).i32(0).i32(U).i32(U).u16(3).u16(1);
      w.i32(0).i32(0).i32(0).i32(U).i32(0).i32(0).i32(0).i32(U).i32(0);
      w.zeros(12).u8(0).u8(1).u8(2).zeros(i == 0 ? 25 : 24);
    }
    k.cell.raw[2] = w.take();
    cases.push_back(k);
  }
  {
    // Path nodes claimed past the end of the section.
    Case k{"path nodes past the end", base(), 2, 1, 0, 400, 0, 3};
    testkit::ByteWriter w;
    for (int i = 0; i < 8; ++i) w.u32(0);
    w.u32(44).u16(0).u16(3).u16(0).u8(0).u8(0).zeros(20);  // 3 nodes need 74 bytes, 64 are there
    k.cell.raw[3] = w.take();
    cases.push_back(k);
  }
  // A fresh world per case keeps one case's damage out of the next.
  for (auto& k : cases) {
    Collision c = worldOf({k.cell});
    Collision::Cell* cell = c.cell(kCx, kCy);
    ASSERT_NE(cell, nullptr) << k.name;
    EXPECT_EQ(cell->boxes.size(), k.boxes) << k.name;
    EXPECT_EQ(cell->cyls.size(), k.cyls) << k.name;
    EXPECT_EQ(cell->meshes.size(), k.meshes) << k.name;
    EXPECT_EQ(cell->ground.size(), k.ground) << k.name;
    EXPECT_EQ(cell->pedNodes.size(), k.pedNodes) << k.name;
    EXPECT_EQ(cell->roadNodes.size(), k.roadNodes) << k.name;
  }
}

TEST(CollisionSections, LengthPastTheEndIsCutAndShortTailEnds) {
  WorldCell cell = cellAt();
  cell.ground = testkit::world_ground(1);
  cell.section_count = 11;
  testkit::Bytes data = testkit::world_cell_sections(cell);
  // Section 11 claims far more than the four bytes that follow.
  testkit::ByteWriter w;
  // The first eleven sections are written as usual. The appended length 0xFFFFFFF0 far exceeds the
  // four bytes left, yet those are still read as a road count of 1 and node 77, so an overlong
  // length is cut to the data.
  w.bytes(data).u32(0xFFFFFFF0).u16(1).u16(77);
  cell.inflated = w.take();
  Collision c = worldOf({cell});
  Collision::Cell* k = c.cell(kCx, kCy);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->ground.size(), 400u);
  EXPECT_EQ(k->roadNodes, (std::vector<uint16_t>{77}));

  // Three stray bytes after the last section end the run quietly.
  cell.inflated = testkit::Bytes{1, 2, 3};
  Collision tail = worldOf({cell});
  ASSERT_NE(tail.cell(kCx, kCy), nullptr);
  EXPECT_TRUE(tail.cell(kCx, kCy)->boxes.empty());
}

TEST(CollisionTriangles, PrecomputationFromThePoints) {
  // Points 0, 1 and 2 give edges e1 = (8192, 0, 4096) and e2 = (0, 8192, 0). Points 3 and 4 lie on
  // one line with point 0, for the flat case below.
  const std::vector<V3> points = {{0, 0, 0}, {8192, 0, 4096}, {0, 8192, 0}, {4096, 4096, 0}, {8192, 8192, 0}};
  Collision::Tri t;
  t.index[0] = 0, t.index[1] = 1, t.index[2] = 2;
  Collision::finishTriangle(t, points);
  // m = ((e1 + e2) * 1365) >> 12; n' = (e1 x e2) >> 12 = (-8192, 0, 16384).
  EXPECT_EQ((V3{t.centroid[0], t.centroid[1], t.centroid[2]}), (V3{2730, 2730, 1365}));
  EXPECT_EQ(t.radius, 3);  // |e1| = 9158 -> 2 whole units, + 1
  // The stored normal keeps the direction of (-8192, 0, 16384) at a length of about 4096: 1832² +
  // 3664² = 16780480, close to 4096² = 16777216.
  EXPECT_EQ((std::vector<int16_t>{t.normal[0], t.normal[1], t.normal[2]}), (std::vector<int16_t>{-1832, 0, 3664}));
  const std::vector<std::vector<int16_t>> edges = {{0, -4096, 0}, {2442, 3053, 1221}, {-3664, 0, -1832}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ((std::vector<int16_t>{t.edgeNormal[k][0], t.edgeNormal[k][1], t.edgeNormal[k][2]}), edges[size_t(k)])
        << k;
  }

  Collision::Tri flat;  // three points on one line
  flat.index[0] = 0, flat.index[1] = 3, flat.index[2] = 4;
  // Preset to 99 so the check shows that a degenerate triangle clears the normal instead of
  // leaving old values.
  flat.normal[2] = 99;
  Collision::finishTriangle(flat, points);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(flat.normal[i], 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(flat.edgeNormal[k][i], 0);
  }
}

// A triangle index of 200 with only ten points leaves the record's own bytes as read.
TEST(CollisionTriangles, IndexOutOfRangeKeepsItsBytesWithoutANormal) {
  testkit::ByteWriter w;
  w.u32(1).i32(0).i32(0).i32(U).i32(U).u16(10).u16(1);
  for (int i = 0; i < 10; ++i) w.i32(i * 100).i32(i * 7).i32(0);
  // The triangle record holds centroid 11, 22, 33, indices 0, 200, 2, radius 5, normal 1, 2, 3,
  // then nine edge-normal values from 10 to 18.
  w.i32(11).i32(22).i32(33).u8(0).u8(200).u8(2).u8(5).i16(1).i16(2).i16(3);
  for (int i = 0; i < 9; ++i) w.i16(int16_t(i + 10));
  WorldCell cell = cellAt();
  cell.raw[2] = w.take();
  Collision c = worldOf({cell});
  Collision::Cell* k = c.cell(kCx, kCy);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->meshes.size(), 1u);
  const Collision::Tri& t = k->meshes[0].tris.at(0);
  EXPECT_EQ(t.centroid[1], 22);
  EXPECT_EQ(t.index[1], 200);
  EXPECT_EQ(t.radius, 5);
  // The normal read as 1, 2, 3 is zeroed, while the edge normals keep their bytes, the last one
  // being 18.
  EXPECT_EQ((std::vector<int16_t>{t.normal[0], t.normal[1], t.normal[2]}), (std::vector<int16_t>{0, 0, 0}));
  EXPECT_EQ(t.edgeNormal[2][2], 18);
  // Never hit by the ground query.
  EXPECT_EQ(c.ground(0.5f, 0.5f, 3).status, 2);
}

struct GroundCase {
  std::string name;
  float x, y, z;
  float height;
  int status;
  float nz;
};

// Floats are compared exactly, so each expected height and normal must match the query's value to
// the last bit, as with 2047 / 4096.0f.
void expectGround(Collision& c, const std::vector<GroundCase>& cases) {
  for (const auto& k : cases) {
    Collision::GroundHit h = c.ground(k.x, k.y, k.z);
    EXPECT_EQ(h.height, k.height) << k.name;
    EXPECT_EQ(h.status, k.status) << k.name;
    EXPECT_EQ(h.nz, k.nz) << k.name;
  }
}

// Heights from ground codes alone. Code 1 is level 0 and holds only from half a unit below it
// upward. Codes 2, 3 and 0 give no solid ground (status 2) at -2.5, -7.5 and -7.5, as does a cell
// with no codes.
TEST(CollisionGround, CodesWithoutShapes) {
  WorldCell plain = cellAt(kCx, kCy);
  plain.section_count = 1;
  WorldCell coded = cellAt(kCx, kCy + 1);  // y from 50 to 100 units
  coded.ground = testkit::world_ground(1);
  // Squares 1, 2 and 3 of the first row get codes 2, 3 and 0, and square 0 keeps code 1. The
  // square is floor(x * 3276 / 4096), so x = 1.3 gives 1.0398 and square 1, and x = 3.9 gives
  // square 3.
  testkit::world_ground_set(*coded.ground, 1, 0, 2);
  testkit::world_ground_set(*coded.ground, 2, 0, 3);
  testkit::world_ground_set(*coded.ground, 3, 0, 0);
  Collision c = worldOf({plain, coded});
  expectGround(c, {
      {"no ground codes", 1, 1, 5, -7.5f, 2, 1},
      {"code 1 at 0", 1, 50.5f, 0, 0, 0, 1},
      {"code 1 at -0.5", 1, 50.5f, -0.5f, 0, 0, 1},
      {"code 1 below -0.5", 1, 50.5f, -0.51f, -7.5f, 2, 1},
      // 3276/4096 is a shade under 0.8: x = 1.25 still lies in square 0.
      {"square edge stays in square 0", 1.25f, 50.5f, 0, 0, 0, 1},
      {"code 2", 1.3f, 50.5f, 0, -2.5f, 2, 1},
      {"code 3", 2.6f, 50.5f, 0, -7.5f, 2, 1},
      {"code 0", 3.9f, 50.5f, 0, -7.5f, 2, 1},
      {"far corner clamps to square 39", 49.99f, 99.99f, 0, 0, 0, 1},
      {"outside the file's cells", 1, 120, 4, 4, 0, 1},
  });
}

// A box top counts as ground only when it lies less than half a unit above the query height, and
// only strictly inside the box's turned outline. Yaw 16384 is a quarter turn and 8192 an eighth.
TEST(CollisionGround, BoxTopsAndMeshes) {
  WorldCell cell = cellAt();
  cell.ground = testkit::world_ground(0);
  // Box tops at 2047/4096 and 2048/4096 units, side by side at x 5 and 10.
  cell.boxes.push_back({5 * U, 5 * U, 1023, U, U, 1024, 0, 0});
  cell.boxes.push_back({10 * U, 5 * U, 1024, U, U, 1024, 0, 0});
  // Long along own x (4 units), a quarter turn puts it along world y.
  cell.boxes.push_back({30 * U, 30 * U, 0, 4 * U, U, 4 * U, 16384, 0});
  // 8 units long turned an eighth: its far end lies two of the query's
  // squares (3.125 units) off the one its centre is in, along x and y.
  cell.boxes.push_back({12 * U, 40 * U, 0, 8 * U, U / 2, U, 8192, 0});
  // Two overlapping floors in one mesh: the first in file order wins.
  cell.meshes.push_back({20 * U, 0, 28 * U, 8 * U,
                         {{20 * U, 0, U}, {28 * U, 0, U}, {20 * U, 8 * U, U},
                          {20 * U, 0, 2 * U}, {28 * U, 0, 2 * U}, {20 * U, 8 * U, 2 * U}},
                         {{0, 1, 2}, {3, 4, 5}}});
  // A slope z = x / 2 over x in [40, 48): the next mesh may still raise best.
  cell.meshes.push_back({40 * U, 0, 48 * U, 8 * U,
                         {{40 * U, 0, 0}, {48 * U, 0, 4 * U}, {40 * U, 8 * U, 0}},
                         {{0, 1, 2}}});
  Collision c = worldOf({cell});
  expectGround(c, {
      {"box top 2047 above the point counts", 5, 5, 0, 2047 / 4096.0f, 0, 1},
      {"box top 2048 above does not", 10, 5, 0, -7.5f, 2, 1},
      {"on the box edge (strict)", 6, 5, 1, -7.5f, 2, 1},
      {"turned box covers along y", 30, 33, 20, 4, 0, 1},
      {"turned box not along x", 33, 30, 20, -7.5f, 2, 1},
      {"the far end of a long turned box", 17, 45, 20, 1, 0, 1},
      {"beside that end", 17, 43, 20, -7.5f, 2, 1},
      {"first overlapping floor wins", 21, 1, 10, 1, 0, 1},
      {"below both floors", 21, 1, 0.5f, -7.5f, 2, 1},
      {"slope", 41, 1, 10, 0.5f, 0, 3664 / 4096.0f},
  });
  // The slope rises 4 units over 8 along x, so at x = 41 it stands 0.5 up. Its edges are those of
  // the precomputation test scaled by four, so the normal repeats -1832 and 3664 over 4096.
  Collision::GroundHit slope = c.ground(41, 1, 10);
  EXPECT_EQ(slope.nx, -1832 / 4096.0f);
  EXPECT_EQ(slope.ny, 0.0f);
}

// Out-of-range prop indices (-1, and 1 with a single prop) and a missing cell are ignored. Only
// prop 0 changes state, and setPropSolid with the same bad indices leaves it solid.
TEST(CollisionProps, StateAndSolidityGuards) {
  WorldCell cell = cellAt();
  cell.props.push_back({1, 0, 0, 5, 0, 0, 0});
  Collision c = worldOf({cell});
  c.setPropState(kCx, kCy, 0, 0x1234);
  c.setPropState(kCx, kCy, -1, 1);
  c.setPropState(kCx, kCy, 1, 1);
  c.setPropState(kCx, kCy + 1, 0, 1);  // no cell
  EXPECT_EQ(c.props(kCx, kCy)->at(0).state, 0x1234);
  c.setPropSolid(kCx, kCy, 1, false);
  c.setPropSolid(kCx, kCy, -1, false);
  EXPECT_TRUE(c.cell(kCx, kCy)->propShapes[0].solid);
}

TEST(CollisionProps, NotSolidParksShapesAndSolidRestoresThem) {
  WorldCell cell = cellAt();
  cell.boxes = {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}};
  cell.cyls = {{1, 2, 3, 4, 5, 6}};
  cell.meshes.push_back({0, 0, U, U, {{0, 0, 0}, {U, 0, 0}, {0, U, 0}}, {{0, 1, 2}}});
  cell.props.push_back({1, 0, 0, 0, 0, 0, 0});
  Collision c = worldOf({cell});
  Collision::Cell* k = c.cell(kCx, kCy);
  ASSERT_NE(k, nullptr);
  // The prop library would have appended these; the test places them.
  k->propShapes[0] = {1, 1, 0, 1, 0, 1, {}, {}, true, true};
  const Collision::Box kept = k->boxes[0], own = k->boxes[1];
  const Collision::Cyl cyl = k->cyls[0];
  const int32_t centroidZ = k->meshes[0].tris[0].centroid[2];

  c.setPropSolid(kCx, kCy, 0, false);
  // A parked box is sunk to z = -(1 << 30) with no height. Its x and other fields are kept so it
  // can be put back.
  EXPECT_EQ(k->boxes[1].z, -(1 << 30));
  EXPECT_EQ(k->boxes[1].hz, 0);
  EXPECT_EQ(k->boxes[1].x, own.x);
  EXPECT_EQ(k->cyls[0].z, -(1 << 30));
  EXPECT_EQ(k->cyls[0].height, 0);
  // Mesh points and centroids are lowered by 1 << 29 and not overwritten, and restoring brings
  // back the exact originals.
  EXPECT_EQ(k->meshes[0].points[1][2], -(1 << 29));
  EXPECT_EQ(k->meshes[0].tris[0].centroid[2], centroidZ - (1 << 29));
  EXPECT_EQ(std::memcmp(&k->boxes[0], &kept, sizeof kept), 0);

  c.setPropSolid(kCx, kCy, 0, false);  // no change the second time
  // Only one box is saved, so the second call does not save the parked box over the original.
  EXPECT_EQ(k->propShapes[0].savedBoxes.size(), 1u);
  EXPECT_EQ(k->meshes[0].points[1][2], -(1 << 29));

  // Making the prop solid again restores every parked shape byte for byte and empties the saved
  // lists.
  c.setPropSolid(kCx, kCy, 0, true);
  EXPECT_EQ(std::memcmp(&k->boxes[1], &own, sizeof own), 0);
  EXPECT_EQ(std::memcmp(&k->cyls[0], &cyl, sizeof cyl), 0);
  EXPECT_EQ(k->meshes[0].points[1][2], 0);
  EXPECT_EQ(k->meshes[0].tris[0].centroid[2], centroidZ);
  EXPECT_TRUE(k->propShapes[0].savedBoxes.empty());
  EXPECT_TRUE(k->propShapes[0].savedCyls.empty());
}

// The fuzz target's seeds are the writer's sample files, byte for byte,
// and every one of them decodes.
TEST(CollisionSamples, SeedCorpusIsTheWritersOutput) {
  // The seeds live in the source tree, and each is compared with the writer's sample of the same
  // name.
  const auto dir = testkit::source_dir() / "port/fuzz/corpus/collision_cell_fuzz";
  for (const auto& [name, bytes] : testkit::world_bin_samples()) {
    EXPECT_EQ(testkit::read_file(dir / name), bytes) << name;
    Collision c;
    c.data = bytes;
    int cells = 0;
    // Counts decoded cells in column 0, rows 0 to 7; each sample must yield at least one.
    for (int cy = 0; cy < 8; ++cy) cells += c.cell(0, cy) != nullptr;
    EXPECT_GE(cells, 1) << name;
  }
}

}  // namespace
