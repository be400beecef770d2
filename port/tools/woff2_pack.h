// Packs an OpenType/TrueType font file into WOFF2 with every table stored
// untransformed in one brotli stream, and writes byte arrays as C++ source.
// Used at build time to carry the UI faces inside the game, and by tests.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace woff2pack {

struct Table {
  uint32_t tag = 0;
  std::vector<uint8_t> data;
};

struct Font {
  uint32_t flavor = 0;        // 0x00010000, "true" or "OTTO"
  std::vector<Table> tables;  // in the order of the file's table records
};

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// Reads the table records of a single-font sfnt file; every table must lie
// inside the file.
std::expected<Font, std::string> readSfnt(const std::vector<uint8_t>& file);

// WOFF2's variable-length unsigned integer.
void putBase128(std::vector<uint8_t>& out, uint32_t value);

// Brotli in font mode, at the best quality unless told otherwise.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int quality = 11);

// The WOFF2 file: tables sorted by tag, "glyf"/"loca" marked with the null
// transform, everything else with transform version 0.
std::vector<uint8_t> encode(const Font& font, int quality = 11);

// C++ source that defines `const unsigned char <symbol>[]` and
// `const size_t <symbol>_size` with the given bytes.
std::string embedSource(std::string_view symbol, const std::vector<uint8_t>& bytes);

}  // namespace woff2pack
