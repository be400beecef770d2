// Building one dense world block: 200 placed models of 10 strips each,
// read from game.pak and expanded into world-space triangles. The counters
// give the draws left after merging and the vertices built.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "engine/assets.h"
#include "testkit/data_folder.h"
#include "testkit/mg_writer.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/world_writer.h"
#include "world/worldmap.h"

namespace {

constexpr int kInstances = 200;
constexpr int kStrips = 10;
constexpr int kStripLength = 8;  // six triangles
constexpr int kTextures = 16;
constexpr int kBlockX = 20, kBlockY = 10;

// Model i: ten strips over 16 textures, every third one translucent, with
// its own node so that the node transform is exercised.
testkit::MgWriter dense_model(int i) {
  testkit::MgWriter m;
  // Each model's bounds cover one unit along x, starting at unit i, so model 5 spans 20480 to
  // 24576 and the 200 boxes lie side by side.
  m.bounds = {i * 4096, 0, 0, i * 4096 + 4096, 4096, 4096};
  m.vertexScale = 1.0f / 64;
  // With 4096 as one, the rotation is a quarter turn about z, and the node also shifts its
  // vertices one unit along x.
  m.nodes = {testkit::MgNode{.rotation = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096}, .translation = {4096, 0, 0}}};
  for (int s = 0; s < kStrips; ++s) {
    for (int v = 0; v < kStripLength; ++v)
      m.vertices.push_back({{int16_t(v * 64), int16_t((v & 1) * 64), int16_t(s * 16)},
                            {0, 0, 32767},
                            {int16_t(v * 256), int16_t((v & 1) * 2048)}});
    // Strips 0, 3, 6 and 9 get flag 0x08, four of the ten. The texture shifts with i, so
    // neighbouring models start on different ones of the 16.
    m.strips.push_back({.texture = uint16_t(100 + (i + s) % kTextures),
                        .vertexCount = kStripLength,
                        .flags = uint8_t(s % 3 == 0 ? 0x08 : 0x01),
                        .node = uint8_t(s & 1)});
  }
  return m;
}

testkit::Bytes dense_block() {
  testkit::WorldBlockWriter b;
  b.translation = {100 * 4096, -50 * 4096, 0};
  for (int i = 0; i < kInstances; ++i)
    b.lists[i % 4].instances.push_back(
        {.key = uint16_t(i), .lightClass = uint8_t(i % 9), .modelId = uint32_t(1000 + i), .model = b.add_model(dense_model(i))});
  return b.bytes();
}

void BM_BuildDenseBlock(benchmark::State& state) {
  testkit::WorldGridData grid;
  grid.lowWaterModel = grid.highWaterModel = -1;
  grid.block(kBlockX, kBlockY, 2);
  testkit::PakWriter pak;
  pak.add_directory({});
  pak.add(testkit::world_grid_entry(grid));
  pak.add(dense_block());
  testkit::DataFolder folder;
  folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  testkit::add_pak(folder, pak);
  folder.write();
  AssetCache assets;
  WorldMap map;
  if (!assets.open(folder.dir()) || !map.init(assets.pak(), assets.renderTables()))
    throw std::runtime_error("worldmap bench: the data folder does not open");

  const WorldModelOwners owners;
  WorldBlockMesh mesh;
  for (auto _ : state) {
    // The last argument is block (20, 10) counted row by row: 10 × kBlocksX + 20.
    if (!map.build(kBlockX, kBlockY, owners, kBlockY * WorldMap::kBlocksX + kBlockX, mesh))
      throw std::runtime_error("worldmap bench: the block does not build");
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.counters["draws"] = double(mesh.draws.size());
  // This is a constant, 2000, reported beside the measured draws and vertices.
  state.counters["strips"] = double(kInstances * kStrips);
  state.counters["vertices"] = double(mesh.vertices.size());
}
BENCHMARK(BM_BuildDenseBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
