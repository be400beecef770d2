/*
 * Serialises WorldCell values into world.bin. world_cell_sections turns a cell into up to twelve
 * length-prefixed sections, applying raw overrides last. world_bin zeroes an index, then for each
 * cell deflates its data, appends the block 64-byte aligned, and patches the cell's index word at
 * key cx × 100 + cy. world_ground and world_ground_set pack 2-bit ground codes four to a byte.
 * world_bin_flat and add_world_bin build on these.
 */
#include "testkit/world_bin_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testkit {

namespace {

// Rows per column; a cell's index key is cx × 100 + cy.
constexpr int kRows = 100;

template <class T, class Write>
Bytes counted(const std::vector<T>& records, Write write) {
  // An empty list gives an empty section, written with length 0 rather than a zero count.
  if (records.empty()) return {};
  ByteWriter w;
  w.u32(uint32_t(records.size()));
  for (const T& r : records) write(w, r);
  return w.take();
}

void write_box(ByteWriter& w, const WorldBox& b) {
  // Each box record is 28 bytes.
  w.i32(b.x).i32(b.y).i32(b.z).i32(b.hx).i32(b.hy).i32(b.hz).i16(b.yaw).u16(b.flags);
}

void write_cyl(ByteWriter& w, const WorldCyl& c) {
  w.i32(c.x).i32(c.y).i32(c.z).i32(c.radius).i32(c.height).i32(c.kind);
}

void write_prop(ByteWriter& w, const WorldProp& p) {
  w.u16(p.type).i16(p.kind).i16(p.yaw).u16(p.state).i32(p.x).i32(p.y).i32(p.z);
}

void write_car_gen(ByteWriter& w, const WorldCarGen& g) {
  // Each car generator record is 20 bytes, ending in three zero bytes.
  w.i32(g.x).i32(g.y).i32(g.z).u16(g.heading).u8(g.model).u8(g.flags).u8(g.car_byte).zeros(3);
}

void write_point16(ByteWriter& w, const WorldPoint16& p) {
  w.bytes(p.head).i32(p.x).i32(p.y).i32(p.z);
}

Bytes meshes_section(const std::vector<WorldMesh>& meshes) {
  if (meshes.empty()) return {};
  ByteWriter w;
  w.u32(uint32_t(meshes.size()));
  for (const WorldMesh& m : meshes) {
    // The point and triangle counts are truncated to 16 bits.
    w.i32(m.min_x).i32(m.min_y).i32(m.max_x).i32(m.max_y).u16(uint16_t(m.points.size())).u16(uint16_t(m.tris.size()));
    for (const auto& p : m.points) w.i32(p[0]).i32(p[1]).i32(p[2]);
    // Each triangle record is 40 bytes: 12 zeros, the three index bytes, then 25 zeros.
    for (const WorldTri& t : m.tris) w.zeros(12).u8(t.i0).u8(t.i1).u8(t.i2).zeros(25);
  }
  return w.take();
}

Bytes ped_paths_section(const WorldPedPaths& p) {
  ByteWriter w;
  // Exactly eight slots are always written: missing links are zero, and links beyond eight are
  // dropped.
  for (size_t i = 0; i < 8; ++i) {
    auto link = i < p.links.size() ? p.links[i] : std::pair<uint16_t, uint16_t>{0, 0};
    w.u16(link.first).u16(link.second);
  }
  // 32 bytes of slots plus 12 header bytes put the list at 44; with two list entries the nodes
  // start at 48.
  const uint32_t node_offset = uint32_t(44 + 2 * p.list.size());
  w.u32(node_offset).u16(uint16_t(p.list.size())).u16(uint16_t(p.nodes.size())).zeros(2).u8(p.link_count).u8(0);
  for (uint16_t v : p.list) w.u16(v);
  for (const WorldPathNode& n : p.nodes) w.u16(n.first).u16(n.flags).i16(n.x).i16(n.y).i8(n.z).u8(0);
  return w.take();
}

Bytes deflate(const Bytes& raw) {
  // Sized for the worst case, then shrunk to the real compressed length.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
    throw std::runtime_error("world_bin: compress failed");
  out.resize(size);
  return out;
}

}  // namespace

std::array<uint8_t, 400> world_ground(int code) {
  std::array<uint8_t, 400> g{};
  uint8_t c = uint8_t(code & 3);
  // The code is repeated in all four 2-bit fields, so code 1 fills every byte with 0x55.
  g.fill(uint8_t(c | c << 2 | c << 4 | c << 6));
  return g;
}

Bytes world_bin_flat(int cx0, int cy0, int cx1, int cy1) {
  std::vector<WorldCell> cells;
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx) {
      WorldCell c;
      c.cx = cx;
      c.cy = cy;
      c.ground = world_ground(1);
      cells.push_back(std::move(c));
    }
  return world_bin(cells, 14000);
}

void world_ground_set(std::array<uint8_t, 400>& ground, int gx, int gy, int code) {
  // Square (5, 20) is index 805, which is byte 201 at shift 2. Taking the shift from gx alone
  // works because each 40-square row starts on a byte boundary.
  int i = gx + 40 * gy;
  int shift = 2 * (gx & 3);
  ground[size_t(i >> 2)] = uint8_t((ground[size_t(i >> 2)] & ~(3 << shift)) | (code & 3) << shift);
}

Bytes world_cell_sections(const WorldCell& cell) {
  // Sections 5 and 9 are never built, so they stay empty unless a raw override sets them.
  std::array<Bytes, 12> s;
  s[0] = counted(cell.boxes, write_box);
  s[1] = counted(cell.cyls, write_cyl);
  s[2] = meshes_section(cell.meshes);
  if (cell.ped_paths) s[3] = ped_paths_section(*cell.ped_paths);
  s[4] = counted(cell.pickups, write_point16);
  s[6] = counted(cell.props, write_prop);
  s[7] = counted(cell.car_gens, write_car_gen);
  s[8] = counted(cell.emitters, write_point16);
  if (cell.ground) s[10] = Bytes(cell.ground->begin(), cell.ground->end());
  if (cell.road_nodes) {
    ByteWriter w;
    w.u16(uint16_t(cell.road_nodes->size()));
    for (uint16_t id : *cell.road_nodes) w.u16(id);
    s[11] = w.take();
  }
  // at() throws for any section number outside 0..11.
  for (const auto& [n, bytes] : cell.raw) s.at(size_t(n)) = bytes;

  ByteWriter w;
  // Sections beyond section_count are not written at all, not even their lengths.
  for (int n = 0; n < cell.section_count && n < 12; ++n) w.u32(uint32_t(s[size_t(n)].size())).bytes(s[size_t(n)]);
  return w.take();
}

uint32_t world_index_word(uint32_t offset_units, uint32_t packed_units, uint32_t extra_units) {
  // The fields are 17, 7 and 7 bits wide.
  if (offset_units > 0x1FFFF || packed_units > 0x7F || extra_units > 0x7F)
    throw std::invalid_argument("world_index_word: field out of range");
  return offset_units | packed_units << 17 | extra_units << 24;
}

Bytes world_bin(const std::vector<WorldCell>& cells, size_t index_words) {
  size_t words = index_words;
  for (const WorldCell& c : cells) {
    if (c.cx < 0 || c.cy < 0 || c.cy >= kRows) throw std::invalid_argument("world_bin: cell outside the grid");
    // The index grows to cover the highest key even when index_words is smaller.
    words = std::max(words, size_t(c.cx * kRows + c.cy + 1));
  }
  ByteWriter w;
  // Aligning after the index makes every block offset a whole number of 64-byte units.
  w.zeros(words * 4).align(64);
  for (const WorldCell& c : cells) {
    Bytes raw = c.inflated ? *c.inflated : world_cell_sections(c);
    Bytes block = deflate(raw);
    size_t packed_units = (block.size() + 63) / 64;
    size_t room = packed_units * 64 + 64;
    // For a 100-byte block, packed is 2 and room is 192; raw data of 300 bytes then needs (300 -
    // 192 + 63) / 64 = 2 extra units.
    size_t extra_units = raw.size() > room ? (raw.size() - room + 63) / 64 : 0;
    // The offset is exact because the output was aligned to 64 before this block.
    w.patch_u32(size_t(c.cx * kRows + c.cy) * 4,
                world_index_word(uint32_t(w.size() / 64), uint32_t(packed_units), uint32_t(extra_units)));
    w.bytes(block).align(64);
  }
  return w.take();
}

void add_world_bin(DataFolder& folder, const Bytes& world) { folder.wad_entry("world.bin", world); }

}  // namespace testkit
