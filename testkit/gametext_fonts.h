// The files behind the game-text fonts of a data folder: three glyph tables
// (the large 20x20 one, shared by fonts 0 to 2, loose beside the archive; the
// others in rom.wad), the 20x20 atlas PNG, font_tables.bin, and in game.pak a
// directory naming the font texture entry (texture id of slot k as u16 at
// byte 2k + 2) and the atlases of fonts 3 to 5 as PNG texture entries.
//
// Sample fonts are regular grids: glyph i sits in cell i of rows of square
// cells, and draws an opaque white block of advance x line height pixels
// from the cell's corner on a transparent atlas.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/sprite_writer.h"

namespace testkit {

class DataFolder;

struct SampleFont {
  uint16_t line_height = 0;    // the glyph table's
  uint16_t count = 0;
  uint16_t advance = 0;        // of every glyph but the first
  uint16_t first_advance = 0;  // glyph 0: the space
  int cell = 32;
  int side = 256;              // the square atlas

  GlyphRecord glyph(int i) const;
  std::vector<GlyphRecord> glyphs() const;
  Bytes table() const;
  Bytes atlas_rgba() const;
  Bytes atlas_png() const;
};

struct GameTextFiles {
  // game.pak entry numbers.
  static constexpr uint16_t kSlotsEntry = 1;
  static constexpr uint16_t kOsaka25Atlas = 2;  // font 3, slot 6
  static constexpr uint16_t kIconsAtlas = 3;    // font 4, slot 2
  static constexpr uint16_t kOsaka30Atlas = 4;  // font 5, slot 7

  // The fonts as the sample draws them: 142 glyphs (space to the soft
  // hyphen) in the 20x20 font, capitals only (64 glyphs) in the two Osaka
  // fonts, 20 icons.
  static SampleFont hel();
  static SampleFont osaka25();
  static SampleFont icons();
  static SampleFont osaka30();

  // Each file's bytes as written; an empty one is left out.
  Bytes hel_table;      // "IPhone_Hel_20x20_lrg.bin", loose
  Bytes hel_png;        // "IPhone_Hel_20x20_lrg.png", loose
  Bytes osaka25_table;  // "IPhone_Osaka_25x25.bin", rom.wad
  Bytes icons_table;    // "Icons_font.bin", rom.wad
  Bytes osaka30_table;  // "Osaka_30x30.bin", rom.wad
  Bytes font_slots;     // game.pak entry kSlotsEntry
  Bytes osaka25_atlas, icons_atlas, osaka30_atlas;  // texture entries
  Bytes font_tables;    // "font_tables.bin"

  static GameTextFiles sample();
};

// The game.pak entry of the font texture slots: the texture ids of fonts 3,
// 4 and 5 at slots 6, 2 and 7.
Bytes font_slots(uint16_t osaka25, uint16_t icons, uint16_t osaka30);

// Adds the files, with game.pak and the render tables the asset cache needs.
DataFolder& add_gametext_files(DataFolder& folder, const GameTextFiles& files);
// Adds the files outside game.pak only: for a folder whose game.pak holds
// the slots and atlases among its own entries.
DataFolder& add_gametext_tables(DataFolder& folder, const GameTextFiles& files);

}  // namespace testkit
