/*
 * Implements BitmapFont. The glyph table is a 4-byte header plus 6-byte records. The atlas is
 * either a decoded PNG uploaded here or a texture owned elsewhere, and takeAtlas deletes an owned
 * texture only when it is replaced. layout turns text into quads through glyphIndex and
 * glyphWidth, and wrapLines splits text into lines by measuring words with textWidth.
 * layoutWrapped stacks those lines with one colour index running through them, and emit draws the
 * quads in immediate mode before restoring the caller's current colour.
 */
#include "engine/font.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/le.h"

namespace {

constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kSpace = 0x0020;
constexpr char16_t kSoftHyphen = 0x00AD;
constexpr int kDashGlyph = 13;  // '-': stands in for what the font lacks

bool parseGlyphTable(std::span<const uint8_t> bytes, std::vector<BitmapFont::Glyph>& glyphs, int32_t& lineHeight) {
  if (bytes.size() < BitmapFont::kHeaderSize) return false;
  const size_t count = le16(bytes.data());
  // The size must match exactly: a table of 3 glyphs must be 4 + 3 x 6 = 22 bytes, and any other
  // size fails.
  if (bytes.size() != BitmapFont::kHeaderSize + BitmapFont::kGlyphSize * count) return false;
  glyphs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[BitmapFont::kHeaderSize + BitmapFont::kGlyphSize * i];
    // Each record holds advance, atlas x and atlas y as little-endian u16.
    glyphs[i] = {le16(p), le16(p + 2), le16(p + 4)};
  }
  lineHeight = le16(bytes.data() + 2);
  return true;
}

// The colour index after a colour code: the codes 0, 3, 6, 9, 12 and 15
// select colours 0, 1, 2, 3, 4 and 7; the other ten change nothing.
int colourAfter(char16_t code, int current) {
  switch (code & 0xF) {
    case 0: return 0;
    case 3: return 1;
    case 6: return 2;
    case 9: return 3;
    case 12: return 4;
    case 15: return 7;
    default: return current;
  }
}

bool isColourCode(char16_t c) { return c >= 0xFF00 && c <= 0xFF0F; }

}  // namespace

// Delegates to move assignment. A new object holds texture 0, so takeAtlas deletes nothing.
BitmapFont::BitmapFont(BitmapFont&& other) noexcept { *this = std::move(other); }

BitmapFont& BitmapFont::operator=(BitmapFont&& other) noexcept {
  if (this == &other) return *this;
  takeAtlas(other.texture, other.ownsTexture, other.atlasWidth, other.atlasHeight);
  glyphs = std::move(other.glyphs);
  lineHeight = other.lineHeight;
  wideSet = other.wideSet;
  // Zeroing the source's handle keeps a later takeAtlas on the source from deleting the texture
  // now held here.
  other.texture = 0;
  return *this;
}

void BitmapFont::takeAtlas(uint32_t tex, bool owned, int width, int height) {
  // The test texture != tex keeps a font from deleting an atlas it is handed a second time.
  if (ownsTexture && texture != 0 && texture != tex) {
    const GLuint old = texture;
    glDeleteTextures(1, &old);
  }
  texture = tex;
  ownsTexture = owned;
  atlasWidth = width;
  atlasHeight = height;
}

bool BitmapFont::load(std::span<const uint8_t> glyphBytes, const std::string& pngPath) {
  std::vector<Glyph> table;
  int32_t height = 0;
  if (!parseGlyphTable(glyphBytes, table, height)) return false;
  std::vector<uint8_t> file;
  RgbaPicture png;
  // Both reads fail before any texture is generated, so the font stays as it was.
  if (!Data_ReadAll(pngPath, file) || !Picture_Decode(file, png)) return false;

  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return false;
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, png.width, png.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, png.pixels.get());

  takeAtlas(tex, true, png.width, png.height);
  glyphs = std::move(table);
  lineHeight = height;
  return true;
}

bool BitmapFont::loadWithTexture(std::span<const uint8_t> glyphBytes, uint32_t tex, int width, int height) {
  if (tex == 0 || width <= 0 || height <= 0) return false;
  std::vector<Glyph> table;
  int32_t lh = 0;
  if (!parseGlyphTable(glyphBytes, table, lh)) return false;
  takeAtlas(tex, false, width, height);
  glyphs = std::move(table);
  lineHeight = lh;
  return true;
}

int BitmapFont::glyphIndex(char16_t c) const {
  // Units above U+FEEF (private codes, colour codes and icons) draw nothing.
  if (c > 0xFEEF) return -1;
  // Bits 14 and 15 are flags, and masking them off leaves the character: 0x4041 draws as 'A',
  // glyph 33.
  const int l = c & 0x3FFF;
  if (l < 32) return -1;  // tab, line feed and the other controls
  const int n = int(glyphs.size());
  int index = l - 32;
  // The soft hyphen draws as glyph 0, the space. A character past the table, or above U+00AD in a
  // narrow font, falls back to glyph 13. If even glyph 13 is past the table, the unit draws
  // nothing.
  if (l == kSoftHyphen) index = 0;
  else if (l - 32 >= n || (!wideSet && l > kSoftHyphen)) index = kDashGlyph;
  return index < n ? index : -1;
}

int32_t BitmapFont::glyphWidth(char16_t c) const {
  const int index = glyphIndex(c);
  if (index < 0) return 0;
  const int32_t advance = glyphs[index].width;
  // Narrow fonts draw and advance one column less than their table says; a
  // zero advance stays 0 rather than moving the pen backwards.
  return wideSet ? advance : std::max(advance - 1, 0);
}

int32_t BitmapFont::textWidth(std::u16string_view text) const {
  int32_t widest = 0, line = 0;
  for (char16_t c : text) {
    if (c == kLineFeed) {
      widest = std::max(widest, line);
      line = 0;
    } else {
      // Colour codes and controls measure 0 through glyphWidth, so only drawn glyphs count. For
      // "ab\nabcd", the second line sets the width.
      line += glyphWidth(c);
    }
  }
  return std::max(widest, line);
}

TextLayout BitmapFont::layout(std::u16string_view text, float x, float y, float scale, int colour) const {
  TextLayout out;
  float penX = x, penY = y;
  const float lineStep = float(lineHeight) * scale;
  for (char16_t c : text) {
    if (c == kLineFeed) {
      penX = x;
      penY += lineStep;
      continue;
    }
    if (isColourCode(c)) {
      colour = colourAfter(c, colour);
      continue;
    }
    const int index = glyphIndex(c);
    if (index < 0) continue;
    const int32_t w = glyphWidth(c);
    const Glyph& g = glyphs[index];
    // A zero-width glyph makes no quad; the pen still advances by w, which is 0.
    if (w > 0) {
      const float aw = float(atlasWidth), ah = float(atlasHeight);
      // Texture coordinates are inset half a texel on each side, so linear filtering does not pick
      // up neighbouring glyphs. A 10-pixel glyph at x = 20 in a 256-wide atlas spans u from
      // 20.5/256 to 29.5/256.
      out.quads.push_back({penX, penY, penX + float(w) * scale, penY + lineStep, (float(g.x) + 0.5f) / aw,
                           (float(g.y) + 0.5f) / ah, (float(g.x) + float(w) - 0.5f) / aw,
                           (float(g.y) + float(lineHeight) - 0.5f) / ah, colour});
    }
    penX += float(w) * scale;
  }
  out.penX = penX;
  out.colour = colour;
  return out;
}

std::vector<std::u16string> BitmapFont::wrapLines(std::u16string_view text, float maxWidth, float scale) const {
  std::vector<std::u16string> lines;
  std::u16string word, line;
  // A word joins the current line when the line plus the word fits. Otherwise a non-empty line is
  // closed first, so a word wider than maxWidth still gets a line of its own.
  const auto flush = [&] {
    if (word.empty()) return;
    if (!line.empty() && maxWidth < float(textWidth(line + word)) * scale) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += word;
    word.clear();
  };
  for (char16_t c : text) {
    if (c == kLineFeed) {
      flush();
      // A line feed closes the line even when it is empty, so two feeds in a row give an empty
      // line.
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    word += c;
    // In a wide set each character is a word of its own, so a line may break after any character.
    if (c == kSpace || wideSet) flush();
  }
  flush();
  lines.push_back(std::move(line));
  return lines;
}

TextLayout BitmapFont::layoutWrapped(std::u16string_view text, float x, float y, float maxWidth, float scale) const {
  TextLayout out;
  std::vector<std::u16string> lines = wrapLines(text, maxWidth, scale);
  // What follows the last break is drawn only when there is something.
  if (lines.back().empty()) lines.pop_back();
  // wrapLines always ends by pushing one line, so lines is not empty at the pop above.
  float penY = y;
  for (const std::u16string& line : lines) {
    // Each line starts with the colour index the previous line ended with, beginning at 0.
    TextLayout one = layout(line, x, penY, scale, out.colour);
    out.quads.insert(out.quads.end(), one.quads.begin(), one.quads.end());
    out.penX = one.penX;
    out.colour = one.colour;
    penY += float(lineHeight) * scale;
  }
  // Each drawn line adds lineHeight x scale: three lines of height 20 at scale 0.5 give 30.
  out.height = penY - y;
  return out;
}

std::u16string BitmapFont::wrap(std::u16string_view text, float maxWidth, float scale) const {
  std::u16string out;
  const std::vector<std::u16string> lines = wrapLines(text, maxWidth, scale);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += kLineFeed;
    out += lines[i];
  }
  return out;
}

void BitmapFont::emit(const TextLayout& layout) const {
  GLfloat callerColour[4];
  // The caller's current colour is read first. Index 0 and indices outside the table draw in it,
  // and it is set again at the end.
  glGetFloatv(GL_CURRENT_COLOR, callerColour);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const auto& colours = Assets_RenderTables().textColours;
  glBegin(GL_QUADS);
  for (const GlyphQuad& q : layout.quads) {
    if (q.colour <= 0 || size_t(q.colour) >= colours.size()) {
      glColor4fv(callerColour);
    } else {
      const uint32_t rgb = colours[size_t(q.colour)];
      // The low byte of a table entry is red, the next green and the next blue; alpha is always
      // opaque.
      glColor4ub(GLubyte(rgb), GLubyte(rgb >> 8), GLubyte(rgb >> 16), 255);
    }
    // The corners go top-left, top-right, bottom-right, bottom-left, with y growing downwards.
    glTexCoord2f(q.u0, q.v0), glVertex2f(q.x0, q.y0);
    glTexCoord2f(q.u1, q.v0), glVertex2f(q.x1, q.y0);
    glTexCoord2f(q.u1, q.v1), glVertex2f(q.x1, q.y1);
    glTexCoord2f(q.u0, q.v1), glVertex2f(q.x0, q.y1);
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glColor4fv(callerColour);
}

float BitmapFont::draw(std::u16string_view text, float x, float y, float scale, int* colour) const {
  // Without a colour pointer the text starts in the caller's colour, index 0.
  const TextLayout laid = layout(text, x, y, scale, colour ? *colour : 0);
  emit(laid);
  if (colour) *colour = laid.colour;
  return laid.penX;
}

float BitmapFont::drawWrapped(std::u16string_view text, float x, float y, float maxWidth, float scale) const {
  const TextLayout laid = layoutWrapped(text, x, y, maxWidth, scale);
  emit(laid);
  return laid.height;
}
