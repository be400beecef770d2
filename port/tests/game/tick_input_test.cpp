// Held keys, the pad and the script turned into the player's walking input
// and vehicle controls, the burnout latch and the speed boost.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "audio/sound.h"
#include "engine/os_sdl.h"
#include "game/game.h"

namespace {

// Positions are fixed point with 4096 to one unit, so half a unit is 2048.
constexpr int32_t kUnit = 4096;

// TheGame() is one shared object, so every case puts back each field that the input and tick code
// read. A value left over from an earlier case would change the next result.
void resetGame(Game& game) {
  game.devMenu.open = false;
  game.enterExitPressed = false;
  game.vehicles.clear();
  // -1 names no vehicle, whereas 0 would pick the first one as soon as a test pushes a vehicle.
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.arrest = Game::Arrest{};
  game.widescreen = Game::Widescreen{};
  game.scripted = false;
  game.scriptWalk[0] = game.scriptWalk[1] = 0.0f;
  game.scriptState = 0;
  game.scriptDrive[0] = game.scriptDrive[1] = 0;
  // These ticks start at -1 so that they never match tickCount 0. The handbrake fires on the tick
  // equal to scriptHandbrakeTick, and the burnout runs from scriptBurnout[0] up to, but not
  // including, scriptBurnout[1].
  game.scriptHandbrakeTick = -1;
  game.scriptBurnout[0] = game.scriptBurnout[1] = -1;
  game.scriptGoto = Game::ScriptGoto{};
  game.scriptEnterTicks.clear();
  game.yawOverride = Game::YawOverride{};
  game.pedCam.yaw = 0;
  game.speedMultiplier = 1.0f;
  game.burnoutLatch = false;
  game.tickCount = 0;
  game.player = Player{};
  game.multiplayer.role = MultiplayerWorld::Off;
}

HostPad padWith(std::function<void(HostPad&)> fill) {
  HostPad pad{};
  pad.connected = true;
  fill(pad);
  return pad;
}

class TickInput : public ::testing::Test {
 protected:
  void SetUp() override { resetGame(TheGame()); }
  // Keys and pad are host-wide state, so they are released after each test to keep them out of the
  // next one.
  void TearDown() override {
    Host_TestKeysReleased();
    Host_TestPad(nullptr);
    resetGame(TheGame());
  }
};

struct MoveCase {
  const char* what;
  std::initializer_list<int> keys;
  std::function<void(Game&)> setUp;  // may be null
  float x, y;
  bool sprint, walk, moving;
  int16_t heading;
};

TEST_F(TickInput, KeysPadAndScriptGiveTheMovement) {
  // A stick at 0.3 on both axes is about 0.42 long, which still counts as a walk.
  const HostPad slowStick = padWith([](HostPad& p) { p.leftX = p.leftY = 0.3f; });
  const HostPad halfStick = padWith([](HostPad& p) {
    p.leftX = 0.3f;
    p.leftY = 0.4f;  // length 0.5: no longer walking
  });
  const HostPad fastStickA = padWith([](HostPad& p) {
    p.leftX = 0.8f;
    p.a = true;
  });
  const HostPad restingA = padWith([](HostPad& p) { p.a = true; });
  const HostPad idle = padWith([](HostPad&) {});
  // The returned setUp holds its own copy of the pad, and Host_TestPad keeps a pointer into that
  // copy. The copy lives in the cases array, which outlives the loop.
  const auto pad = [](const HostPad& p) { return [p](Game&) { Host_TestPad(&p); }; };

  // Headings: trunc(atan2f(x, y) × 10430) added to the camera's yaw (1000).
  const MoveCase cases[] = {
      {"nothing held", {}, nullptr, 0, 0, false, false, false, 0},
      {"W", {SDL_SCANCODE_W}, nullptr, 0, 1, false, false, true, 1000},
      {"Down", {SDL_SCANCODE_DOWN}, nullptr, 0, -1, false, false, true, 1000 + 32766 - 65536},
      {"W and S cancel", {SDL_SCANCODE_W, SDL_SCANCODE_S}, nullptr, 0, 0, false, false, false, 0},
      {"D", {SDL_SCANCODE_D}, nullptr, 1, 0, false, false, true, 1000 + 16383},
      {"Left", {SDL_SCANCODE_LEFT}, nullptr, -1, 0, false, false, true, 1000 - 16383},
      {"diagonal W and D", {SDL_SCANCODE_W, SDL_SCANCODE_D}, nullptr, 1, 1, false, false, true, 1000 + 8191},
      {"diagonal Up and A", {SDL_SCANCODE_UP, SDL_SCANCODE_A}, nullptr, -1, 1, false, false, true, 1000 - 8191},
      {"sprint", {SDL_SCANCODE_W, SDL_SCANCODE_RSHIFT}, nullptr, 0, 1, true, false, true, 1000},
      {"walk", {SDL_SCANCODE_W, SDL_SCANCODE_LCTRL}, nullptr, 0, 1, false, true, true, 1000},
      {"plug-in yaw", {SDL_SCANCODE_W}, [](Game& g) { g.yawOverride = {true, -200}; }, 0, 1, false, false, true, -200},
      {"slow stick walks", {}, pad(slowStick), 0.3f, 0.3f, false, true, true, 1000 + 8191},
      {"stick at half runs", {}, pad(halfStick), 0.3f, 0.4f, false, false, true, 1000 + 6711},
      {"Ctrl walks with a fast stick", {SDL_SCANCODE_RCTRL}, pad(fastStickA), 0.8f, 0, true, true, true, 1000 + 16383},
      {"a key on one axis ignores the stick", {SDL_SCANCODE_W}, pad(fastStickA), 0, 1, true, false, true, 1000},
      {"A sprints without moving", {}, pad(restingA), 0, 0, true, false, false, 0},
      {"Shift keeps the sprint with A up", {SDL_SCANCODE_LSHIFT}, pad(idle), 0, 0, true, false, false, 0},
      {"developer menu open", {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT}, [](Game& g) { g.devMenu.open = true; }, 0, 0,
       false, false, false, 0},
      {"held by the police", {SDL_SCANCODE_W}, [](Game& g) { g.arrest.held = 1; }, 0, 0, false, false, false, 0},
      {"cinematic", {SDL_SCANCODE_W}, [](Game& g) { g.widescreen.on = true; }, 0, 0, false, false, false, 0},
      {"script replaces the keys",
       {SDL_SCANCODE_W, SDL_SCANCODE_LCTRL},
       [](Game& g) {
         // With scripted set, the held W and Ctrl are ignored. The axes come from scriptWalk, and
         // the heading is 1000 + trunc(atan2f(1, -1) × 10430) = 1000 + 24575.
         g.scripted = true;
         g.scriptWalk[0] = 1.0f;
         g.scriptWalk[1] = -1.0f;
         // State 3 comes out as a sprint, and state 1, in the next case, comes out as a walk.
         g.scriptState = 3;
       },
       1, -1, true, false, true, 1000 + 24575},
      {"scripted walk",
       {},
       [](Game& g) {
         g.scripted = true;
         g.scriptWalk[1] = 0.5f;
         g.scriptState = 1;
       },
       0, 0.5f, false, true, true, 1000},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = TheGame();
    resetGame(game);
    // A yaw of 1000 makes the camera's share of each heading visible. Cases that do not move
    // expect 0 instead, and the plug-in yaw replaces the 1000 with -200.
    game.pedCam.yaw = 1000;
    Host_TestKeysHeld(c.keys);
    // setUp runs after the keys are held, on the freshly reset game, so it can attach a pad or
    // switch on a blocking state.
    if (c.setUp) c.setUp(game);
    const Game::MoveInput in = game.readMoveInput();
    EXPECT_EQ(in.x, c.x);
    EXPECT_EQ(in.y, c.y);
    EXPECT_EQ(in.sprint, c.sprint);
    EXPECT_EQ(in.walk, c.walk);
    EXPECT_EQ(in.moving, c.moving);
    // For Down, trunc(π × 10430) is 32766 in float. 1000 + 32766 overflows int16, so the expected
    // heading wraps by 65536.
    EXPECT_EQ(in.heading, c.heading);
    // Detaching the pad here keeps the next case, which may have no setUp, from seeing this case's
    // stick.
    Host_TestPad(nullptr);
  }
}

TEST_F(TickInput, EnterWhileWalkingToTheDoorCancelsTheWalk) {
  Game& game = TheGame();
  game.task.state = PlayerTask::TaskWalkToDoor;
  game.enterExitPressed = true;
  game.readMoveInput();
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
  EXPECT_FALSE(game.enterExitPressed);

  // A scripted enter at the current tick counts as a press.
  game.task.state = PlayerTask::TaskWalkToDoor;
  game.tickCount = 12;
  // Tick 12 is in the list, so the scripted enter acts as a press, while tick 5 is already past.
  game.scriptEnterTicks = {5, 12};
  game.readMoveInput();
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);

  // While held by the police the press is dropped.
  game.task.state = PlayerTask::TaskWalkToDoor;
  game.arrest.held = 1;
  game.enterExitPressed = true;
  // The press is still cleared, so it cannot take effect later once the police let go.
  game.readMoveInput();
  EXPECT_EQ(game.task.state, PlayerTask::TaskWalkToDoor);
  EXPECT_FALSE(game.enterExitPressed);
}

TEST_F(TickInput, ScriptedWalkTo) {
  Game& game = TheGame();
  game.player.pos[0] = 10 * kUnit;
  game.player.pos[1] = 20 * kUnit;
  game.scriptGoto.active = true;
  game.scriptGoto.slow = true;

  // Within half a unit: the walk ends and the keys stay in charge.
  game.scriptGoto.target[0] = 10 * kUnit + 1400;
  game.scriptGoto.target[1] = 20 * kUnit + 1400;  // 1980 away
  Host_TestKeysHeld({SDL_SCANCODE_W});
  // The goto ends on this call and W then acts as plain keys, so walk stays false even though slow
  // was set.
  Game::MoveInput in = game.readMoveInput();
  EXPECT_FALSE(game.scriptGoto.active);
  EXPECT_EQ(in.heading, 0);  // the camera's yaw, straight ahead
  EXPECT_FALSE(in.walk);

  // Farther: walk toward the target (due +x), keys or not.
  game.scriptGoto.active = true;
  // Due +x gives trunc(atan2f(1, 0) × 10430) = 16383 on a camera yaw of 0.
  game.scriptGoto.target[0] = 30 * kUnit;
  game.scriptGoto.target[1] = 20 * kUnit;
  // S and Shift would move backward and sprint, but the goto overrides both, and slow makes it a
  // walk without a sprint.
  Host_TestKeysHeld({SDL_SCANCODE_S, SDL_SCANCODE_LSHIFT});
  in = game.readMoveInput();
  EXPECT_TRUE(game.scriptGoto.active);
  EXPECT_TRUE(in.moving);
  EXPECT_EQ(in.heading, 16383);
  EXPECT_FALSE(in.sprint);
  EXPECT_TRUE(in.walk);
}

// Full pedal or full lock is ±4096, and latch is the value of burnoutLatch after the call.
struct DriveCase {
  const char* what;
  std::initializer_list<int> keys;
  std::function<void(Game&, Vehicle&)> setUp;  // may be null
  int32_t throttle, steer;
  uint8_t handbrake, burnout;
  bool latch, horn;
};

TEST_F(TickInput, DrivingControls) {
  const auto moving = [](int32_t speed) { return [speed](Game&, Vehicle& v) { v.vel[1] = speed; }; };
  const auto withPad = [](HostPad p) { return [p](Game&, Vehicle&) { Host_TestPad(&p); }; };
  // Both pedals together ask for a burnout, with throttle -4096, and set the latch. This happens
  // only while the speed is under 8192 (8191 burns, 8192 does not) or the latch is already set.
  // Releasing a pedal clears the latch.
  const DriveCase cases[] = {
      {"nothing held", {}, nullptr, 0, 0, 0, 0, false, false},
      {"forward", {SDL_SCANCODE_W}, nullptr, 4096, 0, 0, 0, false, false},
      {"back and left", {SDL_SCANCODE_DOWN, SDL_SCANCODE_A}, nullptr, -4096, -4096, 0, 0, false, false},
      {"both steering keys", {SDL_SCANCODE_LEFT, SDL_SCANCODE_D}, nullptr, 0, 0, 0, 0, false, false},
      {"handbrake and horn", {SDL_SCANCODE_SPACE, SDL_SCANCODE_LALT}, nullptr, 0, 0, 1, 0, false, true},
      {"both pedals at rest: burnout", {SDL_SCANCODE_W, SDL_SCANCODE_S}, nullptr, -4096, 0, 0, 1, true, false},
      {"both pedals at 8191", {SDL_SCANCODE_W, SDL_SCANCODE_S}, moving(8191), -4096, 0, 0, 1, true, false},
      {"both pedals at 8192, no latch", {SDL_SCANCODE_W, SDL_SCANCODE_S}, moving(8192), 0, 0, 0, 0, false, false},
      {"both pedals at speed, latched",
       {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN},
       [](Game& g, Vehicle& v) {
         g.burnoutLatch = true;
         // 100000 is far over the 8192 limit, yet the latch from a previous tick keeps the burnout
         // going.
         v.vel[0] = 100000;
       },
       -4096, 0, 0, 1, true, false},
      {"pedals released clear the latch", {SDL_SCANCODE_W}, [](Game& g, Vehicle&) { g.burnoutLatch = true; }, 4096, 0,
       0, 0, false, false},
      {"right trigger", {}, withPad(padWith([](HostPad& p) {
         // The stronger trigger wins and is scaled by 4096, so 0.5 gives 2048 forward and the
         // weaker 0.2 is dropped.
         p.rightTrigger = 0.5f;
         p.leftTrigger = 0.2f;
       })),
       2048, 0, 0, 0, false, false},
      {"left trigger stronger", {}, withPad(padWith([](HostPad& p) {
         // The stronger left trigger reverses, giving -0.5 × 4096 = -2048. On its own, 0.25 gives
         // -1024.
         p.rightTrigger = 0.2f;
         p.leftTrigger = 0.5f;
       })),
       -2048, 0, 0, 0, false, false},
      {"left trigger alone", {}, withPad(padWith([](HostPad& p) { p.leftTrigger = 0.25f; })), -1024, 0, 0, 0, false,
       false},
      {"both triggers: burnout", {}, withPad(padWith([](HostPad& p) { p.leftTrigger = p.rightTrigger = 0.6f; })),
       -4096, 0, 0, 1, true, false},
      {"stick, A and X", {}, withPad(padWith([](HostPad& p) {
         // A stick at -0.5 steers -2048. A sets the handbrake and X sounds the horn.
         p.leftX = -0.5f;
         p.a = p.x = true;
       })),
       0, -2048, 1, 0, false, true},
      {"keys win over the pad", {SDL_SCANCODE_W, SDL_SCANCODE_D}, withPad(padWith([](HostPad& p) {
         // Held keys win, so W and D give 4096 on both controls and the trigger and stick are
         // ignored.
         p.leftTrigger = 0.5f;
         p.leftX = -0.5f;
       })),
       4096, 4096, 0, 0, false, false},
      {"cinematic", {SDL_SCANCODE_W, SDL_SCANCODE_SPACE}, [](Game& g, Vehicle&) { g.widescreen.on = true; }, 0, 0, 0,
       0, false, false},
      {"script",
       {SDL_SCANCODE_S},
       [](Game& g, Vehicle&) {
         // scriptDrive replaces the held S, with 1 and -1 giving 4096 and -4096. The handbrake
         // fires because tickCount equals scriptHandbrakeTick.
         g.scripted = true;
         g.scriptDrive[0] = 1;
         g.scriptDrive[1] = -1;
         g.scriptHandbrakeTick = 3;
         g.tickCount = 3;
       },
       4096, -4096, 1, 0, false, false},
      {"scripted burnout window",
       {},
       [](Game& g, Vehicle&) {
         g.scripted = true;
         g.scriptDrive[0] = 1;
         // Tick 3 lies in the window from 2 to 4, so the burnout turns the forward throttle into
         // -4096. A scripted burnout leaves burnoutLatch unset.
         g.scriptBurnout[0] = 2;
         g.scriptBurnout[1] = 4;
         g.tickCount = 3;
       },
       -4096, 0, 0, 1, false, false},
      {"scripted burnout over",
       {},
       [](Game& g, Vehicle&) {
         g.scripted = true;
         g.scriptDrive[0] = 1;
         g.scriptBurnout[0] = 2;
         g.scriptBurnout[1] = 4;
         // At tick 4 the window is over, because its end is excluded, so the throttle is forward
         // again.
         g.tickCount = 4;
       },
       4096, 0, 0, 0, false, false},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = TheGame();
    resetGame(game);
    // The horn lives in TheSound, which resetGame does not touch, so it is zeroed before each
    // case.
    TheSound().horn = 0;
    Vehicle vehicle;
    Host_TestKeysHeld(c.keys);
    if (c.setUp) c.setUp(game, vehicle);
    const Vehicle::Controls controls = game.readDriveInput(vehicle);
    EXPECT_EQ(controls.throttle, c.throttle);
    EXPECT_EQ(controls.steer, c.steer);
    EXPECT_EQ(controls.handbrake, c.handbrake);
    EXPECT_EQ(controls.burnoutRequest, c.burnout);
    EXPECT_EQ(game.burnoutLatch, c.latch);
    EXPECT_EQ(TheSound().horn != 0, c.horn);
    Host_TestPad(nullptr);
  }
}

// The multiplier pushes the player's car while he drives with the throttle
// on: 0.98 a tick at 0.5, 1.04 at 2.0 until the speed reaches 245760.
TEST_F(TickInput, SpeedBoost) {
  struct Case {
    const char* what;
    float multiplier;
    std::initializer_list<int> keys;
    int seat;
    int32_t vel[3];
    int32_t expected[3];
  };
  // The 0.98 factor truncates toward zero: 102401 × 0.98 = 100352.98 gives 100352, and -50001 ×
  // 0.98 = -49000.98 gives -49000. At 2.0, a z of 25 becomes 26. No push happens at 245760,
  // without throttle, for a passenger or at 1.0.
  const Case cases[] = {
      {"half", 0.5f, {SDL_SCANCODE_W}, 0, {102401, -50001, 0}, {100352, -49000, 0}},
      {"double", 2.0f, {SDL_SCANCODE_W}, 0, {200000, 0, 25}, {208000, 0, 26}},
      {"double at the limit", 2.0f, {SDL_SCANCODE_W}, 0, {245760, 0, 0}, {245760, 0, 0}},
      {"no throttle", 2.0f, {}, 0, {1000, 0, 0}, {1000, 0, 0}},
      {"a passenger", 2.0f, {SDL_SCANCODE_W}, 1, {1000, 0, 0}, {1000, 0, 0}},
      {"normal speed", 1.0f, {SDL_SCANCODE_W}, 0, {1000, 0, 0}, {1000, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = TheGame();
    resetGame(game);
    Vehicle car;
    // An identity orientation, with 4096 standing for 1 on the diagonal.
    car.orient[0] = car.orient[4] = car.orient[8] = 4096;
    std::copy(c.vel, c.vel + 3, car.vel);
    game.vehicles.push_back(car);
    game.playerVehicle = 0;
    // Seat 0 drives, while seat 1 makes the player a passenger, so no boost applies.
    game.playerSeat = c.seat;
    game.speedMultiplier = c.multiplier;
    Host_TestKeysHeld(c.keys);
    game.tick();
    const Vehicle& after = game.vehicles[0];
    EXPECT_EQ(std::vector<int32_t>(after.vel, after.vel + 3), std::vector<int32_t>(c.expected, c.expected + 3));
  }
}

}  // namespace

namespace {

// The bars move a tenth a tick and stop at either end.
TEST_F(TickInput, WidescreenBars) {
  struct Case {
    int8_t direction;
    float amount;
    int8_t direction_after;
    float amount_after;
  };
  // fmaf(1, 0.1, 0.3) rounds 0.1f + 0.3f once, which gives the same float as their sum, so the
  // check can compare exactly. 0.95 + 0.1 stops at 1 and 0.05 - 0.1 stops at 0, each setting the
  // direction to 0. A direction of 0 leaves the amount alone.
  const Case cases[] = {
      {1, 0.3f, 1, std::fmaf(1.0f, 0.1f, 0.3f)},
      {1, 0.95f, 0, 1.0f},
      {-1, 0.05f, 0, 0.0f},
      {-1, 0.1f, 0, 0.0f},  // 0.1 - 0.1 lands on 0 exactly
      {0, 0.5f, 0, 0.5f},
  };
  for (const Case& c : cases) {
    Game& game = TheGame();
    resetGame(game);
    game.widescreen.direction = c.direction;
    game.widescreen.amount = c.amount;
    game.tick();
    EXPECT_EQ(game.widescreen.direction, c.direction_after) << c.amount;
    EXPECT_EQ(game.widescreen.amount, c.amount_after) << c.amount;
  }
}

// An arrest whose officer is not among the pedestrians is dropped, unless
// the player is already busted.
TEST_F(TickInput, ArrestWithoutItsOfficerIsDropped) {
  Game& game = TheGame();
  // Nothing in this test adds a pedestrian with id 42, so the tick cannot find the officer.
  game.arrest.officer = 42;
  game.arrest.held = game.arrest.surrendering = 1;
  game.tick();
  EXPECT_EQ(game.arrest.officer, 0u);
  EXPECT_EQ(game.arrest.held, 0);
  EXPECT_EQ(game.arrest.surrendering, 0);

  game.arrest.officer = 42;
  game.arrest.held = 1;
  game.arrest.busted = 1;
  game.tick();
  EXPECT_EQ(game.arrest.officer, 42u);
  EXPECT_EQ(game.arrest.held, 1);
}

// Stopped, upright vehicles are roofs the walking body can stand on.
TEST_F(TickInput, StoppedUprightVehiclesBecomeRoofs) {
  Game& game = TheGame();
  Vehicle parked;
  parked.orient[0] = parked.orient[4] = parked.orient[8] = 4096;
  parked.pos[0] = 10 * kUnit;
  parked.pos[2] = kUnit;
  parked.halfExt[0] = 2048;
  parked.halfExt[1] = 4096;
  parked.halfExt[2] = 3000;
  Vehicle rolling = parked;
  // A vel[2] of just 1 is enough to keep this vehicle from being a roof.
  rolling.vel[2] = 1;
  Vehicle tilted = parked;
  // An orient[8] of 4055 instead of 4096 is enough tilt to leave this vehicle out.
  tilted.orient[8] = 4055;
  game.vehicles = {rolling, parked, tilted};
  game.tick();
  ASSERT_EQ(game.player.roofs.size(), 1u);
  const Collision::Box& roof = game.player.roofs[0];
  EXPECT_EQ(roof.x, 10 * kUnit);
  // The roof's z is pos[2] plus halfExt[2], 4096 + 3000 = 7096, while the half-extents are copied
  // unchanged.
  EXPECT_EQ(roof.z, kUnit + 3000);
  EXPECT_EQ(roof.hx, 2048);
  EXPECT_EQ(roof.hy, 4096);
  EXPECT_EQ(roof.hz, 3000);
  EXPECT_EQ(roof.yaw, 0);
}

}  // namespace
