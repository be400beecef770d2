// Arbitrary bytes as ai.bin: the road graph loads or refuses, and a loaded
// graph answers every query for its nodes and links within its arrays.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "population/roads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoadNetwork roads;
  if (!roads.parse(std::span<const uint8_t>(data, size))) return 0;
  for (size_t n = 0; n < roads.nodes.size(); ++n) {
    int p[3];
    roads.pos(int(n), p);
    const RoadNetwork::NodeMeta m = roads.meta(int(n));
    if (m.lanes < 1 || m.lanes > 2) std::abort();
    for (int i = 0; i < roads.linkCount(int(n)); ++i) {
      const int target = roads.linkTarget(int(n), i);
      if (target >= int(roads.nodes.size())) std::abort();
    }
  }
  return 0;
}
