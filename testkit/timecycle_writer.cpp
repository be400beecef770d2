/*
 * Packs a sparse map of time-cycle values into the full fixed grid of i32. Every slot not given
 * holds the no-key mark, and a slot outside the grid throws.
 */
#include "testkit/timecycle_writer.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace testkit {

namespace {

constexpr int kWeathers = 8;
constexpr int kParameters = 38;
constexpr int kHours = 24;
// -4096 is -1.0 in 20.12.
constexpr int32_t kNoKey = -4096;

}  // namespace

Bytes timecycle_dat(const TimecycleValues& values) {
  std::vector<int32_t> fixed(size_t(kWeathers) * kParameters * kHours, kNoKey);
  for (const auto& [slot, value] : values) {
    const auto [weather, parameter, hour] = slot;
    if (weather < 0 || weather >= kWeathers || parameter < 0 || parameter >= kParameters || hour < 0 ||
        hour >= kHours)
      throw std::out_of_range("timecycle: no such weather, parameter or hour");
    // For example (1, 2, 3) lands at (1 * 38 + 2) * 24 + 3 = 963, and a value of 0.5 is stored as
    // 2048.
    fixed[(size_t(weather) * kParameters + size_t(parameter)) * kHours + size_t(hour)] =
        int32_t(std::lround(value * 4096.0));
  }
  ByteWriter w;
  for (int32_t v : fixed) w.i32(v);
  return w.take();
}

}  // namespace testkit
