/*
 * Turns the collision world's parked-car generator records into vehicles near the interest
 * centres. Each tick, update gathers the 3 × 3 cells around every centre. It offers every
 * generator of a cell that has newly come within reach to the eight slots, after the rarity roll
 * and the jitters. It then empties every slot and spawns those whose cell is still active, whose
 * spot is free and that pass the view test. Models chosen at random come only from those noted as
 * loaded.
 */
#include "game/cargens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/game.h"
#include "base/random.h"

namespace {

// (8 × 4096)² is 1073741824, one more than this value, so a point exactly 8 units away still
// counts as free.
constexpr int64_t kSpotTakenSquared = 1073741823;  // closer than 8 units
constexpr int32_t kUnderwater = -20480;            // -5 units
constexpr int kCellRows = 100;
constexpr float kViewMargin = 5.0f;
constexpr float kAspect = 1.7777778f;

// Generator flags.
constexpr uint8_t kRandomModel = 1u << 0;
constexpr uint8_t kHeadingJitter = 1u << 1;
constexpr uint8_t kPositionJitter = 1u << 2;
// Bits 3 to 5 hold the rarity, 0..7, which is compared with the chance roll.
constexpr int kRarityShift = 3;
constexpr uint8_t kUnseenOnly = 1u << 6;
constexpr uint8_t kDisabled = 1u << 7;
constexpr uint8_t kRandomColour = 25;
constexpr uint16_t kNeverRandom = 1u << 1;  // VehicleInfo flags: never picked at random

bool closeTo(const int32_t* a, const int32_t* b) {
  const int64_t dx = int64_t{a[0]} - b[0];
  const int64_t dy = int64_t{a[1]} - b[1];
  // Only x and y count, so height never affects the test. The differences are squared in 64 bits
  // because a gap above 46341 would overflow a 32-bit square.
  return dx * dx + dy * dy <= kSpotTakenSquared;
}

bool inGrid(int cx, int cy) { return cx >= 0 && cx < Collision::kColumns && cy >= 0 && cy < Collision::kRows; }

int cellKey(const int32_t* pos) {
  int cx, cy;
  Collision::cellOfPos(pos[0], pos[1], cx, cy);
  // Off the grid gives -1, which no active cell holds, so a slot there is never created. On the
  // grid, cell (3, 7) gives 307.
  return inGrid(cx, cy) ? cx * kCellRows + cy : -1;
}

bool fitsWater(int kind) { return kind == 2 || kind == 3; }
bool fitsLand(int kind) { return kind == 0 || kind == 1 || kind == 4 || kind == 5; }

}  // namespace

void CarGenManager::reset() {
  for (Slot& slot : slots) slot = Slot{};
  activeCells.clear();
}

void CarGenManager::noteLoaded(int model) {
  if (std::find(seenModels.begin(), seenModels.end(), model) == seenModels.end()) seenModels.push_back(model);
}

bool CarGenManager::spotTaken(const Game& game, const int32_t* pos) const {
  // Listing the interest centres changes nothing, but its signature wants
  // the game writable.
  Game& writable = const_cast<Game&>(game);
  for (const auto& centre : writable.multiplayer.interestCenters(writable))
    if (closeTo(centre.data(), pos)) return true;
  return std::any_of(game.vehicles.begin(), game.vehicles.end(),
                     [pos](const Vehicle& vehicle) { return closeTo(vehicle.pos, pos); });
}

int CarGenManager::randomVehicle(const Game& game, bool water) const {
  if (seenModels.empty()) return kNoModel;
  for (int draw = 0; draw < 3; ++draw) {
    // Draws may repeat a model. A draw outside vehicleInfos or of the wrong kind uses up one of
    // the three draws.
    const int32_t model = seenModels[Rand32Critical(uint32_t(seenModels.size()))];
    if (model < 0 || size_t(model) >= game.vehicleInfos.size()) continue;
    const int kind = game.vehicleInfos[size_t(model)].kind;
    if (water ? fitsWater(kind) : fitsLand(kind)) return model;
  }
  return kNoModel;
}

void CarGenManager::addToCreationList(Game& game, const Collision::CarGen& generator) {
  Slot* slot = std::find_if(std::begin(slots), std::end(slots), [](const Slot& s) { return !s.inUse; });
  // When all eight slots are full, the generator is dropped for this entry into reach, not kept
  // for later.
  if (slot == std::end(slots)) return;

  const uint32_t r = Rand32Critical(4);
  // A roll below the rarity drops the generator. With rarity 2, rolls 0 and 1 fail, so the chances
  // 100 and 75 never occur.
  if (r < uint32_t((generator.flags >> kRarityShift) & 7)) return;
  Slot filled;
  // Rolls 0, 1 and 2 give 100, 75 and 50; any higher roll gives 25.
  filled.chance = uint8_t(r <= 2 ? 100 - 25 * r : 25);
  filled.pos[0] = generator.x;
  filled.pos[1] = generator.y;
  filled.pos[2] = generator.z;
  filled.heading = generator.heading;
  filled.model = generator.model;
  filled.colour = generator.carByte;
  // The signed offset is added and the sum wraps within 16 bits.
  if (generator.flags & kHeadingJitter) filled.heading = uint16_t(filled.heading + int32_t(Rand32Critical(1820)) - 910);
  if (generator.flags & kPositionJitter) {
    // 819 is about 0.2 units, and each axis moves by a whole multiple of it.
    filled.pos[0] += (int32_t(Rand32Critical(2)) - 1) * 819;
    filled.pos[1] += (int32_t(Rand32Critical(2)) - 1) * 819;
  }
  if (generator.flags & kRandomModel) {
    const int model = randomVehicle(game, filled.pos[2] < kUnderwater);
    // A model that may not be picked at random, or no model at all, drops the whole generator and
    // leaves the slot free.
    if (model == kNoModel || (game.vehicleInfos[size_t(model)].flags & kNeverRandom)) return;
    filled.model = uint8_t(model);
  }
  filled.inUse = 1;
  filled.counter = 0;
  filled.unseenOnly = (generator.flags & kUnseenOnly) ? 1 : 0;
  *slot = filled;
}

void CarGenManager::spawnAllInSector(Game& game, int cx, int cy) {
  const std::vector<Collision::CarGen>* generators = game.collision.carGens(cx, cy);
  if (!generators) return;
  for (const Collision::CarGen& generator : *generators) {
    if (generator.flags & kDisabled) continue;
    const int32_t pos[3] = {generator.x, generator.y, generator.z};
    // The generator's own point, before any jitter, is the one that must be free here.
    if (spotTaken(game, pos)) continue;
    addToCreationList(game, generator);
  }
}

bool CarGenManager::insideView(const WorldCamera& camera, const int32_t* pos) {
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = float(pos[i]) / 4096.0f - camera.position[i];
  const auto dot = [&d](const float* axis) { return axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2]; };
  // depth is the distance along the view axis. It must lie between near and far, each widened by
  // the margin.
  const float depth = dot(camera.forward);
  if (depth < camera.nearZ - kViewMargin || depth > camera.farZ + kViewMargin) return false;
  // u is the tangent of half the vertical field of view, about 0.466 at fovY 50. Dividing by
  // sqrt(u² + 1) turns the excess over the side plane into a distance.
  const float u = std::tan(std::numbers::pi_v<float> * camera.fovY / 360.0f);
  if ((std::fabs(dot(camera.up)) - depth * u) / std::sqrt(u * u + 1.0f) > kViewMargin) return false;
  const float wide = kAspect * u;
  return (std::fabs(dot(camera.right)) - depth * wide) / std::sqrt(wide * wide + 1.0f) <= kViewMargin;
}

bool CarGenManager::shouldCreate(const Game& game, const Slot& slot, const WorldCamera& camera) const {
  if (!activeCells.contains(cellKey(slot.pos)) || spotTaken(game, slot.pos)) return false;
  // A slot with chance 100 ignores the view even when it is unseen-only.
  return !(slot.unseenOnly && slot.chance != 100 && insideView(camera, slot.pos));
}

void CarGenManager::update(Game& game) {
  // Cells within reach: the 3 × 3 cells around each interest centre. Cells
  // beyond the grid have no generators (and no key of their own). The set
  // is rebuilt only when they change.
  std::vector<int32_t>& reach = reach_;
  reach.clear();
  for (const auto& centre : game.multiplayer.interestCenters(game)) {
    int cx, cy;
    Collision::cellOfPos(centre[0], centre[1], cx, cy);
    for (int x = cx - 1; x <= cx + 1; ++x)
      for (int y = cy - 1; y <= cy + 1; ++y)
        if (inGrid(x, y)) reach.push_back(x * kCellRows + y);
  }
  std::sort(reach.begin(), reach.end());
  reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
  for (int32_t key : reach)
    if (!activeCells.contains(key)) spawnAllInSector(game, key / kCellRows, key % kCellRows);
  // Both ranges are ascending, so comparing them element by element shows whether the set changed.
  // The set is replaced before the slots are checked, so slots filled just now already find their
  // cells active.
  if (!std::equal(reach.begin(), reach.end(), activeCells.begin(), activeCells.end()))
    activeCells = std::set<int32_t>(reach.begin(), reach.end());

  WorldCamera camera;
  camera.fovY = 50.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 3000.0f;
  game.viewCamera(camera);

  for (Slot& slot : slots) {
    if (!slot.inUse) continue;
    const Slot taken = slot;
    // The slot is copied, then freed, so every filled slot is used up this tick, whether it spawns
    // or not.
    slot = Slot{};
    if (!shouldCreate(game, taken, camera)) continue;
    // The colour value 25 spawns the vehicle with colour -1.
    const int colour = taken.colour == kRandomColour ? -1 : taken.colour;
    game.spawnGenerated(taken.model, taken.pos, int16_t(taken.heading), colour);
  }
}
