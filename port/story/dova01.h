// The first mission ("dova01"): the arrival in the city up to the safehouse.
//
// A chain of steps: each step changes the world and schedules the next ones
// with wait/when, or binds them to the callbacks of a cutscene sequence.
// Positions are 20.12 world units; headings 16-bit angles written as
// degrees × 182. Texts above 1326 are the mission's own, the others the
// game's main table (see missionText).
//
// The sources follow the phases: dova01.cpp (start and the shared step
// operations), dova01_scene.cpp (cutscene actors and cars),
// dova01_opening.cpp (flight, landing, intro movie), dova01_port.cpp (the
// port cutscene and skipping the opening), dova01_water.cpp (the car into
// the water, the sinking car, the swim), dova01_car.cpp (a car, the police
// chase, Dovrik's door), dova01_safehouse.cpp (the safehouse and the pass).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/particles.h"
#include "story/doors.h"
#include "story/mission.h"

class Sequence;
struct Vehicle;

class DovA01 : public Mission {
 public:
  // A script-driven car of a cutscene or of the police chase.
  struct SceneCar {
    uint32_t vehicle = 0;  // vehicle id; 0 = empty
    bool driving = false;
    int32_t target[3] = {};
    int32_t speed = 0;  // given to the driver as speed × 4096
  };
  // A puppet ped of a cutscene.
  struct SceneActor {
    uint32_t ped = 0;  // puppet key; 0 = empty
    int32_t car = -1;  // index into `cars`, -1 none
    int32_t seat = -1;  // 0 driver, 1 and 2 carried along, -1 none
    bool walking = false;
    int32_t walkTarget[3] = {};
    int32_t targetSlot = -1;  // the actor this one fires at
    int32_t shotCountdown = 0;
    int32_t aimSkill = 50;
  };

  static constexpr int32_t kDovriksDoor[4] = {1333780, -244121, 0, 0};
  static constexpr int32_t kGarage[4] = {1546772, 93634, 0, 0};

  ~DovA01() override;
  void start(Game& game) override;
  void onFrame(Game& game) override;

  // --- Shared step operations (dova01.cpp) ---
  // Text `id` of the mission's table above 1326, of the main table else.
  std::u16string missionText(int id) const;
  // Plays a sequence with the bars coming in; its end and skip run `step`
  // one tick later (its escape skips the opening when skippable). A file
  // that does not start runs `step` on the next tick and gives null.
  Sequence* play(const char* file, Step step, bool skippable);
  void fadeToBlack(int frames, Step step);
  void fadeOutAndFadeIn(Step first, Step second, int frames);
  bool fullyBlack() const;
  // The black rule: `step` at once when black, else a fade over `frames`
  // ticks and the step one tick after it.
  void whenBlack(Step step, int frames = 15);
  // A script prop with no tilt.
  void addScriptProp(int id, int model, const int32_t* position, uint16_t heading);
  bool missionHelp(int id, unsigned frames);
  void cutsceneModeOn();
  void cutsceneModeOff();
  void cutsceneFlagOnly(bool on);
  void barsIn();
  void barsOut();
  void sequenceCameraOff();
  // The sinking-car failure: the fail text, finished, nothing more runs.
  void failMission();
  // Cutscene mode off, the pass or fail text (main table), finished and
  // every pending step dropped.
  void endMission(int textId, int ticks);
  // Squared 2D distance from Game::focus to a point: in world units as
  // floats, and in 20.12 units in 64 bits.
  float focusDistanceSquared(const int32_t* point) const;
  int64_t focusDistanceSquared64(const int32_t* point) const;
  // The vehicle the player sits in, or null on foot.
  Vehicle* playerCar() const;
  // A kept vehicle is never taken away as a far car or with its sector.
  static void keepVehicle(Vehicle& vehicle, bool keep);

  // --- Scene actors and cars (dova01_scene.cpp) ---
  void spawnActor(int actor, int car, int seat, int appearance, int aimSkill);
  void stepOut(int actor);
  void walkTo(int actor, int32_t x, int32_t y);
  void shootAt(int actor, int target);
  void driveCar(int car, int32_t x, int32_t y, int32_t speed);
  void stopCar(int car);
  void brakeCar(int car);
  void moveCar(int car, int32_t x, int32_t y, int16_t heading);
  void sceneStep();
  void endScene();

  // The vehicle of a scene or chase car when it is still in the world.
  Vehicle* sceneVehicle(const SceneCar& car) const;

  // --- Flight, landing and intro movie (dova01_opening.cpp) ---
  void init();
  void flightTeardown();
  void doPlaneIntro();
  void landingSetup();
  void doLandingIntro();
  void movePlane();
  void landingEnd();
  void startIntro();
  void drawSubtitle(double seconds, int width, int height);
  void doneIntro();

  // --- Port cutscene (dova01_port.cpp) ---
  void doPortIntro();
  void shootingBlock();
  // The end of the port cutscene, and the skip of any opening sequence.
  void portEnd();

  // --- Car into the water, sinking car, swim (dova01_water.cpp) ---
  void setup();
  void setupSequence();
  void carInWaterEnd();
  void displaySinkingCar();
  void introEndFinished();
  void escapeCarPause(bool escaped);
  void playerSurfaces();
  void escapeCarComplete();
  void inWaterHelpProcess();
  void getToShore();
  void leftWater();

  // --- A car, the police chase, Dovrik's door (dova01_car.cpp) ---
  void findACar();
  void findCarHelpProcess();
  void enteredVehicle();
  void checkForHotwiring();
  void hotwireResult(bool success);
  void abandonedHotwiring();
  void headForDoor();
  void secondHelpPause(int ticks);
  void secondHelpProcess();
  void backInCar();
  void giveChevronHelp();
  void chevronHelpOver();
  void findACarComplete();
  void getToDovriksComplete();
  void policeChaseInit();
  void policeChaseStep();
  void endChase();

  // --- The safehouse and the pass (dova01_safehouse.cpp) ---
  void atDovriksIntroSetup();
  void goToSafehouse();
  void garageHelpCheck(bool checkArea);
  void parked();
  void parkAtSafehouseComplete();
  void safehouseSetup();
  void safehouseEnd();
  void safehouseTidyUp();

  uint32_t missionCar = 0;
  int32_t planeTicks = 0;
  int32_t planeRoll = 0;
  bool planeDone = false;
  int32_t planeSound = -1;
  int32_t planePan = 0;
  EmitterRef<CloudsEmitter> clouds;  // owned by the particle registry
  DoorHandler door;
  ScriptProcess inWaterHelp;
  int32_t inWaterHelpCount = 0;
  ScriptProcess findCarHelp;
  int32_t findCarHelpCount = 0;
  ScriptProcess secondHelp;
  int32_t secondHelpCount = 0;
  bool chevronHelpGiven = false;
  ScriptProcess safehouseHelp;
  SceneActor actors[6];
  SceneCar cars[3];
  bool sceneActive = false;
  std::vector<std::u16string> subtitles;
  SceneCar chaseCars[3];
  bool chaseActive = false;
  int32_t chaseTicks = 0;
  bool chaseTurned = false;
  bool chaseArmed = false;  // the chase-area condition is pending
  bool carLost = false;
  int32_t garage = -1;
  bool garageOpened = false;
};
