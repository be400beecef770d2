// The vehicle models: the model table of game.pak.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/assets.h"
#include "engine/le.h"
#include "engine/pak.h"
#include "vehicles/vehicle.h"

std::string VehicleInfo::name() const {
  // strnlen stops at the end of the array, so a name with no terminator still ends there.
  return std::string(nameBytes, strnlen(nameBytes, sizeof nameBytes));
}

namespace {

constexpr size_t kCountSize = 4;
// A model is taken in as its bytes stand.
static_assert(std::endian::native == std::endian::little);

void clampModel(VehicleInfo& info) {
  // The seat count and mass are forced into 1 and up, so zero never comes through from the table.
  info.seatCount = std::clamp<uint32_t>(info.seatCount, 1, kVehicleMaxSeats);
  info.mass = std::clamp<uint32_t>(info.mass, 1, kVehicleMaxMass);
}

}  // namespace

bool ParseVehicleInfos(std::span<const uint8_t> entry, std::vector<VehicleInfo>& out) {
  if (entry.size() < kCountSize) return false;
  const uint32_t count = le32(entry.data());
  // Dividing avoids overflowing count × size. Bytes past the last model are ignored, and on
  // failure out is left unchanged.
  if ((entry.size() - kCountSize) / kVehicleInfoSize < count) return false;
  std::vector<VehicleInfo> models(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each model is copied byte for byte, which the little-endian check above allows.
    std::memcpy(&models[i], entry.data() + kCountSize + size_t{i} * kVehicleInfoSize, kVehicleInfoSize);
    clampModel(models[i]);
  }
  out = std::move(models);
  return true;
}

bool LoadVehicleInfos(Pak& pak, std::vector<VehicleInfo>& out) {
  std::vector<uint8_t> entry;
  if (!Pak_ReadDirectoryEntry(pak, PakSlot::VehicleTypes, kPakDirectoryMin, entry)) return false;
  return ParseVehicleInfos(entry, out);
}

bool LoadVehicleInfos(std::vector<VehicleInfo>& out) { return LoadVehicleInfos(Assets_Pak(), out); }
