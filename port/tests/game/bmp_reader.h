// Reads the game's BMP pictures back, checking the header field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testkit/gl_env.h"

namespace gametest {

// Little-endian read of four bytes from `at`, lowest first: bytes 36 00 00 00 give 54. The caller
// keeps `at + 3` inside the vector.
inline uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The BMP's header checked field by field, its pixels turned top row first.
inline testkit::GlImage readBmp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  testkit::GlImage image;
  // Anything shorter than the 54-byte file and info headers fails and yields an empty image.
  EXPECT_GE(b.size(), 54u);
  if (b.size() < 54) return image;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // The size field must equal the whole file's length.
  EXPECT_EQ(u32At(b, 2), b.size());
  EXPECT_EQ(u32At(b, 6), 0u);
  EXPECT_EQ(u32At(b, 10), 54u);
  EXPECT_EQ(u32At(b, 14), 40u);
  EXPECT_EQ(u16At(b, 26), 1);
  EXPECT_EQ(u16At(b, 28), 24);
  // Offsets 30 to 50 (compression, image size, resolutions, colour counts) must all be zero.
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32At(b, at), 0u) << at;
  image.width = int(u32At(b, 18));
  image.height = int(u32At(b, 22));
  // Rows are padded to a multiple of four bytes: width 5 gives 15, rounded to 16.
  const size_t stride = (size_t(image.width) * 3 + 3) & ~size_t{3};
  EXPECT_EQ(b.size(), 54 + stride * size_t(image.height));
  // On a size mismatch a blank image is returned, so the row loop never reads past the buffer.
  if (b.size() != 54 + stride * size_t(image.height)) return testkit::GlImage{};
  image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = &b[54 + stride * size_t(image.height - 1 - y)];  // bottom row first in the file
    for (int x = 0; x < image.width; ++x) {
      uint8_t* px = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      // Stored blue, green, red; written out as RGBA with full alpha.
      px[0] = row[3 * x + 2], px[1] = row[3 * x + 1], px[2] = row[3 * x], px[3] = 255;
    }
  }
  return image;
}

}  // namespace gametest
