// The first mission after the swim: getting a car (hot-wiring the mission
// car or taking any other), the scripted police chase on the way, the drive
// to Dovrik's door, the walk in and the scene there.
#include <memory>

#include "game/game.h"
#include "population/driving.h"
#include "story/dova01.h"

namespace {

// The door's position in 20.12 fixed point (4096 per unit); the chevron, the arrival check and
// both door-distance checks all measure against it.
constexpr int32_t kDoorChevron[3] = {1334722, -235888, 0};
constexpr float kAtDoorSquared = 2.25f;    // 1.5 units
// Chevron help is given inside 25 units and withdrawn only beyond 40, so a player hovering near
// the 25-unit edge does not flip it on and off every tick.
constexpr float kNearDoorSquared = 625.0f;  // 25 units
constexpr float kAwaySquared = 1600.0f;     // 40 units

constexpr uint32_t kBlue = 0x4080FFFF;
constexpr uint32_t kYellow = 0xFFE000FF;
// Blip ids used again to remove the markers: headForDoor removes the car's blip and
// findACarComplete removes the chevron's.
constexpr int kMissionCarBlip = 1;
constexpr int kDoorChevronBlip = 2;

// Text ids passed to missionText and missionHelp. kFindCarAgain replaces kFindCar once carLost is
// set.
constexpr int kFindCar = 1339;
constexpr int kFindCarAgain = 1341;
constexpr int kFindCarHelp = 1329;
constexpr int kHeadForDoor = 1342;
constexpr int kChevronHelpOnFoot = 1334;
constexpr int kChevronHelpInCar = 1335;

// The police chase: a rectangle of the city arms it, three police cars
// drive south past the player and then east.
constexpr int32_t kChaseAreaX[2] = {-492174, -25887};
// Inclusive bounds of the arming rectangle in 20.12; inChaseArea tests only x and y.
constexpr int32_t kChaseAreaY[2] = {-530861, -59208};
constexpr int32_t kChaseStart[3] = {-297902, -397107, 0};
// Unit x,y pairs scaled by 4096 at spawn. Only pairs 2-3 and 4-5 are read, for cars 1 and 2; car 0
// starts at kChaseStart. For example, car 1 gets -67.76 * 4096 = -277544 (truncated) and -78.04 *
// 4096 = -319651.
constexpr float kChaseAt[6] = {-72.73f, -96.95f, -67.76f, -78.04f, -72.51f, -36.69f};
// Car 0 is the lead the others follow; only cars 1 and 2 may get sirens.
constexpr int kChaseModels[3] = {83, 18, 18};
constexpr int32_t kFirstWaypoint[3] = {-289546, -1140285, 0};
constexpr int32_t kSecondWaypoint[3] = {3220562, -855695, 0};
constexpr int32_t kTurnBelowY = -778240;  // y = -190
constexpr int16_t kSouth = 32760;
// Whole units, multiplied by 4096 before AIDriving::towards.
constexpr int32_t kChaseSpeed = 120;
// A hard cap: the chase goes on through tick 1800 and ends at tick 1801 even with a car still
// near.
constexpr int kChaseTicks = 1800;
constexpr int64_t kChaseNear = 0x57E4000000;  // 150 units, squared in 20.12
constexpr int64_t kChaseFar = 0x1900000000;   // 80 units
// Radius, in 20.12, handed to cameraView.canSee when deciding whether a chase car may stay.
constexpr int32_t kSeenRadius = 20480;        // 5 units

bool inChaseArea(const int32_t* f) {
  return f[0] >= kChaseAreaX[0] && f[0] <= kChaseAreaX[1] && f[1] >= kChaseAreaY[0] && f[1] <= kChaseAreaY[1];
}

// Pointer difference, so vehicle must point into game.vehicles.
int vehicleIndex(const Game& game, const Vehicle* vehicle) {
  return static_cast<int>(vehicle - game.vehicles.data());
}

}  // namespace

// Starts or restarts the car search: it arms the police-chase trigger once, marks the mission car
// if it still exists, allows untimed hot-wiring, shows the objective, starts a help timer and
// waits for the player to be in any vehicle. The failed and abandoned hot-wiring paths call it
// again with carLost set.
void DovA01::findACar() {
  cutsceneModeOff();
  // One armed condition at a time: a second one from a later search would
  // start a second chase over the first on the same tick.
  if (!chaseActive && chaseCars[0].vehicle == 0 && !chaseArmed) {
    chaseArmed = true;
    when(
        [this] {
          int32_t f[3];
          game->focus(f);
          return inChaseArea(f);
        },
        [this] {
          // Cleared before the chase starts. After endChase has reset the records, a later search
          // can arm a new chase.
          chaseArmed = false;
          policeChaseInit();
        });
  }
  if (Vehicle* car = game->vehicleById(missionCar)) game->addBlip(car->pos, kBlue, kMissionCarBlip, 255);
  game->untimedHotwire = true;
  game->showObjective(missionText(carLost ? kFindCarAgain : kFindCar), 210);
  // Reset on every search, so each new search can show the help text once more.
  findCarHelpCount = 0;
  findCarHelp.stop();
  findCarHelp.wait(210, [this] { findCarHelpProcess(); });
  // Any vehicle satisfies this; enteredVehicle decides whether it is the locked mission car.
  when([this] { return game->playerVehicle >= 0; }, [this] { enteredVehicle(); });
}

// Shows the find-car help once, while the player is still on foot. A false result from missionHelp
// retries after 30 ticks. If the timer fires with the player already in a vehicle, the help is
// cleared instead. After a successful show nothing is rescheduled.
void DovA01::findCarHelpProcess() {
  findCarHelp.stop();
  if (game->playerVehicle < 0 && findCarHelpCount <= 0) {
    if (missionHelp(kFindCarHelp, 0)) {
      ++findCarHelpCount;
    } else {
      findCarHelp.wait(30, [this] { findCarHelpProcess(); });
    }
    return;
  }
  game->hudText.clearHelp();
}

// Only the mission car, still locked with a nonzero lockKind, leads to the hot-wiring check. Any
// other car, or the mission car once unlocked, goes straight to the drive.
void DovA01::enteredVehicle() {
  const Vehicle* car = playerCar();
  if (car && car->id == missionCar && car->lockKind != 0 && car->locked) {
    checkForHotwiring();
    return;
  }
  headForDoor();
}

void DovA01::checkForHotwiring() {
  // The abandon condition goes with the result: once the result has run it
  // is dropped unfired.
  auto pending = std::make_shared<bool>(true);
  // The result callback clears the shared flag first, so the watcher below ends without treating a
  // finished minigame as abandoned.
  game->hotwireHook = MinigameResult<bool>(owned([this, pending](bool success) {
    *pending = false;
    hotwireResult(success);
  }));
  // Ends on any of three events: a result arrived, the hook was cleared, or the player left the
  // vehicle. It counts as abandoned only while no result has come in.
  when([this, pending] { return !*pending || !game->hotwireHook || game->playerVehicle < 0; },
       [this, pending] {
         if (*pending) abandonedHotwiring();
       });
}

// Success ends untimed hot-wiring and starts the drive. Failure marks the car as lost and restarts
// the search with the alternate objective.
void DovA01::hotwireResult(bool success) {
  game->hotwireHook = nullptr;
  game->hudText.objective.clearQueue();
  if (success) {
    game->untimedHotwire = false;
    headForDoor();
    return;
  }
  carLost = true;
  findACar();
}

void DovA01::abandonedHotwiring() {
  game->hotwireHook = nullptr;
  game->hudText.objective.clearQueue();
  carLost = true;
  findACar();
}

// Swaps the search for the drive. The car blip and find-car help go, the door chevron and
// objective appear, the driving-help thread starts after 210 ticks, and the phase completes once
// the player is at the door.
void DovA01::headForDoor() {
  game->removeBlip(kMissionCarBlip);
  game->hudText.objective.clearQueue();
  findCarHelp.stop();
  game->hudText.clearHelp();
  game->addChevron(kDoorChevron, kYellow, kDoorChevronBlip, 180, 2, 7, 0, 8192);
  game->showObjective(missionText(kHeadForDoor), 210);
  secondHelpCount = 0;
  secondHelpPause(210);
  // Requires the player to be on foot within 1.5 units, so stopping a car on the chevron does not
  // complete it.
  when([this] { return game->playerVehicle < 0 && focusDistanceSquared(kDoorChevron) < kAtDoorSquared; },
       [this] { findACarComplete(); });
}

// ---------------------------------------------------------------------------
// The driving help thread.

namespace {
bool nearDoor(const DovA01& mission) { return mission.focusDistanceSquared(kDoorChevron) < kNearDoorSquared; }
bool awayFromDoor(const DovA01& mission) { return mission.focusDistanceSquared(kDoorChevron) >= kAwaySquared; }
}  // namespace

// Re-entry point of the driving-help thread. It stops the thread, then re-registers the next help
// step after ticks, plus the near-door watcher while no chevron help is showing.
void DovA01::secondHelpPause(int ticks) {
  secondHelp.stop();
  secondHelp.wait(ticks, [this] { secondHelpProcess(); });
  if (!chevronHelpGiven) secondHelp.when([this] { return nearDoor(*this); }, [this] { giveChevronHelp(); });
}

void DovA01::secondHelpProcess() {
  // The four texts shown in order, one per round while the player is in a vehicle.
  static constexpr int kIds[4] = {1331, 1332, 1333, 334};
  secondHelp.stop();
  if (chevronHelpGiven) {
    secondHelp.when([this] { return awayFromDoor(*this); }, [this] { chevronHelpOver(); });
  } else {
    secondHelp.when([this] { return nearDoor(*this); }, [this] { giveChevronHelp(); });
  }
  // After all four texts (count 4), rounds only keep the chevron watchers alive.
  if (secondHelpCount > 3) return;
  if (game->playerVehicle >= 0) {
    // A text that shows waits 210 ticks before the next one; a false result retries the same text
    // after 30.
    if (missionHelp(kIds[secondHelpCount], 180)) {
      ++secondHelpCount;
      secondHelpPause(210);
    } else {
      secondHelpPause(30);
    }
    return;
  }
  // On foot, the rounds pause until the player is in a vehicle again; backInCar then resumes them.
  secondHelp.when([this] { return game->playerVehicle >= 0; }, [this] { backInCar(); });
}

void DovA01::backInCar() {
  secondHelp.stop();
  secondHelp.wait(30, [this] { secondHelpProcess(); });
  if (!chevronHelpGiven) secondHelp.when([this] { return nearDoor(*this); }, [this] { giveChevronHelp(); });
}

// Picks the on-foot or in-car chevron text. In a car it also watches for the player stepping out,
// which resumes the help rounds. In both cases leaving the 40-unit ring withdraws it.
void DovA01::giveChevronHelp() {
  secondHelp.stop();
  chevronHelpGiven = true;
  if (game->playerVehicle < 0) {
    missionHelp(kChevronHelpOnFoot, 0);
  } else {
    missionHelp(kChevronHelpInCar, 0);
    secondHelp.when([this] { return game->playerVehicle < 0; }, [this] { backInCar(); });
  }
  secondHelp.when([this] { return awayFromDoor(*this); }, [this] { chevronHelpOver(); });
}

// Clearing the flag lets the near-door watcher give the chevron help again on a later approach.
void DovA01::chevronHelpOver() {
  secondHelp.stop();
  chevronHelpGiven = false;
  game->contextHelp.clearHelp(*game);
  secondHelp.wait(30, [this] { secondHelpProcess(); });
  secondHelp.when([this] { return nearDoor(*this); }, [this] { giveChevronHelp(); });
}

// ---------------------------------------------------------------------------
// Dovrik's door.

void DovA01::findACarComplete() {
  // Ends the drive: chevron, help thread and objectives go, the cutscene mode starts, and the door
  // handler walks the player in and then calls getToDovriksComplete.
  game->removeBlip(kDoorChevronBlip);
  secondHelp.stop();
  game->contextHelp.clearHelp(*game);
  if (Vehicle* car = playerCar()) game->setStop(*car, false);
  game->hudText.objective.clearQueue();
  cutsceneModeOn();
  barsIn();
  door.start(*game, kDovriksDoor, 0, DoorHandler::WalkIn, owned([this] { getToDovriksComplete(); }), true);
}

// Clears the wanted level and plays Dovrik's scene. Its end hands over to atDovriksIntroSetup, and
// its frame trigger 0 walks the player back out.
void DovA01::getToDovriksComplete() {
  game->hudText.objective.clearQueue();
  game->scriptGoto.active = false;
  game->wanted.scriptSetLevel(0, false, true, true);
  Sequence* sequence = play("CSS_DOV_A01_SCENE_02.seq", [this] { atDovriksIntroSetup(); }, false);
  // If the sequence cannot play, no walk-out trigger is bound.
  if (!sequence) return;
  sequence->setCallback(0, owned([this] { door.start(*game, kDovriksDoor, 0, DoorHandler::WalkOut, nullptr, true); }));
}

// ---------------------------------------------------------------------------
// The police chase.

void DovA01::policeChaseInit() {
  // Each record is reset before spawning, so a car that fails to spawn leaves vehicle 0, and the
  // step and end loops skip it.
  for (int i = 0; i < 3; ++i) {
    SceneCar& record = chaseCars[i];
    record = SceneCar{};
    int32_t at[3] = {kChaseStart[0], kChaseStart[1], 0};
    if (i > 0) {
      at[0] = static_cast<int32_t>(kChaseAt[2 * i] * 4096.0f);
      at[1] = static_cast<int32_t>(kChaseAt[2 * i + 1] * 4096.0f);
    }
    const int index = game->spawnCar(kChaseModels[i], at, kSouth, -1);
    if (index < 0) continue;
    Vehicle& vehicle = game->vehicles[static_cast<size_t>(index)];
    keepVehicle(vehicle, true);
    vehicle.engineOn = 1;
    // Only cars 1 and 2 can get sirens.
    if (i > 0 && (vehicle.modelFlags & 1)) vehicle.sirenOn = 1;  // roof lights where the model has them
    record.vehicle = vehicle.id;
    record.driving = true;
    std::copy(kFirstWaypoint, kFirstWaypoint + 3, record.target);
    record.speed = kChaseSpeed;
  }
  chaseActive = true;
  chaseTicks = 0;
  chaseTurned = false;
  // Steering starts on the next tick and then repeats one tick at a time.
  wait(1, [this] { policeChaseStep(); });
}

// Runs once a tick. The lead heads for the first waypoint until its y drops below -190 units; then
// every record switches to the second. Followers steer at the lead's current position whenever the
// lead exists, not at their own targets. The chase continues while any car is within 150 units of
// the focus and chaseTicks is at most 1800; otherwise endChase runs.
void DovA01::policeChaseStep() {
  if (!chaseActive) return;
  ++chaseTicks;
  const Vehicle* lead = sceneVehicle(chaseCars[0]);
  if (lead && !chaseTurned && lead->pos[1] < kTurnBelowY) {
    chaseTurned = true;
    for (SceneCar& record : chaseCars) std::copy(kSecondWaypoint, kSecondWaypoint + 3, record.target);
  }
  bool near = false;
  for (int i = 0; i < 3; ++i) {
    Vehicle* vehicle = sceneVehicle(chaseCars[i]);
    if (!vehicle) continue;
    near |= focusDistanceSquared64(vehicle->pos) < kChaseNear;
    // Without a lead, a follower falls back to its own waypoint.
    const int32_t* target = i > 0 && lead ? lead->pos : chaseCars[i].target;
    game->carControls[vehicle->id] = AIDriving::towards(*vehicle, game->traffic.drivingProps, target,
                                                        chaseCars[i].speed * 4096, nullptr);
  }
  if (near && chaseTicks <= kChaseTicks) {
    wait(1, [this] { policeChaseStep(); });
    return;
  }
  endChase();
}

// Drops the script controls of each chase car. A car within 80 units that the camera can see is
// released as an ordinary car; any other is removed. The records are reset, which lets findACar
// arm a new chase.
void DovA01::endChase() {
  chaseActive = false;
  for (SceneCar& record : chaseCars) {
    if (record.vehicle == 0) continue;
    game->carControls.erase(record.vehicle);
    if (Vehicle* vehicle = sceneVehicle(record)) {
      // Close and in view it stays as an ordinary car; else it goes.
      const bool far = focusDistanceSquared64(vehicle->pos) > kChaseFar;
      if (!far && game->cameraView.canSee(vehicle->pos, kSeenRadius)) {
        keepVehicle(*vehicle, false);
      } else {
        game->removeCar(vehicleIndex(*game, vehicle));
      }
    }
    record = SceneCar{};
  }
}
