// Sprite sets: the rectangles that cut a sprite sheet PNG into sprites. The
// file is a u32 count and count records of 16 bytes, nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/le.h"

// One record, kept byte for byte. Bytes 0 to 3 belong to the screens that
// draw the sprite; the rest is the sprite's place on its sheet.
struct SpriteDef {
  std::array<uint8_t, 16> bytes{};

  uint16_t x() const { return le16(&bytes[4]); }
  uint16_t y() const { return le16(&bytes[6]); }
  int16_t xOffset() const { return les16(&bytes[8]); }
  int16_t yOffset() const { return les16(&bytes[10]); }
  uint16_t width() const { return le16(&bytes[12]); }
  uint16_t height() const { return le16(&bytes[14]); }
};

class SpriteSet {
 public:
  static constexpr size_t kRecordSize = 16;

  // Empties the set, then reads the file; false, with the set left empty,
  // when it is shorter than 4 bytes or not exactly 4 + 16 x count bytes.
  bool parse(std::span<const uint8_t> bytes);

  // How many times larger a sheet's PNG is than its rectangles (1 or 2),
  // from the sheet's file name.
  static int pngScaleFor(std::string_view name);

  std::vector<SpriteDef> sprites;
};

// Why a sprite sheet of the data folder (the sprite set `setName` read
// through the game's files, the picture `pngName` a loose file beside it)
// cannot be used, as "<file>: <reason>"; "" when both read and decode and
// the set holds at least minSprites sprites.
std::string SpriteSheet_Problem(const std::string& dataDir, std::string_view setName, std::string_view pngName,
                                size_t minSprites = 0);
