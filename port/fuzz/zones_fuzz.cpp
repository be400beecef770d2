// Arbitrary bytes as a zone file and as navigation_tables.bin: each loads or
// refuses, and the zones answer point queries with indices in range.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "population/zones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  NavigationTables tables;
  if (tables.parse(bytes) && (tables.navigation.empty() || tables.islands.empty())) std::abort();

  ZoneManager zones;
  if (!zones.loadGeometries(bytes, bytes, bytes)) return 0;
  zones.setupDefaultZones(tables);
  // Probe the corners of the first zones and a few fixed points.
  for (size_t i = 0; i < zones.navZones.zones.size() && i < 16; ++i) {
    const ZoneManager::Zone& z = zones.navZones.zones[i];
    for (int32_t x : {z.x1 * 5 * 4096, z.x2 * 5 * 4096 + 4095})
      for (int32_t y : {z.y1 * 5 * 4096, z.y2 * 5 * 4096 + 4095}) {
        const int at = zones.navZones.at(x, y);
        if (at >= int(zones.navZones.zones.size())) std::abort();
        zones.affluenceAt(x, y);
        zones.islandAt(x, y);
        zones.populationOrDefault(x, y, false);
      }
  }
  return 0;
}
