/*
 * Fills a RenderTablesData with sample values and writes it as render_tables.bin through
 * TableWriter. The writer gets the magic, then one block per array.
 */
#include "testkit/render_tables_writer.h"

#include "testkit/table_writer.h"

namespace testkit {

RenderTablesData RenderTablesData::sample() {
  RenderTablesData d;
  // Render list i holds 3 * i, so the nine values run 0, 3, …, 24.
  for (size_t i = 0; i < d.renderLists.size(); ++i) d.renderLists[i] = static_cast<int32_t>(i * 3);
  for (size_t i = 0; i < d.pedPalette.size(); ++i) d.pedPalette[i] = static_cast<uint8_t>(i % 16);
  // Eighths of a turn in 4.12 fixed point (2896 = 4096 / sqrt 2).
  d.directions = {4096, 0, 2896, 2896, 0, 4096, -2896, 2896, -4096, 0, -2896, -2896, 0, -4096, 2896, -2896};
  d.textColours = {0x00FFFFFF, 0x000000FF, 0x0000FF00, 0x00FF0000, 0x0000FFFF, 0x00FFFF00, 0x00FF00FF, 0x00808080};
  return d;
}

Bytes render_tables_bin(const RenderTablesData& data) {
  // The order of the block calls is the order of the sections in the file. Reordering them moves
  // every later section.
  return TableWriter("ZOQREND1")
      .block(data.renderLists)
      .block(data.pedPalette)
      .block(data.directions)
      .block(data.textColours)
      .bytes();
}

}  // namespace testkit
