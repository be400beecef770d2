// Texture data of the game: texture entries as game.pak holds them, the
// optional dxt.bin of replacement textures, and PVRTC blocks built by hand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "testkit/bytes.h"

namespace testkit {

// The entry format value of an embedded PNG.
inline constexpr uint16_t kTexturePng = 0xBEEF;

// A texture entry: {u16 width, u16 height, u16 format, u16 0, u32 payload
// length} and the payload. The stated length is the payload's own unless
// given; the entry is not padded (game.pak pads it to whole pages).
Bytes texture_entry(uint16_t width, uint16_t height, uint16_t format, std::span<const uint8_t> payload,
                    std::optional<uint32_t> stated_length = std::nullopt);

// dxt.bin: 8192 u32 offsets by texture id, then each texture as a 12-byte
// header {u16 width, u16 height, u16 format, 6 zero bytes} and its payload,
// in the order added. The payload is written as given, whatever its size.
class DxtBinWriter {
 public:
  static constexpr int kIds = 8192;
  static constexpr size_t kHeaderSize = kIds * 4;

  DxtBinWriter& add(int id, uint16_t width, uint16_t height, uint16_t format, std::span<const uint8_t> payload);
  // An offset written as it stands, with nothing stored for it.
  DxtBinWriter& offset(int id, uint32_t offset);
  Bytes bytes() const;

 private:
  std::map<int, uint32_t> offsets_;
  Bytes body_;
};

// S3TC blocks (4x4 pixels; pixel i = y * 4 + x). The colour block has two
// RGB565 colours and 2-bit indices (pixel i at bits 2i); DXT3 puts 4-bit
// alphas (pixel i at bits 4i) before it, DXT5 two alpha levels and 3-bit
// indices (pixel i at bits 3i of the 48-bit field).
Bytes dxt1_block(uint16_t c0, uint16_t c1, uint32_t indices);
Bytes dxt3_block(uint64_t alphas, uint16_t c0, uint16_t c1, uint32_t indices);
Bytes dxt5_block(uint8_t a0, uint8_t a1, uint64_t alpha_indices, uint16_t c0, uint16_t c1, uint32_t indices);

// PVRTC colour halves (16 bits each) and blocks.
uint16_t pvrtc_opaque_a(unsigned r5, unsigned g5, unsigned b4);
uint16_t pvrtc_translucent_a(unsigned a3, unsigned r4, unsigned g4, unsigned b3);
uint16_t pvrtc_opaque_b(unsigned r5, unsigned g5, unsigned b5);
uint16_t pvrtc_translucent_b(unsigned a3, unsigned r4, unsigned g4, unsigned b4);

struct PvrtcBlock {
  uint32_t modulation = 0;
  uint16_t a = 0;  // bit 0 is replaced by the mode flag
  uint16_t b = 0;
  bool mode = false;
};
// The 8 bytes of a block: word 0 the modulation, word 1 colour A (with the
// mode flag in bit 0) and colour B.
Bytes pvrtc_block(const PvrtcBlock& block);

}  // namespace testkit
