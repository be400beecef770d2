// Pedestrians: the store of every ped in the world (walkers, drivers and
// passengers, police on foot, puppets) and their behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "combat/weapons.h"
#include "game/neighbourgrid.h"
#include "population/zones.h"
#include "vehicles/player.h"

class Game;
class Vehicle;
class PedSprites;
struct PedLight;
struct ExplosionBlast;

class Pedestrians {
 public:
  static constexpr int kPopulationTypes = 20;
  static constexpr int kPoliceType = 10;

  // A node of the walking network: a ped path node of a collision cell
  // (onPaths 1) or a road node (onPaths 0, cellX 0). A negative cellX means
  // no node.
  struct NodeRef {
    int16_t cellX = -1;
    int16_t cellY = -1;
    uint16_t node = 0;
    uint8_t onPaths = 1;
    uint8_t spare = 0;

    bool valid() const { return cellX >= 0; }
    // The same node: cell, node and kind.
    bool sameNode(const NodeRef& o) const {
      return cellX == o.cellX && cellY == o.cellY && node == o.node && onPaths == o.onPaths;
    }
  };

  // How a ped type answers one kind of stimulus.
  struct ReactionRule {
    uint8_t chance = 0;    // percent
    uint8_t reaction = 0;  // reaction code 0..7
    uint8_t stimulus = 0;  // stimulus kind 0..8, 9 = any
  };

  // One ped type record of pedinfo.bin (one per type and sub type).
  struct Record {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint8_t variantA = 0;
    uint8_t variantB = 0;
    uint8_t fixedSkin2 = 0;  // second skin + 1 when fixedSkin is set
    uint8_t fixedSkin = 0;   // first skin + 1; 0 = no fixed skins
    std::vector<ReactionRule> reactions;
    // Bit n (of 56) names the record with global index n.
    std::array<uint8_t, 7> ignores{};
    std::array<uint8_t, 7> notices{};
    uint8_t weaponA = 255;  // 255 = none
    uint8_t weaponB = 255;
    uint8_t chanceA = 0;  // percent
    uint8_t chanceB = 0;
    bool dropsWeapon = false;
  };

  // One ped: its walking body, then its own state.
  struct Ped {
    Player body = aiBody();
    uint32_t key = 0;
    int32_t type = 1;
    int32_t subType = 0;
    uint8_t voice = 1;
    uint32_t vehicle = 0;  // id of the vehicle it sits in, 0 on foot
    int32_t seat = -1;
    uint8_t exiting = 0;
    int32_t exitFrom[3] = {};
    int32_t exitTo[3] = {};
    int16_t exitStep[3] = {};
    NodeRef to;
    NodeRef from;
    int32_t target[2] = {};
    int32_t deathTicks = -1;  // -1 while up, then ticks lying
    uint8_t moved = 0;
    uint8_t stuckArmed = 0;
    uint8_t stuck = 0;
    uint16_t stuckTicks = 0;
    int32_t stuckSample[2] = {};
    int32_t walkMode = 1;  // 0 rejoining, 1 walking the network, 2 standing idle
    uint8_t choiceArmed = 0;
    uint8_t rejoining = 0;
    uint8_t idleAnim = 0;
    uint16_t choiceTick = 0;
    int32_t idleTicks = 0;
    int32_t rejoinPoint[2] = {};
    uint8_t detourTicks = 0;
    int32_t detourPoint[2] = {};
    uint8_t evaded = 0;
    int32_t rollTicks = -1;
    int32_t rollVelocity[2] = {};
    uint8_t acted = 0;
    uint8_t fleeing = 0;
    uint8_t fleeFree = 0;
    int32_t fleeFrom[3] = {};
    uint32_t fleeSource = 0;
    int32_t fleeAim[2] = {};
    uint8_t pendingFlee = 0;
    int32_t pendingFrom[3] = {};
    uint32_t pendingSource = 0;
    uint8_t puppet = 0;
    uint8_t remote = 0;
    // The drive state of a puppet, written by its driver every tick.
    int32_t drivePosition[3] = {};
    int32_t driveVelocity[3] = {};
    int16_t driveHeading = 0;
    int32_t driveGait = 0;  // 0 standing or walking .. 3 running
    uint8_t driveDead = 0;
    uint32_t driveVehicle = 0;
    int32_t driveSeat = -1;
    int32_t damageByPlayer = 0;
    int32_t damageByOthers = 0;  // at most 65535
    int32_t driveWeapon = 0;
    uint8_t driveFiring = 0;
    int32_t shotCooldown = 0;
    int32_t weapon = 0;
    uint8_t moneyTier = 0;
    uint8_t dropsWeapon = 1;
    uint8_t dropsMoney = 1;
    uint8_t dropPending = 0;
    uint8_t dropDecided = 0;
    uint32_t lookAt = 0;
    uint8_t lookAtVehicle = 0;
    int16_t talkCooldown = 0;
    uint8_t noTalk = 0;
    // The talk block: a conversation, cleared as a whole when it ends.
    struct Talk {
      int32_t talkRole = 0;  // 0 none, 1 initiator, 2 partner
      int32_t talkState = 0;
      uint32_t partner = 0;
      uint16_t talkTimer = 0;
      int16_t gestureTimer = 0;
      uint8_t linesSaid = 0;
      uint8_t linesWanted = 0;
      int16_t faceHeading = 0;
      uint32_t gesture = 0;  // the next gesture one-shot, 0 none
      uint8_t approached = 0;
      uint8_t speaking = 0;
      uint8_t gestureRunning = 0;
    } chat;
    // A cop on foot.
    uint8_t policeActive = 0;
    uint8_t policeLeftCar = 0;
    int32_t policeState = 0;  // 0 fighting or idle, 2 arrested, 3 to the player, 4 to the car door, 5 holding
    int16_t arrestCountdown = 20;
    int64_t arrestReach = 0;  // squared 20.12 distance
    uint8_t arrestPosePlayed = 0;
    Weapon copWeapon{0};

    // The body of a new AI ped: the body defaults without player rules.
    static Player aiBody() {
      Player p;
      p.isPlayer = 0;
      return p;
    }
  };

  // Skins of the police sub types 0..3.
  static constexpr std::array<uint8_t, 4> kCopSkins{16, 18, 12, 17};
  // Money left by the money tiers 0..3.
  static constexpr std::array<int, 4> kMoney{0, 10, 30, 60};
  static constexpr int kNoWeapon = 28;  // the weapon id stored as 0
  static constexpr int32_t kSpawnRadius = 0x3C000;  // 60 units

  // Loads pedinfo.bin; false when missing or invalid (no pedestrians).
  bool init(const std::string& dataDir);
  // The same for the bytes of a pedinfo.bin: false when shorter than its
  // header or without a record.
  bool parseInfo(std::span<const uint8_t> bytes);
  // The record of a type and sub type, or null.
  const Record* record(int type, int subType) const;
  // The ped with a key, or null.
  Ped* find(uint32_t key);
  const Ped* find(uint32_t key) const;
  // The ped driving a vehicle: its key in the driver seat and it sitting in
  // seat 0 of that vehicle; null when there is none.
  Ped* driverOf(const Vehicle& vehicle);
  // Peds that are up (not dead or knocked down).
  int alive() const;

  // One tick of every ped.
  void update(Game& game);
  // The roof boxes a body steps against: the tick's list, shared by the
  // bodies stepped on foot or as puppets, else the body's own.
  const std::vector<Collision::Box>& roofsOf(const Player& body) const;
  // Separates the overlapping walking bodies (the player's among them).
  void contacts(Game& game);
  // Removes the peds on foot that are far from the focus and unseen.
  void despawnFarPeds(Game& game);
  // Whether two bodies touch this tick, one against the other either way.
  static bool touching(const Player& a, const Player& b);
  // Whether the body touches some vehicle's box from above.
  static bool vehicleAbove(Game& game, const Player& body);
  // Removes the peds on foot outside the loaded sectors.
  void collect(Game& game);

  // ---- Spawning (peds_spawn.cpp) ----
  // Rolls a population type from the profile and spawns one ped of it.
  void generate(Game& game, const ZoneManager::PopulationInfo& profile);
  // The population type rolled from a profile's weights (one draw), or -1
  // when they are all 0 (no draw).
  static int rollType(const ZoneManager::PopulationInfo& profile);
  // One ambient ped of a type on a pavement near the player.
  void spawn(Game& game, int type, const ZoneManager::PopulationInfo& profile);
  // The same at a pavement point on the link first -> second; false when
  // the type has no record.
  bool spawnAt(Game& game, int type, const ZoneManager::PopulationInfo& profile, const int32_t point[3],
               NodeRef first, NodeRef second);
  // Key, type, sub type (-1: chosen here) and dress of a ped under
  // construction; false when the type has no record.
  bool appearance(Game& game, Ped& ped, int type, const ZoneManager::PopulationInfo& profile, int subType);

  // ---- Occupants of vehicles (peds_occupants.cpp) ----
  // The driver of a traffic car; false for a vehicle without id, wrecked or
  // with its driver seat taken, or a type without record.
  bool createDriver(Game& game, Vehicle& vehicle, int type, const ZoneManager::PopulationInfo& profile,
                    int subType);
  // Starts the exit of the ped in a seat; true when the seat is free.
  bool exitOccupant(Game& game, Vehicle& vehicle, int seat, bool dropDriverRecord);
  // The tick step of a seated or exiting ped.
  void updateOccupant(Game& game, Ped& ped);
  void releaseOccupants(Game& game, Vehicle& vehicle, bool kill);
  void discardOccupants(Vehicle& vehicle);
  // The vehicle with an id, or null.
  static Vehicle* vehicleById(Game& game, uint32_t id);
  void knockOffDriver(Game& game, Vehicle& vehicle, const int* impulse);
  void fleeFromVehicle(Game& game, Ped& ped, Vehicle& vehicle, const int* threatPos, uint32_t sourceId);
  // Ends a flight and forgets what it ran from.
  static void clearFlight(Ped& ped);
  // The vehicle-local point beside a door where a ped stands to get in or
  // out.
  static void doorPoint(const Vehicle& vehicle, int door, int32_t out[3]);

  // ---- Looks, weapons and goodies (peds_looks.cpp) ----
  // Model, skins, voice, weapon and dropping flag of a new ped, drawn from
  // the critical streams; calls `money` once.
  void dress(Ped& ped, int dressSetting, const std::function<void(Ped&)>& money) const;
  // The weapon rule on one record: kNoWeapon when weaponA is 255.
  static int assignedWeapon(const Record& record);
  // The money tier for an affluence 0..3 (one draw); `current` otherwise.
  static uint8_t moneyTier(int affluence, uint8_t current);
  // Leaves a dead ped's weapon or money as a pickup once it lies still.
  void dropGoodies(Game& game, Ped& ped);

  // ---- Walking (peds_walk.cpp) ----
  // The 20.12 position of a node; false for no node, a missing cell or an
  // index beyond the node list.
  static bool nodeAt(Game& game, NodeRef ref, int32_t out[3]);
  // The node to walk to after `ref`, arriving from `from`; `preferred` is
  // an optional 4.12 plan direction.
  bool nextNode(Game& game, NodeRef ref, const int32_t from[3], const int32_t* preferred, NodeRef& out) const;
  // Moves the ped's node pair one node on.
  bool advance(Game& game, Ped& ped);
  // Sets `target` to the jittered point of `to`.
  void setTarget(Game& game, Ped& ped);
  // Drives the body one tick towards a point (x, y).
  void gotoTarget(Game& game, Ped& ped, const int32_t point[2], int speedClass, bool sprint);
  // The stuck detector, after the body moved from `previous`.
  static void updateStuck(Ped& ped, const int32_t previous[3]);
  // Walks a ped back onto the network; true while it is on its way.
  bool rejoin(Game& game, Ped& ped);
  // Starts the return to the link a -> b at a 4.12 fraction along it (the
  // nearest link found); false when a node has no position.
  bool rejoinAt(Game& game, Ped& ped, NodeRef a, NodeRef b, int32_t fraction);
  // One tick of standing at an idle point.
  bool idle(Game& game, Ped& ped);
  // The per-tick driver of a ped on foot.
  bool wander(Game& game, Ped& ped);
  // A standing tick of the body.
  void stand(Game& game, Ped& ped);

  // ---- Reactions and hits (peds_hits.cpp) ----
  // The reaction code of a ped to a stimulus kind 0..8 (draws from the
  // critical streams).
  int reactionFor(const Ped& ped, int stimulus, bool byPlayer) const;
  // Starts the reaction of a ped on foot; kind -1 flees without the rules.
  void react(Game& game, Ped& ped, int stimulus, const int* from, uint32_t source, bool byPlayer);
  // The dive away from the player's car: 1 also asks the walk to hurry.
  int evade(Game& game, Ped& ped);
  // Starts a dive roll along a plan direction.
  static void startRoll(Ped& ped, const int32_t direction[2]);
  // The dive-roll step; true while a roll runs.
  bool roll(Game& game, Ped& ped);
  // The flight step.
  void fleeStep(Game& game, Ped& ped);
  // Vehicles hitting a ped on foot.
  void runOver(Game& game, Ped& ped);
  void meleeHit(Game& game, Ped& ped, int damage, int attackKind, const int* from, int hitClass, bool byPlayer);
  void bulletHit(Game& game, Ped& ped, int damage, const int* point, int hitClass, const int* from, int attackKind,
                 bool byPlayer);
  void fireHit(Game& game, Ped& ped, int damage, const int* from);
  // The death or the reaction after a blow or a bullet dealt its damage.
  void afterHit(Game& game, Ped& ped, bool killed, const int* from, int attackKind, int hitClass, bool byPlayer);
  void explosion(Game& game, const ExplosionBlast& blast);

  // ---- Puppets (peds_puppets.cpp) ----
  // A puppet at a point; answers its key.
  uint32_t spawnPuppet(Game& game, const int32_t position[3], int16_t heading, uint32_t model, uint32_t skin,
                       uint32_t skin2);
  // The tick step of a puppet: its body follows the drive state.
  void puppetStep(Game& game, Ped& ped);
  // Follows a change of the drive state's vehicle or seat.
  void puppetSeat(Game& game, Ped& ped);
  // Deletes a puppet; false for a key that is no puppet.
  bool removePuppet(Game& game, uint32_t key);

  // The step of a cop on foot; false when the ped is no cop on duty.
  bool policeStep(Game& game, Ped& ped);
  // What a ped notices around it, and the end of its conversation.
  void updateSocialSensor(Game& game, Ped& ped);
  void finishTalk(Game& game, Ped& ped);

  // The far end of a bridge node of the ped paths; false when there is none.
  bool resolveBridge(Game& game, NodeRef from, NodeRef& to) const;
  // Conversations.
  bool canTalk(const Ped& ped) const;
  void startTalk(Ped& ped);
  bool talk(Game& game, Ped& ped);
  // One tick of gestures while the ped speaks in a conversation.
  bool talkIdle(Game& game, Ped& ped);

  // The walking body of the ped with this key, null when there is none.
  const Player* bodyOf(uint32_t key) const;

  // Draws every ped that is not hidden, offering each to the plug-ins first.
  void render(PedSprites& sprites, const PedLight& light, float scale) const;

  std::vector<Ped> peds;  // in spawn order; a ped is addressed by its key
  int32_t cap = 0;
  float density = 1.0f;
  std::vector<Record> records;       // file order
  std::vector<uint16_t> firstRecord;  // per population type, the index of its first record
  int32_t nextKey = 1;

 private:
  // Storage that the tick's searches keep between ticks.
  struct Scratch {
    std::vector<Collision::Box> roofs;
    RoofIndex roofIndex;
    // The list of the update before, while a body that was handed it and
    // is not stepped on foot now may still need it.
    std::vector<Collision::Box> lastRoofs;
    uint64_t lastRoofStamp = 0;
    std::vector<Player*> bodies;
    std::vector<int32_t> x, y;
    NeighbourGrid grid;
    std::vector<uint32_t> near;
    // The vehicles as runOver searches them: a grid of their positions, and
    // for each one that does not spin the parts of its reach (a spinning
    // vehicle's reach grows with the distance; it is always tried).
    NeighbourGrid cars;
    std::vector<int32_t> carX, carY;
    std::vector<int64_t> carBase, carSpeed;  // carBase < 0: spinning
    std::vector<uint32_t> spinning, carNear, carCandidates;
    int64_t maxCarBase = 0, maxCarSpeed = 0;
    // The peds as the social sensor searches them during the walk of a
    // tick: a grid of where they stood (x and y) when the walk began, how
    // many were filed, the farthest any ped's own step has taken it from
    // there along x or y (sightSlack), and the peds that another's step
    // put out of a seat (notePlaced). A ped moves only in those two ways,
    // so a search widened by the slack, with the placed ones, finds every
    // ped where it stands; outside the walk the sensor tries every ped.
    NeighbourGrid sight;
    std::vector<int32_t> sightX, sightY;
    std::vector<uint32_t> sightNear, sightPlaced;
    int64_t sightSlack = 0;
    size_t sightFiled = 0;
    bool sightOn = false;
  };
  // One ped's step in the walk of the tick.
  void walkStep(Game& game, Ped& ped);
  // A body stepped on foot or as a puppet is handed the tick's roof boxes:
  // it steps against the one shared list. A body stepped otherwise (in a
  // vehicle) keeps the list it was handed last as its own roofs.
  void handRoofs(Player& body) const;
  void keepHandedRoofs(Player& body) const;
  // Player::advance against the roofs the body was handed.
  void advanceBody(Game& game, Player& body, bool keepOutOfWater) const;
  // Files the peds for the sensor before the walk, and notes a ped whose
  // step is over.
  void fileSight();
  void noteStepped(size_t index);
  // Notes a ped that another ped's step has moved.
  void notePlaced(const Ped& ped);
  // The best ped a sensor has found: the least squared distance, then the
  // least index.
  struct NearestSeen {
    int64_t distance = 0;
    uint32_t index = 0;
    bool found = false;
    bool improvedBy(int64_t d, uint32_t n) const { return !found || d < distance || (d == distance && n < index); }
  };
  // mayLookInto(x0, y0, x1, y1, slack): whether the look may see a point
  // within `slack` of a cell of the grid; cells it turns down are not tried.
  template <class Consider, class MayLookInto>
  void searchOutward(const Player& body, int64_t far, const NearestSeen& best, Consider&& consider,
                     MayLookInto&& mayLookInto);
  // Files the vehicles for runOver's search.
  void fileVehicles(const Game& game);
  // runOver against the vehicles as last filed.
  void runOverFiled(Game& game, Ped& ped);
  // The vehicles that may touch a body this tick, ascending.
  void vehiclesNear(const Player& body);
  // Whether a vehicle filed as not spinning is surely beyond a body's reach.
  bool surelyBeyond(size_t vehicle, const Vehicle& v, const Player& body) const;
  Scratch scratch_;
};
