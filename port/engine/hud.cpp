/*
 * Draws the HUD with immediate-mode OpenGL: flat and textured screen rectangles, images, and text
 * through one bitmap font loaded from the data folder. Hud_Init loads that font into the shared
 * g_font and g_fontOk, which every text call checks. Hud_Begin sets up a pixel-space projection
 * with alpha blending that the drawing calls rely on, and Hud_End turns blending and texturing off
 * again. Without the bitmap font, text draws nothing and measures zero width. UI text uses UiFont
 * when it is ready and otherwise falls back to the bitmap font.
 */
#include "engine/hud.h"

#include <epoxy/gl.h>

#include <vector>

#include "engine/font.h"
#include "engine/gamefs.h"
#include "engine/uifont.h"

namespace {

BitmapFont g_font;
bool g_fontOk = false;

// Until the HUD font loads, text measures 16 pixels per line of size 1.
constexpr float kNoFontLineHeight = 16;

// The colour is packed as 0xRRGGBBAA, so 0xFF000080 is red at about half alpha; it stays the
// current GL colour for later vertices.
void setColour(unsigned colour) {
  glColor4ub(GLubyte(colour >> 24), GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));
}

}  // namespace

bool Hud_Init(const std::string& dataDir) {
  // The outcome of the UI fonts only decides how Hud_UiText draws.
  UiFont::load(0, kUiFont_regular, kUiFont_regular_size);
  UiFont::load(1, kUiFont_bold, kUiFont_bold_size);

  // A folder without the font keeps whatever font an earlier call loaded.
  GameFs fs;
  if (!fs.open(dataDir)) return g_fontOk;
  std::vector<uint8_t> glyphs;
  if (!fs.read("IPhone_Hel_16x16.bin", glyphs)) return g_fontOk;
  // A failed load sets g_fontOk false, so text stays off until a later call loads the font.
  g_fontOk = g_font.load(glyphs, dataDir + "/iphone_hel_16x16.png");
  return g_fontOk;
}

void Hud_Begin(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The top and bottom are swapped so the origin is the top-left corner and y grows downwards, one
  // unit per pixel of the w by h viewport.
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Hud_End() {
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void Hud_Rect(float x, float y, float w, float h, unsigned colour) {
  glDisable(GL_TEXTURE_2D);
  setColour(colour);
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

// Each rectangle becomes four vertices, going clockwise on screen from top-left, drawn in one
// call; a texture of 0 draws flat colour.
void Hud_Rects(const std::vector<HudRect>& rects, unsigned texture) {
  if (rects.empty()) return;
  struct Vertex {
    GLfloat x, y, u, v;
    GLubyte rgba[4];
  };
  // The vector is cleared on each call but keeps its storage, so this function is not reentrant.
  static std::vector<Vertex> vertices;  // kept: no allocation once it has grown
  vertices.clear();
  for (const HudRect& r : rects) {
    const GLubyte c[4] = {GLubyte(r.colour >> 24), GLubyte(r.colour >> 16), GLubyte(r.colour >> 8),
                          GLubyte(r.colour)};
    vertices.push_back({r.x, r.y, r.u0, r.v0, {c[0], c[1], c[2], c[3]}});
    vertices.push_back({r.x + r.w, r.y, r.u1, r.v0, {c[0], c[1], c[2], c[3]}});
    vertices.push_back({r.x + r.w, r.y + r.h, r.u1, r.v1, {c[0], c[1], c[2], c[3]}});
    vertices.push_back({r.x, r.y + r.h, r.u0, r.v1, {c[0], c[1], c[2], c[3]}});
  }
  // With no buffer bound, the pointers below are read as addresses in client memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), vertices[0].rgba);
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size()));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
  // The colour array leaves the current colour undefined.
  setColour(rects.back().colour);
}

void Hud_Image(unsigned texture, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
               float alpha) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The texture is tinted by opaque white with the given alpha, and the colour is reset to opaque
  // white afterwards.
  glColor4f(1, 1, 1, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2f(x, y);
  glTexCoord2f(u1, v0);
  glVertex2f(x + w, y);
  glTexCoord2f(u1, v1);
  glVertex2f(x + w, y + h);
  glTexCoord2f(u0, v1);
  glVertex2f(x, y + h);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

void Hud_Text(float x, float y, float size, unsigned colour, const char* utf8) {
  Hud_Text16(x, y, size, colour, Hud_Utf8To16(utf8));
}

float Hud_Text16(float x, float y, float size, unsigned colour, const std::u16string& text) {
  // Without the font, nothing is drawn and x comes back unchanged.
  if (!g_fontOk) return x;
  setColour(colour);
  int colourIndex = 0;  // every call starts in the colour it was given
  return g_font.draw(text, x, y, size, &colourIndex);
}

float Hud_TextWidth(const char* utf8, float size) {
  if (!g_fontOk) return 0;
  return float(g_font.textWidth(Hud_Utf8To16(utf8))) * size;
}

float Hud_LineHeight(float size) { return size * (g_fontOk ? float(g_font.lineHeight) : kNoFontLineHeight); }

std::u16string Hud_Wrap16(const std::u16string& text, float maxWidth, float size) {
  return g_fontOk ? g_font.wrap(text, maxWidth, size) : text;
}

// Bytes below 0xC0 (ASCII and stray continuation bytes) pass through unchanged. A lead byte keeps
// its low 5, 4 or 3 bits and takes 1, 2 or 3 continuation bytes of 6 bits each. For example, C3 A9
// gives 0x03 << 6 | 0x29 = 0xE9. The terminator can cut a sequence short. Code points above 0xFFFF
// become '?'.
std::u16string Hud_Utf8To16(const char* utf8) {
  std::u16string out;
  if (!utf8) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    const unsigned b = *p++;
    if (b < 0xC0) {
      out += char16_t(b);
      continue;
    }
    const int more = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t v = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
    int taken = 0;
    for (; taken < more && *p; ++taken) v = v << 6 | (*p++ & 0x3F);
    out += (taken == 3 && v > 0xFFFF) ? u'?' : char16_t(v);
  }
  return out;
}

// Only 'a' to 'z' change; a null text gives an empty string.
std::string upperAscii(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

void Hud_UiText(float x, float y, float size, float spacing, int flags, unsigned colour, const char* text) {
  if (!text) return;
  if (UiFont::ok()) {
    UiFont::draw(x, y, size, spacing, flags, colour, text);
    return;
  }
  const std::string shown = (flags & UiFont::kUpper) ? upperAscii(text) : std::string(text);
  // Sizes are given against a 12-unit base, so size 24 draws at scale 2. The text is then centred
  // in a 1.5 * size box: with a 16-unit line, that is (36 - 32) / 2 = 2 units down.
  const float scale = size / 12;
  Hud_Text(x, y + (1.5f * size - Hud_LineHeight(scale)) / 2, scale, colour, shown.c_str());
}

float Hud_UiTextWidth(float size, float spacing, int flags, const char* text) {
  if (!text) return 0;
  if (UiFont::ok()) return UiFont::width(size, spacing, flags, text);
  const std::string shown = (flags & UiFont::kUpper) ? upperAscii(text) : std::string(text);
  // This fallback ignores spacing, just as drawing does.
  return Hud_TextWidth(shown.c_str(), size / 12);
}
