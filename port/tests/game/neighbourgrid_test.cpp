// The neighbour grid: every point within the reach is found, in ascending
// order and once, wherever the points lie (negative coordinates, cells that
// share a bucket, many points in one cell), and a reach wider than the
// table returns every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/neighbourgrid.h"
#include "testkit/heap_count.h"

namespace {

constexpr int32_t U = 4096;

// A deterministic scatter: a 32-bit LCG.
struct Scatter {
  uint32_t state = 12345;
  int32_t next(int32_t span) {
    state = state * 1664525u + 1013904223u;
    return int32_t(state >> 8) % span - span / 2;
  }
};

TEST(NeighbourGrid, FindsEveryPointWithinTheReachInAscendingOrder) {
  struct Case {
    int points;
    int32_t span;  // the points lie in a square this wide around the origin
    int shift;
    int64_t reach;
  };
  const Case cases[] = {
      {300, 200 * U, 15, 9 * U},   // a city crowd, reach about one cell
      {300, 20 * U, 15, 3 * U},    // crowded: many points per cell
      {500, 4000 * U, 16, 40 * U},  // spread: cells far apart share buckets
      {40, 100 * U, 15, 0},         // a reach of 0: the point itself
  };
  for (const Case& c : cases) {
    Scatter s;
    std::vector<int32_t> x, y;
    for (int i = 0; i < c.points; ++i) {
      x.push_back(c.span ? s.next(c.span) : 0);
      y.push_back(c.span ? s.next(c.span) : 0);
    }
    NeighbourGrid grid;
    grid.build(x, y, c.shift);
    std::vector<uint32_t> near;
    size_t total = 0;
    for (int q = 0; q < c.points; ++q) {
      grid.near(x[size_t(q)], y[size_t(q)], c.reach, near);
      EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
      EXPECT_EQ(std::adjacent_find(near.begin(), near.end()), near.end());
      for (int i = 0; i < c.points; ++i) {
        const double d = std::hypot(double(x[size_t(i)]) - x[size_t(q)], double(y[size_t(i)]) - y[size_t(q)]);
        if (d <= double(c.reach))
          { EXPECT_TRUE(std::binary_search(near.begin(), near.end(), uint32_t(i))) << c.points << " " << q << " " << i; }
      }
      total += near.size();
    }
    // The grid narrows the search: far fewer candidates than all pairs,
    // except where everything is close.
    if (c.span >= 200 * U) { EXPECT_LT(total, size_t(c.points) * size_t(c.points) / 4) << c.points; }
  }
}

TEST(NeighbourGrid, AReachWiderThanTheTableGivesEveryPointAndRebuildsKeepTheirStorage) {
  std::vector<int32_t> x = {0, 5 * U, -7 * U, 100 * U}, y = {0, -3 * U, 9 * U, 100 * U};
  NeighbourGrid grid;
  grid.build(x, y, 15);
  std::vector<uint32_t> near;
  grid.near(0, 0, int64_t{1} << 40, near);
  EXPECT_EQ(near, (std::vector<uint32_t>{0, 1, 2, 3}));
  grid.near(0, 0, -1, near);
  EXPECT_EQ(near, (std::vector<uint32_t>{0, 1, 2, 3}));

  // Fewer points the next time: the old ones are gone.
  x.resize(2);
  y.resize(2);
  grid.build(x, y, 15);
  grid.near(100 * U, 100 * U, U, near);
  EXPECT_TRUE(near.empty());
  grid.near(0, 0, U, near);
  EXPECT_EQ(near.front(), 0u);

  // An empty grid finds nothing.
  grid.build({}, {}, 15);
  grid.near(0, 0, U, near);
  EXPECT_TRUE(near.empty());
}

TEST(NeighbourGrid, MoreNeighboursThanEverBeforeTakeNoHeap) {
  Scatter s;
  std::vector<int32_t> x, y;
  for (int i = 0; i < 100; ++i) {
    x.push_back(s.next(20 * U));
    y.push_back(s.next(20 * U));
  }
  NeighbourGrid grid;
  grid.build(x, y, 15);
  std::vector<uint32_t> near;
  grid.near(1000 * U, 1000 * U, U, near);  // far from all: only those sharing its buckets
  ASSERT_LT(near.size(), 50u);
  const testkit::HeapCount heap;
  grid.near(0, 0, 12 * U, near);  // through the cells
  EXPECT_EQ(near.size(), 100u);
  grid.near(0, 0, int64_t{1} << 40, near);  // wider than the table
  EXPECT_EQ(heap.count(), 0u);
}

}  // namespace
