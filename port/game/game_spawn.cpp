// Spawning and removing vehicles, and the vehicle models for drawing.
// Vehicles live by value in `vehicles`; anything that must outlive a
// removal holds the vehicle's id, never its index.
#include <cmath>

#include "engine/assets.h"
#include "engine/pak.h"
#include "game/game.h"
#include "base/random.h"
#include "plugins/plugins.h"

namespace {

constexpr int kColourCount = 27;         // paints 0..26
constexpr int kPaletteColours = 25;      // the palette mask covers paints 0..24
constexpr int kNoPaletteColour = 26;     // the paint of a model with an empty palette
constexpr int32_t kSpawnLift = 1228;     // 0.3 units above the ground
constexpr float kGroundProbe = 3.0f;     // units above the spawn point
constexpr int32_t kLookAheadBase = 24576;
constexpr unsigned kLookAheadSpan = 12288;
constexpr uint32_t kEventVehicleSpawned = 1;
constexpr uint32_t kEventVehicleRemoved = 2;

// The game.pak entry of a model's 3D model: the u16 the table keeps
// after the kind.
int modelEntry(const VehicleInfo& info) { return info.unused0; }

int randomPaint(uint32_t palette) {
  int allowed[kPaletteColours];
  unsigned count = 0;
  for (int i = 0; i < kPaletteColours; ++i) {
    if (palette & (1u << i)) allowed[count++] = i;
  }
  if (count == 0) return kNoPaletteColour;
  return allowed[Rand32Critical(count)];
}

}  // namespace

int Game::spawnCar(int model, const int* pos, int16_t heading, int colour) {
  if (nextVehicleId == 0 || model < 0 || model >= static_cast<int>(vehicleInfos.size())) return -1;
  if (colour < -1 || colour >= kColourCount) return -1;
  const VehicleInfo& info = vehicleInfos[static_cast<size_t>(model)];
  if (info.kind > 1) return -1;

  if (colour == -1) colour = randomPaint(info.palette);
  const Collision::GroundHit ground = collision.ground(static_cast<float>(pos[0]) / 4096.0f,
                                                      static_cast<float>(pos[1]) / 4096.0f,
                                                      static_cast<float>(pos[2]) / 4096.0f + kGroundProbe);
  const int32_t placed[3] = {pos[0], pos[1],
                             static_cast<int32_t>(std::lroundf(4096.0f * ground.height)) + kSpawnLift};

  Vehicle& vehicle = vehicles.emplace_back();
  vehicle.init(info, model, placed, heading, colour);
  vehicle.id = nextVehicleId++;
  vehicleIndices[vehicle.id] = static_cast<int>(vehicles.size()) - 1;
  vehicle.lookAhead = kLookAheadBase + static_cast<int32_t>(Rand32Critical(kLookAheadSpan));
  carGens.noteLoaded(model);
  Plugins_EmitEvent(kEventVehicleSpawned, vehicle.id, model, 0);
  return static_cast<int>(vehicles.size()) - 1;
}

void Game::spawnGenerated(int model, const int* pos, int16_t heading, int colour) {
  if (model < 0 || model >= static_cast<int>(vehicleInfos.size())) return;
  const int index = spawnCar(model, pos, heading, colour);
  if (index < 0) return;
  Vehicle& vehicle = vehicles[static_cast<size_t>(index)];
  vehicle.locked = 1;
  vehicle.ambient = 1;
}

bool Game::removeCar(int index) {
  if (index < 0 || index >= static_cast<int>(vehicles.size()) || index == playerVehicle) return false;
  if (index == task.vehicle && task.state != PlayerTask::TaskNone) return false;
  Vehicle& vehicle = vehicles[static_cast<size_t>(index)];
  for (int32_t occupant : vehicle.occupants) {
    if (occupant != -1) return false;
  }

  const uint32_t id = vehicle.id;
  const int model = vehicle.model;
  vehicle.releaseEffects();
  vehicles.erase(vehicles.begin() + index);
  vehicleIndices.erase(id);
  for (size_t i = static_cast<size_t>(index); i < vehicles.size(); ++i)
    vehicleIndices[vehicles[i].id] = static_cast<int>(i);
  traffic.dropDriver(id);
  if (playerVehicle > index) --playerVehicle;
  if (task.vehicle > index) {
    --task.vehicle;
  } else if (task.vehicle == index) {
    task.vehicle = -1;  // a finished task must not name the next vehicle
  }
  Plugins_EmitEvent(kEventVehicleRemoved, id, model, 0);
  return true;
}

int Game::vehicleIndex(uint32_t id) const {
  const auto found = vehicleIndices.find(id);
  if (found == vehicleIndices.end()) return -1;
  // `vehicles` may also be emptied or refilled directly: an entry counts
  // only while it still names its vehicle.
  const int index = found->second;
  return index < static_cast<int>(vehicles.size()) && vehicles[static_cast<size_t>(index)].id == id ? index : -1;
}

Model* Game::carModel(int model) {
  if (model < 0 || model >= static_cast<int>(vehicleInfos.size())) return nullptr;
  const int entry = modelEntry(vehicleInfos[static_cast<size_t>(model)]);
  if (const auto cached = carModelCache.find(entry); cached != carModelCache.end()) return cached->second.get();

  auto loaded = std::make_unique<Model>();
  std::vector<uint8_t> bytes;
  if (!Assets_Pak().read(static_cast<uint32_t>(entry), bytes) || !loaded->parse(bytes)) loaded.reset();
  Model* result = loaded.get();
  carModelCache[entry] = std::move(loaded);
  return result;
}
