/*
 * Encodes raw samples as a minimal PNG with IHDR, one zlib-compressed IDAT and IEND, and splits a
 * PNG back into its chunks. Each chunk is a big-endian length, four type bytes, the data and a CRC
 * over type and data. put_chunk writes that layout and png_chunks reads it, recomputing the CRC
 * with the same chunk_crc, so a file written here reads back with every crc_ok set.
 */
#include "testkit/png_writer.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace testkit {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t get_be32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

uint32_t chunk_crc(std::span<const uint8_t> type_and_data) {
  return static_cast<uint32_t>(crc32(0, type_and_data.data(), static_cast<uInt>(type_and_data.size())));
}

void put_chunk(Bytes& out, const char* type, std::span<const uint8_t> data) {
  // The length counts only the data, while the CRC covers the type and data, which begin at
  // `start`.
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, chunk_crc(std::span(out).subspan(start)));
}

}  // namespace

int png_channels(PngColour colour) {
  switch (colour) {
    case PngColour::Grey: return 1;
    case PngColour::Rgb: return 3;
    case PngColour::GreyAlpha: return 2;
    case PngColour::Rgba: return 4;
  }
  return 0;
}

Bytes png_file(uint32_t width, uint32_t height, PngColour colour, int depth, std::span<const uint8_t> samples) {
  if (depth != 8 && depth != 16) throw std::invalid_argument("png_file: depth must be 8 or 16");
  // For example, width 3, Rgb and depth 16 give 3 × 3 × 2 = 18 bytes per row.
  const size_t row_bytes = size_t{width} * png_channels(colour) * (depth / 8);
  if (samples.size() != row_bytes * height) throw std::invalid_argument("png_file: sample count does not match");

  // Every row with filter type 0 (none).
  Bytes raw;
  raw.reserve((row_bytes + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    // Each row gets a leading filter byte, so the 18-byte row becomes 19 bytes before compression.
    raw.push_back(0);
    const auto row = samples.subspan(y * row_bytes, row_bytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // compressBound sizes the buffer for any input, and compress then sets packed_size to the zlib
  // stream's real length, which the resize keeps.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("png_file: compress failed");
  }
  packed.resize(packed_size);

  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.push_back(static_cast<uint8_t>(depth));
  // The enum values are the PNG colour-type codes, so the cast writes them directly.
  ihdr.push_back(static_cast<uint8_t>(colour));
  ihdr.insert(ihdr.end(), {0, 0, 0});  // compression, filter, interlace

  Bytes out(std::begin(kSignature), std::end(kSignature));
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

Bytes rgba_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  return png_file(width, height, PngColour::Rgba, 8, rgba);
}

std::vector<PngChunk> png_chunks(std::span<const uint8_t> png) {
  if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    throw std::runtime_error("png_chunks: no PNG signature");
  }
  std::vector<PngChunk> chunks;
  size_t at = 8;
  while (at < png.size()) {
    // Each chunk needs 12 bytes of length, type and CRC, so fewer leftover bytes after the last
    // chunk also throw.
    if (png.size() - at < 12) throw std::runtime_error("png_chunks: truncated chunk header");
    const uint32_t length = get_be32(png, at);
    // Subtracting from the size, rather than adding length to `at`, keeps a huge length field from
    // overflowing the check.
    if (png.size() - at - 12 < length) throw std::runtime_error("png_chunks: chunk runs past the end");
    const auto type_and_data = png.subspan(at + 4, 4 + size_t{length});
    PngChunk chunk;
    chunk.type.assign(type_and_data.begin(), type_and_data.begin() + 4);
    chunk.data.assign(type_and_data.begin() + 4, type_and_data.end());
    // A bad CRC is recorded rather than thrown, and parsing goes on to the next chunk.
    chunk.crc_ok = chunk_crc(type_and_data) == get_be32(png, at + 8 + length);
    chunks.push_back(std::move(chunk));
    // For example, a first chunk at 8 with length 13 has its CRC at 29, and the next chunk starts
    // at 33.
    at += 12 + size_t{length};
  }
  return chunks;
}

}  // namespace testkit
