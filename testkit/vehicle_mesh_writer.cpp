#include "testkit/vehicle_mesh_writer.h"

#include <array>
#include <cmath>

namespace testkit {

namespace {

constexpr float kScale = 1.0f / 256.0f;
constexpr uint8_t kTranslucent = 0x08;
constexpr uint8_t kTwoSided = 0x10;

int16_t stored(float units) { return int16_t(std::lround(units / kScale)); }

// One face of a box as a four-vertex strip, its first triangle
// counter-clockwise seen from outside: corners c - u - v, c + u - v,
// c - u + v, c + u + v with u x v along the outward normal.
void face(MgWriter& m, const std::array<float, 3>& c, const std::array<float, 3>& u, const std::array<float, 3>& v,
          const std::array<int16_t, 3>& normal) {
  for (int k = 0; k < 4; ++k) {
    const float su = (k & 1) ? 1.0f : -1.0f;
    const float sv = (k & 2) ? 1.0f : -1.0f;
    MgVertex vx;
    for (int i = 0; i < 3; ++i) vx.position[size_t(i)] = stored(c[size_t(i)] + su * u[size_t(i)] + sv * v[size_t(i)]);
    vx.normal = normal;
    m.vertices.push_back(vx);
  }
}

// A box from its corners: six strips placed by `node`.
void box(MgWriter& m, std::array<float, 3> lo, std::array<float, 3> hi, uint16_t texture, uint8_t node,
         uint32_t visibility, uint8_t flags = 0) {
  const std::array<float, 3> c = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const std::array<float, 3> h = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  const std::array<float, 3> X = {h[0], 0, 0}, Y = {0, h[1], 0}, Z = {0, 0, h[2]};
  auto at = [&](int axis, float sign) {
    std::array<float, 3> p = c;
    p[size_t(axis)] += sign * h[size_t(axis)];
    return p;
  };
  constexpr int16_t N = 32767;
  face(m, at(2, 1), X, Y, {0, 0, N});
  face(m, at(2, -1), Y, X, {0, 0, -N});
  face(m, at(0, 1), Y, Z, {N, 0, 0});
  face(m, at(0, -1), Z, Y, {-N, 0, 0});
  face(m, at(1, 1), Z, X, {0, N, 0});
  face(m, at(1, -1), X, Z, {0, -N, 0});
  for (int i = 0; i < 6; ++i)
    m.strips.push_back(MgStrip{.texture = texture, .vertexCount = 4, .flags = flags, .node = node,
                               .visibility = visibility});
}

}  // namespace

MgWriter VehicleMesh::writer() const {
  MgWriter m;
  m.vertexScale = kScale;
  const float w = kHalfWidth, l = kHalfLength;
  m.bounds = {int32_t(-w * 4096), int32_t(-l * 4096), 0, int32_t((w + kDoorLength) * 4096), int32_t(l * 4096),
              int32_t(kTop * 4096)};

  // The door: node 1, hinged at the front end of the right side.
  MgNode door;
  door.parent = 1;
  door.translation = {int32_t(w * 4096), int32_t(kHingeY * 4096), int32_t(kBottom * 4096)};
  m.nodes.push_back(door);

  box(m, {-w, -l, kBottom}, {w, l, kTop}, paintTexture[0], 0, 1u << 0);
  box(m, {-w, -l, kBottom}, {w, l, kTop}, paintTexture[1], 0, 1u << 1);
  box(m, {-w, -l, kBottom}, {w, l, kTop}, burntTexture, 0, 1u << 25);
  box(m, {0, -kDoorLength, 0}, {kDoorThickness, 0, kTop - kBottom - 0.2f}, doorTexture, uint8_t(kDoorNode),
      0xFFFFFFFF);
  // Rear lamp lenses just behind the body, drawn in the translucent pass.
  for (float x : {-0.7f, 0.5f})
    box(m, {x, -l - 0.05f, 0.9f}, {x + 0.2f, -l, 1.1f}, lampTexture, 0, 0xFFFFFFFF, kTranslucent | kTwoSided);
  return m;
}

}  // namespace testkit
