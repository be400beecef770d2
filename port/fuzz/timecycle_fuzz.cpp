// Arbitrary bytes as timecycle.dat, evaluated at hours, weathers and
// lightning flashes taken from the input's tail: a file of any other size
// changes nothing, and every value the world reads stays finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/le.h"
#include "world/timecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TimeCycle cycle;  // large; one for the process, reset each run
  cycle = TimeCycle{};
  const bool loaded = cycle.load(std::span(data, size));
  if (loaded != (size == TimeCycle::kFileSize)) std::abort();
  if (!loaded) {
    for (float v : cycle.values)
      if (v != 0.0f) std::abort();
    return 0;
  }
  // Clock settings from the last bytes of the file itself.
  const uint8_t* tail = data + size - 16;
  cycle.time = int32_t(le32(tail)) % TimeCycle::kDay;
  if (cycle.time < 0) cycle.time += TimeCycle::kDay;
  cycle.weatherFrom = tail[4] % TimeCycle::kWeathers;
  cycle.weatherTo = tail[5] % TimeCycle::kWeathers;
  cycle.holdHour = tail[6] & 1;
  cycle.heldTime = int32_t(le32(tail + 8)) % TimeCycle::kDay;
  if (cycle.heldTime < 0) cycle.heldTime += TimeCycle::kDay;
  cycle.flash = int32_t(le16(tail + 12));
  cycle.evaluate();
  for (float v : cycle.values)
    if (!std::isfinite(v)) std::abort();
  float sun[3], sky[3];
  cycle.sunDirection(sun);
  cycle.skyColour(sky);
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(sun[i]) || !std::isfinite(sky[i])) std::abort();
  for (int index : {TimeCycle::kSunColour, TimeCycle::kAmbientColour, TimeCycle::kWaterColour,
                    TimeCycle::kSkyColour, TimeCycle::kComicColourA, TimeCycle::kComicColourB}) {
    (void)cycle.colour(index);
    (void)cycle.colourLightning(index);
  }
  return 0;
}
