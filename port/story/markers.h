// Markers: the 3D markers and chevrons of blips.
#pragma once

#include <cstdint>
#include <string>

class Markers {
 public:
  // Loads marker_tables.bin; false when missing or invalid (white markers).
  bool load(const std::string& dataDir);
  void renderMarker3D(const int* pos, uint8_t colour, int radius, uint32_t tick);
  void renderChevrons(const int* pos, uint8_t colour, uint16_t param16, uint8_t param8, int radius, uint32_t tick);
};
