// Bitmap fonts: a glyph table plus an RGBA atlas texture. Glyph i shows
// character 32 + i. Text is UTF-16 in the game's coding: bits 14 and 15 of a
// unit are flags, U+FF00 to U+FF0F are colour codes.
//
// Layout is plain arithmetic (layout, wrapLines, layoutWrapped) that produces
// quads; draw and drawWrapped hand those quads to immediate-mode GL in the
// caller's projection (y growing downwards), at atlas pixels x scale.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One glyph's quad: screen corners, texture coordinates and the colour index
// in force (0 = the caller's colour, k = text colour k of the render tables).
struct GlyphQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int colour = 0;
};

struct TextLayout {
  std::vector<GlyphQuad> quads;
  float penX = 0;   // after the last glyph
  float height = 0; // of the lines laid out (wrapped layouts only)
  int colour = 0;   // the colour index after the text
};

class BitmapFont {
 public:
  struct Glyph {
    uint16_t width = 0;  // the advance
    uint16_t x = 0, y = 0;  // top-left corner in the atlas
  };
  static constexpr size_t kHeaderSize = 4;
  static constexpr size_t kGlyphSize = 6;

  BitmapFont() = default;
  // A font owns at most one atlas; moving hands it over.
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;
  BitmapFont(BitmapFont&& other) noexcept;
  BitmapFont& operator=(BitmapFont&& other) noexcept;

  // A glyph table with its atlas decoded from a PNG host file. False, with
  // the font unchanged, when the table is not exactly 4 + 6 x count bytes or
  // the PNG does not read or decode.
  bool load(std::span<const uint8_t> glyphBytes, const std::string& pngPath);
  // A glyph table with an atlas texture that someone else owns.
  bool loadWithTexture(std::span<const uint8_t> glyphBytes, uint32_t texture, int width, int height);

  // The glyph a unit draws with, or -1 when it draws nothing.
  int glyphIndex(char16_t c) const;
  // Advance in atlas pixels as drawn (0 when the unit draws nothing).
  int32_t glyphWidth(char16_t c) const;
  // Width of the widest line in atlas pixels.
  int32_t textWidth(std::u16string_view text) const;

  // Lays a text out from (x, y) with the colour index starting at colour.
  TextLayout layout(std::u16string_view text, float x, float y, float scale, int colour = 0) const;
  // The lines of the text wrapped to maxWidth: lines end at line feeds and
  // between words (after a space, or anywhere when wideSet), a word wider
  // than maxWidth standing alone. The last entry is what follows the last
  // break, possibly empty.
  std::vector<std::u16string> wrapLines(std::u16string_view text, float maxWidth, float scale) const;
  // The wrapped lines laid out one under the other with one colour index
  // running through them from 0; height is lines drawn x line height x scale.
  TextLayout layoutWrapped(std::u16string_view text, float x, float y, float maxWidth, float scale) const;

  // Draws a text; returns the pen x after the last glyph. The colour index
  // starts at *colour when given and is stored back there.
  float draw(std::u16string_view text, float x, float y, float scale, int* colour = nullptr) const;
  // The text with line feeds inserted where wrapLines breaks it.
  std::u16string wrap(std::u16string_view text, float maxWidth, float scale) const;
  // Draws the text wrapped; returns the height used.
  float drawWrapped(std::u16string_view text, float x, float y, float maxWidth, float scale) const;

  std::vector<Glyph> glyphs;
  int32_t lineHeight = 0;
  // Covers characters beyond U+00AD and breaks lines anywhere. No font of
  // the game sets it.
  bool wideSet = false;
  uint32_t texture = 0;
  bool ownsTexture = true;
  int32_t atlasWidth = 1;
  int32_t atlasHeight = 1;

 private:
  void takeAtlas(uint32_t tex, bool owned, int width, int height);
  void emit(const TextLayout& layout) const;
};
