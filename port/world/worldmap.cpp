// The block grid and the block build.
#include "world/worldmap.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "engine/assets.h"
#include "engine/le.h"
#include "engine/model.h"
#include "engine/pak.h"
#include "engine/rendertables.h"

namespace {

using Vertex = WorldBlockMesh::Vertex;
using Draw = WorldBlockMesh::Draw;

constexpr float kFixedOne = 4096.0f;
constexpr float kNormalOne = 32767.0f;
constexpr float kTexCoordOne = 2048.0f;
constexpr float kLowWaterZ = -7.5f;
constexpr float kHighWaterZ = -2.5f;

// Instance list layout.
constexpr size_t kListCountsAt = 42;
constexpr size_t kListHeaderRead = 50;
constexpr size_t kListRecordsAt = 52;
constexpr size_t kSkipped16Size = 16;
constexpr size_t kInstanceSize = 16;
constexpr size_t kInstanceRead = 12;
constexpr size_t kSkipped20Size = 20;
constexpr size_t kLightSize = 20;
constexpr size_t kListOffsetsAt = 32;
constexpr int kLists = 4;

constexpr size_t kAnimMasksAt = 0;
constexpr size_t kAnimDurationsAt = 4 * WorldAnim::kSteps;
constexpr size_t kModelBoundsAt = 16;

constexpr uint8_t kStripTranslucent = 0x08;
constexpr int kLightClasses = 9;

// A 3 x 3 rotation row by row, then a translation.
struct Affine {
  float m[12];
};

// r = M p (+ t when translate). Sums in index order, so the floats come out
// the same on every build.
void transform(const float* m, const float p[3], bool translate, float out[3]) {
  for (int r = 0; r < 3; ++r) {
    float s = m[3 * r] * p[0] + m[3 * r + 1] * p[1] + m[3 * r + 2] * p[2];
    out[r] = translate ? s + m[9 + r] : s;
  }
}

bool samePosition(const ModelVertex& a, const ModelVertex& b) {
  return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

// min((radius * 0.8 in 4.12), 1.0).
int16_t lightIntensity(int32_t radius) {
  const int64_t scaled = (int64_t(radius) * 3276) >> 12;
  return int16_t(std::min<int64_t>(scaled, 4096));
}

// Water sits at the middle of the model's bounds.
float boundsMiddle(int32_t lo, int32_t hi) {
  const int64_t mid = int64_t(lo) + ((int64_t(hi) - lo) >> 1);
  return float(mid) / kFixedOne;
}

WorldAnim makeAnim(std::span<const uint8_t> blocks) {
  WorldAnim anim;
  for (size_t at = 0; at + Model::kAnimationSize <= blocks.size(); at += Model::kAnimationSize) {
    WorldAnim::Track t;
    for (int k = 0; k < WorldAnim::kSteps; ++k) {
      t.masks[k] = le32(&blocks[at + kAnimMasksAt + 4 * k]);
      t.durations[k] = les16(&blocks[at + kAnimDurationsAt + 2 * k]);
    }
    anim.tracks.push_back(t);
  }
  return anim;
}

// One block build. The lists are read first, which makes the draws and
// counts the vertices of each; the vertices are then written once, straight
// into their place. The scratch structures live exactly as long as the build.
class BlockBuilder {
 public:
  BlockBuilder(std::span<const uint8_t> entry, const WorldMap& map, const RenderTables* tables,
               const WorldModelOwners& owners, int ownKey, WorldBlockMesh& mesh)
      : entry_(entry), map_(map), tables_(tables), owners_(owners), ownKey_(ownKey), mesh_(mesh) {}

  bool run() {
    if (entry_.size() < WorldMap::kBlockHeaderSize) return false;
    readBlockNode();
    for (int list = 0; list < kLists; ++list)
      if (!buildList(le16(&entry_[kListOffsetsAt + 2 * list]))) return false;
    placeStrips();
    return true;
  }

 private:
  struct Instance {
    uint16_t key;
    uint8_t lightClass;
    uint32_t modelId;
    uint32_t modelAt;
  };

  struct StripJob {
    size_t model;
    uint32_t strip;
    size_t draw;
  };

  bool fits(uint64_t at, uint64_t size) const { return at + size <= entry_.size(); }

  void readBlockNode() {
    for (int i = 0; i < 9; ++i) block_.m[i] = float(les16(&entry_[2 * i])) / kFixedOne;
    for (int i = 0; i < 3; ++i) block_.m[9 + i] = float(les32(&entry_[20 + 4 * i])) / kFixedOne;
  }

  bool buildList(uint64_t p) {
    if (!fits(p, kListHeaderRead)) return false;
    const uint64_t instances = le16(&entry_[p + kListCountsAt]);
    const uint64_t skipped20 = le16(&entry_[p + kListCountsAt + 2]);
    const uint64_t skipped16 = le16(&entry_[p + kListCountsAt + 4]);
    const uint64_t lights = le16(&entry_[p + kListCountsAt + 6]);
    const uint64_t instancesAt = p + kListRecordsAt + kSkipped16Size * skipped16;
    const uint64_t lightsAt = instancesAt + kInstanceSize * instances + kSkipped20Size * skipped20;

    readLights(lightsAt, lights);
    for (uint64_t i = 0; i < instances; ++i) {
      const uint64_t at = instancesAt + kInstanceSize * i;
      if (!fits(at, kInstanceRead)) return false;
      ++mesh_.instanceCount;
      addInstance(Instance{le16(&entry_[at]), entry_[at + 2], le32(&entry_[at + 4]), le32(&entry_[at + 8])});
      if (overCap_) return false;
    }
    return true;
  }

  void readLights(uint64_t at, uint64_t count) {
    for (uint64_t k = 0; k < count; ++k, at += kLightSize) {
      if (!fits(at, kLightSize)) return;
      const uint8_t* r = &entry_[at];
      mesh_.lights.push_back(WorldLight{les32(r), les32(r + 4), les32(r + 8), lightIntensity(les32(r + 12)),
                                        le16(r + 18), le16(r + 16)});
    }
  }

  void addInstance(const Instance& inst) {
    if (!fits(inst.modelAt, Model::kHeaderSize)) return;
    const std::span<const uint8_t> model = entry_.subspan(inst.modelAt);
    if (model[0] != 'M' || model[1] != 'G') return;

    WorldModelKey key{inst.key};
    for (int i = 0; i < 6; ++i) key[1 + i] = les32(&model[kModelBoundsAt + 4 * i]);
    if (!seen_.insert(key).second) return;  // the same model twice in this block
    mesh_.modelKeys.push_back(key);
    if (auto owner = owners_.find(key); owner != owners_.end() && owner->second != ownKey_) return;

    const uint16_t modelId = uint16_t(inst.modelId);
    if (modelId == uint16_t(map_.lowWaterModel) || modelId == uint16_t(map_.highWaterModel)) {
      const bool low = modelId == uint16_t(map_.lowWaterModel);
      mesh_.waterTiles.push_back({boundsMiddle(key[1], key[4]), boundsMiddle(key[2], key[5]),
                                  low ? kLowWaterZ : kHighWaterZ, uint8_t(low ? 1 : 0)});
      return;
    }
    addModel(model, inst.lightClass);
  }

  void addModel(std::span<const uint8_t> bytes, uint8_t lightClass) {
    ModelLayout layout;
    if (!Model_Layout(bytes, &layout)) return;  // runs past the entry
    bytes = bytes.first(layout.end);
    Model& model = models_.emplace_back();
    if (!model.parse(bytes)) {
      models_.pop_back();
      return;
    }
    ++mesh_.objectCount;
    modelVertices_ += model.vertices.size();
    if (modelVertices_ > WorldMap::kMaxBlockVertices) {
      overCap_ = true;
      return;
    }

    int32_t animIndex = -1;
    if (layout.animations > 0) {
      mesh_.anims.push_back(makeAnim(Model_AnimationBlocks(bytes)));
      mesh_.anims.back().step();
      animIndex = int32_t(mesh_.anims.size() - 1);
    }
    const uint8_t renderList = lightClass < kLightClasses && tables_ ? uint8_t(tables_->renderLists[lightClass]) : 0;
    for (uint32_t s = 0; s < model.strips.size(); ++s) addStrip(models_.size() - 1, s, renderList, animIndex);
  }

  // Assigns the strip to its draw and counts the vertices of its kept
  // triangles there; placeStrips writes them once every draw's size is known.
  void addStrip(size_t modelIndex, uint32_t stripIndex, uint8_t instanceList, int32_t animIndex) {
    const Model& model = models_[modelIndex];
    const ModelStrip& strip = model.strips[stripIndex];
    if (strip.visibility == 0) return;
    const uint8_t list = (strip.flags & kStripTranslucent) ? instanceList : 0;
    const size_t draw = drawFor(strip, list, strip.alpha >> 3, animIndex);
    const uint32_t kept = forEachTriangle(model, strip, [](uint32_t, uint32_t, uint32_t) {});
    if (kept == 0) return;
    totalVertices_ += 3 * uint64_t(kept);
    if (totalVertices_ > WorldMap::kMaxBlockVertices) {
      overCap_ = true;
      return;
    }
    drawSizes_[draw] += 3 * kept;
    jobs_.push_back({modelIndex, stripIndex, draw});
  }

  // Calls visit(a, b, c) with strip-relative vertex indices for each
  // triangle of the strip, odd ones wound the other way, skipping those with
  // two vertices at one position. Returns how many it visited.
  template <typename Visit>
  static uint32_t forEachTriangle(const Model& model, const ModelStrip& strip, Visit&& visit) {
    // A strip of no vertices may start at the end of a model that has none:
    // no element is named before the count says there is one.
    const ModelVertex* src = model.vertices.data() + strip.firstVertex;
    uint32_t kept = 0;
    for (uint32_t i = 2; i < strip.vertexCount; ++i) {
      uint32_t a = i - 2, b = i - 1, c = i;
      if (i & 1) std::swap(b, c);
      if (samePosition(src[a], src[b]) || samePosition(src[b], src[c]) || samePosition(src[a], src[c])) continue;
      visit(a, b, c);
      ++kept;
    }
    return kept;
  }

  // The draw the strip belongs to: a shared one for unanimated strips of one
  // look, a new one for each animated strip.
  size_t drawFor(const ModelStrip& strip, uint8_t list, uint32_t alpha5, int32_t animIndex) {
    Draw draw{.textureId = strip.texture,
              .stripFlags = strip.flags,
              .renderList = list,
              .alpha = float(alpha5) / 31.0f};
    if (animIndex >= 0) {
      draw.visibleMask = int32_t(strip.visibility);
      draw.animIndex = animIndex;
      return newDraw(draw);
    }
    const std::pair<uint16_t, uint32_t> look{strip.texture, strip.flags | uint32_t(list) << 8 | alpha5 << 16};
    if (auto found = merged_.find(look); found != merged_.end()) return found->second;
    merged_.emplace(look, mesh_.draws.size());
    return newDraw(draw);
  }

  size_t newDraw(const Draw& draw) {
    mesh_.draws.push_back(draw);
    drawSizes_.push_back(0);
    return mesh_.draws.size() - 1;
  }

  // Each of the strip's vertices once into world space.
  void transformStrip(const Model& model, const ModelStrip& strip) {
    const float* node = model.worldNodes[strip.node].m;
    const float s = model.vertexScale;
    stripVertices_.resize(strip.vertexCount);
    for (uint32_t i = 0; i < strip.vertexCount; ++i) {
      const ModelVertex& v = model.vertices[strip.firstVertex + i];
      const float p[3] = {float(v.position[0]) * s, float(v.position[1]) * s, float(v.position[2]) * s};
      const float n[3] = {float(v.normal[0]) / kNormalOne, float(v.normal[1]) / kNormalOne,
                          float(v.normal[2]) / kNormalOne};
      float pm[3], nm[3], pw[3], nw[3];
      transform(node, p, true, pm);
      transform(node, n, false, nm);
      transform(block_.m, pm, true, pw);
      transform(block_.m, nm, false, nw);
      stripVertices_[i] = Vertex{pw[0], pw[1], pw[2], nw[0], nw[1], nw[2], float(v.texCoord[0]) / kTexCoordOne,
                                 float(v.texCoord[1]) / kTexCoordOne};
    }
  }

  // Lays the draws out back to back in draw order and writes every strip's
  // triangles into its draw's range, strips in the order they were met.
  void placeStrips() {
    std::vector<uint32_t> next(mesh_.draws.size());
    uint32_t total = 0;
    for (size_t d = 0; d < mesh_.draws.size(); ++d) {
      mesh_.draws[d].firstVertex = next[d] = total;
      mesh_.draws[d].vertexCount = drawSizes_[d];
      total += drawSizes_[d];
    }
    mesh_.vertices.resize(total);
    for (const StripJob& job : jobs_) {
      const Model& model = models_[job.model];
      const ModelStrip& strip = model.strips[job.strip];
      transformStrip(model, strip);
      Vertex* out = mesh_.vertices.data() + next[job.draw];
      const uint32_t kept = forEachTriangle(model, strip, [&](uint32_t a, uint32_t b, uint32_t c) {
        *out++ = stripVertices_[a];
        *out++ = stripVertices_[b];
        *out++ = stripVertices_[c];
      });
      next[job.draw] += 3 * kept;
    }
  }

  std::span<const uint8_t> entry_;
  const WorldMap& map_;
  const RenderTables* tables_;
  const WorldModelOwners& owners_;
  int ownKey_;
  WorldBlockMesh& mesh_;

  Affine block_{};
  std::set<WorldModelKey> seen_;
  std::map<std::pair<uint16_t, uint32_t>, size_t> merged_;
  // Every instance may place a large model of the entry again, so a small
  // entry could ask for more triangles than memory holds: the parsed models
  // and the output are capped.
  uint64_t modelVertices_ = 0;
  uint64_t totalVertices_ = 0;
  bool overCap_ = false;
  std::vector<uint32_t> drawSizes_;  // vertices per draw
  std::deque<Model> models_;          // parsed models, kept until placed
  std::vector<StripJob> jobs_;        // strips with triangles, in order
  std::vector<Vertex> stripVertices_;
};

}  // namespace

void WorldAnim::step() {
  visibleBits = 0;
  for (Track& t : tracks) {
    t.ticksLeft = int16_t(t.ticksLeft - 1);
    if (t.ticksLeft <= 0) {
      int16_t duration = -1;
      for (int tries = 0; tries < kSteps; ++tries) {
        t.stepIndex = int16_t((t.stepIndex + 1) & (kSteps - 1));
        duration = t.durations[t.stepIndex];
        if (duration >= 0) break;
      }
      t.ticksLeft = duration;
    }
    visibleBits |= t.masks[t.stepIndex];
  }
}

void WorldBlockMesh::releaseVertices() { std::vector<Vertex>().swap(vertices); }

WorldMap::WorldMap() { blocks.fill(kNoBlock); }

bool WorldMap::init() { return init(Assets_Pak(), Assets_RenderTables()); }

bool WorldMap::init(Pak& pak, const RenderTables& tables) {
  pak_ = &pak;
  tables_ = &tables;
  std::vector<uint8_t> grid;
  return pak.read(kGridEntry, grid) && loadGrid(grid);
}

bool WorldMap::loadGrid(std::span<const uint8_t> entry) {
  if (entry.size() < kGridSize) return false;
  lowWaterModel = les16(&entry[0]);
  highWaterModel = les16(&entry[2]);
  for (int i = 0; i < kBlockCount; ++i) blocks[i] = le16(&entry[8 + 2 * i]);
  return true;
}

int WorldMap::blockId(int x, int y) const {
  if (unsigned(x) >= unsigned(kBlocksX) || unsigned(y) >= unsigned(kBlocksY)) return -1;
  const uint16_t entry = blocks[y * kBlocksX + x];
  return entry == kNoBlock ? -1 : entry;
}

void WorldMap::blockCentre(int x, int y, float* cx, float* cy) {
  *cx = float(120 * x - 3510 + 60);
  *cy = float(120 * y - 2490 + 60);
}

bool WorldMap::build(int x, int y, const WorldModelOwners& owners, int ownKey, WorldBlockMesh& mesh) const {
  mesh = WorldBlockMesh{};
  const int id = blockId(x, y);
  if (id < 0 || !pak_) return false;
  std::vector<uint8_t> entry;
  if (!pak_->read(uint32_t(id), entry)) return false;
  return buildEntry(entry, owners, ownKey, mesh);
}

bool WorldMap::buildEntry(std::span<const uint8_t> entry, const WorldModelOwners& owners, int ownKey,
                          WorldBlockMesh& mesh) const {
  mesh = WorldBlockMesh{};
  return BlockBuilder(entry, *this, tables_, owners, ownKey, mesh).run();
}
