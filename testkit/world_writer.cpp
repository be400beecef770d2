/*
 * Builds the byte images of the world grid entry and of block entries. For a block, list_offsets
 * and model_offset work out the same layout that bytes() then writes, with list_size giving each
 * list's length, so the offsets stored in the header and in the instances match where the data
 * lands. Every field the game skips is filled by unread() with the marker byte.
 */
#include "testkit/world_writer.h"

#include <stdexcept>

namespace testkit {

namespace {

constexpr uint8_t kUnread = 0xCD;
constexpr size_t kHeaderSize = 64;
// Per list: 42 marker bytes, four 16-bit counts and 2 more marker bytes, the part bytes() writes
// before the 16-byte records.
constexpr size_t kListHeaderSize = 52;

size_t list_size(const WorldInstanceList& list) {
  return kListHeaderSize + 16 * size_t(list.records16) + 16 * list.instances.size() + 20 * size_t(list.records20) +
         20 * list.lights.size();
}

void unread(ByteWriter& w, size_t n) {
  for (size_t i = 0; i < n; ++i) w.u8(kUnread);
}

}  // namespace

WorldGridData& WorldGridData::block(int x, int y, uint16_t entry) {
  // at() throws std::out_of_range once y * 59 + x reaches 2478.
  blocks.at(size_t(y) * kWidth + size_t(x)) = entry;
  return *this;
}

Bytes world_grid_entry(const WorldGridData& grid) {
  ByteWriter w;
  w.i16(grid.lowWaterModel).i16(grid.highWaterModel);
  unread(w, 4);
  // Size: 2 + 2 + 4 + 2478 blocks × 2 = 4964 bytes.
  for (uint16_t b : grid.blocks) w.u16(b);
  return w.take();
}

size_t WorldBlockWriter::add_model(const MgWriter& model) { return add_model(model.bytes()); }

size_t WorldBlockWriter::add_model(Bytes model) {
  models.push_back(std::move(model));
  return models.size() - 1;
}

std::array<uint32_t, 4> WorldBlockWriter::list_offsets() const {
  std::array<uint32_t, 4> at{};
  size_t next = kHeaderSize;
  for (size_t i = 0; i < lists.size(); ++i) {
    at[i] = uint32_t(next);
    next += list_size(lists[i]);
  }
  return at;
}

uint32_t WorldBlockWriter::model_offset(size_t model) const {
  // Models start right after list 3: with four empty lists that is 64 + 4 × 52 = 272, and model 2
  // sits at 272 plus the sizes of models 0 and 1.
  size_t at = list_offsets()[3] + list_size(lists[3]);
  for (size_t i = 0; i < model; ++i) at += models.at(i).size();
  return uint32_t(at);
}

Bytes WorldBlockWriter::bytes() const {
  const std::array<uint32_t, 4> offsets = list_offsets();
  // List offsets are written as 16-bit values, so the lists must end by 0xFFFF; model offsets are
  // 32-bit and are not checked here.
  if (offsets[3] + list_size(lists[3]) > 0xFFFF) throw std::length_error("world block: lists past 64 KiB");
  ByteWriter w;
  for (int16_t r : rotation) w.i16(r);
  unread(w, 2);
  for (int32_t t : translation) w.i32(t);
  for (uint32_t at : offsets) w.u16(uint16_t(at));
  unread(w, 24);

  for (const WorldInstanceList& list : lists) {
    unread(w, 42);
    w.u16(uint16_t(list.instances.size())).u16(list.records20).u16(list.records16).u16(uint16_t(list.lights.size()));
    unread(w, 2 + 16 * size_t(list.records16));
    for (const WorldInstance& inst : list.instances) {
      w.u16(inst.key).u8(inst.lightClass).u8(kUnread).u32(inst.modelId);
      // An explicit modelOffset replaces the computed offset, so an instance can point anywhere.
      w.u32(inst.modelOffset ? *inst.modelOffset : model_offset(inst.model));
      unread(w, 4);
    }
    unread(w, 20 * size_t(list.records20));
    for (const WorldLightRecord& l : list.lights) {
      for (int32_t p : l.position) w.i32(p);
      w.i32(l.radius).u16(l.kind).u16(l.colour);
    }
  }
  for (const Bytes& m : models) w.bytes(m);
  return w.take();
}

}  // namespace testkit
