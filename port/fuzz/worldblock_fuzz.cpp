// Arbitrary bytes as a world block entry: the build must refuse or build,
// never read out of bounds, and every draw must lie within the vertices.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "world/worldmap.h"

namespace {

const WorldMap& waterMap() {
  static const WorldMap map = [] {
    WorldMap m;
    m.lowWaterModel = 0x20;
    m.highWaterModel = 0x21;
    return m;
  }();
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A model key owned elsewhere, so that the ownership path runs too.
  static const WorldModelOwners owners = {{WorldModelKey{1, 0, 0, 0, 4096, 4096, 4096}, 7}};
  WorldBlockMesh mesh;
  const bool built = waterMap().buildEntry(std::span(data, size), owners, 0, mesh);
  uint64_t end = 0;
  for (const WorldBlockMesh::Draw& d : mesh.draws) {
    if (d.vertexCount % 3 != 0) std::abort();
    if (d.animIndex >= 0 && size_t(d.animIndex) >= mesh.anims.size()) std::abort();
    if (!built && (d.firstVertex != 0 || d.vertexCount != 0)) std::abort();
    if (built && d.firstVertex != end) std::abort();
    end = uint64_t(d.firstVertex) + d.vertexCount;
  }
  if (end > mesh.vertices.size() || (!built && !mesh.vertices.empty())) std::abort();
  if (mesh.objectCount > mesh.instanceCount) std::abort();
  return 0;
}
