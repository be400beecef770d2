// Skid marks: how marks grow, end, fade and free their slots, the local and
// shared pools, the queue of ended marks, remote marks in sequence, and the
// strips they draw.
#include "effects/skidmarks.h"

#include <gtest/gtest.h>

#include <memory>

#include "vertex_recording.h"

namespace {

constexpr int kAcrossX[3] = {4096, 0, 0};  // unit vector across the mark

struct Point {
  int v[3];
};

// A point `step` 1/4096 units further along y for each n.
Point along(int n, int step = 16) { return {{0x100000, 0x200000 + n * step, 0x30000}}; }

class SkidmarksTest : public ::testing::Test {
 protected:
  std::unique_ptr<Skidmarks> pool = std::make_unique<Skidmarks>();

  bool add(uint32_t key, const Point& p, int keepAlive = 0, uint32_t* id = nullptr, uint32_t* seq = nullptr) {
    return pool->addPoint(key, p.v, kAcrossX, keepAlive, id, seq);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) pool->process();
  }
  const Skidmarks::Mark* markOf(uint32_t key) const {
    for (const auto& m : pool->marks)
      if (m.key == key) return &m;
    return nullptr;
  }
};

TEST_F(SkidmarksTest, PairsAreATenthOfTheHalfWidthEachSideAndFloatAboveThePoint) {
  uint32_t id = 0, seq = 0;
  ASSERT_TRUE(add(7, along(0), 0, &id, &seq));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(seq, 1u);
  const Skidmarks::Mark* m = markOf(7);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 2);
  // w = 4096 × 6560 >> 16 = 410; (0 ∓ 410, 0, 1228) × 16.
  EXPECT_EQ(m->vertices[0][0], -6560);
  EXPECT_EQ(m->vertices[1][0], 6560);
  EXPECT_EQ(m->vertices[0][2], 19648);
  EXPECT_EQ(m->base[1], 0x200000);

  ASSERT_TRUE(add(7, along(1, 4096), 0, &id, &seq));
  EXPECT_EQ(seq, 2u);
  EXPECT_EQ(m->vertices[2][1], 65536);  // one unit further, × 16
}

TEST_F(SkidmarksTest, TheHundredAndTwentyFifthPairEndsTheMark) {
  uint32_t id = 0, seq = 0;
  for (int n = 0; n < 125; ++n) ASSERT_TRUE(add(3, along(n), 0, &id, &seq)) << n;
  EXPECT_EQ(seq, 125u);
  const Skidmarks::Mark* first = markOf(3);
  EXPECT_EQ(first->count, 250);
  EXPECT_EQ(first->active, 0);

  ASSERT_TRUE(add(3, along(125), 0, &id, &seq));
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(seq, 1u);
}

TEST_F(SkidmarksTest, PointsNotTakenReturnFalse) {
  ASSERT_TRUE(add(1, along(0)));
  EXPECT_FALSE(add(1, along(0)));  // the same left vertex again
  EXPECT_EQ(markOf(1)->count, 2);
  EXPECT_EQ(markOf(1)->sequence, 1u);

  // 8 units (32768) from the first point is out of range and ends the mark;
  // the next point opens a new one.
  uint32_t id = 0;
  EXPECT_FALSE(add(1, along(1, 32768)));
  EXPECT_EQ(markOf(1)->active, 0);
  EXPECT_TRUE(add(1, along(1, 32768), 0, &id));
  EXPECT_EQ(id, 2u);

  // Just inside the range: 32767 along y.
  EXPECT_TRUE(add(2, along(0)));
  EXPECT_TRUE(add(2, along(1, 32767)));
}

TEST_F(SkidmarksTest, AKeepAliveOfTwoOrMoreRefusesPointsUntilItRunsDown) {
  ASSERT_TRUE(add(5, along(0), 4));
  EXPECT_FALSE(add(5, along(1)));
  steps(2);  // 4 -> 2
  EXPECT_FALSE(add(5, along(1)));
  steps(1);  // 1
  EXPECT_TRUE(add(5, along(1), 4));
}

TEST_F(SkidmarksTest, AMarkEndsTwoStepsAfterItsLastPointAndIsFreedSeventyTwoStepsLater) {
  uint32_t id = 0;
  ASSERT_TRUE(add(9, along(0), 1, &id));
  ASSERT_TRUE(add(9, along(1), 1));
  steps(1);
  EXPECT_EQ(markOf(9)->active, 1);
  steps(1);
  const Skidmarks::Mark* m = markOf(9);
  EXPECT_EQ(m->active, 0);

  steps(60);  // the delay runs out: 120 in steps of 2
  EXPECT_EQ(m->fadeDelay, 0);
  EXPECT_EQ(m->alpha, 12);
  steps(11);  // fades 12 -> 1
  EXPECT_EQ(m->alpha, 1);
  EXPECT_EQ(m->key, 9u);
  steps(1);
  EXPECT_EQ(markOf(9), nullptr);
  EXPECT_EQ(m->fadeDelay, 120);  // back to a free slot
  EXPECT_EQ(m->alpha, 12);

  uint32_t next = 0;
  ASSERT_TRUE(add(9, along(0), 1, &next));
  EXPECT_EQ(next, id + 1);
}

TEST_F(SkidmarksTest, TheLocalPoolHoldsSixteenMarksAndTheSharedOneTwoHundredFiftySix) {
  for (uint32_t key = 1; key <= 16; ++key) ASSERT_TRUE(add(key, along(0))) << key;
  EXPECT_FALSE(add(17, along(0)));
  // Free slots are taken from the end of the pool.
  EXPECT_EQ(pool->marks[15].key, 1u);
  EXPECT_EQ(pool->marks[0].key, 16u);

  pool->setShared(true);
  for (uint32_t key = 1; key <= 256; ++key) ASSERT_TRUE(add(key, along(0))) << key;
  EXPECT_FALSE(add(257, along(0)));
}

TEST_F(SkidmarksTest, SwitchingThePoolFreesEveryMarkOnlyWhenTheModeChanges) {
  pool->setShared(true);
  const int c[3] = {0, 0, 0};
  ASSERT_TRUE(add(1, along(0)));
  ASSERT_TRUE(pool->addRemote(2, 0, 0, 1, 1, c, kAcrossX, 1));
  pool->setShared(true);
  EXPECT_NE(markOf(1), nullptr);
  EXPECT_NE(markOf(2), nullptr);

  pool->setShared(false);
  EXPECT_EQ(markOf(1), nullptr);
  EXPECT_EQ(markOf(2), nullptr);
  uint32_t id = 0;
  ASSERT_TRUE(add(1, along(0), 0, &id));
  EXPECT_EQ(id, 2u);  // ids keep counting
}

TEST_F(SkidmarksTest, SharedLocalMarksQueueTheirEndOnce) {
  pool->setShared(true);
  uint32_t id = 0;
  ASSERT_TRUE(add(4, along(0), 0, &id));
  ASSERT_TRUE(add(4, along(1), 0));
  steps(1);  // the keep-alive was 0: the mark ends and is reported at once
  Skidmarks::Ended e{};
  ASSERT_TRUE(pool->takeEnded(e));
  EXPECT_EQ(e.key, 4u);
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(e.endSequence, 3u);
  steps(80);
  EXPECT_FALSE(pool->takeEnded(e));

  // A mark ended by its range is reported on the next step.
  ASSERT_TRUE(add(5, along(0)));
  EXPECT_FALSE(add(5, along(1, 40000)));
  steps(1);
  ASSERT_TRUE(pool->takeEnded(e));
  EXPECT_EQ(e.key, 5u);
  EXPECT_EQ(e.endSequence, 2u);

  // Local marks report nothing.
  pool->setShared(false);
  ASSERT_TRUE(add(6, along(0)));
  steps(2);
  EXPECT_FALSE(pool->takeEnded(e));
}

TEST_F(SkidmarksTest, MoreThanTwoHundredFiftySixEndsLoseTheOldest) {
  pool->setShared(true);
  for (uint32_t key = 1; key <= 256; ++key) ASSERT_TRUE(add(key, along(0)));
  steps(1);
  EXPECT_EQ(pool->ended.size(), 256u);
  steps(72);  // every slot freed
  ASSERT_TRUE(add(1000, along(0)));
  steps(1);
  ASSERT_EQ(pool->ended.size(), 256u);
  Skidmarks::Ended e{};
  ASSERT_TRUE(pool->takeEnded(e));
  EXPECT_EQ(e.key, 255u);  // key 256 (slot 0, walked first) was the oldest and is gone
  EXPECT_EQ(pool->ended.back().key, 1000u);
}

class RemoteSkidmarksTest : public SkidmarksTest {
 protected:
  void SetUp() override { pool->setShared(true); }
  bool remote(uint32_t key, uint32_t key2, uint32_t key4, uint32_t seq, const Point& p) {
    return pool->addRemote(key, key2, 0, key4, seq, p.v, kAcrossX, 1);
  }
};

TEST_F(RemoteSkidmarksTest, PointsAreTakenOnlyInSequenceAndInSharedMode) {
  struct Case {
    uint32_t key, key4, seq;
    bool ok;
  } cases[] = {{0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 0, false}, {1, 1, 3, true},
               {1, 1, 3, false}, {1, 1, 2, false}, {1, 1, 4, true}};
  int n = 0;
  for (const Case& c : cases) EXPECT_EQ(remote(c.key, 2, c.key4, c.seq, along(n++)), c.ok) << n;
  const Skidmarks::Mark* m = markOf(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->remote, 1);
  EXPECT_EQ(m->sequence, 4u);
  EXPECT_EQ(m->count, 4);
  EXPECT_EQ(m->keepAlive, 120);
  EXPECT_EQ(pool->marks[0].key, 1u);  // remote marks take the first free slot

  pool->setShared(false);
  EXPECT_FALSE(remote(1, 2, 1, 5, along(9)));
}

TEST_F(RemoteSkidmarksTest, AnEndInSequenceEndsTheMarkAndLaterPointsAreRefused) {
  ASSERT_TRUE(remote(1, 2, 7, 1, along(0)));
  ASSERT_TRUE(remote(1, 2, 7, 2, along(1)));
  EXPECT_FALSE(pool->endRemote(1, 2, 0, 7, 4));  // skips a number
  EXPECT_FALSE(pool->endRemote(1, 2, 0, 8, 3));  // no such mark
  EXPECT_TRUE(pool->endRemote(1, 2, 0, 7, 3));
  EXPECT_EQ(markOf(1)->active, 0);
  EXPECT_FALSE(pool->endRemote(1, 2, 0, 7, 4));  // already ended
  EXPECT_FALSE(remote(1, 2, 7, 5, along(2)));
}

TEST_F(RemoteSkidmarksTest, WithoutItsEndAMarkRunsOutAfterOneHundredTwentySteps) {
  ASSERT_TRUE(remote(1, 2, 7, 1, along(0)));
  EXPECT_FALSE(pool->endRemote(1, 2, 0, 7, 3));
  steps(120);
  EXPECT_EQ(markOf(1)->active, 1);
  steps(1);
  EXPECT_EQ(markOf(1)->active, 0);
  Skidmarks::Ended e{};
  EXPECT_FALSE(pool->takeEnded(e));  // remote ends are not reported
}

TEST_F(RemoteSkidmarksTest, ANewMarkOfTheSameWheelEndsTheOlderOne) {
  ASSERT_TRUE(remote(1, 2, 7, 1, along(0)));
  ASSERT_TRUE(pool->addRemote(1, 2, 5, 8, 1, along(0).v, kAcrossX, 1));  // other third key, new mark id
  EXPECT_EQ(pool->marks[0].active, 0);
  EXPECT_EQ(pool->marks[1].active, 1);
  ASSERT_TRUE(remote(1, 3, 9, 1, along(0)));  // another wheel leaves it alone
  EXPECT_EQ(pool->marks[1].active, 1);
}

TEST_F(SkidmarksTest, MarksOfTwoOrMorePairsAreDrawnAsBlackStrips) {
  ASSERT_TRUE(add(1, along(0)));  // a single pair: not drawn
  const Point a{{0x100000, 0x200000, 0}};
  const Point b{{0x100000, 0x201000, 0}};
  ASSERT_TRUE(add(2, a));
  ASSERT_TRUE(add(2, b));

  VertexRecording rec;
  pool->emitStrips(rec);
  ASSERT_EQ(rec.primitives.size(), 1u);
  const RecordedPrimitive& strip = rec.primitives[0];
  EXPECT_EQ(strip.primitive, VertexSink::TriangleStrip);
  ASSERT_EQ(strip.vertices.size(), 4u);
  // x = 256 ∓ 410 / 4096, y = 512 (+ 1), z = 1228 / 4096.
  const float expect[4][3] = {{256.0f - 410.0f / 4096, 512.0f, 1228.0f / 4096},
                              {256.0f + 410.0f / 4096, 512.0f, 1228.0f / 4096},
                              {256.0f - 410.0f / 4096, 513.0f, 1228.0f / 4096},
                              {256.0f + 410.0f / 4096, 513.0f, 1228.0f / 4096}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(strip.vertices[v].x, expect[v][0]) << v;
    EXPECT_FLOAT_EQ(strip.vertices[v].y, expect[v][1]) << v;
    EXPECT_FLOAT_EQ(strip.vertices[v].z, expect[v][2]) << v;
    EXPECT_EQ(strip.vertices[v].rgba, (std::array<uint8_t, 4>{0, 0, 0, 99})) << v;  // 12 / 31 of 255
  }
}

TEST_F(SkidmarksTest, MarksFarOutInTheWorldDrawWhereTheyLie) {
  // 20.12 positions near the edge of the world: base × 16 needs 64 bits.
  const Point a{{0x7F000000, -0x7F000000, 0}};
  const Point b{{0x7F000000, -0x7F000000 + 0x1000, 0}};
  ASSERT_TRUE(add(1, a));
  ASSERT_TRUE(add(1, b));
  VertexRecording rec;
  pool->emitStrips(rec);
  ASSERT_EQ(rec.primitives.size(), 1u);
  EXPECT_NEAR(rec.primitives[0].vertices[0].x, 0x7F000 - 0.1, 0.05);
  EXPECT_NEAR(rec.primitives[0].vertices[2].y, -0x7F000 + 1, 0.05);
}

}  // namespace
