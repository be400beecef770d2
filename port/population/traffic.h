// Traffic: generation of computer-driven cars, their lane choice and their
// driving state.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/recyclednodes.h"
#include "game/neighbourgrid.h"
#include "population/aispline.h"
#include "population/driving.h"
#include "population/trafficavoidance.h"
#include "population/zones.h"

class Game;
class Vehicle;

class Traffic {
 public:
  static constexpr int kNoModel = 127;
  static constexpr int32_t kSpawnRadius = 69 * 4096;  // the circle cars appear on, around the focus
  // Spawn roads of createPos and copsVehicleId.
  enum Roads : int { AnyRoads = 0, LowRoadsOnly = 1, OrdinaryRoadsOnly = 2 };

  // One traffic car's driving state.
  struct Driver {
    // A police car's chase of the wanted player; slots index the pursuit
    // tables of the driving properties.
    struct Pursuit {
      uint8_t pursuing = 0;
      uint8_t leftCar = 0;  // the officer has been put out of the car
      uint8_t started = 0;  // the position state machine is initialised
      uint8_t goalSlot = 8;
      uint8_t slot = 8;
      uint8_t slotTimer = 0;  // calls until the goal is redrawn
    };
    Pursuit pursuit;
    AISpline spline;
    int32_t speed = 0x6000;  // rail speed, 20.12 units/s
    uint8_t hornTimer = 0;
    uint8_t pauseTimer = 1;
    uint8_t signalTimer = 0;
    uint8_t police = 0;
    int32_t lastTick = 0;
    uint8_t aimComputed = 0, aimFailed = 0;
    int32_t aim[3] = {};
    uint8_t maxSpeed = 6;  // whole units/s under physics
    uint8_t offRail = 0;
    uint8_t fleeing = 0;
    uint8_t aimReached = 0;
    Vehicle::Controls controls{};
    DrivingRecovery recovery;
    int32_t tickStart[3] = {};
    int32_t watchPoint[2] = {};
    uint16_t stuckTicks = 0;
    uint8_t watchSet = 0, stuck = 0, watchArmed = 0;
    int16_t lastCell[2] = {-1, -1};
    uint8_t aimCheckPhase = 0, aimCheckResult = 0;
  };

  // Where a makeup's cars may appear: both flags equal means any road.
  struct Makeup {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // byte-list index, weight
    uint8_t lowRoads = 0;
    uint8_t ordinaryRoads = 0;
  };

  // Loads the population tables, the zone files and popinfo.bin; false
  // when one of them is invalid (no traffic), with `initFailure` naming it.
  bool init(const std::string& dataDir);
  // Reads the lists of a popinfo.bin: false for a file shorter than its
  // header; otherwise replaces the model lists, the byte lists and the
  // makeups with what lies wholly inside the file.
  bool readPopInfo(std::span<const uint8_t> bytes);
  // One tick: generation, lane choice, AI driving state.
  void update(Game& game);
  // Bookkeeping after the vehicles moved.
  void afterPhysics(Game& game);
  // Forgets the driver record of a vehicle id, keeping its node for the
  // next spawn.
  void dropDriver(uint32_t id) { driverNodes_.erase(drivers, id); }
  // One spawn attempt from a population profile.
  void generateRandom(Game& game, const ZoneManager::PopulationInfo& profile);
  // Spawns one car of a population type with its driver and its rail.
  void generate(Game& game, int type, const ZoneManager::PopulationInfo& profile);
  // Turns the zone's weights into the number of cars of each type still
  // missing under the wanted level; counts are the cars there are, cap the
  // cars wanted.
  void wantedModifier(const Game& game, std::array<int32_t, ZoneManager::kPopulationTypes>& weights,
                      const std::array<int32_t, ZoneManager::kPopulationTypes>& counts, int32_t cap) const;
  // The police model for a sub type on spawn roads `roads`.
  int copsVehicleId(Game& game, int subType, int roads);
  // A vehicle model of makeup `makeup` (cars and bikes, or with otherKinds
  // the larger kinds), or kNoModel.
  int vehicleFromMakeup(const Game& game, int makeup, bool otherKinds) const;
  // A spawn point where a local road link crosses the circle around the
  // focus, out of sight: the link's nodes, the point, a lane and the point's
  // 4.12 fraction along the link. False when none was found.
  bool createPos(Game& game, int roads, int& node, int& next, int32_t pos[3], int& lane, int& ratio);
  // Lets a traffic car leave its rail and drive off under physics; false
  // when it has no driver record.
  bool driveAway(Game& game, Vehicle& vehicle);
  // This tick's controls of a traffic car; zero without a driver record.
  Vehicle::Controls controls(uint32_t id) const;
  // The cruising speed of a car on its rail (20.12 units/s).
  int32_t roadSpeed(const Game& game, const Vehicle& vehicle, const Driver& driver) const;
  // Drives an off-rail car towards the road and, once it is there, puts it
  // back on its rail whether it is seen or not.
  void rejoin(Game& game, Vehicle& vehicle, Driver& driver);
  // Police driving may take over a police car for this tick: true when it
  // controlled the car.
  bool enforce(Game& game, Vehicle& vehicle, Driver& driver);
  // The 20.12 point a pursuing police car drives to; advances the pursuit's
  // position state machine.
  void pursuitTarget(Game& game, const Vehicle& vehicle, Driver::Pursuit& pursuit, int32_t out[3]);

  // The steps of the driving (public for the tests).
  // Writes every vehicle's free distance ahead and its blocked flag.
  void proximity(Game& game);
  // A tick on the rail.
  void wander(Game& game, Vehicle& vehicle, Driver& driver);
  // The rail speed after braking or speeding up; stored in the driver.
  int32_t forwardSpeed(Game& game, Vehicle& vehicle, Driver& driver);
  // A tick off the rail under physics.
  void wanderUnderPhysics(Game& game, Vehicle& vehicle, Driver& driver);
  // Picks a point on the nearest road to drive to; false without a road.
  bool computeAim(Game& game, Vehicle& vehicle, Driver& driver);
  // Whether the car has reached (or driven past) its aim.
  bool completedAim(Game& game, const Vehicle& vehicle, Driver& driver);
  // Sets the rail on the road link nearest the vehicle; distance is its
  // distance from the rail, or -4096 and false without a link.
  bool copyRoadPosition(Game& game, const Vehicle& vehicle, Driver& driver, int32_t& distance);
  // The population profile of the information zone at a 20.12 point (null,
  // or the default profile, where no zone lies) and the zone's name.
  const ZoneManager::PopulationInfo* zoneAt(int x, int y, bool night) const { return zones.populationAt(x, y, night); }
  const ZoneManager::PopulationInfo& zoneOrDefault(int x, int y, bool night) const {
    return zones.populationOrDefault(x, y, night);
  }
  std::string zoneName(int x, int y) const { return zones.populationName(x, y); }

  // The sub type 0..3 of a new police ped, from the wanted level.
  int copSubType(Game& game) const;

  // Whether the ZOQ_TRAFFICDBG traces are on (looked up once; tests may
  // switch them).
  static bool& traces();

  // The wanted number of traffic cars around the population centre, set
  // every population step, and the factor on it.
  int32_t carCap = 0;
  float densityMultiplier = 1.0f;
  std::map<uint32_t, Driver> drivers;  // by vehicle id
  ZoneManager zones;
  std::vector<std::vector<uint8_t>> byteLists;  // vehicle models
  std::vector<Makeup> makeups;
  // The weighted ped model lists of popinfo.bin: (record index, weight).
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> modelLists;
  uint32_t spawnRotor = 0;   // the road link after which the next search starts
  uint8_t relaxSpawns = 0;   // spawns left in relaxed search mode
  int32_t copCooldown = 0;   // attempts before the next roll between models 3 and 18
  DrivingProps drivingProps;
  TrafficAvoidance avoidance;
  // The file that made the last init fail, empty after a success.
  std::string initFailure;

 private:
  // Storage that the per-tick searches keep between ticks.
  struct Scratch {
    std::vector<int32_t> x, y;
    NeighbourGrid cars, walkerGrid;
    std::vector<const int32_t*> walkers;  // positions of the bodies on foot
    std::vector<uint32_t> near;
    std::vector<std::pair<uint32_t, uint32_t>> vehicleIds;  // (id, index), sorted
  };
  // Cars and walkers are filed in cells of 8 units, about a car's reach.
  static constexpr int kCarCellShift = 15;
  Scratch scratch_;
  // The weighted models of one makeup draw, kept for the next draw.
  struct MakeupChoice {
    int model;
    uint32_t weight;
  };
  mutable std::vector<MakeupChoice> choices_;
  RecycledNodes<std::map<uint32_t, Driver>> driverNodes_;

  // The police model rule of a spawn off the low roads.
  int policeModel(Game& game, int subType);
  // The spawn roads of a type in a profile.
  int spawnRoads(int type, const ZoneManager::PopulationInfo& profile) const;
  // Forgets the records whose car is gone, wrecked, driverless or the
  // player's.
  void dropLostDrivers(Game& game);
  // Drives towards a target under physics with the avoidance and the stuck
  // recovery.
  void driveTowards(Game& game, Vehicle& vehicle, Driver& driver, int32_t target[3]);
  // The indicator bits from the rail, or the hazard lights.
  static void showIndicators(Vehicle& vehicle, const AISpline& spline);
  // The end of a pursuit: the car is ordinary traffic again.
  void endPursuit(Vehicle& vehicle, Driver& driver) const;
  // Puts the car back on its rail at the driver's speed.
  void snapToRail(Game& game, Vehicle& vehicle, Driver& driver);
};
