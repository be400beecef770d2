// Scripted manoeuvres: stop holding the heading, handbrake turn, reversing
// with full lock, and the frame budget of the others.
#include <gtest/gtest.h>

#include "population/directcontrol.h"

namespace {

constexpr int32_t kUnit = 4096;

// A vehicle at `x` units along +x, heading 0, rolling along +y at `speed`.
Vehicle rolling(int32_t speed, uint32_t id = 1, int32_t x = 0) {
  Vehicle v;
  v.id = id;
  const int at[3] = {x * kUnit, 0, 0};
  v.placeUpright(at, 0);
  v.vel[1] = speed;
  return v;
}

// An order whose vehicle has turned by exactly `turn` since it was made.
DirectVehicleControl turned(int action, uint32_t frames, const Vehicle& v, int turn) {
  DirectVehicleControl c(action, frames, v);
  c.startHeading = int16_t(v.heading() - turn);
  return c;
}

TEST(DirectControl, StopBrakesHarderWithDistanceAndSteersBackToItsHeading) {
  struct Case {
    int32_t speed, movedUnits, turn;
    int32_t throttle, steer;
    bool done;
  } cases[] = {
      {0, 0, 0, 0, 0, true},                     // at rest: done at once, no throttle
      {409, 0, 0, -4096, 0, false},              // still rolling just above 0.1 units/s
      {408, 0, 0, -4096, 0, true},               // at 0.1 units/s: done
      {8 * kUnit, 10, 0, -40960, 0, false},      // 10 units from the start: q clamped to 4096
      {8 * kUnit, 1, 0, -4096 - 9 * 819, 0, false},  // 1 unit: q = 819
      {8 * kUnit, 0, 910, -4096, -2048, false},  // 5 degrees off: half lock back
      {8 * kUnit, 0, -3640, -4096, 4096, false}, // 20 degrees off: full lock, clamped
  };
  for (const Case& k : cases) {
    Vehicle start = rolling(k.speed);
    DirectVehicleControl order = turned(DirectVehicleControl::Stop, 0, start, k.turn);
    Vehicle v = rolling(k.speed, 1, k.movedUnits);
    Vehicle::Controls c;
    EXPECT_EQ(order.process(v, 0, c), k.done) << k.speed << " " << k.movedUnits;
    EXPECT_EQ(c.throttle, k.throttle) << k.speed << " " << k.movedUnits;
    EXPECT_EQ(c.steer, k.steer) << k.turn;
    EXPECT_EQ(c.directSteer, 1);
    EXPECT_EQ(c.gearHold, 1);
    EXPECT_EQ(c.spinTurn, 1);
    EXPECT_EQ(c.handbrake, 0);
    EXPECT_EQ(order.frames, 0u);  // the budget is neither used nor counted
  }
}

TEST(DirectControl, ReverseTurnSteersAgainstTheTurnEveryEighthTick) {
  Vehicle v = rolling(4 * kUnit, 7);
  DirectVehicleControl order = turned(DirectVehicleControl::ReverseTurn, 120, v, 100);
  for (unsigned tick = 0; tick < 24; ++tick) {
    Vehicle::Controls c;
    EXPECT_FALSE(order.process(v, tick, c));
    EXPECT_EQ(c.throttle, -6144);
    // id 7 steers on ticks 0, 8, 16: (1820 + 100) / 1820 of full lock, clamped.
    EXPECT_EQ(c.steer, tick % 8 == 0 ? -4096 : 0) << tick;
  }
  DirectVehicleControl left = turned(DirectVehicleControl::ReverseTurn, 120, v, -2000);
  Vehicle::Controls c;
  left.process(v, 0, c);
  EXPECT_EQ(c.steer, 4096);
  v.vel[1] = -408;
  EXPECT_TRUE(order.process(v, 1, c));
  EXPECT_EQ(order.frames, 120u);
}

TEST(DirectControl, HandbrakeTurnThenCounterSteerWithinItsBudget) {
  // Below 5 units/s it ends at once.
  {
    Vehicle v = rolling(20479);
    DirectVehicleControl order(DirectVehicleControl::HandbrakeTurn, 120, v);
    Vehicle::Controls c;
    EXPECT_TRUE(order.process(v, 0, c));
    EXPECT_EQ(c.throttle, 0);
    EXPECT_EQ(order.turnLimit, 0x4000);
  }
  // Turning: full throttle, full left lock and the handbrake.
  Vehicle v = rolling(10 * kUnit);
  DirectVehicleControl order = turned(DirectVehicleControl::HandbrakeTurn, 120, v, 1000);
  Vehicle::Controls c;
  EXPECT_FALSE(order.process(v, 0, c));
  EXPECT_EQ(c.throttle, 4096);
  EXPECT_EQ(c.steer, -4096);
  EXPECT_EQ(c.handbrake, 1);
  EXPECT_EQ(order.frames, 119u);
  // Past three quarters of a quarter turn: counter-steer for four ticks.
  order.startHeading = int16_t(v.heading() - 0x3100);
  int counterSteered = 0;
  bool done = false;
  while (!done && counterSteered < 10) {
    c = {};
    done = order.process(v, 0, c);
    EXPECT_EQ(c.steer, 4096);
    EXPECT_EQ(c.handbrake, 0);
    ++counterSteered;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(counterSteered, 5);  // the first sets the counter, four count it down
  // Beyond the quarter turn it is done.
  order.startHeading = int16_t(v.heading() - 0x4100);
  EXPECT_TRUE(order.process(v, 0, c));

  // The budget ends it on its 120th call at the latest.
  DirectVehicleControl budget = turned(DirectVehicleControl::HandbrakeTurn, 120, v, 0);
  int calls = 1;
  while (!budget.process(v, 0, c)) ++calls;
  EXPECT_EQ(calls, 120);
}

TEST(DirectControl, OtherActionsOnlySetDirectSteerAndEndWithTheBudget) {
  Vehicle v = rolling(10 * kUnit);
  DirectVehicleControl once(3, 1, v);
  Vehicle::Controls c;
  EXPECT_TRUE(once.process(v, 0, c));
  EXPECT_EQ(c.directSteer, 1);
  EXPECT_EQ(c.throttle, 0);
  EXPECT_EQ(once.frames, 0u);
  EXPECT_TRUE(once.process(v, 0, c));  // a spent budget stays at 0
  EXPECT_EQ(once.frames, 0u);
  DirectVehicleControl three(0, 3, v);
  EXPECT_FALSE(three.process(v, 0, c));
  EXPECT_FALSE(three.process(v, 0, c));
  EXPECT_TRUE(three.process(v, 0, c));
}

}  // namespace
