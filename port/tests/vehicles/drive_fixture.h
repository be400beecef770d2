// Shared set-up of the driving and tyre tests: gear tables that let the
// sample models reach their top speed in top gear, and the sample vehicles
// ready to drive.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"

namespace drivetest {

using testkit::VehicleModelRecord;
using V3 = std::array<int32_t, 3>;

constexpr int32_t U = 4096;

inline V3 v3(const int32_t* p) { return {p[0], p[1], p[2]}; }

// Gear g (1..6) has the factor 1/g and the gear-count factors are 1/n, so
// that top gear of an n-gear box is the model's final drive; reverse is as
// short as first.
inline GameplayTables drivingTables() {
  GameplayTables t;
  constexpr int64_t one = int64_t{1} << 32;
  t.gearFactors = {-one, 0, one, one / 2, one / 3, one / 4, one / 5, one / 6};
  t.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
  return t;
}

class DrivingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_gameplayTables;
    g_gameplayTables = drivingTables();
  }
  void TearDown() override { g_gameplayTables = saved_; }

  // A sample vehicle at `at`, heading 0 (forward +y), engine running.
  static Vehicle make(const VehicleModelRecord& record, V3 at = {0, 0, 0}, short heading = 0) {
    std::vector<VehicleInfo> infos;
    EXPECT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{record}), infos));
    Vehicle v;
    v.init(infos.at(0), 0, at.data(), heading, 0);
    v.engineOn = 1;
    return v;
  }
  static Vehicle saloon(V3 at = {0, 0, 0}, short heading = 0) { return make(VehicleModelRecord::car(), at, heading); }

 private:
  GameplayTables saved_;
};

// One tick of a vehicle as the game runs it: act, then integrate.
inline void tick(Vehicle& v, const Vehicle::Controls& c, Collision* world = nullptr) {
  v.act(c, true, world);
  v.integrate(world);
}

inline Vehicle::Controls controls(int32_t throttle, int32_t steer = 0, uint8_t handbrake = 0) {
  Vehicle::Controls c;
  c.throttle = throttle;
  c.steer = steer;
  c.handbrake = handbrake;
  return c;
}

}  // namespace drivetest
