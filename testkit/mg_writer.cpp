/*
 * Serialises an MgWriter into one MG byte buffer. The header comes first, then the vertices, the
 * non-root nodes, the strips and the fixed-size animation blocks, all written in order through
 * ByteWriter.
 */
#include "testkit/mg_writer.h"

#include <stdexcept>

namespace testkit {

namespace {

constexpr uint8_t kUnread = 0xCD;
constexpr size_t kAnimationSize = 192;

}  // namespace

MgWriter& MgWriter::single_strip(uint16_t texture) {
  // vertexCount is taken from the vertices present at the call, so vertices must be added first.
  // node stays 0.
  strips.push_back(MgStrip{.texture = texture, .vertexCount = static_cast<uint16_t>(vertices.size())});
  return *this;
}

Bytes MgWriter::bytes() const {
  // The header's node count includes the implicit root and fits one byte, so at most 254 listed
  // nodes are allowed. Strips also fit a byte, and vertices and animations 16 bits.
  if (nodes.size() + 1 > 0xFF || strips.size() > 0xFF || vertices.size() > 0xFFFF || animations.size() > 0xFFFF)
    throw std::length_error("mg: counts do not fit the header");
  ByteWriter w;
  w.str("MG").u16(static_cast<uint16_t>(animations.size()));
  w.u8(static_cast<uint8_t>(nodes.size() + 1)).u8(static_cast<uint8_t>(strips.size()));
  w.u16(static_cast<uint16_t>(vertices.size()));
  // Header layout: 2 magic, 2 animations, 1 nodes, 1 strips, 2 vertices, 8 marker, 24 bounds, 4
  // scale and 4 marker, 48 bytes in all.
  for (int i = 0; i < 8; ++i) w.u8(kUnread);
  for (int32_t b : bounds) w.i32(b);
  w.f32(vertexScale);
  for (int i = 0; i < 4; ++i) w.u8(kUnread);

  for (const MgVertex& v : vertices) {
    for (int16_t x : v.position) w.i16(x);
    for (int16_t x : v.normal) w.i16(x);
    for (int16_t x : v.texCoord) w.i16(x);
  }
  for (const MgNode& n : nodes) {
    for (int16_t x : n.rotation) w.i16(x);
    w.i8(n.parent).u8(kUnread);
    for (int32_t x : n.translation) w.i32(x);
  }
  for (const MgStrip& s : strips)
    w.u16(s.texture).u16(s.vertexCount).u8(s.flags).u8(s.node).u8(s.alpha).u8(s.reserved).u32(s.visibility);
  for (const Bytes& a : animations) {
    if (a.size() > kAnimationSize) throw std::length_error("mg: animation block over 192 bytes");
    // Each block is zero-padded to 192 bytes, so a 150-byte block gets 42 zeros.
    w.bytes(a).zeros(kAnimationSize - a.size());
  }
  return w.take();
}

}  // namespace testkit
