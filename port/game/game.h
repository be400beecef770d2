// The one game object. It owns the gameplay state by value, loads it from
// the data folder under the loading screen, and runs the main loop. There is
// exactly one instance, reached through TheGame(); it is never copied and
// never placed on the stack.
//
// The sources are split by what they hold: game.cpp (the instance),
// game_init.cpp (loading and shutdown), game_loop.cpp (main loop, keys and
// pause), and one file per later topic.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/radio.h"
#include "combat/explosions.h"
#include "combat/fire.h"
#include "combat/projectiles.h"
#include "combat/sniper.h"
#include "combat/targeting.h"
#include "combat/watercannon.h"
#include "combat/weapons.h"
#include "effects/particles.h"
#include "effects/propdynamics.h"
#include "effects/weather.h"
#include "engine/model.h"
#include "game/cargens.h"
#include "engine/lookups.h"
#include "game/stats.h"
#include "hud/contexthelp.h"
#include "hud/deathscreen.h"
#include "hud/devmenu.h"
#include "hud/gamehud.h"
#include "hud/hudtext.h"
#include "hud/pausescreen.h"
#include "plugins/multiplayerworld.h"
#include "population/directcontrol.h"
#include "population/peds.h"
#include "population/roads.h"
#include "population/traffic.h"
#include "population/wanted.h"
#include "story/comicscreen.h"
#include "story/doors.h"
#include "story/garages.h"
#include "story/hotwiring.h"
#include "story/markers.h"
#include "story/minigamecam.h"
#include "story/mission.h"
#include "story/pickups.h"
#include "story/safehouse.h"
#include "story/savegame.h"
#include "story/sequence.h"
#include "story/sinkingcar.h"
#include "vehicles/carcam.h"
#include "vehicles/followcam.h"
#include "vehicles/player.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"
#include "world/localarea.h"
#include "world/pedsprites.h"
#include "world/props.h"
#include "world/worldrenderer.h"

struct KeyDispatchTargets;

// The player's enter, jack and exit task. Every start and every clearing
// zeroes it; clearing then sets `vehicle` to -1.
struct PlayerTask {
  enum State : uint32_t { TaskNone, TaskWalkToDoor, TaskOpenDoor, TaskGetIn, TaskStopVehicle, TaskGetOut };

  uint32_t state = TaskNone;
  int32_t vehicle = 0;  // index into Game::vehicles, -1 none
  int32_t seat = 0;
  int32_t door = 0;
  int32_t localPos[3] = {};
  int16_t headingOffset = 0;
  int16_t slideStep[3] = {};
  int32_t exitPoint[3] = {};
  uint8_t jacked = 0;
  uint8_t slideToDriver = 0;
  int32_t waypoints[3][3] = {};
  int32_t waypointCount = 0;
  int32_t waypointIndex = 0;
};

// The view that flies above the dead or arrested player.
struct DeathView {
  int32_t ticks = -1;  // 0: the killer already set the view
  uint8_t started = 0;
  int32_t pos[3] = {};
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  uint8_t settled = 0;
};

class Game {
 public:
  // An entry of the blip list: a radar blip, and for kinds 1 and 5 a ground
  // marker or chevrons in the world.
  struct Blip {
    int32_t position[3] = {};  // 20.12
    uint32_t colour = 0;       // 0xRRGGBBAA, a plain radar disc's
    int32_t id = 0;            // above 0x3FFFFFFF: a plug-in's
    char label[3] = {};
    uint8_t kind = 255;  // 1 ground marker, 5 chevrons, else radar only
    uint8_t markerColour = 2;
    int16_t chevronHeading = 0;
    uint8_t chevronStyle = 0;
    int32_t markerSize = 0;  // 0: the kind's default
    bool onRadar = true;
    int16_t radarSprite = -1;  // -1: a plain disc with the label
    uint8_t radarColour = 7;
    bool clampToRadarEdge = true;
    int16_t popPhase = 4096;  // 4096 settled
    int16_t radarScale = 4096;
    uint32_t plugin = 0;  // the plug-in that made it (its blips go with it); 0: the game's
  };
  static constexpr int32_t kGroundMarkerSize = 0x3000;
  static constexpr int32_t kChevronSize = 0x2000;
  // The size a blip's marker is drawn at.
  static int32_t markerSizeOf(const Blip& blip);

  // A prop placed by a mission script.
  struct ScriptProp {
    int32_t id = 0;
    int32_t model = 0;
    int32_t position[3] = {};
    uint16_t heading = 0;
    int16_t tilt = 0;
  };

  // One queued or running explosion.
  struct Explosion {
    int32_t pos[3] = {};
    int32_t ticks = 0;
    int32_t kind = 0;
    uint8_t detonated = 0;
    int16_t strength = 4096;
    int32_t timer = 0;
    uint8_t stage = 0;
    int16_t heading = 0;
    uint8_t directed = 0;
    int16_t direction[3] = {};
    int32_t loopSound = -1;
  };

  // A vehicle's (or, position only, a pedestrian's) state at tick start.
  struct Pose {
    int32_t pos[3] = {};
    int16_t orient[9] = {};
  };

  // A pose the frame replaced, to be put back after drawing.
  struct Applied {
    enum Kind : uint32_t { KindVehicle, KindPlayer, KindPed };
    uint32_t kind = KindVehicle;
    uint32_t id = 0;  // vehicle id or ped uid, 0 for the player
    int32_t savedPos[3] = {};
    int16_t savedOrient[9] = {};  // right, forward, up (vehicles)
    int32_t appliedPos[3] = {};
    int16_t appliedOrient[9] = {};
    bool orientApplied = false;
  };

  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Loading and shutdown (game_init.cpp).
  bool init(const std::string& dataDir, const std::string& modsDir);
  void shutdown();

  // Main loop, keys and pause (game_loop.cpp).
  void run();
  bool key(int scancode);
  void newGameOrLoad();
  void setPause(bool open);
  bool pauseKey(int scancode);
  void renderPause(int width, int height);
  bool gameKeyboard() const;
  void finishShortFrame();

  // The simulation tick and the frame.
  void tick();
  void render(int width, int height);

  // The tick's movement input: x and y in -1..1 (y forward), the gaits, and
  // the walking heading once enter/exit, arrest and scripted walks are
  // applied (game_tick.cpp).
  struct MoveInput {
    float x = 0.0f, y = 0.0f;
    bool sprint = false, walk = false;
    bool moving = false;
    int16_t heading = 0;
  };
  MoveInput readMoveInput();
  // The player's vehicle controls from keys, pad or the script; keeps the
  // burnout latch and the horn.
  Vehicle::Controls readDriveInput(const Vehicle& vehicle);

  // View, sectors and population around the focus.
  // The point the world works around (20.12): the focus override while it is
  // set, else the player's vehicle while he drives, else the player.
  void focus(int* out) const;
  // The centre the population is counted and made around (20.12): the
  // remote interest centre being served, else the player.
  const int32_t* populationCentre() const;
  void updateView();
  void updateSectors();
  void updatePopulation();
  // The population step around the current focus: the budgets of peds and
  // traffic from the zone's densities, the creation schedules, and at most
  // one new ped or traffic car.
  void updatePopulationAtFocus();
  // What lies in the 80-unit box around the population centre (the focus
  // override point, else the walking body, never the vehicle) in loaded
  // sectors. carPopulationByType also splits the vehicles by their driver's
  // population type into counts[20].
  int pedPopulation() const;
  int carPopulation() const;
  int carPopulationByType(int* counts) const;
  // Takes one ambient vehicle away to make room; false without a candidate.
  bool forceFreeVehicle();
  // Marks the vehicles seen this tick; runs first in the population step.
  void updateWanted();
  void updateWorldObjects();
  void collectSectors();
  // City emitters and world objects (game_emitters.cpp): the steam vents and
  // fountains around the focus, the garage door a garage moves, and the
  // entry points through which others add particles to the shared emitters.
  void updateCityEmitters();
  bool garageDoor(int garage, Collision::Prop& out);
  void addBlood(const int* position, int count);
  void addSpark(const int* position, const short* direction, unsigned char life, bool turn, short turnAngle,
                bool jitter, unsigned short colour, unsigned short colourSpread, short brightness);
  void addSkidSmoke(const int* position, const short* direction, bool dark);
  void addSteamCloud(const int* position, unsigned short colour, short strength);

  // The view camera and the screen queries (game_view.cpp). Callers of
  // viewCamera preset field of view 50, near 1.0 and far 3000.
  // The preset every view starts from; the free camera starts as it.
  static WorldCamera presetCamera();
  void viewCamera(WorldCamera& camera) const;
  bool canSee(const int* point, float radius) const;
  bool screenToWorld(float x, float y, int width, int height, float* out) const;
  bool worldToScreen(const float* point, int width, int height, float* out) const;
  uint16_t cameraYaw() const;
  // Returns the new streaming ring radius in blocks.
  int setRenderDistance(float distance);
  // The props around a camera: their lights (draw false) or the props
  // themselves (game_render.cpp).
  void renderProps(const WorldCamera& camera, bool draw);
  // The camera the tick's integer view follows when no cutscene runs.
  void gameCamera(int* position, uint16_t& yaw, uint16_t& pitch) const;
  // True when the vehicle was removed; the indices after it move down.
  bool removeCar(int index);
  // The index in `vehicles` of the vehicle with that id, -1 for none
  // (game_spawn.cpp).
  int vehicleIndex(uint32_t id) const;
  // The model to draw vehicles of a model with, or null.
  Model* carModel(int model);
  // Render interpolation (game_interpolation.cpp): applied first and
  // restored last in every frame.
  void applyInterpolation();
  void restoreInterpolation();
  // The live position (and, for a vehicle, orientation columns) of an
  // applied record; false when the object is gone. Unset pointers are null.
  bool poseTarget(const Applied& record, int*& position, short*& right, short*& forward, short*& up);
  // The camera shake offset in units, blended like the poses.
  void cameraShake(float* out);
  // The story's and the HUD's parts of the frame.
  void renderScriptProps();
  void applyGrade(int width, int height);
  void renderCutscene(int width, int height);
  void renderMissionHud(int width, int height);
  void drawDebug(int width, int height);

  // Story.
  // Replaces the running mission by a new one of that name and starts it;
  // false, keeping the running one, for an unknown name.
  bool startMission(const std::string& name);
  // Cutscene sequences (game_sequence.cpp). Loads and plays a sequence in
  // place of the current one; null, with nothing changed, when it does not
  // load.
  Sequence* startSequence(const std::string& fileName, bool loop, bool barsIn);
  void stopSequence();
  // The current sequence goes to the retired list: it is freed at the start
  // of the next sequence step, so that callbacks running inside it finish.
  void retireSequence();
  // F, Return, Space and keypad Enter skip, Escape escapes; only while a
  // sequence is current.
  bool cutsceneKey(int scancode);

  // Steps of the tick kept with their own topics: the story's blips and
  // scripted driving (game_story.cpp), the cutscene sequence
  // (game_sequence.cpp), the pose snapshot
  // (game_interpolation.cpp), the player's enter/exit task (game_task.cpp),
  // knock-offs, hit reactions, explosions and vehicle deaths
  // (game_vehicles.cpp), hot-wiring (game_hotwire.cpp), death
  // (game_death.cpp), the time cycle (game_emitters.cpp), far cars
  // (game_population.cpp).
  void stepBlips();
  void updateSequence();
  void unloadSequence();
  // The controls of a vehicle the player does not drive: its scripted order,
  // else its fixed controls, else its traffic driver's. (The fixed controls
  // are the member `carControls`.)
  Vehicle::Controls carControlsFor(Vehicle& vehicle);
  // Scripted orders (game_story.cpp): a stop that holds the heading, or with
  // `release` a dead stop kept by fixed zero controls; any other manoeuvre
  // with a frame budget.
  void setStop(Vehicle& vehicle, bool release);
  void setTempAction(Vehicle& vehicle, int action, uint32_t frames);
  void clearCarOrders(const Vehicle& vehicle);

  // The script services (game_script.cpp): the blip list, script props and
  // the sinking-car minigame.
  void addBlip(const int* position, uint32_t colour, int id, int kind);
  Blip& addChevron(const int* position, uint32_t colour, int id, int headingDegrees, int style, int colourId,
                   int radarMode, int size);
  void removeBlip(int id);
  ScriptProp* scriptProp(int id);
  // The vehicle with this id, or null (also for id 0).
  Vehicle* vehicleById(uint32_t id);
  void removeScriptProp(int id);
  // Entry id of the main text table without its trailing U+0000 units;
  // empty for an id outside the table.
  std::u16string mainText(int id) const;
  // The objective replaces those queued; it takes the cutscene layout once
  // the bars are coming in or fully in.
  void showObjective(const std::u16string& text, int ticks);
  // The mission's passed or failed text, clearing the objectives.
  void showWinLose(const std::u16string& text, int ticks);
  // Starts the minigame with the camera close up; false, and the camera
  // untouched, when it does not start. `callback` hears whether the player
  // got out, once; a car that cannot start counts as escaped.
  bool startSinkingCar(int style, MinigameResult<bool> callback);
  void renderWidescreenBars(int width, int height) const;
  void snapshotPoses();
  // The player's enter and exit task (game_task.cpp). One tick of it;
  // true when it placed the body itself.
  bool tickTask(bool moveInput, int16_t moveHeading);
  void enterOrExit();
  // Starts entering the vehicle at index, or the nearest one with -1.
  void startEnter(int vehicleIndex);
  // Starts leaving the player's vehicle; the caller checks the guards.
  void startExit();
  void carDoorTarget(int32_t* out);
  bool doorClear(const Vehicle& vehicle, int seat);
  void finishEnter(Vehicle& vehicle);
  void killInVehicle(Vehicle& vehicle);
  // Registers the car-jacking crime for taking this vehicle.
  void jackCrime(const Vehicle& vehicle);
  void processKnockOffs();
  void processVehicleReactions();
  void vehicleReaction(Vehicle& vehicle, int kind, int damage, uint32_t attackerId, const int32_t* attackerPos);
  bool queueExplosion(const Explosion& explosion);
  void processVehicleDeaths();
  // Explosions (game_explosions.cpp). Each add operation returns whether the
  // queue took the record.
  bool addWeaponExplosion(const int* pos, int kind, int16_t strength);
  bool addPropExplosion(const int* pos, int16_t strength);
  bool addBigExplosion(const int* pos, int kind, int16_t strength, const int* velocity);
  bool addWaterSplash(const int* pos, int kind, const int* velocity, int strength);
  bool addHotDogExplosion(const int* pos, const int* velocity);
  // 1..8 smoke particles for an explosion, fewer close to the camera.
  int explosionParticleCount(const int* pos) const;
  void shakeNearExplosion(const int* pos);
  void processBigExplosion(Explosion& explosion);
  void processSplashExplosion(Explosion& explosion);
  void processHotDogExplosion(Explosion& explosion);
  // One pass over the records present at its start.
  void processExplosions();
  void affectExplosion(const Explosion& explosion);
  void affectBlast(const ExplosionBlast& blast);
  // Records who attacked a vehicle (its lastAttacker).
  void copCarCrime(Vehicle& vehicle, int hitKind, int amount, uint32_t attackerVehicleId);
  void updateHotwire();
  // The camera hand-overs (game_hotwire.cpp). A view taken while the
  // minigame camera is active is the minigame camera's, and taking it ends
  // that camera. leaveFootView and leaveCarView give the on-foot or the
  // in-car camera's view otherwise.
  void leaveFootView(int* pos, unsigned short& yaw, unsigned short& pitch);
  void leaveCarView(int* pos, unsigned short& yaw, unsigned short& pitch, unsigned& obstruction);
  // The on-foot camera takes over a view, behind the body.
  void takeFootView(const int* pos, unsigned short yaw, unsigned short pitch, unsigned obstruction);
  // Getting out or knocked off: the on-foot camera takes over the in-car
  // camera's view (or the minigame camera's, which then ends).
  void footCamFromCarView();
  // The seat's world point while the player sits in a vehicle, else the
  // body's position.
  void playerFollowPoint(int* out) const;
  void startMinigameCam(int offset);
  void restoreCam();
  // The end of a hot-wiring attempt on the vehicle with this id.
  void hotwireResult(uint32_t vehicleId, bool success);
  // The sound function the game gives its minigames: a HUD sound.
  static std::function<void(int sample, int volume)> minigameSound();
  void updateDeath();
  void processDeathWatcher();
  void processTimeCycle();
  void removeFarCars();

  // Money and vehicles.
  void giveMoney(unsigned amount);
  // The new cash.
  int takeMoney(unsigned amount);
  // Damage from elsewhere in the game; false when it was not taken.
  bool damagePlayer(int amount);
  bool giveWeapon(int weapon, int ammo, bool flag);
  // A crime against a ped (crime code 0..25) for the wanted level.
  void pedCrime(Pedestrians::Ped& ped, int crime);
  // Starts the arrest of the player by the cop on foot with this key
  // (game_arrest.cpp); false when it cannot.
  bool beginArrest(uint32_t key);
  // The index of the new vehicle in `vehicles`, or -1 (game_spawn.cpp).
  int spawnCar(int model, const int* pos, int16_t heading, int colour);
  // spawnCar for the population and the parked cars: the vehicle is locked
  // and may be taken away again.
  void spawnGenerated(int model, const int* pos, int16_t heading, int colour);

  Radio radio;
  GameplayHud gameHud;
  WorldRenderer world;
  Collision collision;
  PropLibrary props;
  Garages garages;
  Markers markers;
  struct CityEmitters {
    std::map<int, std::vector<EmitterRef<SteamEmitter>>> emitters;  // by collision cell; owned by the particle registry
    std::map<int, std::vector<std::unique_ptr<Fountain>>> fountains;
  } cityEmitters;
  PropDynamics propDynamics;
  PedSprites pedSprites;
  FollowPedCam pedCam;
  Player player;
  std::vector<VehicleInfo> vehicleInfos;
  std::vector<Vehicle> vehicles;
  // Each vehicle's index in `vehicles` by its id, kept by spawnCar and
  // removeCar, so that finding a vehicle does not search the list.
  std::unordered_map<uint32_t, int> vehicleIndices;
  int32_t playerVehicle = -1;
  int32_t playerSeat = 0;
  MultiplayerWorld multiplayer;
  FollowCarCam carCam;
  bool enterExitPressed = false;
  CarGenManager carGens;
  RoadNetwork roads;
  Traffic traffic;
  Pedestrians peds;
  Weather weather;
  WeaponManager weapons;
  BulletTraces bulletTraces;
  BloodEmitter* bloodEmitter = nullptr;  // the four are owned by the particle registry
  SparksEmitter* sparksEmitter = nullptr;
  SteamEmitter* steamEmitter = nullptr;
  SkidSmokeEmitter* skidSmokeEmitter = nullptr;
  Fires fires;
  SniperScope scope;
  Stats stats;
  WantedManager wanted;
  DeathScreen deathScreen;
  struct Arrest {
    uint8_t busted = 0;
    uint8_t held = 0;
    uint8_t surrendering = 0;
    uint32_t officer = 0;  // uid of the arresting officer, 0 none
  } arrest;
  PlayerTargeting targeting;
  int32_t money = 0;
  Pickups pickups;
  Projectiles projectiles;
  int32_t weaponCycle = 0;
  struct AimOverride {
    bool on = false;
    int32_t point[3] = {};
  } aimOverride;
  FrameScheduler scheduler;
  WorldSectors sectors;
  CameraView cameraView;
  LocalArea localArea;
  FrameScheduler::Schedule pedSchedule;
  FrameScheduler::Schedule carSchedule;
  uint32_t nextVehicleId = 1;
  bool focusOverride = false;
  int32_t focusPoint[3] = {};
  uint32_t populationTurn = 0;
  uint32_t populationTick = 0;
  PlayerTask task;
  uint32_t tickCount = 0;
  bool clockRunning = true;
  float speedMultiplier = 1.0f;
  float gameSpeed = 1.0f;
  float renderDistance = 120.0f;
  bool freeCamOn = false;
  WorldCamera freeCam = presetCamera();
  std::unique_ptr<Sequence> sequence;
  std::vector<std::unique_ptr<Sequence>> retiredSequences;
  bool skipRequest = false;
  bool escapeRequest = false;
  SequenceCamera cutsceneCamera;
  ComicScreen comic;
  std::unique_ptr<Mission> mission;
  ScreenFade fade;
  struct Widescreen {
    bool on = false;
    int8_t direction = 0;
    float amount = 0.0f;
  } widescreen;
  bool cutsceneKept = false;  // cutscene mode stays on after a sequence ends
  HudText::Hud hudText;
  ContextHelp contextHelp;
  SaveGame save;
  Safehouses safehouses;
  SinkingCar sinkingCar;
  HotWiring hotWiring;
  uint32_t hotwiredModels[4] = {};  // bit (model & 31) of word (model >> 5) & 3
  uint8_t hotwireCounts[4] = {};    // per lock kind, up to 15
  // The story's step after each attempt; a mission binds it to its life.
  MinigameResult<bool> hotwireHook;
  uint8_t hotwireTutorial = 0;
  MinigameCam minigameCam;
  std::vector<Blip> blips;
  int16_t blipStagger = 0;  // 0..0x3000: delays the pop-in of blips added together
  std::vector<std::unique_ptr<Contrail>> contrails;
  std::map<uint32_t, Vehicle::Controls> carControls;
  struct ScriptGoto {
    bool active = false;
    int32_t target[2] = {};
    bool slow = false;
    bool hold = false;
  } scriptGoto;
  std::map<uint32_t, DirectVehicleControl> carOrders;
  std::vector<ScriptProp> scriptProps;
  std::vector<std::shared_ptr<DoorProp>> doorProps;
  bool paused = false;
  bool pauseOpen = false;
  PauseScreen pauseScreen;
  bool loadAborted = false;
  bool playIntroMovie = false;  // set by start-up: the first mission plays the intro movie
  bool quitRequest = false;     // the main loop ends after this frame
  // --mission or --newgame has started the game: the main loop does not
  // start or load it again.
  bool startedByOptions = false;
  bool untimedHotwire = false;  // the hot-wiring minigame runs without its timer bar
  bool holdLoadingScreen = true;
  bool interpolationOn = true;
  float interpolationAlpha = 1.0f;
  struct YawOverride {
    bool on = false;
    int16_t yaw = 0;
  } yawOverride;
  float fovOverride = 0.0f;
  float renderStyle[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
  bool showDebugOverlay = false;
  bool showCollision = false;
  DevMenu devMenu;
  float fps = 0.0f;
  bool scripted = false;
  float scriptWalk[2] = {0, 0};
  int32_t scriptState = 0;
  int32_t scriptFire = -1;
  int32_t scriptThrow[2] = {-1, -1};
  std::string dataDir;
  std::string modsDir;
  bool prevSprint = false;
  bool burnoutLatch = false;
  int32_t scriptDrive[2] = {0, 0};  // throttle, steering in whole units
  int32_t scriptHandbrakeTick = -1;
  int32_t scriptBurnout[2] = {-1, -1};
  std::vector<int32_t> scriptEnterTicks;
  std::map<int, std::unique_ptr<Model>> carModelCache;
  RestartTables restarts;
  std::vector<Explosion> explosions;
  bool explosionsHeld = false;
  struct DeathState {
    uint8_t watcherBusted = 0;
    int32_t watcherTimer = -1;
    int32_t watcherStage = 0;
    DeathView view;
  } deathState;
  std::vector<std::u16string> mainTextTable;  // e_main.tbq
  int32_t startPosition[3] = {};
  struct Interpolation {
    // Poses by id, ascending and one per id (the last recorded wins), in
    // storage kept from tick to tick.
    std::vector<std::pair<uint32_t, Pose>> vehiclePoses;
    std::vector<std::pair<uint32_t, Pose>> pedPoses;
    std::vector<Applied> applied;
    int32_t playerPos[3] = {};
    int32_t playerVehicle = -1;
    bool playerAlive = true;
    int32_t shakeOffset[3] = {};
    WorldCamera camera;
    bool cameraValid = false;  // the camera of this frame, blended
    bool cameraTaken = false;
    bool snapshotTaken = false;
  } interpolation;

 private:
  // The population type of each vehicle's driver (the first ped found in
  // seat 0) and the vehicles with an occupant getting out, by vehicle id,
  // gathered on each use in storage kept between ticks (game_population.cpp).
  struct Occupancy {
    struct Driver {
      uint32_t vehicle;
      uint32_t ped;  // index in the ped list: the first one found wins
      int32_t type;
    };
    std::vector<Driver> drivers;  // by vehicle id, then ped index
    std::vector<uint32_t> leaving;  // sorted, one per vehicle
    void gather(const Pedestrians& peds);
    // The driver's type, or nullptr without a driver.
    const int32_t* driverType(uint32_t vehicle) const;
    bool isLeaving(uint32_t vehicle) const;
  };
  mutable Occupancy occupancy_;

  // The stretches of the tick (game_tick.cpp).
  void tickEveryState();
  void stepWidescreen();
  void stepHudText();
  void stepMission();
  void checkArrest();
  void tickOnFoot(MoveInput& move);
  void tickInVehicle();
  void steerPlayerVehicle(Vehicle::Controls& controls);
  void fillRoofs();
  void startDeathView();
  // The respawn at a hospital or police station after a death or an arrest.
  void respawn();
  void vehiclePhysics();
  void afterVehiclePhysics();
  void stream(const int32_t* around);
  void seatedCamera(Vehicle& vehicle);
  // A plug-in's free camera shows the frame (game_interpolation.cpp).
  bool freeCameraActive() const;
  // A vehicle's box as the static collision queries take it (game_tick.cpp).
  static Collision::Box vehicleBox(const Vehicle& vehicle);
  // The parts of the game that the key dispatch reads and changes.
  KeyDispatchTargets dispatchTargets();
  // One frame of the main loop's key handling: every queued key press
  // through the full dispatch.
  void dispatchQueuedKeys();
};

// The one game object.
Game& TheGame();
