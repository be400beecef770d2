// The loose records of street props and the small queries on them.
#include <cmath>

#include "effects/propdynamics.h"
#include "game/game.h"

namespace {

constexpr int kImmovableType = 48;
constexpr int32_t kDefaultPhysicsMass = 8192;

}  // namespace

// The prop's type selects a behaviour index. A type outside the library, or an index that is
// negative or out of range, gives null.
const PropBehaviour* PropDynamics::behaviour(const Game& game, const Loose& l) const {
  const PropLibrary& lib = game.props;
  if (l.prop.type >= lib.types.size()) return nullptr;
  const int b = lib.types[l.prop.type].behaviour;
  if (b < 0 || size_t(b) >= lib.behaviours.size()) return nullptr;
  return &lib.behaviours[size_t(b)];
}

// A new record starts solid, with restTimer 15 and the cell and index it came from.
PropDynamics::Loose PropDynamics::makeBody(Game& game, int cellX, int cellY, int index) const {
  Loose l;
  l.solid = true;
  l.restTimer = 15;
  l.cellX = cellX;
  l.cellY = cellY;
  l.index = index;
  const std::vector<Collision::Prop>* props = game.collision.props(cellX, cellY);
  // A missing cell or a bad index leaves a non-solid record with no prop, which every caller then
  // skips.
  if (!props || index < 0 || size_t(index) >= props->size()) {
    l.solid = false;  // nothing there to act on
    return l;
  }
  l.prop = (*props)[size_t(index)];

  PropLibrary::Physics shape;
  const PropBehaviour* cls = behaviour(game, l);
  // Without a behaviour or a physics shape, the body is not initialised and only takes the placed
  // position.
  if (cls && game.props.physics(l.prop.type, shape)) {
    int32_t mass = cls->mass;
    // The immovable type gets mass 0, so applyForce never knocks it loose. Under propPhysics, a
    // class with no mass gets 8192 instead.
    if (l.prop.type == kImmovableType)
      mass = 0;
    else if (propPhysics && cls->mass <= 0)
      mass = kDefaultPhysicsMass;
    l.body.init(l.prop, shape, mass, cls->upright);
  } else {
    l.body.pos = {l.prop.x, l.prop.y, l.prop.z};
  }
  return l;
}

// This is a linear search by key; it returns false when no loose record matches.
bool PropDynamics::position(unsigned k, int* out) const {
  for (const Loose& l : loose)
    if (key(l) == k) {
      for (int i = 0; i < 3; ++i) out[i] = l.body.pos[size_t(i)];
      return true;
    }
  return false;
}

const Model* PropDynamics::drawnModel(Game& game, const Loose& l) const {
  return l.smashed ? game.props.smashedModel(l.prop.type) : game.props.model(l.prop.type);
}

int PropDynamics::health(const Game& game, const Loose& l) const {
  const PropBehaviour* cls = behaviour(game, l);
  if (!cls) return 0;
  // Damage entries are keyed by cellX * 100 + cellY and the index, so cell (3, 7) gives 307. A
  // prop with no entry has its class's full health.
  const auto it = damageStates.find({l.cellX * 100 + l.cellY, l.index});
  return it != damageStates.end() ? it->second.health : cls->health;
}

PropDynamics::DamageState& PropDynamics::damageEntry(Loose& l) {
  // operator[] creates an entry if none exists; both callers overwrite its health and position at
  // once.
  return damageStates[{l.cellX * 100 + l.cellY, l.index}];
}

void PropDynamics::hideStatic(Game& game, const Loose& l) const {
  game.collision.setPropState(l.cellX, l.cellY, l.index, 1);
  game.collision.setPropSolid(l.cellX, l.cellY, l.index, false);
}

void PropDynamics::waterJet(Game& game, const Fountain& fountain) {
  for (Loose& l : loose) {
    // Records that are not solid or have no extent are skipped.
    if (!l.solid || (l.body.halfExtents[0] == 0 && l.body.halfExtents[1] == 0 && l.body.halfExtents[2] == 0))
      continue;
    int spheres[RigidBody::kMaxSpheres][4];
    int count = 0;
    l.body.spheres(spheres, count);
    for (int i = 0; i < count; ++i) {
      if (!fountain.touches(spheres[i], spheres[i][3])) continue;
      int j[3];
      fountain.jet(j, 4);
      // Only the first sphere the fountain touches applies the jet force, so a record is pushed at
      // most once per call.
      applyForce(game, l, fountain.position, j, nullptr, nullptr, false, 1);
      l.restTimer = 15;
      break;
    }
  }
}
