// Interface text in window pixels with a vector typeface: two WOFF2 faces
// (regular and bold) decoded into sfnt data, glyphs rasterised on demand into
// alpha texture pages per face and pixel size (within a fixed budget of
// pages, least recently drawn first out), strings drawn as textured
// quads through the fixed-function pipeline. Main thread only; draw needs the
// game's GL context current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The faces the game carries in itself (WOFF2, packed at build time).
extern const unsigned char kUiFont_regular[];
extern const size_t kUiFont_regular_size;
extern const unsigned char kUiFont_bold[];
extern const size_t kUiFont_bold_size;

namespace UiFont {

enum Flags : int {
  kBold = 1,   // the bold face, when it loaded (else the regular one)
  kUpper = 2,  // measure and draw in upper case
};

// Decodes a face (0 regular, 1 bold) from WOFF2 bytes; false when the face
// is not usable. A successful load drops the face's glyph pages.
bool load(int face, const unsigned char* data, size_t size);
// Whether the regular face is usable.
bool ok();
// Width in pixels of the widest line. size is the em size in pixels;
// spacing, a fraction of size, is added after every glyph.
float width(float size, float spacing, int flags, const char* text);
// Draws UTF-8 text whose first line box (1.5 x size high) has its top-left
// corner at (x, y), in the y-down pixel projection; colour is 0xRRGGBBAA.
// Leaves blending on and GL_TEXTURE_2D off.
void draw(float x, float y, float size, float spacing, int flags, unsigned colour, const char* text);

// ---------------------------------------------------------------------------
// The pieces behind the four calls, open to tests and tools.

// The 63 table tags that a WOFF2 directory entry can name by index.
inline constexpr char kWoff2KnownTags[63][5] = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep",
    "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE",
    "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt",
    "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar",
    "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

enum class Woff2Result {
  Ok,
  TooShort,           // under 48 bytes
  NotWoff2,           // signature is not "wOF2"
  Collection,         // flavour "ttcf"
  NoTables,           // table count 0
  DirectoryTruncated, // a directory entry runs past the end
  BadLength,          // malformed UIntBase128 length
  Transformed,        // a table carries a transform
  StreamTruncated,    // the compressed stream runs past the end
  TooLarge,           // the tables add up to more than 64 MiB
  BadStream,          // brotli failed or gave a different size
};

// Rebuilds the sfnt file from a WOFF2 file whose tables are all stored
// untransformed. `out` is replaced only on success.
Woff2Result woff2ToSfnt(const unsigned char* data, size_t size, std::vector<unsigned char>& out);

// One UTF-8 code point, lenient: a lead byte takes as many continuation bytes
// as follow (up to its length); a stray or unfinished byte stands for its own
// low bits. Advances p; the caller stops at NUL.
uint32_t nextCodePoint(const char*& p);
// Upper case for Latin-1 and Latin Extended-A; everything else unchanged.
uint32_t upperCase(uint32_t cp);

// Where glyph bitmaps go in 512 x 512 pages: left to right in rows, one
// empty texel between glyphs and between rows.
inline constexpr int kPageSize = 512;
struct AtlasPen {
  int x = 0, y = 0, rowHeight = 0;
  bool hasPage = false;
};
struct AtlasSlot {
  int x = 0, y = 0;
  bool newPage = false;  // the caller creates a fresh page first
};
// Places a w x h bitmap (1..509 each) and moves the pen past it.
AtlasSlot place(AtlasPen& pen, int w, int h);

// The glyph pages of all faces and sizes together stay within this many
// (8 MiB of alpha texels): a new page beyond it takes the place of the page
// least recently drawn from, whose glyphs are rasterised again when next
// drawn. Only the pages a single draw needs at once may pass it, until that
// draw is done.
inline constexpr int kMaxPages = 32;

// Number of pages of the atlas for (face, size), -1 when there is no atlas
// (an atlas without pages is not kept).
int atlasPages(int face, float size);
// Number of pages of all atlases.
int pageCount();

}  // namespace UiFont
