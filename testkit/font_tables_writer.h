// font_tables.bin: the magic "ZOQFONT1" and the 23 text colours of the game
// text (u32 holding the bytes red, green, blue, unused): 100 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "testkit/bytes.h"

namespace testkit {

struct FontTablesData {
  std::array<uint32_t, 23> textColours{};

  // Distinct colours; the ones the game text treats specially are plain:
  // 0 and 7 white, 1 green, 2 yellow, and the gradient of colour 2 in the
  // large fonts, 19 over 20, red over blue.
  static FontTablesData sample();
};

// The colour u32 of red, green and blue.
constexpr uint32_t text_colour(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

Bytes font_tables_bin(const FontTablesData& data);

}  // namespace testkit
