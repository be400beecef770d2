/*
 * Builds the game-text font files for tests. glyph() derives each glyph's position from a grid,
 * and both a font's glyph table and its atlas come from it, so the two agree. sample() fills every
 * file, add_gametext_tables places the tables loose or in the wad, and add_gametext_files adds
 * render tables and a game.pak as well.
 */
#include "testkit/gametext_fonts.h"

#include <algorithm>

#include "testkit/data_folder.h"
#include "testkit/font_tables_writer.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/texture_writer.h"

namespace testkit {

namespace {

constexpr uint32_t kFontAtlasSlot = 20;  // byte of the directory naming the slots entry

Bytes atlas_entry(const SampleFont& font) {
  return texture_entry(uint16_t(font.side), uint16_t(font.side), kTexturePng, font.atlas_png());
}

}  // namespace

GlyphRecord SampleFont::glyph(int i) const {
  const int per_row = side / cell;
  // Glyph i sits at column i % per_row and row i / per_row; in hel, 512 / 32 gives 16 per row, so
  // glyph 20 sits at (128, 32).
  return {i == 0 ? first_advance : advance, uint16_t(i % per_row * cell), uint16_t(i / per_row * cell)};
}

std::vector<GlyphRecord> SampleFont::glyphs() const {
  std::vector<GlyphRecord> out;
  for (int i = 0; i < count; ++i) out.push_back(glyph(i));
  return out;
}

Bytes SampleFont::table() const { return glyph_table(line_height, glyphs()); }

Bytes SampleFont::atlas_rgba() const {
  Bytes px(size_t(side) * size_t(side) * 4, 0);
  for (int i = 0; i < count; ++i) {
    const GlyphRecord g = glyph(i);
    for (int y = g.y; y < std::min(g.y + line_height, side); ++y)
      for (int x = g.x; x < std::min(g.x + g.advance, side); ++x) std::fill_n(&px[(size_t(y) * side + x) * 4], 4, 255);
  }
  return px;
}

Bytes SampleFont::atlas_png() const { return rgba_png(uint32_t(side), uint32_t(side), atlas_rgba()); }

// The fields in order are line height, count, advance, first advance, cell and side.
SampleFont GameTextFiles::hel() { return {20, 142, 22, 12, 32, 512}; }
SampleFont GameTextFiles::osaka25() { return {24, 64, 11, 6, 32, 256}; }
SampleFont GameTextFiles::icons() { return {16, 20, 17, 17, 32, 256}; }
SampleFont GameTextFiles::osaka30() { return {30, 64, 13, 7, 32, 256}; }

GameTextFiles GameTextFiles::sample() {
  GameTextFiles f;
  f.hel_table = hel().table();
  f.hel_png = hel().atlas_png();
  f.osaka25_table = osaka25().table();
  f.icons_table = icons().table();
  f.osaka30_table = osaka30().table();
  f.font_slots = testkit::font_slots(kOsaka25Atlas, kIconsAtlas, kOsaka30Atlas);
  f.osaka25_atlas = atlas_entry(osaka25());
  f.icons_atlas = atlas_entry(icons());
  f.osaka30_atlas = atlas_entry(osaka30());
  f.font_tables = font_tables_bin(FontTablesData::sample());
  return f;
}

Bytes font_slots(uint16_t osaka25, uint16_t icons, uint16_t osaka30) {
  ByteWriter slots;
  // Slot k sits at byte 2k + 2, so icons lands at byte 6 (slot 2), osaka25 at 14 (slot 6) and
  // osaka30 at 16 (slot 7).
  slots.zeros(6).u16(icons).zeros(6).u16(osaka25).u16(osaka30);
  return slots.take();
}

DataFolder& add_gametext_tables(DataFolder& folder, const GameTextFiles& files) {
  const auto put = [&folder](const char* name, const Bytes& bytes, bool loose) {
    // An empty file is skipped, so a test can leave any one of them out.
    if (bytes.empty()) return;
    if (loose) folder.loose(name, bytes);
    else folder.wad_entry(name, bytes);
  };
  put("IPhone_Hel_20x20_lrg.bin", files.hel_table, true);
  put("IPhone_Hel_20x20_lrg.png", files.hel_png, true);
  put("IPhone_Osaka_25x25.bin", files.osaka25_table, false);
  put("Icons_font.bin", files.icons_table, false);
  put("Osaka_30x30.bin", files.osaka30_table, false);
  put("font_tables.bin", files.font_tables, true);
  return folder;
}

DataFolder& add_gametext_files(DataFolder& folder, const GameTextFiles& files) {
  add_gametext_tables(folder, files);
  folder.loose("render_tables.bin", render_tables_bin(RenderTablesData::sample()));

  PakWriter pak;
  pak.add_directory({{kFontAtlasSlot, GameTextFiles::kSlotsEntry}});
  for (const Bytes* entry : {&files.font_slots, &files.osaka25_atlas, &files.icons_atlas, &files.osaka30_atlas}) {
    // An empty entry still takes its place through add_empty, so the later entries keep the
    // numbers in the kSlotsEntry to kOsaka30Atlas constants.
    if (entry->empty()) pak.add_empty();
    else pak.add(*entry);
  }
  return add_pak(folder, std::move(pak));
}

}  // namespace testkit
