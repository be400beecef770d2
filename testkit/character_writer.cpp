/*
 * Serialises the character structs into byte images: the model as nested chunks built with
 * wby_chunk, the animation bank as four-character tagged sections built with char_section, and PVR
 * textures made of ETC1 blocks. Each optional count, size or offset field, when unset, is derived
 * from the vectors actually written, so a test that sets one gets a mismatched header over an
 * unchanged body. The model is built inside out: batches into strip packets, packets behind a
 * strip table, then the material list and skin appended to the geometry, which sits in the atomic
 * beside the frame list. The sample builders at the end assemble the documented character, its
 * bank and the variant seed files.
 */
#include "testkit/character_writer.h"

#include <bit>
#include <cmath>
#include <span>

#include "testkit/wby_writer.h"

namespace testkit {

namespace {

// Chunk types written as fixed ids; the types a test may change are fields of CharacterFile
// instead.
constexpr uint32_t kStruct = 0x01, kExtension = 0x03, kFrameList = 0x0E, kAtomic = 0x14, kSkin = 0x116,
                   kBoneData = 0x11E;

Bytes concat(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each stream is an unpack word followed by its vertex data padded to 4: positions take 6 bytes a
// vertex, so three vertices take 18 bytes plus 2 padding, and uvs take 2 bytes a vertex.
Bytes batchBytes(const CharBatch& b, uint32_t layout) {
  const size_t n = b.vertices.size();
  ByteWriter w;
  w.u32(b.header).zeros(12).u32(b.count.value_or(uint32_t(n)));
  w.u32(b.positionStream[0]).u32(0).u32(b.positionStream[1]).zeros(16).u32(b.positionUnpack);
  for (const CharVertex& v : b.vertices)
    for (int16_t p : v.position) w.i16(p);
  w.align(4);
  w.u32(b.uvStream[0]).u32(0).u32(b.uvStream[1]).zeros(16).u32(b.uvUnpack);
  for (const CharVertex& v : b.vertices) w.u8(v.uv[0]).u8(v.uv[1]);
  w.align(4);
  // Layout bit 3 adds a colour stream written as zeros, 2 bytes a vertex; bit 1 adds the normals.
  // Skin words are 16 bytes a vertex, so they need no padding.
  if (layout & 8) w.u32(b.colourUnpack).zeros(2 * n).align(4);
  if (layout & 2) {
    w.u32(b.normalUnpack);
    for (const CharVertex& v : b.vertices)
      for (int8_t c : v.normal) w.i8(c);
    w.align(4);
  }
  w.u32(b.skinUnpack);
  for (const CharVertex& v : b.vertices)
    for (uint32_t s : v.skin) w.u32(s);
  w.u32(b.drawCommand);
  for (int i = 0; i < b.zeroWords; ++i) w.u32(0);
  return w.take();
}

Bytes packetBytes(const CharStrip& s, uint32_t layout) {
  ByteWriter body;
  for (const CharBatch& b : s.batches) body.bytes(batchBytes(b, layout));
  body.align(16);
  // The header stores units − 1, which is the body length in 16-byte units; a 96-byte body stores
  // 6.
  const size_t units = body.size() / 16 + 1;
  ByteWriter w;
  w.u16(s.packetUnits.value_or(uint16_t(units - 1))).zeros(14).bytes(body.data());
  return w.take();
}

Bytes frameListChunk(const CharacterFile& f) {
  ByteWriter s;
  // Each frame record is 56 bytes: twelve floats, the parent index and a zero word.
  s.u32(f.frameCount.value_or(uint32_t(f.frames.size())));
  for (const CharFrame& frame : f.frames) {
    for (float v : frame.values) s.f32(v);
    s.i32(frame.parent).u32(0);
  }
  Bytes content = wby_chunk(f.frameStructType, s.data());
  // Extensions beyond the frame count are written empty, and fewer extensions drop the later
  // frames' bone data.
  const size_t extensions = f.frameExtensions.value_or(f.frames.size());
  for (size_t i = 0; i < extensions; ++i) {
    Bytes ext;
    if (i < f.frames.size())
      for (const CharBoneData& d : f.frames[i].boneData) {
        ByteWriter b;
        // The bone data payload is five words ending with the hierarchy count, a zero and 36, then
        // 12 bytes per hierarchy entry.
        b.u32(0x100).i32(d.nodeId).u32(uint32_t(d.hierarchy.size())).u32(0).u32(36);
        for (const auto& [node, index] : d.hierarchy) b.i32(node).i32(index).u32(0);
        const Bytes chunk = wby_chunk(kBoneData, b.data());
        ext.insert(ext.end(), chunk.begin(), chunk.end());
      }
    const Bytes chunk = wby_chunk(kExtension, ext);
    content.insert(content.end(), chunk.begin(), chunk.end());
  }
  return wby_chunk(kFrameList, content);
}

Bytes materialListChunk(const CharacterFile& f) {
  ByteWriter s;
  s.u32(f.materialCount.value_or(uint32_t(f.textures.size())));
  // Every material slot holds −1; the stated count can differ from the number of slots written.
  for (size_t i = 0; i < f.textures.size(); ++i) s.i32(-1);
  Bytes content = wby_chunk(f.materialStructType, s.data());
  for (const std::string& texture : f.textures) {
    // An empty texture name gives a material holding only its zeroed 28-byte struct.
    const Bytes material = texture.empty()
                               ? wby_chunk(f.materialType, {wby_chunk(kStruct, Bytes(28))})
                               : wby_chunk(f.materialType, {wby_chunk(kStruct, Bytes(28)), wby_texture_chunk(texture)});
    content.insert(content.end(), material.begin(), material.end());
  }
  return wby_chunk(f.materialListType, content);
}

Bytes skinChunk(const CharacterFile& f) {
  ByteWriter s;
  s.u32(f.skinHeader.value_or(uint32_t(f.inverseBinds.size())));
  for (const auto& m : f.inverseBinds)
    for (float v : m) s.f32(v);
  return wby_chunk(f.skinExtensionType, {wby_chunk(kSkin, s.data())});
}

Bytes geometryBytes(const CharacterFile& f) {
  std::vector<Bytes> packets;
  for (const CharStrip& s : f.strips) packets.push_back(packetBytes(s, f.layout));
  const uint32_t strips = f.stripCount.value_or(uint32_t(f.strips.size()));
  ByteWriter table;
  uint32_t at = 0;
  for (size_t i = 0; i < f.strips.size(); ++i) {
    const CharStrip& s = f.strips[i];
    // Each table entry is 48 bytes. The default packet offset is the running total of the earlier
    // packets' sizes, so the packets follow one another.
    table.zeros(16).f32(s.uScale).f32(s.vScale).u32(0).u32(s.packetOffset.value_or(at)).u16(0).i16(s.material);
    table.zeros(12);
    at += uint32_t(packets[i].size());
  }
  // The geometry header is 64 bytes, so the default block size covers header, table and packets
  // but not the material list or skin.
  const uint32_t block = f.blockSize.value_or(uint32_t(64 + table.size() + at));
  ByteWriter w;
  // The strip count sits above bit 20 and the block size in the low 20 bits: one strip with block
  // 0x1A0 gives 0x001001A0.
  w.zeros(16).u32(strips << 20 | (block & 0xFFFFF)).u32(f.layout).zeros(16);
  for (float v : f.scale) w.f32(v);
  for (float v : f.offset) w.f32(v);
  w.bytes(table.data());
  for (const Bytes& p : packets) w.bytes(p);
  // The material list follows the packets whatever block size is stated.
  Bytes out = w.take();
  const Bytes tail = concat({materialListChunk(f), skinChunk(f)});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes keyBytes(const CharTrack& t) {
  ByteWriter w;
  for (const CharKey& k : t.keys) {
    for (float q : k.rotation) w.f32(q);
    // KR00 keys are rotation and time (20 bytes), KRT0 adds translation (32), and KRTS adds a unit
    // scale (44).
    if (t.keyTag == "KRT0" || t.keyTag == "KRTS")
      for (float v : k.translation) w.f32(v);
    if (t.keyTag == "KRTS") w.f32(1).f32(1).f32(1);
    w.f32(k.time);
  }
  Bytes out = w.take();
  // keyBytes truncates or zero-pads the keys, and the section then states that length.
  if (t.keyBytes) out.resize(*t.keyBytes, 0);
  return out;
}

Bytes trackBytes(const CharTrack& t) {
  const uint32_t count = t.keyCount.value_or(uint32_t(t.keys.size()));
  ByteWriter anim;
  // 28 zeros, the key count, 8 zeros and the node id make 44 bytes before resizing to animSize.
  anim.zeros(28).u32(count).zeros(8).i32(t.nodeId);
  Bytes animPayload = anim.take();
  animPayload.resize(t.animSize, 0);
  Bytes content = char_section(t.animTag, animPayload);
  // With no keys or a stated count of zero, the track has no key section at all.
  if (count > 0 && !t.keys.empty()) {
    const Bytes keys = char_section(t.keyTag, keyBytes(t));
    content.insert(content.end(), keys.begin(), keys.end());
  }
  return char_section(t.cpanTag, content);
}

Bytes clipBytes(const CharClip& c) {
  ByteWriter name;
  name.str(c.name);
  if (c.nameNul) name.u8(0);
  ByteWriter group;
  group.bytes(char_section("INFO", ByteWriter().u32(c.trackCount.value_or(uint32_t(c.tracks.size()))).u32(0).data()));
  for (const CharTrack& t : c.tracks) group.bytes(trackBytes(t));
  return concat({char_section(c.nameTag, name.data()), char_section(c.groupTag, group.data())});
}

std::array<float, 16> translationMatrix(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

std::array<uint8_t, 8> etc1Block(std::array<uint8_t, 3> colourBytes, int table1, int table2, bool differential,
                                 bool flip, const Etc1Indices& indices) {
  uint32_t word = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int bit = x * 4 + y;
      // Bit x × 4 + y walks the pixels column by column, with the index's high bit in the upper
      // half of the word: pixel x = 1, y = 2 with index 3 sets bits 22 and 6.
      word |= uint32_t(indices[y][x] >> 1 & 1) << (16 + bit) | uint32_t(indices[y][x] & 1) << bit;
    }
  // Byte 3 packs table1 into bits 7–5, table2 into 4–2, the differential flag into bit 1 and flip
  // into bit 0; the index word follows most significant byte first.
  return {colourBytes[0],
          colourBytes[1],
          colourBytes[2],
          uint8_t(table1 << 5 | table2 << 2 | int(differential) << 1 | int(flip)),
          uint8_t(word >> 24),
          uint8_t(word >> 16),
          uint8_t(word >> 8),
          uint8_t(word)};
}

}  // namespace

uint32_t char_skin_word(float weight, int bone) {
  // A weight of 1.0 has bits 0x3F800000, whose low byte is already zero, so bone 1 gives
  // 0x3F800004. bone << 2 is masked to 8 bits.
  return (std::bit_cast<uint32_t>(weight) & 0xFFFFFF00u) | uint32_t(bone << 2 & 0xFF);
}

CharVertex char_vertex(std::array<int16_t, 3> position, int bone, std::array<uint8_t, 2> uv) {
  CharVertex v;
  v.position = position;
  v.uv = uv;
  v.normal = {0, -127, 0};
  v.skin = {char_skin_word(1, bone), 0, 0, 0};
  return v;
}

Bytes CharacterFile::bytes() const {
  const Bytes atomic =
      wby_chunk(kAtomic, {wby_chunk(kStruct, Bytes(16)), wby_chunk(geometryType, geometryBytes(*this))});
  const Bytes frameList = frameListChunk(*this);
  const Bytes clumpStruct = wby_chunk(kStruct, ByteWriter().u32(1).u32(0).u32(0).data());
  // atomicFirst only swaps the order of the frame list and the atomic after the struct.
  return wby_chunk(clumpType, atomicFirst ? concat({clumpStruct, atomic, frameList})
                                          : concat({clumpStruct, frameList, atomic}));
}

Bytes char_section(std::string_view tag, std::span<const uint8_t> payload) {
  ByteWriter w;
  // The tag is cut or NUL-padded to four characters, and the size word is the unpadded payload
  // length; a 5-byte payload gets 3 padding bytes.
  w.fixed_str(tag.substr(0, 4), 4).u32(uint32_t(payload.size())).bytes(payload).align(4);
  return w.take();
}

Bytes character_bank(const std::vector<CharPack>& packs) {
  Bytes out;
  for (const CharPack& p : packs) {
    ByteWriter content;
    content.bytes(char_section(p.infoTag, ByteWriter().u32(p.clipCount.value_or(uint32_t(p.clips.size()))).u32(0).data()));
    for (const CharClip& c : p.clips) content.bytes(clipBytes(c));
    const Bytes pack = char_section(p.tag, content.data());
    out.insert(out.end(), pack.begin(), pack.end());
  }
  return out;
}

CharacterFile character_sample() {
  CharacterFile f;
  CharFrame root;
  root.boneData = {};
  CharFrame hips;
  // values[9..11] is the position, so index 11 is z.
  hips.values[11] = 1;
  hips.parent = 0;
  hips.boneData = {{0, {{0, 0}, {1, 1}}}};
  CharFrame chest;
  chest.values[11] = 0.5f;
  chest.parent = 1;
  chest.boneData = {{1, {}}};
  f.frames = {root, hips, chest};
  f.scale = {0.25f, 1, 1};
  f.offset = {0, 0, 1};
  CharBatch batch;
  batch.vertices = {
      char_vertex({-32767, 0, -32767}, 0, {0, 0}), char_vertex({32767, 0, -32767}, 0, {255, 0}),
      char_vertex({-32767, 0, 0}, 0, {0, 128}),    char_vertex({32767, 0, 0}, 0, {255, 128}),
      char_vertex({-32767, 0, 32767}, 1, {0, 255}), char_vertex({32767, 0, 32767}, 1, {255, 255}),
  };
  CharStrip strip;
  strip.batches = {batch};
  f.strips = {strip};
  f.textures = {"body"};
  f.inverseBinds = {translationMatrix(0, 0, -1), translationMatrix(0, 0, -1.5f)};
  return f;
}

std::vector<CharPack> character_sample_bank() {
  const float s = std::sqrt(0.5f);
  CharTrack bendChest;
  bendChest.nodeId = 1;
  bendChest.keys = {{0, {0, 0, 0, 1}, {}}, {1, {0, -s, 0, s}, {}}};
  CharTrack riseHips;
  riseHips.nodeId = 0;
  riseHips.keyTag = "KRT0";
  riseHips.keys = {{0, {0, 0, 0, 1}, {3, 4, 1}}, {2, {0, 0, 0, 1}, {3, 4, 1.5f}}};
  CharClip bend, rise;
  bend.name = "bend";
  bend.tracks = {bendChest};
  rise.name = "rise";
  rise.tracks = {riseHips};
  CharPack pack;
  pack.clips = {bend, rise};
  return {pack};
}

std::array<uint8_t, 8> etc1_individual(std::array<uint8_t, 3> first, std::array<uint8_t, 3> second, int table1,
                                       int table2, bool flip, const Etc1Indices& indices) {
  std::array<uint8_t, 3> bytes{};
  // Individual mode: each channel byte holds the first colour's 4 bits high and the second's low.
  for (int c = 0; c < 3; ++c) bytes[c] = uint8_t((first[c] & 15) << 4 | (second[c] & 15));
  return etc1Block(bytes, table1, table2, false, flip, indices);
}

std::array<uint8_t, 8> etc1_differential(std::array<uint8_t, 3> base, std::array<int, 3> difference, int table1,
                                         int table2, bool flip, const Etc1Indices& indices) {
  std::array<uint8_t, 3> bytes{};
  // Differential mode: 5-bit base high and the difference as 3-bit two's complement low, so −4 is
  // stored as 4.
  for (int c = 0; c < 3; ++c) bytes[c] = uint8_t((base[c] & 31) << 3 | (difference[c] & 7));
  return etc1Block(bytes, table1, table2, true, flip, indices);
}

Bytes PvrFile::bytes() const {
  ByteWriter w;
  // Seven words, 16 zeros, the magic and a final word make 52 bytes, matching the default
  // headerSize; the sixth word is the block data's byte length.
  w.u32(headerSize).u32(height).u32(width).u32(0).u32(format).u32(uint32_t(blocks.size())).u32(4);
  w.zeros(16).fixed_str(magic.substr(0, 4), 4).u32(1).bytes(blocks);
  return w.take();
}

PvrFile pvr_solid(uint32_t width, uint32_t height, std::array<uint8_t, 3> colour4) {
  PvrFile f;
  f.width = width;
  f.height = height;
  const auto block = etc1_individual(colour4, colour4, 0, 0, false, {});
  // One 8-byte block per 4×4 tile, rounded up: 6×5 needs 2 × 2 = 4 blocks.
  for (uint32_t i = 0; i < ((width + 3) / 4) * ((height + 3) / 4); ++i) f.blocks.insert(f.blocks.end(), block.begin(), block.end());
  return f;
}

std::vector<std::pair<std::string, Bytes>> character_model_samples() {
  CharacterFile colours = character_sample();
  // 0x1F adds the colour bit to the default layout; 0x15 clears the normals bit.
  colours.layout = 0x1F;
  CharacterFile twoStrips = character_sample();
  twoStrips.strips.push_back(twoStrips.strips[0]);
  twoStrips.strips[1].material = 1;
  // The second strip uses material 1 ("Face_01") and carries two copies of the batch.
  twoStrips.strips[1].batches.push_back(twoStrips.strips[0].batches[0]);
  twoStrips.textures.push_back("Face_01");
  CharacterFile plain = character_sample();
  plain.layout = 0x15;
  return {{"sample.dff", character_sample().bytes()},
          {"colours.dff", colours.bytes()},
          {"two_strips.dff", twoStrips.bytes()},
          {"no_normals.dff", plain.bytes()}};
}

std::vector<std::pair<std::string, Bytes>> character_bank_samples() {
  std::vector<CharPack> two = character_sample_bank();
  two.push_back(two[0]);
  two[1].clips[0].name = "bend2";
  two[1].clips[0].tracks[0].keyTag = "KRTS";
  // The added default track has no keys, so it is written with only its ANIM section.
  two[1].clips[1].tracks.push_back(CharTrack{});
  return {{"sample.ifp", character_bank(character_sample_bank())},
          {"two_packs.ifp", character_bank(two)},
          {"empty.ifp", {}}};
}

std::vector<std::pair<std::string, Bytes>> character_texture_samples() {
  PvrFile mixed;
  mixed.width = 6;
  mixed.height = 5;
  const Etc1Indices ramp = {{{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}}};
  for (int i = 0; i < 4; ++i) {
    // Blocks alternate between individual and differential mode, with flip set on the last two and
    // the tables varying with i.
    const auto block = i % 2 ? etc1_differential({28, 4, 16}, {3, -4, 0}, i, 7 - i, i > 1, ramp)
                             : etc1_individual({15, 0, 8}, {1, 9, 3}, i, 5, i > 1, ramp);
    mixed.blocks.insert(mixed.blocks.end(), block.begin(), block.end());
  }
  return {{"solid.pvr", pvr_solid(4, 4, {12, 3, 3}).bytes()},
          {"mixed_6x5.pvr", mixed.bytes()},
          {"wide_16x8.pvr", pvr_solid(16, 8, {2, 10, 14}).bytes()}};
}

}  // namespace testkit
