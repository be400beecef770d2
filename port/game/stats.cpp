#include "game/stats.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMinutesPlayedAt = 4;
constexpr size_t kMediaValueAt = 16;
constexpr size_t kCountersAt = 192;  // u64 of packed counters
constexpr int kDaysShift = 52;
constexpr uint64_t kDaysMask = 0xFFF;
constexpr uint32_t kMediaValueCap = 249;

template <typename T>
T load(const uint8_t* block, size_t at) {
  T v;
  std::memcpy(&v, block + at, sizeof v);
  return v;
}

template <typename T>
void store(uint8_t* block, size_t at, T v) {
  std::memcpy(block + at, &v, sizeof v);
}

}  // namespace

// The last four bytes of the block are carried through unchanged.
void Stats::reset() {
  vehicleTicks = 0;
  std::fill(block, block + kBlockSize - 4, uint8_t{0});
  levelBeforeDrop = 0;
  wantedTracking = 0;
}

void Stats::updateTime(int minutes) {
  store<uint32_t>(block, kMinutesPlayedAt, minutesPlayed() + uint32_t(minutes));
}

void Stats::processEndOfHour(uint32_t level) {
  const uint32_t media = mediaValue();
  if (media > kMediaValueCap) return;
  store<uint32_t>(block, kMediaValueAt, media + std::max(level, levelBeforeDrop));
  levelBeforeDrop = 0;
}

// The day counter wraps within its 12 bits, leaving its neighbours alone.
void Stats::incDaysPassedInGame() {
  uint64_t packed = load<uint64_t>(block, kCountersAt);
  const uint64_t days = ((packed >> kDaysShift) + 1) & kDaysMask;
  packed = (packed & ~(kDaysMask << kDaysShift)) | days << kDaysShift;
  store<uint64_t>(block, kCountersAt, packed);
}

uint32_t Stats::minutesPlayed() const { return load<uint32_t>(block, kMinutesPlayedAt); }
uint32_t Stats::mediaValue() const { return load<uint32_t>(block, kMediaValueAt); }
uint32_t Stats::daysPassedInGame() const {
  return uint32_t((load<uint64_t>(block, kCountersAt) >> kDaysShift) & kDaysMask);
}

// The time and distance counters come with the statistics.
void Stats_PlayerProcess(Game&) {}
