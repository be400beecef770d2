// Arbitrary bytes as the radar map entry: it loads only with every tile its
// header claims, and a loaded map answers every tile query within its list.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hud/radar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RadarMap map;
  const bool loaded = map.load(std::span(data, size));
  if (!loaded) {
    if (map.width != 0 || map.height != 0 || !map.tiles.empty() || map.defaultTile != -1) std::abort();
    return 0;
  }
  const uint64_t count = uint64_t(map.width) * uint64_t(map.height);
  if (count == 0 || map.tiles.size() != count || RadarMap::kHeaderSize + 2 * count > size) std::abort();
  for (int row = -1; row <= map.height; ++row)
    for (int col : {-1, 0, map.width / 2, map.width - 1, map.width}) {
      const int id = map.texture(col, row);
      if (id < -1 || id >= 0xFFFF) std::abort();
    }
  return 0;
}
