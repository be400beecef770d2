// The tyre effects of a skidding car and a crashing bike, observed through
// the recording doubles of the random streams and the fires: which streams
// are drawn, with which bounds, in which order, and the marks laid.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "effects/skidmarks.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/doubles/service_log.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleskids.h"

namespace {

using testkit::Services;
using Lines = std::vector<std::string>;

Vehicle sample(const testkit::VehicleModelRecord& record, uint32_t id) {
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{record}), infos));
  Vehicle v;
  const int at[3] = {81920, 81920, 0};
  v.init(infos.at(0), 0, at, 0, 0);
  v.id = id;
  return v;
}

// The i-th draw of the gameplay stream after seeding.
unsigned criticalDraw(unsigned seed, const std::vector<unsigned>& bounds) {
  RandInit(seed);
  unsigned r = 0;
  for (unsigned n : bounds) r = Rand32Critical(n);
  return r;
}

// The fires' lines without their arguments.
Lines names(const Lines& calls) {
  Lines out;
  for (const std::string& c : calls) out.push_back(c.rfind("Fires::start", 0) == 0 ? "Fires::start" : c);
  return out;
}

std::set<uint32_t> markKeys() {
  std::set<uint32_t> keys;
  for (const Skidmarks::Mark& m : TheSkidmarks().marks)
    if (m.key != 0) keys.insert(m.key);
  return keys;
}

class VehicleEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Services().clear();
    Services().answers["Random::record"] = true;
    Services().answers["Fires::record"] = true;
    resetMarks();
    Game& game = TheGame();
    game.multiplayer.role = MultiplayerWorld::Off;
    game.tickCount = 0;
  }
  void TearDown() override {
    Services().clear();
    TheGame().vehicles.clear();
    TheGame().multiplayer.role = MultiplayerWorld::Off;
    resetMarks();
  }
  static void resetMarks() {
    TheSkidmarks().setShared(true);
    TheSkidmarks().setShared(false);
  }
};

const Lines kSpark = {"Rand32NonCritical(408)", "Rand32NonCritical(408)", "Rand32NonCritical(164)"};

TEST_F(VehicleEffectsTest, ASkiddingBoostingCarDrawsInTheOrderOfItsWheels) {
  // A seed whose first burnout smoke chance passes and whose second fails.
  unsigned seed = 1;
  while (!(criticalDraw(seed, {20, 20, 5}) > 2 && criticalDraw(seed, {20, 20, 5, 5}) <= 2)) ++seed;

  Game& game = TheGame();
  Vehicle car = sample(testkit::VehicleModelRecord::car(), 10);
  car.playerDriven = 1;
  car.burnoutState = 1;
  car.gearFlags = 0x100;
  car.tyres[1].skidding = car.tyres[1].popped = car.tyres[1].onGround = 1;
  car.tyres[0].skidding = car.tyres[0].popped = 1;  // in the air: the front marks anyway
  game.vehicles = {car};

  const unsigned fireLife = criticalDraw(seed, {20}) + 20;
  Services().calls.clear();
  RandInit(seed);
  Vehicles_AddSkidmarks(game, game.vehicles[0]);
  Lines want = {"Rand32Critical(20)", "Fires::start", "Rand32Critical(20)", "Fires::start",  // left, then right
                "Rand32Critical(5)", "Rand32NonCritical(408)", "Rand32NonCritical(408)",  // right wheel smokes
                "Rand32Critical(5)"};                                                     // left does not
  want.insert(want.end(), kSpark.begin(), kSpark.end());
  want.insert(want.end(), kSpark.begin(), kSpark.end());
  want.insert(want.end(), {"Rand32Critical(3)", "Rand32Critical(3)"});
  want.insert(want.end(), kSpark.begin(), kSpark.end());
  want.insert(want.end(), kSpark.begin(), kSpark.end());
  EXPECT_EQ(names(Services().calls), want);
  EXPECT_EQ(markKeys(), (std::set<uint32_t>{40, 41, 42, 43}));

  // The fires sit at the rear wheels, left (smaller x) first, for 20 + draw ticks.
  Lines fires;
  for (const std::string& c : Services().calls)
    if (c.rfind("Fires::start", 0) == 0) fires.push_back(c);
  ASSERT_EQ(fires.size(), 2u);
  const int lx = std::stoi(fires[0].substr(13)), rx = std::stoi(fires[1].substr(13));
  EXPECT_LT(lx, rx);
  EXPECT_EQ(fires[0].substr(fires[0].rfind(',') + 1),
            std::to_string(fireLife) + ")");
}

TEST_F(VehicleEffectsTest, OtherCarsTakeTheirTurnOnAlternateTicksAndAirborneRearsLayNoMarks) {
  Game& game = TheGame();
  Vehicle car = sample(testkit::VehicleModelRecord::car(), 7);
  car.tyres[1].skidding = 1;  // rear in the air
  car.tyres[1].onGround = 0;
  game.vehicles = {car};

  game.tickCount = 1;  // 7 + 1 is even: nothing at all
  Vehicles_AddSkidmarks(game, game.vehicles[0]);
  EXPECT_TRUE(Services().calls.empty());

  game.tickCount = 2;
  Vehicles_AddSkidmarks(game, game.vehicles[0]);
  EXPECT_EQ(Services().calls, (Lines{"Rand32Critical(3)", "Rand32Critical(3)"})) << "it still smokes";
  EXPECT_TRUE(markKeys().empty());
}

TEST_F(VehicleEffectsTest, ACrashingBikeDrawsForTheDoorsTheWobbleThenItsWheels) {
  Game& game = TheGame();
  Vehicle bike = sample(testkit::VehicleModelRecord::bike(), 5);
  bike.burnoutState = 3;
  bike.gearFlags = 0x100;  // a boosting bike gets no fire of its own for it
  bike.tyres[1].skidding = bike.tyres[1].popped = 1;
  bike.tyres[0].popped = 1;
  bike.health = 50;
  bike.contact = 1;
  bike.vel[1] = 122880;
  game.vehicles = {bike};
  // A seed whose door damage passes its first draw.
  unsigned seed = 1;
  for (;; ++seed) {
    RandInit(seed);
    if (Rand16Critical(16) > 6) break;
  }

  Services().calls.clear();
  RandInit(seed);
  Vehicle& v = game.vehicles[0];
  v.damageDoors(40);
  v.damageWobble();
  Vehicles_AddSkidmarks(game, v);
  Lines want = {"Rand16Critical(16)", "Rand16Critical(100)",  // which opening
                "Rand32Critical(72)",                         // the wobble of a badly hurt bike
                "Rand32Critical(20)", "Fires::start",         // the launch fire
                "Rand32Critical(3)"};                         // rear smoke outside a burnout
  want.insert(want.end(), kSpark.begin(), kSpark.end());       // the rear rim
  want.insert(want.end(), kSpark.begin(), kSpark.end());       // the front rim
  EXPECT_EQ(names(Services().calls), want);
  EXPECT_EQ(markKeys(), (std::set<uint32_t>{20, 22}));

  // The launch fire is a unit above the rear axle.
  const std::string fire = Services().calls[4];
  const int z = std::stoi(fire.substr(fire.find(',', fire.find(',') + 1) + 1));
  EXPECT_EQ(z, v.pos[2] + 1024);
}

TEST_F(VehicleEffectsTest, AVehicleThisGameDoesNotSimulateLaysNoMarksButStillSmokes) {
  Game& game = TheGame();
  game.multiplayer.role = MultiplayerWorld::Client;
  Services().answers["MultiplayerWorld::simulatesVehicle"] = false;
  Vehicle bike = sample(testkit::VehicleModelRecord::bike(), 9);
  bike.tyres[0].skidding = 1;
  game.vehicles = {bike};
  Vehicles_AddSkidmarks(game, game.vehicles[0]);
  EXPECT_EQ(Services().calls, (Lines{"Rand32Critical(3)"}));
  EXPECT_TRUE(markKeys().empty());

  // Not in the list at all: index −1, no marks either.
  Services().answers["MultiplayerWorld::simulatesVehicle"] = true;
  Vehicle stranger = bike;
  stranger.id = 99;
  Vehicles_AddSkidmarks(game, stranger);
  EXPECT_TRUE(markKeys().empty());
}

}  // namespace
