/*
 * Builds sample text-colour tables and writes them as one block behind the "ZOQFONT1" magic.
 */
#include "testkit/font_tables_writer.h"

#include "testkit/table_writer.h"

namespace testkit {

FontTablesData FontTablesData::sample() {
  FontTablesData d;
  for (size_t i = 0; i < d.textColours.size(); ++i)
    d.textColours[i] = text_colour(uint8_t(40 + 9 * i), uint8_t(200 - 7 * i), uint8_t(10 * i)) | uint32_t(i) << 24;
  d.textColours[0] = text_colour(255, 255, 255);
  d.textColours[1] = text_colour(0, 255, 0);
  d.textColours[2] = text_colour(255, 255, 0);
  d.textColours[7] = text_colour(255, 255, 255);
  d.textColours[19] = text_colour(255, 0, 0);
  d.textColours[20] = text_colour(0, 0, 255);
  return d;
}

Bytes font_tables_bin(const FontTablesData& data) { return TableWriter("ZOQFONT1").block(data.textColours).bytes(); }

}  // namespace testkit
