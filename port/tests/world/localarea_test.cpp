// Frame scheduler phases, the integer view, the chord test and the world
// sectors, each against values worked out by hand from their rules.
#include "world/localarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// One world unit in the fixed-point coordinates these tests use; the chord test's enter and leave
// fractions are likewise out of 4096.
constexpr int32_t kUnit = 4096;

// ---------------------------------------------------------------------------
// Frame scheduler.

// Every bin loaded once except the given phases, which are left empty.
FrameScheduler loadedExcept(std::initializer_list<std::pair<int, int>> freeRuns) {
  FrameScheduler scheduler;
  std::fill(std::begin(scheduler.bins), std::end(scheduler.bins), int8_t{1});
  // Each run is inclusive at both ends, so {10, 13} frees four phases, and every phase not named
  // keeps a load of one.
  for (auto [from, to] : freeRuns)
    for (int phase = from; phase <= to; ++phase) scheduler.bins[phase] = 0;
  return scheduler;
}

TEST(FrameScheduler, LowestBinPicksTheMiddleOfTheLongestFreeRun) {
  struct Case {
    const char* what;
    FrameScheduler scheduler;
    int period;
    int phase;
  };
  FrameScheduler onePeriod64;
  onePeriod64.bins[0] = 1;
  // The expected phases agree with start plus half the run length: the run 30..35 gives 30 + 6 / 2
  // = 33, and the run 60..63 gives 60 + 4 / 2 = 62.
  const Case cases[] = {
      {"empty bins", FrameScheduler{}, 64, 0},
      {"after a period-64 job at 0, period 32", onePeriod64, 32, 16},
      {"after a period-64 job at 0, period 16", onePeriod64, 16, 8},
      {"runs of 4 and 6: the longer run's middle", loadedExcept({{10, 13}, {30, 35}}), 64, 33},
      {"lone least phases score nothing", loadedExcept({{5, 5}, {9, 9}, {40, 40}}), 64, 0},
      {"every other phase free", loadedExcept({{1, 1}, {3, 3}, {61, 61}, {63, 63}}), 64, 0},
      // The scan started inside a run at phase 0, so the run reaching 63
      // keeps its marks instead of scoring its middle.
      {"run into 63 while phase 0 is free", loadedExcept({{0, 0}, {50, 63}}), 64, 50},
      // Phase 0 is loaded: the run ending at 63 collapses as any other.
      {"run ending at 63 with phase 0 loaded", loadedExcept({{2, 2}, {60, 63}}), 64, 62},
  };
  for (const Case& c : cases) EXPECT_EQ(c.scheduler.lowestBin(c.period), c.phase) << c.what;
}

TEST(FrameScheduler, CreateSetTimingAndAdd) {
  FrameScheduler scheduler;
  scheduler.reset();
  FrameScheduler::Schedule a, b;
  // The first schedule on empty bins takes phase 0; the second then lands in the middle of the
  // free run that follows it.
  scheduler.create(a, 64);
  scheduler.create(b, 32);
  EXPECT_EQ(a.phase, 0);
  EXPECT_EQ(b.phase, 16);
  EXPECT_EQ(b.period, 32);
  EXPECT_EQ(scheduler.bins[0], 1);
  EXPECT_EQ(scheduler.bins[16], 1);
  // A period-32 schedule at phase 16 marks every bin 32 apart from it, here 16 and 48 of the 64.
  EXPECT_EQ(scheduler.bins[48], 1);

  // Retimed to the same period, a leaves phase 0: its own mark is gone, and
  // the longest free run is now 17..47.
  scheduler.setTiming(a, 64);
  // By start plus half the run, 17 + 31 / 2 gives phase 32.
  EXPECT_EQ(a.phase, 32);
  EXPECT_EQ(scheduler.bins[0], 0);
  EXPECT_EQ(scheduler.bins[32], 1);

  // Phase 5, period 16: add returns that phase and adds its weight of 2 to every sixteenth bin
  // from it, leaving the bins between at 0.
  FrameScheduler::Schedule c{5, 16};
  EXPECT_EQ(scheduler.add(c, 2), 5);
  for (int bin : {5, 21, 37, 53}) EXPECT_EQ(scheduler.bins[bin], 2) << bin;
  EXPECT_EQ(scheduler.bins[6], 0);
}

// ---------------------------------------------------------------------------
// Camera view.

struct ViewCase {
  uint16_t yaw, pitch;
  int width, height, halfFov;
  // The expected axes are unit vectors scaled by 4096, and the secant and both tangents use the
  // same scale.
  std::array<int16_t, 3> right, up, back;
  int16_t secant, tanHigh, tanWide;
};

TEST(CameraView, SetFillsTheAxesAndTangents) {
  const int32_t origin[3] = {kUnit, 2 * kUnit, 3 * kUnit};
  // With cosine 3547 the secant 16777216 / 3547 ≈ 4729.9 is truncated to 4729; at yaw 0 back
  // points along −y, so the view looks along +y.
  const ViewCase cases[] = {
      // 30 degrees: cosine 3547, secant 16777216 / 3547, tangent 0.5776.
      {0, 0, 640, 480, 5461, {4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}, 4729, 2366, 3154},
      {0x4000, 0, 1920, 1080, 5461, {0, -4096, 0}, {0, 0, 4096}, {-4096, 0, 0}, 4729, 2366, 4205},
      // Yaw 45 degrees, looking 22.5 degrees down.
      {0x2000, 0xF000, 640, 480, 5461, {2896, -2896, 0}, {1107, 1107, 3784}, {-2676, -2676, 1567}, 4729, 2366, 3154},
      // A zero height counts as one.
      {0, 0, 640, 0, 5461, {4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}, 4729, 2366, 0},
  };
  for (const ViewCase& c : cases) {
    CameraView view;
    view.set(origin, c.yaw, c.pitch, c.width, c.height, c.halfFov);
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
    // std::to_array turns the view's plain arrays into std::array, so they compare with == and
    // print on failure.
    EXPECT_EQ(std::to_array(view.right), c.right);
    EXPECT_EQ(std::to_array(view.up), c.up);
    EXPECT_EQ(std::to_array(view.back), c.back);
    EXPECT_EQ(view.secant, c.secant);
    EXPECT_EQ(view.tanHigh, c.tanHigh);
    EXPECT_EQ(view.tanWide, c.tanWide);
    EXPECT_EQ(view.position[2], 3 * kUnit);
    EXPECT_EQ(view.width, c.width);
  }
}

// A quarter turn or more would divide by a zero cosine: the view keeps the
// widest half angle whose cosine is 64.
TEST(CameraView, HalfAngleOfAQuarterTurnOrMoreIsKeptAtCosine64) {
  const int32_t origin[3] = {};
  CameraView quarter, wider;
  quarter.set(origin, 0, 0, 640, 480, 0x4000);
  wider.set(origin, 0, 0, 640, 480, 0x6000);
  // Both requests land on the same clamped angle, so their tangents match.
  EXPECT_EQ(quarter.tanHigh, wider.tanHigh);
  EXPECT_EQ(quarter.tanWide, wider.tanWide);
  // 16777216 / 64 does not fit the 16-bit secant.
  EXPECT_EQ(quarter.secant, 0);
}

TEST(CameraView, CanSee) {
  const int32_t origin[3] = {};
  CameraView view;
  view.set(origin, 0, 0, 640, 480, 5461);  // looking along +y; tanHigh 2366, tanWide 3154
  // Each allowance is the depth times the tangent over 4096: 409600 × 2366 / 4096 = 236600 and
  // 409600 × 3154 / 4096 = 315400.
  constexpr int32_t kDepth = 100 * kUnit;  // allowances: vertical 236600, horizontal 315400
  struct Case {
    const char* what;
    int32_t point[3];
    int32_t radius;
    bool visible;
  };
  // The two radius cases sit on the boundary: 73276 × 4729 / 4096 is just over 84600, the
  // overshoot 400000 − 315400, while 73275 × 4729 / 4096 is just under it.
  const Case cases[] = {
      {"straight ahead, near", {0, kUnit, 0}, 0, true},
      {"straight ahead, far", {0, 100000 * kUnit, 0}, 0, true},
      {"directly behind", {0, -10 * kUnit, 0}, 0, false},
      {"top edge", {0, kDepth, 236600}, 0, true},
      {"just above the top edge", {0, kDepth, 236601}, 0, false},
      // A negative value is measured as -x - 1.
      {"just below the bottom edge", {0, kDepth, -236601}, 0, true},
      {"below the bottom edge", {0, kDepth, -236602}, 0, false},
      {"right edge", {315400, kDepth, 0}, 0, true},
      {"just right of it", {315401, kDepth, 0}, 0, false},
      {"just left of the left edge", {-315401, kDepth, 0}, 0, true},
      {"outside, but the radius reaches in", {400000, kDepth, 0}, 73276, true},
      {"outside, radius one short", {400000, kDepth, 0}, 73275, false},
  };
  for (const Case& c : cases) EXPECT_EQ(view.canSee(c.point, c.radius), c.visible) << c.what;
}

// ---------------------------------------------------------------------------
// Chord test: a circle of 10 units around the origin.

TEST(ChordCircle, SegmentsAgainstACircle) {
  struct Case {
    const char* what;
    int32_t ax, ay, bx, by;
    bool meets;
    int32_t length;
    uint16_t enter, leave;
  };
  const int32_t u = kUnit;
  // Through the middle, the circle is met 10 units into a 40-unit segment, 10 / 40 × 4096 = 1024,
  // and the fixed point lands one below at 1023; segments shorter than one unit never meet, even
  // one starting at the centre, yet their length is still written, 3605 for √(3000² + 2000²) ≈
  // 3605.6.
  const Case cases[] = {
      {"through the middle", -20 * u, 0, 20 * u, 0, true, 40 * u, 1023, 3071},
      {"starts inside", 0, 0, 20 * u, 0, true, 20 * u, 0, 2047},
      {"ends inside", -20 * u, 0, 0, 0, true, 20 * u, 2047, 4096},
      {"wholly inside", -2 * u, 0, 2 * u, 0, true, 4 * u, 0, 4096},
      {"passes beside", -20 * u, 15 * u, 20 * u, 15 * u, false, 40 * u, 0, 0},
      {"stops short of it", -40 * u, 0, -20 * u, 0, false, 20 * u, 0, 0},
      {"starts beyond it", 20 * u, 0, 40 * u, 0, false, 20 * u, 0, 0},
      {"shorter than a unit", 0, 0, 3000, 2000, false, 3605, 0, 0},
      {"a unit less one", 0, 0, 4095, 0, false, 4095, 0, 0},
  };
  const int32_t centre[3] = {0, 0, 99 * u};  // height is ignored
  for (const Case& c : cases) {
    // The ends' heights differ by ten units, yet every expected length is the one measured on x
    // and y alone.
    const int32_t a[3] = {c.ax, c.ay, 5 * u};
    const int32_t b[3] = {c.bx, c.by, -5 * u};
    uint16_t enter = 0, leave = 0;
    // Starting at −1 shows that the length is written even when the segment misses.
    int32_t length = -1;
    EXPECT_EQ(ChordCircle(a, b, centre, 10 * u, enter, leave, length), c.meets) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
    // Enter and leave are checked only on a meet, since the misses give no expected fractions.
    if (c.meets) {
      EXPECT_EQ(enter, c.enter) << c.what;
      EXPECT_EQ(leave, c.leave) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// World sectors.

int32_t units(int v) { return v * kUnit; }

TEST(WorldSectors, SectorOfClampsToTheGrid) {
  struct Case {
    int32_t px, py;
    int x, y;
  };
  // Sectors are 50 units wide with (70, 50) at the origin: −3450 units is 69 sectors west, column
  // 1, one unit further is column 0, and −3549 reaches −1 before clamping to 0; the grid ends at
  // column 139 and row 99.
  const Case cases[] = {
      {units(-3600), units(-2600), 0, 0},  {units(4000), units(2600), 139, 99},
      {units(-3451), units(-2451), 0, 0},  {units(-3450), units(-2450), 1, 1},
      {units(-3549), 0, 0, 50},            {-1, -1, 69, 49},  // just below 0 rounds down a whole unit
      {0, 0, 70, 50},                      {units(3450), units(2450), 139, 99},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    // sectorOf writes both coordinates and returns the row.
    EXPECT_EQ(WorldSectors::sectorOf(c.px, c.py, x, y), c.y);
    EXPECT_EQ(x, c.x) << c.px;
    EXPECT_EQ(y, c.y) << c.py;
  }

  const int32_t centre[3] = {0, 0, 0};
  // inBox passes a point 80 units off the centre, at the edge of the 80-unit half-width, and fails
  // one at 100.
  EXPECT_TRUE(WorldSectors::inBox(centre, units(80), 0, 0));
  EXPECT_TRUE(WorldSectors::inBox(centre, units(80), units(80), units(-80)));
  EXPECT_FALSE(WorldSectors::inBox(centre, units(80), units(100), 0));
}

class Sectors : public ::testing::Test {
 protected:
  void SetUp() override { sectors->reset(); }
  // The counts are keyed x × 100 + y, the same key that hold and the sector lists use, so 7050 is
  // sector (70, 50).
  int held(int x, int y) const { return sectors->held[x * 100 + y]; }
  std::unique_ptr<WorldSectors> sectors = std::make_unique<WorldSectors>();
};

TEST_F(Sectors, LoadedOutsideTheGridIsFalse) {
  // A block of radius 1 around (0, 0) would be 3 × 3, but only columns 0..1 and rows 0..1 lie on
  // the grid.
  sectors->area(0, 0, 1);  // clipped to four sectors
  EXPECT_EQ(sectors->loadedList.size(), 4u);
  EXPECT_TRUE(sectors->isLoaded(0, 0));
  EXPECT_TRUE(sectors->isLoaded(1, 1));
  EXPECT_FALSE(sectors->isLoaded(140, 0));
  EXPECT_FALSE(sectors->isLoaded(-1, 5));
  EXPECT_FALSE(sectors->isLoaded(0, 100));
  // That point clamps to sector (0, 0), so it reads as loaded.
  EXPECT_TRUE(sectors->loadedAt(units(-4000), units(-3000)));
}

TEST_F(Sectors, HoldMovesAndCollectUnloadsInOrder) {
  EXPECT_EQ(sectors->hold(0, 0), 7050);
  EXPECT_EQ(sectors->hold(units(10), units(10)), 7050);  // same sector: nothing changes
  EXPECT_EQ(held(70, 50), 1);

  // 60 units east is column 71: the count moves from (70, 50) to (71, 50), but unloading waits for
  // collect.
  EXPECT_EQ(sectors->hold(units(60), 0), 7150);
  EXPECT_EQ(held(70, 50), 0);
  EXPECT_TRUE(sectors->isLoaded(70, 50));  // until collected
  sectors->load(100);
  sectors->load(7150);  // already loaded: not listed twice
  sectors->hold(units(110), 0);
  // The list keeps the order in which sectors were first loaded.
  EXPECT_EQ(sectors->loadedList, (std::vector<uint16_t>{7050, 7150, 100, 7250}));

  // load alone holds nothing, so this count keeps sector 100 through collect, while 7050 and 7150,
  // no longer held, are unloaded.
  sectors->held[100] = 2;
  sectors->collect();
  EXPECT_EQ(sectors->loadedList, (std::vector<uint16_t>{100, 7250}));
  EXPECT_FALSE(sectors->isLoaded(70, 50));
  EXPECT_FALSE(sectors->loaded[7150]);
  EXPECT_TRUE(sectors->isLoaded(1, 0));
}

TEST_F(Sectors, CriticalAreaFollowsWhereTheCameraLooks) {
  const int32_t focus[3] = {0, units(20), 0};  // sector (70, 50)
  CameraView view;

  // Straight down from 10 units above: the block around the focus.
  const int32_t above[3] = {focus[0], focus[1], units(10)};
  view.set(above, 0, 0xC000, 640, 480, 5461);
  // Back points straight up, so the view looks straight down and meets the ground at the focus.
  ASSERT_EQ(view.back[2], 4096);
  sectors->updateCriticalArea(focus, view);
  // critical packs the sector as x << 8 | y, unlike the x × 100 + y keys of the held counts.
  EXPECT_EQ(sectors->critical, (70 << 8) | 50);
  for (int x = 69; x <= 71; ++x)
    for (int y = 49; y <= 51; ++y) EXPECT_EQ(held(x, y), 1) << x << "," << y;
  EXPECT_EQ(sectors->loadedList.size(), 9u);

  // Level: nothing moves.
  const int32_t behind[3] = {0, units(10), units(5)};
  view.set(behind, 0, 0, 640, 480, 5461);
  // Looking level, the view never meets the ground, so the critical sector and its block stay put.
  sectors->updateCriticalArea(focus, view);
  EXPECT_EQ(sectors->critical, (70 << 8) | 50);

  // Almost level, looking along +y: the ground point is far ahead and is
  // kept 32 units from the focus, in row (52 + 2500) / 50 = 51.
  view.set(behind, 0, 0xFF00, 640, 480, 5461);
  sectors->updateCriticalArea(focus, view);
  EXPECT_EQ(sectors->critical, (70 << 8) | 51);
  // The held block follows to rows 50..52, releasing row 49.
  EXPECT_EQ(held(70, 49), 0);
  EXPECT_EQ(held(70, 50), 1);
  EXPECT_EQ(held(70, 52), 1);
  EXPECT_TRUE(sectors->isLoaded(70, 49));  // until collected
  sectors->collect();
  EXPECT_FALSE(sectors->isLoaded(70, 49));
  EXPECT_EQ(sectors->loadedList.size(), 9u);
}

TEST_F(Sectors, SectorZeroNeverBecomesCritical) {
  // This focus falls in sector (0, 0), whose packed value is 0, and the expected result is that
  // nothing is held or loaded.
  const int32_t focus[3] = {units(-3490), units(-2490), 0};
  const int32_t above[3] = {focus[0], focus[1], units(10)};
  CameraView view;
  view.set(above, 0, 0xC000, 640, 480, 5461);
  sectors->updateCriticalArea(focus, view);
  EXPECT_EQ(sectors->critical, 0);
  EXPECT_TRUE(sectors->loadedList.empty());
}

TEST_F(Sectors, AdditionalAreas) {
  using Points = std::vector<std::array<int32_t, 3>>;
  const std::array<int32_t, 3> a{units(500), 0, 0};      // sector (80, 50)
  const std::array<int32_t, 3> a2{units(510), units(10), 0};  // the same sector
  const std::array<int32_t, 3> b{units(-500), 0, 0};     // sector (60, 50)

  // a and a2 share one sector, so it is listed once and held once.
  sectors->setAdditionalAreas(Points{a, a2});
  EXPECT_EQ(sectors->additional, (std::vector<uint16_t>{8050}));
  EXPECT_EQ(held(80, 50), 1);
  sectors->setAdditionalAreas(Points{a2});
  EXPECT_EQ(held(80, 50), 1);
  // Each point holds the block around its sector, so the neighbour (81, 51) is held too.
  EXPECT_EQ(held(81, 51), 1);

  sectors->setAdditionalAreas(Points{b, a});
  // The list follows the order of the points given.
  EXPECT_EQ(sectors->additional, (std::vector<uint16_t>{6050, 8050}));
  EXPECT_EQ(held(60, 50), 1);
  EXPECT_EQ(held(80, 50), 1);

  sectors->setAdditionalAreas(Points{b});
  // Dropping a point releases its whole block, though those sectors stay loaded until collect.
  EXPECT_EQ(held(80, 50), 0);
  EXPECT_EQ(held(79, 49), 0);
  EXPECT_EQ(held(60, 50), 1);
  EXPECT_TRUE(sectors->isLoaded(80, 50));
  sectors->setAdditionalAreas({});
  // With no additional areas left, every block is released, so collect empties the list.
  sectors->collect();
  EXPECT_TRUE(sectors->loadedList.empty());
}

}  // namespace
