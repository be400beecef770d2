// Cars and bikes: the vehicle models as game.pak stores them and the
// vehicle record. Positions and velocities are 20.12, factors and axes
// 4.12, angles 16-bit. Body space is x right, y forward, z up, with the
// origin on the ground plane under the middle of the wheel base.
//
// The module's sources: vehicle_models.cpp (the model table), vehicle.cpp
// (init and geometry), vehicle_body.cpp (levels, forces, integration,
// placement, sway, settling), vehicle_drive.cpp (input, steering, engine,
// gearbox, burnout, body forces), vehicle_tyres.cpp (the tyre model),
// vehicle_world.cpp (against the static world), vehicle_pairs.cpp (against
// each other), vehicle_doors.cpp (doors), vehicle_health.cpp (health, hits,
// smoke and fire, death and repair), vehicle_debris.cpp (flapping doors,
// loose panels, the replicated look), vehicle_bike.cpp (bikes, wobble),
// vehicle_draw.cpp (model matrix and model drawing), vehicle_lights.cpp
// (lamps, roof lights, headlight pools).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Collision;
class Emitter;
class Pak;
struct Model;
struct ExplosionBlast;
struct ModelStrip;
struct NodeMatrix;
struct WorldCamera;
struct ZoqVehicleVisual;

// One vehicle model: the 312 bytes of the model table as stored (packed,
// little-endian).
#pragma pack(push, 1)
struct VehicleInfo {
  uint16_t kind;  // 0 car, 1 bike, 2 and above never spawned
  uint16_t unused0;
  uint32_t palette;  // bit i: colour i is a valid paint
  char nameBytes[32];
  int16_t halfSize[3];
  int16_t cg[3];  // all 0: the default centre of gravity
  int16_t driveFront;
  int16_t brakeFront;
  int16_t wheelRadius;
  int16_t frontAxleY;
  int16_t rearAxleY;
  int16_t drag;
  int16_t frontSlideLong;
  int16_t frontSlideLat;
  int16_t rearSlideLong;
  int16_t rearSlideLat;
  int16_t tyreFriction;
  int16_t engineBrake;
  uint8_t gearCount;
  uint8_t unused1;
  uint16_t topSpeed;  // whole mph
  uint32_t mass;
  uint32_t brakeForce;
  uint32_t frontStiffness;
  uint32_t rearStiffness;
  int32_t maxSteer;
  int32_t rollSteer;
  int32_t steerFade;
  uint32_t engineTorque;
  uint32_t maxRpm;
  uint32_t sway[6];
  uint8_t soundClass;
  uint8_t unused2;
  uint16_t flags;
  uint8_t unused3[4];
  int8_t hasDoor[4];
  int32_t doorPos[4][2];
  int32_t roofLightPos[3];
  int32_t lightPos[2][3];
  int32_t seatPos[4][3];
  uint32_t seatCount;
  int8_t hasHatch;
  uint8_t unused4[39];

  // The first up to 32 characters of nameBytes, up to the first NUL.
  std::string name() const;
};
#pragma pack(pop)
static_assert(sizeof(VehicleInfo) == 312);

// The model table entry: a u32 count, then count packed records.
constexpr size_t kVehicleInfoSize = sizeof(VehicleInfo);
constexpr uint32_t kVehicleMaxSeats = 4;
constexpr uint32_t kVehicleMaxMass = 0x7FFFFFFF;

// Reads the model table of game.pak (the entry named at directory slot 8);
// on success `out` holds exactly count models. False, with `out` as it was,
// when the directory or the entry cannot be read or is too short.
bool LoadVehicleInfos(std::vector<VehicleInfo>& out);
// The same from a given game.pak.
bool LoadVehicleInfos(Pak& pak, std::vector<VehicleInfo>& out);
// The same for the bytes of the model table entry. Each model is clamped as
// it is taken in: seatCount to 1..4 and mass to 1..2^31-1, so that the
// vehicle code never indexes past its seats or divides by a zero mass.
bool ParseVehicleInfos(std::span<const uint8_t> entry, std::vector<VehicleInfo>& out);

// The triangles of a model strip as the vehicle drawing takes them: for
// i = 2 .. count - 1 the vertices (i - 2, i - 1, i), the last two swapped
// when i is odd, leaving out triangles with two vertices at the same
// position. Indices into model.vertices.
void VehicleModel_StripTriangles(const Model& model, const ModelStrip& strip,
                                 std::vector<std::array<uint32_t, 3>>& out);

class Vehicle {
 public:
  // One axle's tyre.
  struct Tyre {
    int32_t slideLong = 0;
    int32_t slideLat = 0;
    int32_t frictionMax = 0;
    int32_t friction = 0;
    int32_t axleY = 0;
    int32_t spin = 0;
    int32_t stiffness = 0;
    int32_t reaction = 0;
    int32_t force[3] = {};
    int32_t contactPos[3] = {};
    int32_t normal[3] = {};
    uint8_t front = 0;
    uint8_t burst = 0;
    uint8_t tickFlag = 0;  // cleared each tick
    uint8_t skidding = 0;
    uint8_t onGround = 0;
    uint8_t sliding = 0;
    uint8_t popped = 0;
  };

  // One contact.
  struct Rec {
    int32_t point[3] = {};
    int32_t normal[3] = {};
    int32_t time = 0;
    int32_t depth = 0;
    uint32_t groundStatus = 0;
  };

  // A door or the hatch.
  struct Door {
    uint16_t angle = 0;
    int8_t speed = 0;
    uint8_t state = 0;
  };

  // A detachable panel of opening i (doors 0..3, the hatch 4). While it is
  // attached only `quat` = (0, 0, 0, 4096) matters.
  struct Panel {
    uint8_t detached = 0;
    int32_t pos[3] = {};     // 20.12 world position of the panel's node origin
    int32_t vel[3] = {};     // 20.12 units per second
    int32_t angVel[3] = {};  // 4.12 radians per second about the panel's axes
    int32_t quat[4] = {0, 0, 0, 0};  // 4.12 x, y, z, w in world axes
  };

  // Push codes of applyWorldForce.
  static constexpr int kPushGravity = 1;
  static constexpr int kPushTyre = 2;  // tyres, drag and burnout
  static constexpr int kPushWorld = 4;  // world springs and impacts
  static constexpr int kPushVehicle = 8;  // vehicle-against-vehicle impacts

  // The driving input of one tick.
  struct Controls {
    int32_t throttle = 0;  // 4.12: +4096 full throttle, -4096 full brake or reverse; below -4096 extra braking
    int32_t steer = 0;     // 4.12: -4096 full left .. +4096 full right
    uint8_t handbrake = 0;
    uint8_t burnoutRequest = 0;  // throttle and brake held together at low speed
    uint8_t directSteer = 0;     // the wheel angle follows steer directly
    uint8_t gearHold = 0;        // bits copied into gearFlags (bit 0: never reverse)
    uint8_t spinTurn = 0;        // kick the body toward its direction of travel above 20 units/s
  };

  // Driving bits (driveFlags), rebuilt by every act.
  static constexpr uint8_t kDriveOn = 0x01;
  static constexpr uint8_t kDriveBrake = 0x02;
  static constexpr uint8_t kDriveLeft = 0x04;
  static constexpr uint8_t kDriveRight = 0x08;
  static constexpr uint8_t kDriveHandbrakeTurn = 0x10;
  static constexpr uint8_t kDriveDirectSteer = 0x20;
  static constexpr uint8_t kDriveHandbrake = 0x40;
  static constexpr uint8_t kDriveRiderBrake = 0x80;
  // gearFlags bits besides the held ones (0..2).
  static constexpr uint16_t kGearNoReverse = 0x001;
  static constexpr uint16_t kGearBrakeLights = 0x002;
  static constexpr uint16_t kGearReverseLights = 0x004;
  static constexpr uint16_t kGearOutOfSteps = 0x080;
  static constexpr uint16_t kGearBoost = 0x100;

  // Identity and occupants.
  uint8_t sirenOn = 0;
  uint8_t inPursuit = 0;
  uint8_t riderThrown = 0;
  int32_t riderThrowImpulse[3] = {};
  uint8_t riderCanFall = 0;
  uint8_t hitByVehicle = 0;
  uint32_t hitByVehicleId = 0;
  int32_t hitDamage = 0;
  int32_t lastAttacker = 0;
  uint8_t explodePending = 0;
  uint8_t engineOn = 0;
  uint8_t brakeLightHold = 0;
  uint8_t lightBits = 0;
  uint8_t lightsForced = 0;
  int32_t occupants[4] = {-1, -1, -1, -1};  // ped uid, -1 empty, -2 the player
  uint8_t ambient = 0;
  int32_t lockKind = 0;
  uint8_t locked = 0;
  uint8_t hotwireFailed = 0;
  uint8_t visibility = 255;
  uint8_t frontSide = 0;  // a fire on this vehicle burns on its negative-y side
  uint32_t id = 0;
  struct TrafficState {
    int32_t a = -1;
    uint16_t b = 1000;
    uint8_t rest[6] = {};
  } traffic;
  int32_t lookAhead = 0x6000;
  int32_t gap = 1000 * 4096;  // free distance ahead, written by traffic
  uint8_t blocked = 0;
  uint8_t playerUsed = 0;
  uint8_t pluginMade = 0;  // spawned by a plug-in's slot: counts toward the plug-ins' cap

  // Pose and motion.
  int16_t orient[9] = {};  // right, forward, up axes
  int32_t pos[3] = {};
  int32_t vel[3] = {};
  int32_t angVel[3] = {};
  int32_t model = 0;
  int32_t colour = 0;
  int32_t halfExt[3] = {};
  uint8_t riderAboard = 1;
  int32_t cg[3] = {};
  int32_t boxCentre[3] = {};
  int32_t sphereFirst[3] = {};
  int32_t sphereStep[3] = {};
  int32_t sphereCount = 0;
  int32_t sphereRadius = 0;
  int32_t mass = 0;
  int32_t invMass = 0;
  int32_t invInertia[3] = {};
  float quat[4] = {};
  float rot[9] = {};
  int32_t cgPos[3] = {};
  float invInertiaWorld[9] = {};
  int32_t force[3] = {};
  int32_t torque[3] = {};
  uint8_t physics = 0;
  uint8_t grounded = 0;
  uint8_t contact = 0;
  uint8_t contactLast = 0;
  uint8_t meshNear = 0;
  uint8_t playerDriven = 0;
  uint8_t isBike = 0;

  // Bike state.
  int32_t lean = 0;
  int32_t bikePitch = 0;
  int32_t bikePitchPrev = 0;
  int32_t bikePitchRate = 0;
  int32_t prevVel[3] = {};
  int32_t footDown = 0;
  uint8_t bikeThrottle = 0;
  uint8_t bikeFallen = 0;
  uint8_t bikeFallFast = 0;

  // Tyres and driving.
  Tyre tyres[2];  // front, rear
  int32_t frontWeight = 0;
  int32_t brakeForce = 0;
  int32_t drag = 0;
  int32_t maxSteer = 0;
  int32_t rollSteer = 0;
  int32_t steerFade = 0;
  int32_t driveFront = 0;
  int32_t brakeFront = 0;
  int32_t wheelRadius = 0;
  int32_t steerInput = 0;
  int32_t pedal = 0;
  int32_t steerAngle = 0;
  int32_t slide = 0;
  int32_t grip = 4096;
  int32_t directSteer = 0;
  uint8_t driveFlags = 0;
  uint16_t gearFlags = 0;
  uint8_t burnoutState = 0;
  int32_t burnoutHeat = 0;
  int32_t burnoutTimer = 0;
  uint8_t canBurnout = 0;
  uint8_t riderFixed = 0;
  int16_t reverseSpin = 0;
  uint16_t handbrakeTicks = 0;
  int32_t traction = 4096;
  int32_t groundPhase = 0;
  int32_t ticks = 0;
  uint32_t bothContactTicks = 0;
  int32_t settleTicks = 0;
  int32_t driveForce = 0;
  int32_t engineTorque = 0;
  int32_t engineBrake = 0;
  int32_t maxRpm = 0;
  int32_t rpm = 0;
  int32_t topSpeed = 0;
  int32_t finalDrive = 0;
  int8_t gear = 0;
  uint8_t gearCount = 0;
  uint8_t shiftDelay = 0;
  int32_t tyreFriction = 0;
  int32_t accel[3] = {};
  int32_t sway[8] = {};
  int32_t swayParams[6] = {};

  // Damage and effects.
  uint8_t health = 255;
  uint8_t dead = 0;
  uint16_t smokeTimer = 480;
  Emitter* smokeEmitter = nullptr;  // owned by the particle registry
  Emitter* fireEmitter = nullptr;
  // The registry serials of the two emitters: a pointer is used only while
  // the registry still holds that very emitter.
  uint32_t smokeSerial = 0;
  uint32_t fireSerial = 0;
  uint16_t smokeLife = 0xFFFF;
  uint8_t smokeKind = 0;
  int32_t smokeOffset[3] = {};
  int32_t smokeDrift[3] = {};
  Door doors[4];
  Door hatch;
  int32_t lightTickOffset = 0;
  int32_t lightPhase = 0;
  Panel debris[5];
  int32_t detachStrength[5] = {};
  uint8_t flapping = 0;
  int32_t flapPrevVel[3] = {};
  uint8_t hatchAtRear = 0;
  int8_t hasDoor[5] = {};
  int32_t doorPos[4][2] = {};
  int32_t seatPos[4][3] = {};
  uint16_t modelFlags = 0;
  int32_t lightPos[2][3] = {};
  int32_t roofLightPos[3] = {};
  uint8_t openDoors = 0;
  int32_t seatCount = 1;
  uint32_t doorChanges = 0;
  int32_t radioStation = -1;  // the radio's station remembered for this car, -1 none yet

  // Model and placement (vehicle.cpp).
  // Gives a value-constructed vehicle its model and places it upright.
  void init(const VehicleInfo& info, int model, const int* pos, short heading, int colour);
  // The 16-bit heading of the forward axis (positive = clockwise from +y).
  int heading() const;
  // |vel| in units per second (20.12), integer.
  int speed() const;
  int boundRadius() const;
  void localToWorld(const int* p, int* out) const;
  void worldCG(int* out) const;
  // Velocity of the world point p of the body.
  void velocityAt(const int* p, int* out) const;
  void collisionCentre(int* out) const;
  void seatOffset(int seat, int* out) const;
  using Point = std::array<int32_t, 3>;
  static constexpr int kMaxSpheres = 6;
  // The centres of the collision spheres in world space (radius
  // sphereRadius); returns how many (sphereCount).
  int spheres(std::array<Point, kMaxSpheres>& centres) const;
  // The eight box corners in world space, in the order of the sign table.
  void bboxVerts(std::array<Point, 8>& corners) const;

  // Simulation levels and the rigid body (vehicle_body.cpp).
  void setToPhysics(bool on);
  void setToSimple(bool on);
  void applyWorldForce(const int* point, const int* f, int code);
  void recalcKinematics();
  // The velocity update without the mass test, as impacts apply it at once.
  void applyAccumulators();
  void integrateStep(int frac);
  void syncFromIntegrator();
  void integrate(Collision* world);
  void placeUpright(const int* pos, short heading);
  void teleport(const int* pos, short heading);
  void setPose(const int* pos, const float* q, const int* v);
  void placeOnRail(int x, int y, int z, const int* dir, int speed);
  void deadStop();
  bool velocityBelow(int limit) const;
  // Counts the ticks a body lies still on a side or its roof and drops it to
  // the kinematic level on the sixth.
  void handleSettling(Collision* world);
  void processAlways(bool remote);
  void updateSuspension();

  // Driving (vehicle_drive.cpp): one tick of input, steering, the engine and
  // its automatic gearbox, the burnout and the body forces. The forces are
  // only accumulated; integrate applies them later in the tick.
  void act(const Controls& c, bool player, Collision* world);
  void updatePhysics(Collision* world, const Controls& c);
  void updateSteering();
  void updateEngine();
  void handleGearChange();
  void burnout();
  void calcForces();
  // finalDrive, doubled with a burst tyre, × 0.9 with boost.
  int finalDriveRatio() const;
  // The speed in mph as 4.12.
  int32_t mph() const;

  // The tyre model (vehicle_tyres.cpp).
  void updateTyres(Collision* world);
  void tyreGroundContact(Tyre& t, Collision* world);
  void tyreForces(Tyre& t);
  void tyreVelocity(Tyre& t);
  void applyTyreForce(Tyre& t);
  // The weight on a tyre: mass × its share of the weight.
  int32_t tyreLoad(const Tyre& t) const;
  // The front wheel's spin when it rolls at the ground speed; wheelRadius > 0.
  int32_t rollingSpin() const;

  // Against the static world (vehicle_world.cpp): the swept passes perform
  // the tick's integration steps, the spring passes push the body out.
  void fullCollision(Collision* world, bool meshNear);
  void simpleCollision(Collision* world);
  void fullSprings(Collision* world);
  void simpleSprings(Collision* world);
  // One spring contact: pushes the body out along the normal.
  void springImpact(const Rec& rec);
  // One impact against the world; `hard` adds the friction of the slide.
  void calcImpactEnv(const Rec& rec, bool hard);
  // The rotational part of an impulse's denominator for the unit normal n
  // at r from the centre of gravity (0 without mass).
  int impactTerm(const int* n, const int* r) const;
  // The crash sound, the rider throw and the damage of a hit with impulse
  // f; `other` is the other vehicle of a vehicle-against-vehicle hit.
  void onCollision(const int* f, const Vehicle* other);

  // Against each other (vehicle_pairs.cpp). collideCars runs once a tick
  // over the whole vector; `always` (or -1) takes the first role of its
  // pairs on every tick.
  static void collideCars(std::vector<Vehicle>& vehicles, int always, unsigned tick);
  static bool resolvePair(Vehicle& a, Vehicle& b);
  static bool calcImpactCar(Vehicle& a, Vehicle& b, const Rec& rec, bool first);

  // Doors (vehicle_doors.cpp). Doors are 0..3, the hatch is bit 4 of a mask.
  void openDoor(int door);
  void closeDoor(int door);
  void setDoorClosed(int door);
  // The door step for the openings in mask.
  void updateDoors(unsigned mask);
  // The body-space stand point beside door 0..3; out untouched otherwise.
  void doorSpawnPoint(int door, int* out) const;
  // Door damage and the flapping of loose openings (vehicle_debris.cpp).
  void damageDoors(unsigned amount);
  void flapDoors();

  // Loose panels and the visible state (vehicle_debris.cpp).
  // Detaches panel 0..4 with the given strength; false, with nothing
  // changed, for a panel above 4, one already off, or an opening without a
  // valid composed node.
  bool createDebris(int panel, int strength, const Model& model);
  // An exploding vehicle throws off panels; nothing without a model.
  void explosionDebris(const Model* model);
  // The pose in model space of a detached panel whose node is `node`; false
  // and `out` untouched otherwise.
  bool debrisNode(int node, const float* modelMatrix, NodeMatrix& out) const;
  // The visible damage packed into one word for the other players, and back.
  uint32_t destructionState() const;
  void setReplicatedDestruction(unsigned state, const Model* model);
  // The visible state as the plug-in record carries it; `counter` is the
  // lamp counter (the game's tickCount); `keepDoor` is an opening that a
  // local animation is using, -1 for none.
  void getVisual(ZoqVehicleVisual& out, unsigned counter) const;
  void setVisual(const ZoqVehicleVisual& in, unsigned counter, int keepDoor);

  // Health (vehicle_health.cpp).
  struct SoundState {
    uint8_t rearSkidding = 0;
    uint8_t frontSkidding = 0;
    uint8_t frontOnGround = 0;
    uint8_t rearOnGround = 0;
    uint8_t tyreBurst = 0;
    uint8_t pad0[3] = {};
    int32_t rpm = 0;
    int32_t maxRpm = 0;
    uint8_t drive = 0;
    uint8_t reverse = 0;
    uint8_t pad1[2] = {};
    int32_t accel[3] = {};
  };
  void damage(int amount);
  void setHealthBelowSmoke(unsigned h);
  void processDamage(unsigned tick, bool burn);
  void setDead();
  bool repair();
  void setReplicatedHealth(int health, bool dead);
  void releaseEffects();
  SoundState soundState() const;

  // A blast's push and damage (vehicle_explosion.cpp). The player's vehicle
  // stops at burning health; any other vehicle can be destroyed.
  void explosionHit(const ExplosionBlast& blast, bool playerVehicle);

  // Called by the simulation tick, beside act, integrate and processAlways.
  void processDebris(const Model* model);
  void checkForDriverFallingOut();
  bool bikeLeaning() const;

  // Bikes (vehicle_bike.cpp): lean, pitch, holding up and laying down, run
  // by act after the driving update; and the shaking of a damaged vehicle,
  // run at the end of every driving update.
  void bikeAct(const Controls& c);
  void damageWobble();

  // Drawing (vehicle_draw.cpp). The matrix maths is pure; only render()
  // touches GL.
  // The column-major 4 x 4 matrix from model space to the world (units),
  // with body sway and, for a bike, lean, wheelie pitch and its 1.3 scale.
  void modelMatrix(float* m) const;
  // The model-space matrix of every node with the opened doors and hatch
  // turned and the loose panels at their own pose; the model's own composed
  // matrices when nothing turns and no panel is off.
  void nodeMatrices(const Model& model, std::vector<NodeMatrix>& out) const;
  // Draws the model with the paint colour's primitives; nothing without a
  // model or vertices.
  void render(const Model* model) const;
  // Two 20.12 world points at which a bike's rider is drawn.
  void riderRenderPos(int* upper, int* lower) const;
  // The model matrix's axis columns (right, forward, up), each of unit length.
  void riderRenderBasis(float* axes) const;

  // Lamps (vehicle_lights.cpp). A lamp is an effect sprite; lampSprites
  // works out which show, renderLights draws them.
  struct LampSprite {
    enum Facing : uint8_t { Camera, Flat, BodyPlane };  // BodyPlane: the right and forward axes
    float pos[3] = {};
    uint32_t colour = 0;  // red in the lowest byte, then green, blue, alpha
    float halfSize = 0;
    Facing facing = Camera;
  };
  // The lamps, roof lights and headlight pools to draw; `counter` drives the
  // flashing, `glows` asks for the pools (which need a loaded world).
  void lampSprites(unsigned counter, bool glows, Collision* world, std::vector<LampSprite>& out) const;
  // The one roof light sprite that shows at `counter` (lightTickOffset
  // already added).
  LampSprite roofLightSprite(unsigned counter) const;
  void renderLights(const WorldCamera& camera, unsigned counter, bool glows, Collision* world) const;
  void renderRoofLights(const WorldCamera& camera, unsigned counter) const;

 private:
  // orient × v (body to world), each product >> 12 separately.
  void rotateToWorld(const int32_t* v, int32_t* out) const;
  bool restingOnSideOrRoof(Collision& world) const;
  // The panels, doors and hatch as a new vehicle has them.
  void restorePanels();
  // The bike's wheelie pitch, and the push that rights a tilted bike.
  void updatePitch(const Controls& c);
  void holdUpright();
  // Damage from a weapon or a crash on a living vehicle: doors, then health.
  void applyDamage(int64_t amount);
  // The body's up axis, each component rounded × 4096.
  void upRounded(int32_t* up) const;
  // The swept passes' shared step loop and contact gathering.
  struct SweepScratch;
  static SweepScratch& sweepScratch();
  void sweep(Collision* world, bool simple);
  void collectSweptContacts(SweepScratch& s, bool simple);
};
