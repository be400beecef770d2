/*
 * Builds the city-population files and writes them into a DataFolder. RoadGraph and PavementPaths
 * collect nodes with per-node link lists. When serialised, they flatten those lists into one
 * array, give each node the index of its first link and put its link count into flag bits 2-4.
 * pedinfo_bin and popinfo_bin gather variable-length lists in a side buffer, so their fixed tables
 * can hold offsets into them. CityPopulation::sample fills every part, and add_city_population
 * writes them all.
 */
#include "testkit/population_writer.h"

#include <cmath>
#include <stdexcept>

#include "testkit/table_writer.h"

namespace testkit {

namespace {

constexpr uint32_t kAiHeader = 16;
constexpr uint32_t kPedInfoHeader = 88;

void put_node(ByteWriter& out, const RoadNodeRecord& n) {
  // Two u16, two i16 and two bytes make the 10-byte record.
  out.u16(n.first_link).u16(n.flags).i16(n.x).i16(n.y).i8(n.z).u8(n.spare);
}

// Rounds to the nearest step: 2.3 units at 8 per unit give 18.4, which is stored as 18.
int16_t fixed(double units, double per_unit) { return static_cast<int16_t>(std::lround(units * per_unit)); }

}  // namespace

Bytes ai_bin(std::span<const uint16_t> links, std::span<const RoadNodeRecord> nodes,
             std::optional<uint32_t> node_offset) {
  // Links start after the 16-byte header at two bytes each, so three links end at 22, the default
  // node offset.
  const uint32_t after_links = kAiHeader + 2 * static_cast<uint32_t>(links.size());
  const uint32_t offset = node_offset.value_or(after_links);
  // A later offset is allowed: offset 24 after three links leaves two zero bytes.
  if (offset < after_links) throw std::invalid_argument("the node table would overwrite the links");
  ByteWriter out;
  out.u32(static_cast<uint32_t>(links.size())).u32(static_cast<uint32_t>(nodes.size())).u32(0).u32(offset);
  for (uint16_t l : links) out.u16(l);
  // Here out.size() equals after_links, so this fills exactly the gap up to the chosen offset.
  out.zeros(offset - out.size());
  for (const RoadNodeRecord& n : nodes) put_node(out, n);
  return out.take();
}

int RoadGraph::node(double x, double y, double z, uint16_t flags) {
  Node n;
  n.record.x = fixed(x, 8);
  n.record.y = fixed(y, 8);
  n.record.z = static_cast<int8_t>(std::lround(z * 2));
  // Bits 2-4 are cleared because bytes() ORs the link count into them.
  n.record.flags = static_cast<uint16_t>(flags & ~0x1Cu);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size() - 1);
}

RoadGraph& RoadGraph::link(int from, int to) {
  std::vector<uint16_t>& links = nodes_.at(static_cast<size_t>(from)).links;
  // The count must fit three flag bits, so seven is the most, and at() throws on an unknown
  // `from`.
  if (links.size() >= 7) throw std::length_error("a road node holds at most seven links");
  links.push_back(static_cast<uint16_t>(to));
  return *this;
}

Bytes RoadGraph::bytes() const {
  std::vector<uint16_t> links;
  std::vector<RoadNodeRecord> nodes;
  for (const Node& n : nodes_) {
    RoadNodeRecord r = n.record;
    // first_link indexes the flattened list: node 0 with two links gets 0, and node 1 then gets 2.
    r.first_link = static_cast<uint16_t>(links.size());
    // A node with two links gets 2 << 2 = 8 added to its flags.
    r.flags = static_cast<uint16_t>(r.flags | n.links.size() << 2);
    links.insert(links.end(), n.links.begin(), n.links.end());
    nodes.push_back(r);
  }
  return ai_bin(links, nodes);
}

Bytes zone_file(std::span<const ZoneRecord> zones) {
  ByteWriter out;
  // Each record is an 8-byte name field and four i16 edges, 16 bytes in all.
  for (const ZoneRecord& z : zones) out.fixed_str(z.name, 8).i16(z.x1).i16(z.y1).i16(z.x2).i16(z.y2);
  return out.take();
}

Bytes navigation_tables_bin(std::span<const NavigationZoneRecord> navigation,
                            std::span<const IslandZoneRecord> islands) {
  TableWriter out("ZOQNAV1");
  // Both counts come before either list. Each navigation record is 8 + 2 + 1 + 1 bytes and each
  // island record 8 + 4, so the island records start at 12 × the navigation count past the counts.
  out.raw().u32(static_cast<uint32_t>(navigation.size())).u32(static_cast<uint32_t>(islands.size()));
  for (const NavigationZoneRecord& n : navigation)
    out.raw().fixed_str(n.name, 8).u16(n.text_key).u8(n.affluence).u8(n.bleed_disallowed);
  for (const IslandZoneRecord& i : islands) out.raw().fixed_str(i.name, 8).u32(i.island);
  return out.bytes();
}

PedInfo PedInfo::grouped(std::vector<PedTypeRecord> records) {
  PedInfo info;
  // Each of the 20 type slots takes the index of the first record whose type matches. Records keep
  // their order, and types of 20 or more fill no slot: the sample's citizen, worker and cop set
  // slot 1 to 0 and slot 10 to 2.
  for (size_t type = 0; type < info.first_record.size(); ++type) {
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].type == type) {
        info.first_record[type] = static_cast<uint32_t>(i);
        break;
      }
    }
  }
  info.records = std::move(records);
  return info;
}

Bytes pedinfo_bin(const PedInfo& info) {
  // Every record's sets and reaction list lie between the header and the
  // record table, which runs to the end of the file.
  ByteWriter lists;
  std::vector<std::array<uint32_t, 3>> offsets;  // ignores, notices, reactions
  for (const PedTypeRecord& r : info.records) {
    // The lists start right after the 88-byte header, which is two u32 and twenty first-record
    // indexes.
    const uint32_t at = kPedInfoHeader + static_cast<uint32_t>(lists.size());
    // Ignores and notices are 7 bytes each, so notices start at at+7 and reactions at at+14. A
    // record at 88 with two 3-byte reactions takes 20 bytes, so the next one starts at 108.
    offsets.push_back({at, at + 7, at + 14});
    lists.bytes(r.ignores).bytes(r.notices);
    for (const auto& rule : r.reactions) lists.bytes(rule);
  }
  ByteWriter out;
  // The second header word is the record table's offset, just past the lists.
  out.u32(0).u32(kPedInfoHeader + static_cast<uint32_t>(lists.size()));
  for (uint32_t first : info.first_record) out.u32(first);
  out.bytes(lists.data());
  for (size_t i = 0; i < info.records.size(); ++i) {
    const PedTypeRecord& r = info.records[i];
    // Each table entry comes to 32 bytes, and the reaction count is narrowed to one byte.
    out.u32(offsets[i][0]).u32(offsets[i][1]).u32(offsets[i][2]).u8(static_cast<uint8_t>(r.reactions.size()));
    out.u8(r.type).u8(r.sub_type).zeros(5);
    out.u8(r.weapon_a).u8(r.weapon_b).u8(r.chance_a).u8(r.chance_b).u8(0);
    out.u8(r.variant_a).u8(r.variant_b).u8(r.fixed_skin2).u8(r.fixed_skin).u8(r.drops_weapon).zeros(2);
  }
  return out.take();
}

Bytes popinfo_bin(const PopInfo& info) {
  constexpr uint32_t kHeader = 16;  // 14 bytes and two of padding
  const uint32_t byte_table = kHeader;
  // Table entries are 8 bytes each. With two byte lists and one model list, the tables start at
  // 16, 32 and 40, and the lists at 104, since makeups always has eight entries.
  const uint32_t pair_table = byte_table + 8 * static_cast<uint32_t>(info.byte_lists.size());
  const uint32_t makeup_table = pair_table + 8 * static_cast<uint32_t>(info.model_lists.size());
  uint32_t lists = makeup_table + 8 * static_cast<uint32_t>(info.makeups.size());

  ByteWriter out;
  // Only the byte-list count is stored, so the pair-list count follows only from the gap between
  // the pair and makeup tables.
  out.u32(byte_table).u32(pair_table).u32(makeup_table).u16(static_cast<uint16_t>(info.byte_lists.size())).u16(0);
  ByteWriter data;
  for (const auto& list : info.byte_lists) {
    // Offsets point into the data after the tables: in the sample, the first byte list is at 104
    // and the second at 107.
    out.u32(lists + static_cast<uint32_t>(data.size())).u8(static_cast<uint8_t>(list.size())).zeros(3);
    data.bytes(list);
  }
  for (const auto& list : info.model_lists) {
    out.u32(lists + static_cast<uint32_t>(data.size())).u16(static_cast<uint16_t>(list.size())).u16(0);
    // Pairs are four bytes with no alignment after the byte lists, so the sample's model list
    // starts at 109.
    for (auto [value, weight] : list) data.u16(value).u16(weight);
  }
  for (const PopInfo::Makeup& m : info.makeups) {
    out.u32(lists + static_cast<uint32_t>(data.size())).u16(static_cast<uint16_t>(m.entries.size()));
    out.u8(m.low_roads).u8(m.ordinary_roads);
    for (auto [list, weight] : m.entries) data.u16(list).u16(weight);
  }
  out.bytes(data.data());
  return out.take();
}

int PavementPaths::node(int cx, int cy, double x, double y, double z, uint16_t flags) {
  // operator[] creates the cell on its first node, whereas link and bridge use at() and throw for
  // a cell that has none.
  Cell& cell = cells_[{cx, cy}];
  Node n;
  // Flags are stored as given here, and cells() later replaces bits 2-4 with the link count.
  n.record.flags = flags;
  n.record.x = int16_t(std::lround(x * 8));
  n.record.y = int16_t(std::lround(y * 8));
  n.record.z = int8_t(std::lround(z * 2));
  cell.nodes.push_back(n);
  return int(cell.nodes.size()) - 1;
}

PavementPaths& PavementPaths::link(int cx, int cy, int from, int to) {
  Node& n = cells_.at({cx, cy}).nodes.at(size_t(from));
  if (n.links.size() >= 7) throw std::logic_error("a path node has at most seven links");
  n.links.push_back(uint16_t(to));
  return *this;
}

PavementPaths& PavementPaths::bridge(int cx, int cy, int node, int ncx, int ncy) {
  Cell& cell = cells_.at({cx, cy});
  cell.nodes.at(size_t(node)).record.flags |= kBridge;
  // The neighbour is stored as one cell number, cx + 140 × cy, so cell (70, 50) becomes 7070.
  cell.bridges.emplace_back(uint16_t(node), uint16_t(ncx + 140 * ncy));
  return *this;
}

std::vector<WorldCell> PavementPaths::cells() const {
  std::vector<WorldCell> out;
  // The map is ordered by (cx, cy), so cells come out sorted by cx, then cy.
  for (const auto& [at, cell] : cells_) {
    WorldCell wc;
    wc.cx = at.first;
    wc.cy = at.second;
    WorldPedPaths paths;
    for (const Node& n : cell.nodes) {
      WorldPathNode record = n.record;
      record.first = uint16_t(paths.list.size());
      record.flags = uint16_t((record.flags & ~0x1Cu) | (n.links.size() << 2));
      paths.list.insert(paths.list.end(), n.links.begin(), n.links.end());
      paths.nodes.push_back(record);
    }
    // Bridges are copied as (node index, neighbour cell) pairs, and their count is narrowed to a
    // byte.
    paths.links = cell.bridges;
    paths.link_count = uint8_t(cell.bridges.size());
    wc.ped_paths = paths;
    out.push_back(std::move(wc));
  }
  return out;
}

CityPopulation CityPopulation::sample() {
  CityPopulation city;
  // A 100-unit square block around the origin; the road along y = -50 is a
  // major two-lane road.
  constexpr uint16_t kMajorTwoLanes = (1u << 9) | (1u << 10);
  RoadGraph& g = city.roads;
  // Node numbers follow insertion order: sw 0, se 1, ne 2, nw 3 and centre 4. The centre's z of
  // 0.5 is stored as 1.
  const int sw = g.node(-50, -50, 0, kMajorTwoLanes);
  const int se = g.node(50, -50, 0, kMajorTwoLanes);
  const int ne = g.node(50, 50, 0);
  const int nw = g.node(-50, 50, 0, 1u << 13);
  const int centre = g.node(0, 0, 0.5, 1u << 15);
  // No node ends with more than three links (sw: se, nw, centre), within the seven-link limit.
  g.road(sw, se).road(se, ne).road(ne, nw).road(nw, sw);
  g.road(centre, sw).road(centre, ne);

  // Zone edges in 5-unit cells: the city spans cells -12..12.
  city.nav_zones = {{"CENTRE", -12, -12, 12, 12}, {"EDGE", -30, -30, 30, 30}};
  city.island_zones = {{"MAIN", -30, -30, 30, 30}};
  city.info_zones = {{"DOWNTOWN", -12, -12, 0, 12}, {"DOWNTOWN", 0, -12, 12, 12}, {"SUBURB", -30, -30, 30, 30}};
  city.navigation = {{"CENTRE", 21, 3, 0}, {"EDGE", 22, 1, 1}};
  city.islands = {{"MAIN", 1}};

  PedTypeRecord citizen{.type = 1, .sub_type = 0, .reactions = {{50, 1, 9}, {100, 2, 3}}};
  PedTypeRecord worker{.type = 1, .sub_type = 1, .reactions = {{100, 1, 9}}};
  PedTypeRecord cop{.type = 10, .sub_type = 0, .reactions = {{100, 4, 9}}, .weapon_a = 1, .chance_a = 100};
  cop.ignores[0] = 0x03;  // the two citizens
  // Only types 1 and 10 occur, so first_record[1] is 0, first_record[10] is 2 and every other slot
  // is 0.
  city.peds = PedInfo::grouped({citizen, worker, cop});

  city.pop.byte_lists = {{0, 1, 2}, {3, 18}};
  city.pop.model_lists = {{{1, 10}, {2, 5}}};
  city.pop.makeups[0] = {{{0, 10}}, 0, 0};
  city.pop.makeups[1] = {{{1, 10}}, 0, 1};

  PavementPaths& p = city.pavement;
  constexpr int W = kWestCellX, E = kEastCellX, Y = kCellY;
  const int w0 = p.node(W, Y, -40, 20);
  const int w1 = p.node(W, Y, -20, 20);
  const int w2 = p.node(W, Y, -1, 20);
  // The two bridges name each other's cells: west node 2 stores 7070 and east node 0 stores 7069.
  p.walk(W, Y, w0, w1).walk(W, Y, w1, w2).bridge(W, Y, w2, E, Y);
  const int e0 = p.node(E, Y, -1, 20);
  const int e1 = p.node(E, Y, 20, 20);
  const int e2 = p.node(E, Y, 40, 20, 0, PavementPaths::kIdlePoint);
  p.walk(E, Y, e0, e1).walk(E, Y, e1, e2).bridge(E, Y, e0, W, Y);
  return city;
}

void add_city_population(DataFolder& folder, const CityPopulation& city) {
  folder.wad_entry("ai.bin", city.roads.bytes())
      .wad_entry("navzones.bin", zone_file(city.nav_zones))
      .wad_entry("islzones.bin", zone_file(city.island_zones))
      .wad_entry("infozones.bin", zone_file(city.info_zones))
      .wad_entry("pedinfo.bin", pedinfo_bin(city.peds))
      .wad_entry("popinfo.bin", popinfo_bin(city.pop))
      .loose("navigation_tables.bin", navigation_tables_bin(city.navigation, city.islands))
      .loose("driving_props.bin", driving_props_bin(city.driving));
  // world.bin is added only when the pavement has at least one cell.
  if (!city.pavement.empty()) add_world_bin(folder, world_bin(city.pavement.cells(), 14000));
}

}  // namespace testkit
