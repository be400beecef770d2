/*
 * Produces the bytes of HUD test assets: a radar map record, a one-colour PNG texture entry, and a
 * sprite set with its sheet picture. Pixels are filled into RGBA buffers and then encoded by the
 * PNG, texture and sprite writers.
 */
#include "testkit/hud_art.h"

#include <algorithm>

#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/texture_writer.h"

namespace testkit {

Bytes radar_map(const RadarMapFile& map) {
  ByteWriter w;
  // u32(0) fills the four bytes between height and the default tile.
  w.u16(map.origin_x).u16(map.origin_y).u16(map.width).u16(map.height).u32(0).u16(map.default_tile);
  for (uint16_t t : map.tiles) w.u16(t);
  return w.take();
}

Bytes solid_texture(Rgba c, int side) {
  Bytes rgba;
  // Four bytes a pixel: a side of 16 gives 1024 bytes.
  for (int i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  const auto s = uint16_t(side);
  return texture_entry(s, s, kTexturePng, rgba_png(s, s, rgba));
}

SheetFiles always_loaded_sheet(int count, const std::function<Rgba(int)>& colour, std::span<const int> bars) {
  constexpr int kCell = 12, kColumns = 16;
  // Rows round up, so 20 sprites at 16 a row need 2 rows.
  const int rows = (count + kColumns - 1) / kColumns;
  // Two texels a unit: 16 * 12 = 192 units make 384 texels across, and 2 rows make 48 texels down.
  const int w2 = 2 * kColumns * kCell, h2 = 2 * rows * kCell;
  Bytes rgba(size_t(w2) * size_t(h2) * 4, 0);
  std::vector<SpriteRecord> sprites;
  for (int i = 0; i < count; ++i) {
    // Cell origin in units, so sprite 17 sits at (12, 12).
    const int x = i % kColumns * kCell, y = i / kColumns * kCell;
    const bool bar = std::find(bars.begin(), bars.end(), i) != bars.end();
    // Bars are 4 x 12 and the others 8 x 8. Each size is halved for the centre offset fields.
    const int w = bar ? 4 : 8, h = bar ? 12 : 8;
    // Width and height are stored less one.
    sprites.push_back({{}, uint16_t(x), uint16_t(y), int16_t(w / 2), int16_t(h / 2), uint16_t(w - 1), uint16_t(h - 1)});
    const Rgba c = colour(i);
    // Unit coordinates are doubled here. An 8 x 8 sprite at (12, 0) fills texels 24..39 across and
    // 0..15 down, so it stays inside its cell.
    for (int py = 2 * y; py < 2 * (y + h); ++py)
      for (int px = 2 * x; px < 2 * (x + w); ++px) {
        uint8_t* p = &rgba[(size_t(py) * size_t(w2) + size_t(px)) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      }
  }
  // Sprite records hold unit coordinates while the picture is in texels.
  return {sprite_set(sprites), rgba_png(uint32_t(w2), uint32_t(h2), rgba)};
}

}  // namespace testkit
