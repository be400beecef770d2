// The static city on the GPU: streams world blocks around a point (nearest
// ring first, a budget of builds per call), keeps one vertex buffer per
// block, decides which loaded block draws each model that several blocks
// share, and draws the loaded blocks each frame in twelve render lists with
// the sun of the time cycle, water and a colour-coded debug pick.
//
// Streaming and model ownership touch no GL: the vertex buffers go through
// WorldBlockBuffers, which tests replace. Drawing needs the game's GL 3.3
// compatibility context current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "world/timecycle.h"
#include "world/worldmap.h"

// What the game's cameras hand to every world and effect renderer (z up).
struct WorldCamera {
  float position[3] = {0, 0, 0};
  float right[3] = {1, 0, 0};
  float up[3] = {0, 0, 1};
  float forward[3] = {0, 1, 0};
  float fovY = 60.0f;  // degrees
  float nearZ = 0.39990234375f;
  float farZ = 150.0f;

  // Yaw 0 looks along +y, positive yaw turns towards -x; positive pitch
  // looks up.
  void setYawPitch(float yawDeg, float pitchDeg);
  // Looks from position at target.
  void lookAt(const float target[3]);
  // The GL modelview matrix (column-major) of this camera.
  void viewMatrix(float out[16]) const;
};

// Where the blocks' vertices live: GL array buffers in the game.
class WorldBlockBuffers {
 public:
  virtual ~WorldBlockBuffers() = default;
  // Makes the buffer when *buffer is 0, then replaces its contents.
  virtual void upload(uint32_t& buffer, std::span<const WorldBlockMesh::Vertex> vertices) = 0;
  virtual void destroy(uint32_t buffer) = 0;
};

// The GL array buffers (static draw).
WorldBlockBuffers& WorldGlBuffers();

class WorldRenderer {
 public:
  struct LoadedBlock {
    int x = 0, y = 0;           // grid cell
    uint32_t vertexBuffer = 0;  // 0 = none yet
    WorldBlockMesh mesh;
  };

  struct WaterBlock {
    uint16_t texScale = 2048;  // 1/2048 texture units across one tile
    int16_t phase = 0;         // 65536 per turn
    uint8_t scrolls = 0;
    int16_t uv[12][2] = {};  // 1/2048 texture units
  };

  struct Stats {
    size_t blockCount = 0;
    size_t drawCount = 0;
    int32_t objectTotal = 0;
  };

  static constexpr int kRenderLists = 12;
  static constexpr int kWaterTexture = 4180;

  WorldRenderer();
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  // Opens the assets and the grid, loads the effect sprites and the time
  // cycle (12:00, weather 0). Returns ready.
  bool init(const std::string& dataDir);
  // Loads the blocks within streamRadius of world point (x, y), building at
  // most `budget` of them. True when none is missing (always when not
  // ready); false when the budget ran out first.
  bool stream(float x, float y, int budget);
  // stream() `budget` blocks at a time until every block around the point
  // is built: blocks the caller until the place is ready to show.
  void streamAll(float x, float y, int budget);
  void build(LoadedBlock& block);
  void upload(LoadedBlock& block);
  void unload(int key);
  Stats stats() const;

  // Draws the world into a width x height viewport; leaves the projection,
  // the view and the sun set for the caller's own drawing.
  void render(const WorldCamera& camera, int width, int height);
  // Once per simulation tick: water animation, block animations.
  void tick();
  // Prints what the frame shows at window pixel (x, y) (y from the top).
  void debugPick(int x, int y, int height);

  static void processUVs(WaterBlock& water);
  static int blockKey(int x, int y) { return y * WorldMap::kBlocksX + x; }
  // The grid cell of a world point (true floor; may lie outside the grid).
  static std::pair<int, int> cellOf(float x, float y);

  // A flat glow quad on the ground (32 bytes).
  struct GroundGlow {
    float x = 0, y = 0, z = 0;  // units
    float dirX = 0, dirY = 1;   // unit vector in the ground plane
    float halfLength = 0;       // along the direction
    float halfWidth = 0;        // across it
    uint32_t colour = 0;        // colour in the low 24 bits, alpha in the top byte
  };
  void drawGlows(const std::vector<GroundGlow>& glows);

  // The night lights and their pools.
  bool lightsOn() const;
  void loadFxSprites();
  void loadTimeCycle(const std::string& dataDir);
  void renderLightPools(const WorldCamera& camera);
  void renderLights(const WorldCamera& camera);
  // How strongly a light of that intensity shines at clock time t (1/4096
  // hours): from its intensity at 20:00 up to twice it by 21:00, down again
  // from 06:00 to 07:00.
  static int16_t nightFactor(int32_t time, int16_t intensity);
  // The pools of the frame's lights within reach of the camera; asks the
  // ground query once per light position and keeps the answer.
  std::vector<GroundGlow> lightPools(const WorldCamera& camera);
  // The glow texture's texels: 64 x 64 RGBA, white with a soft round alpha.
  static std::vector<uint8_t> glowTexels();
  // One quad of effect sprite `id` into the open quad batch; colour
  // 0xAARRGGBB.
  void fxSprite(int id, uint32_t colour, const float position[3], float halfWidth, float halfHeight,
                const float right[3], const float up[3]) const;

  // "ZOQ_ONLYTEX": the one texture id that world draws keep, none when unset.
  static std::optional<int> parseOnlyTexture(const char* value);
  // "ZOQ_PICK": "x,y", numbers that are missing read as 0.
  static std::pair<int, int> parsePick(const char* value);

  bool textured = true;
  bool wireframe = false;
  std::vector<WorldLight> extraLights;
  std::function<void()> propsHook;
  float poolStrength = 0.0f;
  std::function<bool(float x, float y, float z, float& ground)> groundQuery;
  std::map<uint64_t, float> groundCache;
  uint32_t glowTexture = 0;
  WorldMap map;
  TimeCycle cycle;
  bool ready = false;
  int streamRadius = 2;
  std::map<int, std::unique_ptr<LoadedBlock>> loadedBlocks;
  WorldModelOwners keyOwners;
  WaterBlock lowWater{.texScale = 2048, .scrolls = 1};
  WaterBlock highWater{.texScale = 4096, .scrolls = 0};
  std::vector<std::array<uint16_t, 4>> fxRects;
  int fxTexture = -1;

  // Set before the first stream; the GL buffers unless a test replaces them.
  WorldBlockBuffers* buffers;

 private:
  static bool animationShows(const LoadedBlock& block, const WorldBlockMesh::Draw& draw);
  bool visible(const LoadedBlock& block, const WorldBlockMesh::Draw& draw) const;
  void setUpFrame(const WorldCamera& camera, int width, int height);
  void drawList(int list);
  void drawWater();
  void waterStrip(bool low, const WaterBlock& water);
  void resetFrameState();
  // Every light of the loaded blocks in key order, then the extra lights.
  template <typename Visit>
  void forEachLight(Visit&& visit) const;
};
