#include "engine/rendertables.h"

#include <cstring>
#include <vector>

#include "engine/datafile.h"

namespace {

// Little-endian reads over a buffer whose size the caller has checked.
struct Cursor {
  const uint8_t* p;
  uint32_t u32() {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint8_t u8() { return *p++; }
};

}  // namespace

bool RenderTables::load(const std::string& path) {
  *this = RenderTables{};
  std::vector<uint8_t> bytes;
  if (!Data_ReadAll(path, bytes)) return false;
  if (bytes.size() != kFileSize || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;

  RenderTables t;
  Cursor c{bytes.data() + 8};
  for (int32_t& v : t.renderLists) v = c.i32();
  for (uint8_t& v : t.pedPalette) v = c.u8();
  for (int32_t& v : t.directions) v = c.i32();
  for (uint32_t& v : t.textColours) v = c.u32();

  for (int32_t v : t.renderLists)
    if (static_cast<uint32_t>(v) > 255) return false;
  for (uint8_t v : t.pedPalette)
    if (v > 15) return false;
  for (int32_t v : t.directions)
    if (v < -4096 || v > 4096) return false;

  *this = t;
  return true;
}
