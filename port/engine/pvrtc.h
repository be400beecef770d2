// Software decoding of PVRTC (version 1) images at 4 and 2 bits per pixel,
// which desktop OpenGL cannot take as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The largest side the decoder takes (that of a texture entry).
inline constexpr int kPvrtcMaxSide = 4096;

// The bytes of block data an image of this size occupies: whole blocks
// (4x4 pixels at 4 bpp, 8x4 at 2 bpp) covering it, in twiddled order up to
// the last block's index. 0 for a size the decoder refuses.
size_t PVRTC_DataSize(int width, int height, bool twoBpp);

// Decodes an image into out, width * height * 4 bytes of RGBA8 with rows in
// stored order. False, with out untouched, when a side is outside 1 to 4096,
// data is shorter than PVRTC_DataSize or out is shorter than the image.
bool DecodePVRTC(std::span<const uint8_t> data, int width, int height, bool twoBpp, std::span<uint8_t> out);
