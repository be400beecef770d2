// The game's own texts: the six bitmap fonts of the Android game with the
// text colours (FontManager), and blocks of text laid out once into vertex
// strips and drawn every frame (TextSprite).
//
// Game text is zero-terminated UTF-16. Bits 14 and 15 of a unit are flags
// (bit 14: a line may break before it) over a 14-bit character; U+FF00 to
// U+FF0F are colour codes, U+FF10 and up the icons of font 4, U+FEF0 to
// U+FEFF private codes. Glyph i of a font shows character 32 + i.
//
// Measuring and layout are plain arithmetic; only FontManager::load and
// TextSprite::render touch GL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class AssetCache;

namespace GameText {

inline constexpr int kFontCount = 6;
inline constexpr int kIconFont = 4;
inline constexpr int kDefaultFontArg = 8;  // "the default font" where a font is asked for
inline constexpr int kTextColours = 23;

// One loaded font.
struct Font {
  std::vector<uint8_t> table;  // the glyph table file as read
  uint8_t lineHeight = 0;
  int8_t yOffset = 0;
  uint32_t texture = 0;        // GL name of the atlas
  int32_t shift = 0;           // atlas pixels << shift = 1/2048 of the atlas width
};

// The texture coordinate shift for an atlas width: 11 - c for the smallest
// c >= 1 with 2^c >= width, and 11 for a width of 1 or less.
int32_t AtlasShift(int width);
// An atlas pixel coordinate in 1/2048 of the atlas width, as a vertex holds
// it (a negative shift divides; the result is clamped to 16 bits).
int16_t AtlasUnits(int pixel, int32_t shift);

class FontManager {
 public:
  static constexpr size_t kColourBytes = 4 * kTextColours;
  static constexpr size_t kFontTablesSize = 8 + kColourBytes;

  // Loads the six fonts and font_tables.bin once, through the game's asset
  // cache; true at once when already loaded. Nothing is kept from a load
  // that fails, so the next call tries again.
  bool load(const std::string& dataDir);
  // The same through a given asset cache (already open on the folder).
  bool load(const std::string& dataDir, AssetCache& assets);

  // Sets one font from its glyph table and atlas: the line height and y
  // offset come from the game's fixed table. False, with the font unchanged,
  // for a font outside 0 to 5 or a table too short for its glyph count.
  bool setFont(int font, std::span<const uint8_t> table, uint32_t texture, int atlasWidth);
  // Sets the 23 text colours from the bytes of font_tables.bin; false, with
  // nothing changed, unless they are exactly 100 bytes with the magic.
  bool setColours(std::span<const uint8_t> fontTables);

  // Glyph table queries; a font outside 0 to 5 has no glyphs.
  uint16_t glyphCount(int font) const;
  uint16_t binHeight(int font) const;
  // Record i (6 bytes: width, x, y), or null when the font has no glyph i.
  const uint8_t* glyph(int font, int i) const;
  // Red, green, blue, unused; an index outside 0 to 22 gives colour 0.
  const uint8_t* textColour(int i) const;

  float fontTextScale(int font) const;
  int fontHeight(int font) const;
  float lineHeight(int font) const;
  // Layout width of glyph index i of a font; 0 for a glyph it lacks.
  int glyphWidth(int font, int i) const;
  // Layout width of one unit.
  int charWid(char16_t c, int font) const;
  // Where the line starting at text must end to fit width, and its width
  // (which starts at 1). Font 8 is the default font. end may be null.
  int lineEnd(const char16_t* text, int width, int font, const char16_t** end) const;
  // A font that can show the whole text.
  int usableFont(const char16_t* text, int font) const;
  // Bits 14-15: those of width; bits 0-13: the widest line + 1, rounded down
  // to even; bits 16-31: the height of lines firstLine on. Lines after
  // lastLine + 1 are not measured.
  uint32_t textSize(const char16_t* text, uint32_t width, int font, uint16_t firstLine, uint16_t lastLine) const;
  // Replaces in place what the font cannot show by '-' (soft hyphens become
  // a flagged space); returns the high bytes of the private and colour codes
  // met, and bit 0 (masked by the private-code mask) for private codes.
  uint32_t replaceUnsupported(char16_t* text, int font) const;

  uint8_t defaultFont = 0;
  uint8_t colourTop = 0;
  uint8_t colourBottom = 0;
  uint32_t alignment = 0;  // the HUD text's; not read here
  uint8_t privateCodeMask = 0;
  uint8_t keepColours = 0;
  uint8_t iconColours = 1;
  float baseScale = 1.0f;
  bool subtitle = false;  // on while a cutscene subtitle is laid out
  std::array<Font, kFontCount> fonts;
  std::array<uint8_t, kColourBytes> textColours{};
  bool loaded = false;

 private:
  const Font* font(int f) const { return f >= 0 && f < kFontCount ? &fonts[size_t(f)] : nullptr; }
};

// The game's one font manager.
FontManager& Fonts();

// Upper-cases src into dst (n >= 1 units, terminator included): 'a' to 'z'
// and units 150 to 172 of the game's coding. A text that does not fit loses
// its last unit to the terminator.
void MakeUpperCase(char16_t* dst, const char16_t* src, size_t n);

// One vertex of a strip: layout units (y grows upwards), texture units of
// 1/2048 of the atlas, and a colour word that is never read.
struct Vert {
  int16_t x = 0, y = 0;
  int16_t u = 0, v = 0;
  uint32_t colour = 0xFFFFFFFF;
};
static_assert(sizeof(Vert) == 12);

// Quads drawn as runs of triangle strips, each run in one pair of colours
// (top over bottom). The first run of length 0 ends the strip.
struct Strip {
  static constexpr int kRuns = 120;
  uint8_t run = 0;
  std::array<uint16_t, kRuns> runLength{};
  std::array<uint8_t, kRuns> top{};
  std::array<uint8_t, kRuns> bottom{};
  std::vector<Vert> verts;

  bool empty() const { return verts.empty(); }
  void clear();
  // Appends a quad (left-top, left-bottom, right-top, right-bottom). It
  // continues the current run when it touches the last quad on the same
  // baseline in the same colours; otherwise it starts a run. With all runs
  // taken the quad is dropped, and so false.
  bool append(const std::array<Vert, 4>& quad, uint8_t topColour, uint8_t bottomColour);
};

class TextSprite {
 public:
  // width: bits 0-13 the block's width, bits 14-15 the alignment (01
  // centred, 10 right, else left). Laid out with the game's font manager,
  // or with the one given.
  TextSprite(uint16_t width, uint16_t height, uint8_t font);
  TextSprite(uint16_t width, uint16_t height, uint8_t font, FontManager& fonts);

  // Lays out lines firstLine to lastLine of the text at the pen, appending to
  // the strips. Returns 0 for an empty text, the height when the block runs
  // out of room, the end of the line when the text ends inside one, else the
  // right edge of the last line's last quad (0 when it laid nothing out).
  float print(const char16_t* text, uint16_t firstLine, uint16_t lastLine);
  // Sizes the block's height to the text, empties it and prints.
  float reprint(const char16_t* text, uint16_t firstLine, uint16_t lastLine);
  // Moves the pen to the start of the next row; returns its y.
  int16_t newLine();
  // Draws the text strip (in black when shadow) and, unless shadow, the icon
  // strip, at alpha, in the caller's transformation.
  void render(bool shadow, float alpha) const;

  uint8_t font;
  uint16_t width;
  uint16_t height;
  int16_t penX = 0;
  int16_t penY = 0;
  Strip text;
  Strip icons;

 private:
  // Lays out the units of one line from x on the row whose top is y;
  // returns the right edge of its last quad (0 when it made none).
  int emit(const char16_t* from, const char16_t* to, int x, int y);
  void drawStrip(const Strip& strip, int font, bool shadow, int alpha) const;

  FontManager* fonts_;
};

}  // namespace GameText
