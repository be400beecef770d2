/*
 * Reads the road-node file `ai.bin` from a data directory into a link array of 16-bit node indices
 * and a node table, and answers per-node queries on them. parse checks the header counts against
 * the buffer, reads the links that follow the header and the 10-byte nodes at the offset the
 * header names, and replaces both members only once all of it is read. pos, pos2d, meta and
 * linkTarget read nodes by index with no bounds check on n, so callers must pass a valid index.
 * debugDraw draws the links near a point as lines with arrowheads.
 */
#include "population/roads.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/gamefs.h"
#include "engine/le.h"

namespace {

// The header holds the link count at byte 0, the node count at byte 4 and the node table's offset
// at byte 12; bytes 8 to 11 are not read, and the links start right after the header.
constexpr size_t kHeaderSize = 16;
constexpr size_t kNodeSize = 10;

// Nodes stored below this height use the wide low-road lanes.
constexpr int kLowRoadZ = -4;

// Widths in 4.12 units, where 4096 is one world unit, so the ordinary 0x2800 lane is 2.5 units
// wide.
struct LaneProfile {
  int32_t laneWidth, medianGap, laneJitter;
};
constexpr LaneProfile kOrdinary{0x2800, 0x800, 0x100};
constexpr LaneProfile kOrdinaryMajor{0x3C00, 0xC00, 0x140};
constexpr LaneProfile kLow{0x7800, 0x1000, 0x900};
constexpr LaneProfile kLowMajor{0x16800, 0x1000, 0x2700};

RoadNetwork::Node readNode(const uint8_t* p) {
  return {le16(p), le16(p + 2), les16(p + 4), les16(p + 6), static_cast<int8_t>(p[8]), p[9]};
}

// World units of a node's stored coordinates.
float unitsX(const RoadNetwork::Node& n) { return n.x / 8.0f; }
float unitsY(const RoadNetwork::Node& n) { return n.y / 8.0f; }
float unitsZ(const RoadNetwork::Node& n) { return n.z / 2.0f; }

}  // namespace

bool RoadNetwork::load(const std::string& dataDir) {
  GameFs fs;
  if (!fs.open(dataDir)) return false;
  std::vector<uint8_t> bytes;
  if (!fs.read("ai.bin", bytes)) return false;
  if (!parse(bytes)) return false;
  std::printf("-=[ AI node data loaded: %u nodes, %u links ]=-\n", unsigned(nodes.size()), unsigned(links.size()));
  return true;
}

bool RoadNetwork::parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return false;
  const uint32_t linkCount = le32(bytes.data());
  const uint32_t nodeCount = le32(bytes.data() + 4);
  const uint32_t nodeOffset = le32(bytes.data() + 12);
  const uint64_t size = bytes.size();
  // Sizes are compared in 64 bits, so counts near 2^32 cannot wrap round and pass the checks.
  if (size < kHeaderSize + 2 * uint64_t{linkCount}) return false;
  if (size < uint64_t{nodeOffset} + kNodeSize * uint64_t{nodeCount}) return false;

  std::vector<uint16_t> newLinks(linkCount);
  for (uint32_t i = 0; i < linkCount; ++i) newLinks[i] = le16(bytes.data() + kHeaderSize + 2 * size_t{i});
  std::vector<Node> newNodes(nodeCount);
  for (uint32_t i = 0; i < nodeCount; ++i) {
    Node node = readNode(bytes.data() + nodeOffset + kNodeSize * size_t{i});
    // A node whose links run past the link array keeps no link.
    const uint32_t count = (node.flags & kLinkCountMask) >> kLinkCountShift;
    // Example: firstLink 10 with 3 links and 12 links in the file gives 13 > 12, so the node's
    // link count is cleared.
    if (uint32_t{node.firstLink} + count > linkCount) node.flags &= uint16_t(~kLinkCountMask);
    newNodes[i] = node;
  }
  // Nothing is assigned before this point, so a failed parse leaves any network loaded earlier in
  // place.
  links = std::move(newLinks);
  nodes = std::move(newNodes);
  return true;
}

void RoadNetwork::pos(int n, int out[3]) const {
  const Node& node = nodes[size_t(n)];
  // Shifts of signed values, written as products so that negative
  // coordinates stay well defined.
  out[0] = node.x * (1 << 9);
  out[1] = node.y * (1 << 9);
  out[2] = node.z * (1 << 11);
}

void RoadNetwork::pos2d(int n, int out[2]) const {
  const Node& node = nodes[size_t(n)];
  out[0] = node.x * (1 << 9);
  out[1] = node.y * (1 << 9);
}

RoadNetwork::NodeMeta RoadNetwork::meta(int n) const {
  const Node& node = nodes[size_t(n)];
  const bool low = node.z < kLowRoadZ;
  const bool major = (node.flags & kMajor) != 0;
  const LaneProfile& profile = low ? (major ? kLowMajor : kLow) : (major ? kOrdinaryMajor : kOrdinary);
  NodeMeta m;
  m.twoLane = (node.flags & kTwoLanes) ? 1 : 0;
  m.lanes = m.twoLane ? 2 : 1;
  m.laneWidth = profile.laneWidth;
  // Example: an ordinary two-lane node gives 2 * 0x2800 >> 12 = 5 whole units.
  m.width = (m.lanes * m.laneWidth) >> 12;
  m.slow = (node.flags & kSlow) ? 1 : 0;
  m.medianGap = profile.medianGap;
  m.laneJitter = profile.laneJitter;
  return m;
}

// i is not checked against the node's link count, so callers keep it below linkCount(n); a stored
// target past the node table comes back as -1.
int RoadNetwork::linkTarget(int n, int i) const {
  const uint16_t target = links[size_t(nodes[size_t(n)].firstLink) + size_t(i)];
  return target < nodes.size() ? int(target) : -1;
}

// Only nodes whose x and y lie within half of (x, y) are drawn, but their links are drawn even to
// targets outside that square. Texturing and lighting stay disabled afterwards; depth testing and
// the line width are restored.
void RoadNetwork::debugDraw(float x, float y, float half) const {
  constexpr float kLift = 0.2f;
  constexpr float kArrowBack = 1.5f;
  constexpr float kArrowSide = 0.8f;
  constexpr float kShortestArrowed = 0.01f;

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Node& from = nodes[n];
    const int count = linkCount(int(n));
    if (count == 0) continue;
    const float fx = unitsX(from), fy = unitsY(from), fz = unitsZ(from) + kLift;
    if (std::fabs(fx - x) > half || std::fabs(fy - y) > half) continue;
    for (int i = 0; i < count; ++i) {
      const int target = linkTarget(int(n), i);
      if (target < 0) continue;
      const Node& to = nodes[size_t(target)];
      const float tx = unitsX(to), ty = unitsY(to), tz = unitsZ(to) + kLift;
      glColor3f(0.2f, 1.0f, 0.3f);
      glVertex3f(fx, fy, fz);
      glVertex3f(tx, ty, tz);

      const float dx = tx - fx, dy = ty - fy;
      const float length = std::sqrt(dx * dx + dy * dy);
      // Links shorter than 0.01 units get no arrowhead, since their direction would divide by a
      // near-zero length.
      if (length < kShortestArrowed) continue;
      const float ux = dx / length, uy = dy / length;
      const float bx = tx - ux * kArrowBack, by = ty - uy * kArrowBack;
      glColor3f(1.0f, 0.3f, 0.2f);
      glVertex3f(tx, ty, tz);
      glVertex3f(bx - uy * kArrowSide, by + ux * kArrowSide, tz);
      glVertex3f(tx, ty, tz);
      glVertex3f(bx + uy * kArrowSide, by - ux * kArrowSide, tz);
    }
  }
  glEnd();
  glLineWidth(1.0f);
  glEnable(GL_DEPTH_TEST);
}
