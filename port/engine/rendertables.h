// render_tables.bin: constants of the renderer that the Dizoda copies out of
// the game library. The data folder is unusable without them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct RenderTables {
  static constexpr char kMagic[9] = "ZOQREND1";
  static constexpr size_t kFileSize = 164;

  std::array<int32_t, 9> renderLists{};   // render list per light class, 0..255
  std::array<uint8_t, 24> pedPalette{};   // 4 groups of 6 colour positions, 0..15
  std::array<int32_t, 16> directions{};   // 8 (x, y) vectors in 4.12, -4096..4096
  std::array<uint32_t, 8> textColours{};  // bytes red, green, blue, unused

  // Reads the file at a host path. False, with every field 0, when it cannot
  // be read, is not exactly 164 bytes with the right magic, or holds a value
  // out of range.
  bool load(const std::string& path);
};
