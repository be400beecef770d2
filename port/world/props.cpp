/*
 * Loads a table of prop types from a pak and answers per-type and per-placed-prop queries from it.
 * load reads pak entry 0 as a directory of entry numbers, parses the mandatory shape table into
 * types, then the optional light and behaviour tables, and must run before any query. Models are
 * read and parsed from the same pak only when first asked for, and cached by entry. Placed props
 * are moved into the world by PropToWorld, which rotates a local point by the prop's yaw and adds
 * its position, and then turned into collision shapes or lights. Drawing uses the fixed-function
 * GL pipeline.
 */
#include "world/props.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/fixedpoint.h"
#include "engine/assets.h"
#include "engine/le.h"
#include "engine/pak.h"
#include "vehicles/vehicle.h"
#include "world/worldmap.h"

namespace {

// The directory must hold at least this many bytes, so that every 16-bit slot read below stays
// inside it.
constexpr size_t kDirectorySize = 56;
constexpr size_t kShapesSlot = 32;
constexpr size_t kBehavioursSlot = 34;
constexpr size_t kLightsSlot = 38;
constexpr uint32_t kShapesEnd = 0xDEADBEEF;
constexpr uint16_t kLightsEnd = 0xBEEF;
constexpr uint16_t kBehaviourMark = 0xDEAD;
constexpr size_t kTypeHeader = 8;
constexpr size_t kLightRecord = 28;
constexpr size_t kBehaviourRecord = 16;
// Model ids above kLastModel, this one included, make brokenModel return null.
constexpr uint16_t kNoModel = 0xFFFF;
constexpr uint16_t kLastModel = 0xFFFD;

enum ShapeKind : uint32_t { kBox = 1, kCylinder = 2, kSphere = 3, kMeshOrigin = 4, kMeshPoint = 5, kMeshTriangle = 6 };

// Bytes of a shape record, its kind included.
size_t shapeSize(uint32_t kind) {
  // Sizes include the 4-byte kind. Each remaining 4-byte word is one data value: 6 for a box, 5
  // for a cylinder, 4 for a sphere and 3 for any mesh record. 0 marks an unknown kind, which
  // readShapes treats as failure.
  switch (kind) {
    case kBox: return 28;
    case kCylinder: return 24;
    case kSphere: return 20;
    case kMeshOrigin:
    case kMeshPoint:
    case kMeshTriangle: return 16;
    default: return 0;
  }
}

using fixedpoint::add32;

Collision::V3 toWorld(const Collision::Prop& prop, int32_t x, int32_t y, int32_t z) {
  const int32_t local[3] = {x, y, z};
  Collision::V3 w{};
  PropToWorld(prop, local, w.data());
  return w;
}

}  // namespace

// Angles use 65536 units per turn. Adding a quarter turn and wrapping to int16 turns the first
// sine into a cosine. For yaw 16384, ks is 4096 and kc is 0, so local (x, y) becomes (-y, x),
// while z is only offset. The shifts floor toward minus infinity.
void PropToWorld(const Collision::Prop& prop, const int32_t local[3], int32_t out[3]) {
  constexpr double kRadians = std::numbers::pi / 32768.0;
  const int16_t a = prop.yaw;
  const int16_t quarter = int16_t(uint16_t(a) + 16384);
  const int64_t kc = std::lround(4096.0 * std::sin(quarter * kRadians));
  const int64_t ks = std::lround(4096.0 * std::sin(a * kRadians));
  const int64_t x = (kc * local[0] - ks * local[1]) >> 12;
  const int64_t y = (ks * local[0] + kc * local[1]) >> 12;
  out[0] = add32(int32_t(x), prop.x);
  out[1] = add32(int32_t(y), prop.y);
  out[2] = add32(local[2], prop.z);
}

// ---------------------------------------------------------------- loading

bool PropLibrary::load() { return load(Assets_Pak()); }

// Everything, the model cache included, is cleared first, so models parsed from an earlier pak are
// dropped.
bool PropLibrary::load(Pak& pak) {
  types.clear();
  lightDefs.clear();
  behaviours.clear();
  models.clear();
  pak_ = &pak;

  std::vector<uint8_t> directory, bytes;
  if (!pak.read(0, directory) || directory.size() < kDirectorySize) return false;
  // Only the shape table is required. A missing light or behaviour table still leaves the load
  // successful.
  if (!pak.read(le16(&directory[kShapesSlot]), bytes)) return false;
  if (!readShapes(bytes)) return false;

  // The buffer is emptied so each table is parsed from its own read alone.
  bytes.clear();
  // Lights must come after shapes, because readLights stops at the first prop type not yet loaded.
  if (pak.read(le16(&directory[kLightsSlot]), bytes)) readLights(bytes);
  bytes.clear();
  if (pak.read(le16(&directory[kBehavioursSlot]), bytes)) readBehaviours(bytes);
  return !types.empty();
}

// A bad shape fails the whole list; the types before it stay.
bool PropLibrary::readShapes(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  // Header: model id at byte 0, broken-model id at 2, signed behaviour at 6, shape count (0-255)
  // at 7. Bytes 4-5 are not read. The loop also ends cleanly when fewer than 8 bytes remain.
  while (at + kTypeHeader <= bytes.size()) {
    const uint8_t* head = &bytes[at];
    if (le32(head) == kShapesEnd) break;
    PropType type;
    type.modelId = le16(head);
    type.brokenModelId = le16(head + 2);
    type.behaviour = int8_t(head[6]);
    const int count = head[7];
    at += kTypeHeader;
    for (int i = 0; i < count; ++i) {
      if (at + 4 > bytes.size()) return false;
      PropShape shape;
      shape.kind = le32(&bytes[at]);
      const size_t size = shapeSize(shape.kind);
      if (size == 0 || at + size > bytes.size()) return false;
      // A cylinder (24 bytes) fills data[0..4], and data[5] keeps its 0.
      for (size_t k = 0; k < (size - 4) / 4; ++k) shape.data[k] = les32(&bytes[at + 4 + 4 * k]);
      type.shapes.push_back(shape);
      at += size;
    }
    // A type is appended only once all its shapes have parsed.
    types.push_back(std::move(type));
  }
  return true;
}

void PropLibrary::readLights(const std::vector<uint8_t>& bytes) {
  // Bytes 3 and 22-27 of each 28-byte record are not read. A partial record at the end is ignored.
  for (size_t at = 0; at + kLightRecord <= bytes.size(); at += kLightRecord) {
    const uint8_t* r = &bytes[at];
    const uint16_t type = le16(r);
    if (type == kLightsEnd || type >= types.size()) break;
    lightDefs.push_back({.propType = type,
                         .kind = r[2],
                         .dx = les32(r + 4),
                         .dy = les32(r + 8),
                         .dz = les32(r + 12),
                         .radius = les32(r + 16),
                         .colour = le16(r + 20)});
  }
}

void PropLibrary::readBehaviours(const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + kBehaviourRecord <= bytes.size(); at += kBehaviourRecord) {
    const uint8_t* r = &bytes[at];
    // Every 16-byte record must end with the marker. The first one without it ends the table.
    if (le16(r + 14) != kBehaviourMark) break;
    // The two scales are 4.12 fixed point, so 2048 becomes 0.5.
    behaviours.push_back({.tag = r[0],
                          .health = int8_t(r[2]),
                          .scaleA = float(les16(r + 10)) / 4096.0f,
                          .scaleB = float(les16(r + 12)) / 4096.0f,
                          .smashKind = r[1],
                          .mass = les16(r + 8),
                          .upright = r[7] != 0,
                          .flag3 = r[3] != 0,
                          .flag4 = r[4] != 0,
                          .burns = r[5] != 0});
  }
}

// ---------------------------------------------------------------- models

// A model that fails once is remembered as null and not read again.
Model* PropLibrary::cachedModel(int entry) const {
  if (auto it = models.find(entry); it != models.end()) return it->second.get();
  std::unique_ptr<Model> parsed;
  std::vector<uint8_t> bytes;
  // Without a pak, null is cached as well. A later load clears the cache again.
  if (pak_ && pak_->read(uint32_t(entry), bytes)) {
    parsed = std::make_unique<Model>();
    if (!parsed->parse(bytes)) parsed.reset();
  }
  Model* result = parsed.get();
  // Failures are stored as null so the pak is not read again for them.
  models.emplace(entry, std::move(parsed));
  return result;
}

Model* PropLibrary::model(int type) const {
  if (type < 0 || size_t(type) >= types.size()) return nullptr;
  // The model id is used directly as the pak entry number.
  return cachedModel(types[size_t(type)].modelId);
}

Model* PropLibrary::brokenModel(int type) const {
  if (type < 0 || size_t(type) >= types.size()) return nullptr;
  const uint16_t id = types[size_t(type)].brokenModelId;
  return id > kLastModel ? nullptr : cachedModel(id);
}

Model* PropLibrary::smashedModel(int type) const {
  if (type < 0 || size_t(type) >= types.size()) return nullptr;
  // Only 0xFFFF falls back to the model. Any other id goes to brokenModel, which yields null for
  // 0xFFFE.
  return types[size_t(type)].brokenModelId != kNoModel ? brokenModel(type) : model(type);
}

float PropLibrary::radius(int type) const {
  const Model* m = model(type);
  if (!m) return 1.0f;
  float r = 0.0f;
  // Only a model whose bounds are all 0 gives 0 here.
  for (float b : m->bounds) r = std::max(r, std::fabs(b));
  return r;
}

// ---------------------------------------------------------------- shapes

bool PropLibrary::physics(int type, Physics& out) const {
  // The output is reset first, so a false return leaves all zeros.
  out = Physics{};
  if (type < 0 || size_t(type) >= types.size() || types[size_t(type)].shapes.empty()) return false;
  const PropShape& s = types[size_t(type)].shapes.front();
  if (s.kind != kBox && s.kind != kCylinder && s.kind != kSphere) return false;
  // Offset and pivot both start at the shape's local position.
  for (int i = 0; i < 3; ++i) out.shapeOffset[i] = out.pivot[i] = s.data[i];
  int32_t lift = 0;
  if (s.kind == kBox) {
    // A box stores full sizes, so an 8192-high box gets a half extent of 4096 and is lifted by
    // 4096 so that its centre sits above its base.
    for (int i = 0; i < 3; ++i) out.halfExtents[i] = s.data[3 + i] >> 1;
    lift = s.data[5] / 2;
  } else if (s.kind == kCylinder) {
    // A cylinder's radius serves as both horizontal half extents, and its height is halved for z.
    out.halfExtents[0] = out.halfExtents[1] = s.data[3];
    out.halfExtents[2] = s.data[4] >> 1;
    lift = s.data[4] / 2;
  } else {
    // For a sphere, data[3] is halved for every axis, and there is no lift.
    for (int i = 0; i < 3; ++i) out.halfExtents[i] = s.data[3] >> 1;
  }
  out.shapeOffset[2] = add32(out.shapeOffset[2], lift);
  out.pivot[2] = add32(out.pivot[2], lift);
  return true;
}

void PropLibrary::footprint(int type, float* radius, float* height) const {
  float r = 0.0f, h = 0.0f;
  if (type >= 0 && size_t(type) < types.size()) {
    int32_t origin[3] = {0, 0, 0};
    for (const PropShape& s : types[size_t(type)].shapes) {
      const int32_t* d = s.data;
      // Mesh points are taken relative to the latest mesh origin met in list order.
      if (s.kind == kMeshOrigin) {
        std::copy(d, d + 3, origin);
      } else if (s.kind == kMeshPoint) {
        r = std::max(r, std::hypot(float(add32(d[0], origin[0])) / 4096.0f,
                                   float(add32(d[1], origin[1])) / 4096.0f));
        h = std::max(h, float(add32(d[2], origin[2])) / 4096.0f);
      } else if (s.kind == kBox || s.kind == kCylinder || s.kind == kSphere) {
        // A box at (4096, 0) sized 8192 x 8192 gives offset 1 and extent (half its diagonal) about
        // 1.414, so r is about 2.414. Yaw plays no part, because the measure is radial.
        const float offset = float(std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1]) / 4096.0);
        float extent = 0.0f, top = 0.0f;
        if (s.kind == kBox) {
          extent = float(std::sqrt(double(d[3]) * d[3] + double(d[4]) * d[4]) / 8192.0);
          top = float(d[5]) / 4096.0f;
        } else if (s.kind == kCylinder) {
          extent = float(d[3]) / 4096.0f;
          top = float(d[4]) / 4096.0f;
        } else {
          extent = top = float(d[3]) / 4096.0f;
        }
        r = std::max(r, offset + extent);
        h = std::max(h, float(d[2]) / 4096.0f + top);
      }
    }
  }
  if (radius) *radius = r;
  if (height) *height = h;
}

void PropLibrary::shapes(const Collision::Prop& prop, std::vector<Collision::Box>& boxes,
                         std::vector<Collision::Cyl>& cyls, std::vector<Collision::Mesh>& meshes) const {
  if (prop.type >= types.size()) return;
  const std::vector<PropShape>& list = types[prop.type].shapes;

  // Only the first mesh origin applies, to every mesh point. Without one, the origin is 0.
  int32_t origin[3] = {0, 0, 0};
  for (const PropShape& s : list)
    if (s.kind == kMeshOrigin) {
      std::copy(s.data, s.data + 3, origin);
      break;
    }

  std::vector<Collision::V3> points;
  for (const PropShape& s : list) {
    const int32_t* d = s.data;
    if (s.kind == kBox) {
      const Collision::V3 w = toWorld(prop, d[0], d[1], d[2]);
      // Box z is raised by half the height so it names the centre. The yaw is copied because boxes
      // stay oriented.
      boxes.push_back({.x = w[0], .y = w[1], .z = add32(w[2], d[5] / 2), .hx = d[3] / 2, .hy = d[4] / 2,
                       .hz = d[5] / 2, .yaw = prop.yaw, .flags = 0});
    } else if (s.kind == kCylinder) {
      const Collision::V3 w = toWorld(prop, d[0], d[1], d[2]);
      cyls.push_back({.x = w[0], .y = w[1], .z = w[2], .radius = d[3], .height = d[4], .kind = 0});
    } else if (s.kind == kSphere) {
      const Collision::V3 w = toWorld(prop, d[0], d[1], d[2]);
      // A sphere becomes a cylinder from centre minus radius to centre plus radius. Radius 4096 at
      // z 0 gives base -4096 and height 8192. The doubling is done unsigned.
      cyls.push_back({.x = w[0], .y = w[1], .z = add32(w[2], -d[3]), .radius = d[3],
                      .height = int32_t(uint32_t(d[3]) * 2), .kind = 0});
    } else if (s.kind == kMeshPoint) {
      // Points are numbered in list order. Triangles index them from 1.
      points.push_back(toWorld(prop, add32(origin[0], d[0]), add32(origin[1], d[1]), add32(origin[2], d[2])));
    }
  }

  std::vector<Collision::Tri> tris;
  for (const PropShape& s : list) {
    if (s.kind != kMeshTriangle) continue;
    bool fits = true;
    // Indices must be 1 to 256, so that index minus 1 fits a uint8, and must name an existing
    // point. A triangle failing this is dropped.
    for (int k = 0; k < 3; ++k) fits = fits && s.data[k] >= 1 && s.data[k] <= 256 && size_t(s.data[k]) <= points.size();
    if (!fits) continue;
    Collision::Tri tri;
    for (int k = 0; k < 3; ++k) tri.index[k] = uint8_t(s.data[k] - 1);
    Collision::finishTriangle(tri, points);
    tris.push_back(tri);
  }
  // No mesh is emitted without a triangle. Any kept triangle needs at least one point, so front()
  // below has one.
  if (tris.empty()) return;

  Collision::Mesh mesh;
  // The x/y bounds cover every point, including points no triangle uses.
  mesh.minX = mesh.maxX = points.front()[0];
  mesh.minY = mesh.maxY = points.front()[1];
  for (const Collision::V3& p : points) {
    mesh.minX = std::min(mesh.minX, p[0]);
    mesh.maxX = std::max(mesh.maxX, p[0]);
    mesh.minY = std::min(mesh.minY, p[1]);
    mesh.maxY = std::max(mesh.maxY, p[1]);
  }
  mesh.points = std::move(points);
  mesh.tris = std::move(tris);
  meshes.push_back(std::move(mesh));
}

void PropLibrary::lights(const Collision::Prop& prop, std::vector<WorldLight>& out) const {
  if (prop.type >= types.size()) return;
  // Every definition is scanned on each call and matched by prop type.
  for (const PropLightDef& def : lightDefs) {
    if (def.propType != prop.type) continue;
    const Collision::V3 w = toWorld(prop, def.dx, def.dy, def.dz);
    // Intensity is the radius times 3276/4096 (about 0.8) in 4.12. Radius 4096 gives 3276, while
    // 8192 gives 6552, capped to 4096.
    const int64_t intensity = std::clamp<int64_t>((int64_t(def.radius) * 3276) >> 12, INT16_MIN, 4096);
    out.push_back({.x = w[0], .y = w[1], .z = w[2], .intensity = int16_t(intensity), .colour555 = def.colour,
                   .lightKind = def.kind});
  }
}

// ---------------------------------------------------------------- drawing

void PropLibrary::draw(const Collision::Prop& prop) {
  const Model* m = model(prop.type);
  if (!m) return;
  // The float sine is used here, not PropToWorld's rounded fixed-point one. The rotation turns the
  // same way.
  const float a = float(prop.yaw) * std::numbers::pi_v<float> / 32768.0f;
  const float sn = std::sin(a), cs = std::cos(a);
  // Column-major: the first two columns are the rotated x and y axes, and the last holds the
  // position in units.
  const float matrix[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0,
                            float(prop.x) / 4096.0f, float(prop.y) / 4096.0f, float(prop.z) / 4096.0f, 1};
  drawModel(m, matrix);
}

namespace {

constexpr uint8_t kLitBits = 0x07;
constexpr uint8_t kBlendedPass = 0x08;
constexpr uint8_t kTwoSided = 0x10;
constexpr uint8_t kNoDepthWrite = 0x20;

void setStripState(const ModelStrip& strip) {
  if (strip.flags & kTwoSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  // Any of the low three flag bits turns lighting on.
  if (strip.flags & kLitBits)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  glDepthMask((strip.flags & kNoDepthWrite) ? GL_FALSE : GL_TRUE);
  // A texture id of 0 means none, so texturing is switched off.
  if (const uint32_t texture = Assets_Texture(strip.texture)) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Only alpha's top five bits count: 255 becomes 31 and so 1.0, while 128 becomes 16, about
  // 0.516.
  glColor4f(1.0f, 1.0f, 1.0f, float(strip.alpha >> 3) / 31.0f);
}

void drawStrip(const Model& model, const ModelStrip& strip, std::vector<std::array<uint32_t, 3>>& triangles) {
  // An out-of-range node index falls back to node 0. drawModel makes sure node 0 exists.
  const NodeMatrix& n = strip.node < model.worldNodes.size() ? model.worldNodes[strip.node] : model.worldNodes[0];
  VehicleModel_StripTriangles(model, strip, triangles);
  glBegin(GL_TRIANGLES);
  for (const auto& t : triangles)
    for (uint32_t index : t) {
      const ModelVertex& v = model.vertices[index];
      float p[3], nv[3], wp[3], wn[3];
      for (int i = 0; i < 3; ++i) {
        p[i] = float(v.position[i]) * model.vertexScale;
        nv[i] = float(v.normal[i]) / 32767.0f;
      }
      for (int r = 0; r < 3; ++r) {
        // Rows 0-2 of the node hold the 3 x 3 rotation and m[9..11] the translation. Normals skip
        // the translation.
        wp[r] = n.m[3 * r] * p[0] + n.m[3 * r + 1] * p[1] + n.m[3 * r + 2] * p[2] + n.m[9 + r];
        wn[r] = n.m[3 * r] * nv[0] + n.m[3 * r + 1] * nv[1] + n.m[3 * r + 2] * nv[2];
      }
      glNormal3fv(wn);
      glTexCoord2f(float(v.texCoord[0]) / 2048.0f, float(v.texCoord[1]) / 2048.0f);
      glVertex3fv(wp);
    }
  glEnd();
}

}  // namespace

void PropLibrary::drawModel(const Model* model, const float matrix[16]) {
  // Nothing is drawn without vertices or nodes, so drawStrip's node fallback always has a node.
  if (!model || model->vertices.empty() || model->worldNodes.empty()) return;
  glMatrixMode(GL_MODELVIEW);
  // The push and pop leave the caller's modelview matrix unchanged. Culling, lighting, depth-mask,
  // texture and blend state stay as the last strip left them.
  glPushMatrix();
  glMultMatrixf(matrix);
  // One triangle buffer is reused for every strip to keep its allocation.
  std::vector<std::array<uint32_t, 3>> triangles;
  // The opaque pass runs with blending and alpha test off. The blended pass then runs over the
  // same strip list, drawing only the strips flagged for it.
  for (const bool blended : {false, true}) {
    if (blended) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_ALPHA_TEST);
    } else {
      glDisable(GL_BLEND);
      glDisable(GL_ALPHA_TEST);
    }
    for (const ModelStrip& strip : model->strips) {
      if (bool(strip.flags & kBlendedPass) != blended) continue;
      setStripState(strip);
      drawStrip(*model, strip, triangles);
    }
  }
  glPopMatrix();
}
