// Touch strokes: regions, their winding sign, and the variables they drive.
#include "story/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A variable that records what it is told.
struct Recorder : StrokeVariable {
  void considerTouchState(int state) override { states.push_back(state); }
  void addChange(float change) override { changes.push_back(change); }
  std::vector<int> states;
  std::vector<float> changes;
};

// A horizontal band from (0, 0) to (100, 0), 10 on each side, 5 before and
// after.
StrokeFatLine band() {
  StrokeFatLine line;
  line.initialise({0, 0}, {100, 0}, 10, 5, 5);
  return line;
}

StrokeWinding ring() {
  StrokeWinding w;
  w.centreX = 100;
  w.centreY = 100;
  w.inner = 10;
  w.outer = 50;
  return w;
}

TEST(StrokeFatLine, PolygonDirectionAndPositionAlongTheSegment) {
  StrokeFatLine line;
  line.initialise({0, 0}, {3, 4}, 2, 1, 3);
  EXPECT_FLOAT_EQ(line.length, 5);
  EXPECT_FLOAT_EQ(line.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(line.direction.y, 0.8f);
  // p = 2 × (u.y, −u.x) = (1.6, −1.2); a + p − 1·u, b + p + 3·u, b − p + 3·u, a − p − 1·u.
  const StrokeVec want[4] = {{1.0f, -2.0f}, {6.4f, 5.2f}, {3.2f, 7.6f}, {-2.2f, 0.4f}};
  ASSERT_EQ(line.polygon.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(line.polygon[size_t(i)].x, want[i].x, 1e-5f) << i;
    EXPECT_NEAR(line.polygon[size_t(i)].y, want[i].y, 1e-5f) << i;
  }
  const struct {
    float t, x, y;
  } cases[] = {{-2, 0, 0}, {0, 0, 0}, {2.5f, 1.5f, 2}, {5, 3, 4}, {9, 3, 4}};
  for (const auto& c : cases) {
    const StrokeVec p = line.position(c.t);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.t;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.t;
  }
}

TEST(StrokeFatLine, AcceptsPointsInsideTheBandAndOnItsEdges) {
  const StrokeFatLine line = band();
  const struct {
    float x, y;
    bool valid;
  } cases[] = {{50, 0, true},  {50, 10, true},  {50, -10, true}, {-5, 0, true},  {105, 3, true},
               {50, 10.5f, false}, {50, -11, false}, {-6, 0, false}, {106, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(line.isValidInput({c.x, c.y}), c.valid) << c.x << "," << c.y;
  EXPECT_TRUE(StrokeFatLine{}.isValidInput({1e6f, -1e6f}));  // no polygon yet
}

TEST(StrokeFatLine, DragAlongMovesTheValueAndDragAcrossDoesNot) {
  StrokeFatLine line = band();
  StrokeValue value{0, 0, 100};
  StrokeVariable variable(&value);
  line.variables[0] = &variable;
  line.update(true, false, 10, 0);
  line.update(true, false, 30, 4);
  EXPECT_FLOAT_EQ(value.value, 20);
  line.update(true, false, 30, -8);  // across
  EXPECT_FLOAT_EQ(value.value, 20);
  line.update(true, false, 20, -8);  // back along
  EXPECT_FLOAT_EQ(value.value, 10);
}

// Quarter turns around the ring's centre, y down: from right (east) to
// below (south) is clockwise on screen.
TEST(StrokeWinding, ClockwiseOnScreenIsPositive) {
  const StrokeWinding w = ring();
  const struct {
    StrokeVec from, to;
    float change;
  } cases[] = {
      {{130, 100}, {100, 130}, kPi / 2},   // east to south: clockwise
      {{100, 130}, {70, 100}, kPi / 2},    // south to west
      {{100, 130}, {130, 100}, -kPi / 2},  // south to east: counter-clockwise
      {{100, 70}, {130, 100}, kPi / 2},    // north to east
      {{130, 100}, {140, 100}, 0},         // outward only
  };
  for (const auto& c : cases)
    EXPECT_NEAR(w.computeDelta(c.to, c.from), c.change, 1e-5f) << c.from.x << "," << c.from.y;
  // Past a quarter turn between two samples the sine folds back.
  EXPECT_NEAR(w.computeDelta({100 - 21.2132f, 100 + 21.2132f}, {130, 100}), kPi / 4, 1e-4f);
}

TEST(StrokeWinding, RingBoundsAndTheCentre) {
  StrokeWinding w = ring();
  EXPECT_TRUE(w.isValidInput({110, 100}));
  EXPECT_TRUE(w.isValidInput({150, 100}));
  EXPECT_FALSE(w.isValidInput({109, 100}));
  EXPECT_FALSE(w.isValidInput({100, 151}));
  // With no inner radius the centre itself is valid; it turns nothing.
  w.inner = 0;
  EXPECT_TRUE(w.isValidInput({100, 100}));
  EXPECT_EQ(w.computeDelta({100, 100}, {130, 100}), 0.0f);
  EXPECT_EQ(w.computeDelta({130, 100}, {100, 100}), 0.0f);
}

TEST(StrokeWinding, OneWayDropsTheWrongTurn) {
  StrokeWinding w = ring();
  StrokeValue value{0, -10, 10};
  StrokeOneWay oneWay(&value, 2);  // negative only
  w.variables[0] = &oneWay;
  w.update(true, false, 130, 100);
  w.update(true, false, 100, 130);  // clockwise: dropped
  EXPECT_FLOAT_EQ(value.value, 0);
  w.update(true, false, 130, 100);  // back counter-clockwise
  EXPECT_NEAR(value.value, -kPi / 2, 1e-5f);
}

TEST(StrokeOneWay, ModesPassOneSign) {
  const struct {
    int mode;
    float in[3];  // -1, 0, +1
    float out[3];
  } cases[] = {{0, {-1, 0, 1}, {0, 0, 1}},  {1, {-1, 0, 1}, {0, 0, 1}}, {2, {-1, 0, 1}, {-1, 0, 0}},
               {3, {-1, 0, 1}, {-1, 0, 0}}, {7, {-1, 0, 1}, {-1, 0, 1}}};
  for (const auto& c : cases) {
    StrokeOneWay v(nullptr, c.mode);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.modifyChange(c.in[i]), c.out[i]) << c.mode << " " << c.in[i];
  }
  // -0.0 passes the modes that take zero of either sign.
  EXPECT_TRUE(std::signbit(StrokeOneWay(nullptr, 3).modifyChange(-0.0f)));
}

TEST(StrokeVariable, ClampsToItsRecordAndToleratesNone) {
  StrokeValue value{5, 0, 10};
  StrokeVariable v(&value);
  v.addChange(7);
  EXPECT_EQ(value.value, 10);
  v.addChange(-30);
  EXPECT_EQ(value.value, 0);
  StrokeVariable none;
  none.addChange(3);  // computed, applied nowhere
}

// The touch states told as a press starts outside, moves in, moves and lets
// go; the stroke resumes inside without a delta for the jump.
TEST(StrokeRegion, RejectedPressResumesInsideWithoutAJump) {
  StrokeFatLine line = band();
  Recorder r;
  line.variables[1] = &r;  // any slot
  line.update(false, true, 0, 0);  // first tick, no press: released is told
  line.update(true, false, 50, 40);  // outside
  EXPECT_EQ(line.state, StrokeRegion::Rejected);
  line.update(true, false, 50, 30);  // still outside: nothing
  line.update(true, false, 50, 0);   // in again
  EXPECT_EQ(line.state, StrokeRegion::Stroking);
  line.update(true, false, 60, 0);
  line.update(false, true, 60, 0);
  EXPECT_EQ(line.state, StrokeRegion::Idle);
  line.update(false, true, 60, 0);  // already released: not told again
  EXPECT_EQ(r.states, (std::vector<int>{0, 2, 1, 0}));
  EXPECT_EQ(r.changes, (std::vector<float>{10}));
}

TEST(StrokeRegion, PressAndReleaseTogetherDoNothingAndOtherStatesAreInert) {
  StrokeFatLine line = band();
  Recorder r;
  line.variables[0] = &r;
  line.touch = StrokeRegion::Released;
  line.update(true, true, 50, 0);
  EXPECT_EQ(line.state, StrokeRegion::Idle);
  line.state = 7;
  line.update(true, false, 50, 0);
  EXPECT_EQ(line.state, 7);
  EXPECT_TRUE(r.states.empty());
  // Leaving the band while stroking rejects the stroke.
  line.state = StrokeRegion::Stroking;
  line.update(true, false, 50, 50);
  EXPECT_EQ(line.state, StrokeRegion::Rejected);
  EXPECT_EQ(r.states, (std::vector<int>{2}));
}

// After the release the momentum keeps adding its last change, 20% less
// each tick, and stops at the record's bound.
TEST(StrokeMomentum, CoastsAfterReleaseAndStopsAtTheBound) {
  StrokeFatLine line = band();
  StrokeValue value{0, 0, 100};
  StrokeMomentum momentum(&value, 0.8f);
  line.variables[0] = &momentum;
  line.update(false, true, 0, 0);
  EXPECT_EQ(momentum.coasting, 1);
  line.update(true, false, 10, 0);
  EXPECT_EQ(momentum.coasting, 0);
  line.update(true, false, 30, 0);
  momentum.update();  // touching: no coasting
  EXPECT_FLOAT_EQ(value.value, 20);
  line.update(false, true, 30, 0);
  momentum.update();
  EXPECT_FLOAT_EQ(value.value, 40);
  EXPECT_FLOAT_EQ(momentum.velocity, 16);
  momentum.update();
  EXPECT_FLOAT_EQ(value.value, 56);
  for (int i = 0; i < 40; ++i) momentum.update();
  EXPECT_FLOAT_EQ(value.value, 100);  // 20 / 0.2 would reach 120
  momentum.considerTouchState(5);     // unknown: kept
  EXPECT_EQ(momentum.coasting, 1);
  momentum.considerTouchState(2);
  EXPECT_EQ(momentum.coasting, 1);
}

}  // namespace
