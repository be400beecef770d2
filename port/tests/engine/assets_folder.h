// The synthetic data folder behind the asset cache tests: render tables, a
// game.pak with the directory, the effect and pickup sprite tables, a small
// PNG texture, a texture entry that does not load and the two sprite sheets.
#pragma once

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/pak.h"
#include "testkit/data_folder.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/texture_writer.h"

namespace assets_folder {

enum Entry : int {
  kDirectory = 0,
  kEffectTable = 1,
  kPickupTable = 2,
  kBase = 3,         // 4 x 4 PNG texture, base_pixels()
  kBroken = 4,       // a texture entry of an unknown format
  kEffectSheet = 5,  // 8 x 8
  kPickupSheet = 6,  // 16 x 8
  kLuminance = 7,       // 2 x 1 grey levels 20, 200
  kLuminanceAlpha = 8,  // 2 x 1 (grey, alpha) (30, 40), (220, 250)
  kCount = 9,
};
inline constexpr int kBaseSide = 4;

// width x height pixels of one colour.
inline testkit::Bytes rgba_fill(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  testkit::Bytes out;
  for (int i = 0; i < width * height; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

// Each texel differs, and the alphas vary, so copies and blends show.
inline testkit::Bytes base_pixels() {
  testkit::Bytes px;
  for (int y = 0; y < kBaseSide; ++y)
    for (int x = 0; x < kBaseSide; ++x)
      px.insert(px.end(), {uint8_t(40 + 50 * x), uint8_t(30 + 60 * y), uint8_t(200 - 10 * (x + y)),
                           uint8_t(x == 0 ? 255 : 120 + 30 * y)});
  return px;
}

inline std::array<uint16_t, 4> effect_rect(int i) {
  return {uint16_t(10 * i), uint16_t(10 * i + 1), uint16_t(i + 2), uint16_t(i + 3)};
}
inline std::array<uint16_t, 4> pickup_rect(int i) {
  return {uint16_t(100 + i), uint16_t(200 + i), uint16_t(300 + i), uint16_t(400 + i)};
}

inline testkit::Bytes png_entry(int w, int h, const testkit::Bytes& rgba) {
  return testkit::texture_entry(uint16_t(w), uint16_t(h), testkit::kTexturePng, testkit::rgba_png(w, h, rgba));
}

inline testkit::PakWriter pak() {
  testkit::PakWriter pak;
  pak.add_directory({{uint32_t(PakSlot::EffectSprites), kEffectTable}, {uint32_t(PakSlot::PickupSprites), kPickupTable}});
  std::vector<std::array<uint16_t, 4>> effects, pickups;
  for (int i = 0; i < 26; ++i) effects.push_back(effect_rect(i));
  for (int i = 0; i < 41; ++i) pickups.push_back(pickup_rect(i));
  pak.add(testkit::sprite_table(kEffectSheet, effects));
  pak.add(testkit::sprite_table(kPickupSheet, pickups));
  pak.add(png_entry(kBaseSide, kBaseSide, base_pixels()));
  pak.add(testkit::texture_entry(2, 2, 0x1234, testkit::Bytes(16, 0xAB)));
  pak.add(png_entry(8, 8, rgba_fill(8, 8, 255, 255, 255, 255)));
  pak.add(png_entry(16, 8, rgba_fill(16, 8, 0, 0, 0, 255)));
  pak.add(testkit::texture_entry(2, 1, 0x1909, testkit::Bytes{20, 200}));
  pak.add(testkit::texture_entry(2, 1, 0x190A, testkit::Bytes{30, 40, 220, 250}));
  return pak;
}

// The whole folder, written.
inline testkit::DataFolder& build(testkit::DataFolder& folder) {
  folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  testkit::add_pak(folder, pak());
  folder.write();
  return folder;
}

// Opens the game's one cache (Assets_*) on a folder built once per process,
// for tests that need what it serves, such as the text colours.
inline const testkit::DataFolder& open_game_assets() {
  static testkit::DataFolder folder;
  static const bool built = (build(folder), true);
  (void)built;
  EXPECT_TRUE(Assets_Open(folder.dir()));
  return folder;
}

}  // namespace assets_folder
