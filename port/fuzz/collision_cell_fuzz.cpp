// Arbitrary bytes as world.bin through the cell decoder and the ground
// query: every cell must either decode or be refused, never read past the
// file or the inflated block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "world/collision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Collision c;
  c.data.assign(data, data + size);
  // The first index words belong to column 0, rows 0..7; the world starts
  // at (-3500, -2500) units and each cell is 50 units square.
  for (int cy = 0; cy < 8; ++cy) {
    Collision::Cell* cell = c.cell(0, cy);
    if (cell && !cell->valid) std::abort();
    if (!cell) continue;
    if (cell->propShapes.size() != cell->props.size()) std::abort();
    if (!cell->ground.empty() && cell->ground.size() != Collision::kGroundBytes) std::abort();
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
  return 0;
}
