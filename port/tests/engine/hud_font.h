// A HUD font like the game's for tests: 96 glyphs in 16 x 20 cells,
// rasterised from the regular UI face so that screenshots read as text.
#pragma once

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/uifont.h"
#include "testkit/bytes.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"

namespace hud_font {

constexpr int kCellW = 16, kCellH = 20, kAtlasW = 256, kAtlasH = 6 * kCellH;

struct Files {
  testkit::Bytes table, png;  // the glyph table and its atlas
};

inline Files build() {
  std::vector<unsigned char> sfnt;
  EXPECT_EQ(UiFont::woff2ToSfnt(kUiFont_regular, kUiFont_regular_size, sfnt), UiFont::Woff2Result::Ok);
  stbtt_fontinfo info;
  EXPECT_TRUE(stbtt_InitFont(&info, sfnt.data(), 0));
  const float scale = stbtt_ScaleForPixelHeight(&info, 17);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const int baseline = int(std::lround(ascent * scale)) + 1;

  std::vector<unsigned char> alpha(size_t(kAtlasW) * kAtlasH, 0);
  std::vector<testkit::GlyphRecord> glyphs;
  for (int i = 0; i < 96; ++i) {
    const int cp = 32 + i, gx = i % 16 * kCellW, gy = i / 16 * kCellH;
    int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointHMetrics(&info, cp, &advance, &lsb);
    stbtt_GetCodepointBitmapBox(&info, cp, scale, scale, &x0, &y0, &x1, &y1);
    // The table's advance is one more than what is drawn.
    glyphs.push_back({uint16_t(std::clamp(int(std::lround(advance * scale)) + 1, 1, kCellW)), uint16_t(gx),
                      uint16_t(gy)});
    const int left = std::max(x0, 0), top = std::max(baseline + y0, 0);
    const int w = std::min(x1 - x0, kCellW - left), h = std::min(y1 - y0, kCellH - top);
    if (w > 0 && h > 0)
      stbtt_MakeCodepointBitmap(&info, &alpha[size_t(gy + top) * kAtlasW + gx + left], w, h, kAtlasW, scale, scale,
                                cp);
  }
  testkit::Bytes rgba;
  for (unsigned char a : alpha) rgba.insert(rgba.end(), {255, 255, 255, a});
  return {testkit::glyph_table(kCellH, glyphs), testkit::rgba_png(kAtlasW, kAtlasH, rgba)};
}

}  // namespace hud_font
