// The segment and neighbourhood queries of the collision world: line of
// sight and aiming (staticLine, lineHitsBoxes), the shapes near a moving
// body (candidates), a sphere through the boxes around it, and pushing a
// vertical body out of walls. They run the single-shape tests over the
// cells that a segment or a neighbourhood touches, in a fixed order that
// decides which of several hits is reported.
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/collision.h"
#include "world/collision_fixed.h"
#include "world/collisionsweep.h"

using namespace collision_fixed;
using V3 = Collision::V3;
using Box = Collision::Box;
using Cell = Collision::Cell;

namespace {

constexpr int32_t kCellSize = 204800;           // 50 units
constexpr int32_t kGroundHalfExtent = 409600;   // 100 units
constexpr int32_t kGroundHalfHeight = 2048;
constexpr int32_t kLineGroundProbe = 50 * 4096;
constexpr int32_t kNoT = std::numeric_limits<int32_t>::max();

// Room for n entries, taken at least doubling, so that a list kept between
// queries grows only when a query reads more than any before.
template <class List>
void makeRoom(List& list, size_t n) {
  if (n > list.capacity()) list.reserve(std::max(n, 2 * list.capacity()));
}

// The cells near a segment: those of the rectangle spanned by its end
// points' cells whose centres lie within 50·√2 units of it (in units, as
// doubles).
struct SegmentCells {
  int cx0, cy0, cx1, cy1;
  double ax, ay, dx, dy;

  SegmentCells(const V3& a, const V3& b) {
    int ca, ra, cb, rb;
    Collision::cellOfPos(a[0], a[1], ca, ra);
    Collision::cellOfPos(b[0], b[1], cb, rb);
    cx0 = std::min(ca, cb), cx1 = std::max(ca, cb);
    cy0 = std::min(ra, rb), cy1 = std::max(ra, rb);
    ax = a[0] / 4096.0, ay = a[1] / 4096.0;
    dx = sub32(b[0], a[0]) / 4096.0, dy = sub32(b[1], a[1]) / 4096.0;
  }

  bool near(int cx, int cy) const {
    const double mx = cx * 50.0 - 3475, my = cy * 50.0 - 2475;
    const double dd = dx * dx + dy * dy;
    const double u = dd > 0 ? std::clamp(((mx - ax) * dx + (my - ay) * dy) / dd, 0.0, 1.0) : 0.0;
    const double ox = ax + u * dx - mx, oy = ay + u * dy - my;
    return ox * ox + oy * oy <= 5000;
  }

  // Cells outside the grid never exist, so visits skip them.
  int firstColumn() const { return std::max(cx0, 0); }
  int lastColumn() const { return std::min(cx1, Collision::kColumns - 1); }
  int firstRow() const { return std::max(cy0, 0); }
  int lastRow() const { return std::min(cy1, Collision::kRows - 1); }
};

// The block of cells within reach of p: one cell around p's up to 50
// units, one more for each further 50 started, clamped to the grid.
struct CellBlock {
  int cx0, cy0, cx1, cy1;

  CellBlock(const V3& p, int64_t reach) {
    const int64_t n = reach <= kCellSize ? 1 : (reach + kCellSize - 1) / kCellSize;
    int cx, cy;
    Collision::cellOfPos(p[0], p[1], cx, cy);
    cx0 = int(std::max<int64_t>(cx - n, 0)), cx1 = int(std::min<int64_t>(cx + n, Collision::kColumns - 1));
    cy0 = int(std::max<int64_t>(cy - n, 0)), cy1 = int(std::min<int64_t>(cy + n, Collision::kRows - 1));
  }
};

// Cheap two-dimensional acceptance of the shapes near a point; heights
// are not compared.
bool boxNear(const V3& p, int64_t reach, const Box& box) {
  const int32_t dx = sub32(p[0], box.x), dy = sub32(p[1], box.y);
  if (box.yaw == 0) return std::abs(int64_t(dx)) <= reach + box.hx && std::abs(int64_t(dy)) <= reach + box.hy;
  return sumSquares(dx, dy) < square(reach + box.hx + box.hy);
}

bool cylNear(const V3& p, int64_t reach, const Collision::Cyl& cyl) {
  return sumSquares(sub32(p[0], cyl.x), sub32(p[1], cyl.y)) < square(reach + cyl.radius);
}

bool triNear(const V3& p, int64_t reach, const Collision::Tri& tri) {
  const __int128 d2 =
      sumSquares(sub32(tri.centroid[0], p[0]), sub32(tri.centroid[1], p[1]), sub32(tri.centroid[2], p[2]));
  return d2 < square(int64_t(tri.radius) * 4096 + reach);
}

// Leaves out the shapes of the props that can be knocked loose (the loose
// prop code moves those itself). The cell lists the other shapes once, so a
// query goes through those alone, in the same order.
class LoosePropFilter {
 public:
  LoosePropFilter(const Cell& c, bool active) : kept_(c.looseShapes), active_(false) {
    if (!active) return;
    if (!kept_.ready) keep(c);
    active_ = kept_.any;
  }
  // Calls f(i) for every box (cylinder, mesh) i of the cell the query sees.
  template <class F>
  void boxes(const Cell& c, F&& f) const { each(c.boxes.size(), kept_.boxes, f); }
  template <class F>
  void cyls(const Cell& c, F&& f) const { each(c.cyls.size(), kept_.cyls, f); }
  template <class F>
  void meshes(const Cell& c, F&& f) const { each(c.meshes.size(), kept_.meshes, f); }

 private:
  using Shapes = Cell::PropShapes;
  template <class F>
  void each(size_t count, const std::vector<uint32_t>& kept, F& f) const {
    if (active_) {
      for (uint32_t i : kept) f(size_t(i));
    } else {
      for (size_t i = 0; i < count; ++i) f(i);
    }
  }
  static void markRange(std::vector<uint8_t>& marks, int32_t first, int32_t count) {
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(int64_t(first) + count, int64_t(marks.size()));
    for (int64_t i = from; i < to; ++i) marks[size_t(i)] = 1;
  }
  static void listUnmarked(const std::vector<uint8_t>& marks, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < marks.size(); ++i)
      if (!marks[i]) out.push_back(uint32_t(i));
  }
  static void keep(const Cell& c) {
    Cell::LooseShapes& k = c.looseShapes;
    std::vector<uint8_t> boxes(c.boxes.size(), 0), cyls(c.cyls.size(), 0), meshes(c.meshes.size(), 0);
    k.any = false;
    for (const Shapes& ps : c.propShapes) {
      if (!ps.hasPhysics) continue;
      k.any = true;
      markRange(boxes, ps.firstBox, ps.boxCount);
      markRange(cyls, ps.firstCyl, ps.cylCount);
      markRange(meshes, ps.firstMesh, ps.meshCount);
    }
    listUnmarked(boxes, k.boxes);
    listUnmarked(cyls, k.cyls);
    listUnmarked(meshes, k.meshes);
    k.ready = true;
  }
  const Cell::LooseShapes& kept_;
  bool active_;
};

// The hits of one staticLine query, taken according to its mode.
class LineRecord {
 public:
  explicit LineRecord(uint32_t flags)
      : nearest_(flags & Collision::kLineNearest), firstOnly_(!nearest_ && (flags & Collision::kLineFirst)) {}

  // Offers a hit (box null for a cylinder or triangle); true when it ends
  // the query.
  bool offer(const V3& point, const V3& normal, int32_t t, const Box* box) {
    if (nearest_) {
      if (t >= best_) return false;
      best_ = t;
    }
    hit_ = Collision::LineHit{point, normal, t, box ? *box : Box{}, uint8_t(box ? 1 : 0)};
    recorded_ = true;
    return firstOnly_;
  }

  bool nearest() const { return nearest_; }
  bool recorded() const { return recorded_; }

  bool report(bool found, Collision::LineHit* out) const {
    if (out) *out = found ? hit_ : Collision::LineHit{};
    return found;
  }

 private:
  bool nearest_, firstOnly_;
  bool recorded_ = false;
  int32_t best_ = kNoT;
  Collision::LineHit hit_{};
};

enum class CellOutcome { Continue, FirstHit, NoBoxInCell };

// Where a segment whose ends lie on both sides of height 0 crosses it.
void zeroCrossing(const V3& a, const V3& b, int32_t& x, int32_t& y) {
  const int64_t f = int64_t(a[2]) * -4096 / sub32(b[2], a[2]);
  x = add32(a[0], int32_t((int64_t(sub32(b[0], a[0])) * f) >> 12));
  y = add32(a[1], int32_t((f * sub32(b[1], a[1])) >> 12));
}

// The made-up ground box where a segment crosses height 0 (a height of
// exactly 0 counts as above), looked up the first time a cell asks for it;
// null when the segment does not cross or there is no solid ground there.
class GroundCrossing {
 public:
  GroundCrossing(Collision& world, const V3& a, const V3& b, bool wanted)
      : world_(world), a_(a), b_(b), crosses_(wanted && ((a[2] >= 0) != (b[2] >= 0))) {}

  const Box* box() {
    if (!crosses_ || looked_) return found_;
    looked_ = true;
    int32_t x, y;
    zeroCrossing(a_, b_, x, y);
    Collision::GroundHit g;
    box_ = world_.madeUpGround(x, y, kLineGroundProbe, &g);
    if (g.status == 0) found_ = &box_;
    return found_;
  }

 private:
  Collision& world_;
  const V3& a_;
  const V3& b_;
  bool crosses_;
  bool looked_ = false;
  Box box_;
  const Box* found_ = nullptr;
};

bool cellHasBlockingBox(const Cell& c, const V3& a, const V3& b) {
  for (const Box& box : c.boxes) {
    V3 p, n;
    int32_t t;
    if (!(box.flags & Collision::kBoxSkipSome) && Collision::sweptVertVBox(a, b, box, p, n, t)) return true;
  }
  return false;
}

CellOutcome lineInCell(const Cell& c, const V3& a, const V3& b, uint32_t flags, GroundCrossing& crossing,
                       LineRecord& record) {
  V3 p, n;
  int32_t t;
  if (flags & Collision::kLineBoxes) {
    if ((flags & Collision::kLineNeedsBox) && !cellHasBlockingBox(c, a, b)) return CellOutcome::NoBoxInCell;
    for (const Box& box : c.boxes) {
      if ((flags & Collision::kLineSkipFlagged) && (box.flags & Collision::kBoxSkipLine)) continue;
      if (Collision::sweptVertVBox(a, b, box, p, n, t) && record.offer(p, n, t, &box)) return CellOutcome::FirstHit;
    }
  }
  const Box* ground = crossing.box();
  if (ground && Collision::sweptVertVBox(a, b, *ground, p, n, t) && record.offer(p, n, t, ground))
    return CellOutcome::FirstHit;
  if (flags & Collision::kLineCyls) {
    for (const Collision::Cyl& cyl : c.cyls) {
      if (sweptVertVCylinder(a, b, cyl, p, n, t) && record.offer(p, n, t, nullptr)) return CellOutcome::FirstHit;
    }
  }
  if (flags & Collision::kLineTris) {
    for (const Collision::Mesh& mesh : c.meshes) {
      for (const Collision::Tri& tri : mesh.tris) {
        if (!triIndicesValid(tri, mesh.points.size())) continue;
        if (Collision::sweptVertVTri(a, b, {&tri, mesh.points.data()}, p, n, t) && record.offer(p, n, t, nullptr))
          return CellOutcome::FirstHit;
      }
    }
  }
  return CellOutcome::Continue;
}

}  // namespace

void cellsNearSegment(const V3& a, const V3& b, std::vector<std::pair<int, int>>& list) {
  const SegmentCells cells(a, b);
  list.clear();
  for (int cx = cells.cx0; cx <= cells.cx1; ++cx) {
    for (int cy = cells.cy0; cy <= cells.cy1; ++cy) {
      if (cells.near(cx, cy)) list.emplace_back(cx, cy);
    }
  }
}

Box Collision::madeUpGround(int32_t x, int32_t y, int32_t probeZ, GroundHit* found) {
  const GroundHit g = ground(float(x) / 4096.0f, float(y) / 4096.0f, float(probeZ) / 4096.0f);
  if (found) *found = g;
  Box box;
  box.x = x;
  box.y = y;
  box.z = sub32(int32_t(std::lroundf(4096.0f * g.height)), kGroundHalfHeight);
  box.hx = box.hy = kGroundHalfExtent;
  box.hz = kGroundHalfHeight;
  box.flags = kBoxGround;
  return box;
}

bool Collision::staticLine(const V3& a, const V3& b, uint32_t flags, LineHit* hit) {
  const SegmentCells cells(a, b);
  LineRecord record(flags);
  GroundCrossing ground(*this, a, b, flags & kLineGround);

  for (int cx = cells.lastColumn(); cx >= cells.firstColumn(); --cx) {
    for (int cy = cells.lastRow(); cy >= cells.firstRow(); --cy) {
      if (!cells.near(cx, cy)) continue;
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      switch (lineInCell(*c, a, b, flags, ground, record)) {
        case CellOutcome::FirstHit:
          return record.report(true, hit);
        case CellOutcome::NoBoxInCell:
          return record.report(!record.nearest() && record.recorded(), hit);
        case CellOutcome::Continue:
          break;
      }
    }
  }
  return record.report(record.recorded(), hit);
}

bool Collision::lineHitsBoxes(const V3& a, const V3& b, bool skipFlagged) {
  const SegmentCells cells(a, b);
  for (int cx = cells.firstColumn(); cx <= cells.lastColumn(); ++cx) {
    for (int cy = cells.firstRow(); cy <= cells.lastRow(); ++cy) {
      if (!cells.near(cx, cy)) continue;
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      for (const Box& box : c->boxes) {
        if (skipFlagged && (box.flags & kBoxSkipSome)) continue;
        const BoxFrame frame(box);
        V3 p;
        int32_t t;
        if (rayVAABB(frame.toLocal(a), frame.toLocal(b), boxAabb(box), p, t)) return true;
      }
    }
  }
  return false;
}

void Collision::candidates(const V3& p, int32_t r, bool withGround, Candidates& out, bool withLooseProps) {
  out.boxes.clear();
  out.cyls.clear();
  out.tris.clear();
  const CellBlock block(p, r);
  for (int cx = block.cx0; cx <= block.cx1; ++cx) {
    for (int cy = block.cy0; cy <= block.cy1; ++cy) {
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      const LoosePropFilter loose(*c, !withLooseProps);
      // Room for every box of the cell and the ground box after them.
      makeRoom(out.boxes, out.boxes.size() + c->boxes.size() + 1);
      loose.boxes(*c, [&](size_t i) {
        if (boxNear(p, r, c->boxes[i])) out.boxes.push_back(&c->boxes[i]);
      });
      loose.cyls(*c, [&](size_t i) {
        if (cylNear(p, r, c->cyls[i])) out.cyls.push_back(&c->cyls[i]);
      });
      loose.meshes(*c, [&](size_t i) {
        const Mesh& mesh = c->meshes[i];
        if (!rectHolds(mesh, p, r)) return;
        for (const Tri& tri : mesh.tris) {
          if (triIndicesValid(tri, mesh.points.size()) && triNear(p, r, tri))
            out.tris.push_back({&tri, mesh.points.data()});
        }
      });
    }
  }
  if (withGround) {
    out.ground = madeUpGround(p[0], p[1], p[2]);
    out.boxes.push_back(&out.ground);
  }
}

bool Collision::sweptSphereHitsBoxes(const V3& a, const V3& b, int32_t r, V3& contact, V3& normal) {
  const V3 d = sub(b, a);
  const __int128 len2 = sumSquares(d[0], d[1], d[2]);
  const int64_t reach = int64_t(r) + (len2 < 1 ? 0 : int64_t(std::sqrt(double(len2))));
  int32_t best = kNoT;
  auto sweep = [&](const Box& box) {
    V3 c;
    int32_t t;
    if (sweptSphereVBox(a, b, r, box, c, t) && t < best) {
      best = t;
      contact = c;
    }
  };
  const CellBlock block(a, reach);
  for (int cx = block.cx0; cx <= block.cx1; ++cx) {
    for (int cy = block.cy0; cy <= block.cy1; ++cy) {
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      for (const Box& box : c->boxes) {
        if (boxNear(a, reach, box)) sweep(box);
      }
    }
  }
  sweep(madeUpGround(a[0], a[1], a[2]));
  if (best == kNoT) return false;
  normal = unitAddHalfDoubleSum4096F(sub(along(a, d, best), contact));
  return true;
}

bool Collision::meshNear(const V3& p, int32_t dist) {
  int cx, cy;
  cellOfPos(p[0], p[1], cx, cy);
  const Cell* c = cell(cx, cy);
  if (!c) return false;
  for (const Mesh& mesh : c->meshes) {
    if (rectHolds(mesh, p, dist)) return true;
  }
  return false;
}

// ---- Pushing a vertical body out of walls ----

namespace {

constexpr int32_t kSteepNz = 2896;       // |nz| at most this: steeper than about 45 degrees
constexpr int32_t kStepClearance = 2048; // the upper probe sits half a unit above the body's radius

// Moves pos by dir (4.12) times dist; true when it changed.
bool moveBy(V3& pos, const V3& dir, int64_t dist) {
  const int32_t mx = int32_t((int64_t(dir[0]) * dist) >> 12), my = int32_t((int64_t(dir[1]) * dist) >> 12);
  pos[0] = add32(pos[0], mx);
  pos[1] = add32(pos[1], my);
  return mx != 0 || my != 0;
}

// Out of a box's rectangle (in its frame): from outside along the line to
// the nearest point of the rectangle, from inside through the nearer side.
bool pushOutOfBox(V3& pos, int32_t r, int32_t h, const Box& box) {
  if (!overlapsVertically(pos[2], h, box)) return false;
  const BoxFrame frame(box);
  const V3 lp = frame.toLocal(pos);
  const int32_t qx = int32_t(clampTo(lp[0], sub32(box.x, box.hx), add32(box.x, box.hx)));
  const int32_t qy = int32_t(clampTo(lp[1], sub32(box.y, box.hy), add32(box.y, box.hy)));
  const int64_t u = sub32(lp[0], qx), v = sub32(lp[1], qy);
  const int64_t w = u * u + v * v;
  V3 dir{0, 0, 0};
  int64_t dist;
  if (w > 0) {
    if (w >= int64_t(r) * r) return false;
    const double e = std::sqrt(double(w));
    dir[0] = int32_t(4096.0 * double(u) / e);
    dir[1] = int32_t(4096.0 * double(v) / e);
    dist = r - int64_t(e);
  } else {
    const int64_t gx = box.hx - std::abs(int64_t(box.x) - lp[0]);
    const int64_t gy = box.hy - std::abs(int64_t(box.y) - lp[1]);
    if (gx < gy) {
      dir[0] = lp[0] < box.x ? -4096 : 4096;
      dist = r + gx;
    } else {
      dir[1] = lp[1] < box.y ? -4096 : 4096;
      dist = r + gy;
    }
  }
  return moveBy(pos, frame.normalToWorld(dir), dist);
}

// Onto the circle of radius (cylinder radius + r) around the axis, along the
// current direction from the axis (+x from the axis itself).
bool pushOutOfCyl(V3& pos, int32_t r, int32_t h, const Collision::Cyl& cyl) {
  if (!(pos[2] < int64_t(cyl.z) + cyl.height && cyl.z < int64_t(pos[2]) + h)) return false;
  const int32_t dx = sub32(pos[0], cyl.x), dy = sub32(pos[1], cyl.y);
  const __int128 d2 = sumSquares(dx, dy);
  const int64_t reach = int64_t(cyl.radius) + r;
  if (d2 >= square(reach)) return false;
  int32_t x, y;
  if (d2 < 1) {
    x = add32(cyl.x, int32_t(reach));
    y = cyl.y;
  } else {
    const double dist = std::sqrt(double(d2));
    x = add32(cyl.x, int32_t(int64_t(double(dx) * double(reach) / dist)));
    y = add32(cyl.y, int32_t(int64_t(double(dy) * double(reach) / dist)));
  }
  const bool moved = x != pos[0] || y != pos[1];
  pos[0] = x;
  pos[1] = y;
  return moved;
}

// Horizontally off a steep triangle that the body's upper or lower probe
// sphere reaches through its face.
bool pushOutOfTri(V3& pos, int32_t r, int32_t h, const Collision::TriRef& tr) {
  const Collision::Tri& tri = *tr.tri;
  const int32_t nx = tri.normal[0], ny = tri.normal[1], nz = tri.normal[2];
  if (std::abs(nz) > kSteepNz || (nx == 0 && ny == 0)) return false;
  const V3 n = triNormal(tri);
  for (const int32_t qz : {add32(pos[2], add32(r, kStepClearance)), sub32(add32(pos[2], h), r)}) {
    const V3 probe{pos[0], pos[1], qz};
    const int64_t s =
        dot(n, sub(probe, {tri.centroid[0], tri.centroid[1], tri.centroid[2]})) >> 12;
    if (std::abs(s) >= r) continue;
    V3 foot;
    for (int i = 0; i < 3; ++i) foot[i] = sub32(probe[i], int32_t((int64_t(n[i]) * s) >> 12));
    if (firstEdgeOutside(tr, foot) >= 0) continue;
    const double len = std::sqrt(double(nx) * nx + double(ny) * ny);
    const double push = double(s < 0 ? -int64_t(r) - s : int64_t(r) - s);
    const int32_t mx = int32_t(nx / len * push), my = int32_t(ny / len * push);
    pos[0] = add32(pos[0], mx);
    pos[1] = add32(pos[1], my);
    return mx != 0 || my != 0;
  }
  return false;
}

}  // namespace

bool Collision::pushOut(float& x, float& y, float z, float r, float h) {
  V3 pos{int32_t(std::lroundf(4096.0f * x)), int32_t(std::lroundf(4096.0f * y)), int32_t(std::lroundf(4096.0f * z))};
  const int32_t radius = int32_t(std::lroundf(4096.0f * r)), height = int32_t(std::lroundf(4096.0f * h));
  int cx0, cy0, cx1, cy1;
  cellOfPos(sub32(pos[0], radius), sub32(pos[1], radius), cx0, cy0);
  cellOfPos(add32(pos[0], radius), add32(pos[1], radius), cx1, cy1);
  bool moved = false;
  // Cells outside the grid never exist: the loops stay inside it.
  for (int cx = std::max(cx0, 0); cx <= std::min(cx1, kColumns - 1); ++cx) {
    for (int cy = std::max(cy0, 0); cy <= std::min(cy1, kRows - 1); ++cy) {
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      for (const Box& box : c->boxes) moved |= pushOutOfBox(pos, radius, height, box);
      for (const Cyl& cyl : c->cyls) moved |= pushOutOfCyl(pos, radius, height, cyl);
      for (const Mesh& mesh : c->meshes) {
        if (!rectHolds(mesh, pos, radius)) continue;
        for (const Tri& tri : mesh.tris) {
          if (triIndicesValid(tri, mesh.points.size()))
            moved |= pushOutOfTri(pos, radius, height, {&tri, mesh.points.data()});
        }
      }
    }
  }
  x = float(pos[0]) / 4096.0f;
  y = float(pos[1]) / 4096.0f;
  return moved;
}
