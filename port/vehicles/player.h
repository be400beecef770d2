// The walking body: the player on foot, and the first member of every
// pedestrian record, so that one set of movement, animation, damage and
// drawing code serves both. Positions are 20.12, directions 4.12, angles
// 16-bit; velocities are fixed units per second.
#pragma once

#include <cstdint>
#include <vector>

#include "game/neighbourgrid.h"
#include "world/collision.h"
#include "zoq_host_api.h"

class PedSprites;
class Vehicle;
struct PedLight;
class Vehicle;

// The roof boxes of the tick's stopped vehicles filed by place, so that a
// body stepping against that list tries only the roofs near it. Each
// filing gets a stamp of its own (never 0), handed to the bodies with the
// list; only the latest filing is looked up.
struct RoofIndex {
  NeighbourGrid grid;
  int64_t maxBound = 0;  // the largest sum of a roof's half extents
  uint64_t stamp = 0;
  std::vector<int32_t> x, y;

  RoofIndex() = default;
  RoofIndex(const RoofIndex& other) = default;
  RoofIndex& operator=(const RoofIndex& other) = default;
  ~RoofIndex();
  // Files the roofs and makes this the latest filing.
  void file(const std::vector<Collision::Box>& roofs);
  // The latest filing when it is the one stamped so, else null.
  static const RoofIndex* latest(uint64_t stamp);
};

class Player {
 public:
  // The per-tick control of a body, filled by its owner before act().
  struct Input {
    bool move = false;  // turn toward `heading` and keep up or raise the gait
    int16_t heading = 0;
    bool sprint = false;
    bool sprintReleased = false;  // held last tick, not now
    uint8_t speedClass = 3;       // highest gait: 0 stands, 1 walk, 2 to a car door, 3 run and sprint
    bool skipAnimate = false;
  };

  // Gait speed multipliers (4.12) by gait, on land and while swimming.
  static constexpr int32_t kLevelMul[4] = {0, 4096, 8192, 12288};
  static constexpr int32_t kSwimMul[4] = {0, 4096, 8192, 8192};
  static constexpr int kMaxTurnStep = 4000;  // a control tick turns at most this far

  // The 16-bit heading of the facing vector.
  int16_t heading() const;
  // Faces the body along a 16-bit heading.
  void setHeading(int16_t h);
  // Turns the facing toward `target` by at most `maxStep`.
  void turnTo(int16_t target, int16_t maxStep);
  // Speed of a gait in fixed units per second, from `baseSpeed` and a table.
  int32_t gaitSpeed(int gaitIndex, const int32_t (&mul)[4]) const;
  // The distance of a tick at a gait on land, in sixteenths of a unit: the
  // rate at which the walk cycle plays.
  int32_t walkRate(int gaitIndex) const;
  // The speed of the current gait (the swimming table while swimming).
  int currentSpeed() const;
  // The gait step of a tick.
  void updateSpeed(const Input& input);
  // act() followed by advance(collision, true).
  void update(const Input& input, Collision* collision, const PedSprites* sprites);
  // Chooses and steps the animation pair.
  void animate(const PedSprites* sprites);
  // The fight-idle overrides of the pair (relative ids); true when one holds.
  bool fightIdle(int& a, int& b);
  // Starts a one-shot pair (relative ids).
  void playOneShot(int a, int b, bool mirror, bool keepGait);
  // Takes the pair (a, b) (absolute ids), carrying the positions over at
  // the same fraction of each animation.
  void switchPairKeepingPhase(int a, int b, const PedSprites& sprites);
  // The frame the footsteps follow: that of animation B while a weapon's
  // animation or the fight stance plays, else that of animation A.
  int walkFrame() const;
  // Drawing (player_draw.cpp): the body as sprites, a rider at the two
  // points of its bike, and the record offered to the plug-ins first.
  void render(const PedSprites* sprites, const PedLight* light) const;
  void renderRiding(const PedSprites* sprites, const PedLight* light, const int* upperPos, const int* lowerPos,
                    int16_t heading) const;
  ZoqCharacterPose renderPose(const PedSprites* sprites, unsigned id, int kind, unsigned flags, float t) const;
  // One control tick.
  void act(const Input& input, const PedSprites* sprites);
  // Advances the one-shot pair; true when both halves had already finished.
  bool stepOneShot(const PedSprites* sprites);
  // One tick of the running hit reaction (heldDown: something lies on the
  // body); true on the landing ticks of a body thrown by a blast or a fast
  // car and when a stagger ends.
  bool actReaction(const PedSprites* sprites, bool heldDown);
  // Takes a hit: unless raw, scaled by the damage percent and absorbed by
  // armour first; true when it brought the health to 0.
  bool takeDamage(int amount, bool raw);

  // Armour and the damage percent (player_damage.cpp).
  void setArmour(unsigned a);
  void giveArmour(unsigned a);
  void setHasDoubleArmour(bool on);
  void setDamagePercentScale(unsigned percent);
  // Lets the armour absorb a; returns what is left.
  unsigned reduceArmour(unsigned a);
  // The damage that a hit of a leaves after the percent and the armour,
  // which it wears down as a real hit would.
  int fixDamageForArmour(unsigned a);
  // Hits that start a reaction; each true when it started one or killed the
  // body. Directions point from the source toward the body (20.12).
  bool explosionHit(int damage, const int* direction);
  bool knockedOff(const int* direction);
  bool waterHit(const int* direction);
  bool vehicleImpact(const Vehicle& vehicle, const int* direction, bool soft);
  // Starts a reaction kind directly.
  void reactionPose(int kind);
  void resetReaction();
  void resetDamageState();

  // The move of a tick against the collision world (player_move.cpp);
  // pedestrians keep out of water, the player swims.
  void advance(Collision* collision, bool keepOutOfWater);
  // The same against a list of roofs, e.g. one that many bodies share (the
  // one whose filing roofStamp names), in place of the body's own.
  void advance(Collision* collision, bool keepOutOfWater, const std::vector<Collision::Box>& roofList);
  // The move itself: sweep, gravity, ground, water.
  void integrate(Collision* collision);
  // Sweeps the body sphere along this tick's move of length `step`, sliding
  // along what it hits; sets landed and touched.
  void constrainByCollision(Collision* collision, int step, bool& landed, bool& touched);
  // The point ahead of a swimming body where climbing out is tried.
  void climbAhead();
  // Lifts a swimming body onto flat ground ahead of it or under it.
  void climbOut(Collision* collision);
  // True when a sphere overlaps any shape of the world.
  bool sphereBlocked(Collision* collision, const int* centre, int radius);
  // Pushes the body out of a moving object (n: 4.12 normal away from it,
  // otherVelocity: its velocity).
  void dynamicContact(const int* normal, const int* otherVelocity, int push);
  // Keeps the riding pair (a, b) on a body that sits on a bike.
  void ride(int a, int b, const PedSprites* sprites);
  // Drops the body onto the ground below it (probing from 100 units above)
  // and stops its fall; nothing without collision data.
  void placeOnGround(Collision* collision);

  int32_t pos[3] = {-1000 * 4096, -1590 * 4096, 0};
  int32_t vel[3] = {0, 0, 0};
  float speedScale = 1.0f;
  int16_t facing[3] = {0, 4096, 0};
  int16_t groundNormal[3] = {0, 0, 4096};
  uint32_t model = 1;  // animation ids are offset by model × 275
  uint32_t colour0 = 4;
  uint32_t colour1 = 5;
  uint8_t blockedByWater = 0;
  uint8_t swimming = 0;
  uint8_t splashed = 0;
  uint8_t ghost = 0;
  int32_t health = 127;
  int32_t armour = 0;
  uint32_t weaponKind = 0;
  uint32_t weaponState = 0;
  uint32_t weaponFlags = 0;
  int16_t aim[3] = {0, 4096, 0};
  uint8_t aiming = 0;
  int16_t baseSpeed = 4096;
  uint8_t punchSide = 0;
  uint32_t weaponAux = 0;
  int16_t aimWalkSpeed = 4096;  // walking speed while aiming (4.12)
  int32_t throwPower = 0;       // 0..128, read by the thrown projectiles
  uint8_t isPlayer = 1;
  std::vector<Collision::Box> roofs;  // own stopped vehicles (the player's, refilled every tick)
  // The RoofIndex stamp of the shared list of roofs the body was handed
  // last, or 0 when its own roofs count.
  uint64_t roofStamp = 0;
  // While advance() runs against a shared list: that list, else null.
  const std::vector<Collision::Box>* sharedRoofs = nullptr;
  uint8_t atVehicle = 0;
  uint8_t seated = 0;
  uint8_t hidden = 0;  // not drawn, not hit (a ped in a vehicle seat)
  uint8_t dead = 0;
  uint8_t puppet = 0;
  uint8_t gait = 0;  // 0 stand, 1 walk, 2 run, 3 sprint
  uint8_t gaitTicks = 0;
  uint8_t sprintTimer = 0;
  uint8_t canSwim = 0;
  uint8_t slowing = 0;
  uint8_t onGround = 1;
  uint8_t airTicks = 0;
  uint8_t hoverTicks = 0;
  int32_t freeRadius = 0;
  int32_t freeCentre[3] = {0, 0, 0};
  int32_t climbPoint[3] = {0, 0, 0};
  uint8_t wasSwimming = 0;
  static constexpr uint8_t kDoorPushRequested = 202;  // the door-opening animation
  uint8_t doorPush = 0;  // 202 requested, 201 playing
  uint8_t animDone = 0;
  int32_t animA = -1;
  int32_t animB = -1;
  int32_t posA = 0;  // frame × 256
  int32_t posB = 0;
  int32_t lastFrameA = -1;
  uint8_t fightIdleTicks = 0;
  uint8_t mirrored = 0;
  uint8_t doneA = 0;
  uint8_t doneB = 0;
  uint8_t facingTurn = 0;
  uint32_t oneShotTicks = 0;
  int32_t reaction = -1;
  int32_t reactionTicks = 0;
  uint32_t hitTicks = 0;
  uint32_t recoverTicks = 0;
  uint8_t fallForward = 0;
  uint8_t damageScale = 100;
  uint8_t doubleArmour = 0;
  uint8_t armourToggle = 0;
  uint8_t rollDirection = 0;  // 0 forward, 1 and 2 sideways, 3 backward (a ped's dive roll)
};
