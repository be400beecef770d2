// The developer menu's drawing kit: flat, dark, rounded panels made of
// nothing but one-pixel-high and one-pixel-square filled rectangles and
// the UI vector text. Rounded shapes are rasterised row by row from the
// circle equation with the partly covered edge pixel of each row at reduced
// alpha (a filled shape's corners drawn from pictures of those rows); lines
// are anti-aliased by 4 x 4 supersampling. Each shape, icon and side of a
// card's shadow is one draw call. Window pixels, origin top left; colours
// 0xRRGGBBAA; nothing is kept between calls but the corner pictures.
#pragma once

namespace DevUi {

// The colour with its alpha scaled by f (rounded, at most 255).
unsigned alpha(unsigned colour, float f);

void roundRect(float x, float y, float w, float h, float radius, unsigned colour);
void frame(float x, float y, float w, float h, float radius, float thickness, unsigned colour);
void line(float x1, float y1, float x2, float y2, float thickness, unsigned colour);

// Icons on a 24-unit grid scaled to `size` pixels.
void iconX(float x, float y, float size, unsigned colour);
void iconCheck(float x, float y, float size, float thickness, unsigned colour);
void iconChevron(float x, float y, float size, bool right, unsigned colour);

// A near-black panel with a soft shadow below it, drawn outside the panel.
void card(float x, float y, float w, float h);

// flags: 1 the second face, 2 upper case; tracking in units of the size.
void text(float x, float y, float size, float tracking, int flags, unsigned colour, const char* utf8);
float textWidth(float size, float tracking, int flags, const char* utf8);
// The text, shortened at a character boundary and ended with an ellipsis
// when it is wider than maxWidth; nothing when not even the ellipsis fits.
void textFit(float x, float y, float size, float tracking, int flags, unsigned colour, const char* utf8,
             float maxWidth);

// A 40-pixel title area at the top of a card; outClose gets the close
// button's square {x, y, w, h}.
void titleBar(float x, float y, float w, const char* title, const char* badge, bool hover, float outClose[4]);

// Sizes 0 (small), 2 (large), anything else medium; variants 1 filled,
// 2 ghost, 3 danger, anything else outlined.
float buttonWidth(int size, const char* label);
void button(float x, float y, float w, float h, int variant, int size, bool hover, bool down, bool disabled,
            const char* label);
void check(float x, float y, float size, bool ticked, bool hover);
void field(float x, float y, float w, float h, bool hover, bool focused);

}  // namespace DevUi
