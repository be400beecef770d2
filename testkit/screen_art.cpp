/*
 * Builds screen art for synthetic data folders. Sprite sheets come from always_loaded_sheet. Flat
 * pictures are RGBA pixels from two_colour_rgba, encoded by rgba_png. Shard tables are built from
 * corner arithmetic. The add methods put a sheet's set file into the folder's archive and its
 * picture in as a loose file, then return the folder so calls can be chained.
 */
#include "testkit/screen_art.h"

#include "testkit/data_folder.h"
#include "testkit/png_writer.h"
#include "testkit/texture_writer.h"

namespace testkit {

namespace {

// A w x h picture in one colour, with its top-left inner w x h in another.
Bytes two_colour_rgba(int w, int h, int innerW, int innerH, Rgba inner, Rgba outer) {
  Bytes rgba;
  rgba.reserve(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels run row by row from y = 0, four bytes r, g, b, a each. Only x < innerW together
      // with y < innerH picks the inner colour.
      const Rgba c = x < innerW && y < innerH ? inner : outer;
      rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
  return rgba;
}

}  // namespace

SheetFiles PauseArt::hud() {
  // Of the 28 sprites, sprite 27 is kResume, sprite 4 is kQuit and the other 26 are kOther.
  return always_loaded_sheet(kSprites, [](int i) { return i == 27 ? kResume : i == 4 ? kQuit : kOther; });
}

DataFolder& PauseArt::addTo(DataFolder& folder) {
  const SheetFiles sheet = hud();
  return folder.wad_entry("SS_Hud.bin", sheet.set).loose("ss_hud.png", sheet.png);
}

Bytes LoadingArt::background() {
  constexpr int kSide = 512;
  // The top-left 480 x 320 of the 512 x 512 texture is kBackground and the rest is kBeyond, so
  // sampling outside the screen area shows a different colour.
  const Bytes rgba = two_colour_rgba(kSide, kSide, 480, 320, kBackground, kBeyond);
  return texture_entry(kSide, kSide, kTexturePng, rgba_png(kSide, kSide, rgba));
}

SheetFiles LoadingArt::sprite() {
  const int bars[] = {0};
  return always_loaded_sheet(1, [](int) { return kSprite; }, bars);
}

DataFolder& LoadingArt::addSpriteTo(DataFolder& folder) {
  const SheetFiles sheet = sprite();
  return folder.wad_entry("SS_Loading.bin", sheet.set).loose("ss_loading.png", sheet.png);
}

DataFolder& LoadingArt::addLegalTo(DataFolder& folder) {
  // The inner size and colour equal the outer ones, so the whole picture is flat kLegal.
  const Bytes rgba = two_colour_rgba(kLegalWidth, kLegalHeight, kLegalWidth, kLegalHeight, kLegal, kLegal);
  return folder.loose("LegalScreens_ENG.png", rgba_png(kLegalWidth, kLegalHeight, rgba));
}

ShardTablesData window_shards() {
  using Point = ShardTablesData::Point;
  std::vector<ShardTablesData::Shard> quadrants;
  for (int q = 0; q < 4; ++q) {
    // q = 0..3 gives (sx, sy) = (0,0), (1,0), (0,1), (1,1): bottom-left, bottom-right, top-left,
    // top-right.
    const int sx = q % 2, sy = q / 2;  // 0 left or bottom, 1 right or top
    const int x0 = 512 * sx, y0 = 384 * sy;
    // Each quadrant's offset points away from the centre. For example, q = 0 ends at (-100, -80)
    // from its start and q = 3 at (+100, +80).
    const int dx = sx ? kShardFlightX : -kShardFlightX, dy = sy ? kShardFlightY : -kShardFlightY;
    ShardTablesData::Shard shard;
    // Corners go round the quadrant in order. The start point also stores twice the coordinates,
    // so corner (512, 384) gives (512, 384, 1024, 768).
    for (const auto& [cx, cy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
      const auto x = int16_t(x0 + 512 * cx), y = int16_t(y0 + 384 * cy);
      shard.start.push_back(Point{x, y, int16_t(2 * x), int16_t(2 * y)});
      shard.end.push_back(Point{int16_t(x + dx), int16_t(y + dy), 0, 0});
    }
    quadrants.push_back(shard);
  }
  ShardTablesData d;
  // The nine groups are all copies of the same four quadrants.
  d.groups.assign(9, quadrants);
  return d;
}

}  // namespace testkit
