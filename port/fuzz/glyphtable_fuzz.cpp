// Arbitrary bytes as a bitmap font's glyph table followed by a text in the
// game's coding: the table is taken only at its exact size, and laying the
// text out, wrapped or not, reads only glyphs of the table and puts one
// quad at most per code unit.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/font.h"
#include "engine/le.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < BitmapFont::kHeaderSize) return 0;
  const size_t tableSize = BitmapFont::kHeaderSize + BitmapFont::kGlyphSize * le16(data);
  BitmapFont font;
  // A texture name that is never drawn with: the font does not own it.
  const bool ok = font.loadWithTexture(std::span<const uint8_t>(data, std::min(size, tableSize)), 1, 256, 256);
  if (ok != (size >= tableSize)) std::abort();
  if (!ok) return 0;
  std::u16string text;
  for (size_t at = tableSize; at + 1 < size; at += 2) text.push_back(char16_t(le16(data + at)));
  for (char16_t c : text) {
    const int index = font.glyphIndex(c);
    if (index < -1 || index >= int(font.glyphs.size())) std::abort();
    (void)font.glyphWidth(c);
  }
  (void)font.textWidth(text);
  const TextLayout line = font.layout(text, 0, 0, 1.0f);
  if (line.quads.size() > text.size()) std::abort();
  const float width = float(data[size - 1]) * 4.0f;
  const std::vector<std::u16string> lines = font.wrapLines(text, width, 1.0f);
  if (lines.empty()) std::abort();
  const TextLayout wrapped = font.layoutWrapped(text, 0, 0, width, 1.0f);
  if (wrapped.quads.size() > text.size()) std::abort();
  (void)font.wrap(text, width, 2.0f);
  return 0;
}
