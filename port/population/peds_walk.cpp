// Walking on the network of ped paths (per collision cell) and road nodes:
// the next-node choice with the bridges between cells, the move towards a
// point with stuck detection and detours, the return to the network,
// idling, and `wander`, the per-tick driver of a ped on foot.
#include <array>
#include <cmath>

#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"

namespace {

// Row length of the cell grid: a cell number is x + 140 * y, so cell 285 is column 5, row 2.
constexpr int kCellColumns = 140;
constexpr uint16_t kBridgeNode = 1u << 7;
constexpr uint16_t kIdlePoint = 1u << 13;
constexpr uint16_t kNotForPeds = 0x0003 | (1u << 11);  // road nodes only
// Compared with dot12 of two unit vectors, where 4096 is straight ahead, so -3849 is about -0.94;
// a link scoring below it counts as turning back.
constexpr int32_t kBackCone = -3849;                      // about 20 degrees off straight back
constexpr int64_t kOneUnitSquared = 0x1000000;
constexpr int64_t kTwoUnitsSquared = 0x4000000;
constexpr int kDecisionTicks = 150;

using NodeRef = Pedestrians::NodeRef;

int linkCount(uint16_t flags) { return (flags >> 2) & 7; }

// Same scale as RoadNetwork::pos: x and y times 512, z times 2048, so a stored x of 8 lands at
// 4096, one world unit.
void nodePosition(int16_t x, int16_t y, int8_t z, int32_t out[3]) {
  out[0] = int32_t(x) * 512;
  out[1] = int32_t(y) * 512;
  out[2] = int32_t(z) * 2048;
}

// The 16-bit heading from one point towards another.
int16_t headingTowards(int64_t dx, int64_t dy) {
  // The x offset goes first to atan2, so heading 0 points along +y; 10430 is about 32768 / pi, so
  // dx > 0 with dy = 0 gives 16383, a quarter turn.
  const float angle = std::trunc(::atan2f(float(dx), float(dy)) * 10430.0f);
  return static_cast<int16_t>(static_cast<int32_t>(angle));
}

// The unit plan vector (4.12) from a to b.
void planUnitBetween(const int32_t a[3], const int32_t b[3], int32_t out[2]) {
  out[0] = b[0] - a[0];
  out[1] = b[1] - a[1];
  fixedpoint::planUnit4096(out[0], out[1]);
}

int32_t dot12(const int32_t a[2], const int32_t b[2]) {
  return int32_t((int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1]) >> 12);
}

// A node's flags, whichever kind it is; 0 when it does not exist.
uint16_t nodeFlags(Game& game, NodeRef ref) {
  if (!ref.valid()) return 0;
  if (!ref.onPaths) return ref.node < game.roads.nodes.size() ? game.roads.nodes[ref.node].flags : 0;
  const Collision::Cell* cell = game.collision.pedPaths(ref.cellX, ref.cellY);
  return cell && ref.node < cell->pedNodes.size() ? cell->pedNodes[ref.node].flags : 0;
}

// The offset of a jittered point on one axis: within ±0.75 units.
int32_t jitter() {
  const int64_t r = int64_t(Rand16Critical(101)) - 50;
  return int32_t(r * 4096 * 3072 / 204800);
}

// The nearest link of the local area to a point, for a ped that has lost
// the network, with the fraction of the nearest point along it.
bool nearestLink(Game& game, const int32_t pos[3], int32_t radius, NodeRef& a, NodeRef& b, int32_t& fraction,
                 bool pavement) {
  int32_t point[3];
  return game.localArea.nearestNodePosition(game, pos, radius, a, b, point, fraction, pavement);
}

}  // namespace

// Road refs index the road nodes directly, path refs go through their cell; out is left unwritten
// whenever the result is false.
bool Pedestrians::nodeAt(Game& game, NodeRef ref, int32_t out[3]) {
  if (!ref.valid()) return false;
  if (!ref.onPaths) {
    if (ref.node >= game.roads.nodes.size()) return false;
    const RoadNetwork::Node& n = game.roads.nodes[ref.node];
    nodePosition(n.x, n.y, n.z, out);
    return true;
  }
  const Collision::Cell* cell = game.collision.pedPaths(ref.cellX, ref.cellY);
  if (!cell || ref.node >= cell->pedNodes.size()) return false;
  const Collision::PathNode& n = cell->pedNodes[ref.node];
  nodePosition(n.x, n.y, n.z, out);
  return true;
}

bool Pedestrians::resolveBridge(Game& game, NodeRef from, NodeRef& to) const {
  if (!from.valid() || !from.onPaths) return false;
  const Collision::Cell* cell = game.collision.pedPaths(from.cellX, from.cellY);
  if (!cell || from.node >= cell->pedNodes.size()) return false;
  const Collision::PathNode& bridge = cell->pedNodes[from.node];
  const Collision::PedLink* record = nullptr;
  for (const Collision::PedLink& l : cell->pedLinks) {
    if (l.node == from.node) {
      record = &l;
      break;
    }
  }
  if (!record) return false;
  const int nx = record->target % kCellColumns, ny = record->target / kCellColumns;
  const Collision::Cell* other = game.collision.pedPaths(nx, ny);
  if (!other || other->pedNodes.empty()) return false;

  // The twin names our cell and stands where the bridge node stands.
  const int here = from.cellX + kCellColumns * from.cellY;
  // When no record in the other cell matches both tests, node 0 of that cell is taken as the twin.
  const Collision::PathNode* twin = &other->pedNodes[0];
  for (const Collision::PedLink& l : other->pedLinks) {
    if (l.target != here || l.node >= other->pedNodes.size()) continue;
    const Collision::PathNode& n = other->pedNodes[l.node];
    if (n.x == bridge.x && n.y == bridge.y) {
      twin = &n;
      break;
    }
  }
  // The ped is handed to the twin's first listed neighbour rather than to the twin, which shares
  // the bridge's position.
  if (twin->first >= other->pedList.size()) return false;
  const uint16_t reached = other->pedList[twin->first];
  if (reached >= other->pedNodes.size()) return false;
  to = {int16_t(nx), int16_t(ny), reached, 1, 0};
  return true;
}

// Road refs give a random link target not marked kNotForPeds, ignoring the arrival point. For path
// refs each link, plus an extra pass for a bridge node itself, becomes a candidate with a
// direction; backward ones are only a fallback, and among the rest the best match with preferred
// wins, or a random one when preferred is null.
bool Pedestrians::nextNode(Game& game, NodeRef ref, const int32_t from[3], const int32_t* preferred,
                           NodeRef& out) const {
  if (!ref.valid()) return false;
  if (!ref.onPaths) {
    const RoadNetwork& roads = game.roads;
    if (ref.node >= roads.nodes.size()) return false;
    // A node has at most seven links.
    std::array<uint16_t, 7> candidates;
    size_t found = 0;
    for (int i = 0; i < roads.linkCount(ref.node) && found < candidates.size(); ++i) {
      const int target = roads.linkTarget(ref.node, i);
      if (target >= 0 && !(roads.nodes[size_t(target)].flags & kNotForPeds)) candidates[found++] = uint16_t(target);
    }
    if (found == 0) return false;
    out = {0, 0, candidates[Rand16Critical(unsigned(found))], 0, 0};
    return true;
  }

  const Collision::Cell* cell = game.collision.pedPaths(ref.cellX, ref.cellY);
  if (!cell || ref.node >= cell->pedNodes.size()) return false;
  const Collision::PathNode& n = cell->pedNodes[ref.node];
  int32_t here[3];
  nodePosition(n.x, n.y, n.z, here);
  int32_t u[2];
  planUnitBetween(from, here, u);

  struct Candidate {
    NodeRef ref;
    int32_t w[2];
    bool bridged;
  };
  // At most seven links and the bridge.
  std::array<Candidate, 8> listed;
  size_t listedCount = 0;
  NodeRef fallback;
  bool haveFallback = false;

  const int count = linkCount(n.flags);
  // A bridge node gets one extra pass, i == count, whose candidate is the node itself crossed into
  // the next cell.
  const int total = count + ((n.flags & kBridgeNode) ? 1 : 0);
  for (int i = 0; i < total; ++i) {
    const bool self = i == count;
    NodeRef c = ref;
    if (!self) {
      const size_t slot = size_t(n.first) + size_t(i);
      if (slot >= cell->pedList.size() || cell->pedList[slot] >= cell->pedNodes.size()) continue;
      c.node = cell->pedList[slot];
    }
    bool bridged = false;
    if (cell->pedNodes[c.node].flags & kBridgeNode) {
      NodeRef across;
      // An unresolved bridge stays usable as an ordinary neighbour, but the extra self pass is
      // dropped.
      if (resolveBridge(game, c, across)) c = across, bridged = true;
      else if (self) continue;
    }
    int32_t w[2];
    if (!bridged && c.sameNode(ref)) {
      // A link of the node to itself: the direction it was entered by.
      const size_t slot = n.first;
      int32_t back[3] = {here[0], here[1], here[2]};
      if (slot < cell->pedList.size() && cell->pedList[slot] < cell->pedNodes.size()) {
        const Collision::PathNode& t = cell->pedNodes[cell->pedList[slot]];
        nodePosition(t.x, t.y, t.z, back);
      }
      planUnitBetween(back, here, w);
    } else {
      int32_t there[3];
      if (!nodeAt(game, c, there)) continue;
      planUnitBetween(here, there, w);
    }
    // Each later backward candidate overwrites the fallback, so the last one is used when nothing
    // else was listed.
    if (dot12(u, w) < kBackCone) {
      fallback = c, haveFallback = true;
      continue;
    }
    if (listedCount < listed.size()) listed[listedCount++] = {c, {w[0], w[1]}, bridged};
  }
  if (listedCount == 0) {
    if (!haveFallback) return false;
    out = fallback;
    return true;
  }
  size_t chosen = 0;
  if (preferred) {
    int32_t best = -4096000;
    for (size_t i = 0; i < listedCount; ++i) {
      const int32_t d = dot12(preferred, listed[i].w);
      if (d >= best) best = d, chosen = i;
    }
  } else {
    chosen = Rand16Critical(unsigned(listedCount));
  }
  out = listed[chosen].ref;
  // A chosen bridge node not crossed in the loop, because its resolve failed there, is tried once
  // more; on failure the bridge node itself is returned.
  if (!listed[chosen].bridged && (nodeFlags(game, out) & kBridgeNode)) {
    NodeRef across;
    if (resolveBridge(game, out, across)) out = across;
  }
  return true;
}

// When from is an existing road node, the next node comes from from's own links and must differ
// from the current to; otherwise it comes from to's links, scored against the arrival point. On
// success to becomes from and a new target is set.
bool Pedestrians::advance(Game& game, Ped& ped) {
  int32_t arrival[3] = {};
  if (!nodeAt(game, ped.from, arrival)) nodeAt(game, ped.to, arrival);
  int32_t unused[3];
  const bool fromIsRoad = !ped.from.onPaths && nodeAt(game, ped.from, unused);
  NodeRef next;
  if (!nextNode(game, fromIsRoad ? ped.from : ped.to, arrival, nullptr, next)) return false;
  if (next.sameNode(ped.to)) return false;
  ped.from = ped.to;
  ped.to = next;
  setTarget(game, ped);
  return true;
}

// Only x and y are set, each with its own offset, so the target lies in a 1.5-unit square around
// the node; a missing node keeps the old target.
void Pedestrians::setTarget(Game& game, Ped& ped) {
  int32_t p[3];
  if (!nodeAt(game, ped.to, p)) return;
  ped.target[0] = p[0] + jitter();
  ped.target[1] = p[1] + jitter();
}

// While a detour runs, each call takes one tick off detourTicks and aims at detourPoint as long as
// ticks remain; coming within two units ends it, and the call that reaches zero already aims at
// point. A stuck ped with no detour gets a new one.
void Pedestrians::gotoTarget(Game& game, Ped& ped, const int32_t point[2], int speedClass, bool sprint) {
  const int32_t* aim = point;
  auto aimAtDetour = [&] {
    aim = ped.detourPoint;
    if (fixedpoint::planDistanceSquared(ped.body.pos, ped.detourPoint) <= kTwoUnitsSquared) ped.detourTicks = 0;
  };
  if (ped.detourTicks != 0) {
    if (--ped.detourTicks > 0) aimAtDetour();
  } else if (ped.stuck) {
    // a is a 16-bit angle and k is pi / 32768, so the two sines give its sine and, a quarter turn
    // on, its cosine; the point lies 10 units away, a = 0 putting it 40960 along +y.
    const int32_t a = int16_t(int32_t(Rand32Critical(0xFFFF)) - 0x7FFF);
    const float k = 9.587378e-5f;
    ped.detourPoint[0] = ped.body.pos[0] + 10 * int32_t(std::floor(4096.0f * std::sin(float(a) * k)));
    ped.detourPoint[1] = ped.body.pos[1] + 10 * int32_t(std::floor(4096.0f * std::sin(float(a + 0x4000) * k)));
    ped.detourTicks = 10;
    aimAtDetour();
  }
  Player::Input input;
  input.move = true;
  input.heading = headingTowards(int64_t{aim[0]} - ped.body.pos[0], int64_t{aim[1]} - ped.body.pos[1]);
  input.sprint = sprint;
  input.speedClass = uint8_t(speedClass);
  ped.body.act(input, &game.pedSprites);
  ped.acted = 1;
  ped.moved = 1;
}

// Arms once the ped moved no more than 0.3 units since previous (0.3 * 4096, squared, is 1509949),
// then counts ticks within one unit of the armed sample; the arming tick counts too, so the 46th
// counted tick flags it stuck. Leaving that circle clears it all.
void Pedestrians::updateStuck(Ped& ped, const int32_t previous[3]) {
  auto clear = [&] {
    ped.stuckArmed = 0;
    ped.stuck = 0;
    ped.stuckTicks = 0;
    ped.stuckSample[0] = ped.stuckSample[1] = 0;
  };
  if (!ped.moved || ped.body.dead || ped.body.seated) {
    clear();
    return;
  }
  if (!ped.stuckArmed) {
    int64_t moved = 0;
    for (int i = 0; i < 3; ++i) {
      const int64_t d = int64_t{ped.body.pos[i]} - previous[i];
      moved += d * d;
    }
    if (moved > 1509949) return;
    ped.stuckArmed = 1;
    ped.stuckSample[0] = ped.body.pos[0];
    ped.stuckSample[1] = ped.body.pos[1];
    ped.stuckTicks = 0;
  }
  if (fixedpoint::planDistanceSquared(ped.body.pos, ped.stuckSample) <= 0xFFFFFF) {
    ++ped.stuckTicks;
    if (ped.stuckTicks > 45) ped.stuck = 1;
    return;
  }
  clear();
}

void Pedestrians::stand(Game& game, Ped& ped) {
  Player::Input input;
  input.move = false;
  input.speedClass = 2;
  ped.body.act(input, &game.pedSprites);
  ped.acted = 1;
}

// fraction is a 4.12 share of the way from a to b: the two scalings cancel, so 2048 becomes 5000
// and then 2048 again, the midpoint.
bool Pedestrians::rejoinAt(Game& game, Ped& ped, NodeRef a, NodeRef b, int32_t fraction) {
  int32_t pa[3], pb[3];
  if (!nodeAt(game, a, pa) || !nodeAt(game, b, pb)) return false;
  const int64_t f = int64_t(int16_t((int64_t{fraction} * 625) >> 8)) * 4096 / 10000;
  for (int i = 0; i < 2; ++i) ped.rejoinPoint[i] = pa[i] + int32_t(((int64_t{pb[i]} - pa[i]) * f) >> 12);
  ped.from = a;
  ped.to = b;
  setTarget(game, ped);
  ped.rejoining = 1;
  return true;
}

// Only the first call searches, within 1000 units, pavement links first; later calls walk to the
// rejoin point at speed class 1 and switch to walking within two units. With no link found both
// refs are cleared, and with no link or a failed rejoinAt the ped stands and false is returned.
bool Pedestrians::rejoin(Game& game, Ped& ped) {
  if (!ped.rejoining) {
    NodeRef a, b;
    int32_t fraction = 0;
    const int32_t radius = 1000 * 4096;
    if (nearestLink(game, ped.body.pos, radius, a, b, fraction, true) ||
        nearestLink(game, ped.body.pos, radius, a, b, fraction, false)) {
      rejoinAt(game, ped, a, b, fraction);
    } else {
      ped.to = NodeRef{};
      ped.from = NodeRef{};
    }
  }
  if (ped.rejoining) {
    if (fixedpoint::planDistanceSquared(ped.body.pos, ped.rejoinPoint) > kTwoUnitsSquared) {
      gotoTarget(game, ped, ped.rejoinPoint, 1, false);
      return true;
    }
    ped.rejoining = 0;
    ped.walkMode = 1;
    // For a road link, from takes to's value so that advance draws the next node from that road
    // node's own links.
    if (ped.to.valid() && !ped.to.onPaths) ped.from = ped.to;
    stand(game, ped);
    return true;
  }
  stand(game, ped);
  return ped.rejoining;
}

// While idleTicks remain it holds the ped and replays a one-shot animation, restarting it whenever
// stepOneShot reports its end; at zero it puts the ped back into walking mode.
bool Pedestrians::idle(Game& game, Ped& ped) {
  if (ped.idleTicks > 0) --ped.idleTicks;
  Player::Input input;
  input.speedClass = 2;
  if (ped.idleTicks > 0) {
    input.skipAnimate = true;
    ped.body.act(input, &game.pedSprites);
    if (!ped.idleAnim) {
      ped.body.playOneShot(172, 173, false, false);
      ped.idleAnim = 1;
    } else if (ped.body.stepOneShot(&game.pedSprites)) {
      ped.idleAnim = 0;
    }
  } else {
    ped.idleAnim = 0;
    ped.walkMode = 1;
    ped.body.act(input, &game.pedSprites);
  }
  ped.acted = 1;
  return true;
}

// Roll and flight come first, then talking, idling and the return to the network; only a ped on a
// valid link reaches the decisions, evasion and the move.
bool Pedestrians::wander(Game& game, Ped& ped) {
  if (roll(game, ped)) return true;
  if (ped.fleeing) {
    fleeStep(game, ped);
    return true;
  }

  // The decision clock: a decision at most every 150 ticks.
  const uint16_t now = uint16_t(game.tickCount);
  if (!ped.choiceArmed) {
    ped.choiceTick = now;
    ped.choiceArmed = 1;
  }
  // Elapsed ticks with the 16-bit wrap undone: choiceTick 65500 and now 20 give -65480, plus 65536
  // is 56.
  int32_t e = int32_t(now) - int32_t(ped.choiceTick);
  if (e < -0x7FFF) e += 0x10000;
  // e keeps its value after the reset, so the decisions at e >= 150 run on the same tick the clock
  // restarts.
  if (e > kDecisionTicks - 1) ped.choiceTick = now;

  if (talk(game, ped)) return true;
  if (ped.walkMode == 2) return idle(game, ped);
  int32_t unused[3];
  if (!nodeAt(game, ped.to, unused)) {
    ped.walkMode = 0;
    return rejoin(game, ped);
  }
  if (ped.walkMode == 0) return rejoin(game, ped);

  if (e >= kDecisionTicks) {
    if (Rand16Critical(100) < 11 && canTalk(ped) && ped.lookAt) {
      startTalk(ped);
      stand(game, ped);
      return true;
    }
    // Only at idle-point nodes, for type 1 peds of a subtype other than 1, on a roll under 75; the
    // pause lasts 20 plus Rand32Critical(70) ticks.
    if ((nodeFlags(game, ped.to) & kIdlePoint) && ped.type == 1 && ped.subType != 1 && Rand16Critical(100) < 75) {
      ped.walkMode = 2;
      ped.idleTicks = 20 + int32_t(Rand32Critical(70));
      ped.idleAnim = 0;
      stand(game, ped);
      return true;
    }
  }

  const int hurry = evade(game, ped);
  if (hurry == 0) ped.evaded = 0;
  if (roll(game, ped)) return true;

  if (ped.detourTicks != 0 || fixedpoint::planDistanceSquared(ped.body.pos, ped.target) > kOneUnitSquared ||
      advance(game, ped)) {
    const bool slowWalker = ped.type == 1 && ped.subType == 1;
    const bool raining = game.world.cycle.values[TimeCycle::kRain] >= 2048.0f;
    // Type 1 subtype 1 walkers, and every ped once rain reaches 2048, walk at class 2; the rest
    // use the evade result plus one.
    gotoTarget(game, ped, ped.target, (slowWalker || raining) ? 2 : hurry + 1, false);
    return true;
  }
  // With no next node the ped drops its link and stands; on a later tick the unresolved to sends
  // it to rejoin.
  ped.walkMode = 0;
  ped.to = NodeRef{};
  ped.from = NodeRef{};
  stand(game, ped);
  return true;
}
