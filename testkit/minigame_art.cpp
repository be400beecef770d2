/*
 * Paints the hot-wiring and sinking-car art into RGBA canvases, packs each canvas as a game.pak
 * texture entry, and builds the sprite sets and the two tables that name those textures. A Canvas
 * starts as a clear RGBA buffer. Its shape helpers all draw through set, which drops pixels
 * outside the canvas, and texture() encodes the buffer as a PNG inside a texture entry. The sprite
 * records come from the rectangle tables kRects and kSinkingRects, and the drawing code must put
 * each shape inside its row's rectangle, so moving a shape means changing its row and its drawing
 * together.
 */
#include "testkit/minigame_art.h"

#include <cmath>
#include <vector>

#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/texture_writer.h"

namespace testkit {

namespace {

using Colour = uint8_t[3];

// An RGBA picture to paint on, clear at first.
struct Canvas {
  int width, height;
  Bytes rgba;

  // The buffer holds 4 bytes per pixel, row by row, all zero, so every pixel starts fully
  // transparent; the size_t products keep large sizes from overflowing int.
  Canvas(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}

  void set(int x, int y, const Colour& c, uint8_t alpha = 255) {
    // Out-of-range pixels are dropped here, so every shape helper may draw past the edges without
    // checks of its own.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // For (x 3, y 2) on a 512-wide canvas the byte offset is (2*512+3)*4 = 4108.
    uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = alpha;
  }
  void rect(int x, int y, int w, int h, const Colour& c, uint8_t alpha = 255) {
    // A zero or negative w or h draws nothing.
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) set(i, j, c, alpha);
  }
  void clear(int x, int y, int w, int h) {
    const Colour none{0, 0, 0};
    // Writing black with alpha 0 punches a transparent hole into whatever was drawn before, so
    // clears must come after the shapes they cut.
    rect(x, y, w, h, none, 0);
  }
  // A filled ellipse inside the rectangle.
  void ellipse(int x, int y, int w, int h, const Colour& c) {
    // Each pixel centre is scaled by the half-axes and kept when it falls inside the unit circle;
    // for a 40x40 ellipse, pixel (0, 20) gives dx = -0.975, dy = 0.025, a sum of about 0.951, so
    // it is drawn.
    const double rx = w / 2.0, ry = h / 2.0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const double dx = (i + 0.5 - rx) / rx, dy = (j + 0.5 - ry) / ry;
        if (dx * dx + dy * dy <= 1.0) set(x + i, y + j, c);
      }
  }
  // A thick segment from (x0, y0) to (x1, y1).
  void line(double x0, double y0, double x1, double y1, double half, const Colour& c) {
    // Every canvas pixel is tested: its centre is projected onto the segment, t clamped to [0, 1]
    // picks the nearest point, and the pixel is drawn within `half` of it, which gives rounded
    // ends; the cost is width*height per call.
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double px = x + 0.5 - x0, py = y + 0.5 - y0;
        const double t = std::fmax(0.0, std::fmin(1.0, (px * dx + py * dy) / len2));
        const double ex = px - t * dx, ey = py - t * dy;
        if (ex * ex + ey * ey <= half * half) set(x, y, c);
      }
  }
  // Four strips along the edges; the corners are painted twice with the same colour.
  void frame(int x, int y, int w, int h, int border, const Colour& c) {
    rect(x, y, w, border, c);
    rect(x, y + h - border, w, border, c);
    rect(x, y, border, h, c);
    rect(x + w - border, y, border, h, c);
  }

  // Width and height are narrowed to uint16_t for the entry, so canvases must stay below 65536
  // pixels a side.
  Bytes texture() const {
    return texture_entry(uint16_t(width), uint16_t(height), kTexturePng, rgba_png(uint32_t(width), uint32_t(height), rgba));
  }
};

// A sprite record: slot, sheet rectangle (real size) and origin.
SpriteRecord sprite(uint16_t slot, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int16_t ox = 0, int16_t oy = 0) {
  SpriteRecord r;
  // The slot goes little-endian into the last two head bytes.
  r.head = {0, 0, uint8_t(slot & 0xFF), uint8_t(slot >> 8)};
  r.x = x, r.y = y;
  r.x_offset = ox, r.y_offset = oy;
  // Sizes are stored as size minus one, so a 96-wide rectangle is written as 95.
  r.width = uint16_t(w - 1), r.height = uint16_t(h - 1);
  return r;
}

// The minigame sheet's rectangles, by sprite index.
struct Rect {
  uint16_t x, y, w, h;
  int16_t ox, oy;
};
// The origins are mostly the rectangle's centre, e.g. the key's 120x40 gives (60, 20); the
// screwdriver's tip point is drawn at (84, 74) in its own canvas.
constexpr Rect kRects[11] = {
    {0, 0, 96, 14, 0, 0},         // 0 the timer's fill
    {0, 16, 328, 40, 0, 0},       // 1 the timer's frame
    {124, 60, 120, 40, 60, 20},   // 2 the key, turning back
    {0, 60, 120, 40, 60, 20},     // 3 the key
    {500, 250, 4, 4, 0, 0},       // 4 unused
    {248, 60, 96, 80, 0, 0},      // 5 the screwdriver, its tip at (84, 74)
    {0, 144, 40, 40, 20, 20},     // 6 a lamp
    {44, 144, 40, 40, 20, 20},    // 7 the other lamp
    {88, 144, 60, 30, 0, 0},      // 8 the hint
    {152, 144, 80, 40, 40, 20},   // 9 the night-time lights
    {236, 144, 42, 36, 21, 18},   // 10 the ignition barrel
};

void key(Canvas& c, const Rect& r, const Colour& colour) {
  // Drawn relative to the rectangle so the same shape serves sprites 2 and 3; the bow at x+80, 40
  // wide, ends at the rectangle's full 120-pixel width.
  c.rect(r.x, r.y + 14, 84, 12, colour);         // the blade, pointing left
  // The notch and the hole are cleared after the blade and bow they cut into.
  c.clear(r.x + 8, r.y + 22, 10, 4);             // a notch
  c.ellipse(r.x + 80, r.y, 40, 40, colour);      // the bow
  c.clear(r.x + 96, r.y + 16, 8, 8);             // its hole
}

}  // namespace

Bytes HotWiringArt::minigameSprites() {
  std::vector<SpriteRecord> records;
  // Every record points at texture slot 0, the minigame sheet's place in the sprite-texture table.
  for (const Rect& r : kRects) records.push_back(sprite(0, r.x, r.y, r.w, r.h, r.ox, r.oy));
  return sprite_set(records);
}

Bytes HotWiringArt::alwaysLoadedSprites() {
  // 97 placeholder 1x1 records fill the set so that index 93 exists; only that record points at
  // slot 1, 84 pixels square with its origin at its centre.
  std::vector<SpriteRecord> records(97, sprite(0, 0, 0, 1, 1));
  records[93] = sprite(1, 0, 0, 84, 84, 42, 42);
  return sprite_set(records);
}

Bytes HotWiringArt::minigameSheet() {
  Canvas c(512, 256);
  c.rect(0, 0, 96, 14, kTimerFill);
  c.rect(0, 16, 328, 40, kTimerFrame);
  const Colour grey{180, 180, 180};
  c.frame(0, 16, 328, 40, 2, grey);
  key(c, kRects[3], kKey);
  key(c, kRects[2], kKeyBack);
  // The screwdriver is drawn on its own 96x80 canvas in sprite-local coordinates, and only its
  // pixels with non-zero alpha are copied to sprite 5's place at (248, 60), leaving the sheet's
  // other pixels untouched.
  Canvas screwdriver(96, 80);
  screwdriver.line(40, 34, 84, 74, 3, kShaft);
  screwdriver.ellipse(0, 0, 48, 42, kHandle);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x) {
      const uint8_t* p = &screwdriver.rgba[(size_t(y) * 96 + size_t(x)) * 4];
      if (p[3] != 0) c.set(248 + x, 60 + y, {p[0], p[1], p[2]});
    }
  c.ellipse(0, 144, 40, 40, kLampA);
  c.ellipse(44, 144, 40, 40, kLampB);
  // The hint is the one translucent shape on this sheet, at alpha 200.
  c.rect(88, 144, 60, 30, kHint, 200);
  c.ellipse(152, 144, 80, 40, kNight);
  c.rect(236, 144, 42, 36, kBarrel);
  const Colour slot{20, 20, 20};
  // The slot is centred in the 42-wide barrel: 6 pixels wide with 18 on each side.
  c.rect(236 + 18, 144 + 4, 6, 28, slot);
  return c.texture();
}

Bytes HotWiringArt::alwaysLoadedSheet() {
  Canvas c(128, 128);
  // The button fills (0, 0)-(84, 84), the rectangle record 93 uses, and the two white lines cross
  // over it.
  c.ellipse(0, 0, 84, 84, kButton);
  const Colour white{255, 255, 255};
  c.line(24, 24, 60, 60, 5, white);
  c.line(60, 24, 24, 60, 5, white);
  return c.texture();
}

Bytes HotWiringArt::panel() {
  Canvas c(415, 370);
  c.rect(0, 0, 415, 370, kPanel);
  const Colour lighter{70, 76, 88};
  // The 200-pixel disc spans (130, 90)-(330, 290), inside the 415x370 panel.
  c.ellipse(130, 90, 200, 200, lighter);  // around the ignition
  return c.texture();
}

Bytes HotWiringArt::bezel() {
  Canvas c(420, 380);
  // Only the 10-pixel border is painted, so the middle stays clear.
  c.frame(0, 0, 420, 380, 10, kBezel);
  return c.texture();
}

Bytes HotWiringArt::spriteTextures(uint16_t minigameSheet, uint16_t alwaysLoadedSheet, uint16_t sinkingCarSheet) {
  ByteWriter w;
  // A count of 3, then the texture entry numbers of slots 0, 1 and 2, the slots the sprite records
  // use.
  w.u16(3).u16(minigameSheet).u16(alwaysLoadedSheet).u16(sinkingCarSheet);
  return w.take();
}

Bytes HotWiringArt::pictures(uint16_t panel, uint16_t bezel, uint16_t interior, uint16_t waterLine,
                             uint16_t loadingBackground) {
  ByteWriter w;
  // 156 zero bytes place panel at 156 and bezel at 158; 174-160 = 14 more reach the background at
  // 174; 342-176 = 166 more reach 342, where the interior is written four times (342..348) before
  // the water line at 350.
  w.zeros(156).u16(panel).u16(bezel).zeros(174 - 160).u16(loadingBackground).zeros(342 - 176);
  for (int style = 0; style < 4; ++style) w.u16(interior);
  w.u16(waterLine);
  return w.take();
}

namespace {

// The sinking car's sheet rectangles, by sprite index.
constexpr Rect kSinkingRects[7] = {
    {0, 0, 32, 32, 16, 16},      // 0 the bubble and the shard
    {40, 0, 96, 96, 48, 48},     // 1 a big crack
    {140, 0, 48, 48, 24, 24},    // 2 a small crack
    {0, 100, 60, 30, 0, 0},      // 3..6 the window outlines
    {64, 100, 60, 30, 0, 0},
    {128, 100, 60, 30, 0, 0},
    {192, 100, 60, 30, 0, 0},
};

}  // namespace

Bytes SinkingCarArt::sprites() {
  std::vector<SpriteRecord> records;
  // Every sinking-car record uses texture slot 2.
  for (const Rect& r : kSinkingRects) records.push_back(sprite(2, r.x, r.y, r.w, r.h, r.ox, r.oy));
  return sprite_set(records);
}

Bytes SinkingCarArt::sheet() {
  Canvas c(256, 256);
  c.ellipse(0, 0, 32, 32, kBubble);
  const Rect& big = kSinkingRects[1];
  // Two diagonals and a vertical across the big crack's 96-pixel rectangle, kept inside it by the
  // insets and line widths.
  c.line(big.x + 4, big.y + 4, big.x + 92, big.y + 92, 3, kBigCrack);
  c.line(big.x + 92, big.y + 4, big.x + 4, big.y + 92, 3, kBigCrack);
  c.line(big.x + 48, big.y, big.x + 48, big.y + 96, 2, kBigCrack);
  const Rect& small = kSinkingRects[2];
  c.line(small.x + 4, small.y + 4, small.x + 44, small.y + 44, 2, kSmallCrack);
  // The frames use the rows' 60x30 size directly, matching rows 3 to 6.
  for (int i = 3; i < 7; ++i) c.frame(kSinkingRects[i].x, kSinkingRects[i].y, 60, 30, 3, kOutline);
  return c.texture();
}

Bytes SinkingCarArt::interior() {
  Canvas c(560, 360);
  c.rect(0, 0, 560, 360, kDoor);
  // Style 0's window: (85, 140)-(520, 225) and (200, 225)-(425, 320).
  c.clear(86, 141, 433, 84);
  // The lower clear starts at row 225, where the upper one ends (141+84), so the two form one
  // window.
  c.clear(201, 225, 223, 94);
  return c.texture();
}

Bytes SinkingCarArt::waterLine() {
  Canvas c(1024, 342);
  // Alpha 150 makes the whole picture translucent.
  c.rect(0, 0, 1024, 342, kWater, 150);
  return c.texture();
}

}  // namespace testkit
