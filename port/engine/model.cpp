// MG models.
#include "engine/model.h"
#include "engine/le.h"

#include <bit>

namespace {

constexpr float kFixedOne = 4096.0f;  // 20.12 and 4.12 fixed point

// Twelve fraction bits: a raw 4096 gives 1.0 and -2048 gives -0.5.
float fixedToFloat(int32_t v) { return float(v) / kFixedOne; }

// Decodes one 16-byte vertex record as eight little-endian signed 16-bit values: position at bytes
// 0..5, normal at 6..11 and texture coordinates at 12..15. The values stay raw; scaling them is
// left to the model's users.
ModelVertex readVertex(const uint8_t* p) {
  ModelVertex v;
  for (int i = 0; i < 3; ++i) v.position[i] = les16(p + 2 * i);
  for (int i = 0; i < 3; ++i) v.normal[i] = les16(p + 6 + 2 * i);
  for (int i = 0; i < 2; ++i) v.texCoord[i] = les16(p + 12 + 2 * i);
  return v;
}

// A 32-byte node record: nine 4.12 rotation entries in bytes 0..17, the signed parent byte at 18,
// byte 19 unread, then three 20.12 translation values in bytes 20..31.
NodeMatrix readNode(const uint8_t* p) {
  NodeMatrix n;
  for (int i = 0; i < 9; ++i) n.m[i] = fixedToFloat(les16(p + 2 * i));
  n.parent = int8_t(p[18]);
  for (int i = 0; i < 3; ++i) n.m[9 + i] = fixedToFloat(les32(p + 20 + 4 * i));
  return n;
}

// Fills the fields from the 12-byte stored record; firstVertex is not stored and comes from the
// caller's running sum.
ModelStrip readStrip(const uint8_t* p, uint32_t firstVertex) {
  return ModelStrip{le16(p), le16(p + 2), p[4], p[5], p[6], p[7], le32(p + 8), firstVertex};
}

}  // namespace

// parent × local: rotations multiplied, the local translation rotated into
// the parent and moved by it. Sums run in index order for reproducible floats.
NodeMatrix Model_ComposeNode(const NodeMatrix& parent, const NodeMatrix& local) {
  NodeMatrix w;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int j = 0; j < 3; ++j) sum += parent.m[3 * r + j] * local.m[3 * j + c];
      w.m[3 * r + c] = sum;
    }
    float t = 0.0f;
    for (int j = 0; j < 3; ++j) t += parent.m[3 * r + j] * local.m[9 + j];
    // The parent's rotation turns the local translation before the parent's translation is added.
    // For example, an identity parent at (1, 0, 0) and a local translation of (0, 2, 0) give (1,
    // 2, 0).
    w.m[9 + r] = t + parent.m[9 + r];
  }
  // The composed node keeps the local parent index, so a world node still names its own parent.
  w.parent = local.parent;
  return w;
}

bool Model_Layout(std::span<const uint8_t> bytes, ModelLayout* out) {
  if (bytes.size() < Model::kHeaderSize || bytes[0] != 'M' || bytes[1] != 'G') return false;
  ModelLayout l;
  l.animations = le16(&bytes[2]);
  l.nodeCount = bytes[4];
  l.stripCount = bytes[5];
  l.vertexCount = le16(&bytes[6]);
  // Only nodeCount - 1 records are stored, because the root has none, so zero is refused before
  // that subtraction.
  if (l.nodeCount == 0) return false;
  // The counts are at most 16 bits, so none of these sums can overflow.
  l.nodesAt = Model::kHeaderSize + Model::kVertexSize * l.vertexCount;
  // For example, 10 vertices and 3 nodes give nodesAt = 48 + 160 = 208 and stripsAt = 208 + 2 * 32
  // = 272.
  l.stripsAt = l.nodesAt + Model::kNodeSize * (l.nodeCount - 1);
  l.animationsAt = l.stripsAt + Model::kStripSize * l.stripCount;
  l.end = l.animationsAt + Model::kAnimationSize * l.animations;
  // Only a shortfall fails; bytes past end are allowed.
  if (bytes.size() < l.end) return false;
  *out = l;
  return true;
}

std::span<const uint8_t> Model_AnimationBlocks(std::span<const uint8_t> bytes) {
  ModelLayout l;
  if (!Model_Layout(bytes, &l)) return {};
  // The slice is exactly 192 * animations bytes, starting after the last strip.
  return bytes.subspan(l.animationsAt, l.end - l.animationsAt);
}

bool Model::parse(std::span<const uint8_t> bytes) {
  *this = Model{};
  ModelLayout l;
  if (!Model_Layout(bytes, &l)) return false;

  // Bounds are six 20.12 values at bytes 16..39, and the vertex scale is a raw IEEE float at 40.
  // Bytes 8..15 are not read.
  for (int i = 0; i < 6; ++i) bounds[i] = fixedToFloat(les32(&bytes[16 + 4 * i]));
  vertexScale = std::bit_cast<float>(le32(&bytes[40]));

  vertices.reserve(l.vertexCount);
  for (uint32_t i = 0; i < l.vertexCount; ++i) vertices.push_back(readVertex(&bytes[kHeaderSize + kVertexSize * i]));

  nodes.reserve(l.nodeCount);
  // The root has no record: it is the identity with zero translation and parent 0, which means no
  // parent.
  nodes.push_back(NodeMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 0});
  // Node k comes from record k - 1, since the root takes slot 0.
  for (uint32_t k = 1; k < l.nodeCount; ++k) nodes.push_back(readNode(&bytes[l.nodesAt + kNodeSize * (k - 1)]));

  // A parent that is not an earlier node counts as none, so composing in
  // index order always finds the parent's world matrix ready.
  worldNodes.reserve(l.nodeCount);
  for (uint32_t k = 0; k < l.nodeCount; ++k) {
    const int32_t p = nodes[k].parent;
    if (p >= 1 && uint32_t(p - 1) < k)
      worldNodes.push_back(Model_ComposeNode(worldNodes[p - 1], nodes[k]));
    else
      worldNodes.push_back(nodes[k]);
  }

  // Running index of the next strip's first vertex; strips take the vertices consecutively.
  uint32_t first = 0;
  strips.reserve(l.stripCount);
  for (uint32_t j = 0; j < l.stripCount; ++j) {
    const ModelStrip s = readStrip(&bytes[l.stripsAt + kStripSize * j], first);
    // This is checked before each strip is kept. Vertices must stay in range and the node index
    // must exist.
    if (first + s.vertexCount > l.vertexCount || s.node >= l.nodeCount) return false;
    strips.push_back(s);
    first += s.vertexCount;
  }
  // The strips must cover every vertex exactly. With 10 vertices, strips of 4 and 6 pass, but
  // strips of 4 and 5 fail here.
  return first == l.vertexCount;
}
