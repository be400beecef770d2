// The simulation tick: the steps of every state, the movement input, then
// the on-foot or the in-vehicle path.
#include <SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "effects/skidmarks.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "vehicles/vehicleskids.h"

namespace {

constexpr int32_t kFull = 4096;               // a full pedal or lock, 4.12
constexpr int kSniperRifle = 18;              // weapon type that raises the scope
constexpr int kWaterSplashKind = 9;           // explosion kind of the water splash
constexpr int kMaxWaterSplashes = 10;         // emitters alive before no more splashes
constexpr int32_t kBurnoutMaxSpeed = 8191;    // a burnout starts at or below this speed
constexpr float kGotoArrivedSquared = 4194304.0f;  // half a unit, squared in 20.12
constexpr int32_t kScopeStep = 410;           // the scope's anchor is walked to beyond this

bool held(SDL_Scancode a, SDL_Scancode b) { return Host_KeyDown(a) || Host_KeyDown(b); }

// +1 when only `plus` is held, -1 when only `minus`, else 0.
int axis(bool plus, bool minus) { return plus == minus ? 0 : (plus ? 1 : -1); }

// A walking heading from an input direction: trunc(atan2f(x, y) × 10430).
int16_t directionAngle(float x, float y) { return static_cast<int16_t>(std::trunc(::atan2f(x, y) * 10430.0f)); }

// Both differences are taken in 64 bits, so subtracting two far-apart 32-bit coordinates cannot
// overflow before the float conversion. Only x and y are used, so height never changes the
// heading.
int16_t headingToward(const int32_t* target, const int32_t* from) {
  return directionAngle(static_cast<float>(int64_t{target[0]} - from[0]), static_cast<float>(int64_t{target[1]} - from[1]));
}

// vel · the forward axis, 64-bit.
int64_t forwardSpeed(const Vehicle& vehicle) {
  // Each product is widened before the sum, so large velocities cannot overflow. The result is
  // never rescaled; this file reads only its sign.
  return int64_t{vehicle.vel[0]} * vehicle.orient[3] + int64_t{vehicle.vel[1]} * vehicle.orient[4] +
         int64_t{vehicle.vel[2]} * vehicle.orient[5];
}

// The world's cycle time is truncated to unsigned. The hotwiring step divides it by 4096 to pass
// it as a float.
unsigned gameClock(const Game& game) { return static_cast<unsigned>(game.world.cycle.time); }

}  // namespace

// ---------------------------------------------------------------------------
// The tick.

void Game::tick() {
  // The shared steps come first and the input is read next. readMoveInput can call enterOrExit, so
  // the branch below sees a vehicle entered or left during this same tick.
  tickEveryState();
  MoveInput move = readMoveInput();
  // A negative index means on foot. Any non-negative index takes the vehicle path, which checks
  // the upper bound itself.
  if (playerVehicle < 0) {
    tickOnFoot(move);
  } else {
    tickInVehicle();
  }
}

void Game::tickEveryState() {
  stepBlips();
  snapshotPoses();
  // The vehicles are advanced here and again in each path after their controls are applied.
  multiplayer.advanceVehicles(*this, OS_TimeAccurate());
  updateSequence();
  fade.tick();
  stepWidescreen();
  contextHelp.tick(*this);
  safehouses.tick(*this);
  stepHudText();
  sinkingCar.process(tickCount);
  updateHotwire();
  hotWiring.process(tickCount, static_cast<float>(gameClock(*this)) / 4096.0f);
  gameHud.process(*this);
  for (size_t i = 0; i < contrails.size(); ++i) contrails[i]->process(tickCount);
  stepMission();
  radio.update(*this);
  // The counter rises after the steps above have read it. Everything later in the tick sees the
  // new value, including scriptEnterTicks and the script's drive ticks.
  ++tickCount;
  // The muzzle-flash count restarts at zero each tick, before the weapon frame later in the tick.
  TheMuzzleFlashes().count = 0;
  localArea.update(*this);
  // The multiplier is copied every tick, so a change reaches the player on the next tick.
  player.speedScale = speedMultiplier;
  Plugins_BeginFrameInput();
  // checkArrest runs last, after the mission and sequence steps above.
  checkArrest();
}

void Game::stepWidescreen() {
  // A direction of +1 widens and -1 narrows, by 0.1 per tick. Starting from 0 with direction 1,
  // the amount reaches the clamp at 1 after about ten ticks, and then the direction drops to 0.
  if (widescreen.direction == 0) return;
  widescreen.amount = std::fmaf(static_cast<float>(widescreen.direction), 0.1f, widescreen.amount);
  if (widescreen.amount <= 0.0f) {
    widescreen.amount = 0.0f;
    widescreen.direction = 0;
  } else if (widescreen.amount >= 1.0f) {
    widescreen.amount = 1.0f;
    widescreen.direction = 0;
  }
}

void Game::stepHudText() {
  int hudPoint[2] = {};
  // The click stays null unless the left button was clicked this frame, so the layout sees no
  // click on most ticks.
  const int* click = nullptr;
  if (Plugins_LeftClicked()) {
    int x = 0, y = 0;
    Host_GetMouse(&x, &y);
    HudText::ScreenToHud(x, y, OS_ScreenGetWidth(), OS_ScreenGetHeight(), hudPoint);
    click = hudPoint;
  }
  hudText.winLose.update(false);
  hudText.bustedWasted.update(false);
  hudText.layout.updateAndLayout(false, click);
  // Text prints at scale 2.0 only in widescreen on a screen wider than 1500 pixels; otherwise it
  // uses 1.5.
  HudText::UpdatePrinting(widescreen.on && OS_ScreenGetWidth() > 1500 ? 2.0f : 1.5f);
}

void Game::stepMission() {
  if (!mission) return;
  mission->tick(*this);
  // The mission is checked again because its own tick may have cleared or replaced it.
  if (mission && mission->finished) {
    // The pointer is cleared before the mission goes.
    std::unique_ptr<Mission> finished = std::move(mission);
    finished.reset();
    // The sequence is unloaded only when none is running.
    if (!sequence) unloadSequence();
  }
}

void Game::checkArrest() {
  // An officer id of 0 means no arrest is under way. Once the player is busted, this check stops.
  if (arrest.officer == 0 || arrest.busted) return;
  const Pedestrians::Ped* officer = peds.find(arrest.officer);
  // The arrest holds only while the officer exists, is police, and is alive, the wanted level is
  // nonzero and outside its grace, and the player lives. If any of these fails, the officer, the
  // hold and the surrender are all cleared together.
  const bool stays = officer && officer->type == Pedestrians::kPoliceType && !officer->body.dead &&
                     wanted.level != 0 && !wanted.inGrace() && !player.dead;
  if (stays) return;
  arrest.officer = 0;
  arrest.held = 0;
  arrest.surrendering = 0;
}

// ---------------------------------------------------------------------------
// Movement input, read in every state.

Game::MoveInput Game::readMoveInput() {
  MoveInput in;
  if (gameKeyboard()) {
    // Each axis is -1, 0 or +1. Forward (W or Up) gives y = +1, and right gives x = +1. Opposite
    // keys held together cancel to 0.
    const int y = axis(held(SDL_SCANCODE_W, SDL_SCANCODE_UP), held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN));
    const int x = axis(held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT), held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT));
    in.x = static_cast<float>(x);
    in.y = static_cast<float>(y);
    const bool shift = held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
    const bool ctrl = held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
    in.sprint = shift;
    in.walk = ctrl;
    const HostPad* pad = Host_Pad();
    if (pad && pad->connected) {
      // The stick is read only when the keys give no direction. A stick pushed less than half way
      // walks unless ctrl is held: leftX 0.3 with leftY 0.3 gives a length of 0.42, which walks.
      if (x == 0 && y == 0 && (pad->leftX != 0.0f || pad->leftY != 0.0f)) {
        in.x = pad->leftX;
        in.y = pad->leftY;
        if (!ctrl) in.walk = std::sqrt(in.x * in.x + in.y * in.y) < 0.5f;
      }
      // A held shift wins over the pad's A button.
      if (!shift) in.sprint = pad->a;
    }
  }
  // Scripted input replaces everything the devices gave. A scriptState of 3 sprints, 1 walks, and
  // any other value does neither.
  if (scripted) {
    in.x = scriptWalk[0];
    in.y = scriptWalk[1];
    in.sprint = scriptState == 3;
    in.walk = scriptState == 1;
  }

  // Clearing the request here means a press made while restrained is not acted on when the
  // restraint ends.
  if (arrest.busted || arrest.held || widescreen.on) {
    // Restrained: the request is dropped and nothing moves.
    enterExitPressed = false;
    in = MoveInput{};
  } else {
    in.moving = in.x != 0.0f || in.y != 0.0f;
    // The scripted trigger matches the tick count that was already raised this tick.
    const bool scriptedEnter = std::find(scriptEnterTicks.begin(), scriptEnterTicks.end(),
                                         static_cast<int32_t>(tickCount)) != scriptEnterTicks.end();
    const bool triggered = enterExitPressed || scriptedEnter;
    enterExitPressed = false;
    if (triggered && !player.dead && !arrest.surrendering) {
      // A second press while walking to a door cancels the walk instead of entering.
      if (task.state == PlayerTask::TaskWalkToDoor) {
        task.state = PlayerTask::TaskNone;
      } else {
        enterOrExit();
      }
    }
    if (in.moving) {
      const int yaw = yawOverride.on ? yawOverride.yaw : pedCam.yaw;
      // The stick angle is added to the camera's yaw, or to the override yaw, so movement is
      // relative to the camera. The sum wraps when cast to 16 bits.
      in.heading = static_cast<int16_t>(yaw + directionAngle(in.x, in.y));
    }
  }

  // This comes after the restraint block, so a scripted goto still moves the player while
  // restrained or in widescreen. For example, dx = dy = 1000 gives 2,000,000, which is below the
  // threshold, so the player has arrived and the goto ends.
  if (scriptGoto.active && playerVehicle < 0) {
    const float dx = static_cast<float>(int64_t{scriptGoto.target[0]} - player.pos[0]);
    const float dy = static_cast<float>(int64_t{scriptGoto.target[1]} - player.pos[1]);
    if (dx * dx + dy * dy < kGotoArrivedSquared) {
      scriptGoto.active = false;
    } else {
      in.moving = true;
      // The goto heading is absolute; the camera yaw is not added.
      in.heading = directionAngle(dx, dy);
      in.sprint = false;
      in.walk = scriptGoto.slow;
    }
  }
  return in;
}

// ---------------------------------------------------------------------------
// On foot.

void Game::tickOnFoot(MoveInput& move) {
  // busy starts true, so a dead player counts as busy for the weapon and movement steps below.
  bool busy = true;
  if (player.dead) {
    scope.active = 0;
  } else {
    // The scope opens only with the sniper rifle while atVehicle is not 1. If enter leaves it
    // inactive, the player keeps walking normally. While it is active, the stick moves the scope
    // instead of the player.
    if (player.atVehicle != 1 && weapons.currentType() == kSniperRifle) {
      if (!scope.active) scope.enter(*this);
      if (scope.active) {
        scope.update(*this, move.x, move.y);
        move.moving = false;
      }
    } else {
      scope.active = 0;
    }
    // Because of short-circuit evaluation, tickTask runs only when none of the earlier conditions
    // holds.
    busy = arrest.busted || arrest.held || player.reaction >= 0 || scriptGoto.hold || tickTask(move.moving, move.heading);
  }

  Player::Input input;
  input.move = move.moving;
  input.heading = move.heading;
  input.sprint = move.sprint;
  // This is true for exactly one tick, the one after sprint is let go, using prevSprint saved
  // below.
  input.sprintReleased = !move.sprint && prevSprint;
  input.speedClass = move.walk ? 1 : 3;
  // A walk to a car door overrides the player's direction with the heading to the door.
  if (task.state == PlayerTask::TaskWalkToDoor) {
    int32_t door[3] = {};
    carDoorTarget(door);
    input.move = true;
    input.heading = headingToward(door, player.pos);
  }
  if (scope.active) {
    const int32_t anchor[3] = {scope.aim[0], scope.aim[1], 0};
    const int64_t dx = int64_t{anchor[0]} - player.pos[0];
    const int64_t dy = int64_t{anchor[1]} - player.pos[1];
    // The player walks toward the scope's aim only while the Manhattan distance is over the step.
    // An aim 300 east and 200 north gives 500 > 410, so the player walks.
    input.move = std::abs(dx) + std::abs(dy) > kScopeStep;
    if (input.move) input.heading = headingToward(anchor, player.pos);
    input.speedClass = 0;
    input.sprint = false;
  }
  // This is set after the scope block, so the door walk's speed class wins when both apply.
  if (task.state == PlayerTask::TaskWalkToDoor) input.speedClass = 2;
  prevSprint = move.sprint;

  // The roofs are rebuilt before the player acts and advances this tick.
  fillRoofs();

  bool fire = false, throwing = false;
  if (gameKeyboard()) {
    const HostPad* pad = Host_Pad();
    const bool padOn = pad && pad->connected;
    // Fire comes from space, left mouse off the plugin UI, or the right trigger past half. Throw
    // comes from G, mouse button 2 off the UI, or the left trigger past half.
    fire = Host_KeyDown(SDL_SCANCODE_SPACE) || (Host_MouseDown(0) && !Plugins_MouseOnUi(0)) ||
           (padOn && pad->rightTrigger > 0.5f);
    throwing = Host_KeyDown(SDL_SCANCODE_G) || (Host_MouseDown(2) && !Plugins_MouseOnUi(2)) ||
               (padOn && pad->leftTrigger > 0.5f);
  }
  if (scripted) {
    fire = scriptFire > 0;
    throwing = scriptThrow[0] > 0;
  }

  // The cycle request is used once and then cleared below.
  const int cycle = weaponCycle;
  // Widescreen or swimming blocks both fire and throw. Firing while busy does nothing. A throw
  // without fire happens only when not busy. fireHeld is true only in the second branch.
  if (widescreen.on || player.swimming) {
    targeting.fireHeld = false;
    Weapons_PlayerFrame(*this, false, cycle, false);
  } else if (fire && !busy) {
    targeting.fireHeld = true;
    Weapons_PlayerFrame(*this, true, cycle, throwing);
  } else if (fire) {
    targeting.fireHeld = false;
    Weapons_PlayerFrame(*this, false, cycle, false);
  } else {
    targeting.fireHeld = false;
    Weapons_PlayerFrame(*this, false, cycle, throwing && !busy);
  }
  weaponCycle = 0;

  if (!busy) {
    player.act(input, &pedSprites);
  } else if (player.dead || arrest.busted || scriptGoto.hold) {
    player.stepOneShot(&pedSprites);
  } else if (player.reaction >= 0) {
    if (player.actReaction(&pedSprites, peds.vehicleAbove(*this, player))) TheSound().pedThrownBack(player.pos);
  }

  const bool client = multiplayer.role == MultiplayerWorld::Client;
  if (!client) traffic.update(*this);
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!multiplayer.simulatesVehicle(*this, static_cast<int>(i))) continue;
    const Vehicle::Controls controls = carControlsFor(vehicles[i]);
    // The size is checked again after carControlsFor, so the index is never used past the end if
    // the list shrank.
    if (i < vehicles.size()) vehicles[i].act(controls, false, &collision);
  }

  const bool wasDead = player.dead;
  peds.update(*this);
  // The death view starts only on the tick the player dies inside peds.update.
  if (!wasDead && player.dead) startDeathView();

  // The body moves only when it is neither seated nor at a vehicle, and it is either free or
  // reacting.
  if (!player.seated && player.atVehicle == 0 && (!busy || player.reaction >= 0)) {
    player.advance(&collision, false);
    // A water splash is queued only while fewer than ten splash emitters are alive.
    if (player.splashed && WaterSplashEmitter::alive_count_ < kMaxWaterSplashes) {
      Explosion splash;
      std::copy(player.pos, player.pos + 3, splash.pos);
      splash.kind = kWaterSplashKind;
      queueExplosion(splash);
    }
  }

  // -1 tells the car collision there is no player vehicle; the vehicle path passes its index.
  Vehicle::collideCars(vehicles, -1, tickCount);
  multiplayer.advanceVehicles(*this, OS_TimeAccurate());
  propDynamics.checkImpacts(*this);
  vehiclePhysics();
  afterVehiclePhysics();
  processVehicleDeaths();
  updateWorldObjects();
  // The player may have entered a car this tick, so particles are centred on that car when the
  // index is valid.
  const bool driving = playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size());
  TheParticles().update(tickCount, gameClock(*this),
                        driving ? vehicles[static_cast<size_t>(playerVehicle)].pos : player.pos);
  TheSkidmarks().process();

  if (player.dead || arrest.busted) updateDeath();
  processDeathWatcher();

  if (!player.dead && !arrest.busted) {
    // The player entered a car this tick: the body is placed at the car, and the seated camera
    // takes over.
    if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())) {
      // He got in during this tick.
      Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
      std::copy(vehicle.pos, vehicle.pos + 3, player.pos);
      seatedCamera(vehicle);
    } else if (minigameCam.active) {
      minigameCam.update(player.pos, &collision);
    } else {
      pedCam.update(player.pos, player.heading(), player.vel, &collision);
    }
  }

  updateView();
  updateSectors();
  updatePopulation();
  world.tick();
  Stats_PlayerProcess(*this);
  processTimeCycle();
  stream(player.pos);
  if (!client) carGens.update(*this);
  removeFarCars();
  collectSectors();
  // The horn is cleared on foot; readDriveInput sets it only while driving.
  TheSound().horn = 0;
  TheSound().update(*this);
  deathScreen.tick();
  Plugins_Tick();
}

void Game::fillRoofs() {
  // A vehicle counts only if it is fully at rest and its orient[8] is above 4055. The list is
  // rebuilt every tick.
  player.roofs.clear();
  for (const Vehicle& vehicle : vehicles) {
    if (vehicle.vel[0] != 0 || vehicle.vel[1] != 0 || vehicle.vel[2] != 0) continue;
    if (vehicle.orient[8] <= 4055) continue;  // not upright
    player.roofs.push_back(vehicleBox(vehicle));
  }
}

// The box of a vehicle as the static queries take it.
Collision::Box Game::vehicleBox(const Vehicle& vehicle) {
  Collision::Box box;
  box.x = vehicle.pos[0];
  box.y = vehicle.pos[1];
  // The box's z is raised by the half height above pos[2], and its yaw is the vehicle heading
  // negated.
  box.z = vehicle.pos[2] + vehicle.halfExt[2];
  box.hx = vehicle.halfExt[0];
  box.hy = vehicle.halfExt[1];
  box.hz = vehicle.halfExt[2];
  box.yaw = static_cast<int16_t>(-vehicle.heading());
  return box;
}

void Game::startDeathView() {
  DeathView& view = deathState.view;
  // leaveFootView writes the current camera pose into the view, and the two counters restart from
  // zero.
  leaveFootView(view.pos, view.yaw, view.pitch);
  view.ticks = 0;
  view.settled = 0;
}

// Every vehicle's physics and upkeep. The count is read again before each
// step, so a vehicle removed on the way ends the loop rather than overruns
// it.
void Game::vehiclePhysics() {
  const bool client = multiplayer.role == MultiplayerWorld::Client;
  for (size_t i = 0; i < vehicles.size(); ++i) {
    const bool simulated = multiplayer.simulatesVehicle(*this, static_cast<int>(i));
    if (simulated) vehicles[i].integrate(&collision);
    if (i >= vehicles.size()) break;
    // processAlways is told true for a vehicle not simulated here, unless it is the task's
    // vehicle.
    vehicles[i].processAlways(!simulated && static_cast<int>(i) != task.vehicle);
    if (i >= vehicles.size()) break;
    Vehicles_AddSkidmarks(*this, vehicles[i]);
    if (i >= vehicles.size()) break;
    vehicles[i].processDebris(carModel(vehicles[i].model));
    if (i >= vehicles.size()) break;
    vehicles[i].processDamage(tickCount, !client);
    if (i >= vehicles.size()) break;
    // Drivers fall out only where the vehicles are authoritative, never on a client.
    if (!client) vehicles[i].checkForDriverFallingOut();
  }
}

void Game::afterVehiclePhysics() {
  // Traffic's post-physics step is skipped on a client, matching traffic.update.
  if (multiplayer.role != MultiplayerWorld::Client) traffic.afterPhysics(*this);
  projectiles.process(*this);
  processKnockOffs();
  processVehicleReactions();
}

// Streams the world around the cutscene's camera, else around the point,
// unless a free camera looks elsewhere.
void Game::stream(const int32_t* around) {
  // A cutscene camera takes precedence. A free camera with no minigame camera streams nothing.
  // Positions are divided by 4096 to give floats.
  if (cutsceneCamera.active) {
    world.stream(cutsceneCamera.pos[0] / 4096.0f, cutsceneCamera.pos[1] / 4096.0f, 2);
  } else if (!freeCamOn || minigameCam.active) {
    world.stream(around[0] / 4096.0f, around[1] / 4096.0f, 2);
  }
}

// The minigame camera at the seat (or at the body), else the car camera.
void Game::seatedCamera(Vehicle& vehicle) {
  // The minigame camera follows playerFollowPoint; otherwise the car camera follows the vehicle.
  if (minigameCam.active) {
    int32_t point[3];
    playerFollowPoint(point);
    minigameCam.update(point, &collision);
  } else {
    carCam.update(vehicle, &collision);
  }
}

// ---------------------------------------------------------------------------
// In a vehicle.

Vehicle::Controls Game::readDriveInput(const Vehicle& vehicle) {
  Vehicle::Controls c;
  if (gameKeyboard() && !widescreen.on) {
    const bool forward = held(SDL_SCANCODE_W, SDL_SCANCODE_UP);
    const bool backward = held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN);
    // Each key pedal is a full 4096 throttle, so forward and back together give 0.
    c.throttle = axis(forward, backward) * kFull;

    const HostPad* pad = Host_Pad();
    const bool padOn = pad && pad->connected;
    const bool bothPedals = (forward && backward) || (padOn && pad->rightTrigger > 0.5f && pad->leftTrigger > 0.5f);
    // A burnout starts only with both pedals down at speed 8191 or below. Once latched, it
    // continues at any speed until a pedal is released. It always drives the throttle to -kFull.
    if (bothPedals && (burnoutLatch || vehicle.speed() <= kBurnoutMaxSpeed)) {
      c.burnoutRequest = 1;
      burnoutLatch = true;
      c.throttle = -kFull;
    } else {
      c.burnoutRequest = 0;
      burnoutLatch = false;
    }

    c.steer = axis(held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT), held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT)) * kFull;
    c.handbrake = Host_KeyDown(SDL_SCANCODE_SPACE);
    bool horn = Host_KeyDown(SDL_SCANCODE_H) || Host_KeyDown(SDL_SCANCODE_LALT);
    if (padOn) {
      // The pad's throttle is used only when the keys gave none, and the right trigger wins ties.
      // Right 0.6 with left 0.8 gives -trunc(0.8 × 4096) = -3276.
      if (c.throttle == 0) {
        if (pad->rightTrigger > 0.0f) {
          c.throttle = pad->rightTrigger >= pad->leftTrigger ? static_cast<int32_t>(pad->rightTrigger * kFull)
                                                             : -static_cast<int32_t>(pad->leftTrigger * kFull);
        } else if (pad->leftTrigger > 0.0f) {
          c.throttle = -static_cast<int32_t>(pad->leftTrigger * kFull);
        }
      }
      // The stick steers only when the keys give no steering.
      if (c.steer == 0 && pad->leftX != 0.0f) c.steer = static_cast<int32_t>(pad->leftX * kFull);
      c.handbrake |= pad->a;
      horn |= pad->x;
    }
    if (c.burnoutRequest) c.throttle = -kFull;
    // The horn reaches the sound system only when keyboard input is on and widescreen is off.
    TheSound().horn = horn;
  }

  if (scripted) {
    const int64_t tick = tickCount;
    c.throttle = scriptDrive[0] * kFull;
    c.steer = scriptDrive[1] * kFull;
    // The handbrake holds from scriptHandbrakeTick onward; a negative tick disables it.
    c.handbrake = scriptHandbrakeTick >= 0 && tick >= scriptHandbrakeTick;
    // The burnout window is half-open: with [100, 110), ticks 100 to 109 burn out and tick 110
    // does not.
    if (scriptBurnout[0] >= 0 && scriptBurnout[0] <= tick && tick < scriptBurnout[1]) {
      c.burnoutRequest = 1;
      c.throttle = -kFull;
    } else {
      c.burnoutRequest = 0;
    }
  }
  return c;
}

void Game::steerPlayerVehicle(Vehicle::Controls& c) {
  Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
  // A car order replaces the driver's controls and is erased on the tick its process returns true.
  const auto order = carOrders.find(vehicle.id);
  if (order != carOrders.end()) {
    c = Vehicle::Controls{};
    if (order->second.process(vehicle, tickCount, c)) carOrders.erase(order);
  }
  if (task.state == PlayerTask::TaskStopVehicle) {
    // Stopping brakes against the motion. Rolling forward gives reverse throttle with the
    // handbrake; rolling backward gives forward throttle without it.
    const bool rolling = forwardSpeed(vehicle) >= 0;
    c = Vehicle::Controls{};
    c.handbrake = rolling;
    c.throttle = rolling ? -kFull : kFull;
  }
  if (task.state == PlayerTask::TaskGetOut || hotWiring.active) c = Vehicle::Controls{};
  // The arrest override comes last, so it beats every earlier source of control.
  if (arrest.held || arrest.surrendering) {
    c.steer = 0;
    c.throttle = -kFull;
    c.handbrake = 1;
  }
}

void Game::tickInVehicle() {
  // Only the upper bound is checked here; tick reaches this path only with a non-negative index.
  if (playerVehicle >= static_cast<int>(vehicles.size())) return;  // a stale index moves nothing
  Vehicle::Controls controls = readDriveInput(vehicles[static_cast<size_t>(playerVehicle)]);
  steerPlayerVehicle(controls);

  // Tasks run with no movement in a vehicle, and the weapon frame gets no fire, cycle or throw.
  tickTask(false, 0);
  Weapons_PlayerFrame(*this, false, 0, false);
  weaponCycle = 0;
  // The task may have ended the ride, leaving the index negative or past the end.
  if (playerVehicle < 0 || playerVehicle >= static_cast<int>(vehicles.size())) {
    // The task took him out: the on-foot camera and the short tail only.
    pedCam.update(player.pos, player.heading(), player.vel, &collision);
    finishShortFrame();
    return;
  }

  const bool client = multiplayer.role == MultiplayerWorld::Client;
  if (!client) traffic.update(*this);
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!multiplayer.simulatesVehicle(*this, static_cast<int>(i))) continue;
    if (static_cast<int>(i) == playerVehicle) {
      // The player's controls go only to the player's vehicle. The second argument is true only
      // when playerSeat is 0.
      vehicles[i].act(controls, playerSeat == 0, &collision);
    } else {
      const Vehicle::Controls ai = carControlsFor(vehicles[i]);
      if (i < vehicles.size()) vehicles[i].act(ai, false, &collision);
    }
  }

  peds.update(*this);
  Vehicle::collideCars(vehicles, playerVehicle, tickCount);
  multiplayer.advanceVehicles(*this, OS_TimeAccurate());
  propDynamics.checkImpacts(*this);
  vehiclePhysics();
  afterVehiclePhysics();
  processVehicleDeaths();
  // Physics and vehicle deaths can remove the player from the vehicle, so the index is checked
  // again before it is used.
  if (playerVehicle < 0 || playerVehicle >= static_cast<int>(vehicles.size())) {
    finishShortFrame();
    return;
  }

  Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
  const float multiplier = speedMultiplier;
  // Each tick the throttle is on, a multiplier above 1 scales velocity up while speed is below
  // multiplier × 122880. A multiplier below 1 scales it down at any speed. For a multiplier of 2,
  // the factor is 1.04 per tick, applied below 245760. For 0.5, the factor is 0.98.
  if (playerSeat == 0 && multiplier != 1.0f && controls.throttle > 0 &&
      (multiplier < 1.0f || vehicle.speed() < static_cast<int32_t>(multiplier * 122880.0f))) {
    const double factor = (multiplier - 1) * 0.04 + 1;
    for (int32_t& v : vehicle.vel) v = static_cast<int32_t>(v * factor);
  }

  updateWorldObjects();
  // If world objects moved the player out, the rest of the tick is skipped.
  if (playerVehicle < 0 || playerVehicle >= static_cast<int>(vehicles.size())) return;
  TheParticles().update(tickCount, gameClock(*this), vehicles[static_cast<size_t>(playerVehicle)].pos);
  TheSkidmarks().process();

  Vehicle& ridden = vehicles[static_cast<size_t>(playerVehicle)];
  // One of three pose pairs is picked: leaning, or moving forward or in a gear other than -1, or
  // otherwise.
  if (ridden.isBike && player.seated) {
    if (ridden.bikeLeaning()) {
      player.ride(166, 167, &pedSprites);
    } else if (forwardSpeed(ridden) > 0 || ridden.gear != -1) {
      player.ride(92, 93, &pedSprites);
    } else {
      player.ride(164, 165, &pedSprites);
    }
  }
  if (player.seated) std::copy(ridden.pos, ridden.pos + 3, player.pos);
  seatedCamera(ridden);

  updateView();
  updateSectors();
  updatePopulation();
  // Clearing prevSprint keeps sprintReleased from firing on the first tick back on foot.
  prevSprint = false;
  world.tick();
  Stats_PlayerProcess(*this);
  processTimeCycle();
  if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())) {
    int32_t around[3];
    std::copy(vehicles[static_cast<size_t>(playerVehicle)].pos, vehicles[static_cast<size_t>(playerVehicle)].pos + 3,
              around);
    stream(around);
  }
  if (!client) carGens.update(*this);
  removeFarCars();
  collectSectors();
  // The horn is left as readDriveInput set it, so the sound update can play it.
  TheSound().update(*this);
  deathScreen.tick();
  Plugins_Tick();
}
