// Hot-wiring a locked car at the wheel and the camera hand-overs around it,
// with the minigame's double answering whether it started and handing the
// result back when the test finishes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "testkit/doubles/service_log.h"

namespace {

using testkit::Services;

constexpr uint32_t kCarId = 5;
constexpr int kCarModel = 37;  // word 1, bit 5 of the hot-wired models

// One shape for the three cameras' views, so the car camera, the close-up and the on-foot camera
// can be compared field by field. Yaw and pitch are compared as 16-bit values, so signed angles
// wrap: -1234 compares as 64302.
struct ViewState {
  int32_t pos[3];
  uint16_t yaw;
  uint16_t pitch;
  uint32_t obstruction;
};

// Resets every field the hot-wire path reads or writes on the shared game. This includes both
// 4-word tables and the hook, so one case's bits, counts or callback never reach the next.
void resetGame(Game& game) {
  game.vehicles.clear();
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.player = Player{};
  game.hotWiring = HotWiring{};
  game.minigameCam = MinigameCam{};
  game.carCam = FollowCarCam{};
  game.pedCam = FollowPedCam{};
  std::fill(std::begin(game.hotwiredModels), std::end(game.hotwiredModels), 0u);
  std::fill(std::begin(game.hotwireCounts), std::end(game.hotwireCounts), uint8_t{0});
  game.hotwireHook = nullptr;
  game.hotwireTutorial = 0;
}

// A locked car with the player at its wheel, and a car camera somewhere
// that no default would put it.
void atTheWheel(Game& game, int lockKind = 1) {
  Vehicle car;
  car.id = kCarId;
  car.model = kCarModel;
  car.lockKind = lockKind;
  car.locked = 1;
  car.pos[0] = 100 * 4096;
  car.pos[1] = 200 * 4096;
  car.orient[0] = car.orient[4] = car.orient[8] = 4096;
  // The driver's seat offset, added to the car's position by playerFollowPoint. Because the
  // orientation is the identity (4096 on the diagonal), the offset arrives unrotated.
  car.seatPos[0][0] = -2048;
  car.seatPos[0][1] = 1024;
  car.seatPos[0][2] = 1228;
  car.occupants[0] = -2;
  game.vehicles.push_back(car);
  game.playerVehicle = 0;
  game.playerSeat = 0;
  game.player.seated = 1;
  std::copy(car.pos, car.pos + 3, game.player.pos);
  // The odd offsets, the negative yaw and the three blocked ticks make an exact match later prove
  // a copy rather than a reset to defaults.
  game.carCam.pos[0] = 97 * 4096 + 11;
  game.carCam.pos[1] = 190 * 4096 - 7;
  game.carCam.pos[2] = 28 * 4096 + 3;
  game.carCam.yaw = -1234;
  game.carCam.pitch = 54321;
  game.carCam.obstruction.blockedTicks = 3;
}

// The car camera's yaw is signed, so it is cast to the 16-bit form the close-up uses. The pitch
// already is that form.
ViewState carCamView(const Game& game) {
  return {{game.carCam.pos[0], game.carCam.pos[1], game.carCam.pos[2]},
          static_cast<uint16_t>(game.carCam.yaw),
          game.carCam.pitch,
          game.carCam.obstruction.blockedTicks};
}

ViewState minigameView(const Game& game) {
  const MinigameCam& cam = game.minigameCam;
  return {{cam.position[0], cam.position[1], cam.position[2]}, cam.yaw, cam.pitch, cam.obstruction.blockedTicks};
}

// Compares every field, so a hand-over that drops only the obstruction count still fails.
void expectSameView(const ViewState& got, const ViewState& want) {
  EXPECT_EQ(std::vector<int32_t>(got.pos, got.pos + 3), std::vector<int32_t>(want.pos, want.pos + 3));
  EXPECT_EQ(got.yaw, want.yaw);
  EXPECT_EQ(got.pitch, want.pitch);
  EXPECT_EQ(got.obstruction, want.obstruction);
}

// A prefix match (rfind at 0), so a start with any arguments counts.
bool startAsked() {
  const auto& calls = Services().calls;
  return std::any_of(calls.begin(), calls.end(),
                     [](const std::string& call) { return call.rfind("HotWiring::start", 0) == 0; });
}

class Hotwire : public ::testing::Test {
 protected:
  void SetUp() override {
    Services().clear();
    resetGame(TheGame());
  }
  // Resetting again after each test keeps a half-finished minigame, a bound hook or set model bits
  // from reaching other suites that share TheGame().
  void TearDown() override {
    Services().clear();
    resetGame(TheGame());
  }
};

TEST_F(Hotwire, StartsOnlyAtTheWheelOfALockedCar) {
  struct Case {
    const char* what;
    void (*change)(Game&);
  };
  // Each case breaks exactly one condition of the at-the-wheel setup. "player vehicle gone" points
  // at index 1 when only index 0 exists.
  const Case cases[] = {
      {"passenger seat", [](Game& g) { g.playerSeat = 1; }},
      {"lock kind 0", [](Game& g) { g.vehicles[0].lockKind = 0; }},
      {"not locked", [](Game& g) { g.vehicles[0].locked = 0; }},
      {"task running", [](Game& g) { g.task.state = PlayerTask::TaskGetIn; }},
      {"dead", [](Game& g) { g.player.dead = 1; }},
      {"minigame running", [](Game& g) { g.hotWiring.active = true; }},
      {"player vehicle gone", [](Game& g) { g.playerVehicle = 1; }},
  };
  for (const Case& c : cases) {
    resetGame(TheGame());
    Services().clear();
    Services().answers["HotWiring::start"] = true;
    Game& game = TheGame();
    atTheWheel(game);
    c.change(game);
    // The lock is read after the change, because "not locked" starts at 0 and must stay 0.
    const uint8_t wasLocked = game.vehicles[0].locked;
    game.updateHotwire();
    EXPECT_FALSE(startAsked()) << c.what;
    EXPECT_FALSE(game.minigameCam.active) << c.what;
    EXPECT_EQ(game.vehicles[0].locked, wasLocked) << c.what;
    EXPECT_EQ(game.vehicles[0].engineOn, 0) << c.what;
  }

  resetGame(TheGame());
  Services().clear();
  Services().answers["HotWiring::start"] = true;
  Game& game = TheGame();
  atTheWheel(game);
  game.updateHotwire();
  // The positive case: the lock kind of atTheWheel's default (1) is the first argument. The
  // close-up opens while the car stays locked until a result arrives.
  EXPECT_EQ(Services().calls, std::vector<std::string>{"HotWiring::start(1,0)"});
  EXPECT_TRUE(game.minigameCam.active);
  EXPECT_EQ(game.vehicles[0].locked, 1);
  game.updateHotwire();  // running: not started again
  EXPECT_EQ(Services().calls.size(), 1u);
}

// No answer is set for HotWiring::start, so the double reports no minigame. Each lock kind is
// still passed through, and the car is unlocked and its engine started at once.
TEST_F(Hotwire, ARefusedMinigameStartsTheCarAtOnce) {
  for (int lockKind : {1, 2, 3}) {
    resetGame(TheGame());
    Services().clear();
    Game& game = TheGame();
    atTheWheel(game, lockKind);
    game.updateHotwire();
    EXPECT_EQ(Services().calls, std::vector<std::string>{"HotWiring::start(" + std::to_string(lockKind) + ",0)"});
    EXPECT_EQ(game.vehicles[0].locked, 0);
    EXPECT_EQ(game.vehicles[0].engineOn, 1);
    EXPECT_FALSE(game.minigameCam.active);
  }
}

TEST_F(Hotwire, SuccessHandsTheCameraBackExactlyAsItWas) {
  Game& game = TheGame();
  atTheWheel(game);
  Services().answers["HotWiring::start"] = true;
  std::vector<bool> hookCalls;
  game.hotwireHook = [&hookCalls](bool success) { hookCalls.push_back(success); };
  const ViewState before = carCamView(game);

  game.updateHotwire();
  ASSERT_TRUE(game.minigameCam.active);
  // The close-up opens at exactly the car camera's view.
  expectSameView(minigameView(game), before);

  // Finishing through the minigame object drives the game's result handling: camera hand-over,
  // unlock, engine, model bit, count and hook.
  game.hotWiring.finish(true, false);
  EXPECT_FALSE(game.minigameCam.active);
  expectSameView(carCamView(game), before);
  EXPECT_EQ(game.vehicles[0].locked, 0);
  EXPECT_EQ(game.vehicles[0].engineOn, 1);
  EXPECT_EQ(game.vehicles[0].hotwireFailed, 0);
  // Model 37 sets bit 37 % 32 = 5 of word 37 / 32 = 1, and no other word.
  EXPECT_EQ(game.hotwiredModels[1], 1u << 5);
  EXPECT_EQ(game.hotwiredModels[0] | game.hotwiredModels[2] | game.hotwiredModels[3], 0u);
  EXPECT_EQ(game.hotwireCounts[1], 1);
  EXPECT_EQ(hookCalls, std::vector<bool>{true});
}

// A story hook bound to its mission's token is heard while the mission
// lives and dropped once it has gone; the car's own result stands either way.
TEST_F(Hotwire, AHookWhoseOwnerHasGoneIsDropped) {
  Game& game = TheGame();
  Services().answers["HotWiring::start"] = true;
  for (bool ownerGone : {false, true}) {
    resetGame(game);
    atTheWheel(game);
    // The hook lives only while something owns the token. Dropping the last shared_ptr makes the
    // hook test false before the result comes.
    auto token = std::make_shared<int>(0);
    std::vector<bool> hookCalls;
    game.hotwireHook = MinigameResult<bool>([&hookCalls](bool success) { hookCalls.push_back(success); }, token);
    game.updateHotwire();
    if (ownerGone) token.reset();
    EXPECT_EQ(bool(game.hotwireHook), !ownerGone);
    game.hotWiring.finish(true, false);
    EXPECT_EQ(hookCalls, ownerGone ? std::vector<bool>{} : std::vector<bool>{true}) << ownerGone;
    // The unlock and the count do not depend on whether the hook was heard.
    EXPECT_EQ(game.vehicles[0].locked, 0) << ownerGone;
    EXPECT_EQ(game.hotwireCounts[1], 1) << ownerGone;
  }
}

TEST_F(Hotwire, SuccessGivesTheCarCameraTheCloseUpWhereItIs) {
  Game& game = TheGame();
  atTheWheel(game);
  Services().answers["HotWiring::start"] = true;
  game.updateHotwire();
  // The close-up has moved on since it started.
  game.minigameCam.position[0] += 4096;
  game.minigameCam.position[2] -= 777;
  game.minigameCam.yaw = 0x8001;
  game.minigameCam.pitch = 60000;
  game.minigameCam.obstruction.blockedTicks = 9;
  const ViewState closeUp = minigameView(game);
  game.carCam.vel[0] = 500;
  game.carCam.shakeAmp = 300;

  game.hotWiring.finish(true, false);
  expectSameView(carCamView(game), closeUp);
  // Velocity and shake are cleared, so the camera does not drift or shake after the jump.
  EXPECT_EQ(game.carCam.vel[0], 0);
  EXPECT_EQ(game.carCam.shakeAmp, 0);
}

TEST_F(Hotwire, FailureGetsThePlayerOutBelowTheExitSpeed) {
  struct Case {
    int32_t vel[3];
    uint32_t state;
    int16_t headingOffset;
  };
  // The exit choice follows the car's speed in the first two components only. The third is
  // ignored, as 90000 shows. Up to 14633 the player gets out with heading offset -1. From 14634 to
  // 164636 he stops the car first with offset 0. Above that nothing is asked. For the 3-4-5 case,
  // 32928 × 5 = 164640 lies above the limit.
  const Case cases[] = {
      {{12288, 0, 0}, PlayerTask::TaskGetOut, -1},           // 3 units/s
      {{14633, 0, 90000}, PlayerTask::TaskGetOut, -1},       // height ignored
      {{14634, 0, 0}, PlayerTask::TaskStopVehicle, 0},
      {{0, -40960, 0}, PlayerTask::TaskStopVehicle, 0},      // 10 units/s
      {{164636, 0, 0}, PlayerTask::TaskStopVehicle, 0},
      {{98784, 131712, 0}, PlayerTask::TaskNone, 0},         // 3-4-5: 164,640, too fast
      {{164637, 0, 0}, PlayerTask::TaskNone, 0},
  };
  for (const Case& c : cases) {
    resetGame(TheGame());
    Services().clear();
    Services().answers["HotWiring::start"] = true;
    Game& game = TheGame();
    atTheWheel(game);
    std::copy(c.vel, c.vel + 3, game.vehicles[0].vel);
    std::vector<bool> hookCalls;
    game.hotwireHook = [&hookCalls](bool success) { hookCalls.push_back(success); };
    game.updateHotwire();
    game.hotWiring.finish(false, false);

    // A failure marks the car, keeps it locked, adds no count and tells the hook false.
    EXPECT_EQ(game.vehicles[0].hotwireFailed, 1);
    EXPECT_EQ(game.vehicles[0].locked, 1);
    EXPECT_EQ(game.hotwireCounts[1], 0);
    EXPECT_EQ(hookCalls, std::vector<bool>{false});
    EXPECT_TRUE(game.minigameCam.active);  // the exit takes its view
    EXPECT_EQ(game.task.state, c.state) << c.vel[0] << "," << c.vel[1];
    if (c.state != PlayerTask::TaskNone) {
      EXPECT_EQ(game.task.vehicle, 0);
      EXPECT_EQ(game.task.seat, 0);
      EXPECT_EQ(game.task.headingOffset, c.headingOffset);
    }
  }
}

// Giving up takes the failure path. Here the car is at rest, so the player simply gets out.
TEST_F(Hotwire, GivingUpIsAFailure) {
  Game& game = TheGame();
  atTheWheel(game);
  Services().answers["HotWiring::start"] = true;
  game.updateHotwire();
  game.hotWiring.finish(false, true);
  EXPECT_EQ(game.vehicles[0].hotwireFailed, 1);
  EXPECT_EQ(game.task.state, PlayerTask::TaskGetOut);
}

TEST_F(Hotwire, AResultAfterTheCarIsGone) {
  Game& game = TheGame();
  Services().answers["HotWiring::start"] = true;
  for (const bool success : {true, false}) {
    resetGame(game);
    atTheWheel(game);
    std::vector<bool> hookCalls;
    game.hotwireHook = [&hookCalls](bool s) { hookCalls.push_back(s); };
    game.updateHotwire();
    const ViewState closeUp = minigameView(game);
    // The car and the seat vanish between the start and the result. The hook must still hear the
    // outcome, while no task is asked and no model bit is set.
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player.seated = 0;
    // Nonzero motion on the on-foot camera shows that a success clears it as it takes the
    // close-up's view.
    game.pedCam.vel[1] = 77;
    game.pedCam.shakeAmp = 5;

    game.hotWiring.finish(success, false);
    EXPECT_EQ(hookCalls, std::vector<bool>{success});
    EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
    EXPECT_EQ(std::count(std::begin(game.hotwiredModels), std::end(game.hotwiredModels), 0u), 4);
    if (success) {
      // On foot now: the on-foot camera takes the close-up's view.
      EXPECT_FALSE(game.minigameCam.active);
      const ViewState foot = {{game.pedCam.pos[0], game.pedCam.pos[1], game.pedCam.pos[2]},
                              static_cast<uint16_t>(game.pedCam.yaw),
                              static_cast<uint16_t>(game.pedCam.pitch),
                              game.pedCam.obstruction.blockedTicks};
      expectSameView(foot, closeUp);
      EXPECT_EQ(game.pedCam.vel[1], 0);
      EXPECT_EQ(game.pedCam.shakeAmp, 0);
    } else {
      EXPECT_TRUE(game.minigameCam.active);
    }
  }
}

// The count starts at 14. After two successes it reads 15, not 16, so it stops there. The first
// start already passes 1 as its second argument.
TEST_F(Hotwire, CountsAndPractice) {
  Game& game = TheGame();
  Services().answers["HotWiring::start"] = true;
  game.hotwireCounts[1] = 14;
  for (int attempt = 0; attempt < 2; ++attempt) {
    game.vehicles.clear();
    atTheWheel(game);
    game.updateHotwire();
    game.hotWiring.finish(true, false);
  }
  EXPECT_EQ(game.hotwireCounts[1], 15);
  // The calls are never cleared between the two attempts, so index 0 is the first attempt's start.
  EXPECT_EQ(Services().calls[0], "HotWiring::start(1,1)");  // practised

  // With the tutorial flag set, the same count gives 0 again.
  game.hotwireTutorial = 1;
  game.vehicles.clear();
  atTheWheel(game);
  Services().calls.clear();
  game.updateHotwire();
  EXPECT_EQ(Services().calls[0], "HotWiring::start(1,0)");
}

TEST_F(Hotwire, TheMinigamesCallbacksReachTheSoundAndTheCar) {
  Game& game = TheGame();
  atTheWheel(game);
  Services().answers["HotWiring::start"] = true;
  game.updateHotwire();
  // Both callbacks must be bound by the start, or the calls below would have nothing to reach.
  ASSERT_TRUE(game.hotWiring.sound);
  ASSERT_TRUE(game.hotWiring.timeOut);
  game.hotWiring.sound(7, 100);
  EXPECT_EQ(Services().calls.back(), "Sound::playHud(7,100)");

  game.vehicles[0].engineOn = 1;
  Vehicle other = game.vehicles[0];
  other.id = kCarId + 1;
  game.vehicles.insert(game.vehicles.begin(), other);  // the car moved to index 1
  // The copy at index 0 keeps its engine on while the car at index 1 stops. The time-out finds the
  // car by its id, not by a stored index.
  game.hotWiring.timeOut();
  EXPECT_EQ(game.vehicles[1].engineOn, 0);
  EXPECT_EQ(game.vehicles[0].engineOn, 1);
  game.vehicles.erase(game.vehicles.begin() + 1);
  game.hotWiring.timeOut();  // gone: nothing
  EXPECT_EQ(game.vehicles[0].engineOn, 1);
}

TEST_F(Hotwire, LeavingAViewEndsTheCloseUp) {
  Game& game = TheGame();
  atTheWheel(game);
  game.pedCam.pos[0] = 123;
  game.pedCam.yaw = 456;
  game.pedCam.pitch = -789;
  int pos[3];
  unsigned short yaw = 0, pitch = 0;
  unsigned obstruction = 0;

  // With no close-up, leaving the foot view reports the on-foot camera. Its pitch of -789 comes
  // back as the 16-bit value.
  game.leaveFootView(pos, yaw, pitch);
  EXPECT_EQ(pos[0], 123);
  EXPECT_EQ(yaw, 456);
  EXPECT_EQ(pitch, static_cast<uint16_t>(-789));
  game.leaveCarView(pos, yaw, pitch, obstruction);
  expectSameView({{pos[0], pos[1], pos[2]}, yaw, pitch, obstruction}, carCamView(game));

  // Once a close-up is running, leaving either view reports the close-up's view, not the camera's
  // own, and ends the close-up.
  game.startMinigameCam(0);
  game.minigameCam.position[1] = 999;
  const ViewState closeUp = minigameView(game);
  game.leaveFootView(pos, yaw, pitch);
  EXPECT_EQ(pos[1], 999);
  EXPECT_FALSE(game.minigameCam.active);

  game.startMinigameCam(0);
  game.minigameCam.position[1] = 999;
  // footCamFromCarView hands the running close-up's view to the on-foot camera and ends the
  // close-up.
  game.footCamFromCarView();
  EXPECT_FALSE(game.minigameCam.active);
  const ViewState foot = {{game.pedCam.pos[0], game.pedCam.pos[1], game.pedCam.pos[2]},
                          static_cast<uint16_t>(game.pedCam.yaw),
                          static_cast<uint16_t>(game.pedCam.pitch),
                          game.pedCam.obstruction.blockedTicks};
  expectSameView(foot, closeUp);

  const ViewState car = carCamView(game);
  game.carCam.vel[0] = 5;
  game.restoreCam();  // nothing active: nothing changes
  expectSameView(carCamView(game), car);
  EXPECT_EQ(game.carCam.vel[0], 5);
}

TEST_F(Hotwire, TheFollowPointIsTheSeatWhileSeated) {
  Game& game = TheGame();
  atTheWheel(game);
  game.player.pos[2] = 4096;
  int point[3];
  game.playerFollowPoint(point);
  // While seated, the follow point is the car position plus the seat offset, so the player's own
  // height of 4096 is ignored. On foot, it is the player's position as it stands.
  EXPECT_EQ(std::vector<int>(point, point + 3), (std::vector<int>{100 * 4096 - 2048, 200 * 4096 + 1024, 1228}));
  game.player.seated = 0;
  game.playerFollowPoint(point);
  EXPECT_EQ(std::vector<int>(point, point + 3), (std::vector<int>{100 * 4096, 200 * 4096, 4096}));
}

}  // namespace
