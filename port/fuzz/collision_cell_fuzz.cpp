// Arbitrary bytes through the cell decoder and the ground query: every cell
// must either decode or be refused, never read past the file or the
// inflated block. Each input is tried twice: as world.bin itself (index
// words, blocks, the inflater) and as the inflated data of one cell,
// compressed here, so that the section parser sees arbitrary sections too.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "world/collision.h"

namespace {

// Decodes the cells of column 0, rows 0..7 (the first index words) and
// queries each of them.
void exercise(Collision& c) {
  for (int cy = 0; cy < 8; ++cy) {
    Collision::Cell* cell = c.cell(0, cy);
    if (!cell) continue;
    if (!cell->valid || cell->propShapes.size() != cell->props.size()) std::abort();
    if (!cell->ground.empty() && cell->ground.size() != Collision::kGroundBytes) std::abort();
    // The world starts at (-3500, -2500) units; cells are 50 units square.
    const float y0 = -2500.0f + 50.0f * float(cy);
    for (float dx : {0.5f, 12.5f, 25.0f, 49.5f}) {
      for (float dy : {0.5f, 25.0f, 49.5f}) c.ground(-3500.0f + dx, y0 + dy, 10.0f);
    }
    c.emitters(0, cy), c.props(0, cy), c.pickups(0, cy), c.carGens(0, cy), c.pedPaths(0, cy), c.roadNodes(0, cy);
    for (int k = 0; k < int(cell->props.size()) && k < 4; ++k) {
      c.setPropSolid(0, cy, k, false);
      c.setPropSolid(0, cy, k, true);
    }
  }
}

// world.bin with the bytes as the inflated data of cell (0, 0), or empty
// when they do not fit a block.
std::vector<uint8_t> asCell(const uint8_t* data, size_t size) {
  uLongf packed = compressBound(uLong(size));
  std::vector<uint8_t> file(64 + packed + 64, 0);
  if (compress2(file.data() + 64, &packed, data, uLong(size), 1) != Z_OK) return {};
  const uint32_t packedUnits = uint32_t((packed + 63) / 64);
  const size_t room = size_t(packedUnits) * 64 + 64;
  const uint32_t extraUnits = size > room ? uint32_t((size - room + 63) / 64) : 0;
  if (packedUnits > 0x7F || extraUnits > 0x7F) return {};
  const uint32_t word = 1 | packedUnits << 17 | extraUnits << 24;
  for (int i = 0; i < 4; ++i) file[size_t(i)] = uint8_t(word >> (8 * i));
  file.resize(64 + size_t(packedUnits) * 64);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Collision asFile;
  asFile.data.assign(data, data + size);
  exercise(asFile);

  Collision asSections;
  asSections.data = asCell(data, size);
  exercise(asSections);
  return 0;
}
