/*
 * Gives the city's static collision world from world.bin, which is held whole in memory; a cell is
 * decoded the first time any query asks for it. Each cell's block is zlib-inflated, cut into
 * length-prefixed sections and parsed into typed vectors. The prop library's shapes are then
 * appended after the file's own shapes, and every box is filed into a 16 by 16 grid over the cell.
 * Cells are cached by key, failed ones included, so the ground query and the accessors below share
 * one parse. setPropSolid later hides and restores a prop's shapes in place, which keeps every
 * index stable.
 */
#include "world/collision.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/gamefs.h"
#include "engine/le.h"
#include "world/collision_fixed.h"
#include "world/props.h"

using namespace collision_fixed;

namespace {

constexpr int kSectionCount = 12;
// In 20.12 fixed point, so 204800 / 4096 is 50 units; the origins below are 3500 and 2500 units.
constexpr int32_t kCellSize = 204800;     // 50 units
constexpr int32_t kGridOriginX = 14336000;  // 3500 units
constexpr int32_t kGridOriginY = 10240000;  // 2500 units

// Every read below goes through this view, which never hands out bytes
// past the end of the inflated data.
using Bytes = std::span<const uint8_t>;

// A section with a u32 count of fixed-size records. The sum is formed in 64
// bits so that a huge count cannot wrap past the length check.
bool countedRecords(Bytes s, size_t recordSize, uint32_t& count) {
  if (s.size() < 4) return false;
  count = le32(s.data());
  // A count of zero also fails, so an empty section leaves its vector untouched. Example: count 2
  // with 28-byte records needs at least 4 + 56 = 60 bytes.
  return count != 0 && s.size() >= 4 + uint64_t(count) * recordSize;
}

Collision::Box readBox(const uint8_t* p) {
  return {les32(p), les32(p + 4), les32(p + 8), les32(p + 12), les32(p + 16), les32(p + 20), les16(p + 24),
          le16(p + 26)};
}

Collision::Cyl readCyl(const uint8_t* p) {
  return {les32(p), les32(p + 4), les32(p + 8), les32(p + 12), les32(p + 16), les32(p + 20)};
}

Collision::Tri readTri(const uint8_t* p) {
  Collision::Tri t;
  // Only the vertex indices survive; finishTriangle recomputes centroid, radius and both normal
  // sets from the points.
  for (int i = 0; i < 3; ++i) t.centroid[i] = les32(p + 4 * i);
  for (int i = 0; i < 3; ++i) t.index[i] = p[12 + i];
  t.radius = p[15];
  for (int i = 0; i < 3; ++i) t.normal[i] = les16(p + 16 + 2 * i);
  for (int e = 0; e < 3; ++e)
    for (int i = 0; i < 3; ++i) t.edgeNormal[e][i] = les16(p + 22 + 6 * e + 2 * i);
  return t;
}

Collision::Prop readProp(const uint8_t* p) {
  return {le16(p), les16(p + 2), les16(p + 4), le16(p + 6), les32(p + 8), les32(p + 12), les32(p + 16)};
}

Collision::CarGen readCarGen(const uint8_t* p) {
  return {les32(p), les32(p + 4), les32(p + 8), le16(p + 12), p[14], p[15], p[16], {p[17], p[18], p[19]}};
}

Collision::Emitter readEmitter(const uint8_t* p) {
  return {p[0], {p[1], p[2], p[3]}, les32(p + 4), les32(p + 8), les32(p + 12)};
}

Collision::Pickup readPickup(const uint8_t* p) {
  return {les16(p), p[2], p[3], les32(p + 4), les32(p + 8), les32(p + 12)};
}

Collision::PathNode readPathNode(const uint8_t* p) {
  return {le16(p), le16(p + 2), les16(p + 4), les16(p + 6), int8_t(p[8]), p[9]};
}

template <class T>
void readCounted(Bytes s, size_t recordSize, T (*read)(const uint8_t*), std::vector<T>& out) {
  uint32_t count = 0;
  if (!countedRecords(s, recordSize, count)) return;
  out.reserve(count);
  // Records start right after the u32 count; record i sits at byte 4 + i * recordSize.
  for (uint32_t i = 0; i < count; ++i) out.push_back(read(s.data() + 4 + size_t(i) * recordSize));
}

// Sections: a run of {u32 length, bytes}; a length past the end is cut to
// what remains, and the run ends when fewer than 4 bytes remain.
std::array<Bytes, kSectionCount> splitSections(Bytes data) {
  std::array<Bytes, kSectionCount> sections{};
  size_t pos = 0;
  for (int n = 0; n < kSectionCount && data.size() - pos >= 4; ++n) {
    // Example: 10 bytes with a first length of 100 gives len = min(100, 6) = 6, pos becomes 10 and
    // the loop stops with one section.
    size_t len = std::min<size_t>(le32(data.data() + pos), data.size() - pos - 4);
    sections[n] = data.subspan(pos + 4, len);
    pos += 4 + len;
  }
  return sections;
}

void readMeshes(Bytes s, std::vector<Collision::Mesh>& out) {
  if (s.size() < 4) return;
  uint32_t count = le32(s.data());
  size_t pos = 4;
  for (uint32_t m = 0; m < count; ++m) {
    // Each mesh is a 20-byte header (bounds at 0..15, point count at 16, triangle count at 18),
    // then 12-byte points, then 40-byte triangles. A truncated mesh ends the read, but earlier
    // meshes are kept.
    if (s.size() - pos < 20) return;
    const uint8_t* head = s.data() + pos;
    uint16_t pointCount = le16(head + 16), triCount = le16(head + 18);
    // Example: 3 points and 1 triangle need 20 + 36 + 40 = 96 bytes.
    size_t need = 20 + size_t(pointCount) * 12 + size_t(triCount) * 40;
    if (s.size() - pos < need) return;
    Collision::Mesh mesh;
    mesh.minX = les32(head);
    mesh.minY = les32(head + 4);
    mesh.maxX = les32(head + 8);
    mesh.maxY = les32(head + 12);
    const uint8_t* p = head + 20;
    mesh.points.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i, p += 12) mesh.points.push_back({les32(p), les32(p + 4), les32(p + 8)});
    mesh.tris.reserve(triCount);
    for (int i = 0; i < triCount; ++i, p += 40) {
      Collision::Tri tri = readTri(p);
      if (tri.index[0] < pointCount && tri.index[1] < pointCount && tri.index[2] < pointCount) {
        Collision::finishTriangle(tri, mesh.points);
      } else {
        // A zero normal marks the triangle as unusable; ground() skips any triangle whose normal z
        // is 0.
        tri.normal[0] = tri.normal[1] = tri.normal[2] = 0;
      }
      mesh.tris.push_back(tri);
    }
    out.push_back(std::move(mesh));
    pos += need;
  }
}

void readPedPaths(Bytes s, Collision::Cell& c) {
  // The header is 44 bytes. Link pairs sit at 0..31, the node offset at 32, the list length at 36,
  // the node count at 38 and the link count at 42; the u16 list starts at 44.
  if (s.size() <= 43) return;
  const uint8_t* h = s.data();
  uint32_t nodeOffset = le32(h + 32);
  uint16_t listLength = le16(h + 36), nodeCount = le16(h + 38);
  uint8_t linkCount = h[42];
  // Widened sums keep a large offset or count from wrapping past these length checks.
  if (s.size() < 44 + 2 * size_t(listLength) || s.size() < uint64_t(nodeOffset) + 10 * uint64_t(nodeCount)) return;
  c.pedList.reserve(listLength);
  for (size_t i = 0; i < listLength; ++i) c.pedList.push_back(le16(h + 44 + 2 * i));
  c.pedNodes.reserve(nodeCount);
  for (size_t i = 0; i < nodeCount; ++i) c.pedNodes.push_back(readPathNode(h + nodeOffset + 10 * i));
  // At most 8 link pairs fit in the 32 header bytes. Each target is masked to its low 14 bits.
  for (int i = 0; i < std::min<int>(linkCount, 8); ++i)
    c.pedLinks.push_back({le16(h + 4 * i), uint16_t(le16(h + 4 * i + 2) & 0x3FFF)});
}

void readRoadNodes(Bytes s, std::vector<uint16_t>& out) {
  if (s.size() < 2) return;
  uint16_t count = le16(s.data());
  if (s.size() < 2 + 2 * size_t(count)) return;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(le16(s.data() + 2 + 2 * i));
}

int64_t lengthTrunc(int64_t x, int64_t y, int64_t z) {
  // Truncates toward zero, so a length of 6143.9 becomes 6143.
  return int64_t(std::sqrt(double(x) * double(x) + double(y) * double(y) + double(z) * double(z)));
}

// n' scaled to length 4096 with lround; false (and zeros) when its length is 0.
bool normaliseRound(const int64_t v[3], int16_t out[3]) {
  double len = std::sqrt(double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]));
  if (len <= 0) {
    out[0] = out[1] = out[2] = 0;
    return false;
  }
  // Example: v = (0, 0, 8192) gives (0, 0, 4096).
  for (int i = 0; i < 3; ++i) out[i] = int16_t(std::lround(4096.0 * double(v[i]) / len));
  return true;
}

void crossShift12(const int64_t a[3], const int64_t b[3], int64_t out[3]) {
  // Shifting right by 12 removes one 4096 scale from the product of two fixed-point vectors.
  out[0] = (a[1] * b[2] - a[2] * b[1]) >> 12;
  out[1] = (a[2] * b[0] - a[0] * b[2]) >> 12;
  out[2] = (a[0] * b[1] - a[1] * b[0]) >> 12;
}

// The grid of a cell's box squares: kBoxSquares along each side.
constexpr int kBoxSquares = 16;

int boxSquare(int64_t local) {
  // local is 20.12 within the cell, so each square spans 12800 (3.125 units). Example: 25600 * 16
  // / 204800 = 2. Clamping files shapes that reach past the cell into the edge squares.
  return int(std::clamp<int64_t>(local * kBoxSquares / kCellSize, 0, kBoxSquares - 1));
}

// Files each box in every square its footprint may reach: a point inside
// the box lies within hx + hy of its centre along x and y, and a unit more
// covers the rounding of the turned frame.
void fileBoxSquares(Collision::Cell& c, int cx, int cy) {
  Collision::Cell::BoxSquares& sq = c.boxSquares;
  // Adding these origins turns a world coordinate into one measured from the cell's low corner,
  // the same conversion ground() uses.
  const int64_t originX = int64_t(kGridOriginX) - int64_t(cx) * kCellSize;
  const int64_t originY = int64_t(kGridOriginY) - int64_t(cy) * kCellSize;
  const auto eachSquare = [&](const Collision::Box& b, auto&& f) {
    const int64_t r = std::abs(int64_t(b.hx)) + std::abs(int64_t(b.hy)) + 4096;
    const int64_t x = b.x + originX, y = b.y + originY;
    for (int sy = boxSquare(y - r); sy <= boxSquare(y + r); ++sy)
      for (int sx = boxSquare(x - r); sx <= boxSquare(x + r); ++sx) f(sx + kBoxSquares * sy);
  };
  // The counting pass writes into starts[s + 1]; the prefix sum then turns starts[s] into the
  // first entry of square s, and starts.back() into the total.
  sq.starts.assign(kBoxSquares * kBoxSquares + 1, 0);
  for (const Collision::Box& b : c.boxes) eachSquare(b, [&](int s) { ++sq.starts[size_t(s) + 1]; });
  for (size_t s = 0; s + 1 < sq.starts.size(); ++s) sq.starts[s + 1] += sq.starts[s];
  sq.entries.resize(sq.starts.back());
  // next holds per-square write cursors. Boxes are visited in index order, so the indices inside
  // each square come out ascending.
  std::vector<uint32_t> next(sq.starts.begin(), sq.starts.end() - 1);
  for (size_t i = 0; i < c.boxes.size(); ++i)
    eachSquare(c.boxes[i], [&](int s) { sq.entries[next[size_t(s)]++] = uint32_t(i); });
}

}  // namespace

bool Collision::init(const std::string& dataDir) {
  GameFs fs;
  fs.open(dataDir);
  std::vector<uint8_t> bytes;
  if (!fs.read("world.bin", bytes) || bytes.size() <= 4) {
    // With data empty, decode's size check fails for every key, so every cell is refused.
    data.clear();
    return false;
  }
  data = std::move(bytes);
  return true;
}

void Collision::cellOfPos(int32_t x, int32_t y, int& cx, int& cy) {
  // Example: x = 0 gives 14336000 / 204800 = 70, so cx = 70. floor keeps positions left of the
  // grid negative instead of rounding them toward 0.
  cx = int(std::floor(double(add32(x, kGridOriginX)) / kCellSize));
  cy = int(std::floor(double(add32(y, kGridOriginY)) / kCellSize));
}

Collision::Cell* Collision::cell(int cx, int cy) {
  // Columns past the grid are refused like negative ones: their keys would
  // alias cells of the next column.
  if (cx < 0 || cy < 0 || cx >= kColumns || cy >= kRows) return nullptr;
  int key = cx * kRows + cy;
  auto it = cells.find(key);
  if (it != cells.end()) return it->second->valid ? it->second.get() : nullptr;
  // The entry is stored before decoding. A failed decode leaves it in the map with valid false,
  // and the find above then returns null without trying again.
  Cell& c = *cells.emplace(key, std::make_unique<Cell>()).first->second;
  if (!decode(key, c)) return nullptr;
  // This must run after decode, because decode appends the prop shapes to c.boxes.
  fileBoxSquares(c, cx, cy);
  c.valid = true;
  return &c;
}

bool Collision::decode(int key, Cell& c) const {
  if ((uint64_t(key) + 1) * 4 > data.size()) return false;
  uint32_t word = le32(data.data() + size_t(key) * 4);
  // The cell's index word packs the offset in its low 17 bits, the packed length in bits 17-23 and
  // extra room in bits 24-30, each counted in 64-byte units. Example: an offset field of 2 and a
  // packed field of 3 give byte offset 128 and a 192-byte compressed block.
  uint32_t offset = (word & 0x1FFFF) * 64;
  uint32_t packed = ((word >> 17) & 0x7F) * 64;
  uint32_t extra = ((word >> 24) & 0x7F) * 64;
  if (packed == 0 || uint64_t(offset) + packed > data.size()) return false;

  // The output buffer is zero-filled and has 64 spare bytes. Only the n bytes actually inflated
  // are split.
  std::vector<uint8_t> inflated(packed + extra + 64, 0);
  int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(inflated.data()), int(inflated.size()),
                                  reinterpret_cast<const char*>(data.data() + offset), int(packed));
  if (n <= 0) return false;
  auto sections = splitSections(Bytes(inflated.data(), size_t(n)));

  readCounted(sections[0], 28, readBox, c.boxes);
  readCounted(sections[1], 24, readCyl, c.cyls);
  readMeshes(sections[2], c.meshes);
  // Only a section of at least 400 bytes sets the ground codes, and only its first 400 are kept;
  // otherwise ground stays empty.
  if (sections[10].size() >= kGroundBytes) c.ground.assign(sections[10].begin(), sections[10].begin() + kGroundBytes);
  readCounted(sections[6], 20, readProp, c.props);
  // This runs after the file's boxes, cylinders, meshes and props are read, so each prop's shapes
  // come after the file's and its recorded ranges are correct.
  addPropShapes(c);
  readCounted(sections[8], 16, readEmitter, c.emitters);
  readCounted(sections[4], 16, readPickup, c.pickups);
  readPedPaths(sections[3], c);
  readCounted(sections[7], 20, readCarGen, c.carGens);
  readRoadNodes(sections[11], c.roadNodes);
  return true;
}

// Each prop records where its shapes lie in the cell's vectors. The prop
// library appends the shapes themselves; without one a prop has none and
// cannot be knocked loose.
void Collision::addPropShapes(Cell& c) const {
  c.propShapes.resize(c.props.size());
  for (size_t k = 0; k < c.props.size(); ++k) {
    const Prop& prop = c.props[k];
    Cell::PropShapes& ps = c.propShapes[k];
    // The start indices are taken before the library appends anything, so each count below is the
    // difference in vector size.
    ps.firstBox = int32_t(c.boxes.size());
    ps.firstCyl = int32_t(c.cyls.size());
    ps.firstMesh = int32_t(c.meshes.size());
    ps.solid = true;
    ps.hasPhysics = false;
    if (propLibrary) {
      propLibrary->shapes(prop, c.boxes, c.cyls, c.meshes);
      // This is only reached with a library present, which canBeKnockedLoose relies on when it
      // dereferences propLibrary.
      ps.hasPhysics = canBeKnockedLoose(prop);
    }
    ps.boxCount = int32_t(c.boxes.size()) - ps.firstBox;
    ps.cylCount = int32_t(c.cyls.size()) - ps.firstCyl;
    ps.meshCount = int32_t(c.meshes.size()) - ps.firstMesh;
  }
}

// A prop of kind 1 stays put; others need a behaviour that scales and a
// first shape that a rigid body can take.
bool Collision::canBeKnockedLoose(const Prop& prop) const {
  const PropLibrary& lib = *propLibrary;
  if (prop.type >= lib.types.size() || prop.kind == 1) return false;
  const int behaviour = lib.types[prop.type].behaviour;
  // A behaviour index outside the table, negative included, counts as not loose.
  if (behaviour < 0 || size_t(behaviour) >= lib.behaviours.size()) return false;
  const PropBehaviour& b = lib.behaviours[size_t(behaviour)];
  PropLibrary::Physics physics;
  // Only the success of lib.physics matters here; the physics values it fills are discarded.
  return (b.scaleB >= 0.0f || b.scaleA >= 0.0f) && lib.physics(prop.type, physics);
}

std::vector<Collision::Emitter>* Collision::emitters(int cx, int cy) {
  Cell* c = cell(cx, cy);
  // An empty list comes back as null, like a missing cell, so callers test a single pointer.
  // roadNodes below is the exception: it returns the list even when empty.
  return c && !c->emitters.empty() ? &c->emitters : nullptr;
}

std::vector<Collision::Prop>* Collision::props(int cx, int cy) {
  Cell* c = cell(cx, cy);
  return c && !c->props.empty() ? &c->props : nullptr;
}

std::vector<Collision::Pickup>* Collision::pickups(int cx, int cy) {
  Cell* c = cell(cx, cy);
  return c && !c->pickups.empty() ? &c->pickups : nullptr;
}

std::vector<Collision::CarGen>* Collision::carGens(int cx, int cy) {
  Cell* c = cell(cx, cy);
  return c && !c->carGens.empty() ? &c->carGens : nullptr;
}

Collision::Cell* Collision::pedPaths(int cx, int cy) {
  Cell* c = cell(cx, cy);
  return c && !c->pedNodes.empty() ? c : nullptr;
}

std::vector<uint16_t>* Collision::roadNodes(int cx, int cy) {
  Cell* c = cell(cx, cy);
  return c ? &c->roadNodes : nullptr;
}

void Collision::setPropState(int cx, int cy, int k, uint16_t state) {
  Cell* c = cell(cx, cy);
  // An index outside the cell's props is ignored.
  if (!c || k < 0 || size_t(k) >= c->props.size()) return;
  c->props[size_t(k)].state = state;
}

void Collision::setPropSolid(int cx, int cy, int k, bool solid) {
  Cell* c = cell(cx, cy);
  if (!c || k < 0 || size_t(k) >= c->props.size() || size_t(k) >= c->propShapes.size()) return;
  Cell::PropShapes& ps = c->propShapes[size_t(k)];
  // Calling again with the same state does nothing. This also keeps the mesh lift from being
  // applied twice.
  if (ps.solid == solid) return;
  ps.solid = solid;

  // Meshes move far out of reach and back; their normals stay valid.
  constexpr int32_t kMeshLift = 1 << 29;
  // Going non-solid subtracts 2^29 from every mesh z (131072 units), and going solid adds it back.
  // The plane and edge normals do not depend on z, so they are left alone.
  int32_t lift = solid ? kMeshLift : -kMeshLift;
  for (int32_t m = ps.firstMesh; m < ps.firstMesh + ps.meshCount && size_t(m) < c->meshes.size(); ++m) {
    Mesh& mesh = c->meshes[size_t(m)];
    for (V3& p : mesh.points) p[2] = add32(p[2], lift);
    for (Tri& t : mesh.tris) t.centroid[2] = add32(t.centroid[2], lift);
  }

  // Boxes and cylinders are parked in place so that every index stays valid.
  constexpr int32_t kParkedZ = -(1 << 30);
  if (solid) {
    for (size_t i = 0; i < ps.savedBoxes.size() && ps.firstBox + i < c->boxes.size(); ++i)
      c->boxes[ps.firstBox + i] = ps.savedBoxes[i];
    for (size_t i = 0; i < ps.savedCyls.size() && ps.firstCyl + i < c->cyls.size(); ++i)
      c->cyls[ps.firstCyl + i] = ps.savedCyls[i];
    ps.savedBoxes.clear();
    ps.savedCyls.clear();
  } else if (ps.savedBoxes.empty() && ps.savedCyls.empty()) {
    for (int32_t i = ps.firstBox; i < ps.firstBox + ps.boxCount && size_t(i) < c->boxes.size(); ++i) {
      Box& b = c->boxes[size_t(i)];
      ps.savedBoxes.push_back(b);
      b.z = kParkedZ;
      // A parked shape keeps its index and its x, y, so boxSquares and every prop's ranges stay
      // valid while the shape itself lies out of reach with no height.
      b.hz = 0;
    }
    for (int32_t i = ps.firstCyl; i < ps.firstCyl + ps.cylCount && size_t(i) < c->cyls.size(); ++i) {
      Cyl& cy = c->cyls[size_t(i)];
      ps.savedCyls.push_back(cy);
      cy.z = kParkedZ;
      cy.height = 0;
    }
  }
}

void Collision::finishTriangle(Tri& tri, const std::vector<V3>& points) {
  for (int i = 0; i < 3; ++i) {
    if (tri.index[i] >= points.size()) {
      tri.normal[0] = tri.normal[1] = tri.normal[2] = 0;
      return;
    }
  }
  const V3& p0 = points[tri.index[0]];
  V3 e1v = sub(points[tri.index[1]], p0), e2v = sub(points[tri.index[2]], p0);
  int64_t e1[3], e2[3], m[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = e1v[i];
    e2[i] = e2v[i];
    // 1365 / 4096 is about 1/3, so m is the vector from p0 to the centroid, (e1 + e2) / 3.
    m[i] = ((e1[i] + e2[i]) * 1365) >> 12;
    tri.centroid[i] = add32(p0[i], int32_t(m[i]));
  }
  int64_t longest = std::max({lengthTrunc(m[0], m[1], m[2]), lengthTrunc(e1[0], e1[1], e1[2]),
                              lengthTrunc(e2[0], e2[1], e2[2])});
  // Whole units plus one always rounds up. Example: a longest length of 10240 (2.5 units) gives 2
  // + 1 = 3.
  tri.radius = uint8_t((longest >> 12) + 1);

  int64_t n[3];
  crossShift12(e1, e2, n);
  // Collinear points give a zero cross product. The triangle is then left with zero normals, and
  // ground() skips it.
  if (!normaliseRound(n, tri.normal)) {
    std::memset(tri.edgeNormal, 0, sizeof tri.edgeNormal);
    return;
  }
  const int64_t face[3] = {tri.normal[0], tri.normal[1], tri.normal[2]};
  const int64_t edges[3][3] = {
      {e1[0], e1[1], e1[2]},
      {int64_t(sub32(e2v[0], e1v[0])), int64_t(sub32(e2v[1], e1v[1])), int64_t(sub32(e2v[2], e1v[2]))},
      {int64_t(sub32(0, e2v[0])), int64_t(sub32(0, e2v[1])), int64_t(sub32(0, e2v[2]))}};
  for (int k = 0; k < 3; ++k) {
    int64_t v[3];
    crossShift12(edges[k], face, v);
    normaliseRound(v, tri.edgeNormal[k]);
  }
}

Collision::GroundHit Collision::ground(float x, float y, float z) {
  GroundHit hit;
  hit.height = z;
  const int32_t px = int32_t(std::lroundf(4096.0f * x));
  const int32_t py = int32_t(std::lroundf(4096.0f * y));
  const int32_t pz = int32_t(std::lroundf(4096.0f * z));
  int cx, cy;
  cellOfPos(px, py, cx, cy);
  Cell* c = cell(cx, cy);
  // Outside the grid, or when the cell fails to decode, the hit reports the probe height itself
  // with status 0.
  if (!c) return hit;

  hit.status = 2;
  // This fall-back depth is used when no surface is found; status 2 marks that case.
  int64_t best = -30720;  // 7.5 units down
  if (c->ground.size() == kGroundBytes) {
    int32_t lx = add32(sub32(px, cx * kCellSize), kGridOriginX);
    int32_t ly = add32(sub32(py, cy * kCellSize), kGridOriginY);
    // (lx * 3276) >> 24 is about lx / 5120, which gives 40 ground squares of 1.25 units. Example:
    // lx = 10240 gives 33546240 >> 24 = 1.
    int64_t gx = std::clamp<int64_t>((int64_t(lx) * 3276) >> 24, 0, 39);
    int64_t gy = std::clamp<int64_t>((int64_t(ly) * 3276) >> 24, 0, 39);
    // Four 2-bit codes fit in each byte. Because 40 is a multiple of 4, gx & 3 picks the code's
    // bit pair within its byte.
    int code = (c->ground[size_t(gx + 40 * gy) >> 2] >> (2 * (gx & 3))) & 3;
    // Code 1 gives a solid surface at height 0, but only for probes at least half a unit down or
    // higher. Code 2 only raises the fall-back depth to -2.5 units.
    if (code == 1 && pz >= -2048) {
      best = 0;
      hit.status = 0;
    } else if (code == 2) {
      best = -10240;
    }
  }

  for (const Mesh& mesh : c->meshes) {
    if (px < mesh.minX || px >= mesh.maxX || py < mesh.minY || py >= mesh.maxY) continue;
    for (const Tri& t : mesh.tris) {
      if (t.normal[2] == 0 || t.index[0] >= mesh.points.size() || t.index[1] >= mesh.points.size() ||
          t.index[2] >= mesh.points.size())
        continue;
      // This is the triangle's plane solved for z at (px, py), from normal · (p - centroid) = 0.
      int64_t h = t.centroid[2] - (int64_t(t.normal[0]) * sub32(px, t.centroid[0]) +
                                   int64_t(t.normal[1]) * sub32(py, t.centroid[1])) /
                                      t.normal[2];
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) {
        const V3& v = mesh.points[t.index[k]];
        // The point counts as inside when its offset from each edge's start vertex has a
        // non-positive dot product with that edge's normal.
        inside = int64_t(t.edgeNormal[k][0]) * sub32(px, v[0]) + int64_t(t.edgeNormal[k][1]) * sub32(py, v[1]) +
                     int64_t(t.edgeNormal[k][2]) * (h - v[2]) <=
                 0;
      }
      // Only surfaces strictly below the probe and above the best so far are taken. The break ends
      // this mesh at its first such triangle; later meshes are still tried.
      if (inside && best < h && h < pz) {
        best = h;
        hit.status = 0;
        hit.nx = t.normal[0] / 4096.0f;
        hit.ny = t.normal[1] / 4096.0f;
        hit.nz = t.normal[2] / 4096.0f;
        break;
      }
    }
  }

  // The highest box top under the point: only the boxes filed in its
  // square can hold it, and the highest wins in any order.
  const int square = boxSquare(add32(sub32(px, cx * kCellSize), kGridOriginX)) +
                     kBoxSquares * boxSquare(add32(sub32(py, cy * kCellSize), kGridOriginY));
  const Cell::BoxSquares& sq = c->boxSquares;
  for (uint32_t e = sq.starts[size_t(square)]; e < sq.starts[size_t(square) + 1]; ++e) {
    const Box& b = c->boxes[sq.entries[e]];
    int64_t top = int64_t(b.z) + b.hz;
    // Box tops up to 2047 (just under half a unit) above the probe still count, and tops no higher
    // than the current best are skipped.
    if (top <= best || top - pz > 2047) continue;
    V3 local = BoxFrame(b).toLocal({px, py, pz});
    // The probe is turned into the box's frame and must fall strictly within the half extents
    // along x and y.
    if (std::abs(int64_t(local[0]) - b.x) < b.hx && std::abs(int64_t(local[1]) - b.y) < b.hy) {
      best = top;
      hit.status = 0;
      hit.nx = hit.ny = 0;
      hit.nz = 1;
    }
  }
  hit.height = float(best) / 4096.0f;
  return hit;
}
