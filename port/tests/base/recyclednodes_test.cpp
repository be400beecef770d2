// Map nodes kept after an erase: a key that comes after another went takes
// its node without touching the heap, and the map answers as a plain map.
#include <gtest/gtest.h>

#include <map>

#include "base/recyclednodes.h"
#include "testkit/heap_count.h"

namespace {

using Map = std::map<int, int>;

TEST(RecycledNodes, ReusesErasedNodesAndKeepsTheMapRight) {
  Map map;
  RecycledNodes<Map> nodes;
  for (int k = 1; k <= 3; ++k) nodes.put(map, k, k * 10);
  EXPECT_EQ(nodes.put(map, 2, 25), 25);  // an existing key is overwritten
  EXPECT_TRUE(nodes.erase(map, 1));
  EXPECT_FALSE(nodes.erase(map, 1));
  const auto next = nodes.erase(map, map.find(2));
  ASSERT_NE(next, map.end());
  EXPECT_EQ(next->first, 3);

  const testkit::HeapCount heap;
  nodes.put(map, 7, 70);
  nodes.put(map, 0, 5);
  EXPECT_EQ(heap.count(), 0u);
  nodes.put(map, 9, 90);  // no node left to reuse
  EXPECT_EQ(heap.count(), 1u);
  EXPECT_EQ(map, (Map{{0, 5}, {3, 30}, {7, 70}, {9, 90}}));
}

TEST(RecycledNodes, NodesKeptForACountServeThatManyEntries) {
  Map map{{1, 10}, {2, 20}};
  RecycledNodes<Map> nodes;
  nodes.keepFor(map, 5);
  {
    const testkit::HeapCount heap;
    for (int k = 3; k <= 5; ++k) nodes.put(map, k, k * 10);
    for (int k = 1; k <= 5; ++k) nodes.erase(map, k);  // all five spare at once
    for (int k = 6; k <= 10; ++k) nodes.put(map, k, k * 10);
    nodes.keepFor(map, 3);  // fewer than it holds: nothing changes
    EXPECT_EQ(heap.count(), 0u);
  }
  EXPECT_EQ(map, (Map{{6, 60}, {7, 70}, {8, 80}, {9, 90}, {10, 100}}));
  const testkit::HeapCount heap;
  nodes.put(map, 11, 110);  // beyond the count
  EXPECT_EQ(heap.count(), 1u);
}

}  // namespace
