// The developer overlay's lines built from a game set up by hand.
#include "hud/devoverlay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/game.h"

namespace {

// Keeps only the text of each line, so the assertions compare strings and ignore colours.
std::vector<std::string> texts(const std::vector<DevOverlayLine>& lines) {
  std::vector<std::string> out;
  for (const DevOverlayLine& line : lines) out.push_back(line.text);
  return out;
}

class DevOverlay : public ::testing::Test {
 protected:
  // TheGame() is one shared object, so every field the overlay reads is reset here; otherwise
  // values left by one test would change another test's lines.
  void SetUp() override {
    Game& game = TheGame();
    game.vehicles.clear();
    game.vehicleInfos.clear();
    game.playerVehicle = -1;
    game.player = Player{};
    game.peds.peds.clear();
    game.peds.cap = 0;
    game.freeCamOn = false;
    game.clockRunning = true;
    game.world.cycle.time = 0;
    game.weather.forcedKind = Weather::kNoForce;
  }
  // Resetting again on the way out leaves the shared game clean for suites that run later.
  void TearDown() override { SetUp(); }

  // The player in a vehicle of model `model` with the given health.
  static Vehicle& drive(int model, int health, bool wrecked) {
    Game& game = TheGame();
    game.vehicles.emplace_back();
    Vehicle& car = game.vehicles.back();
    car.model = model;
    car.health = static_cast<uint8_t>(health);
    car.dead = wrecked;
    // Index 0 is only the new car when vehicles was empty beforehand, which is why the vehicle
    // test clears the list before each call.
    game.playerVehicle = 0;
    return car;
  }
  static void addModel(const char* name) {
    VehicleInfo info{};
    // VehicleInfo{} starts zeroed, and strncpy pads shorter names with zeros, so they end in a
    // terminator.
    std::strncpy(info.nameBytes, name, sizeof info.nameBytes);
    TheGame().vehicleInfos.push_back(info);
  }
};

TEST_F(DevOverlay, LeftPanelOnFootShowsClockHeadingAndCamera) {
  Game& game = TheGame();
  // 0xC800 is 51200, which is 12.5 × 4096, and the overlay prints it as 12:30.
  game.world.cycle.time = 0x0000C800;  // 12.5 hours
  game.clockRunning = false;
  // Forcing kind 3 adds "(forced)", and the line then names rain.
  game.weather.forcedKind = 3;
  game.player.facing[0] = -4096;  // facing -x: a quarter turn clockwise back
  game.player.facing[1] = 0;
  const std::vector<DevOverlayLine> left = DevOverlay_LeftPanel(game);
  const std::vector<std::string> lines = texts(left);
  // The eleven lines include the headers at 0, 3 and 7.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "PERFORMANCE");
  EXPECT_EQ(left[0].colour, 0xF2C230FFu);
  EXPECT_EQ(left[1].colour, 0xE6E8EEFFu);
  EXPECT_EQ(lines[3], "POSITION");
  EXPECT_NE(lines[5].find("heading -90"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[7], "WORLD");
  EXPECT_EQ(lines[8].rfind("time 12:30 (frozen)   weather ", 0), 0u) << lines[8];
  EXPECT_NE(lines[8].find(" (forced)   rain "), std::string::npos) << lines[8];
  EXPECT_EQ(lines[9], "camera on foot");
  EXPECT_EQ(lines[10], "ped cam blocked 0 frames");

  struct CameraCase {
    bool freeCam, dead;
    const char* want;
  };
  // A free camera takes precedence over the death camera when both apply.
  for (const CameraCase& c : {CameraCase{true, true, "camera free (mod)"}, CameraCase{false, true, "camera death"}}) {
    game.freeCamOn = c.freeCam;
    game.player.dead = c.dead;
    EXPECT_EQ(texts(DevOverlay_LeftPanel(game))[9], c.want);
  }
}

TEST_F(DevOverlay, RightPanelOnFootHasNoRadioAndCountsPeds) {
  Game& game = TheGame();
  game.peds.cap = 12;
  const std::vector<std::string> empty = texts(DevOverlay_RightPanel(game));
  EXPECT_EQ(empty[0], "PLAYER");
  EXPECT_EQ(empty[2], "on ground");
  EXPECT_EQ(empty[4], "peds 0 / 12   down 0   evading 0");
  for (const std::string& line : empty) EXPECT_EQ(line.find("radio"), std::string::npos);

  game.player.onGround = 0;
  game.player.dead = 1;
  game.peds.peds.resize(3);
  // This ped is counted as down and dropped from the live count, which gives 2 of 3; the evading
  // total is 2 + 5 = 7.
  game.peds.peds[0].deathTicks = 0;  // just went down
  game.peds.peds[1].evaded = 2;
  game.peds.peds[2].evaded = 5;
  const std::vector<std::string> lines = texts(DevOverlay_RightPanel(game));
  EXPECT_EQ(lines[2], "in the air   dead");
  EXPECT_EQ(lines[4], "peds 2 / 12   down 1   evading 7");
  EXPECT_EQ(lines.size(), 10u);
}

TEST_F(DevOverlay, VehicleNameAndHealthSuffix) {
  addModel("taxi.vehicle");
  addModel(".vehicle");
  addModel("bus");
  struct Case {
    int model, health;
    bool wrecked;
    const char* name;
    const char* health_line;
  };
  // A ".vehicle" suffix is dropped unless nothing would remain, and model 3 has no entry, so it
  // shows "?". Health 30 and below reads as burning, while 31 does not. A dead car reads as
  // wrecked whatever its health.
  const Case cases[] = {
      {0, 31, false, "taxi  (#0, palette 0)", "health 31"},
      {1, 30, false, ".vehicle  (#1, palette 0)", "health 30  (burning)"},
      {2, 200, true, "bus  (#2, palette 0)", "health 200  (wrecked)"},
      {3, 0, false, "?  (#3, palette 0)", "health 0  (burning)"},
  };
  for (const Case& c : cases) {
    TheGame().vehicles.clear();
    Vehicle& car = drive(c.model, c.health, c.wrecked);
    // 10 units a second × 3.6 gives the 36 km/h expected below.
    car.vel[0] = 10 * 4096;  // 10 units a second
    const std::vector<std::string> lines = texts(DevOverlay_RightPanel(TheGame()));
    EXPECT_EQ(lines[0], "VEHICLE");
    EXPECT_EQ(lines[1], c.name);
    EXPECT_EQ(lines[2], "36 km/h   gear 0");
    EXPECT_EQ(lines[4], c.health_line);
    EXPECT_EQ(lines[5].rfind("radio ", 0), 0u);
  }
  // The last case's car is still the player's vehicle, so the left panel reports the car camera.
  const std::vector<std::string> left = texts(DevOverlay_LeftPanel(TheGame()));
  EXPECT_EQ(left[9], "camera car");
  EXPECT_EQ(left[10], "car cam blocked 0 frames");
}

}  // namespace
