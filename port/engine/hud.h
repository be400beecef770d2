// Immediate-mode 2D drawing in window pixels: origin at the top-left pixel,
// y growing downwards. Everything runs between Hud_Begin and Hud_End on the
// main thread with the game's GL context current. Colours are 0xRRGGBBAA.
//
// Two kinds of text: the HUD bitmap font (Hud_Text and friends; size is the
// scale of the font's atlas pixels) and the vector UI font (Hud_UiText; size
// in pixels), for which the HUD font stands in when the UI font is missing.
#pragma once

#include <string>
#include <vector>

// Loads the UI font faces the game carries and the HUD font; the result is
// whether the HUD font is usable.
bool Hud_Init(const std::string& dataDir);

// Starts a 2D pass over a w x h pixel window; the GL state it sets stays for
// the rest of the frame.
void Hud_Begin(int w, int h);
void Hud_End();

void Hud_Rect(float x, float y, float w, float h, unsigned colour);
// Rectangles in one draw call, painted and blended in the order given.
// Without a texture: the same pixels and current colour as one Hud_Rect
// call for each. With one: its alpha (a GL_ALPHA texture, read nearest)
// from (u0, v0)..(u1, v1) times the colour's.
struct HudRect {
  float x, y, w, h;
  unsigned colour;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
void Hud_Rects(const std::vector<HudRect>& rects, unsigned texture = 0);
// A texture's (u0, v0)..(u1, v1) drawn untinted over the rectangle with its
// top-left at (x, y), at the given opacity; the colour is white afterwards.
void Hud_Image(unsigned texture, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
               float alpha);

// HUD font text with its top-left corner at (x, y). While the HUD font is
// not loaded these draw nothing and measure 0.
void Hud_Text(float x, float y, float size, unsigned colour, const char* utf8);
// Returns the pen x after the text (x when the font is not loaded).
float Hud_Text16(float x, float y, float size, unsigned colour, const std::u16string& text);
// Width of the widest line x size.
float Hud_TextWidth(const char* utf8, float size);
// size x the font's line height; size x 16 when it is not loaded.
float Hud_LineHeight(float size);
// The text with line breaks so that lines fit maxWidth; unchanged when the
// font is not loaded.
std::u16string Hud_Wrap16(const std::u16string& text, float maxWidth, float size);

// One UTF-16 unit per UTF-8 sequence, continuation bytes taken on trust; a
// four-byte sequence beyond U+FFFF becomes '?'.
std::u16string Hud_Utf8To16(const char* utf8);

// UI text: the vector UI font when it loaded (UiFont flags: 1 bold, 2 upper
// case), else the HUD font at scale size / 12, centred in the same
// 1.5 x size line box, without spacing or bold. A null text draws nothing.
void Hud_UiText(float x, float y, float size, float spacing, int flags, unsigned colour, const char* text);
float Hud_UiTextWidth(float size, float spacing, int flags, const char* text);

// Copy of a NUL-terminated text with 'a' to 'z' upper-cased.
std::string upperAscii(const char* text);
