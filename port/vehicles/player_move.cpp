// The walking body against the collision world: a sphere that sweeps along
// its velocity and slides along what it hits, gravity, standing on the
// ground, swimming and climbing out of water, and pushes from moving
// objects. The player gets one more sliding pass, a ground probe, a push out
// of overlaps and a short forgiveness when it leaves the ground.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vehicles/player.h"
#include "base/fixedpoint.h"

namespace {

using fixedpoint::add32;
using fixedpoint::sub32;
using fixedpoint::tickMove;
using V3 = Collision::V3;

constexpr int32_t kRadius = 3583;       // the body sphere, its centre this far above the feet
constexpr int32_t kGravity = 7888;      // subtracted from vz per tick
constexpr int32_t kStepHeight = 2456;   // feet this close above the ground stand on it
constexpr int32_t kMinLastMove = 40;    // the last pass always moves this fraction (4.12)
constexpr int32_t kWallNormalZ = 1854;   // contacts with |n.z| up to this are walls
constexpr int32_t kLandNormalZ = 2867;   // contacts with n.z above this are floors (below ~45 degrees)
constexpr int32_t kProbeDepth = 6144;    // the player's ground probe reaches 1.5 units down
constexpr int32_t kProbeNormalZ = 2866;  // the probe's floors have n.z above this
constexpr int32_t kHoverSpeed = 4095;
constexpr uint8_t kHoverTicksToLand = 10;

bool hasData(const Collision* collision) { return collision && !collision->data.empty(); }

int32_t toFixed(float units) { return static_cast<int32_t>(std::lroundf(4096.0f * units)); }

float toUnits(int64_t v) { return static_cast<float>(v) / 4096.0f; }

// The 4.12 unit vector from a contact point toward the sphere's centre.
void contactNormal(const V3& centre, const V3& point, int32_t n[3]) {
  const int64_t d[3] = {int64_t{centre[0]} - point[0], int64_t{centre[1]} - point[1],
                        int64_t{centre[2]} - point[2]};
  fixedpoint::unitDivRound4096F(d, n);
}

// The contacts of a sweep that share the smallest fraction of the way.
struct EarliestContacts {
  int32_t t = 0;
  std::vector<V3> points;

  void offer(int32_t hitT, const V3& point) {
    if (points.empty() || hitT < t) {
      t = hitT;
      points.assign(1, point);
    } else if (hitT == t) {
      points.push_back(point);
    }
  }
};

enum class ShapeOrder { BoxesCylindersTriangles, BoxesTrianglesCylinders };

void sweepCandidates(const Collision::Candidates& shapes, const V3& from, const V3& to, ShapeOrder order,
                     EarliestContacts& hits) {
  hits.t = 0;
  hits.points.clear();
  V3 contact{}, normal{};
  int32_t t = 0;
  auto boxes = [&] {
    for (const Collision::Box* box : shapes.boxes) {
      if (Collision::sweptSphereVBox(from, to, kRadius, *box, contact, t)) hits.offer(t, contact);
    }
  };
  auto cylinders = [&] {
    for (const Collision::Cyl* cyl : shapes.cyls) {
      if (Collision::sweptSphereVCylinder(from, to, kRadius, *cyl, contact, normal, t)) hits.offer(t, contact);
    }
  };
  auto triangles = [&] {
    for (const Collision::TriRef& tri : shapes.tris) {
      if (Collision::sweptSphereVTri(from, to, kRadius, tri, contact, normal, t)) hits.offer(t, contact);
    }
  };
  boxes();
  if (order == ShapeOrder::BoxesCylindersTriangles) {
    cylinders();
    triangles();
  } else {
    triangles();
    cylinders();
  }
}

// Storage that the sphere's sweep keeps between calls, so that a step
// allocates nothing once it has grown.
struct SweepScratch {
  Collision::Candidates shapes;
  EarliestContacts hits;
  std::vector<uint32_t> roofsNear;
};

SweepScratch& sweepScratch() {
  thread_local SweepScratch scratch;
  return scratch;
}

Collision::Candidates& blockedScratch() {
  thread_local Collision::Candidates shapes;
  return shapes;
}

// x² + y² + z², exact for any 32-bit components.
__int128 lengthSquared(int64_t x, int64_t y, int64_t z) {
  return __int128(x * x) + __int128(y * y) + __int128(z * z);
}

double length(int64_t x, int64_t y, int64_t z) { return std::sqrt(static_cast<double>(lengthSquared(x, y, z))); }

// Roof boxes near the sphere go to the front of the candidate boxes, up to
// 64 boxes in all. A roof is near when within the reach and its extent;
// with the list's filing only the roofs filed within the reach and the
// largest sum of half extents along x and y are tried, in the same order.
void addRoofs(const std::vector<Collision::Box>& roofs, uint64_t stamp, const V3& centre, int32_t reach,
              Collision::Candidates& shapes) {
  const auto offer = [&](const Collision::Box& roof) {
    const int64_t extent = static_cast<int64_t>(length(roof.hx, roof.hy, roof.hz));
    const __int128 limit = reach + extent;
    const __int128 distSq = lengthSquared(int64_t{roof.x} - centre[0], int64_t{roof.y} - centre[1],
                                         int64_t{roof.z} - centre[2]);
    if (distSq <= limit * limit) shapes.boxes.insert(shapes.boxes.begin(), &roof);
  };
  const RoofIndex* index = RoofIndex::latest(stamp);
  if (!index || index->grid.size() != roofs.size()) {
    for (const Collision::Box& roof : roofs) {
      if (shapes.boxes.size() > 63) break;
      offer(roof);
    }
    return;
  }
  std::vector<uint32_t>& near = sweepScratch().roofsNear;
  index->grid.near(centre[0], centre[1], int64_t{reach} + index->maxBound, near);
  for (uint32_t i : near) {
    if (shapes.boxes.size() > 63) break;
    offer(roofs[i]);
  }
}

bool anyBoxOverlaps(const Collision::Candidates& shapes, const V3& centre, int32_t radius) {
  V3 closest{}, normal{};
  int32_t depth = 0;
  for (const Collision::Box* box : shapes.boxes) {
    if (Collision::sphereVBox(centre, radius, *box, closest, normal, depth)) return true;
  }
  return false;
}

// The end of every move with collision data: a ghost does not fall, and the
// player keeps its footing for a tick after leaving the ground and is set
// down after hovering.
void finishMove(Player& body) {
  if (body.ghost) body.vel[2] = 0;
  if (!body.isPlayer || body.reaction >= 0) {
    body.airTicks = body.hoverTicks = 0;
    return;
  }
  if (body.onGround || body.swimming) {
    body.airTicks = body.hoverTicks = 0;
    return;
  }
  const uint8_t wasAir = body.airTicks++;
  if (wasAir == 0) {
    body.vel[2] = body.vel[2] == -kGravity ? -40 : add32(body.vel[2], kGravity);
    body.onGround = 1;
    body.hoverTicks = 0;
  } else if (static_cast<uint32_t>(body.vel[2]) + uint32_t{kHoverSpeed} <= uint32_t{2 * kHoverSpeed}) {
    if (body.hoverTicks < kHoverTicksToLand) ++body.hoverTicks;
    if (body.hoverTicks == kHoverTicksToLand) body.onGround = 1;
  } else {
    body.hoverTicks = 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The move of a tick

void Player::advance(Collision* collision, bool keepOutOfWater) {
  const int32_t before[3] = {pos[0], pos[1], pos[2]};
  splashed = 0;
  canSwim = !keepOutOfWater;
  integrate(collision);
  blockedByWater = 0;
  if (!keepOutOfWater || reaction >= 0 || !hasData(collision)) return;
  const Collision::GroundHit g = collision->ground(toUnits(pos[0]), toUnits(pos[1]), toUnits(pos[2]) + 0.01f);
  if (g.status == 2 && int64_t{pos[2]} - toFixed(g.height) <= kStepHeight) {
    // A pedestrian does not walk into water: it stays where it was.
    std::copy(before, before + 3, pos);
    vel[0] = vel[1] = vel[2] = 0;
    onGround = 1;
    blockedByWater = 1;
  }
}

void Player::advance(Collision* collision, bool keepOutOfWater, const std::vector<Collision::Box>& roofList) {
  sharedRoofs = &roofList;
  advance(collision, keepOutOfWater);
  sharedRoofs = nullptr;
}

void Player::integrate(Collision* collision) {
  const int32_t vz0 = vel[2];
  if (!hasData(collision)) {
    for (int i = 0; i < 3; ++i) pos[i] = add32(pos[i], tickMove(vel[i]));
    if (vz0 != 0 || !onGround) vel[2] = sub32(vz0, kGravity);
    return;
  }

  const int32_t step = tickMove(static_cast<int64_t>(length(vel[0], vel[1], vel[2])));

  // Inside the free sphere a level move needs no collision query.
  const int64_t fromFreeCentre = static_cast<int64_t>(length(
      int64_t{pos[0]} - freeCentre[0], int64_t{pos[1]} - freeCentre[1], int64_t{pos[2]} - freeCentre[2]));
  if (vz0 == 0 && freeRadius > fromFreeCentre + step) {
    pos[0] = add32(pos[0], tickMove(vel[0]));
    pos[1] = add32(pos[1], tickMove(vel[1]));
    if (!onGround && !swimming) vel[2] = -kGravity;
    finishMove(*this);
    return;
  }

  const int32_t zBefore = pos[2];
  wasSwimming = swimming;
  bool landed = false;
  bool touched = false;
  if (swimming) climbAhead();
  if (ghost) {
    for (int i = 0; i < 3; ++i) pos[i] = add32(pos[i], tickMove(vel[i]));
  } else {
    constrainByCollision(collision, step, landed, touched);
  }

  bool gravityApplied = false;
  if (vz0 != 0 && !swimming) {
    vel[2] = sub32(vel[2], kGravity);
    gravityApplied = true;
  }
  // Resting on something: the fall was stopped where it began.
  if (vz0 < 0 && touched && std::abs(int64_t{zBefore} - pos[2]) <= 39) landed = true;

  const Collision::GroundHit g =
      collision->ground(toUnits(pos[0]), toUnits(pos[1]), toUnits(int64_t{pos[2]} + 40));
  const int64_t groundZ = toFixed(g.height);
  groundNormal[0] = static_cast<int16_t>(toFixed(g.nx));
  groundNormal[1] = static_cast<int16_t>(toFixed(g.ny));
  groundNormal[2] = static_cast<int16_t>(toFixed(g.nz));
  const bool water = g.status == 2;
  const int64_t aboveGround = int64_t{pos[2]} - groundZ;

  if (canSwim && water && aboveGround <= kStepHeight) {
    if (!swimming && vz0 < -65535) {  // falling in faster than 16 units/s
      splashed = 1;
      vel[2] = 0;
    }
    swimming = 1;
    onGround = 0;
    climbOut(collision);
    finishMove(*this);
    return;
  }
  if (landed && !water) {
    swimming = 0;
    onGround = 1;
    finishMove(*this);
    return;
  }
  swimming = 0;
  if (aboveGround <= kStepHeight) {
    onGround = 1;
  } else {
    if (!gravityApplied) vel[2] = sub32(vel[2], kGravity);
    onGround = 0;
  }
  finishMove(*this);
}

// ---------------------------------------------------------------------------
// The sphere sweep

void Player::constrainByCollision(Collision* collision, int step, bool& landed, bool& touched) {
  landed = touched = false;
  const int32_t vz = vel[2];
  V3 ctr = {pos[0], pos[1], pos[2] + kRadius};
  const int32_t reach = 4 * step + 9767;

  SweepScratch& scratch = sweepScratch();
  Collision::Candidates& shapes = scratch.shapes;
  EarliestContacts& hits = scratch.hits;
  collision->candidates(ctr, reach, vz != 0, shapes, true);
  addRoofs(sharedRoofs ? *sharedRoofs : roofs, roofStamp, ctr, reach, shapes);
  // Every shape may be touched at once: room for as many as the candidate
  // lists hold room for, taken as soon as they grow (even when nothing is
  // near), so that this grows only when they do.
  hits.points.reserve(shapes.boxes.capacity() + shapes.cyls.capacity() + shapes.tris.capacity());

  if (shapes.cyls.empty() && shapes.tris.empty() && vz == 0 && !anyBoxOverlaps(shapes, ctr, reach)) {
    // Nothing near: remember the free space and move straight.
    freeRadius = 4 * step + 6184;
    std::copy(pos, pos + 3, freeCentre);
    for (int i = 0; i < 3; ++i) pos[i] = add32(pos[i], tickMove(vel[i]));
    return;
  }
  freeCentre[0] = freeCentre[1] = freeCentre[2] = 0;

  int64_t m[3] = {tickMove(vel[0]), tickMove(vel[1]), tickMove(vel[2])};
  int64_t f = 4096;
  const int passes = isPlayer ? 3 : 2;
  for (int pass = 0; pass < passes; ++pass) {
    V3 end;
    for (int i = 0; i < 3; ++i) end[i] = static_cast<int32_t>(ctr[i] + ((f * m[i]) >> 12));
    sweepCandidates(shapes, ctr, end, ShapeOrder::BoxesCylindersTriangles, hits);
    if (hits.points.empty()) {
      ctr = end;
      break;
    }
    int64_t t = hits.t;
    if (pass == passes - 1 && t < kMinLastMove) t = kMinLastMove;
    for (int i = 0; i < 3; ++i) ctr[i] = static_cast<int32_t>(ctr[i] + ((t * (int64_t{end[i]} - ctr[i])) >> 12));
    for (const V3& p : hits.points) {
      int32_t n[3];
      contactNormal(ctr, p, n);
      touched = true;
      if (std::abs(n[2]) <= kWallNormalZ) {
        const int64_t flat[3] = {n[0], n[1], 0};
        fixedpoint::unitDivRound4096F(flat, n);
      } else if (n[2] > kLandNormalZ) {
        landed = true;
      }
      const int64_t d = m[0] * n[0] + m[1] * n[1] + m[2] * n[2];
      for (int i = 0; i < 3; ++i) m[i] += (int64_t{n[i]} * 5) >> 9;
      if (d < 0) {
        const int64_t k = ((d >> 12) * 4136) >> 12;
        for (int i = 0; i < 3; ++i) m[i] -= (n[i] * k) >> 12;
      }
    }
    f -= (f * hits.t) >> 12;
  }

  if (isPlayer && vz != 0) {
    // Keep the player on descending ground: look 1.5 units down.
    const V3 below = {ctr[0], ctr[1], ctr[2] - kProbeDepth};
    EarliestContacts& ground = hits;
    sweepCandidates(shapes, ctr, below, ShapeOrder::BoxesTrianglesCylinders, ground);
    if (!ground.points.empty()) {
      const int64_t drop = (int64_t{ground.t} * -kProbeDepth) >> 12;
      const V3 atContact = {ctr[0], ctr[1], static_cast<int32_t>(ctr[2] + drop)};
      bool floor = true;
      for (const V3& p : ground.points) {
        int32_t n[3];
        contactNormal(atContact, p, n);
        floor = floor && n[2] > kProbeNormalZ;
      }
      if (floor) {
        m[2] = (drop * 136) >> 12;
        landed = touched = true;
      }
    }
  }

  if (isPlayer) {
    // A gentle push out of whatever the sphere overlaps.
    V3 closest{}, normal{};
    int32_t depth = 0;
    auto push = [&] {
      const int64_t k = (int64_t{depth} * 819) >> 12;
      for (int i = 0; i < 3; ++i) m[i] += (normal[i] * k) >> 12;
    };
    for (const Collision::Box* box : shapes.boxes) {
      if (Collision::sphereVBox(ctr, kRadius, *box, closest, normal, depth)) push();
    }
    for (const Collision::TriRef& tri : shapes.tris) {
      if (Collision::sphereVTri(ctr, kRadius, tri, closest, normal, depth)) push();
    }
  }

  for (int i = 0; i < 3; ++i) vel[i] = static_cast<int32_t>(m[i] * 30);
  pos[0] = ctr[0];
  pos[1] = ctr[1];
  pos[2] = ctr[2] - kRadius;
}

// ---------------------------------------------------------------------------
// Water

void Player::climbAhead() {
  const int64_t v[3] = {vel[0], vel[1], vel[2]};
  int32_t u[3] = {vel[0], vel[1], vel[2]};
  if (lengthSquared(v[0], v[1], v[2]) > 1600) fixedpoint::unitDivRound4096F(v, u);
  for (int i = 0; i < 3; ++i) climbPoint[i] = pos[i] + tickMove(vel[i]) + ((int64_t{u[i]} * kRadius) >> 12);
}

void Player::climbOut(Collision* collision) {
  int32_t probes[2][3];
  int count = 0;
  if (wasSwimming) std::copy(climbPoint, climbPoint + 3, probes[count++]);
  std::copy(pos, pos + 3, probes[count++]);
  for (int k = 0; k < count; ++k) {
    const int32_t* q = probes[k];
    const Collision::GroundHit g = collision->ground(toUnits(q[0]), toUnits(q[1]), toUnits(int64_t{q[2]} + 6144));
    const int32_t h = toFixed(g.height);
    if (std::abs(int64_t{h} - q[2]) > 6143 || toFixed(g.nz) <= 4056 || g.status == 2) continue;
    vel[0] = q[0] - pos[0];
    vel[1] = q[1] - pos[1];
    vel[2] = h + 40 - pos[2];
    const int centre[3] = {q[0], q[1], h + kRadius + 40};
    if (sphereBlocked(collision, centre, kRadius)) continue;
    pos[0] = q[0];
    pos[1] = q[1];
    pos[2] = h + 40;
    vel[2] = 0;
    onGround = 1;
    return;
  }
}

bool Player::sphereBlocked(Collision* collision, const int* centre, int radius) {
  const V3 c = {centre[0], centre[1], centre[2]};
  Collision::Candidates& shapes = blockedScratch();
  collision->candidates(c, radius, false, shapes, true);
  if (anyBoxOverlaps(shapes, c, radius)) return true;
  V3 closest{}, normal{};
  int32_t depth = 0;
  for (const Collision::TriRef& tri : shapes.tris) {
    if (Collision::sphereVTri(c, radius, tri, closest, normal, depth)) return true;
  }
  for (const Collision::Cyl* cyl : shapes.cyls) {
    if (Collision::sphereVCylinder(c, radius, *cyl)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Moving objects

void Player::dynamicContact(const int* normal, const int* otherVelocity, int push) {
  int64_t r = 0;
  for (int i = 0; i < 3; ++i) r += int64_t{normal[i]} * (int64_t{vel[i]} - otherVelocity[i]);
  r >>= 12;
  if (r >= 0) return;
  const int64_t k = (r * 4136) >> 12;
  for (int i = 0; i < 3; ++i) {
    vel[i] = static_cast<int32_t>(vel[i] + ((int64_t{normal[i]} * push) >> 12) - ((normal[i] * k) >> 12));
  }
  freeRadius = 0;
}

void Player::placeOnGround(Collision* collision) {
  if (!hasData(collision)) return;
  const Collision::GroundHit hit = collision->ground(toUnits(pos[0]), toUnits(pos[1]), toUnits(pos[2]) + 100.0f);
  pos[2] = toFixed(hit.height);
  vel[2] = 0;
  onGround = 1;
}

// ---------------------------------------------------------------------------
// The roofs' filing

namespace {

const RoofIndex* g_latestRoofs = nullptr;

}  // namespace

RoofIndex::~RoofIndex() {
  if (g_latestRoofs == this) g_latestRoofs = nullptr;
}

void RoofIndex::file(const std::vector<Collision::Box>& roofs) {
  static uint64_t stamps = 0;
  x.clear();
  y.clear();
  maxBound = 0;
  for (const Collision::Box& roof : roofs) {
    x.push_back(roof.x);
    y.push_back(roof.y);
    const int64_t bound = std::abs(int64_t{roof.hx}) + std::abs(int64_t{roof.hy}) + std::abs(int64_t{roof.hz});
    maxBound = std::max(maxBound, bound);
  }
  constexpr int kCellShift = 15;  // 8 units
  grid.build(x, y, kCellShift);
  stamp = ++stamps;
  g_latestRoofs = this;
}

const RoofIndex* RoofIndex::latest(uint64_t stamp) {
  return stamp != 0 && g_latestRoofs && g_latestRoofs->stamp == stamp ? g_latestRoofs : nullptr;
}
