/*
 * Tests the trail pool: up to twelve trails handed out to emitter owners, set-up that turns a
 * direction into a width angle, an eleven-point ring per trail, points refused by unset or stopped
 * trails, and processing that sinks falling points and fades stopped trails. It also covers
 * rebasing and the triangle strip drawn from the newest point. Points are kept in eighths relative
 * to an origin stored as the world origin shifted right by three, so a world position is 8 ×
 * (origin + point).
 */
#include "effects/trails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/particles.h"
#include "vertex_recording.h"

namespace {

const int kZero[3] = {0, 0, 0};
// A unit direction along x in 4096ths; init turns it into the angle 16384.
const int kAlongX[3] = {4096, 0, 0};

// A trail set up as explosion debris does it.
void initDebrisTrail(Trails& trails, int index, const int* origin, uint16_t colour = 0x1F) {
  // From the argument order the strip and set-up tests use, a debris trail has width 1228, taper
  // on, falling off, a draw count of 12 and additive off.
  trails.init(index, origin, kAlongX, colour, 1228, true, true, false, 1, 12, false);
}

void addOffset(Trails& trails, int index, const int* origin, int x, int y, int z) {
  // Offsets are scaled by 8 so each one is stored as given; every origin these tests use is a
  // multiple of 8.
  const int pos[3] = {origin[0] + 8 * x, origin[1] + 8 * y, origin[2] + 8 * z};
  trails.addPoint(index, pos);
}

TEST(Trails, TwelveTrailsThenNoneAndMinusOneIsIgnored) {
  Trails trails;
  const Emitter owner(kZero, 1, 0x4000, 1, true);
  // Slots come out in index order, 0 to 11, then -1 once all twelve are owned.
  for (int i = 0; i < Trails::kTrails; ++i) EXPECT_EQ(trails.getFree(&owner), i);
  EXPECT_EQ(trails.getFree(&owner), -1);

  const int origin[3] = {0x10000, 0x10000, 0};
  for (int i = 0; i < Trails::kTrails; ++i) initDebrisTrail(trails, i, origin);
  // The byte copy lets memcmp show that calls with -1, 12 or 1000 change nothing at all.
  Trails before = trails;
  for (int bad : {-1, 12, 1000}) {
    trails.init(bad, kZero, kAlongX, 0, 1, false, false, false, 0, 1, false);
    trails.addPoint(bad, origin);
    trails.release(bad);
    trails.clear(bad);
    trails.stop(bad);
  }
  EXPECT_EQ(std::memcmp(&before, &trails, sizeof trails), 0);

  trails.release(3);
  EXPECT_EQ(trails.getFree(&owner), 3);
}

TEST(Trails, InitTurnsTheDirectionIntoTheWidthAngle) {
  struct Case {
    int dir[3];
    int16_t angle;
  };
  // (4096, 0) is a quarter turn, 16384, and (4096, 4096) is half of that; a straight -y gives a
  // half turn of 32768, which does not fit an int16_t.
  const Case cases[] = {
      {{4096, 0, 0}, 16384},  {{0, 4096, 0}, 0},       {{-4096, 0, 0}, -16384},
      {{4096, 4096, 0}, 8192}, {{1000, 3000, 0}, 3355},
      {{0, -4096, 0}, -32767},  // a half turn comes out as 32768 and is clamped first
  };
  Trails trails;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dir[0]) + ", " + std::to_string(c.dir[1]));
    const int origin[3] = {-9, 17, 80};
    trails.init(5, origin, c.dir, 0x1234, 900, true, false, true, 7, 9, true);
    const Trails::Trail& t = trails.trails[5];
    EXPECT_EQ(t.angle, c.angle);
    // The origin is shifted right by three, which floors: -9 gives -2, 17 gives 2, 80 gives 10.
    EXPECT_EQ(t.origin[0], -2);
    EXPECT_EQ(t.origin[1], 2);
    EXPECT_EQ(t.origin[2], 10);
    EXPECT_EQ(t.width, 900);
    EXPECT_EQ(t.colour, 0x1234);
    // A trail starts at alpha 30, the level the fade test runs down from.
    EXPECT_EQ(t.alpha, 30);
    EXPECT_EQ(t.taper, 0);
    EXPECT_EQ(t.falling, 1);
    EXPECT_EQ(t.drawCount, 9);
    EXPECT_EQ(t.additive, 1);
  }
}

TEST(Trails, RingKeepsElevenPointsAndDropsTheOldest) {
  Trails trails;
  const int origin[3] = {0x8000, -0x8000, 0x800};
  initDebrisTrail(trails, 0, origin);
  const Trails::Trail& t = trails.trails[0];
  for (int k = 0; k < 11; ++k) addOffset(trails, 0, origin, k, -k, 2 * k);
  // head is the next slot to write and tail the oldest point, so eleven points fill slots 0 to 10
  // with tail still 0.
  EXPECT_EQ(t.head, 11);
  EXPECT_EQ(t.tail, 0);
  EXPECT_EQ(t.points[10][0], 10);
  EXPECT_EQ(t.points[10][1], -10);
  EXPECT_EQ(t.points[10][2], 20);

  // The twelfth point wraps head to 0 and pushes tail to 1, so the ring never holds more than
  // eleven points.
  addOffset(trails, 0, origin, 11, 0, 0);
  EXPECT_EQ(t.head, 0);
  EXPECT_EQ(t.tail, 1);  // point 0 is gone
  addOffset(trails, 0, origin, 12, 0, 0);
  EXPECT_EQ(t.head, 1);
  EXPECT_EQ(t.tail, 2);
  EXPECT_EQ(t.points[0][0], 12);
}

TEST(Trails, PointsAreRefusedByStoppedAndUnsetTrails) {
  Trails trails;
  const int origin[3] = {0x8000, 0, 0};
  addOffset(trails, 0, kZero, 1, 1, 1);  // never set up
  // A slot that was never set up takes no point: head stays 0.
  EXPECT_EQ(trails.trails[0].head, 0);

  initDebrisTrail(trails, 1, origin);
  addOffset(trails, 1, origin, 1, 1, 1);
  trails.stop(1);
  addOffset(trails, 1, origin, 2, 2, 2);
  EXPECT_EQ(trails.trails[1].head, 1);

  trails.release(1);  // a released trail keeps no points and takes none
  EXPECT_EQ(trails.trails[1].head, 0);
  EXPECT_EQ(trails.trails[1].origin[0], 0);
}

TEST(Trails, ForgetFreesOnlyThatOwnersTrails) {
  Trails trails;
  const Emitter a(kZero, 1, 0x4000, 1, true), b(kZero, 1, 0x4000, 1, true);
  trails.getFree(&a);
  trails.getFree(&b);
  trails.getFree(&a);
  // forget clears only slots 0 and 2, the two that a owns; b keeps slot 1.
  trails.forget(&a);
  EXPECT_EQ(trails.owners[0], nullptr);
  EXPECT_EQ(trails.owners[1], &b);
  EXPECT_EQ(trails.owners[2], nullptr);
}

// Points 0..3 from oldest to newest; the walk starts at the newest and
// stops at a point at 203 or below, or at the point after the tail.
TEST(Trails, FallingPointsSinkAndSpread) {
  Trails trails;
  const Emitter owner(kZero, 1, 0x4000, 1, true);
  const int origin[3] = {0x10000, 0x10000, 0x10000};
  const int index = trails.getFree(&owner);
  trails.init(index, origin, kAlongX, 0, 1228, false, false, true, 0, 12, false);
  // One process step should move the newest point (64, 0, 204) to (65, 0, 3) and the next one
  // (640, -640, 1000) to (650, -650, 811): a sixty-fourth is added to each coordinate, then 204 is
  // taken off z.
  addOffset(trails, index, origin, 0, 0, 1000);
  addOffset(trails, index, origin, 640, -640, 150);
  addOffset(trails, index, origin, 640, -640, 1000);
  addOffset(trails, index, origin, 64, 0, 204);
  trails.process();
  const auto& p = trails.trails[index].points;
  EXPECT_EQ(p[3][0], 65);
  EXPECT_EQ(p[3][2], 3);  // 204 + 3 - 204
  EXPECT_EQ(p[2][0], 650);
  EXPECT_EQ(p[2][1], -650);
  EXPECT_EQ(p[2][2], 811);  // 1000 + 15 - 204
  EXPECT_EQ(p[1][2], 150);  // at or below 203: the walk stops
  EXPECT_EQ(p[0][2], 1000);
  EXPECT_EQ(trails.trails[index].alpha, 30);

  // High points all the way: the tail's point stays where it is.
  Trails high;
  const int at = high.getFree(&owner);
  high.init(at, origin, kAlongX, 0, 1228, false, false, true, 0, 12, false);
  // With every point above 203, the walk runs down to the point after the tail; points 1 and 2
  // sink to 811 and the tail's point stays at 1000.
  for (int k = 0; k < 3; ++k) addOffset(high, at, origin, 0, 0, 1000);
  high.process();
  EXPECT_EQ(high.trails[at].points[2][2], 811);
  EXPECT_EQ(high.trails[at].points[1][2], 811);
  EXPECT_EQ(high.trails[at].points[0][2], 1000);

  // Two points are nothing to show: no sinking.
  Trails two;
  const int pair = two.getFree(&owner);
  two.init(pair, origin, kAlongX, 0, 1228, false, false, true, 0, 12, false);
  for (int k = 0; k < 2; ++k) addOffset(two, pair, origin, 0, 0, 1000);
  two.process();
  EXPECT_EQ(two.trails[pair].points[1][2], 1000);
}

TEST(Trails, StoppedTrailRunsItsAlphaDown) {
  Trails trails;
  const Emitter owner(kZero, 1, 0x4000, 1, true);
  const int origin[3] = {0x10000, 0, 0};
  const int index = trails.getFree(&owner);
  initDebrisTrail(trails, index, origin);
  for (int k = 0; k < 3; ++k) addOffset(trails, index, origin, k, 0, 0);
  trails.stop(index);
  // Forty process steps after stop take alpha from 30 down to 1.
  for (int step = 0; step < 40; ++step) trails.process();
  EXPECT_EQ(trails.trails[index].alpha, 1);
}

TEST(Trails, RebaseKeepsEveryKeptPointInPlace) {
  Trails trails;
  const int origin[3] = {0x10000, 0x20000, 0x800};
  initDebrisTrail(trails, 0, origin);
  for (int k = 0; k < 4; ++k) addOffset(trails, 0, origin, 10 * k, -3 * k, k);
  Trails::Trail& t = trails.trails[0];
  auto world = [&t](int i, int a) { return 8 * (t.origin[a] + t.points[i][a]); };
  int before[4][3];
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) before[i][a] = world(i, a);

  // Each shift is a multiple of 8, so the points can absorb it exactly and every world position is
  // kept.
  const int moved[3] = {origin[0] + 800, origin[1] - 1600, origin[2] + 24};
  Trails::rebase(t, moved);
  EXPECT_EQ(t.origin[0], moved[0] >> 3);
  EXPECT_EQ(t.origin[1], moved[1] >> 3);
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(world(i, a), before[i][a]) << "point " << i << " axis " << a;
}

// The sheet of the ribbon: s 0.0625..0.3125, t from 0.25 in steps of
// floor(30 x 2 / 3) x 0.125 / 128.
EffectSheet ribbonSheet() {
  EffectSheet sheet;
  // The rect is x, y, width and height in pixels: 16 / 256 = 0.0625, 80 / 256 = 0.3125, and 32 /
  // 128 = 0.25 for the first t.
  sheet.rect[0] = 16, sheet.rect[1] = 32, sheet.rect[2] = 64, sheet.rect[3] = 30;
  sheet.width = 256, sheet.height = 128;
  return sheet;
}

struct StripCase {
  int points;
  int drawCount;
  bool taper;
  int drawn;  // points in the strip
};

// Points at (2 + 2k, 1, 1) units for k = 0..n-1, newest first; the width
// across x is 1228 (0.2998 units), halved per point with taper.
TEST(Trails, StripFromTheNewestPoint) {
  // drawn is the point count less one, capped by the draw count: three points draw 2, five draw 4,
  // and a draw count of 2 or 0 caps it.
  const StripCase cases[] = {
      {2, 12, true, 0},  // fewer than three points: nothing
      {3, 12, true, 2},  {5, 12, true, 4}, {5, 2, true, 2},
      {5, 0, true, 0},   {5, 12, false, 4},
  };
  const int origin[3] = {8192, 4096, 0};
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, draw " + std::to_string(c.drawCount));
    Trails trails;
    trails.init(0, origin, kAlongX, 0x1F, 1228, false, c.taper, false, 0, c.drawCount, false);
    // 1024 × k eighths is 8192 × k, or 2k units, from the origin x of 2 units; the z offset 512 ×
    // 8 = 4096 is one unit.
    for (int k = 0; k < c.points; ++k) addOffset(trails, 0, origin, 1024 * k, 0, 512);
    VertexRecording rec;
    Trails::strip(trails.trails[0], origin, ribbonSheet(), rec);
    if (c.drawn == 0) {
      EXPECT_TRUE(rec.primitives.empty());
      continue;
    }
    ASSERT_EQ(rec.primitives.size(), 1u);
    EXPECT_EQ(rec.primitives[0].primitive, VertexSink::TriangleStrip);
    const auto& v = rec.primitives[0].vertices;
    ASSERT_EQ(v.size(), size_t(2 * c.drawn));
    int half = 1228;
    for (int n = 0; n < c.drawn; ++n) {
      const int k = c.points - 1 - n;
      // The width is applied along x because the trail was set up along x; t steps by floor(30 × 2
      // / 3) = 20 × 0.125 / 128 for each point.
      const float x = 2.0f + 2.0f * k, side = half / 4096.0f, t = 0.25f + n * (20 * 0.125f / 128);
      EXPECT_FLOAT_EQ(v[2 * n].x, x + side) << "point " << n;
      EXPECT_FLOAT_EQ(v[2 * n + 1].x, x - side) << "point " << n;
      EXPECT_FLOAT_EQ(v[2 * n].y, 1.0f);
      EXPECT_FLOAT_EQ(v[2 * n].z, 1.0f);
      EXPECT_FLOAT_EQ(v[2 * n].s, 0.0625f);
      EXPECT_FLOAT_EQ(v[2 * n + 1].s, 0.3125f);
      EXPECT_FLOAT_EQ(v[2 * n].t, t);
      EXPECT_FLOAT_EQ(v[2 * n + 1].t, t);
      // Colour 0x1F comes out as red 248, that is 31 × 8, with full alpha.
      EXPECT_EQ(v[2 * n].rgba, (std::array<uint8_t, 4>{248, 0, 0, 255}));
      if (c.taper) half >>= 1;
    }
    if (c.taper && c.drawn == 4) {
      // After three halvings, 1228 >> 3 = 153 on each side of the fourth point.
      EXPECT_FLOAT_EQ(v[6].x - v[7].x, 2 * 153 / 4096.0f);  // an eighth of 1228
    }
  }
}

}  // namespace
