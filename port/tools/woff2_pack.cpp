#include "tools/woff2_pack.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/uifont.h"

namespace woff2pack {
namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

uint32_t padded(size_t n) { return uint32_t((n + 3) & ~size_t(3)); }

int knownTagIndex(uint32_t t) {
  for (int i = 0; i < 63; ++i)
    if (tag(UiFont::kWoff2KnownTags[i]) == t) return i;
  return 63;
}

}  // namespace

std::expected<Font, std::string> readSfnt(const std::vector<uint8_t>& file) {
  if (file.size() < 12) return std::unexpected("not a font file: too short");
  Font font;
  font.flavor = be32(file.data());
  if (font.flavor == tag("ttcf")) return std::unexpected("font collections are not supported");
  const size_t count = be16(file.data() + 4);
  if (count == 0) return std::unexpected("the font has no tables");
  if (file.size() < 12 + 16 * count) return std::unexpected("the table records run past the end of the file");
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = file.data() + 12 + 16 * i;
    const uint64_t offset = be32(rec + 8), length = be32(rec + 12);
    if (offset + length > file.size()) return std::unexpected("a table runs past the end of the file");
    font.tables.push_back({be32(rec), {file.begin() + offset, file.begin() + offset + length}});
  }
  return font;
}

void putBase128(std::vector<uint8_t>& out, uint32_t value) {
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int i = groups - 1; i >= 0; --i) out.push_back(uint8_t((value >> (7 * i)) & 0x7F) | (i ? 0x80 : 0));
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int quality) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, data.size(), data.data(),
                             &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::vector<uint8_t> encode(const Font& font, int quality) {
  std::vector<const Table*> sorted;
  for (const Table& t : font.tables) sorted.push_back(&t);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Table* a, const Table* b) { return a->tag < b->tag; });

  std::vector<uint8_t> directory, stream;
  uint32_t sfntSize = 12 + 16 * uint32_t(sorted.size());
  for (const Table* t : sorted) {
    const int index = knownTagIndex(t->tag);
    // glyf and loca go untransformed only when marked with transform 3.
    const bool nullTransformIs3 = t->tag == tag("glyf") || t->tag == tag("loca");
    directory.push_back(uint8_t(index | (nullTransformIs3 ? 0xC0 : 0)));
    if (index == 63) put32(directory, t->tag);
    putBase128(directory, uint32_t(t->data.size()));
    stream.insert(stream.end(), t->data.begin(), t->data.end());
    sfntSize += padded(t->data.size());
  }
  const std::vector<uint8_t> packed = compress(stream, quality);

  std::vector<uint8_t> out;
  put32(out, tag("wOF2"));
  put32(out, font.flavor);
  put32(out, uint32_t(48 + directory.size() + packed.size()));  // total length
  put16(out, uint16_t(sorted.size()));
  put16(out, 0);  // reserved
  put32(out, sfntSize);
  put32(out, uint32_t(packed.size()));
  put16(out, 1);  // major version
  put16(out, 0);  // minor version
  for (int i = 0; i < 5; ++i) put32(out, 0);  // no metadata, no private data
  out.insert(out.end(), directory.begin(), directory.end());
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

std::string embedSource(std::string_view symbol, const std::vector<uint8_t>& bytes) {
  std::string src = "// Generated at build time; do not edit.\n#include <cstddef>\n\n";
  src += "extern const unsigned char " + std::string(symbol) + "[];\n";
  src += "extern const size_t " + std::string(symbol) + "_size;\n\n";
  src += "const unsigned char " + std::string(symbol) + "[] = {\n";
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%u,", unsigned(bytes[i]));
    src += hex;
    if (i % 24 == 23) src += '\n';
  }
  src += "};\nconst size_t " + std::string(symbol) + "_size = " + std::to_string(bytes.size()) + ";\n";
  return src;
}

}  // namespace woff2pack
