/*
 * Tests a world map that reads a fixed-size block grid from a pak entry and turns a block entry's
 * four instance lists into one mesh of merged draws, water tiles, lights and strip animations. The
 * World fixture writes a data folder with render tables and a game.pak, opens it through
 * AssetCache and calls init(), keeping the result in ready. build() takes grid coordinates, while
 * most tests hand WorldBlockWriter bytes to buildEntry() on a shared world with no blocks. A
 * WorldModelOwners map and the caller's block index decide whether a model shared with another
 * block is drawn here.
 */
#include "world/worldmap.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/assets.h"
#include "testkit/data_folder.h"
#include "testkit/mg_writer.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/world_writer.h"

using testkit::Bytes;
using testkit::MgStrip;
using testkit::MgVertex;
using testkit::MgWriter;
using testkit::WorldBlockWriter;
using testkit::WorldGridData;
using testkit::WorldInstance;
using Vertex = WorldBlockMesh::Vertex;
using Draw = WorldBlockMesh::Draw;

namespace {

// One unit in the 12-bit fixed point used by bounds, translations and the block rotation.
constexpr int32_t kOne = 4096;
constexpr int16_t kLowWater = 0x20;
constexpr int16_t kHighWater = 0x21;
constexpr uint32_t kFirstBlockEntry = 2;  // entry 0 is the directory, 1 the grid

// A data folder whose game.pak holds the grid and the given block entries
// (entries 2, 3, ...), opened as the game's assets would be.
struct World {
  // Entries are added in pak order, so block entries start at kFirstBlockEntry; init() runs only
  // after the folder is written and opened.
  explicit World(const WorldGridData& grid, const std::vector<Bytes>& blockEntries = {}) {
    testkit::PakWriter pak;
    pak.add_directory({});
    pak.add(testkit::world_grid_entry(grid));
    for (const Bytes& b : blockEntries) pak.add(b);
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::add_pak(folder, pak);
    folder.write();
    EXPECT_TRUE(assets.open(folder.dir()));
    ready = map.init(assets.pak(), assets.renderTables());
  }

  testkit::DataFolder folder;
  AssetCache assets;
  WorldMap map;
  // Holds init()'s result; tests assert it before using map.
  bool ready = false;
};

WorldGridData water_grid() {
  WorldGridData g;
  g.lowWaterModel = kLowWater;
  g.highWaterModel = kHighWater;
  return g;
}

// A world with no blocks, for building entries given as bytes.
const WorldMap& empty_world() {
  // Static, so the folder is written and opened once and shared by every caller; buildEntry() is
  // reached through a const reference.
  static World world(water_grid());
  return world.map;
}

// Every vertex gets the same unit normal along x and texture coordinates 2048 and 1024, which the
// build turns into u 1.0 and v 0.5.
MgVertex vtx(int16_t x, int16_t y, int16_t z) { return MgVertex{{x, y, z}, {32767, 0, 0}, {2048, 1024}}; }

// A model of one triangle strip per entry of `strips`, each over three
// vertices of its own unless its count says otherwise.
MgWriter model_of(std::vector<MgStrip> strips, std::array<int32_t, 6> bounds = {0, 0, 0, kOne, kOne, kOne}) {
  MgWriter m;
  m.bounds = bounds;
  for (MgStrip& s : strips) {
    // A count of zero is taken as three, so this helper cannot make an empty strip; the
    // empty-strip test builds its MgWriter by hand.
    if (s.vertexCount == 0) s.vertexCount = 3;
    // z is the vertex's index in the model, so no two vertices share a position and no triangle is
    // dropped for meeting vertices.
    for (int16_t i = 0; i < s.vertexCount; ++i) m.vertices.push_back(vtx(i, int16_t(2 * i), int16_t(m.vertices.size())));
  }
  m.strips = std::move(strips);
  return m;
}

std::array<float, 3> pos(const Vertex& v) { return {v.x, v.y, v.z}; }

std::vector<std::array<float, 3>> positions(const WorldBlockMesh& mesh, const Draw& d, uint32_t from, uint32_t n) {
  std::vector<std::array<float, 3>> out;
  // at() throws on a range past the vertex array instead of reading beyond it.
  for (uint32_t i = 0; i < n; ++i) out.push_back(pos(mesh.vertices.at(d.firstVertex + from + i)));
  return out;
}

// Draw fields that the merge decides.
auto look(const Draw& d) {
  return std::make_tuple(d.textureId, d.stripFlags, d.renderList, d.alpha, d.visibleMask, d.animIndex);
}

// The block of the main build test:
// list 0, light class 2: model A. Strip 0 (texture 7, node 1 moved by
//   (2, 0, 0)) is a quad; strip 1 (texture 7) has a triangle whose first and
//   third vertices meet; strip 2 is translucent (texture 9); strip 3 has
//   mask 0; strip 4 is two vertices long. Three lights.
// list 1, light class 9: model B, one opaque texture-7 strip (merges with
//   A's) and one translucent texture-9 strip (list 0 here, so its own draw).
// list 2: an animated model of two strips.
// list 3: a low and a high water tile.
WorldBlockWriter main_block() {
  WorldBlockWriter b;
  b.rotation = {0, -kOne, 0, kOne, 0, 0, 0, 0, kOne};  // a quarter turn about z
  // The translation is in 12-bit units, so the block sits at (100, 200, 10).
  b.translation = {100 * kOne, 200 * kOne, 10 * kOne};

  MgWriter a;
  a.bounds = {-kOne, -kOne, 0, kOne, kOne, 2 * kOne};
  // Raw vertex coordinates are halved, so a raw 2 becomes one unit.
  a.vertexScale = 0.5f;
  a.nodes = {testkit::MgNode{.translation = {2 * kOne, 0, 0}}};
  a.vertices = {vtx(0, 0, 0), vtx(2, 0, 0), vtx(0, 2, 0), vtx(2, 2, 0),              // strip 0
                vtx(0, 0, 4), vtx(4, 0, 4), vtx(0, 0, 4), vtx(4, 4, 4), vtx(0, 4, 4),  // strip 1
                vtx(1, 1, 1), vtx(3, 1, 1), vtx(1, 3, 1),                              // strip 2
                vtx(5, 5, 5), vtx(6, 5, 5), vtx(5, 6, 5),                              // strip 3
                vtx(7, 7, 7), vtx(8, 7, 7)};                                           // strip 4
  // Strip 0 is moved by node 1, the one node given; strip 3's visibility of 0 drops it entirely,
  // so no draw or vertex comes from it.
  a.strips = {{.texture = 7, .vertexCount = 4, .node = 1},
              {.texture = 7, .vertexCount = 5},
              {.texture = 9, .vertexCount = 3, .flags = 0x08, .alpha = 0x80},
              {.texture = 7, .vertexCount = 3, .visibility = 0},
              {.texture = 11, .vertexCount = 2, .visibility = 1}};
  // The instance key and the model's bounds together form its WorldModelKey.
  b.lists[0].instances = {{.key = 1, .lightClass = 2, .modelId = 500, .model = b.add_model(a)}};
  // Each record is position, intensity, kind and 15-bit colour; intensities 5122, 10000 and 2048
  // come out as 4096, 4096 and 1638.
  b.lists[0].lights = {{{kOne, 2 * kOne, -3 * kOne}, 5122, 4, 0x7C1F},
                       {{0, 0, 0}, 10000, 1, 0x03E0},
                       {{0, 0, 0}, 2048, 2, 0x0001}};

  MgWriter m = model_of({{.texture = 7}, {.texture = 9, .flags = 0x08, .alpha = 0x80}},
                        {kOne, 0, 0, 2 * kOne, kOne, kOne});
  b.lists[1].instances = {{.key = 2, .lightClass = 9, .modelId = 501, .model = b.add_model(m)}};

  MgWriter anim = model_of({{.texture = 7, .visibility = 1}, {.texture = 7, .visibility = 2}},
                           {0, kOne, 0, kOne, 2 * kOne, kOne});
  testkit::ByteWriter block;
  // Thirty-two steps, step k showing bit k: step 0 lasts 5 ticks, step 1 has a negative duration
  // and the rest last 3.
  for (int k = 0; k < 32; ++k) block.u32(1u << k);
  for (int k = 0; k < 32; ++k) block.i16(k == 0 ? 5 : k == 1 ? -1 : 3);
  anim.animations = {block.take()};
  b.lists[2].instances = {{.key = 3, .modelId = 502, .model = b.add_model(anim)}};

  // Water models carry no strips; only their bounds and ids matter, and the low tile's id keeps
  // bit 16 set yet still counts as low water.
  MgWriter low = model_of({}, {10 * kOne, 20 * kOne, 0, 13 * kOne, 25 * kOne, 0});
  MgWriter high = model_of({}, {-5, 0, 0, 0, 4, 0});
  b.lists[3].instances = {{.key = 4, .modelId = 0x10000 | uint32_t(kLowWater), .model = b.add_model(low)},
                          {.key = 5, .modelId = uint32_t(kHighWater), .model = b.add_model(high)}};
  return b;
}

}  // namespace

TEST(WorldMap, GridNeedsItsWholeSize) {
  WorldMap map;
  WorldGridData grid = water_grid();
  grid.block(58, 41, 77);
  Bytes bytes = testkit::world_grid_entry(grid);
  ASSERT_EQ(bytes.size(), 4964u);
  EXPECT_FALSE(map.loadGrid(std::span(bytes).first(4963)));
  EXPECT_EQ(map.blockId(58, 41), -1) << "a refused grid leaves the map as it was";
  EXPECT_TRUE(map.loadGrid(bytes));
  EXPECT_EQ(map.blockId(58, 41), 77);
  EXPECT_EQ(map.lowWaterModel, kLowWater);
  EXPECT_EQ(map.highWaterModel, kHighWater);
}

TEST(WorldMap, BlockIdsAndCentres) {
  WorldGridData grid;
  grid.block(0, 0, 5).block(58, 0, 6).block(0, 41, 7).block(3, 2, 0);
  World world(grid);
  ASSERT_TRUE(world.ready);
  const WorldMap& map = world.map;
  const std::vector<std::tuple<int, int, int>> cases = {
      {0, 0, 5}, {58, 0, 6}, {0, 41, 7}, {3, 2, 0}, {1, 0, -1},  // 0xFFFF
      {59, 0, -1}, {0, 42, -1}, {-1, 0, -1}, {0, -1, -1}};
  for (auto [x, y, id] : cases) EXPECT_EQ(map.blockId(x, y), id) << x << "," << y;

  float cx = 0, cy = 0;
  WorldMap::blockCentre(0, 0, &cx, &cy);
  EXPECT_EQ(cx, -3450.0f);
  EXPECT_EQ(cy, -2430.0f);
  WorldMap::blockCentre(58, 41, &cx, &cy);
  EXPECT_EQ(cx, 3510.0f);
  EXPECT_EQ(cy, 2490.0f);
}

TEST(WorldMap, InitFailsWithoutAGrid) {
  testkit::PakWriter pak;
  pak.add_directory({});
  pak.add_absent();
  testkit::DataFolder folder;
  folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  testkit::add_pak(folder, pak);
  folder.write();
  AssetCache assets;
  ASSERT_TRUE(assets.open(folder.dir()));
  WorldMap map;
  EXPECT_FALSE(map.init(assets.pak(), assets.renderTables()));
}

TEST(WorldMap, BuildsDrawsWaterLightsAndAnimations) {
  WorldGridData grid = water_grid();
  grid.block(4, 3, kFirstBlockEntry);
  World world(grid, {main_block().bytes()});
  ASSERT_TRUE(world.ready);
  WorldBlockMesh mesh;
  // The block index is 3 × 59 + 4 for cell (4, 3), the grid being 59 cells wide as the blockId
  // cases show.
  ASSERT_TRUE(world.map.build(4, 3, {}, 3 * 59 + 4, mesh));

  EXPECT_EQ(mesh.instanceCount, 5u);
  EXPECT_EQ(mesh.objectCount, 3u) << "water tiles are not parsed";
  ASSERT_EQ(mesh.modelKeys.size(), 5u);
  // A WorldModelKey is the instance key followed by min x, y, z and max x, y, z of the bounds.
  EXPECT_EQ(mesh.modelKeys[0], (WorldModelKey{1, -kOne, -kOne, 0, kOne, kOne, 2 * kOne}));

  // Render list 6 is the sample tables' value for light class 2; class 9 has none.
  const float half = 16.0f / 31.0f;
  // Draws come out in order of first use. A's opaque strips and B's merge into one draw although
  // their light classes differ; only the translucent strip takes a render list from its light
  // class.
  const std::vector<std::tuple<uint16_t, uint8_t, uint8_t, float, int32_t, int32_t>> looks = {
      {7, 0, 0, 1.0f, -1, -1},      // A's strips 0 and 1 and B's opaque strip
      {9, 8, 6, half, -1, -1},      // A's translucent strip
      {11, 0, 0, 1.0f, -1, -1},     // two vertices: a draw without triangles
      {9, 8, 0, half, -1, -1},      // B's translucent strip, in list 0
      {7, 0, 0, 1.0f, 1, 0},        // the animated model: one draw per strip
      {7, 0, 0, 1.0f, 2, 0}};
  ASSERT_EQ(mesh.draws.size(), looks.size());
  for (size_t i = 0; i < looks.size(); ++i) EXPECT_EQ(look(mesh.draws[i]), looks[i]) << "draw " << i;

  // Each pair is (firstVertex, vertexCount): the first draw holds 6 + 6 + 3 vertices, two
  // triangles each from strips 0 and 1 and one from B, and the two-vertex strip leaves an empty
  // range at 18.
  const std::vector<std::pair<uint32_t, uint32_t>> ranges = {{0, 15}, {15, 3}, {18, 0}, {18, 3}, {21, 3}, {24, 3}};
  for (size_t i = 0; i < ranges.size(); ++i)
    EXPECT_EQ(std::make_pair(mesh.draws[i].firstVertex, mesh.draws[i].vertexCount), ranges[i]) << "draw " << i;
  EXPECT_EQ(mesh.vertices.size(), 27u);

  // Strip 0: vertex scale 0.5, node (2, 0, 0), then the quarter turn
  // (x, y) -> (-y, x) and (100, 200, 10). The odd triangle is wound 1, 3, 2.
  using P = std::array<float, 3>;
  const Draw& d0 = mesh.draws[0];
  EXPECT_EQ(positions(mesh, d0, 0, 6),
            (std::vector<P>{{100, 202, 10}, {100, 203, 10}, {99, 202, 10},
                            {100, 203, 10}, {99, 203, 10}, {99, 202, 10}}));
  // Strip 1: the first triangle is dropped (its vertices 0 and 2 meet); the
  // second is wound 1, 3, 2 and the third 2, 3, 4.
  EXPECT_EQ(positions(mesh, d0, 6, 6),
            (std::vector<P>{{100, 202, 12}, {98, 202, 12}, {100, 200, 12},
                            {100, 200, 12}, {98, 202, 12}, {98, 200, 12}}));
  // The x normal turns into y under the quarter turn, and u and v are the raw 2048 and 1024 over
  // 2048.
  const Vertex& v = mesh.vertices[0];
  EXPECT_EQ(std::make_tuple(v.nx, v.ny, v.nz, v.u, v.v), std::make_tuple(0.0f, 1.0f, 0.0f, 1.0f, 0.5f));

  ASSERT_EQ(mesh.anims.size(), 1u);
  ASSERT_EQ(mesh.anims[0].tracks.size(), 1u);
  // The built animation already shows step 2, so visibleBits holds bit 2.
  EXPECT_EQ(mesh.anims[0].tracks[0].stepIndex, 2) << "step 1 is skipped after the first step";
  EXPECT_EQ(mesh.anims[0].visibleBits, 4u);

  ASSERT_EQ(mesh.waterTiles.size(), 2u);
  const auto tile = [](const WorldBlockMesh::WaterTile& t) { return std::make_tuple(t.x, t.y, t.z, t.isLow); };
  // A tile sits at its bounds' centre in x and y, without the block's rotation or translation; the
  // centre is (min + max) >> 1 before the divide by 4096, so −5 and 0 give −3/4096 rather than
  // −2.5/4096.
  EXPECT_EQ(tile(mesh.waterTiles[0]), std::make_tuple(11.5f, 22.5f, -7.5f, uint8_t(1)));
  EXPECT_EQ(tile(mesh.waterTiles[1]), std::make_tuple(-3.0f / 4096, 2.0f / 4096, -2.5f, uint8_t(0)));

  ASSERT_EQ(mesh.lights.size(), 3u);
  const auto light = [](const WorldLight& l) {
    return std::make_tuple(l.x, l.y, l.z, l.intensity, l.colour555, l.lightKind);
  };
  // Light positions stay raw, with neither the block's rotation nor its translation applied.
  EXPECT_EQ(light(mesh.lights[0]), std::make_tuple(kOne, 2 * kOne, -3 * kOne, int16_t(4096), uint16_t(0x7C1F), uint16_t(4)));
  EXPECT_EQ(mesh.lights[1].intensity, 4096);
  EXPECT_EQ(mesh.lights[2].intensity, 1638);
}

TEST(WorldMap, ReleasingVerticesKeepsTheDraws) {
  const Bytes entry = main_block().bytes();
  WorldBlockMesh mesh;
  // Block index 0 and no owners, so every model is drawn here.
  ASSERT_TRUE(empty_world().buildEntry(entry, {}, 0, mesh));
  ASSERT_FALSE(mesh.vertices.empty());
  const std::vector<Draw> draws = mesh.draws;
  mesh.releaseVertices();
  // releaseVertices() frees the vertex storage itself, while each draw's fields and vertex count
  // stay.
  EXPECT_EQ(mesh.vertices.capacity(), 0u);
  ASSERT_EQ(mesh.draws.size(), draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(look(mesh.draws[i]), look(draws[i]));
    EXPECT_EQ(mesh.draws[i].vertexCount, draws[i].vertexCount);
  }
}

TEST(WorldMap, ARepeatedModelIsBuiltOnce) {
  WorldBlockWriter b;
  // One model placed three times: key 9 twice and key 10 once.
  const size_t m = b.add_model(model_of({{.texture = 3}}));
  b.lists[0].instances = {{.key = 9, .model = m}};
  b.lists[2].instances = {{.key = 9, .model = m}, {.key = 10, .model = m}};
  WorldBlockMesh mesh;
  ASSERT_TRUE(empty_world().buildEntry(b.bytes(), {}, 0, mesh));
  EXPECT_EQ(mesh.instanceCount, 3u);
  // Key 9's second placement is not built again, so two objects give one merged draw of 3 + 3
  // vertices and two model keys in order of first appearance.
  EXPECT_EQ(mesh.objectCount, 2u);
  ASSERT_EQ(mesh.modelKeys.size(), 2u);
  EXPECT_EQ(mesh.modelKeys[1][0], 10);
  ASSERT_EQ(mesh.draws.size(), 1u);
  EXPECT_EQ(mesh.draws[0].vertexCount, 6u);
}

TEST(WorldMap, ASharedModelIsDrawnByItsOwner) {
  WorldBlockWriter b;
  const std::array<int32_t, 6> bounds = {1, 2, 3, 4, 5, 6};
  b.lists[1].instances = {{.key = 42, .model = b.add_model(model_of({{.texture = 3}}, bounds))}};
  const Bytes entry = b.bytes();
  const WorldModelKey key{42, 1, 2, 3, 4, 5, 6};

  struct Case {
    const char* what;
    WorldModelOwners owners;
    size_t draws;
  };
  // Each case is (what, owners, expected draws): a key owned by another block is skipped here,
  // while a key with no owner, or one owned by block 101, is drawn.
  const std::vector<Case> cases = {{"owned by block 100", {{key, 100}}, 0},
                                   {"block 100 unloaded", {}, 1},
                                   {"owned by this block", {{key, 101}}, 1}};
  for (const Case& c : cases) {
    WorldBlockMesh mesh;
    ASSERT_TRUE(empty_world().buildEntry(entry, c.owners, 101, mesh)) << c.what;
    EXPECT_EQ(mesh.draws.size(), c.draws) << c.what;
    EXPECT_EQ(mesh.objectCount, uint32_t(c.draws)) << c.what;
    EXPECT_EQ(mesh.modelKeys, std::vector<WorldModelKey>{key}) << c.what << ": listed either way";
  }
}

TEST(WorldMap, EntrySizeAndEmptyLists) {
  WorldBlockMesh mesh;
  mesh.lights.resize(3);
  mesh.instanceCount = 7;
  // A 63-byte entry cannot hold the list table at bytes 32 to 39 and is refused.
  EXPECT_FALSE(empty_world().buildEntry(Bytes(63, 0), {}, 0, mesh));
  EXPECT_TRUE(mesh.lights.empty()) << "the mesh is emptied whatever the outcome";
  EXPECT_EQ(mesh.instanceCount, 0u);

  // All four lists at offset 14: their counts are bytes 56..63, all zero.
  Bytes entry(64, 0);
  for (int i = 0; i < 4; ++i) entry[32 + 2 * i] = 14;
  EXPECT_TRUE(empty_world().buildEntry(entry, {}, 0, mesh));
  EXPECT_TRUE(mesh.draws.empty());

  entry[32 + 6] = 15;  // the fourth list's header would end at 65
  EXPECT_FALSE(empty_world().buildEntry(entry, {}, 0, mesh));
}

TEST(WorldMap, MalformedListsFailButKeepWhatCameBefore) {
  WorldBlockWriter b;
  b.lists[0].instances = {{.key = 1, .model = b.add_model(model_of({{.texture = 3}}))}};
  const Bytes good = b.bytes();
  const auto offsets = b.list_offsets();

  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
  };
  // The first case moves the third list's header offset so the header ends past the entry; the
  // second writes 0xFFFF 42 bytes into the fourth list so its instance records run past the end.
  const std::vector<Case> cases = {
      {"a list header past the end", 32 + 4, uint16_t(good.size() - 49)},
      {"instance records past the end", offsets[3] + 42, 0xFFFF},
  };
  for (const Case& c : cases) {
    Bytes entry = good;
    entry[c.at] = uint8_t(c.value);
    entry[c.at + 1] = uint8_t(c.value >> 8);
    WorldBlockMesh mesh;
    EXPECT_FALSE(empty_world().buildEntry(entry, {}, 0, mesh)) << c.what;
    // A failed build keeps list 0's draw but zeroes its vertex count and empties the vertices, so
    // the draw's range stays inside the empty array.
    ASSERT_EQ(mesh.draws.size(), 1u) << c.what;
    EXPECT_EQ(mesh.draws[0].vertexCount, 0u) << c.what;
    EXPECT_TRUE(mesh.vertices.empty()) << c.what;
  }
}

TEST(WorldMap, ABlockPastTheVertexCapFails) {
  // One strip of 65535 distinct vertices: 65533 triangles per placement.
  MgWriter big;
  // Positions differ per vertex, so none of the 65533 triangles is dropped.
  for (int i = 0; i < 0xFFFF; ++i) big.vertices.push_back(vtx(int16_t(i % 256), int16_t(i / 256), 0));
  big.single_strip(3);
  WorldBlockWriter b;
  const size_t m = b.add_model(big);
  const uint64_t perPlacement = 3 * 65533;
  // As many placements as fit under kMaxBlockVertices, each with its own key so none is built only
  // once.
  const int fit = int(WorldMap::kMaxBlockVertices / perPlacement);
  for (int i = 0; i < fit; ++i) b.lists[0].instances.push_back({.key = uint16_t(i), .model = m});
  WorldBlockMesh mesh;
  ASSERT_TRUE(empty_world().buildEntry(b.bytes(), {}, 0, mesh));
  EXPECT_EQ(mesh.vertices.size(), fit * perPlacement);

  // One more placement passes the cap: the build fails, drops every vertex and keeps the draw with
  // a count of zero.
  b.lists[1].instances.push_back({.key = uint16_t(fit), .model = m});
  EXPECT_FALSE(empty_world().buildEntry(b.bytes(), {}, 0, mesh));
  EXPECT_TRUE(mesh.vertices.empty());
  ASSERT_EQ(mesh.draws.size(), 1u);
  EXPECT_EQ(mesh.draws[0].vertexCount, 0u);
}

TEST(WorldMap, UnusableModelsAreSkipped) {
  MgWriter parseFails = model_of({{.texture = 3}});
  parseFails.strips[0].vertexCount = 2;  // strips no longer cover the vertices
  Bytes overruns = model_of({{.texture = 3}}).bytes();
  overruns.resize(overruns.size() - 1);
  Bytes noMagic = model_of({{.texture = 3}}).bytes();
  // Changing the second byte breaks the model's magic.
  noMagic[1] = 'X';

  struct Case {
    const char* what;
    Bytes model;
    std::optional<uint32_t> offset;  // relative to the end of the model
    size_t keys;
  };
  // Each case is (what, model bytes, offset, expected keys). A model whose offset or magic fails
  // is not listed at all, while one that overruns the entry or fails to parse is listed but makes
  // no object or draw; the entry builds either way. uint32_t(-47) wraps, putting the offset 47
  // bytes before the model's end.
  const std::vector<Case> cases = {
      {"offset past the entry", model_of({{.texture = 3}}).bytes(), 1000, 0},
      {"fewer than 48 bytes left", model_of({{.texture = 3}}).bytes(), uint32_t(-47), 0},
      {"no magic", noMagic, std::nullopt, 0},
      {"runs past the entry", overruns, std::nullopt, 1},
      {"does not parse", parseFails.bytes(), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    WorldBlockWriter b;
    const size_t m = b.add_model(c.model);
    WorldInstance inst{.key = 1, .model = m};
    if (c.offset) inst.modelOffset = uint32_t(b.model_offset(m) + c.model.size() + *c.offset);
    b.lists[3].instances = {inst};
    WorldBlockMesh mesh;
    EXPECT_TRUE(empty_world().buildEntry(b.bytes(), {}, 0, mesh)) << c.what;
    EXPECT_EQ(mesh.instanceCount, 1u) << c.what;
    EXPECT_EQ(mesh.objectCount, 0u) << c.what;
    EXPECT_TRUE(mesh.draws.empty()) << c.what;
    EXPECT_EQ(mesh.modelKeys.size(), c.keys) << c.what;
  }
}

// A model without vertices may still list strips of none: they are empty,
// and the block builds without touching a vertex.
TEST(WorldMap, EmptyStripsOfAModelWithoutVerticesDrawNothing) {
  MgWriter empty;
  empty.strips = {MgStrip{.texture = 3, .vertexCount = 0}, MgStrip{.texture = 4, .vertexCount = 0}};
  WorldBlockWriter b;
  b.lists[3].instances = {WorldInstance{.key = 1, .model = b.add_model(empty)}};
  WorldBlockMesh mesh;
  EXPECT_TRUE(empty_world().buildEntry(b.bytes(), {}, 0, mesh));
  EXPECT_EQ(mesh.objectCount, 1u);
  EXPECT_TRUE(mesh.vertices.empty());
  for (const Draw& d : mesh.draws) EXPECT_EQ(d.vertexCount, 0u);
}

TEST(WorldMap, LightScanStopsAtTheEnd) {
  WorldBlockWriter b;
  b.lists[3].lights = {{{1, 2, 3}, kOne, 1, 2}, {{4, 5, 6}, kOne, 1, 2}};
  Bytes entry = b.bytes();
  entry[b.list_offsets()[3] + 48] = 3;  // a third record would pass the end
  WorldBlockMesh mesh;
  // The scan stops after the two whole records without failing the build.
  EXPECT_TRUE(empty_world().buildEntry(entry, {}, 0, mesh));
  ASSERT_EQ(mesh.lights.size(), 2u);
  EXPECT_EQ(mesh.lights[1].x, 4);
  // An intensity of kOne comes out as 3276.
  EXPECT_EQ(mesh.lights[1].intensity, 3276);
}

TEST(WorldAnim, StepsShowEachStepForItsDuration) {
  WorldAnim anim;
  WorldAnim::Track t;
  for (int k = 0; k < 32; ++k) {
    t.masks[k] = 1u << k;
    // A negative duration marks a step to be skipped.
    t.durations[k] = -1;
  }
  t.durations[0] = 5;
  t.durations[2] = 2;
  // A duration of 0 still shows its step for one tick.
  t.durations[3] = 0;
  anim.tracks = {t};
  std::vector<uint32_t> shown;
  for (int i = 0; i < 11; ++i) {
    anim.step();
    shown.push_back(anim.visibleBits);
  }
  // Step 2 for 2 ticks, step 3 for one, step 0 for 5 (steps 4..31 and 1 are
  // skipped), then step 2 again.
  EXPECT_EQ(shown, (std::vector<uint32_t>{4, 4, 8, 1, 1, 1, 1, 1, 4, 4, 8}));
}

TEST(WorldAnim, ATrackWithoutUsableStepsKeepsItsStep) {
  WorldAnim anim;
  WorldAnim::Track stuck;
  for (int k = 0; k < 32; ++k) {
    stuck.masks[k] = 1u << k;
    stuck.durations[k] = -3;
  }
  // Every step is unusable, so step() leaves this track at step 5 with ticksLeft at −3.
  stuck.stepIndex = 5;
  WorldAnim::Track other = stuck;
  other.durations[0] = 1;
  // From step 31 this track wraps to step 0, its only usable step, and stays there.
  other.stepIndex = 31;
  anim.tracks = {stuck, other};
  for (int i = 0; i < 3; ++i) {
    anim.step();
    // visibleBits is the OR of every track's current mask.
    EXPECT_EQ(anim.visibleBits, (1u << 5) | 1u) << "tick " << i;
    EXPECT_EQ(anim.tracks[0].stepIndex, 5);
    EXPECT_EQ(anim.tracks[0].ticksLeft, -3);
  }
}
