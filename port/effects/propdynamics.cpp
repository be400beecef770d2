// The per-tick life of the loose props: contacts between them, knocking
// neighbours loose, the return to the static set, topples, settling and
// gravity; the vehicles' sweep; and drawing with frame interpolation.
#include "effects/propdynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "vehicles/vehicle.h"
#include "world/worldrenderer.h"

namespace {

// 250 units, squared, in 20.12.
constexpr int64_t kReturnDistance2 = 1048576000000;
bool hasExtent(const RigidBody& body) {
  return body.halfExtents[0] != 0 || body.halfExtents[1] != 0 || body.halfExtents[2] != 0;
}

void stopTrail(GarbageEmitter* e) {
  e->continuous = false;
  e->finished = 1;
}

// One column of a 4x4 matrix: its length.
float columnLength(const float* m, int c) {
  return std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
}

void normaliseColumn(float* m, int c) {
  const float len = columnLength(m, c);
  if (len > 0.000001f)
    for (int i = 0; i < 3; ++i) m[4 * c + i] /= len;
}

}  // namespace

// From the pose at the start of the tick (p) towards the current one (c):
// the translation and the local y and z axes are lerped and made
// orthonormal again, x is their cross product, and the axes keep the
// current lengths.
void PropDynamics::interpolatedMatrix(const float* p, const float* c, float t, float* out) {
  for (int i = 0; i < 16; ++i) out[i] = c[i];
  for (int i = 4; i < 7; ++i) out[i] = p[i] + (c[i] - p[i]) * t;
  for (int i = 8; i < 11; ++i) out[i] = p[i] + (c[i] - p[i]) * t;
  for (int i = 12; i < 15; ++i) out[i] = p[i] + (c[i] - p[i]) * t;
  normaliseColumn(out, 1);
  const float dot = out[8] * out[4] + out[9] * out[5] + out[10] * out[6];
  for (int i = 0; i < 3; ++i) out[8 + i] -= dot * out[4 + i];
  normaliseColumn(out, 2);
  out[0] = out[5] * out[10] - out[6] * out[9];
  out[1] = out[6] * out[8] - out[4] * out[10];
  out[2] = out[4] * out[9] - out[5] * out[8];
  for (int col = 0; col < 3; ++col) {
    const float scale = columnLength(c, col);
    for (int i = 0; i < 3; ++i) out[4 * col + i] *= scale;
  }
}

namespace {

// The cell's props filed by place, the first time a sweep meets the cell.
const NeighbourGrid& propGrid(const Game& game, const Collision::Cell& c, float& maxRadius) {
  Collision::Cell::PropGrid& g = c.propGrid;
  if (!g.ready) {
    std::vector<int32_t> x, y;
    g.maxRadius = 0;
    for (const Collision::Prop& prop : c.props) {
      x.push_back(prop.x);
      y.push_back(prop.y);
      float radius = 0.0f, height = 0.0f;
      game.props.footprint(prop.type, &radius, &height);
      g.maxRadius = std::max(g.maxRadius, radius);
    }
    constexpr int kCellShift = 14;  // 4 units
    g.grid.build(x, y, kCellShift);
    g.ready = true;
  }
  maxRadius = g.maxRadius;
  return g.grid;
}

}  // namespace

// Each cell's props are tried in their order, only those filed within the
// largest reach any of them can have (a unit more for the rounding).
template <class Probe>
void PropDynamics::sweepStatic(Game& game, const int* pos, double reachExtra, double speed, Probe&& probe) {
  int cx = 0, cy = 0;
  Collision::cellOfPos(pos[0], pos[1], cx, cy);
  for (int x = cx - 1; x <= cx + 1; ++x)
    for (int y = cy - 1; y <= cy + 1; ++y) {
      const Collision::Cell* c = game.collision.cell(x, y);
      if (!c || c->props.empty()) continue;
      float maxRadius = 0.0f;
      const NeighbourGrid& grid = propGrid(game, *c, maxRadius);
      const double widest = speed / 25.0 + (double(maxRadius) * 4096.0 + reachExtra) + 4096.0;
      grid.near(pos[0], pos[1], int64_t(std::min(widest, 1e15)), filed_.staticNear);
      for (const uint32_t k : filed_.staticNear) {
        const std::vector<Collision::Prop>* props = game.collision.props(x, y);  // the probe may decode cells
        if (!props || k >= props->size() || k >= kMaxPropsPerCell) break;
        const Collision::Prop prop = (*props)[k];
        if (prop.state != 0 || prop.kind == 1) continue;
        float radius = 0.0f, height = 0.0f;
        game.props.footprint(prop.type, &radius, &height);
        const double limit = speed / 25.0 + (double(radius) * 4096.0 + reachExtra);
        const int32_t placed[3] = {prop.x, prop.y, prop.z};
        if (double(fixedpoint::planDistanceSquared(pos, placed)) > limit * limit) continue;
        probe(x, y, int(k));
      }
    }
}

void PropDynamics::fileLoose() {
  Filed& f = filed_;
  f.x.clear(), f.y.clear(), f.extent.clear(), f.offset.clear(), f.speed.clear();
  f.movingX.clear(), f.movingY.clear(), f.movingIndex.clear();
  f.maxExtent = f.maxOffset = 0;
  f.maxSpeed = 0;
  for (const Loose& l : loose) {
    const RigidBody& b = l.body;
    f.x.push_back(b.pos[0]);
    f.y.push_back(b.pos[1]);
    f.extent.push_back(double(b.halfExtents[0]) + b.halfExtents[1] + b.halfExtents[2]);
    f.offset.push_back(double(std::abs(b.boxCentre[0])) + std::abs(b.boxCentre[1]));
    f.speed.push_back(b.speed());
    f.maxExtent = std::max(f.maxExtent, f.extent.back());
    f.maxOffset = std::max(f.maxOffset, f.offset.back());
    f.maxSpeed = std::max(f.maxSpeed, f.speed.back());
    if (l.solid && b.physics) {
      f.movingX.push_back(b.pos[0]);
      f.movingY.push_back(b.pos[1]);
      f.movingIndex.push_back(uint32_t(f.x.size() - 1));
    }
  }
  constexpr int kCellShift = 14;  // 4 units
  f.grid.build(f.x, f.y, kCellShift);
  f.moving.build(f.movingX, f.movingY, kCellShift);
}

void PropDynamics::looseNear(const int32_t* pos, double reach, bool movingOnly) {
  // A unit more covers the rounding of the exact tests' squares.
  const double r = std::min(reach + 4096.0, 1e15);
  Filed& f = filed_;
  (movingOnly ? f.moving : f.grid).near(pos[0], pos[1], int64_t(r), f.near);
  if (movingOnly)
    for (uint32_t& n : f.near) n = f.movingIndex[n];
}

// A pair is tried when its props are within their reach of each other: the
// half extents of both and a tick's share of their speeds. A contact
// changes speeds, so the props are filed again and the search goes on past
// the pair.
void PropDynamics::looseContacts(Game& game) {
  fileLoose();
  Filed& f = filed_;
  for (size_t i = 0; i < loose.size(); ++i) {
    if (!loose[i].solid) continue;
    // A resting prop meets only moving ones.
    const auto search = [&] {
      looseNear(loose[i].body.pos.data(), double(f.speed[i] + f.maxSpeed) / 25.0 + f.extent[i] + f.maxExtent,
                !loose[i].body.physics);
    };
    search();
    for (size_t n = size_t(std::upper_bound(f.near.begin(), f.near.end(), uint32_t(i)) - f.near.begin());
         n < f.near.size(); ++n) {
      const size_t j = f.near[n];
      if (!(loose[i].solid && loose[j].solid && (loose[i].body.physics || loose[j].body.physics))) continue;
      if (!hit(game, loose[i], loose[j])) continue;
      fileLoose();
      search();
      n = size_t(std::upper_bound(f.near.begin(), f.near.end(), uint32_t(j)) - f.near.begin()) - 1;
    }
  }
}

void PropDynamics::update(Game& game) {
  for (Loose& l : loose) {
    l.body.matrix(l.prevMatrix);
    l.prevMatrixValid = true;
  }

  looseContacts(game);

  // Moving props knock their neighbours loose. Records added here are not
  // visited, and the list may grow, so the mover is looked up by index.
  const size_t present = loose.size();
  for (size_t i = 0; i < present; ++i) {
    if (!loose[i].solid || !loose[i].body.physics) continue;
    const RigidBody& body = loose[i].body;
    const int32_t pos[3] = {body.pos[0], body.pos[1], body.pos[2]};
    const double extra = double(body.halfExtents[0]) + body.halfExtents[1] + body.halfExtents[2];
    sweepStatic(game, pos, extra, double(body.speed()), [&](int x, int y, int k) {
      Loose tmp = makeBody(game, x, y, k);
      Loose& mover = loose[i];
      if (mover.solid && tmp.solid && (mover.body.physics || tmp.body.physics)) hit(game, mover, tmp);
      if (tmp.smashed || tmp.knockedLoose) loose.push_back(std::move(tmp));
    });
  }

  int f[3];
  game.focus(f);
  for (size_t i = 0; i < loose.size();) {
    Loose& l = loose[i];
    if (fixedpoint::planDistanceSquared(l.body.pos.data(), f) > kReturnDistance2) {
      returnToStatic(game, l);
      loose.erase(loose.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (l.fountain) l.fountain->process(game);
    if (l.toppleTimer != 0) toppleStep(game, l);
    if (GarbageEmitter* trail = l.emitter.get()) {
      trail->setPos(l.body.pos.data());
      trail->intensity = int64_t(l.body.vel[0]) * l.body.vel[0] + int64_t(l.body.vel[1]) * l.body.vel[1] +
                         int64_t(l.body.vel[2]) * l.body.vel[2];
      if (!l.body.physics) {
        stopTrail(trail);
        l.emitter = {};
      }
    }
    if (l.body.physics) settleStep(game, l);
    auto entry = damageStates.find({l.cellX * 100 + l.cellY, l.index});
    if (entry != damageStates.end())
      for (int k = 0; k < 3; ++k) entry->second.pos[k] = l.body.pos[size_t(k)];
    ++i;
  }

  std::erase_if(damageStates,
                [&](const auto& e) { return fixedpoint::planDistanceSquared(e.second.pos, f) > kReturnDistance2; });
}

void PropDynamics::settleStep(Game& game, Loose& l) {
  RigidBody& body = l.body;
  body.process(game.collision);
  if (body.sinkEvent) {
    body.sinkEvent = false;
    const int still[3] = {0, 0, 0};
    game.addWaterSplash(body.pos.data(), 9, still, body.mass);
  }
  if (l.restTimer > 0) --l.restTimer;
  if (l.toppleTimer == 0 && l.restTimer == 0 && body.touched && std::abs(body.vel[0]) <= 1023 &&
      std::abs(body.vel[1]) <= 1023 && std::abs(body.vel[2]) <= 8191)
    body.setToPhysics(false);
  body.damp();
  if (body.physics) {
    int cg[3];
    body.worldCG(cg);
    const int gravity[3] = {0, 0, int32_t((int64_t(body.mass) * -118784) >> 12)};
    body.applyWorldForce(cg, gravity);
  }
}

void PropDynamics::returnToStatic(Game& game, Loose& l) {
  game.collision.setPropState(l.cellX, l.cellY, l.index, 0);
  game.collision.setPropSolid(l.cellX, l.cellY, l.index, true);
  if (GarbageEmitter* trail = l.emitter.get()) stopTrail(trail);
  l.emitter = {};
  damageStates.erase({l.cellX * 100 + l.cellY, l.index});
}

void PropDynamics::toppleStep(Game&, Loose& l) {
  RigidBody& body = l.body;
  float m[16];
  body.matrix(m);
  if (l.toppleTimer > 52) {
    int64_t a[3] = {std::lroundf(-m[9] * 4096.0f), std::lroundf(m[8] * 4096.0f), 0};
    const int64_t len = int64_t(std::sqrt(double(a[0] * a[0] + a[1] * a[1])));
    if (len != 0) {
      a[0] = a[0] * 4096 / len;
      a[1] = a[1] * 4096 / len;
    }
    const int axis[3] = {int(a[0]), int(a[1]), 0};
    body.rotate(axis, 364);
    if (l.toppleTimer == 53) {
      body.setToPhysics(true);
      l.solid = false;
    }
  }
  --l.toppleTimer;
  body.matrix(m);
  if (m[8] * m[8] + m[9] * m[9] > 0.97998046875f) {  // lying flat
    l.toppleTimer = 0;
    TheSound().propSmash(body.pos.data(), 56, 900);
  }
  if (l.toppleTimer == 0 && !(propPhysics && l.knockedLoose)) body.setToPhysics(false);
}

// A vehicle tries the props within its bound radius, their extents and a
// tick's share of both speeds; after a contact the props are filed again
// and the search goes on past the prop it touched.
void PropDynamics::vehicleContacts(Game& game, Vehicle& vehicle) {
  Filed& f = filed_;
  const auto search = [&] {
    looseNear(vehicle.pos, double(f.maxSpeed + vehicle.speed()) / 25.0 + vehicle.boundRadius() + f.maxExtent +
                               f.maxOffset);
  };
  search();
  for (size_t n = 0; n < f.near.size(); ++n) {
    const size_t i = f.near[n];
    Loose& l = loose[i];
    if (!l.solid || !hasExtent(l.body) || !hit(game, vehicle, l)) continue;
    fileLoose();
    search();
    n = size_t(std::upper_bound(f.near.begin(), f.near.end(), uint32_t(i)) - f.near.begin()) - 1;
  }
}

void PropDynamics::checkImpacts(Game& game) {
  fileLoose();
  for (Vehicle& vehicle : game.vehicles) {
    vehicleContacts(game, vehicle);
    const int speed = vehicle.speed();
    if (speed <= 40) continue;
    const int32_t pos[3] = {vehicle.pos[0], vehicle.pos[1], vehicle.pos[2]};
    const size_t before = loose.size();
    sweepStatic(game, pos, double(vehicle.boundRadius()), double(speed), [&](int x, int y, int k) {
      Loose tmp = makeBody(game, x, y, k);
      if (tmp.solid && hasExtent(tmp.body)) hit(game, vehicle, tmp);
      if (tmp.smashed || tmp.knockedLoose) loose.push_back(std::move(tmp));
    });
    if (loose.size() != before) fileLoose();
  }
}

void PropDynamics::render(Game& game) {
  const bool interpolate = game.interpolationOn && game.interpolationAlpha < 1.0f;
  const float t = game.interpolationAlpha;
  for (const Loose& l : loose) {
    const Model* model = drawnModel(game, l);
    if (!model) continue;
    float current[16];
    l.body.matrix(current);
    if (interpolate && l.prevMatrixValid) {
      float blended[16];
      interpolatedMatrix(l.prevMatrix, current, t, blended);
      PropLibrary::drawModel(model, blended);
    } else {
      PropLibrary::drawModel(model, current);
    }
  }
  bool anyJet = false;
  for (const Loose& l : loose) anyJet = anyJet || l.fountain.has_value();
  if (!anyJet) return;
  WorldCamera camera;
  game.viewCamera(camera);
  const uint32_t colour = game.world.cycle.loaded ? game.world.cycle.colour(13) : 0x808080u;
  for (Loose& l : loose)
    if (l.fountain) l.fountain->cannon.render(camera, colour);
}
