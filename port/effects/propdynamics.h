// Loose street props: a static prop that a vehicle, another loose prop, a
// blast, a fire or a water jet acts on gets a loose record with its own
// rigid body, is simulated and drawn from it, keeps its damage, and goes
// back to the static set, whole, once the focus is far away.
//
// propdynamics.cpp holds the per-tick update, the vehicle sweep and the
// drawing; prop_loose.cpp the records and the small queries;
// prop_contacts.cpp the contacts with vehicles and other props;
// prop_damage.cpp forces, damage, blasts and smashing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "combat/watercannon.h"
#include "effects/particles.h"
#include "effects/rigidbody.h"
#include "game/neighbourgrid.h"
#include "world/collision.h"

class Game;
struct Model;
class Vehicle;
struct ExplosionBlast;
struct PropBehaviour;

class PropDynamics {
 public:
  // Cell prop indices fit the low 12 bits of a prop key.
  static constexpr size_t kMaxPropsPerCell = 4096;

  struct DamageState {
    uint8_t health = 0;   // 0..127
    int32_t pos[3] = {};  // where the prop last was (20.12)
  };

  struct Loose {
    int32_t cellX = 0, cellY = 0;
    int32_t index = 0;         // in the cell's prop list
    Collision::Prop prop{};    // copy of the static record; its position never changes
    RigidBody body;
    bool smashed = false;
    bool knockedLoose = false;
    bool solid = false;        // takes part in contacts, jets, blasts and damage
    int32_t toppleTimer = 0;
    int32_t restTimer = 0;     // ticks during which the body may not settle
    EmitterRef<GarbageEmitter> emitter;  // follows the body
    std::optional<Fountain> fountain;    // a water jet the prop carries
    float prevMatrix[16] = {};
    bool prevMatrixValid = false;
  };

  // The key of a loose prop outside this class (fires attached to it).
  static uint32_t key(int cellX, int cellY, int index) {
    return (uint32_t(cellX * 100 + cellY) << 12) | uint32_t(index);
  }
  static uint32_t key(const Loose& l) { return key(l.cellX, l.cellY, l.index); }

  // Loose records and the tick.
  Loose makeBody(Game& game, int cellX, int cellY, int index) const;
  void update(Game& game);
  // Every vehicle against the loose props and the static props near it.
  void checkImpacts(Game& game);
  void render(Game& game);
  bool position(unsigned key, int* out) const;
  const Model* drawnModel(Game& game, const Loose& l) const;
  void waterJet(Game& game, const Fountain& fountain);

  // Forces, damage and smashing.
  int health(const Game& game, const Loose& l) const;
  void applyForce(Game& game, Loose& l, const int* point, const int* F, const int* otherPos, const int* otherVel,
                  bool byVehicle, int code);
  void smash(Game& game, Loose& l, const int* point, const int* F, const int* otherPos, const int* otherVel,
             bool byVehicle, unsigned mag);
  void smashParticles(Game& game, Loose& l, const int* point, const int* F, int kind, const int* otherPos,
                      const int* otherVel, bool byVehicle, unsigned mag);
  void damage(Game& game, Loose& l, int amount, int kind, const int* dir);
  void setOnFire(Game& game, Loose& l);
  void explosion(Game& game, const ExplosionBlast& blast);
  // What a blast does to one record at distance² d2 with the blast's force
  // there; `falloffDamage` is the vehicle damage it deals at that distance
  // (0 beyond the vehicle radius).
  void blastResponse(Game& game, Loose& l, const int* centre, int64_t d2, int32_t force, int32_t fireRadius,
                     int damageAmount, bool inVehicleRadius, int damageKind);

  // Contacts.
  bool hit(Game& game, Vehicle& vehicle, Loose& l);
  bool hit(Game& game, Loose& a, Loose& b);
  template <class A, class B>
  static bool contactForces(const A& a, const B& b, const int* sa, const int* sb, int* point, int* Fa, int* Fb);

  // The drawing matrix a fraction t of the way from the pose at the start
  // of the tick (p) to the current one (c).
  static void interpolatedMatrix(const float* p, const float* c, float t, float* out);
  // Force magnitude as the thresholds compare it: about |F| / 15.
  static unsigned forceMagnitude(const int* F);

  std::vector<Loose> loose;
  bool propPhysics = false;
  std::map<std::pair<int, int>, DamageState> damageStates;  // (cellX*100+cellY, index)

 private:
  // The loose props as the contact searches file them, in storage kept
  // between ticks: a grid of their positions and what each adds to a
  // contact's reach.
  struct Filed {
    NeighbourGrid grid;
    std::vector<int32_t> x, y;
    std::vector<double> extent;  // the half extents' sum
    std::vector<double> offset;  // the box centre's x and y offsets
    std::vector<int64_t> speed;
    double maxExtent = 0, maxOffset = 0;
    int64_t maxSpeed = 0;
    // The solid props under simulation: the only partners of a resting prop.
    NeighbourGrid moving;
    std::vector<int32_t> movingX, movingY;
    std::vector<uint32_t> movingIndex;
    std::vector<uint32_t> near;
    std::vector<uint32_t> staticNear;  // a cell's props near a sweep
  };
  void fileLoose();
  // The filed props (or only the moving ones) that may be within `reach`
  // (20.12) of (x, y) horizontally, ascending.
  void looseNear(const int32_t* pos, double reach, bool movingOnly = false);
  // The pairs of loose props in contact, each pair in index order.
  void looseContacts(Game& game);
  // A vehicle against the loose props.
  void vehicleContacts(Game& game, Vehicle& vehicle);

  const PropBehaviour* behaviour(const Game& game, const Loose& l) const;
  DamageState& damageEntry(Loose& l);
  void hideStatic(Game& game, const Loose& l) const;
  void toppleStep(Game& game, Loose& l);
  // The body's tick while it is simulated: the world step, sinking,
  // settling, damping and gravity.
  void settleStep(Game& game, Loose& l);
  void returnToStatic(Game& game, Loose& l);
  // Static props near a moving thing; `probe` gets a fresh record and says
  // whether to keep it.
  template <class Probe>
  void sweepStatic(Game& game, const int* pos, double reachExtra, double speed, Probe&& probe);
  void sixGlass(Loose& l);
  void slats(Loose& l, const int* point, const int* F, int kind, const int* otherPos, const int* otherVel,
             uint32_t tint);
  void waterJetSmash(Loose& l, const int* F);

  Filed filed_;
};
