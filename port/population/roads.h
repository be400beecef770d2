// The city's road graph from ai.bin: nodes with a position, a flag word and
// up to seven one-way links. It never changes after loading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class RoadNetwork {
 public:
  // Bits of Node::flags as the game reads them.
  static constexpr uint16_t kClassMask = 0x0003;     // nonzero: not for peds, the road collector or plain routes
  static constexpr uint16_t kLinkCountMask = 0x001C;  // bits 2-4
  static constexpr int kLinkCountShift = 2;
  static constexpr uint16_t kSlow = 1u << 5;
  static constexpr uint16_t kTwoLanes = 1u << 9;
  static constexpr uint16_t kMajor = 1u << 10;
  static constexpr uint16_t kClosed = 1u << 11;
  static constexpr uint16_t kPedIdlePoint = 1u << 13;
  static constexpr uint16_t kSignal = 1u << 15;

  // The file record, 10 bytes.
  struct Node {
    uint16_t firstLink;  // index of the node's first entry in `links`
    uint16_t flags;
    int16_t x, y;  // 1/8 units
    int8_t z;      // 1/2 units
    uint8_t spare;
  };
  static_assert(sizeof(Node) == 10);

  // The lane profile of one node, computed on demand.
  struct NodeMeta {
    int32_t lanes = 1;
    int32_t laneWidth = 0;  // 20.12
    int32_t twoLane = 0;
    int32_t width = 0;  // whole units: (lanes × laneWidth) >> 12
    uint8_t slow = 0;
    int32_t medianGap = 0;   // 20.12, pushes a two-lane road's lanes apart
    int32_t laneJitter = 0;  // 20.12, step of the per-vehicle lateral jitter
  };

  // Reads ai.bin of the data folder and prints the load line; false (and
  // both vectors as they were) when the game files do not open or the file
  // is missing or shorter than its tables.
  bool load(const std::string& dataDir);
  // The same for the bytes of an ai.bin, without the load line.
  bool parse(std::span<const uint8_t> bytes);

  // World position of node n in 20.12 (z too); n must be below the node count.
  void pos(int n, int out[3]) const;
  void pos2d(int n, int out[2]) const;
  NodeMeta meta(int n) const;

  // Number of links of node n (0..7).
  int linkCount(int n) const { return (nodes[size_t(n)].flags & kLinkCountMask) >> kLinkCountShift; }
  // The node that link i of node n leads to, or -1 when the stored number is
  // no node (at or beyond the node count).
  int linkTarget(int n, int i) const;

  // Draws the links of the nodes within `half` units (in x and in y) of the
  // point (world units) as GL lines with arrowheads. Leaves texturing and
  // lighting off.
  void debugDraw(float x, float y, float half) const;

  std::vector<Node> nodes;
  std::vector<uint16_t> links;  // node numbers
};
