// Markers: the colour table of world markers and radar blips, and the two
// in-world marker shapes a blip can show (the pulsing ground marker and the
// scrolling chevrons).
#pragma once

#include <cstdint>
#include <string>

class Markers {
 public:
  // Loads marker_tables.bin and the glow texture's number; false when the
  // table is missing or invalid (white markers) or the texture is unnamed.
  bool load(const std::string& dataDir);
  // The lines a failed load prints: one for each part that failed.
  std::string loadFailure() const;
  // 0x7FFF (white) for anything that cannot be given.
  uint16_t colour(int index) const;
  uint16_t paletteColour(int position) const;
  // 20.12 position and size; the animation follows the tick.
  void renderMarker3D(const int* position, int colourIndex, int size, unsigned tick) const;
  void renderChevrons(const int* position, int colourIndex, short heading, int style, int size, unsigned tick) const;

  uint16_t colours[11] = {};  // 15-bit: red bits 0..4, green 5..9, blue 10..14
  uint8_t palette[9] = {};    // radar positions 4..12 -> colour index
  bool valid = false;
  int32_t textureId = -1;
};
