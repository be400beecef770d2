// The city's block grid and the block meshes. The static city is cut into
// 59 x 42 blocks of 120 x 120 units; game.pak entry 1 names the entry of each
// block, and a block entry holds four instance lists of placed MG models with
// their lights. A build turns one block entry into world-space triangles,
// merged into as few draws as the strips' looks allow. Building is pure CPU
// work: the world renderer uploads the vertices and then releases them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

class Pak;
struct RenderTables;

// A light of the static world, drawn at night.
struct WorldLight {
  int32_t x = 0, y = 0, z = 0;  // 20.12
  int16_t intensity = 0;        // 4.12, at most 4096
  uint16_t colour555 = 0;       // red bits 0-4, green 5-9, blue 10-14
  uint16_t lightKind = 0;
};

// Switches groups of strips of one placed model on and off, one track per
// animation block; the renderer steps it every tick.
struct WorldAnim {
  static constexpr int kSteps = 32;

  struct Track {
    uint32_t masks[kSteps] = {};
    int16_t durations[kSteps] = {};  // ticks; negative = a step to skip
    int16_t stepIndex = 0;
    int16_t ticksLeft = 0;
  };

  std::vector<Track> tracks;
  uint32_t visibleBits = 0;  // OR of every track's current mask

  // Advances every track by one tick and recomputes visibleBits.
  void step();
};

// Identifies a placed model across the blocks that store it: the instance's
// key, then the model's bounds (minimum x, y, z, maximum x, y, z in 20.12).
// std::array orders it lexicographically.
using WorldModelKey = std::array<int32_t, 7>;

// Which block (key y * 59 + x) draws each shared model.
using WorldModelOwners = std::map<WorldModelKey, int>;

struct WorldBlockMesh {
  struct Vertex {
    float x, y, z;     // world units
    float nx, ny, nz;  // not renormalised
    float u, v;
  };
  static_assert(sizeof(Vertex) == 32);

  struct Draw {
    uint16_t textureId = 0;
    uint8_t stripFlags = 0;
    uint8_t renderList = 0;
    float alpha = 1.0f;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;  // a multiple of 3
    int32_t visibleMask = -1;  // -1 for merged (unanimated) draws
    int32_t animIndex = -1;    // index into anims, or -1
  };

  struct WaterTile {
    float x = 0, y = 0, z = 0;
    uint8_t isLow = 0;  // 1: low water at z -7.5; 0: high water at z -2.5
  };

  std::vector<Vertex> vertices;
  std::vector<Draw> draws;
  std::vector<WaterTile> waterTiles;
  std::vector<WorldAnim> anims;
  std::vector<WorldLight> lights;
  std::vector<WorldModelKey> modelKeys;  // each once, owned elsewhere or not
  uint32_t instanceCount = 0;            // instance records read
  uint32_t objectCount = 0;              // models parsed

  // Frees the vertex memory once the renderer holds the vertices in a GL
  // buffer; the draws keep their ranges into that buffer.
  void releaseVertices();
};

class WorldMap {
 public:
  static constexpr int kBlocksX = 59;
  static constexpr int kBlocksY = 42;
  static constexpr int kBlockCount = kBlocksX * kBlocksY;  // 2478
  static constexpr float kBlockSize = 120.0f;
  static constexpr float kOriginX = -3510.0f;
  static constexpr float kOriginY = -2490.0f;
  static constexpr uint32_t kGridEntry = 1;
  static constexpr size_t kGridSize = 8 + 2 * kBlockCount;  // 4964
  static constexpr size_t kBlockHeaderSize = 64;
  static constexpr uint16_t kNoBlock = 0xFFFF;
  // A block that would hold more vertices, or keep more model vertices while
  // it builds, is malformed: far more than a city block needs, few enough
  // that a hostile entry cannot exhaust memory.
  static constexpr uint64_t kMaxBlockVertices = uint64_t(1) << 21;

  WorldMap();

  // Reads the grid from game.pak entry 1 of the game's assets.
  bool init();
  // The same from a given pak; the build reads its block entries there and
  // takes the render lists of the light classes from `tables`. Both must
  // outlive the map.
  bool init(Pak& pak, const RenderTables& tables);
  // Takes the grid from the bytes of entry 1; false, keeping the grid as it
  // was, when they are fewer than 4964.
  bool loadGrid(std::span<const uint8_t> entry);

  // The entry number of block (x, y); -1 outside the grid or for no block.
  int blockId(int x, int y) const;
  static void blockCentre(int x, int y, float* cx, float* cy);

  // Builds block (x, y) into mesh. owners maps the shared models to the block
  // that draws them; ownKey is this block's key. False when the block has no
  // entry, the entry cannot be read or is malformed (see buildEntry).
  bool build(int x, int y, const WorldModelOwners& owners, int ownKey, WorldBlockMesh& mesh) const;
  // Builds from the bytes of a block entry. False when they are fewer than
  // 64, a list header or an instance record runs past their end, or the
  // block grows past kMaxBlockVertices; the mesh then keeps what was found
  // before, with empty draw ranges and no vertices.
  bool buildEntry(std::span<const uint8_t> entry, const WorldModelOwners& owners, int ownKey,
                  WorldBlockMesh& mesh) const;

  std::array<uint16_t, kBlockCount> blocks;  // entry numbers, y * 59 + x
  int16_t lowWaterModel = 0;
  int16_t highWaterModel = 0;

 private:
  Pak* pak_ = nullptr;
  const RenderTables* tables_ = nullptr;
};
