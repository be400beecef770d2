// The fixed-point rigid body of a loose street prop (a bin, a bench, a
// hydrant, a sign) once it has been knocked out of the static prop set: a
// box with its mass properties, position, orientation and velocities,
// forces gathered between ticks, integration at the game's tick, and the
// geometric queries the contact code builds on. Its step against the static
// collision world (swept contacts in up to eight sub-steps, then penalty
// springs for what still overlaps) lives in rigidbody_world.cpp.
//
// Positions are 20.12, directions, matrix elements and the quaternion 4.12,
// velocities 4.12 units per second. Products of two fixed-point values are
// 64-bit with an arithmetic right shift; values that are stored are cut to
// 32 bits. Main thread only; nothing here allocates.
#pragma once

#include <array>
#include <cstdint>

#include "world/collision.h"
#include "world/props.h"

class RigidBody {
 public:
  using Vec3 = std::array<int32_t, 3>;

  // One contact with the static world.
  struct Rec {
    Collision::V3 point{};   // 20.12 world position
    Collision::V3 normal{};  // 4.12 unit vector from the obstacle towards the body
    int32_t fraction = 0;    // swept contacts: 4.12 part of the tested motion before contact
    int32_t depth = 0;       // penetration, 20.12
    int32_t surface = 0;     // ground contacts: the ground query's status (2 = open water)
  };

  static constexpr int kMaxSpheres = 6;
  static constexpr int kCorners = 8;
  static constexpr int kSubSteps = 8;

  Vec3 pos{};                   // the body's local origin (the placed prop's position)
  Vec3 vel{};                   // of the centre of gravity
  Vec3 angVel{};                // world axes
  int32_t mass = 0;             // 0: immovable
  int32_t invMass = 0;          // 2^24 / mass
  Vec3 halfExtents{};           // of the box, local axes
  Vec3 localCG{};               // centre of gravity, local
  Vec3 boxCentre{};             // local
  std::array<int32_t, 4> quat{0, 0, 0, 4096};  // x, y, z, w
  Vec3 cgPos{};                 // centre of gravity, world
  Vec3 invInertiaBody{};        // inverse principal moments, local axes
  std::array<Vec3, 3> invInertiaWorld{};
  std::array<std::array<int16_t, 3>, 3> rot{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};  // row k: local axis k
  Vec3 force{};                 // gathered since the last velocity update
  Vec3 torque{};
  Vec3 sphereCentre{};          // local centre of the first collision sphere
  Vec3 sphereStep{};            // local offset from one sphere to the next
  int32_t sphereRadius = 2048;
  int32_t sphereCount = 2;      // 2..6
  bool physics = false;         // simulated; when off, pos leads and cgPos follows it
  bool upright = false;         // turns about the vertical only
  bool touched = false;         // a contact acted during the last process
  bool stalled = false;         // the last process used every sub-step
  bool sunk = false;            // reached open water; never cleared
  bool sinkEvent = false;       // raised with sunk, cleared by the owner
  bool noCollision = false;     // raised with sunk: process only integrates

  // Sets the body up from a placed prop and its type's physics shape;
  // every field is overwritten.
  void init(const Collision::Prop& prop, const PropLibrary::Physics& phys, int mass, bool upright);
  // On: starts simulating, unless the body is immovable. Off: stops and
  // clears velocities, force and torque.
  void setToPhysics(bool on);
  void worldCG(int* out) const;
  // Moves the centre of gravity within the body; pos stays.
  void setLocalCG(const int* cg);
  void velocityAt(const int* p, int* out) const;
  int speed() const;
  // Gathers a force at a world point (the code is the caller's and unused).
  void applyWorldForce(const int* point, const int* F, int code = 0);
  // Turns the gathered force and torque into velocity changes.
  void recalcKinematics();
  // Rebuilds the matrix, the world inertia and pos or cgPos from the quaternion.
  void syncFromIntegrator();
  // Advances orientation and cgPos by dt (4096 = one tick).
  void integrateStep(int dt);
  void damp();
  // Turns by a 16-bit angle about a 4.12 world axis, keeping pos.
  void rotate(const int* axis, short angle);
  // Column-major 4x4 drawing matrix in units.
  void matrix(float* m) const;
  void worldPosition(const int* local, int* out) const;
  // World collision spheres {x, y, z, radius}; out holds kMaxSpheres.
  void spheres(int (*out)[4], int& count) const;
  // The eight box corners in world coordinates.
  void bboxVerts(int (*out)[3]) const;
  // The angular part of the impulse denominator for normal n at offset r
  // from the centre of gravity.
  int impactTerm(const int* n, const int* r) const;

  // Against the static world (rigidbody_world.cpp).
  // One tick: the gathered forces, then the swept step and the springs.
  void process(Collision& world);
  void fullCollision(Collision* world, bool unused = false);
  void fullSprings(Collision* world);
  void calcImpactEnv(const Rec& c, bool friction);
  void springImpact(const Rec& c);

 private:
  // pos + rotate(local).
  Vec3 toWorld(const Vec3& local) const;
  // rotate(local): a local vector in world axes.
  Vec3 rotated(const Vec3& local) const;
  void normaliseQuat();
  // syncFromIntegrator with physics treated as off: pos stays.
  void syncKeepingPos();
  // Restores cgPos, quat and velocities after a trial move.
  void restore(const Vec3& cg, const std::array<int32_t, 4>& q, const Vec3& v, const Vec3& w);
};
