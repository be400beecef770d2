/*
 * Lays out texture data with ByteWriter: single texture entries, a dxt.bin image, S3TC blocks and
 * PVRTC colour halves and blocks. DxtBinWriter keeps the offsets in a map by id and appends each
 * texture's header and payload to a body in the order added. Only bytes() writes the 8192-entry
 * offset table in front of that body, so add() computes every offset as if the full table were
 * already there.
 */
#include "testkit/texture_writer.h"

#include <stdexcept>

namespace testkit {

Bytes texture_entry(uint16_t width, uint16_t height, uint16_t format, std::span<const uint8_t> payload,
                    std::optional<uint32_t> stated_length) {
  ByteWriter w;
  // The fourth u16 is always 0.
  w.u16(width).u16(height).u16(format).u16(0);
  // A caller can state a length other than the payload's to build an inconsistent entry.
  w.u32(stated_length.value_or(static_cast<uint32_t>(payload.size())));
  w.bytes(payload);
  return w.take();
}

DxtBinWriter& DxtBinWriter::add(int id, uint16_t width, uint16_t height, uint16_t format,
                                std::span<const uint8_t> payload) {
  ByteWriter w;
  // 2 + 2 + 2 + 6 zero bytes make the 12-byte header.
  w.u16(width).u16(height).u16(format).zeros(6).bytes(payload);
  // Offsets count from the file start: the first texture sits at kHeaderSize 32768, and after one
  // with a 4-byte payload the next sits at 32768 + 16 = 32784. Adding an id again overwrites its
  // offset but keeps the earlier bytes in the body.
  offset(id, static_cast<uint32_t>(kHeaderSize + body_.size()));
  body_.insert(body_.end(), w.data().begin(), w.data().end());
  return *this;
}

DxtBinWriter& DxtBinWriter::offset(int id, uint32_t offset) {
  // Only ids 0 to 8191 have a slot in the table.
  if (id < 0 || id >= kIds) throw std::out_of_range("dxt.bin id outside 0..8191");
  offsets_[id] = offset;
  return *this;
}

Bytes DxtBinWriter::bytes() const {
  ByteWriter w;
  // Every id gets a slot; ids never given write 0.
  for (int id = 0; id < kIds; ++id) {
    auto it = offsets_.find(id);
    w.u32(it == offsets_.end() ? 0 : it->second);
  }
  w.bytes(body_);
  return w.take();
}

Bytes dxt1_block(uint16_t c0, uint16_t c1, uint32_t indices) {
  ByteWriter w;
  w.u16(c0).u16(c1).u32(indices);
  return w.take();
}

Bytes dxt3_block(uint64_t alphas, uint16_t c0, uint16_t c1, uint32_t indices) {
  ByteWriter w;
  // 8 bytes of alphas, then the 8-byte colour block, 16 bytes in all.
  w.u64(alphas).bytes(dxt1_block(c0, c1, indices));
  return w.take();
}

Bytes dxt5_block(uint8_t a0, uint8_t a1, uint64_t alpha_indices, uint16_t c0, uint16_t c1, uint32_t indices) {
  ByteWriter w;
  w.u8(a0).u8(a1);
  // The six low bytes of alpha_indices, least significant first; bits above 48 are dropped.
  for (int i = 0; i < 6; ++i) w.u8(static_cast<uint8_t>(alpha_indices >> (8 * i)));
  w.bytes(dxt1_block(c0, c1, indices));
  return w.take();
}

uint16_t pvrtc_opaque_a(unsigned r5, unsigned g5, unsigned b4) {
  // Bit 15 set, red at bits 10 to 14, green at 5 to 9, blue's 4 bits at 1 to 4 and bit 0 clear;
  // for example (31, 0, 0) gives 0x8000 | 0x7C00 = 0xFC00.
  return static_cast<uint16_t>(0x8000 | (r5 & 31) << 10 | (g5 & 31) << 5 | (b4 & 15) << 1);
}

uint16_t pvrtc_translucent_a(unsigned a3, unsigned r4, unsigned g4, unsigned b3) {
  // Bit 15 stays clear and 3 bits of alpha sit at bits 12 to 14.
  return static_cast<uint16_t>((a3 & 7) << 12 | (r4 & 15) << 8 | (g4 & 15) << 4 | (b3 & 7) << 1);
}

uint16_t pvrtc_opaque_b(unsigned r5, unsigned g5, unsigned b5) {
  // Unlike colour A, blue has 5 bits and takes bit 0.
  return static_cast<uint16_t>(0x8000 | (r5 & 31) << 10 | (g5 & 31) << 5 | (b5 & 31));
}

uint16_t pvrtc_translucent_b(unsigned a3, unsigned r4, unsigned g4, unsigned b4) {
  return static_cast<uint16_t>((a3 & 7) << 12 | (r4 & 15) << 8 | (g4 & 15) << 4 | (b4 & 15));
}

Bytes pvrtc_block(const PvrtcBlock& block) {
  ByteWriter w;
  w.u32(block.modulation);
  // Bit 0 of a is cleared and set from mode.
  w.u16(static_cast<uint16_t>((block.a & ~1u) | (block.mode ? 1 : 0))).u16(block.b);
  return w.take();
}

}  // namespace testkit
