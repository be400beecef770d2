/*
 * Tests for the road graph loader and for driving properties: position scaling of node
 * coordinates, parsing of the AI node file, the per-node lane profile and the gear acceleration
 * table. RoadNetwork holds `nodes` and a flat `links` array; each node names a first link, and its
 * link count is packed into its stored flags. `parse` reads the file's bytes, and `load` finds the
 * file in the data folder's archive and prints a size line. A file that fails to parse or load
 * leaves the previous network unchanged, which each failure test checks by filling the network
 * first.
 */
#include "population/roads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "population/driving.h"
#include "testkit/data_folder.h"
#include "testkit/population_writer.h"

using testkit::Bytes;
using testkit::RoadNodeRecord;

namespace {

// Node coordinates are eighths (x, y) and halves (z) of a world unit.
TEST(RoadNetwork, NodePositionIn2012) {
  // Node fields here are first link, flags, x, y, z and one spare byte, so x and y scale by 512
  // and z by 2048: x 8 gives 4096, z -1 gives -2048.
  RoadNetwork roads;
  roads.nodes.push_back({0, 0, 8, -16, 2, 0});
  roads.nodes.push_back({0, 0, -32768, 32767, -128, 0});
  roads.nodes.push_back({0, 0, -1, 8, -1, 0});
  int p[3];
  roads.pos(0, p);
  EXPECT_EQ(p[0], 4096);
  EXPECT_EQ(p[1], -8192);
  EXPECT_EQ(p[2], 4096);
  roads.pos(1, p);
  EXPECT_EQ(p[0], -32768 * 512);
  EXPECT_EQ(p[1], 32767 * 512);
  EXPECT_EQ(p[2], -128 * 2048);
  roads.pos(2, p);
  EXPECT_EQ(p[0], -512);
  EXPECT_EQ(p[1], 4096);
  EXPECT_EQ(p[2], -2048);
  // Both entries start at 7, so pos2d is shown to overwrite them.
  int q[2] = {7, 7};
  roads.pos2d(2, q);
  EXPECT_EQ(q[0], -512);
  EXPECT_EQ(q[1], 4096);
}

// The sample city through the archive, as the game loads it.
TEST(RoadNetwork, LoadsTheGraphFromTheArchiveAndPrintsItsSize) {
  testkit::DataFolder data;
  testkit::add_city_population(data, testkit::CityPopulation::sample());
  data.write();

  RoadNetwork roads;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(roads.load(data.dir()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-=[ AI node data loaded: 5 nodes, 12 links ]=-\n");

  ASSERT_EQ(roads.nodes.size(), 5u);
  int p[3];
  roads.pos(1, p);  // (50, -50, 0)
  EXPECT_EQ(p[0], 50 * 4096);
  EXPECT_EQ(p[1], -50 * 4096);
  EXPECT_EQ(p[2], 0);
  roads.pos(4, p);  // the centre, half a unit up
  EXPECT_EQ(p[2], 2048);
  // Corner sw links to se, nw and the centre; the centre to sw and ne.
  ASSERT_EQ(roads.linkCount(0), 3);
  EXPECT_EQ(roads.linkTarget(0, 0), 1);
  EXPECT_EQ(roads.linkTarget(0, 1), 3);
  EXPECT_EQ(roads.linkTarget(0, 2), 4);
  ASSERT_EQ(roads.linkCount(4), 2);
  EXPECT_EQ(roads.linkTarget(4, 0), 0);
  EXPECT_EQ(roads.linkTarget(4, 1), 2);
  EXPECT_EQ(roads.meta(0).lanes, 2);
  EXPECT_EQ(roads.meta(2).lanes, 1);
  EXPECT_TRUE(roads.nodes[3].flags & RoadNetwork::kPedIdlePoint);
  EXPECT_TRUE(roads.nodes[4].flags & RoadNetwork::kSignal);
}

// The file is a 16-byte header (link count, node count, an unused word, node offset), a run of
// 2-byte links at offset 16, and 10-byte node records at the node offset.
TEST(RoadNetwork, BadFilesFailAndKeepTheNetwork) {
  const std::vector<uint16_t> twoLinks = {1, 0};
  const std::vector<RoadNodeRecord> twoNodes = {{0, 1 << 2, 0, 0, 0, 0}, {1, 1 << 2, 8, 0, 0, 0}};
  const Bytes good = testkit::ai_bin(twoLinks, twoNodes);
  // Builds a header-only file padded with zeros to `size` bytes.
  auto header = [](uint32_t l, uint32_t n, uint32_t o, size_t size) {
    testkit::ByteWriter w;
    w.u32(l).u32(n).u32(0).u32(o);
    w.zeros(size - 16);
    return w.take();
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"15 bytes", Bytes(15, 0)},
      {"links past the end", header(3, 0, 16, 21)},
      {"nodes past the end", Bytes(good.begin(), good.end() - 1)},
      {"node offset past the end", header(0, 1, 0xFFFFFFF8u, 64)},
      {"counts that wrap 32 bits", header(0, 0x1999999Au, 0xFFFFFFFCu, 64)},
      {"link count that wraps 32 bits", header(0x80000000u, 0, 16, 64)},
  };
  for (const Case& c : cases) {
    RoadNetwork roads;
    ASSERT_TRUE(roads.parse(good));
    EXPECT_FALSE(roads.parse(c.bytes)) << c.what;
    EXPECT_EQ(roads.nodes.size(), 2u) << c.what;
    EXPECT_EQ(roads.links.size(), 2u) << c.what;
  }
}

// Neither an archive without an ai.bin entry nor a folder without an archive may clear the
// one-link network.
TEST(RoadNetwork, MissingFileOrArchiveFails) {
  RoadNetwork roads;
  roads.links = {0};
  testkit::DataFolder noAi;
  noAi.wad_entry("other.bin", "x");
  noAi.write();
  EXPECT_FALSE(roads.load(noAi.dir()));
  testkit::DataFolder noWad;
  noWad.without_wad().write();
  EXPECT_FALSE(roads.load(noWad.dir()));
  EXPECT_EQ(roads.links.size(), 1u);
}

TEST(RoadNetwork, HeaderOnlyFileIsAnEmptyNetwork) {
  testkit::DataFolder data;
  data.wad_entry("ai.bin", testkit::ai_bin({}, {}, 16));
  data.write();
  RoadNetwork roads;
  // A header-only file succeeds and replaces the stale link, unlike a failed load.
  roads.links = {5};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(roads.load(data.dir()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-=[ AI node data loaded: 0 nodes, 0 links ]=-\n");
  EXPECT_TRUE(roads.nodes.empty());
  EXPECT_TRUE(roads.links.empty());
}

// Links that run past the link array are dropped at load; a stored link to
// a node that does not exist is no link.
TEST(RoadNetwork, LinksOutsideTheirArraysAreNoLinks) {
  // Three links, so a run starting at index 2 with two links would need index 3.
  const std::vector<uint16_t> links = {1, 0, 9};
  const uint16_t otherBits = RoadNetwork::kTwoLanes | RoadNetwork::kClosed | 3;
  const std::vector<RoadNodeRecord> nodes = {
      {2, uint16_t(otherBits | 2 << 2), 0, 0, 0, 0},  // firstLink = L - 1, two links
      {0, 3 << 2, 0, 0, 0, 0},                        // links 1, 0, 9
  };
  RoadNetwork roads;
  ASSERT_TRUE(roads.parse(testkit::ai_bin(links, nodes)));
  // The link count is stripped from flags at parse time, leaving every other bit as stored.
  EXPECT_EQ(roads.nodes[0].flags, otherBits);
  // The whole run is dropped rather than cut short.
  EXPECT_EQ(roads.linkCount(0), 0);
  ASSERT_EQ(roads.linkCount(1), 3);
  EXPECT_EQ(roads.linkTarget(1, 0), 1);
  EXPECT_EQ(roads.linkTarget(1, 1), 0);
  // Target 9 is past the two nodes, so it reads as -1.
  EXPECT_EQ(roads.linkTarget(1, 2), -1);
}

// The node table may lie anywhere in the file, even over the header.
TEST(RoadNetwork, NodeTableMayOverlapTheHeader) {
  testkit::ByteWriter file;
  file.u32(0).u32(1).u32(0).u32(2);  // L = 0, N = 1, O = 2
  RoadNetwork roads;
  ASSERT_TRUE(roads.parse(file.data()));
  ASSERT_EQ(roads.nodes.size(), 1u);
  // Bytes 2..11 of the header: the top of L, N = 1, the unused word.
  EXPECT_EQ(roads.nodes[0].firstLink, 0);
  EXPECT_EQ(roads.nodes[0].flags, 1);
}

// Each row pins the whole NodeMeta for one height and flag mix; twoLane is always lanes minus one,
// and slow is 1 only in rows with kSlow.
TEST(RoadNetwork, LaneProfileByHeightAndFlags) {
  struct Case {
    int8_t z;
    uint16_t flags;
    int lanes, laneWidth, width, slow, medianGap, laneJitter;
  };
  const uint16_t two = RoadNetwork::kTwoLanes, major = RoadNetwork::kMajor, slow = RoadNetwork::kSlow;
  const Case cases[] = {
      {-4, 0, 1, 0x2800, 2, 0, 0x800, 0x100},
      {-4, uint16_t(two | major), 2, 0x3C00, 7, 0, 0xC00, 0x140},
      {-5, 0, 1, 0x7800, 7, 0, 0x1000, 0x900},
      {-5, uint16_t(two | slow), 2, 0x7800, 15, 1, 0x1000, 0x900},
      {-128, major, 1, 0x16800, 22, 0, 0x1000, 0x2700},
      {127, uint16_t(two | major | slow), 2, 0x3C00, 7, 1, 0xC00, 0x140},
  };
  for (const Case& c : cases) {
    RoadNetwork roads;
    roads.nodes.push_back({0, c.flags, 0, 0, c.z, 0});
    const RoadNetwork::NodeMeta m = roads.meta(0);
    SCOPED_TRACE(testing::Message() << "z " << int(c.z) << " flags " << c.flags);
    EXPECT_EQ(m.lanes, c.lanes);
    EXPECT_EQ(m.twoLane, c.lanes - 1);
    EXPECT_EQ(m.laneWidth, c.laneWidth);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.slow, c.slow);
    EXPECT_EQ(m.medianGap, c.medianGap);
    EXPECT_EQ(m.laneJitter, c.laneJitter);
  }
}

// Entries sit at gears[model][gear - 1][0] and are scaled by 4096; model 103, model -1, gear 0 and
// gear 6 all fall outside and give 0.
TEST(DrivingProps, MaxAccelerationByModelAndGear) {
  DrivingProps props;
  props.gears[102][4][0] = 7;
  props.gears[0][0][0] = -3;
  // Before `loaded` is set, even a filled entry reads as 0.
  EXPECT_EQ(props.maxAcceleration(102, 5), 0);  // not loaded
  props.loaded = true;
  EXPECT_EQ(props.maxAcceleration(102, 5), 7 * 4096);
  EXPECT_EQ(props.maxAcceleration(0, 1), -3 * 4096);
  EXPECT_EQ(props.maxAcceleration(103, 1), 0);
  EXPECT_EQ(props.maxAcceleration(-1, 1), 0);
  EXPECT_EQ(props.maxAcceleration(0, 0), 0);
  EXPECT_EQ(props.maxAcceleration(0, 6), 0);
}

}  // namespace
