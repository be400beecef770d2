/*
 * Serialises the pedestrian animation table and the palettes into byte buffers. Each animation
 * record is an 8-byte header followed by its 12-byte layer records, padded to a 4-byte boundary so
 * that the table can address it in 4-byte units. Every number without a record points at one
 * shared empty record.
 */
#include "testkit/ped_sprites_writer.h"

#include <stdexcept>

namespace testkit {

namespace {

constexpr int kAnimations = 550;

void write_record(ByteWriter& w, const PedAnimationRecord& a) {
  // The frame count is written first, before rate, whatever the struct's member order.
  w.u16(a.frames).i16(a.rate).u16(a.rotation).u8(a.flags).u8(a.layers);
  for (const PedLayerRecord& l : a.layerRecords) {
    w.u16(l.texture).u8(l.x).u8(l.y).u16(l.u).u16(l.v).u16(l.width).u16(l.height);
  }
  w.align(4);
}

}  // namespace

PedAnimationRecord PedAnimationRecord::simple(uint16_t frames, int16_t rate, bool oneShot, PedLayerRecord layer) {
  PedAnimationRecord a;
  a.frames = frames;
  a.rate = rate;
  a.flags = oneShot ? 1 : 0;
  if (layer.width != 0 || layer.height != 0) {
    a.layers = 1;
    // The same layer is copied once per frame, which keeps layerRecords at frames × layers.
    a.layerRecords.assign(frames, layer);
  }
  return a;
}

Bytes ped_anim_table(const std::map<int, PedAnimationRecord>& animations) {
  ByteWriter w;
  w.u16(0);
  const size_t slots = w.size();
  // Two header bytes and 1100 slot bytes end at 1102, so after align(4) the empty record starts at
  // 1104 and is stored in its slots as 276.
  w.zeros(2 * kAnimations).align(4);
  const size_t empty = w.size();
  write_record(w, PedAnimationRecord{});
  std::vector<size_t> at(kAnimations, empty);
  for (const auto& [n, a] : animations) {
    if (n < 0 || n >= kAnimations) throw std::invalid_argument("animation number out of range");
    at[static_cast<size_t>(n)] = w.size();
    write_record(w, a);
  }
  for (int n = 0; n < kAnimations; ++n) {
    // A slot holds at most 0xFFFF, so no record may start past byte 262140.
    if (at[n] / 4 > 0xFFFF) throw std::length_error("animation table too large");
    w.patch_u16(slots + 2 * static_cast<size_t>(n), static_cast<uint16_t>(at[n] / 4));
  }
  return w.take();
}

Bytes ped_palettes(const std::vector<std::array<uint16_t, 16>>& palettes) {
  ByteWriter w;
  for (const auto& p : palettes)
    for (uint16_t c : p) w.u16(c);
  return w.take();
}

}  // namespace testkit
