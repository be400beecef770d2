// Writes PNG files for tests in any of the plain colour types and in 8 or
// 16 bits, and reads back a PNG's chunk list, so that tests can feed
// decoders pictures that a simple RGBA writer cannot make and check the
// structure of encoded files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

enum class PngColour : uint8_t { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

int png_channels(PngColour colour);

// `samples`: the rows top to bottom, width * channels samples each, one byte
// per sample at depth 8 and two (big-endian) at depth 16. Throws when the
// sample count does not match.
Bytes png_file(uint32_t width, uint32_t height, PngColour colour, int depth, std::span<const uint8_t> samples);

// An 8-bit RGBA picture.
Bytes rgba_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

struct PngChunk {
  std::string type;
  Bytes data;
  bool crc_ok = false;
};

// The chunks after the signature, in file order. Throws when the signature
// is missing or a chunk runs past the end.
std::vector<PngChunk> png_chunks(std::span<const uint8_t> png);

}  // namespace testkit
