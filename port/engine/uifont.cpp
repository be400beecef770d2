#include "engine/uifont.h"

#include <brotli/decode.h>
#include <epoxy/gl.h>
#include <stb_truetype.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace UiFont {
namespace {

constexpr uint32_t tagOf(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void put16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
uint64_t padded(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// The most the tables may add up to once decompressed (64 MiB).
constexpr uint64_t kMaxSfntTables = 0x4000000;

// WOFF2's UIntBase128. `pos` moves past what was read.
Woff2Result readBase128(const unsigned char* data, size_t size, size_t& pos, uint32_t& value) {
  uint32_t acc = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos >= size) return Woff2Result::DirectoryTruncated;
    const unsigned char b = data[pos++];
    if (i == 0 && b == 0x80) return Woff2Result::BadLength;  // leading zero group
    if (acc > 0x1FFFFFF) return Woff2Result::BadLength;       // would pass 32 bits
    acc = acc << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      value = acc;
      return Woff2Result::Ok;
    }
  }
  return Woff2Result::BadLength;
}

struct Woff2Entry {
  uint32_t tag;
  uint32_t length;
  uint64_t start;  // in the decompressed stream
};

// The sfnt file: offset table, records sorted by tag, then the table data in
// the same order, each on a 4-byte boundary.
void buildSfnt(uint32_t flavor, std::vector<Woff2Entry>& entries, const std::vector<unsigned char>& tables,
               std::vector<unsigned char>& out) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Woff2Entry& a, const Woff2Entry& b) { return a.tag < b.tag; });
  const size_t count = entries.size();
  uint64_t size = 12 + 16 * uint64_t(count);
  for (const Woff2Entry& e : entries) size += padded(e.length);
  out.assign(size, 0);

  const int e = std::bit_width(count) - 1;
  const uint32_t searchRange = 16u << e;
  put32(&out[0], flavor);
  put16(&out[4], uint16_t(count));
  put16(&out[6], uint16_t(searchRange));
  put16(&out[8], uint16_t(e));
  put16(&out[10], uint16_t(16 * count - searchRange));

  uint64_t offset = 12 + 16 * uint64_t(count);
  for (size_t i = 0; i < count; ++i) {
    const Woff2Entry& t = entries[i];
    if (t.length) std::memcpy(&out[offset], &tables[t.start], t.length);
    uint32_t sum = 0;
    for (uint64_t w = 0; w < padded(t.length); w += 4) sum += be32(&out[offset + w]);
    unsigned char* rec = &out[12 + 16 * i];
    put32(rec, t.tag);
    put32(rec + 4, sum);
    put32(rec + 8, uint32_t(offset));
    put32(rec + 12, t.length);
    offset += padded(t.length);
  }
}

struct Face {
  std::vector<unsigned char> bytes;  // stb_truetype reads the font in place
  stbtt_fontinfo info{};
  float ascent = 0, descent = 0;  // descent as a positive distance below the baseline
  float unitsPerEm = 1000;
  bool ok = false;
};

struct Glyph {
  float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  int xoff = 0, yoff = 0, w = 0, h = 0;
  GLuint page = 0;
  int advance = 0;  // font units
};

struct Page {
  GLuint texture = 0;
  uint64_t lastDraw = 0;  // the draw that last took a glyph from it
};

struct Atlas {
  std::vector<Page> pages;  // the last one is being filled
  AtlasPen pen;
  std::map<uint32_t, Glyph> glyphs;
};

Face g_faces[2];
// (face, size in sixteenths of a pixel) -> atlas. Textures are deliberately
// not deleted at exit: the GL context is gone by then.
std::map<std::pair<int, int>, Atlas> g_atlases;
// Numbers the draws, so that the pages a draw uses are known while it runs.
uint64_t g_draw = 0;

int faceFor(int flags) { return (flags & kBold) && g_faces[1].ok ? 1 : 0; }

int sizeKey(float size) {
  const double key = std::round(16.0 * double(size));
  return key >= double(INT32_MAX) ? INT32_MAX : int(key);
}

template <class Fn>
void forEachCodePoint(const char* text, int flags, Fn&& fn) {
  for (const char* p = text; *p;) {
    uint32_t cp = nextCodePoint(p);
    if (flags & kUpper) cp = upperCase(cp);
    fn(cp);
  }
}

float kerning(const Face& f, uint32_t prev, uint32_t cp) {
  return float(stbtt_GetCodepointKernAdvance(&f.info, int(prev), int(cp)));
}

const std::vector<unsigned char>& blankPage() {
  static const std::vector<unsigned char> zeros(size_t(kPageSize) * kPageSize);
  return zeros;
}

GLuint newPage() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kPageSize, kPageSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE, blankPage().data());
  return tex;
}

void clearPage(GLuint tex) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPageSize, kPageSize, GL_ALPHA, GL_UNSIGNED_BYTE, blankPage().data());
}

// Takes the page least recently drawn from out of its atlas, with its
// glyphs, and gives its texture to the caller; pages drawn from by draw
// `spared` or later are not taken. The atlas goes with its last page, except
// `keep` (the draw holds it). 0 when every page is spared.
GLuint takeLeastRecentPage(uint64_t spared, const Atlas* keep) {
  auto oldest = g_atlases.end();
  size_t oldestPage = 0;
  for (auto it = g_atlases.begin(); it != g_atlases.end(); ++it) {
    for (size_t i = 0; i < it->second.pages.size(); ++i) {
      const uint64_t last = it->second.pages[i].lastDraw;
      if (last < spared && (oldest == g_atlases.end() || last < oldest->second.pages[oldestPage].lastDraw))
        oldest = it, oldestPage = i;
    }
  }
  if (oldest == g_atlases.end()) return 0;
  Atlas& atlas = oldest->second;
  const GLuint texture = atlas.pages[oldestPage].texture;
  std::erase_if(atlas.glyphs, [texture](const auto& entry) { return entry.second.page == texture; });
  if (oldestPage + 1 == atlas.pages.size()) atlas.pen = AtlasPen{};  // the next glyph starts a new page
  atlas.pages.erase(atlas.pages.begin() + std::ptrdiff_t(oldestPage));
  if (atlas.pages.empty() && &atlas != keep) g_atlases.erase(oldest);
  return texture;
}

// A new page for `atlas`. At the budget, the pages least recently drawn from
// go until it has room, and the last of them is cleared and serves again:
// a texture deleted while queued drawing still reads it stays alive in the
// driver until that drawing is done, so a new one would add to the memory.
// The pages the current draw uses stay, so it may pass the budget.
void addPage(Atlas& atlas) {
  GLuint reused = 0;
  while (pageCount() >= kMaxPages) {
    const GLuint taken = takeLeastRecentPage(g_draw, &atlas);
    if (!taken) break;
    if (reused) glDeleteTextures(1, &reused);
    reused = taken;
  }
  if (reused) clearPage(reused);
  atlas.pages.push_back({reused ? reused : newPage(), g_draw});
}

// Once a draw that passed the budget is done, none of its pages is in use:
// those past the budget go, least recently drawn from first.
void trimToBudget() {
  while (pageCount() > kMaxPages) {
    const GLuint taken = takeLeastRecentPage(UINT64_MAX, nullptr);
    glDeleteTextures(1, &taken);
  }
}

// While a draw runs, no page it draws from may be taken for another: its
// quads would then reach for glyphs gone from their page.
void markDrawn(Atlas& atlas, GLuint texture) {
  for (Page& page : atlas.pages)
    if (page.texture == texture) page.lastDraw = g_draw;
}

// A code point's glyph rasterised, placed in the atlas and uploaded.
Glyph rasterise(Face& f, float scale, Atlas& atlas, uint32_t cp) {
  Glyph g;
  const int index = stbtt_FindGlyphIndex(&f.info, int(cp));  // 0 when the font lacks it
  int lsb = 0;
  stbtt_GetGlyphHMetrics(&f.info, index, &g.advance, &lsb);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stbtt_GetGlyphBox(&f.info, index, &x0, &y0, &x1, &y1)) {
    // The same box as stb_truetype's rasteriser takes.
    const float left = std::floor(float(x0) * scale), top = std::floor(float(-y1) * scale);
    const float right = std::ceil(float(x1) * scale), bottom = std::ceil(float(-y0) * scale);
    const float w = right - left, h = bottom - top;
    if (w >= 1 && w <= 509 && h >= 1 && h <= 509 && std::fabs(left) < 1e6f && std::fabs(top) < 1e6f) {
      g.w = int(w), g.h = int(h), g.xoff = int(left), g.yoff = int(top);
      // Room is made before the glyph is placed: dropping this atlas's own
      // last page moves its pen to a new page.
      AtlasPen probe = atlas.pen;
      if (place(probe, g.w, g.h).newPage) addPage(atlas);
      const AtlasSlot slot = place(atlas.pen, g.w, g.h);
      std::vector<unsigned char> bitmap(size_t(g.w) * g.h);
      stbtt_MakeGlyphBitmap(&f.info, bitmap.data(), g.w, g.h, g.w, scale, scale, index);
      glBindTexture(GL_TEXTURE_2D, atlas.pages.back().texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, slot.x, slot.y, g.w, g.h, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap.data());
      g.s0 = float(slot.x) / kPageSize, g.t0 = float(slot.y) / kPageSize;
      g.s1 = float(slot.x + g.w) / kPageSize, g.t1 = float(slot.y + g.h) / kPageSize;
      g.page = atlas.pages.back().texture;
    }
  }
  return g;
}

// The glyph of a code point in an atlas, rasterised and uploaded when it is
// not there; the page it lies on is marked as used by the current draw.
const Glyph& glyph(Face& f, float scale, Atlas& atlas, uint32_t cp) {
  auto it = atlas.glyphs.find(cp);
  if (it == atlas.glyphs.end()) it = atlas.glyphs.emplace(cp, rasterise(f, scale, atlas, cp)).first;
  markDrawn(atlas, it->second.page);
  return it->second;
}

void dropAtlases(int face) {
  for (auto it = g_atlases.begin(); it != g_atlases.end();) {
    if (it->first.first != face) {
      ++it;
      continue;
    }
    for (const Page& page : it->second.pages) glDeleteTextures(1, &page.texture);
    it = g_atlases.erase(it);
  }
}

}  // namespace

Woff2Result woff2ToSfnt(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
  if (!data || size < 48) return Woff2Result::TooShort;
  if (be32(data) != tagOf("wOF2")) return Woff2Result::NotWoff2;
  const uint32_t flavor = be32(data + 4);
  if (flavor == tagOf("ttcf")) return Woff2Result::Collection;
  const size_t count = be16(data + 12);
  if (count == 0) return Woff2Result::NoTables;
  const uint32_t compressedLength = be32(data + 20);

  std::vector<Woff2Entry> entries;
  entries.reserve(count);
  uint64_t total = 0;
  size_t pos = 48;
  for (size_t i = 0; i < count; ++i) {
    if (pos >= size) return Woff2Result::DirectoryTruncated;
    const unsigned char flags = data[pos++];
    uint32_t tag = 0;
    if ((flags & 0x3F) == 0x3F) {
      if (size - pos < 4) return Woff2Result::DirectoryTruncated;
      tag = be32(data + pos);
      pos += 4;
    } else {
      tag = tagOf(kWoff2KnownTags[flags & 0x3F]);
    }
    uint32_t length = 0;
    if (Woff2Result r = readBase128(data, size, pos, length); r != Woff2Result::Ok) return r;
    // Only untransformed tables are read: for glyf and loca that is
    // transform version 3, for every other table version 0.
    const bool nullIs3 = tag == tagOf("glyf") || tag == tagOf("loca");
    if ((flags >> 6) != (nullIs3 ? 3 : 0)) return Woff2Result::Transformed;
    entries.push_back({tag, length, total});
    total += length;
  }
  if (size - pos < compressedLength) return Woff2Result::StreamTruncated;
  if (total > kMaxSfntTables) return Woff2Result::TooLarge;

  std::vector<unsigned char> tables(std::max<uint64_t>(total, 1));
  size_t decoded = size_t(total);
  if (BrotliDecoderDecompress(compressedLength, data + pos, &decoded, tables.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != total)
    return Woff2Result::BadStream;

  buildSfnt(flavor, entries, tables, out);
  return Woff2Result::Ok;
}

uint32_t nextCodePoint(const char*& p) {
  const unsigned char lead = static_cast<unsigned char>(*p++);
  if (lead < 0x80) return lead;
  if (lead < 0xC0) return lead & 0x1F;  // stray continuation byte
  int more = 1;
  uint32_t cp = lead & 0x1F;
  if (lead >= 0xF0) {
    more = 3, cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    more = 2, cp = lead & 0x0F;
  }
  for (int i = 0; i < more && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i)
    cp = cp << 6 | (static_cast<unsigned char>(*p++) & 0x3F);
  return cp;
}

uint32_t upperCase(uint32_t cp) {
  if ((cp >= 0x61 && cp <= 0x7A) || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if (cp < 0x100 || cp > 0x17F || cp == 0x131 || cp == 0x149 || cp == 0x17F) return cp;
  // Latin Extended-A pairs capital and small letter; the capital is on the
  // even code point except in U+0139..U+0148 and U+0179..U+017E.
  const bool capitalOdd = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
  const bool small = capitalOdd ? cp % 2 == 0 : cp % 2 == 1;
  return small ? cp - 1 : cp;
}

AtlasSlot place(AtlasPen& pen, int w, int h) {
  AtlasSlot slot;
  if (!pen.hasPage) {
    slot.newPage = true;
  } else {
    if (pen.x + w > kPageSize - 1) {
      pen.x = 0;
      pen.y += pen.rowHeight + 1;
      pen.rowHeight = 0;
    }
    // Checked whether or not a row was started: a glyph taller than the rest
    // of its row must not run past the bottom of the page.
    if (pen.y + h > kPageSize - 1) slot.newPage = true;
  }
  if (slot.newPage) pen = AtlasPen{0, 0, 0, true};
  slot.x = pen.x;
  slot.y = pen.y;
  pen.x += w + 1;
  pen.rowHeight = std::max(pen.rowHeight, h);
  return slot;
}

bool load(int face, const unsigned char* data, size_t size) {
  if (face != 0 && face != 1) return false;
  Face& f = g_faces[face];
  f.ok = false;
  if (woff2ToSfnt(data, size, f.bytes) != Woff2Result::Ok) return false;
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, f.bytes.data(), 0)) return false;
  if (size_t(info.head) + 20 > f.bytes.size()) return false;

  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  f.info = info;
  f.ascent = float(ascent);
  f.descent = float(-descent);
  f.unitsPerEm = float(be16(&f.bytes[size_t(info.head) + 18]));
  f.ok = f.unitsPerEm != 0;
  dropAtlases(face);
  return f.ok;
}

bool ok() { return g_faces[0].ok; }

float width(float size, float spacing, int flags, const char* text) {
  if (!g_faces[0].ok || !text || !(size > 0)) return 0;
  const Face& f = g_faces[faceFor(flags)];
  const float scale = size / f.unitsPerEm;
  float w = 0, widest = 0;
  uint32_t prev = 0;
  forEachCodePoint(text, flags, [&](uint32_t cp) {
    if (cp == '\n') {
      widest = std::max(widest, w);
      w = 0, prev = 0;
      return;
    }
    if (prev) w += kerning(f, prev, cp) * scale;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&f.info, stbtt_FindGlyphIndex(&f.info, int(cp)), &advance, &lsb);
    w += float(advance) * scale + size * spacing;
    if (cp == ' ') w += 0.1f * size;
    prev = cp;
  });
  return std::max(widest, w);
}

void draw(float x, float y, float size, float spacing, int flags, unsigned colour, const char* text) {
  if (!g_faces[0].ok || !text || !(size > 0)) return;
  const int faceIndex = faceFor(flags);
  Face& f = g_faces[faceIndex];

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4ub(GLubyte(colour >> 24), GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));

  ++g_draw;
  const std::pair<int, int> key{faceIndex, sizeKey(size)};
  Atlas& atlas = g_atlases[key];
  const float scale = size / f.unitsPerEm;
  // Every upload happens before the first quad: textures may not change
  // inside a primitive batch.
  forEachCodePoint(text, flags, [&](uint32_t cp) {
    if (cp != '\n') glyph(f, scale, atlas, cp);
  });

  // The font's ascender-to-descender height sits centred in a line box
  // 1.5 x size high.
  const float lineBox = 1.5f * size;
  const float baseline = std::round(y + scale * f.ascent + (lineBox - scale * (f.ascent + f.descent)) * 0.5f);
  float pen = 0;
  int line = 0;
  uint32_t prev = 0;
  GLuint bound = 0;
  bool batch = false;
  forEachCodePoint(text, flags, [&](uint32_t cp) {
    if (cp == '\n') {
      ++line;
      pen = 0, prev = 0;
      return;
    }
    if (prev) pen += kerning(f, prev, cp) * scale;
    const Glyph& g = glyph(f, scale, atlas, cp);
    if (g.w != 0) {
      if (!batch || g.page != bound) {
        if (batch) glEnd();
        glBindTexture(GL_TEXTURE_2D, g.page);
        glBegin(GL_QUADS);
        bound = g.page, batch = true;
      }
      const float X = std::round(x + pen) + float(g.xoff);
      const float Y = float(line) * lineBox + baseline + float(g.yoff);
      glTexCoord2f(g.s0, g.t0), glVertex2f(X, Y);
      glTexCoord2f(g.s1, g.t0), glVertex2f(X + float(g.w), Y);
      glTexCoord2f(g.s1, g.t1), glVertex2f(X + float(g.w), Y + float(g.h));
      glTexCoord2f(g.s0, g.t1), glVertex2f(X, Y + float(g.h));
    }
    pen += float(g.advance) * scale + size * spacing;
    if (cp == ' ') pen += 0.1f * size;
    prev = cp;
  });
  if (batch) glEnd();
  glDisable(GL_TEXTURE_2D);
  // An atlas without pages holds only empty glyphs: not worth keeping for
  // every size ever drawn.
  if (atlas.pages.empty()) g_atlases.erase(key);
  trimToBudget();
}

int atlasPages(int face, float size) {
  const auto it = g_atlases.find({face, sizeKey(size)});
  return it == g_atlases.end() ? -1 : int(it->second.pages.size());
}

int pageCount() {
  int n = 0;
  for (const auto& [key, atlas] : g_atlases) n += int(atlas.pages.size());
  return n;
}

}  // namespace UiFont
