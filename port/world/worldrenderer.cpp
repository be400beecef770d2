// Start-up, block streaming and model ownership, the camera vectors and the
// per-tick animation. Nothing here touches GL directly.
#include "world/worldrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <set>

#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/le.h"
#include "engine/pak.h"

namespace {

// Clock times count 1/4096 hours, so noon is 12 * 4096 = 49152 = 0xC000, 07:00 is 7 * 4096 =
// 0x7000 and 20:00 is 20 * 4096 = 0x14000.
constexpr int32_t kNoon = 0xC000;
constexpr int32_t kLightsOff = 0x7000;  // 07:00
constexpr int32_t kLightsOn = 0x14000;  // 20:00
// Added to the water phase each tick; with 65536 per turn, one turn takes about 65536 / 182 ≈ 360
// ticks.
constexpr int16_t kWaterPhaseStep = 182;

// Effect sprite sheet: the u16 at byte 18 of directory entry 0 names it.
constexpr size_t kDirectorySize = 56;
constexpr size_t kFxSheetSlot = 18;
constexpr size_t kFxSprites = 26;
// The sheet holds a u16 texture id at byte 0, then 26 rectangles of four u16 from byte 4: 4 + 8 *
// 26 = 212 bytes. Bytes 2-3 are not read.
constexpr size_t kFxSheetSize = 4 + 8 * kFxSprites;  // 212

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Right-handed cross product; lookAt takes up as right × forward.
void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// int(4096 sin(angle)) of a 16-bit angle given as any integer.
int32_t waterSine(int32_t angle) {
  // Maps a 16-bit angle to radians, so 16384 gives a quarter turn and waterSine(16384) = 4096. The
  // int conversion truncates toward zero.
  constexpr double k = 2.0 * std::numbers::pi / 65536.0;
  return int32_t(4096.0 * std::sin(double(angle) * k));
}

}  // namespace

// ---------------------------------------------------------------- camera

void WorldCamera::setYawPitch(float yawDeg, float pitchDeg) {
  const float deg = std::numbers::pi_v<float> / 180.0f;
  // Yaw 0 and pitch 0 give right (1,0,0), forward (0,1,0) and up (0,0,1), the struct's defaults.
  // Yaw 90 gives forward (-1,0,0). Right stays horizontal, so there is no roll, and up equals
  // right × forward.
  const float cw = std::cos(yawDeg * deg), sw = std::sin(yawDeg * deg);
  const float cq = std::cos(pitchDeg * deg), sq = std::sin(pitchDeg * deg);
  right[0] = cw, right[1] = sw, right[2] = 0.0f;
  forward[0] = -sw * cq, forward[1] = cw * cq, forward[2] = sq;
  up[0] = sw * sq, up[1] = -cw * sq, up[2] = cq;
}

void WorldCamera::lookAt(const float target[3]) {
  for (int i = 0; i < 3; ++i) forward[i] = target[i] - position[i];
  const float len = std::sqrt(dot(forward, forward));
  // When target equals position, forward stays the zero vector.
  if (len > 0.0f)
    for (float& f : forward) f /= len;
  // A horizontal vector perpendicular to forward: forward (0,1,0) gives right (1,0,0).
  right[0] = forward[1], right[1] = -forward[0], right[2] = 0.0f;
  const float r2 = dot(right, right);
  // Looking straight up or down leaves right near zero, so +x is used instead.
  if (r2 < 1e-8f) {
    right[0] = 1.0f, right[1] = 0.0f;
  } else {
    const float r = std::sqrt(r2);
    right[0] /= r, right[1] /= r;
  }
  // Right is unit and perpendicular to forward, so up is unit whenever forward is.
  cross(right, forward, up);
}

void WorldCamera::viewMatrix(float out[16]) const {
  const float* r = right;
  const float* u = up;
  const float* f = forward;
  // The last column holds -right·p and -up·p, then +forward·p, because the third row is -forward.
  const float* p = position;
  // Column by column: the rows are right, up and -forward.
  // clang-format off
  const float view[16] = {
      r[0], u[0], -f[0], 0.0f,
      r[1], u[1], -f[1], 0.0f,
      r[2], u[2], -f[2], 0.0f,
      -(r[0] * p[0] + r[1] * p[1] + r[2] * p[2]),
      -(u[0] * p[0] + u[1] * p[1] + u[2] * p[2]),
      f[0] * p[0] + f[1] * p[1] + f[2] * p[2],
      1.0f,
  };
  // clang-format on
  std::copy(view, view + 16, out);
}

// ---------------------------------------------------------------- start-up

WorldRenderer::WorldRenderer() : buffers(&WorldGlBuffers()) {}

// The blocks' GL buffers go with the GL context.
WorldRenderer::~WorldRenderer() = default;

bool WorldRenderer::init(const std::string& dataDir) {
  // Ready only when the assets open and the grid loads. The time cycle still loads below, because
  // render clears to the sky colour even when not ready.
  ready = Assets_Open(dataDir);
  if (ready && !map.init()) {
    // The archive opened but holds no usable world grid.
    const std::string pak = dataDir + "/game.pak";
    Data_ReportProblem(pak, Pak_Problem(pak));
    ready = false;
  }
  if (ready) loadFxSprites();
  loadTimeCycle(dataDir);
  // Set after loading so that evaluate works out the start colours for weather 0 at noon.
  cycle.weatherFrom = 0;
  cycle.weatherTo = 0;
  cycle.time = kNoon;
  cycle.evaluate();
  return ready;
}

// A time cycle that does not load leaves the fallback colours, with a line
// that says which file is at fault.
void WorldRenderer::loadTimeCycle(const std::string& dataDir) {
  constexpr const char* kName = "timecycle.dat";
  GameFs fs;
  fs.open(dataDir);
  std::vector<uint8_t> bytes;
  if (fs.read(kName, bytes) && cycle.load(bytes)) return;
  // A short or empty read is reported as truncated. Any other failed load of at least kFileSize
  // bytes is reported as invalid.
  fs.reportProblem(kName, bytes.size() < TimeCycle::kFileSize ? "truncated" : "invalid");
}

void WorldRenderer::loadFxSprites() {
  std::vector<uint8_t> directory, sheet;
  // Either early return leaves fxTexture at -1 and fxRects as they were.
  if (!Assets_Pak().read(0, directory) || directory.size() < kDirectorySize) return;
  if (!Assets_Pak().read(le16(&directory[kFxSheetSlot]), sheet) || sheet.size() < kFxSheetSize) return;
  fxTexture = le16(&sheet[0]);
  for (size_t i = 0; i < kFxSprites; ++i) {
    const uint8_t* r = &sheet[4 + 8 * i];
    fxRects.push_back({le16(r), le16(r + 2), le16(r + 4), le16(r + 6)});
  }
}

// On from 20:00 through midnight until just before 07:00.
bool WorldRenderer::lightsOn() const { return cycle.time < kLightsOff || cycle.time >= kLightsOn; }

// ---------------------------------------------------------------- streaming

std::pair<int, int> WorldRenderer::cellOf(float x, float y) {
  // floor rather than truncation, so points west or south of the origin get negative cells: x =
  // -3520 gives floor(-10 / 120) = -1, where truncation would give 0.
  return {int(std::floor((x - WorldMap::kOriginX) / WorldMap::kBlockSize)),
          int(std::floor((y - WorldMap::kOriginY) / WorldMap::kBlockSize))};
}

bool WorldRenderer::stream(float x, float y, int budget) {
  if (!ready) return true;
  const auto [cx, cy] = cellOf(x, y);

  // Blocks stay until they are two cells beyond the load radius (Chebyshev distance over
  // streamRadius + 1). Crossing a cell border back and forth therefore does not rebuild them.
  const int keep = streamRadius + 1;
  // Keys are gathered first because unload erases from loadedBlocks.
  std::vector<int> far;
  for (const auto& [key, block] : loadedBlocks)
    if (std::abs(block->x - cx) > keep || std::abs(block->y - cy) > keep) far.push_back(key);
  for (int key : far) unload(key);

  // Ring 0 is the centre cell and ring r the cells at Chebyshev distance r, so nearer blocks build
  // first. Each ring scans the whole square and skips inner cells.
  for (int ring = 0; ring <= streamRadius; ++ring)
    for (int by = cy - ring; by <= cy + ring; ++by)
      for (int bx = cx - ring; bx <= cx + ring; ++bx) {
        if (std::max(std::abs(bx - cx), std::abs(by - cy)) != ring) continue;
        // Cells outside the grid or without a block never use budget.
        if (map.blockId(bx, by) < 0) continue;
        const int key = blockKey(bx, by);
        if (loadedBlocks.contains(key)) continue;
        // Budget is checked only when an unloaded block is found. A budget of 0 therefore still
        // returns true once everything is loaded.
        if (budget <= 0) return false;
        auto block = std::make_unique<LoadedBlock>();
        block->x = bx;
        block->y = by;
        LoadedBlock& placed = *loadedBlocks.emplace(key, std::move(block)).first->second;
        build(placed);
        --budget;
      }
  return true;
}

void WorldRenderer::streamAll(float x, float y, int budget) {
  // A budget of zero or less never builds anything, so with a block unloaded this loop does not
  // end.
  while (!stream(x, y, budget)) {
  }
}

void WorldRenderer::build(LoadedBlock& block) {
  const int key = blockKey(block.x, block.y);
  // The result is ignored: a failed build still uploads, and its draws have empty ranges.
  map.build(block.x, block.y, keyOwners, key, block.mesh);  // a failed build keeps what it made
  // emplace does not overwrite, so the first block built with a shared model claims it and keeps
  // it until that block unloads.
  for (const WorldModelKey& model : block.mesh.modelKeys) keyOwners.emplace(model, key);
  upload(block);
}

void WorldRenderer::upload(LoadedBlock& block) {
  buffers->upload(block.vertexBuffer, block.mesh.vertices);
  // A later rebuild from unload refills the vertices through map.build before uploading again.
  block.mesh.releaseVertices();
}

void WorldRenderer::unload(int key) {
  auto found = loadedBlocks.find(key);
  if (found == loadedBlocks.end()) return;
  std::unique_ptr<LoadedBlock> block = std::move(found->second);
  // Erased before rebuilding others so that the loop below never visits it.
  loadedBlocks.erase(found);

  std::set<WorldModelKey> freed;
  for (const WorldModelKey& model : block->mesh.modelKeys) {
    auto owner = keyOwners.find(model);
    // Only models this block owns are freed. Those owned by other blocks keep their owner.
    if (owner != keyOwners.end() && owner->second == key) {
      keyOwners.erase(owner);
      freed.insert(model);
    }
  }
  if (block->vertexBuffer != 0) buffers->destroy(block->vertexBuffer);

  if (freed.empty()) return;
  // Every remaining block that lists a freed model is rebuilt in key order against the updated
  // owners. The first one rebuilt claims each freed model again in build, and its existing vertex
  // buffer is refilled.
  for (auto& [otherKey, other] : loadedBlocks) {
    const auto& keys = other->mesh.modelKeys;
    const bool holdsFreed =
        std::any_of(keys.begin(), keys.end(), [&](const WorldModelKey& k) { return freed.contains(k); });
    if (holdsFreed) build(*other);
  }
}

WorldRenderer::Stats WorldRenderer::stats() const {
  Stats s;
  s.blockCount = loadedBlocks.size();
  for (const auto& [key, block] : loadedBlocks) {
    s.drawCount += block->mesh.draws.size();
    s.objectTotal += int32_t(block->mesh.objectCount);
  }
  return s;
}

// ---------------------------------------------------------------- animation

void WorldRenderer::processUVs(WaterBlock& water) {
  // h is half the texture scale and e twice h. Only scrolling water gets an offset o, taken from
  // the phase before it advances. Low water at phase 16384 gives h = 1024, amp = 67108864 / 32767
  // = 2048 and o = 1024 * 2048 >> 11 = 1024.
  const int32_t h = water.texScale / 2;
  const int32_t e = 2 * h;
  const int32_t amp = water.scrolls ? (int32_t(water.phase) * 4096) / 32767 : 0;
  const int32_t o = (h * amp) >> 11;
  // The int16 wraps from 32767 to -32768 after about 180 steps, which turns amp and o negative.
  water.phase = int16_t(water.phase + kWaterPhaseStep);
  const int32_t p = water.phase;

  // The third term is 4096 cos(2p).
  const int32_t s1 = waterSine(p), s2 = waterSine(2 * p), s3 = waterSine(2 * p + 16384);
  // q1 and q4 reach 3 * 4096 / 64 = 192 and q2 and q3 reach 128, in 1/2048 texture units. The
  // shifts round negative values down.
  const int32_t q1 = (3 * s1) >> 6, q2 = s2 >> 5, q3 = s3 >> 5, q4 = (3 * s3) >> 6;

  // Entries 0-5 are the tile's left column and 6-11 its right, in kWaterStrip order. The corners
  // 0, 4, 7 and 11 only shift by o, while the inner vertices also wobble.
  const int32_t uv[12][2] = {
      {o, o},
      {h + o + q3, o + q2},
      {o + q1, h + o + q4},
      {h + o + q2, h + o + q4},
      {o, e + o},
      {h + o + q3, e + o + q2},
      {h + o + q3, o + q2},
      {e + o, o},
      {h + o + q2, h + o + q4},
      {e + o + q1, h + o + q4},
      {h + o + q3, e + o + q2},
      {e + o, e + o},
  };
  for (int i = 0; i < 12; ++i) {
    water.uv[i][0] = int16_t(uv[i][0]);
    water.uv[i][1] = int16_t(uv[i][1]);
  }
}

void WorldRenderer::tick() {
  // Both water blocks advance every tick, whether or not any tile is loaded.
  processUVs(lowWater);
  processUVs(highWater);
  for (auto& [key, block] : loadedBlocks)
    for (WorldAnim& anim : block->mesh.anims) anim.step();
}

// ---------------------------------------------------------------- debug switches

std::optional<int> WorldRenderer::parseOnlyTexture(const char* value) {
  if (!value) return std::nullopt;
  // Non-numeric text reads as texture 0.
  return std::atoi(value);
}

std::pair<int, int> WorldRenderer::parsePick(const char* value) {
  int x = 0, y = 0;
  // Numbers that do not match keep 0, so "12" gives (12, 0).
  if (value) std::sscanf(value, "%d,%d", &x, &y);
  return {x, y};
}
