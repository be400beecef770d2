/*
 * Loads and lays out the game's own text. FontManager::load builds each font in kFixed. The small
 * fonts share a PNG atlas read through a strict GameFs, and the others take game.pak textures
 * found through a slot table. It also reads the colour table of font_tables.bin and commits
 * everything only when each part succeeds. Metrics follow the game's rules for flag bits, colour
 * codes and icons. TextSprite::print uses them to break text into lines and emits quads into two
 * Strips, text and icons. drawStrip then draws each Strip run as a triangle strip, shading upper
 * and lower corners separately. Colour state shared between prints lives in the FontManager.
 */
#include "engine/gametext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/le.h"
#include "engine/pak.h"

namespace GameText {

namespace {

constexpr size_t kTableHeader = 4;
constexpr size_t kGlyphRecord = 6;
constexpr int kDashGlyph = 13;   // '-': stands in for characters a font lacks
constexpr char16_t kSpace = 0x0020;
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kTab = 0x0009;
constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kLastPlain = 0xFEEF;    // above: private codes, colour codes, icons
constexpr char16_t kFirstPrivate = 0xFEF0;
constexpr char16_t kFirstColour = 0xFF00;
constexpr char16_t kFirstIcon = 0xFF10;
constexpr char16_t kPlainIcon = 0xFF21;    // always drawn in its own colours
constexpr uint16_t kBreakBefore = 0x4000;
constexpr uint16_t kCharBits = 0x3FFF;
constexpr char kFontTablesMagic[8] = {'Z', 'O', 'Q', 'F', 'O', 'N', 'T', '1'};

// The game's fixed font table. A line height of 0 takes the glyph table's;
// slot -1 is the large 20x20 PNG, others a font texture slot of game.pak.
struct FixedFont {
  const char* table;
  uint8_t lineHeight;
  int8_t yOffset;
  int slot;
};
// Fonts 0 to 2 share the 20x20 table and the PNG atlas, and differ only by the scale fontTextScale
// gives them.
constexpr FixedFont kFixed[kFontCount] = {
    {"IPhone_Hel_20x20_lrg.bin", 0, 0, -1},  {"IPhone_Hel_20x20_lrg.bin", 0, 0, -1},
    {"IPhone_Hel_20x20_lrg.bin", 0, 0, -1},  {"IPhone_Osaka_25x25.bin", 25, -4, 6},
    {"Icons_font.bin", 16, -4, 2},           {"Osaka_30x30.bin", 35, -4, 7},
};
constexpr char kAtlasPng[] = "IPhone_Hel_20x20_lrg.png";
// The texture id of slot s sits at byte 2s + 2. Slot 7 therefore needs bytes 16 and 17, 18 bytes
// in all.
constexpr uint32_t kSlotBytes = 2 * 7 + 4;  // up to slot 7, the last one used

// The colour pair a colour code selects (by its low four bits); -1: none.
constexpr int8_t kCodeColour[16] = {0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 7};

// Fonts 3 and 5 draw the plain colours 0 to 4 as these gradients.
constexpr uint8_t kTop[5] = {11, 15, 19, 13, 17};
constexpr uint8_t kBottom[5] = {12, 16, 20, 14, 18};

// Fonts 0 to 2 scale their metrics by fontTextScale and carry two padding columns per glyph.
bool isSmallFont(int font) { return font >= 0 && font <= 2; }

int16_t clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// x.5 rounding of the game's metrics: add one half, truncate toward zero.
int roundMetric(float v) { return int(v + 0.5f); }

bool buildFont(int font, std::span<const uint8_t> table, uint32_t texture, int atlasWidth, Font& out) {
  if (font < 0 || font >= kFontCount || table.size() < kTableHeader) return false;
  const size_t count = le16(table.data());
  // Unlike BitmapFont's exact check, bytes beyond the last record are accepted.
  if (table.size() < kTableHeader + kGlyphRecord * count) return false;
  const FixedFont& fixed = kFixed[font];
  out.table.assign(table.begin(), table.end());
  // A line height taken from the table is capped to fit a byte: a table that says 300 gives 255.
  out.lineHeight = fixed.lineHeight ? fixed.lineHeight : uint8_t(std::min<unsigned>(le16(table.data() + 2), 255));
  out.yOffset = fixed.yOffset;
  out.texture = texture;
  out.shift = AtlasShift(atlasWidth);
  return true;
}

// A glyph's quad from its top-left corner (y grows upwards) and its atlas
// rectangle in pixels.
std::array<Vert, 4> quad(int x, int top, int w, int h, int u0, int v0, int u1, int v1, int32_t shift) {
  // Coordinates are widened before adding and clamped to int16, so far positions saturate instead
  // of wrapping.
  const int16_t left = clamp16(x), right = clamp16(int64_t(x) + w);
  const int16_t upper = clamp16(top), lower = clamp16(int64_t(top) - h);
  const int16_t su0 = AtlasUnits(u0, shift), sv0 = AtlasUnits(v0, shift);
  const int16_t su1 = AtlasUnits(u1, shift), sv1 = AtlasUnits(v1, shift);
  // Corners go upper-left, lower-left, upper-right, lower-right, the order a triangle strip needs
  // for two triangles. Strip::append compares a new quad's first two corners with the last corner
  // of the previous quad.
  return {{{left, upper, su0, sv0}, {left, lower, su0, sv1}, {right, upper, su1, sv0}, {right, lower, su1, sv1}}};
}

// Uploads the PNG atlas of the small fonts; 0 on failure. The caller's
// texture binding is kept.
uint32_t uploadAtlas(const RgbaPicture& picture) {
  GLint bound = 0;
  // The binding is read before the new texture is bound, so it can be put back whether or not
  // generation succeeds.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex != 0) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.pixels.get());
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  return tex;
}

// Reads a file that must be exactly `size` bytes, without allocating for a
// larger one.
bool readExact(const std::string& path, size_t size, std::vector<uint8_t>& out) {
  DataFile file;
  // The size is compared before resizing, so a file of any other size is refused without
  // allocating for it.
  if (!file.open(path) || file.size() != size) return false;
  out.resize(size);
  return file.read(out.data(), size) == size;
}

}  // namespace

int32_t AtlasShift(int width) {
  // A width of 1 or less takes shift 11, which maps pixel 1 to 2048.
  if (width <= 1) return 11;
  // c ends as the smallest exponent with 2^c >= width, and the shift scales the atlas width to
  // 2048 units. Width 256 gives c = 8 and shift 3, so pixel 256 becomes 2048, which drawStrip
  // divides back to 1.0.
  int32_t c = 1;
  while ((int64_t(1) << c) < width) ++c;
  return 11 - c;
}

int16_t AtlasUnits(int pixel, int32_t shift) {
  const int64_t p = pixel;
  // Atlases wider than 2048 get a negative shift and are divided by a right shift: width 4096
  // gives shift -1, so pixel 4096 becomes 2048. The amounts are capped so each shift stays
  // defined, and the result saturates to int16.
  return clamp16(shift >= 0 ? p * (int64_t(1) << std::min(shift, 31)) : p >> std::min(-shift, 63));
}

// ---- FontManager: loading -------------------------------------------------

bool FontManager::load(const std::string& dataDir) { return load(dataDir, TheAssets()); }

bool FontManager::load(const std::string& dataDir, AssetCache& assets) {
  // Once a load has succeeded, later calls change nothing, even with another folder.
  if (loaded) return true;
  // Only the large 20x20 font may come from a loose file.
  GameFs fs;
  fs.strict = true;
  if (!fs.open(dataDir)) return false;
  // Only the head of the font texture entry holds slots.
  uint32_t slotsEntry = 0;
  std::vector<uint8_t> slots;
  // Only the first kSlotBytes of the font atlas entry of game.pak are asked for; they hold the
  // slot table.
  if (!Pak_DirectoryEntry(assets.pak(), PakSlot::FontAtlases, kPakDirectoryMinFonts, &slotsEntry) ||
      !assets.pak().readPrefix(slotsEntry, kSlotBytes, slots))
    return false;

  std::vector<uint8_t> png;
  RgbaPicture picture;
  if (!fs.read(kAtlasPng, png) || !Picture_Decode(png, picture)) return false;
  // The atlas exists from here on, so every later failure must delete it before returning.
  GLuint atlas = uploadAtlas(picture);
  if (atlas == 0) return false;

  // Everything is staged and committed together, so that a failed load
  // leaves neither half a font set nor its atlas behind.
  std::array<Font, kFontCount> staged;
  std::vector<uint8_t> colours;
  const bool ok = [&] {
    for (int i = 0; i < kFontCount; ++i) {
      std::vector<uint8_t> table;
      if (!fs.read(kFixed[i].table, table)) return false;
      uint32_t texture = atlas;
      int atlasWidth = picture.width;
      if (kFixed[i].slot >= 0) {
        // Example: font 3 uses slot 6, whose id is read at bytes 14 and 15.
        const size_t at = 2 * size_t(kFixed[i].slot) + 2;
        if (at + 2 > slots.size()) return false;
        const int id = le16(&slots[at]);
        int height = 0;
        // The texture and its width come from the asset cache; a texture of 0 or an unknown size
        // fails the whole load.
        texture = assets.texture(id);
        if (texture == 0 || !assets.textureSize(id, &atlasWidth, &height)) return false;
      }
      if (!buildFont(i, table, texture, atlasWidth, staged[size_t(i)])) return false;
    }
    // font_tables.bin is read from the folder itself rather than through fs, and must be exactly
    // kFontTablesSize bytes.
    return readExact(dataDir + "/font_tables.bin", kFontTablesSize, colours);
  }();
  // setColours is the last check and changes textColours only when it passes. On any failure the
  // atlas is deleted and fonts keep their old contents.
  if (!ok || !setColours(colours)) {
    glDeleteTextures(1, &atlas);
    return false;
  }
  fonts = std::move(staged);
  loaded = true;
  return true;
}

bool FontManager::setFont(int font, std::span<const uint8_t> table, uint32_t texture, int atlasWidth) {
  Font built;
  // buildFont refuses a font outside 0..kFontCount-1, so the index below is in range.
  if (!buildFont(font, table, texture, atlasWidth, built)) return false;
  fonts[size_t(font)] = std::move(built);
  return true;
}

bool FontManager::setColours(std::span<const uint8_t> fontTables) {
  if (fontTables.size() != kFontTablesSize ||
      std::memcmp(fontTables.data(), kFontTablesMagic, sizeof kFontTablesMagic) != 0)
    return false;
  // Everything after the 8-byte magic is copied into textColours, which textColour reads four
  // bytes at a time.
  std::copy(fontTables.begin() + sizeof kFontTablesMagic, fontTables.end(), textColours.begin());
  return true;
}

// ---- FontManager: metrics -------------------------------------------------

uint16_t FontManager::glyphCount(int f) const {
  const Font* p = font(f);
  return p && p->table.size() >= kTableHeader ? le16(p->table.data()) : 0;
}

uint16_t FontManager::binHeight(int f) const {
  const Font* p = font(f);
  return p && p->table.size() >= kTableHeader ? le16(p->table.data() + 2) : 0;
}

const uint8_t* FontManager::glyph(int f, int i) const {
  // A font that is unknown or has a short table counts 0 glyphs, so every index fails here.
  if (i < 0 || i >= glyphCount(f)) return nullptr;
  return fonts[size_t(f)].table.data() + kTableHeader + kGlyphRecord * size_t(i);
}

const uint8_t* FontManager::textColour(int i) const {
  // An index out of range reads colour 0 rather than failing.
  if (i < 0 || i >= kTextColours) i = 0;
  return &textColours[4 * size_t(i)];
}

float FontManager::fontTextScale(int f) const {
  switch (f) {
    // Fonts 0 to 2 share one table and atlas, and these factors make them three sizes. The large
    // fonts use baseScale alone.
    case 0: return baseScale * 0.3f;
    case 1: return baseScale * 0.25f;
    case 2: return baseScale * 0.35f;
    default: return baseScale;
  }
}

int FontManager::fontHeight(int f) const {
  const Font* p = font(f);
  return p ? roundMetric(float(p->lineHeight) * fontTextScale(f)) : 0;
}

float FontManager::lineHeight(int f) const {
  const Font* p = font(f);
  if (!p) return 0;
  // Here only the small fonts are scaled and the large ones keep the table value. fontHeight
  // scales every font: with baseScale 2, font 3's height 25 gives 25 here and 50 there.
  return isSmallFont(f) ? float(p->lineHeight) * fontTextScale(f) : float(p->lineHeight);
}

int FontManager::glyphWidth(int f, int i) const {
  const uint8_t* g = glyph(f, i);
  if (!g) return 0;
  const int advance = le16(g);
  // The small fonts' glyphs carry two columns of padding, the large ones one.
  if (isSmallFont(f)) return roundMetric(float(advance - 2) * fontTextScale(f));
  return roundMetric(float(advance - 1) * baseScale);
}

int FontManager::charWid(char16_t c, int f) const {
  if (c >= kFirstIcon) {
    const uint8_t* g = glyph(kIconFont, c - kFirstIcon);
    // Icons take the icon font's advance times baseScale, truncated rather than rounded.
    return g ? int(float(le16(g)) * baseScale) : 0;
  }
  if (c >= kFirstPrivate) return 0;  // private and colour codes take no room
  // The flag bits are masked off before the lookup: 0x4041 measures glyph 33.
  return glyphWidth(f, int(c & kCharBits) - 32);
}

int FontManager::lineEnd(const char16_t* text, int width, int f, const char16_t** end) const {
  if (f == kDefaultFontArg) f = defaultFont;
  const int count = glyphCount(f);
  // Widths start at 1, so every width returned is one more than the glyphs' sum, and an empty text
  // measures 1.
  int b = 1;
  const char16_t* breakAt = nullptr;
  int breakWidth = 0;
  bool inSpaces = false;
  const auto finish = [end](const char16_t* at, int w) {
    if (end) *end = at;
    return w;
  };
  // For a null text, *end is set to null and the width is 1.
  if (!text) return finish(text, b);

  for (const char16_t* p = text;; ++p) {
    const char16_t e = *p;
    if (e == 0) return finish(p, b);
    int add = 0;
    if (e <= kLastPlain) {
      const int ch = e & kCharBits;
      if (ch < count + 32) {
        if (e > kSpace) {
          // Bit 14 marks a break point before a unit, for text that has no spaces.
          if (e & kBreakBefore) breakAt = p, breakWidth = b;
          inSpaces = false;
        } else {
          // Whitespace: a line may break before a run of it, and a control
          // character ends the line there.
          if (!inSpaces) breakAt = p, breakWidth = b;
          inSpaces = true;
          // A control below space, such as a tab or line feed, ends the line at the start of the
          // whitespace run it belongs to.
          if (e != kSpace) return finish(breakAt, breakWidth);
        }
        add = glyphWidth(f, ch - 32);
      } else {
        // A unit without a glyph and an icon (below) leave a run of spaces
        // open: spaces after them belong to the run that began before them.
        add = glyphWidth(f, kDashGlyph);
      }
    } else if (e >= kFirstIcon) {
      add = charWid(e, f);
    }
    b += add;
    // When the width passes the limit, the line ends at the last break point with the width it had
    // there. With no break point yet, it ends just before this unit. Example: limit 50 and glyphs
    // 20 wide: 1 + 20 + 20 = 41, and the third glyph makes 61, so "abc" ends after "ab" with 41.
    if (b > width) return breakAt ? finish(breakAt, breakWidth) : finish(p, b - add);
  }
}

int FontManager::usableFont(const char16_t* text, int f) const {
  // Font 1 and the default argument always measure as font 1.
  if (f == 1 || f == kDefaultFontArg) return 1;
  if (!text || *text == 0) return f;
  const auto shows = [text](int count) {
    for (const char16_t* p = text; *p; ++p) {
      if (*p > kLastPlain) continue;
      const int ch = *p & kCharBits;
      if (ch == kTab || ch == kLineFeed) continue;
      // A text shows in a font when every plain unit other than tab and line feed lies between
      // space and soft hyphen and inside the table. Units above U+FEEF are skipped.
      if (ch >= kSpace && ch <= kSoftHyphen && ch - 32 < count) continue;
      return false;
    }
    return true;
  };
  if (shows(glyphCount(f))) return f;
  // Fonts other than 3 and 5 fall back to font 1 when they cannot show the text.
  if (f != 3 && f != 5) return 1;
  // The large fonts hand plain Latin text to font 0.
  return shows(glyphCount(0)) ? 0 : 1;
}

uint32_t FontManager::textSize(const char16_t* text, uint32_t width, int f, uint16_t firstLine,
                               uint16_t lastLine) const {
  // The top two bits of width are alignment bits; they pass through to the result unchanged.
  const uint32_t alignBits = width & 0xC000;
  if (f == kDefaultFontArg) f = defaultFont;
  const int measured = usableFont(text, f);
  float scale = fontTextScale(measured);
  std::array<char16_t, 512> upper;
  const char16_t* p = text;
  // Font 3 measured as itself is upper-cased into a 512-unit buffer before lineEnd sees it.
  if (measured == 3 && f == 3) {
    // Font 3 shows capitals only.
    MakeUpperCase(upper.data(), text, upper.size());
    p = upper.data();
    scale = baseScale;
  }
  if (!p || *p == 0) return alignBits;

  const Font* mf = font(measured);
  const int step = mf ? roundMetric(float(mf->lineHeight) * scale) : 0;
  int widest = 0, height = 0;
  for (int line = 0;; ++line) {
    const char16_t* end = p;
    const int w = lineEnd(p, int(width & kCharBits), measured, &end);
    // Spaces after a break are skipped, so the next line does not begin with them.
    for (p = end; *p == kSpace;) ++p;
    widest = std::max(widest, w);
    // Lines firstLine to lastLine add one step of height each. With firstLine 0, lastLine 1 and
    // three lines, the height is two steps.
    if (line == lastLine + 1) break;
    if (line >= firstLine) height = std::clamp(height + step, -32768, 32767);
    if (*p == kLineFeed) ++p;
    if (*p == 0) break;
  }
  // The width must stay clear of the alignment bits.
  const uint32_t widthBits = uint32_t(std::min((widest + 1) & ~1, 0x3FFE));
  // The result carries the alignment bits and width in the low half and the height, as int16, in
  // the high half.
  return alignBits | widthBits | uint32_t(uint16_t(int16_t(height))) << 16;
}

uint32_t FontManager::replaceUnsupported(char16_t* text, int f) const {
  uint32_t met = 0;
  if (!text) return met;
  const int count = glyphCount(f);
  for (char16_t* p = text; *p; ++p) {
    char16_t b = *p;
    // Private, colour and icon units stay as they are and record their high byte in met. Those
    // below U+FEFE also set bit 0: U+FF05 adds 0xFF00, and U+FEF3 adds 0xFE00 and 1.
    if (b >= kFirstPrivate) {
      met |= b & 0xFF00u;
      if (b < 0xFEFE) met |= 1;
      continue;
    }
    const int ch = b & kCharBits;
    if (ch != kTab && ch != kLineFeed) {
      // Characters beyond the table or above U+00AD, flag bits included, become '-'.
      if (ch - 32 >= count || b > kSoftHyphen) b = u'-';
      if ((b & kCharBits) == kSoftHyphen) b = 0x8000 | kSpace;  // a space that is no break point
    } else if (b > kSoftHyphen) {
      // A tab or line feed that carries flag bits becomes '-' as well.
      b = u'-';
    }
    *p = b;
  }
  // The high bits pass through whole; bit 0 survives only when privateCodeMask has it.
  return (met & ~0xFFu) | (met & privateCodeMask);
}

FontManager& Fonts() {
  // A function-local static, built on first use and shared by every TextSprite made without its
  // own manager.
  static FontManager manager;
  return manager;
}

void MakeUpperCase(char16_t* dst, const char16_t* src, size_t n) {
  if (!dst || n == 0) return;
  size_t i = 0;
  for (; src && i < n && src[i] != 0; ++i) {
    char16_t c = src[i];
    if (c >= u'a' && c <= u'z') c -= 32;
    else if (c >= 150 && c <= 172) c -= 24;
    dst[i] = c;
  }
  // The result is always terminated. When src fills the buffer, the terminator replaces the last
  // copied unit: n = 4 and "abcdef" give "ABC".
  dst[i == n ? n - 1 : i] = 0;
}

// ---- Strips ---------------------------------------------------------------

void Strip::clear() {
  run = 0;
  runLength.fill(0);
  top.fill(0);
  bottom.fill(0);
  verts.clear();
}

bool Strip::append(const std::array<Vert, 4>& quad, uint8_t topColour, uint8_t bottomColour) {
  if (verts.size() >= 4) {
    const Vert& last = verts.back();
    // A quad joins the current run when its upper-left corner lies on the previous quad's right
    // edge and its bottom on the previous bottom, the colours match, and the run length stays
    // within 16 bits. Joined quads share one triangle strip.
    const bool joins = quad[0].x == last.x && quad[1].y == last.y && topColour == top[run] &&
                       bottomColour == bottom[run] && runLength[run] <= 0xFFFF - 4;
    if (!joins) {
      // Past the last run the quad would be drawn as part of a run it does
      // not belong to, bridged to it by stray triangles.
      if (run + 1 >= kRuns) return false;
      ++run;
      // The first quad of an empty Strip stays in run 0; every later quad that does not join opens
      // the next run.
      runLength[run] = 0;
    }
  }
  top[run] = topColour;
  bottom[run] = bottomColour;
  verts.insert(verts.end(), quad.begin(), quad.end());
  runLength[run] = uint16_t(runLength[run] + 4);
  return true;
}

// ---- TextSprite: layout ---------------------------------------------------

TextSprite::TextSprite(uint16_t width, uint16_t height, uint8_t font) : TextSprite(width, height, font, Fonts()) {}

TextSprite::TextSprite(uint16_t width, uint16_t height, uint8_t font, FontManager& fonts)
    : font(font), width(width), height(height), fonts_(&fonts) {}

int16_t TextSprite::newLine() {
  penX = 0;
  // Moves the pen down one scaled font height; penX returns to 0.
  penY = clamp16(int64_t(penY) + fonts_->fontHeight(font));
  return penY;
}

float TextSprite::reprint(const char16_t* text, uint16_t firstLine, uint16_t lastLine) {
  // The height comes from textSize's high half before layout, so print's room checks use the
  // height the text measures.
  height = uint16_t(fonts_->textSize(text, width, font, firstLine, lastLine) >> 16);
  this->text.clear();
  icons.clear();
  penX = penY = 0;
  return print(text, firstLine, lastLine);
}

float TextSprite::print(const char16_t* str, uint16_t firstLine, uint16_t lastLine) {
  if (!str || *str == 0) return 0;
  const int row = fonts_->fontHeight(font);
  int x = penX, y = penY;
  // When the pen is already too low for one more row, nothing is laid out and the height is
  // returned.
  if (y + row > height) return height;

  // The top two bits of width choose the alignment: 0 left, 1 centred, 2 right.
  const int align = width >> 14;
  const int room = width & kCharBits;
  const char16_t* p = str;
  float result = 0;
  for (int line = 0;; ++line) {
    // Where the line is anchored, and how much room it has around that.
    int origin = 0, fits = 0;
    if (align == 1) {
      // Example: with room 200 a centred line is anchored at 100 and fits 200. A first line
      // carrying on at x = 150 fits 2 x min(150, 50) = 100.
      origin = line == 0 && x != 0 ? x : room / 2;
      fits = 2 * std::min(origin, room - origin);
    } else if (align == 2) {
      origin = line == 0 && x != 0 ? x : room;
      fits = origin;
    } else {
      origin = line == 0 ? x : 0;
      fits = room - origin;
    }
    const char16_t* end = p;
    const int w = fonts_->lineEnd(p, fits, font, &end);
    // A centred line of measured width 61 at origin 100 starts at 100 - 30 = 70.
    const int start = align == 1 ? origin - w / 2 : align == 2 ? origin - w : origin;
    int right = 0;
    // Lines before firstLine are broken but not emitted. Width 1 is lineEnd's empty line, so w > 1
    // means there is something to draw.
    if (line >= firstLine && w > 1) right = emit(p, end, start, y);

    for (p = end; *p == kSpace;) ++p;
    if (*p == 0) {
      // A later print carries on in this line.
      x = w == 0 ? start : start + w - 1;
      result = float(x);
      break;
    }
    if (*p == kLineFeed) ++p;
    // At the last line, or when a line feed ends the text, the pen moves to the next row and the
    // result is the last glyph's right edge.
    if (*p == 0 || line >= lastLine) {
      x = 0;
      y += row;
      result = float(right);
      break;
    }
    if (line < firstLine) continue;  // skipped lines leave the pen
    // Without room for another row, the pen goes below and the height is returned.
    if (y + 2 * row > height) {
      x = 0;
      y += row;
      result = height;
      break;
    }
    y += row;
  }
  // Colour codes change FontManager state, so colours carry into the next print only while
  // keepColours is set.
  if (!fonts_->keepColours) fonts_->colourTop = fonts_->colourBottom = 0;
  penX = clamp16(x);
  penY = clamp16(y);
  return result;
}

int TextSprite::emit(const char16_t* from, const char16_t* to, int x, int y) {
  FontManager& fm = *fonts_;
  // With a font index past the table, text glyphs are skipped, but icons and colour codes still
  // apply.
  const Font* own = font < kFontCount ? &fm.fonts[font] : nullptr;
  const int yOffset = own ? own->yOffset : 0;
  const float scale = fm.fontTextScale(font);
  const int glyphHeight = roundMetric(float(fm.binHeight(font)) * scale);
  int lastRight = 0;
  for (const char16_t* p = from; p != to; ++p) {
    const char16_t unit = *p;
    if (unit >= kFirstIcon) {
      const uint8_t* g = fm.glyph(kIconFont, unit - kFirstIcon);
      if (!g) continue;
      const Font& icons4 = fm.fonts[kIconFont];
      const int advance = le16(g), gx = le16(g + 2), gy = le16(g + 4);
      const int lh = fm.binHeight(kIconFont);
      const int w = roundMetric(float(advance - 1) * fm.baseScale);
      const int h = roundMetric(float(lh) * fm.baseScale);
      // y is negated because quad's y grows upwards. Icons sit 7 units lower than the text in
      // every font but font 1.
      const int top = -(y + yOffset + (font == 1 ? 0 : 7));
      // Plain icons take colour pair 0 at both ends.
      const bool plain = !fm.iconColours || unit == kPlainIcon;
      // The icon's atlas rectangle drops the two upper rows and the last row of the glyph cell.
      icons.append(quad(x, top, w, h, gx, gy + 2, gx + advance - 1, gy + lh - 1, icons4.shift),
                   plain ? 0 : fm.colourTop, plain ? 0 : fm.colourBottom);
      x += w;
      lastRight = x;
    } else if (unit >= kFirstColour) {
      const int8_t colour = kCodeColour[unit & 0xF];
      // A colour code sets the top and bottom colours to the same pair.
      if (colour >= 0) fm.colourTop = fm.colourBottom = uint8_t(colour);
    } else if (unit < kFirstPrivate) {
      const int ch = unit & kCharBits;
      if (ch < 32 || !own) continue;
      // A soft hyphen draws glyph 0, the space.
      const int index = ch == kSoftHyphen ? 0 : ch - 32;
      const uint8_t* g = fm.glyph(font, index);
      if (!g) continue;
      const int advance = le16(g), gx = le16(g + 2), gy = le16(g + 4);
      const int lh = fm.binHeight(font);
      const int w = fm.glyphWidth(font, index);
      const int top = -(y + yOffset);
      std::array<Vert, 4> q;
      if (isSmallFont(font)) {
        // '%' is drawn three atlas columns wider than it advances.
        const int u1 = gx + advance - 2 + (ch == u'%' ? 3 : 0);
        q = quad(x, top, w, glyphHeight, gx, gy, u1, gy + lh, own->shift);
      } else {
        // The large fonts drop the two upper rows, the last row and the padding column of the
        // cell.
        q = quad(x, top, w, glyphHeight, gx, gy + 2, gx + advance - 1, gy + lh - 1, own->shift);
      }
      text.append(q, fm.colourTop, fm.colourBottom);
      x += w;
      lastRight = x;
    }
  }
  return lastRight;
}

// ---- TextSprite: drawing --------------------------------------------------

void TextSprite::render(bool shadow, float alpha) const {
  // NaN and negative products count as opaque, like anything above 255.
  const float product = alpha * 255.0f;
  // Example: alpha 0.5 gives 127.
  const int a = product >= 0.0f && product < 256.0f ? std::min(int(product), 255) : 255;
  drawStrip(text, font, shadow, a);
  // The shadow pass draws only the text strip, in black.
  if (!shadow) drawStrip(icons, kIconFont, false, a);
  glColor4ub(255, 255, 255, 255);
}

void TextSprite::drawStrip(const Strip& strip, int stripFont, bool shadow, int a) const {
  if (strip.empty()) return;
  const FontManager& fm = *fonts_;
  // A strip whose font is out of range binds texture 0.
  const GLuint texture = stripFont < kFontCount ? fm.fonts[size_t(stripFont)].texture : 0;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const bool gradients = stripFont == 3 || stripFont == 5;
  const auto shade = [&](int index, GLubyte out[4]) {
    if (shadow) {
      out[0] = out[1] = out[2] = 0;
    } else {
      const uint8_t* c = fm.textColour(index);
      // The colour is scaled by alpha: a channel of 200 at a = 127 gives 99.
      for (int k = 0; k < 3; ++k) out[k] = GLubyte(c[k] * a / 255);
    }
    out[3] = GLubyte(a);
  };
  size_t at = 0;
  for (int r = 0; r < Strip::kRuns && strip.runLength[size_t(r)] != 0; ++r) {
    const size_t length = strip.runLength[size_t(r)];
    // A run whose length would pass the stored vertices ends drawing there.
    if (at + length > strip.verts.size()) break;
    int top = strip.top[size_t(r)], bottom = strip.bottom[size_t(r)];
    // In fonts 3 and 5, a run in one plain colour 0 to 4 becomes a gradient: colour 2 draws 19 at
    // the top and 20 at the bottom.
    if (gradients && top == bottom && top <= 4) {
      bottom = kBottom[top];
      top = kTop[top];
    }
    GLubyte colours[2][4];
    shade(top, colours[0]);
    shade(bottom, colours[1]);
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t i = 0; i < length; ++i) {
      const Vert& v = strip.verts[at + i];
      // Quad corners alternate upper and lower, so even vertices take the top colour and odd ones
      // the bottom.
      glColor4ubv(colours[i & 1]);
      // Atlas units map back to texture coordinates as AtlasShift defined them: 2048 units is 1.0.
      glTexCoord2f(float(v.u) / 2048.0f, float(v.v) / 2048.0f);
      glVertex2f(float(v.x), float(v.y));
    }
    glEnd();
    at += length;
  }
  glDisable(GL_TEXTURE_2D);
}

}  // namespace GameText
