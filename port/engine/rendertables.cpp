/*
 * Reads render_tables.bin whole and unpacks its little-endian arrays into a local copy, which is
 * assigned only after every range check passes.
 */
#include "engine/rendertables.h"

#include <cstring>
#include <vector>

#include "engine/datafile.h"
#include "engine/le.h"

bool RenderTables::load(const std::string& path) {
  *this = RenderTables{};
  std::vector<uint8_t> bytes;
  if (!Data_ReadAll(path, bytes)) return false;
  // 8 magic bytes + 9*4 + 24 + 16*4 + 8*4 = 164, so the cursor below stays inside the buffer.
  if (bytes.size() != kFileSize || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;

  RenderTables t;
  const uint8_t* p = bytes.data() + 8;
  for (int32_t& v : t.renderLists) {
    v = les32(p);
    p += 4;
  }
  for (uint8_t& v : t.pedPalette) v = *p++;
  for (int32_t& v : t.directions) {
    v = les32(p);
    p += 4;
  }
  for (uint32_t& v : t.textColours) {
    v = le32(p);
    p += 4;
  }

  // The unsigned cast rejects negatives together with values over 255.
  for (int32_t v : t.renderLists)
    if (static_cast<uint32_t>(v) > 255) return false;
  for (uint8_t v : t.pedPalette)
    if (v > 15) return false;
  for (int32_t v : t.directions)
    if (v < -4096 || v > 4096) return false;

  *this = t;
  return true;
}
