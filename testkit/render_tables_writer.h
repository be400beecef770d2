// render_tables.bin: magic "ZOQREND1", the 9 render lists (i32), the 24 ped
// palette positions (u8), the 16 direction values (i32) and the 8 text
// colours (u32 holding the bytes red, green, blue, unused): 164 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "testkit/bytes.h"

namespace testkit {

struct RenderTablesData {
  std::array<int32_t, 9> renderLists{};
  std::array<uint8_t, 24> pedPalette{};
  std::array<int32_t, 16> directions{};
  std::array<uint32_t, 8> textColours{};

  // Plausible values, every one in range: the eight directions of a turn.
  static RenderTablesData sample();
};

Bytes render_tables_bin(const RenderTablesData& data);

}  // namespace testkit
