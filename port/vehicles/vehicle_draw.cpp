// The vehicle's model matrix and the drawing of its model.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "engine/model.h"
#include "base/fixedpoint.h"
#include "vehicles/vehicle.h"

namespace {

// Bikes are drawn 5324/4096 times larger. modelMatrix uses the float form on the axes and the
// fixed form on the wheelie offsets.
constexpr float kBikeScale = 5324.0f / 4096.0f;
constexpr int32_t kBikeScaleFixed = 5324;

struct Axes {
  float right[3], forward[3], up[3];
};

// cos and sin of a 16-bit angle as the drawing takes them: 4.12 values
// turned back into floats.
float cos4096(int32_t angle) { return float(fixedpoint::cosTrunc4096F(angle)) / 4096.0f; }
float sin4096(int32_t angle) { return float(fixedpoint::sinTrunc4096F(angle)) / 4096.0f; }

// 4.12 radians to a 16-bit angle, for a car's sway and for a bike.
int32_t carAngle(int64_t v) { return int32_t((v * 42722864) >> 24); }
int32_t bikeAngle(int64_t v) { return int32_t((v * 2670179) >> 20); }

// A pitch about the right axis by b, then a roll about the forward axis by a.
void pitchThenRoll(Axes& x, int32_t a, int32_t b) {
  const float ca = cos4096(a), sa = sin4096(a), cb = cos4096(b), sb = sin4096(b);
  Axes r;
  for (int i = 0; i < 3; ++i) {
    r.right[i] = ca * x.right[i] - sa * sb * x.forward[i] - sa * cb * x.up[i];
    r.forward[i] = cb * x.forward[i] - sb * x.up[i];
    r.up[i] = sa * x.right[i] + ca * sb * x.forward[i] + ca * cb * x.up[i];
  }
  x = r;
}

// Adds amount times axis to the translation t.
void moveAlong(float* t, const float* axis, float amount) {
  for (int i = 0; i < 3; ++i) t[i] += axis[i] * amount;
}

// Turns a local node matrix about its own z axis (doors) or x axis (hatch)
// by a 16-bit angle with 4.12 cos and sin.
NodeMatrix turnedNode(const NodeMatrix& local, int32_t angle, bool aboutZ) {
  const float c = cos4096(angle), s = sin4096(angle);
  // The turn in the node's own frame: rows of R.
  float r[9];
  if (aboutZ) {
    const float rz[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::copy(rz, rz + 9, r);
  } else {
    const float rx[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    std::copy(rx, rx + 9, r);
  }
  // Copying local first keeps the node's translation and parent. Only the 3x3 part becomes local
  // times R, so the turn happens in the node's own frame rather than its parent's.
  NodeMatrix out = local;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      float sum = 0.0f;
      for (int j = 0; j < 3; ++j) sum += local.m[3 * row + j] * r[3 * j + col];
      out.m[3 * row + col] = sum;
    }
  return out;
}

// Node matrices hold a row-major 3x3 in m[0..8] and the translation in m[9..11]. rotateVector
// below uses only the 3x3 part, for normals.
void transformPoint(const NodeMatrix& n, const float* p, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = n.m[3 * r] * p[0] + n.m[3 * r + 1] * p[1] + n.m[3 * r + 2] * p[2] + n.m[9 + r];
}

void rotateVector(const NodeMatrix& n, const float* v, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = n.m[3 * r] * v[0] + n.m[3 * r + 1] * v[1] + n.m[3 * r + 2] * v[2];
}

// VehicleModel_StripTriangles uses this to drop triangles that have two corners at one position.
bool samePosition(const ModelVertex& a, const ModelVertex& b) {
  return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

// Strip flag 0x10 draws both faces, flag 0x20 stops depth writes, and the low three bits turn
// lighting on unless the vehicle is dead. Alpha comes from the top five bits of strip.alpha, so
// 255 gives 31/31 = 1.0.
void setPrimitiveState(const ModelStrip& strip, bool translucent, bool dead) {
  if (strip.flags & 0x10)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  if (!dead && (strip.flags & 7))
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  glDepthMask((strip.flags & 0x20) ? GL_FALSE : GL_TRUE);
  if (translucent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
  }
  // A texture id of 0 from Assets_Texture turns texturing off for the strip.
  if (const uint32_t texture = Assets_Texture(strip.texture)) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glColor4f(1.0f, 1.0f, 1.0f, float(strip.alpha >> 3) / 31.0f);
}

// What a frame's vehicles are drawn from, kept between draws: the node
// matrices, a strip's triangles and its vertices (texture coordinate,
// normal and position, 8 floats each) for one array draw per strip.
struct DrawScratch {
  std::vector<NodeMatrix> nodes;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<float> vertices;
};

// One static scratch is shared by every render call, so the vectors keep their capacity from draw
// to draw.
DrawScratch& drawScratch() {
  static DrawScratch scratch;
  return scratch;
}

constexpr GLsizei kStride = 8 * sizeof(float);

// Each triangle is expanded into three separate vertices and transformed by the node matrix on the
// CPU. Texture coordinates are divided by 2048 and normals by 32767 before the normals are
// rotated.
void drawStrip(const Model& model, const ModelStrip& strip, const NodeMatrix& node, DrawScratch& sc) {
  VehicleModel_StripTriangles(model, strip, sc.triangles);
  // Returning on an empty list keeps the arrays untouched and guarantees that out - 8 below points
  // at a written vertex.
  if (sc.triangles.empty()) return;
  // The buffer holds 8 floats per corner and 3 corners per triangle.
  sc.vertices.resize(sc.triangles.size() * 3 * 8);
  float* out = sc.vertices.data();
  for (const auto& t : sc.triangles)
    for (uint32_t index : t) {
      const ModelVertex& v = model.vertices[index];
      const float p[3] = {v.position[0] * model.vertexScale, v.position[1] * model.vertexScale,
                          v.position[2] * model.vertexScale};
      const float n[3] = {v.normal[0] / 32767.0f, v.normal[1] / 32767.0f, v.normal[2] / 32767.0f};
      out[0] = v.texCoord[0] / 2048.0f;
      out[1] = v.texCoord[1] / 2048.0f;
      rotateVector(node, n, out + 2);
      transformPoint(node, p, out + 5);
      out += 8;
    }
  const float* base = sc.vertices.data();
  glTexCoordPointer(2, GL_FLOAT, kStride, base);
  glNormalPointer(GL_FLOAT, kStride, base + 2);
  glVertexPointer(3, GL_FLOAT, kStride, base + 5);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(sc.triangles.size() * 3));
  // The draw leaves the current normal and texture coordinate undefined;
  // later draws may rely on those of the last vertex.
  const float* last = out - 8;
  glTexCoord2fv(last);
  glNormal3fv(last + 2);
}

// Client-side arrays for the strips; the caller's arrays, buffer binding
// and client texture unit come back afterwards.
class ClientArrays {
 public:
  // Binding buffer 0 makes the pointers set in drawStrip client memory addresses. The other arrays
  // are switched off so that only vertex, normal and texture coordinate arrays are read.
  ClientArrays() {
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer_);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientTexture_);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    glDisableClientState(GL_FOG_COORD_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // The saved state is put back in the reverse order of setup.
  ~ClientArrays() {
    glPopClientAttrib();
    glClientActiveTexture(GLenum(clientTexture_));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer_));
  }
  ClientArrays(const ClientArrays&) = delete;
  ClientArrays& operator=(const ClientArrays&) = delete;

 private:
  GLint buffer_ = 0, clientTexture_ = GL_TEXTURE0;
};

}  // namespace

// Turns a strip into a triangle list, swapping the last two indices of every odd triangle so that
// all faces keep one winding. For example, first 10 and count 4 give (10,11,12) and (11,13,12). A
// strip that runs past the vertex array gives no triangles.
void VehicleModel_StripTriangles(const Model& model, const ModelStrip& strip,
                                 std::vector<std::array<uint32_t, 3>>& out) {
  out.clear();
  const uint32_t first = strip.firstVertex;
  // The sum is taken in 64 bits so that a large first plus count cannot wrap past the check.
  if (uint64_t(first) + strip.vertexCount > model.vertices.size()) return;
  for (uint32_t i = 2; i < strip.vertexCount; ++i) {
    std::array<uint32_t, 3> t = {first + i - 2, first + i - 1, first + i};
    if (i & 1) std::swap(t[1], t[2]);
    const ModelVertex &a = model.vertices[t[0]], &b = model.vertices[t[1]], &c = model.vertices[t[2]];
    if (samePosition(a, b) || samePosition(b, c) || samePosition(a, c)) continue;
    out.push_back(t);
  }
}

// Writes a column-major 4x4 matrix from the 4.12 values in orient and pos. The columns are right,
// forward, up and translation.
void Vehicle::modelMatrix(float* m) const {
  Axes x;
  float t[3];
  for (int i = 0; i < 3; ++i) {
    x.right[i] = orient[i] / 4096.0f;
    x.forward[i] = orient[3 + i] / 4096.0f;
    x.up[i] = orient[6 + i] / 4096.0f;
    t[i] = pos[i] / 4096.0f;
  }

  if (!isBike) {
    // The car's roll r and pitch p are sway[4] and sway[5] minus sway[0] and sway[1] scaled by
    // swayParams. The body is turned only when either one is nonzero.
    const int32_t r = int32_t((int64_t(sway[4]) * 4096 - int64_t(sway[0]) * swayParams[4]) >> 12);
    const int32_t p = int32_t((int64_t(sway[5]) * 4096 - int64_t(sway[1]) * swayParams[5]) >> 12);
    if (r != 0 || p != 0) {
      const int32_t a = carAngle(r), b = carAngle(p);
      pitchThenRoll(x, a, b);
      if (p < 0) {
        // Nose down: the body dips about its front end.
        const Axes once = x;
        // The turn is applied twice for a nose-down pitch. The translation moves along the
        // once-turned axes by dy = hl*cos(b) - hl and dz = -hl*sin(b), where hl is halfExt[1].
        pitchThenRoll(x, a, b);
        const int64_t hl = halfExt[1];
        const int64_t dy = ((fixedpoint::cosTrunc4096F(b) * hl) >> 12) - hl;
        const int64_t dz = (fixedpoint::sinTrunc4096F(b) * -hl) >> 12;
        moveAlong(t, once.forward, float(dy) / 4096.0f);
        moveAlong(t, once.up, float(dz) / 4096.0f);
      }
    }
  } else {
    // The bike's roll adds lean and subtracts footDown, and its pitch adds bikePitch.
    const int64_t r = int64_t(sway[4]) + lean - footDown;
    const int64_t p = int64_t(sway[5]) + bikePitch;
    if (r != 0 || p != 0) pitchThenRoll(x, bikeAngle(r), bikeAngle(p));
    if (bikePitch != 0) {
      // A wheelie pivots about the rear axle, a stoppie about the front one.
      const int64_t y = bikePitch <= 0 ? tyres[1].axleY : tyres[0].axleY;
      const int32_t theta = bikeAngle(bikePitch);
      // The pivot offset is (1 - cos theta) times the axle distance along forward and sin theta
      // times it along up. Both are scaled by the bike scale in fixed point, because the float
      // scale is applied to the axes only afterwards.
      const int64_t along = ((((4096 - fixedpoint::cosTrunc4096F(theta)) * y) >> 12) * kBikeScaleFixed) >> 12;
      const int64_t lift = (((y * fixedpoint::sinTrunc4096F(theta)) >> 12) * kBikeScaleFixed) >> 12;
      moveAlong(t, x.forward, float(along) / 4096.0f);
      moveAlong(t, x.up, float(lift) / 4096.0f);
    }
    for (int i = 0; i < 3; ++i) {
      x.right[i] *= kBikeScale;
      x.forward[i] *= kBikeScale;
      x.up[i] *= kBikeScale;
    }
  }

  for (int i = 0; i < 3; ++i) {
    m[i] = x.right[i];
    m[4 + i] = x.forward[i];
    m[8 + i] = x.up[i];
    m[12 + i] = t[i];
  }
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
}

// With no door or hatch turned and no panel loose, the precomputed model.worldNodes is copied as
// it is. Otherwise the local nodes are turned and recomposed from parent to child.
void Vehicle::nodeMatrices(const Model& model, std::vector<NodeMatrix>& out) const {
  const int count = int(model.nodes.size());
  // hasDoor doubles as the node index of each opening, and node 0 never counts as one.
  auto validNode = [&](int n) { return n > 0 && n < count; };
  auto turns = [&](int opening, const Door& door) {
    return !debris[opening].detached && door.angle != 0 && validNode(hasDoor[opening]);
  };
  bool anyTurns = turns(4, hatch);
  for (int i = 0; i < 4; ++i) anyTurns = anyTurns || turns(i, doors[i]);
  bool anyLoose = false;
  for (const Panel& p : debris) anyLoose = anyLoose || p.detached;
  if (!anyTurns && !anyLoose) {
    out = model.worldNodes;
    return;
  }

  std::vector<NodeMatrix> local = model.nodes;
  for (int i = 0; i < 4; ++i) {
    if (!turns(i, doors[i])) continue;
    const int32_t g = doors[i].angle;
    NodeMatrix& node = local[size_t(hasDoor[i])];
    // The door angle times 64 becomes a 16-bit angle about z, so an angle of 100 gives 6400. Odd
    // doors turn the opposite way.
    node = turnedNode(node, int32_t(int16_t(uint16_t((i & 1 ? -g : g) * 64))), true);
  }
  if (turns(4, hatch)) {
    const int32_t g = hatch.angle;
    NodeMatrix& node = local[size_t(hasDoor[4])];
    // The hatch turns about x, and hatchAtRear picks the sign.
    node = turnedNode(node, int32_t(int16_t(uint16_t((hatchAtRear ? g : -g) * 64))), false);
  }

  out.clear();
  out.reserve(local.size());
  float m[16];
  if (anyLoose) modelMatrix(m);
  // Parents are one-based and must come before the child, so out already holds their matrix. A
  // node with no valid parent keeps its local matrix. With panels loose, debrisNode can replace
  // any node, using the model matrix.
  for (int j = 0; j < count; ++j) {
    const int32_t r = local[size_t(j)].parent;
    NodeMatrix loose;
    if (anyLoose && debrisNode(j, m, loose))
      out.push_back(loose);
    else if (r > 0 && r - 1 < j)
      out.push_back(Model_ComposeNode(out[size_t(r - 1)], local[size_t(j)]));
    else
      out.push_back(local[size_t(j)]);
  }
}

// Nothing is drawn for a null or empty model, or when no node matrices come back. Opaque strips
// are drawn first and translucent ones second.
void Vehicle::render(const Model* model) const {
  if (!model || model->vertices.empty()) return;
  float m[16];
  modelMatrix(m);
  DrawScratch& sc = drawScratch();
  nodeMatrices(*model, sc.nodes);
  if (sc.nodes.empty()) return;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_NORMALIZE);

  // Colour selects one bit of strip.visibility; colour 3 gives bit 8, and only strips with that
  // bit set are drawn.
  const uint32_t paint = 1u << (uint32_t(colour) & 31);
  {
    // The block scope restores the client arrays before the matrix is popped.
    const ClientArrays arrays;
    for (bool translucent : {false, true}) {
      for (const ModelStrip& strip : model->strips) {
        if (bool(strip.flags & 8) != translucent || !(strip.visibility & paint)) continue;
        setPrimitiveState(strip, translucent, dead);
        // A strip whose node index is out of range uses node 0.
        const size_t node = strip.node < sc.nodes.size() ? strip.node : 0;
        drawStrip(*model, strip, sc.nodes[node], sc);
      }
    }
  }

  // Blend, alpha test, lighting, texturing and culling end up disabled and depth writes on,
  // whatever they were before the call.
  glPopMatrix();
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
}

// Both points lie at the y of seat 0 and come out in 4.12 world units. The upper point is at z
// 4915/4096 and the lower one 0.875 further forward at z 0.75. Only the forward and up columns are
// used, so the model-space x is 0.
void Vehicle::riderRenderPos(int* upper, int* lower) const {
  float m[16];
  modelMatrix(m);
  const float y = float(seatPos[0][1]) / 4096.0f;
  auto place = [&](float py, float pz, int* out) {
    for (int i = 0; i < 3; ++i) out[i] = int(4096.0f * (m[4 + i] * py + m[8 + i] * pz + m[12 + i]));
  };
  place(y, 4915.0f / 4096.0f, upper);
  place(y + 0.875f, 0.75f, lower);
}

// Normalising each column removes the bike scale. A column of zero length is copied as it is.
void Vehicle::riderRenderBasis(float* axes) const {
  float m[16];
  modelMatrix(m);
  for (int c = 0; c < 3; ++c) {
    const float* col = &m[4 * c];
    const float length = std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]);
    for (int i = 0; i < 3; ++i) axes[3 * c + i] = length > 0.0f ? col[i] / length : col[i];
  }
}
