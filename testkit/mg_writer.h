// Builds MG models: a 48-byte header, the vertices, the node records of the
// nodes after the root, the strip records and the animation blocks, back to
// back and little-endian. Fields the game does not read are filled with a
// marker byte so that a reader that takes them shows up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct MgVertex {
  std::array<int16_t, 3> position{};
  std::array<int16_t, 3> normal{};
  std::array<int16_t, 2> texCoord{};
};

// A node after the root: rotation in 4.12 fixed point (element (r, c) at
// 3r + c), parent byte (p >= 1 names node p - 1), translation in 20.12.
struct MgNode {
  std::array<int16_t, 9> rotation{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  int8_t parent = 0;
  std::array<int32_t, 3> translation{};
};

struct MgStrip {
  uint16_t texture = 0;
  uint16_t vertexCount = 0;
  uint8_t flags = 0;
  uint8_t node = 0;
  uint8_t alpha = 0xF8;
  uint8_t reserved = 0;
  uint32_t visibility = 0xFFFFFFFF;
};

struct MgWriter {
  std::array<int32_t, 6> bounds{};  // 20.12: minimum x, y, z, maximum x, y, z
  float vertexScale = 1.0f;
  std::vector<MgVertex> vertices;
  std::vector<MgNode> nodes;  // nodes 1 to N - 1; the root is implicit
  std::vector<MgStrip> strips;
  std::vector<Bytes> animations;  // each zero-padded to 192 bytes

  // One strip over all vertices, placed by the root.
  MgWriter& single_strip(uint16_t texture = 1);

  Bytes bytes() const;
};

}  // namespace testkit
