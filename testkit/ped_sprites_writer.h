// The pedestrian sprite tables of game.pak: the animation table (a u16 that
// is never read, then one u16 record offset in 4-byte units per animation
// 0..549, then the records) and the palettes (RGB555 u16 colours, 16 per
// palette). Animations not given share one empty record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct PedLayerRecord {
  uint16_t texture = 0;
  uint8_t x = 32;  // offsets: (value - 32) / 16 units
  uint8_t y = 32;
  uint16_t u = 0;
  uint16_t v = 0;
  uint16_t width = 0;  // texels
  uint16_t height = 0;
};

struct PedAnimationRecord {
  int16_t rate = 0;
  uint16_t rotation = 0;  // 0 none, else top three bits pick the pair
  uint8_t flags = 0;      // bit 0 one-shot, bits 4-5 palette variant
  uint8_t layers = 0;
  uint16_t frames = 0;    // written as the frame count
  std::vector<PedLayerRecord> layerRecords;  // frames × layers, frame by frame

  // An animation of `frames` frames with one layer each (no layer records
  // when `layer` has zero size).
  static PedAnimationRecord simple(uint16_t frames, int16_t rate, bool oneShot, PedLayerRecord layer = {});
};

// The animation table for animations by number (0..549).
Bytes ped_anim_table(const std::map<int, PedAnimationRecord>& animations);

// RGB555 colour from 5-bit channels.
constexpr uint16_t rgb555(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

// The palettes, 16 colours each.
Bytes ped_palettes(const std::vector<std::array<uint16_t, 16>>& palettes);

}  // namespace testkit
