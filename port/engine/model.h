// MG models: the game's 3D models (cars, props, weapons, world-block models).
// A model is a small hierarchy of rigid nodes, 16-byte vertices and triangle
// strips, each strip placed by one node and drawn with one texture. Drawing
// is the users' business; parse() checks the format and composes each node's
// matrix with its parents'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A vertex exactly as stored: position (times the model's vertex scale),
// normal (/ 32767), texture coordinates (/ 2048).
struct ModelVertex {
  int16_t position[3];
  int16_t normal[3];
  int16_t texCoord[2];
};
static_assert(sizeof(ModelVertex) == 16);

// A strip record as stored, then the index of its first vertex.
struct ModelStrip {
  uint16_t texture;      // a game.pak entry number
  uint16_t vertexCount;
  uint8_t flags;         // render flags; bit 3 selects the draw pass
  uint8_t node;          // the node whose composed matrix places the strip
  uint8_t alpha;         // top five bits: (alpha >> 3) / 31
  uint8_t reserved;
  uint32_t visibility;   // drawn when it shares a bit with the renderer's mask
  uint32_t firstVertex;
};
static_assert(sizeof(ModelStrip) == 16);

// Rotation (element (r, c) at m[3r + c]) and translation (m[9..11]) in model
// units; parent as in the node record (p >= 1 means node p - 1).
struct NodeMatrix {
  float m[12];
  int32_t parent;
};

struct Model {
  static constexpr size_t kHeaderSize = 48;
  static constexpr size_t kVertexSize = 16;
  static constexpr size_t kNodeSize = 32;
  static constexpr size_t kStripSize = 12;
  static constexpr size_t kAnimationSize = 192;

  // Fills the model from one model's bytes (trailing bytes, such as page
  // padding, are ignored). False on a bad header, a truncated input, or
  // strips that do not cover the vertices exactly or name a missing node.
  // Every field is reset first, so a failure leaves nothing of an earlier
  // model behind.
  bool parse(std::span<const uint8_t> bytes);

  float bounds[6] = {};  // minimum x, y, z, maximum x, y, z
  float vertexScale = 0;
  std::vector<ModelVertex> vertices;
  std::vector<ModelStrip> strips;
  std::vector<NodeMatrix> nodes;       // local matrices, node 0 (the root) first
  std::vector<NodeMatrix> worldNodes;  // composed with their parents: model space
};

// A node's local matrix placed under its parent's model-space matrix.
NodeMatrix Model_ComposeNode(const NodeMatrix& parent, const NodeMatrix& local);

// Where the sections of a model's bytes lie.
struct ModelLayout {
  uint32_t animations = 0;  // A
  uint32_t nodeCount = 0;   // N, the root included
  uint32_t stripCount = 0;  // S
  uint32_t vertexCount = 0; // V
  size_t nodesAt = 0;
  size_t stripsAt = 0;
  size_t animationsAt = 0;
  size_t end = 0;           // just after the last animation block
};

// The layout of a model's bytes; false when the header is bad (no "MG", no
// nodes) or the input is shorter than its sections.
bool Model_Layout(std::span<const uint8_t> bytes, ModelLayout* out);
// The model's animation blocks (192 bytes each), which the world map reads
// itself; empty when the layout is bad.
std::span<const uint8_t> Model_AnimationBlocks(std::span<const uint8_t> bytes);
