// The city's road graph from ai.bin: nodes with a position, a flag word and
// up to seven links. It never changes after loading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RoadNetwork {
 public:
  // The file record, 10 bytes.
  struct Node {
    uint16_t firstLink;  // index of the node's first entry in `links`
    uint16_t flags;      // bits 0-1: not usable; 2-4: link count; 11: not for snapping
    int16_t x, y;        // 1/8 units
    int8_t z;            // 1/2 units
    uint8_t spare;
  };
  static_assert(sizeof(Node) == 10);

  // Reads ai.bin of the data folder; false when it is missing (no traffic).
  bool load(const std::string& dataDir);
  // World position of node `index` in 20.12; the index must be below the
  // node count.
  void pos(int index, int out[3]) const;
  // Draws the links around a point (world units).
  void debugDraw(int x, int y, int radius) const;

  std::vector<Node> nodes;
  std::vector<uint16_t> links;  // node indices
};
