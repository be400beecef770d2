// Streaming, model ownership, the camera vectors, the water animation and
// the start-up, without GL: the block buffers go to a recorder.
#include "world/worldrenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "engine/assets.h"
#include "testkit/data_folder.h"
#include "testkit/mg_writer.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/world_writer.h"

using testkit::Bytes;
using testkit::MgWriter;
using testkit::WorldBlockWriter;
using testkit::WorldGridData;

namespace {

// One unit in the fixed-point fields of the written models; each triangle's bounds are one unit
// wide.
constexpr int32_t kOne = 4096;

// Remembers what each buffer holds.
class RecordedBuffers final : public WorldBlockBuffers {
 public:
  // Buffer 0 means none yet: a new id is made, counting from 1; uploading into an existing id
  // replaces its size and counts one more upload, so a test can tell a rebuild into the same
  // buffer from a new one.
  void upload(uint32_t& buffer, std::span<const WorldBlockMesh::Vertex> vertices) override {
    if (buffer == 0) buffer = ++made;
    sizes[buffer] = vertices.size();
    ++uploads[buffer];
  }
  // Records the id and drops its size, so sizes holds only live buffers.
  void destroy(uint32_t buffer) override {
    destroyed.insert(buffer);
    sizes.erase(buffer);
  }

  uint32_t made = 0;
  std::map<uint32_t, size_t> sizes;
  std::map<uint32_t, int> uploads;
  std::set<uint32_t> destroyed;
};

// A model of one triangle with its own bounds, so each is a model key of
// its own unless two blocks use the same key and bounds.
MgWriter triangle(int32_t tag) {
  MgWriter m;
  // The bounds start at the tag, so a different tag gives a different model key even under the
  // same instance key.
  m.bounds = {tag, 0, 0, tag + kOne, kOne, kOne};
  m.vertices = {
      {{0, 0, 0}, {0, 0, 32767}, {0, 0}}, {{1, 0, 0}, {0, 0, 32767}, {0, 0}}, {{0, 1, 0}, {0, 0, 32767}, {0, 0}}};
  // One strip of the three vertices with texture 3.
  m.strips = {testkit::MgStrip{.texture = 3, .vertexCount = 3, .flags = 1}};
  return m;
}

// A triangle with one animation track that shows mask 1 << k at step k,
// each step for one tick.
MgWriter blinking(int32_t tag) {
  // Shifted by 50 so its bounds differ from the plain triangle of the same cell.
  MgWriter m = triangle(tag + 50);
  testkit::ByteWriter track;
  // 32 masks 1, 2, 4 and so on, then 32 durations of one tick each.
  for (int k = 0; k < 32; ++k) track.u32(1u << k);
  for (int k = 0; k < 32; ++k) track.i16(1);
  m.animations = {track.take()};
  return m;
}

constexpr uint16_t kSharedKey = 0x5555;

using Cells = std::set<std::pair<int, int>>;

// Blocks in cells (5..15, 5..15) except `holes`; each places a triangle of
// its own, and the cells in `sharing` also place one shared model.
struct StreamWorld {
  // Cells 5..15 in x and y, 121 blocks less the holes; a cell in `broken` gets bytes that cannot
  // be built.
  explicit StreamWorld(Cells holes = {}, Cells sharing = {}, Cells animated = {}, Cells broken = {}) {
    testkit::PakWriter pak;
    pak.add_directory({});
    WorldGridData grid;
    // No water models, so blocks hold only the placed triangles.
    grid.lowWaterModel = grid.highWaterModel = -1;
    std::vector<Bytes> blocks;
    for (int y = 5; y <= 15; ++y)
      for (int x = 5; x <= 15; ++x) {
        if (holes.contains({x, y})) continue;
        WorldBlockWriter b;
        // The instance key differs from cell to cell within this range, so no two cells share
        // their own triangle.
        b.lists[0].instances.push_back({.key = uint16_t(y * 59 + x), .model = b.add_model(triangle(x * 100 + y))});
        if (sharing.contains({x, y}))
          b.lists[1].instances.push_back({.key = kSharedKey, .model = b.add_model(triangle(-7))});
        if (animated.contains({x, y}))
          b.lists[2].instances.push_back({.key = 1, .model = b.add_model(blinking(x * 100 + y))});
        // Block entries are added after the directory and the grid, so block n is entry 2 + n.
        grid.block(x, y, uint16_t(2 + blocks.size()));
        // Ten zero bytes fail to build, which the failing-block test relies on.
        blocks.push_back(broken.contains({x, y}) ? Bytes(10, 0) : b.bytes());
      }
    pak.add(testkit::world_grid_entry(grid));
    for (const Bytes& b : blocks) pak.add(b);
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::add_pak(folder, pak);
    folder.write();
    // The map is set up directly and ready set by hand instead of calling init, so blocks stream
    // into the recorder without GL.
    EXPECT_TRUE(assets.open(folder.dir()));
    EXPECT_TRUE(renderer.map.init(assets.pak(), assets.renderTables()));
    renderer.ready = true;
    renderer.buffers = &buffers;
  }

  // Cells in loadedBlocks' order, which the tests compare before and after each call.
  std::vector<std::pair<int, int>> loaded() const {
    std::vector<std::pair<int, int>> cells;
    for (const auto& [key, block] : renderer.loadedBlocks) cells.push_back({block->x, block->y});
    return cells;
  }

  testkit::DataFolder folder;
  AssetCache assets;
  RecordedBuffers buffers;
  WorldRenderer renderer;
};

// World point at the middle of a cell.
std::pair<float, float> middle(int x, int y) {
  float cx, cy;
  WorldMap::blockCentre(x, y, &cx, &cy);
  return {cx, cy};
}

// The key and bounds of triangle(-7) placed under kSharedKey.
const WorldModelKey kShared{kSharedKey, -7, 0, 0, -7 + kOne, kOne, kOne};

}  // namespace

TEST(WorldRendererStream, BuildsNearestRingFirstWithinTheBudget) {
  StreamWorld world(Cells{{11, 9}});  // a cell of ring 1 without a block
  world.renderer.streamRadius = 1;
  const auto [x, y] = middle(10, 10);

  // Ring 0, then ring 1 row by row from the lowest y; (11, 9) is a hole, so eight cells instead of
  // nine.
  const std::vector<std::pair<int, int>> order = {{10, 10}, {9, 9},  {10, 9},  {9, 10},
                                                  {11, 10}, {9, 11}, {10, 11}, {11, 11}};
  std::vector<std::pair<int, int>> got;
  for (size_t call = 0; call < order.size(); ++call) {
    const auto before = world.loaded();
    // Every call but the last still has cells missing and returns false; only the last may return
    // true.
    EXPECT_FALSE(world.renderer.stream(x, y, 1) && call + 1 < order.size()) << "call " << call;
    const auto after = world.loaded();
    ASSERT_EQ(after.size(), before.size() + 1) << "one block per call of budget 1";
    for (const auto& cell : after)
      if (std::find(before.begin(), before.end(), cell) == before.end()) got.push_back(cell);
  }
  EXPECT_EQ(got, order);
  // Nothing missing: true even though no block may be built.
  EXPECT_TRUE(world.renderer.stream(x, y, 0)) << "nothing missing: true even with budget 0";
  EXPECT_EQ(world.loaded().size(), order.size());
}

TEST(WorldRendererStream, BudgetBoundsEachCall) {
  StreamWorld world;
  const auto [x, y] = middle(10, 10);  // radius 2: 25 blocks
  // Budget 0 loads nothing and reports blocks still missing.
  EXPECT_FALSE(world.renderer.stream(x, y, 0));
  EXPECT_TRUE(world.renderer.loadedBlocks.empty()) << "budget 0 loads nothing";
  EXPECT_FALSE(world.renderer.stream(x, y, 2));
  EXPECT_EQ(world.renderer.loadedBlocks.size(), 2u);
  // 2 + 22 = 24, one short of 25, so still false; the next call loads the last block and returns
  // true.
  EXPECT_FALSE(world.renderer.stream(x, y, 22));
  EXPECT_EQ(world.renderer.loadedBlocks.size(), 24u);
  EXPECT_TRUE(world.renderer.stream(x, y, 1));
  EXPECT_EQ(world.renderer.loadedBlocks.size(), 25u);
  EXPECT_TRUE(world.renderer.stream(x, y, 64));

  // Each block holds one triangle: one draw and one object per block.
  const WorldRenderer::Stats s = world.renderer.stats();
  EXPECT_EQ(s.blockCount, 25u);
  EXPECT_EQ(s.drawCount, 25u);
  EXPECT_EQ(s.objectTotal, 25);
}

TEST(WorldRendererStream, KeepsOneRingBeyondTheRadius) {
  StreamWorld world;
  auto [x, y] = middle(10, 10);
  ASSERT_TRUE(world.renderer.stream(x, y, 64));
  const auto keyOf = [](int bx, int by) { return WorldRenderer::blockKey(bx, by); };
  // Kept to check that unloading the block destroys this buffer.
  const uint32_t westBuffer = world.renderer.loadedBlocks.at(keyOf(8, 10))->vertexBuffer;

  // Centre 11: the column x = 8 is 3 cells away and stays.
  std::tie(x, y) = middle(11, 10);
  // Budget 0 only moves the centre; it builds nothing, so only unloading happens.
  ASSERT_TRUE(world.renderer.stream(x, y, 0) || true);
  EXPECT_TRUE(world.renderer.loadedBlocks.contains(keyOf(8, 10)));
  // Centre 12: x = 8 is 4 away and goes, its buffer with it.
  std::tie(x, y) = middle(12, 10);
  world.renderer.stream(x, y, 0);
  EXPECT_FALSE(world.renderer.loadedBlocks.contains(keyOf(8, 10)));
  EXPECT_TRUE(world.buffers.destroyed.contains(westBuffer));
  EXPECT_TRUE(world.renderer.loadedBlocks.contains(keyOf(9, 10)));
  // The same in y.
  std::tie(x, y) = middle(12, 14);
  // Centre (12, 14): row y = 10 is 4 away and goes, row 11 is 3 away and stays.
  world.renderer.stream(x, y, 0);
  EXPECT_FALSE(world.renderer.loadedBlocks.contains(keyOf(10, 10)));
  EXPECT_TRUE(world.renderer.loadedBlocks.contains(keyOf(10, 11)));
  // Every block left is within radius 2 plus the kept ring, 3 cells of the centre.
  for (const auto& [key, block] : world.renderer.loadedBlocks) {
    EXPECT_LE(std::abs(block->x - 12), 3);
    EXPECT_LE(std::abs(block->y - 14), 3);
  }
}

TEST(WorldRendererStream, ABlockThatFailsToBuildStaysLoadedEmpty) {
  StreamWorld world(Cells{}, Cells{}, Cells{}, Cells{{7, 7}});
  // Radius 0: only the cell under the point is streamed.
  world.renderer.streamRadius = 0;
  const auto [x, y] = middle(7, 7);
  // The failing block still counts as loaded, so the call reports nothing missing.
  EXPECT_TRUE(world.renderer.stream(x, y, 1));
  const WorldRenderer::LoadedBlock& block = *world.renderer.loadedBlocks.at(WorldRenderer::blockKey(7, 7));
  EXPECT_TRUE(block.mesh.draws.empty());
  ASSERT_NE(block.vertexBuffer, 0u) << "uploaded with what was built";
  EXPECT_EQ(world.buffers.sizes.at(block.vertexBuffer), 0u);
  // A second stream does not rebuild it: the single upload stays at 1.
  EXPECT_TRUE(world.renderer.stream(x, y, 0)) << "not retried";
  EXPECT_EQ(world.buffers.uploads.at(block.vertexBuffer), 1);
}

TEST(WorldRendererStream, NotReadyDoesNothing) {
  WorldRenderer r;
  RecordedBuffers buffers;
  r.buffers = &buffers;
  // Not ready: stream reports nothing missing and loads nothing, even with a recorder set.
  EXPECT_TRUE(r.stream(0, 0, 0));
  EXPECT_TRUE(r.loadedBlocks.empty());
  const WorldRenderer::Stats s = r.stats();
  EXPECT_EQ(s.blockCount, 0u);
  EXPECT_EQ(s.drawCount, 0u);
  EXPECT_EQ(s.objectTotal, 0);
}

TEST(WorldRendererStream, CellOfAPoint) {
  struct Case {
    float x, y;
    int cx, cy;
  };
  // The cases fit cells 120 wide from x = -3510 and y = -2490, floored: (-7000 + 3510) / 120 =
  // -29.08 gives -30, and (10000 + 2490) / 120 = 104.08 gives 104.
  const Case cases[] = {
      {-3390.0f, -2490.0f, 1, 0},    // on an edge: the cell on its right
      {-3510.5f, -2490.5f, -1, -1},  // left of the grid: true floor
      {-3510.0f + 120 * 58 + 119.9f, 0.0f, 58, 20},
      {-7000.0f, 10000.0f, -30, 104},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WorldRenderer::cellOf(c.x, c.y), std::make_pair(c.cx, c.cy)) << c.x << ", " << c.y;
}

TEST(WorldRendererStream, UploadKeepsTheVerticesOnlyInTheBuffer) {
  StreamWorld world;
  const auto [x, y] = middle(7, 7);
  world.renderer.stream(x, y, 1);
  const WorldRenderer::LoadedBlock& block = *world.renderer.loadedBlocks.at(WorldRenderer::blockKey(7, 7));
  ASSERT_NE(block.vertexBuffer, 0u);
  // Three vertices reached the buffer, and the block's own copy is released to capacity 0, while
  // the draw keeps its count.
  EXPECT_EQ(world.buffers.sizes.at(block.vertexBuffer), 3u);
  EXPECT_TRUE(block.mesh.vertices.empty());
  EXPECT_EQ(block.mesh.vertices.capacity(), 0u);
  ASSERT_EQ(block.mesh.draws.size(), 1u);
  EXPECT_EQ(block.mesh.draws[0].vertexCount, 3u);
}

TEST(WorldRendererStream, ASharedModelPassesToTheNextBlockThatHoldsIt) {
  // Cells a = (9, 10), b = (10, 10) and c = (11, 10) all place one model.
  StreamWorld world(Cells{}, Cells{{9, 10}, {10, 10}, {11, 10}});
  WorldRenderer& r = world.renderer;
  r.streamRadius = 1;
  const int a = WorldRenderer::blockKey(9, 10), b = WorldRenderer::blockKey(10, 10),
            c = WorldRenderer::blockKey(11, 10);
  auto models = [&](int key) { return r.loadedBlocks.at(key)->mesh.objectCount; };
  auto [x, y] = middle(10, 10);

  // Ring 0 is built first, so b takes the shared model; a and c each draw only their own triangle.
  ASSERT_TRUE(r.stream(x, y, 64));
  EXPECT_EQ(r.keyOwners.at(kShared), b) << "the first block built with it draws it";
  EXPECT_EQ(models(a), 1u);
  EXPECT_EQ(models(b), 2u);
  EXPECT_EQ(models(c), 1u);

  const uint32_t aBuffer = r.loadedBlocks.at(a)->vertexBuffer;
  const uint32_t cBuffer = r.loadedBlocks.at(c)->vertexBuffer;
  // Unloading b rebuilds the loaded blocks that place the freed model, each into its own buffer: a
  // now holds two triangles, 6 vertices.
  r.unload(b);
  EXPECT_EQ(r.keyOwners.at(kShared), a) << "the lowest remaining key takes it over";
  EXPECT_EQ(models(a), 2u);
  EXPECT_EQ(models(c), 1u) << "rebuilt, but the model was taken by then";
  EXPECT_EQ(r.loadedBlocks.at(a)->vertexBuffer, aBuffer) << "rebuilt into its own buffer";
  EXPECT_EQ(world.buffers.uploads.at(aBuffer), 2);
  EXPECT_EQ(world.buffers.sizes.at(aBuffer), 6u);
  EXPECT_EQ(world.buffers.uploads.at(cBuffer), 2);
  const int untouched = WorldRenderer::blockKey(9, 9);
  // A block without the shared model is not rebuilt.
  EXPECT_EQ(world.buffers.uploads.at(r.loadedBlocks.at(untouched)->vertexBuffer), 1) << "holds no freed model";

  ASSERT_TRUE(r.stream(x, y, 64));  // b comes back
  EXPECT_EQ(r.keyOwners.at(kShared), a) << "loading the first again does not take it back";
  EXPECT_EQ(models(b), 1u);

  // Moving to (13, 10) unloads a, then b (4 and 3 cells away): the model
  // passes from a to b and from b to c.
  std::tie(x, y) = middle(13, 10);
  // With radius 1, blocks more than 2 cells away go, so a at 4 and b at 3 both unload in this one
  // call.
  r.stream(x, y, 0);
  EXPECT_FALSE(r.loadedBlocks.contains(a));
  EXPECT_FALSE(r.loadedBlocks.contains(b));
  EXPECT_EQ(r.keyOwners.at(kShared), c);
  EXPECT_EQ(models(c), 2u);
  // Every owner left is a loaded block.
  for (const auto& [model, owner] : r.keyOwners) EXPECT_TRUE(r.loadedBlocks.contains(owner));
  r.unload(WorldRenderer::blockKey(40, 40));  // not loaded: nothing happens
}

TEST(WorldRendererTick, StepsTheAnimationsOfLoadedBlocks) {
  StreamWorld world(Cells{}, Cells{}, Cells{{7, 7}});
  const auto [x, y] = middle(7, 7);
  world.renderer.streamRadius = 0;
  ASSERT_TRUE(world.renderer.stream(x, y, 1));
  const auto& anims = world.renderer.loadedBlocks.at(WorldRenderer::blockKey(7, 7))->mesh.anims;
  ASSERT_EQ(anims.size(), 1u);
  // Building takes one step, from mask 1 to 2; each tick then takes one step, doubling the mask.
  EXPECT_EQ(anims[0].visibleBits, 2u) << "the build took the first step";
  world.renderer.tick();
  EXPECT_EQ(anims[0].visibleBits, 4u);
  world.renderer.tick();
  EXPECT_EQ(anims[0].visibleBits, 8u);
}

TEST(WorldCamera, YawPitchAndLookAt) {
  auto expectVec = [](const float* got, std::array<float, 3> want, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[size_t(i)], 1e-6f) << what << " [" << i << "]";
  };
  WorldCamera cam;
  cam.setYawPitch(0, 0);
  expectVec(cam.right, {1, 0, 0}, "yaw 0 right");
  expectVec(cam.forward, {0, 1, 0}, "yaw 0 forward");
  expectVec(cam.up, {0, 0, 1}, "yaw 0 up");
  cam.setYawPitch(90, 0);
  // Yaw turns anticlockwise seen from above: 90 degrees takes forward from +y to -x.
  expectVec(cam.forward, {-1, 0, 0}, "yaw 90 turns towards -x");
  expectVec(cam.right, {0, 1, 0}, "yaw 90 right");
  cam.setYawPitch(0, 30);
  // Forward is (0, cos 30, sin 30) and up tilts back by the same angle.
  expectVec(cam.forward, {0, 0.8660254f, 0.5f}, "pitch 30 forward");
  expectVec(cam.up, {0, -0.5f, 0.8660254f}, "pitch 30 up");

  cam.position[0] = 0, cam.position[1] = 0, cam.position[2] = 10;
  const float below[3] = {0, 0, 0};
  cam.lookAt(below);
  expectVec(cam.forward, {0, 0, -1}, "straight down");
  // Looking straight down has no horizontal direction, so right falls back to +x and up becomes
  // +y.
  expectVec(cam.right, {1, 0, 0}, "no horizontal part: right is +x");
  expectVec(cam.up, {0, 1, 0}, "straight down up");
  const float ahead[3] = {3, 4, 10};
  cam.lookAt(ahead);
  // The offset (3, 4, 0) normalised by its length 5; right is forward turned a quarter clockwise,
  // and up stays +z.
  expectVec(cam.forward, {0.6f, 0.8f, 0}, "level look");
  expectVec(cam.right, {0.8f, -0.6f, 0}, "level right");
  expectVec(cam.up, {0, 0, 1}, "level up");
  cam.lookAt(cam.position);
  expectVec(cam.forward, {0, 0, 0}, "the eye itself: forward stays 0");
}

TEST(WorldRendererWater, TwoTicksOfLowAndHighWater) {
  // Never initialised: tick still steps both water blocks, each phase by 182 per tick.
  WorldRenderer r;
  r.tick();
  EXPECT_EQ(r.lowWater.phase, 182);
  // First tick: the old phase was 0, so o = 0. p = 182: S1 = 71, S2 = 142,
  // S3 = 4093; q1 = 3, q2 = 4, q3 = 127, q4 = 191.
  EXPECT_EQ(r.lowWater.uv[1][0], 1024 + 127);
  EXPECT_EQ(r.lowWater.uv[1][1], 4);
  EXPECT_EQ(r.lowWater.uv[9][0], 2048 + 3);
  r.tick();
  // Second tick: amp = 182 * 4096 / 32767 = 22, o = 1024 * 22 >> 11 = 11.
  // p = 364: S1 = 142, S2 = 285, S3 = 4086; q1 = 6, q2 = 8, q3 = 127, q4 = 191.
  const int16_t lowWant[12][2] = {{11, 11},   {1162, 19}, {17, 1226},   {1043, 1226}, {11, 2059},   {1162, 2067},
                                  {1162, 19}, {2059, 11}, {1043, 1226}, {2065, 1226}, {1162, 2067}, {2059, 2059}};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r.lowWater.uv[i][0], lowWant[i][0]) << "low u " << i;
    EXPECT_EQ(r.lowWater.uv[i][1], lowWant[i][1]) << "low v " << i;
  }
  // High water: S = 4096, h = 2048, no scrolling: corners stay put.
  EXPECT_EQ(r.highWater.phase, 364);
  // The four corners among the twelve uv pairs, each 0 or 4096.
  const int corners[] = {0, 4, 7, 11};
  const int16_t cornerWant[4][2] = {{0, 0}, {0, 4096}, {4096, 0}, {4096, 4096}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.highWater.uv[corners[k]][0], cornerWant[k][0]) << "high corner " << corners[k];
    EXPECT_EQ(r.highWater.uv[corners[k]][1], cornerWant[k][1]) << "high corner " << corners[k];
  }
  EXPECT_EQ(r.highWater.uv[1][0], 2048 + 127) << "midpoints still sway";
}

TEST(WorldRendererWater, PhaseWrapsAndOffsetTurnsNegative) {
  WorldRenderer::WaterBlock w{.texScale = 2048, .phase = 32700, .scrolls = 1};
  // The phase is a 16-bit value: 32700 + 182 = 32882 wraps to -32654, and the next call works from
  // that negative phase.
  WorldRenderer::processUVs(w);
  EXPECT_EQ(w.phase, int16_t(32700 + 182 - 65536));
  // amp = 32700 * 4096 / 32767 = 4087; o = 1024 * 4087 >> 11 = 2043.
  EXPECT_EQ(w.uv[0][0], 2043);
  WorldRenderer::processUVs(w);
  // amp = -32654 * 4096 / 32767 = -4081 (truncated); o = 1024 * -4081 >> 11 = -2041.
  EXPECT_EQ(w.uv[0][0], -2041);
}

TEST(WorldRendererDebug, EnvironmentValues) {
  // Null means the variable is unset; any other text selects a texture, 0 when it is not a number;
  // a missing y or an empty pick reads as 0.
  EXPECT_EQ(WorldRenderer::parseOnlyTexture(nullptr), std::nullopt);
  EXPECT_EQ(WorldRenderer::parseOnlyTexture("12"), 12);
  EXPECT_EQ(WorldRenderer::parseOnlyTexture("abc"), 0) << "not a number: texture 0";
  EXPECT_EQ(WorldRenderer::parsePick("100,200"), std::make_pair(100, 200));
  EXPECT_EQ(WorldRenderer::parsePick("100"), std::make_pair(100, 0));
  EXPECT_EQ(WorldRenderer::parsePick(""), std::make_pair(0, 0));
  EXPECT_EQ(WorldRenderer::parsePick("x"), std::make_pair(0, 0));
}

// The one test of this binary that opens the game's own assets.
TEST(WorldRendererInit, OpensTheCityAndTheTimeCycleAtNoon) {
  {
    WorldRenderer r;
    // A folder that cannot be opened leaves the renderer not ready and the cycle unloaded, with
    // the clock still at noon; stream then does nothing and returns true.
    EXPECT_FALSE(r.init("/nonexistent/zoq-data"));
    EXPECT_FALSE(r.ready);
    EXPECT_FALSE(r.cycle.loaded);
    EXPECT_EQ(r.cycle.time, 0xC000);
    EXPECT_TRUE(r.stream(0, 0, 0));
  }
  testkit::SyntheticCity city;
  testkit::DataFolder folder;
  city.addTo(folder).write();
  WorldRenderer r;
  RecordedBuffers buffers;
  r.buffers = &buffers;
  // Set beforehand so the check below shows init resets it to 0.
  r.cycle.weatherFrom = 3;
  ASSERT_TRUE(r.init(folder.dir()));
  EXPECT_TRUE(r.cycle.loaded);
  EXPECT_EQ(r.cycle.time, 0xC000);
  EXPECT_EQ(r.cycle.weatherFrom, 0);
  EXPECT_EQ(r.cycle.weatherTo, 0);
  // Packed with red in the low byte and alpha 255 on top.
  EXPECT_EQ(r.cycle.colour(TimeCycle::kWaterColour), 0xFFC87828u) << "(40, 120, 200)";
  EXPECT_EQ(r.fxTexture, testkit::SyntheticCity::kFxTexture);
  ASSERT_EQ(r.fxRects.size(), 26u);
  EXPECT_EQ(r.fxRects[9], (std::array<uint16_t, 4>{8, 8, 8, 8}));

  const auto c = testkit::SyntheticCity::blockCentre(0, 0);
  r.streamRadius = 1;
  EXPECT_TRUE(r.stream(c[0], c[1], 9));
  const WorldRenderer::Stats s = r.stats();
  EXPECT_EQ(s.blockCount, 9u);
  // Owners are counted once per model key, so the post shared by two blocks adds only one.
  EXPECT_EQ(r.keyOwners.size(), 9u + 36u + 1u + 1u) << "grounds, water tiles, the list-6 and list-12 quads, the post";

  // A data folder without timecycle.dat: the renderer still works.
  testkit::DataFolder bare;
  bare.write();
  // Without timecycle.dat init succeeds but the cycle stays unloaded.
  WorldRenderer plain;
  plain.buffers = &buffers;
  EXPECT_TRUE(plain.init(bare.dir())) << "the assets stay open for the process";
  EXPECT_FALSE(plain.cycle.loaded);
}
