// The character model file: a chunk stream holding a clump with its frame
// list (skeleton and bone hierarchy) and one atomic whose compact mobile
// geometry carries triangle-strip batches, the material list and the skin.
// Everything is parsed into scratch storage and committed only when the
// model and its animation bank are both valid.
#include <algorithm>
#include <bit>
#include <cmath>

#include "plugins/character.h"
#include "plugins/character_parse.h"

using character::Chunk;
using character::fail;
using character::GeometryHeader;
using character::Layout;
using character::StripInfo;
using character::View;

namespace {

enum : uint32_t {
  kStruct = 0x01,
  kString = 0x02,
  kExtension = 0x03,
  kTexture = 0x06,
  kMaterial = 0x07,
  kMaterialList = 0x08,
  kFrameList = 0x0E,
  kGeometry = 0x0F,
  kClump = 0x10,
  kAtomic = 0x14,
  kSkin = 0x116,
  kBoneData = 0x11E,
};

// A frame record is 12 floats (three rows of each of four columns, 48 bytes) followed by the
// parent index at +48; the last 4 bytes are not read.
constexpr size_t kFrameRecord = 56;
constexpr size_t kStripEntry = 48;
// Unpack command words are compared only in their top byte and bit 14; all other bits are ignored.
constexpr uint32_t kUnpackMask = 0xFF004000;

// Rounds up to a multiple of 4, for example 18 to 20, so each stream starts word-aligned.
uint64_t padded4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// A packet's batches: where the streams of one batch lie.
struct BatchStreams {
  uint64_t positions = 0, uvs = 0, normals = 0, skin = 0;
  uint32_t count = 0;
  uint64_t next = 0;
};

void expectWord(const View& v, uint64_t at, uint32_t want, const char* text) {
  if (v.u32(at) != want) fail(text);
}

void expectUnpack(const View& v, uint64_t at, uint32_t want, const char* text) {
  if ((v.u32(at) & kUnpackMask) != want) fail(text);
}

// Checks one batch's command words and finds its streams.
BatchStreams batchStreams(const View& v, uint64_t at, Layout layout) {
  // A batch is a header word, then its vertex count (3..256) in the low 15 bits at +16, then
  // streams in fixed order. Positions (6 bytes a vertex) start at +52, followed by UVs (2 bytes).
  // Colours (2 bytes, skipped) and normals (3 bytes) come only when the layout has them, then skin
  // (16 bytes). Each stream but skin is padded to 4 bytes, and a draw word ends the batch.
  BatchStreams s;
  expectWord(v, at, 0x6C018000, "invalid character strip header");
  s.count = v.u32(at + 16) & 0x7FFF;
  if (s.count < 3 || s.count > 256) fail("invalid character strip size");
  if (v.u32(at + 20) != 0x20000000 || v.u32(at + 28) != 0x30000000) fail("invalid position stream");
  expectUnpack(v, at + 48, 0x79000000, "invalid position unpack");
  // For example, 5 vertices take 30 position bytes, padded to 32, so the UV command words start at
  // positions + 32.
  const uint64_t n = s.count;
  s.positions = at + 52;
  v.need(s.positions, 6 * n);
  uint64_t p = s.positions + padded4(6 * n);
  if (v.u32(p) != 0x20000000 || v.u32(p + 8) != 0x30000000) fail("invalid UV stream");
  expectUnpack(v, p + 28, 0x76004000, "invalid UV unpack");
  s.uvs = p + 32;
  v.need(s.uvs, 2 * n);
  p = s.uvs + padded4(2 * n);
  if (layout.colours) {
    expectUnpack(v, p, 0x6F000000, "invalid colour unpack");
    v.need(p + 4, 2 * n);
    p += 4 + padded4(2 * n);
  }
  if (layout.normals) {
    expectUnpack(v, p, 0x6A000000, "invalid normal unpack");
    s.normals = p + 4;
    v.need(s.normals, 3 * n);
    p = s.normals + padded4(3 * n);
  }
  expectUnpack(v, p, 0x6C000000, "invalid skin unpack");
  s.skin = p + 4;
  v.need(s.skin, 16 * n);
  p = s.skin + 16 * n;
  expectWord(v, p, 0x14000006, "invalid character draw command");
  p += 4;
  while (p < v.end && v.u32(p) == 0) p += 4;
  s.next = p;
  return s;
}

// The four skin words of a vertex: bone = low byte >> 2, weight = the word
// with its low byte cleared.
void decodeSkin(const View& v, uint64_t at, CharacterModel::Vertex& vertex) {
  // Each weight must lie in 0..1.01 and their sum within 0.99..1.01; they are then divided by the
  // sum, so 0.6 and 0.396 (sum 0.996) become about 0.6024 and 0.3976.
  float sum = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t word = v.u32(at + 4 * k);
    const float w = std::bit_cast<float>(word & 0xFFFFFF00u);
    if (!std::isfinite(w) || w < 0 || w > 1.01f) fail("invalid bone weight");
    vertex.bone[k] = uint8_t((word & 0xFF) >> 2);
    vertex.weight[k] = w;
    sum += w;
  }
  if (!(sum > 0.99f && sum < 1.01f)) fail("invalid skin weight sum");
  for (float& w : vertex.weight) w /= sum;
}

// Positions dequantise as q / 32767 * scale + offset, so q 32767 with scale 2 and offset -1 gives
// 1. Normals are signed bytes over 127. UVs are bytes over 255 times twice the strip's scale, so
// byte 255 with uScale 0.5 gives u = 1.
std::vector<CharacterModel::Vertex> decodeBatch(const View& v, const BatchStreams& s, const GeometryHeader& g,
                                                const StripInfo& strip) {
  std::vector<CharacterModel::Vertex> out(s.count);
  for (uint32_t i = 0; i < s.count; ++i) {
    CharacterModel::Vertex& vx = out[i];
    for (int a = 0; a < 3; ++a) {
      const int16_t q = int16_t(v.u16(s.positions + 6 * i + 2 * a));
      vx.position[a] = float(q) / 32767.0f * g.scale[a] + g.offset[a];
      if (g.layout.normals) vx.normal[a] = float(int8_t(v.u8(s.normals + 3 * i + a))) / 127.0f;
    }
    vx.uv[0] = float(v.u8(s.uvs + 2 * i)) / 255.0f * strip.uScale * 2.0f;
    vx.uv[1] = float(v.u8(s.uvs + 2 * i + 1)) / 255.0f * strip.vScale * 2.0f;
    decodeSkin(v, s.skin + 16 * i, vx);
  }
  return out;
}

// Strip order into a triangle list; degenerate triangles are kept.
void appendStrip(const std::vector<CharacterModel::Vertex>& strip, std::vector<CharacterModel::Vertex>& list) {
  // Triangle i takes vertices i-2, i-1, i, with the first two swapped on odd i so every triangle
  // keeps the strip's winding. A strip of n vertices adds 3(n-2) list vertices, and the mesh fails
  // once it passes 65536.
  for (size_t i = 2; i < strip.size(); ++i) {
    const bool even = i % 2 == 0;
    list.push_back(strip[even ? i - 2 : i - 1]);
    list.push_back(strip[even ? i - 1 : i - 2]);
    list.push_back(strip[i]);
    if (list.size() > CharacterModel::kMaxMeshVertices) fail("character mesh too large");
  }
}

// Only non-empty names of lower-case letters, digits, '_' and '-' pass, so no accepted name holds
// a dot or a path separator.
bool safeTextureName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The first string chunk inside the material's texture children.
std::string textureName(const View& material) {
  for (uint64_t at = material.begin; at < material.end;) {
    const Chunk child = character::chunk(material, at);
    if (child.type == kTexture) {
      for (uint64_t t = child.payload.begin; t < child.payload.end;) {
        const Chunk s = character::chunk(child.payload, t);
        if (s.type == kString) {
          const auto bytes = material.buffer.subspan(s.payload.begin, s.payload.end - s.payload.begin);
          std::string name(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
          // ASCII capitals are lowered to meet the lower-case rule. A material with no string
          // gives an empty name, which safeTextureName refuses.
          std::transform(name.begin(), name.end(), name.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
          return name;
        }
        t = s.next;
      }
    }
    at = child.next;
  }
  return {};
}

CharacterModel::Matrix identity() {
  CharacterModel::Matrix m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

}  // namespace

// Frames from several lists share one vector. Each list adds 1..128 frames within a total of 128,
// and a parent must be an earlier frame of the same list, shifted by base to a global index.
void CharacterParser::frameList(const View& list) {
  const Chunk structure = character::chunk(list, list.begin);
  if (structure.type != kStruct) fail("missing frame structure");
  const View& s = structure.payload;
  const uint32_t count = s.u32(s.begin);
  if (count < 1 || count > CharacterModel::kMaxFrames || frames.size() + count > CharacterModel::kMaxFrames)
    fail("invalid skeleton size");
  s.need(s.begin + 4, uint64_t(count) * kFrameRecord);
  const size_t base = frames.size();
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = s.begin + 4 + uint64_t(i) * kFrameRecord;
    CharacterModel::Frame f;
    f.local = identity();
    // Three rows of each column come from the file; the fourth row keeps identity's 0, 0, 0, 1.
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 3; ++row) f.local[column * 4 + row] = s.finite(at + 4 * (column * 3 + row));
    const int32_t parent = s.i32(at + 48);
    if (parent < -1 || parent >= int32_t(i)) fail("invalid skeleton parent");
    f.parent = parent < 0 ? -1 : int(base) + parent;
    frames.push_back(f);
  }
  bool hierarchyHere = false;
  uint64_t at = structure.next;
  // The struct is followed by exactly one extension chunk per frame, in frame order.
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= list.end) fail("missing frame extensions");
    const Chunk ext = character::chunk(list, at);
    if (ext.type != kExtension) fail("missing frame extensions");
    hierarchyHere |= boneData(ext.payload, frames[base + i]);
    at = ext.next;
  }
  // Bones resolve as soon as their list is read, so they can match only frames of this list and
  // earlier ones.
  if (hierarchyHere) resolveBones();
}

// Scans one frame's extension; true when it held the bone hierarchy.
bool CharacterParser::boneData(const View& ext, CharacterModel::Frame& frame) {
  bool hierarchyHere = false;
  for (uint64_t at = ext.begin; at < ext.end;) {
    const Chunk c = character::chunk(ext, at);
    at = c.next;
    if (c.type != kBoneData) continue;
    const View& p = c.payload;
    p.need(p.begin, 12);
    // Every bone-data chunk sets the frame's node id, even one whose count is 0.
    frame.nodeId = p.i32(p.begin + 4);
    const uint32_t count = p.u32(p.begin + 8);
    if (count == 0) continue;
    // Only one hierarchy per model: a second non-empty one fails, as does one above 128 bones.
    if (count > CharacterModel::kMaxBones || haveHierarchy) fail("invalid bone hierarchy");
    haveHierarchy = hierarchyHere = true;
    // Entries are 12 bytes each from +20, holding a node id then a bone index. Each index may
    // appear only once, so every slot of bones is filled exactly once.
    p.need(p.begin + 20, uint64_t(count) * 12);
    bones.assign(count, 0);
    std::vector<bool> used(count, false);
    for (uint32_t e = 0; e < count; ++e) {
      const uint64_t entry = p.begin + 20 + uint64_t(e) * 12;
      const int32_t index = p.i32(entry + 4);
      if (index < 0 || uint32_t(index) >= count || used[index]) fail("invalid bone index");
      used[index] = true;
      bones[index] = p.i32(entry);
    }
  }
  return hierarchyHere;
}

// Each bone's node id becomes the index of the first frame with that id.
void CharacterParser::resolveBones() {
  for (int& bone : bones) {
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [&](const CharacterModel::Frame& f) { return f.nodeId == bone; });
    // Duplicated node ids resolve to the first frame; an id with no frame fails the model.
    if (it == frames.end()) fail("bone missing from skeleton");
    bone = int(it - frames.begin());
  }
}

void CharacterParser::atomic(const View& a) {
  // The atomic's first chunk is skipped whatever its type; the geometry must be the second.
  const Chunk first = character::chunk(a, a.begin);
  const Chunk geometry = character::chunk(a, first.next);
  if (geometry.type != kGeometry) fail("missing mobile geometry");
  mobileGeometry(geometry.payload);
}

void CharacterParser::mobileGeometry(const View& g) {
  // The size word packs the strip count in its top 12 bits and the block size in the low 20. For
  // example, 0x00300400 is 3 strips in 1024 bytes, which must cover 64 + 48 * 3 = 208 header
  // bytes.
  const uint32_t sizeWord = g.u32(g.begin + 16);
  const uint32_t strips = sizeWord >> 20;
  const uint64_t blockSize = sizeWord & 0xFFFFF;
  if (strips == 0 || strips > 128 || blockSize < 64 + uint64_t(kStripEntry) * strips)
    fail("invalid mobile geometry");
  const View block = g.sub(g.begin, g.begin + blockSize);
  const uint32_t layout = g.u32(g.begin + 20);
  // Bits 0, 2 and 4 are required; bit 1 adds normals and bit 3 adds colours to each batch.
  if (layout > 31 || (layout & 0x15) != 0x15) fail("unsupported character vertex layout");
  GeometryHeader header;
  header.layout.normals = layout & 2;
  header.layout.colours = layout & 8;
  for (int a = 0; a < 3; ++a) {
    header.scale[a] = block.finite(g.begin + 40 + 4 * a);
    header.offset[a] = block.finite(g.begin + 52 + 4 * a);
  }
  // Packets begin right after the strip table, and each strip's packet field is an offset from
  // there.
  const uint64_t packets = g.begin + 64 + uint64_t(kStripEntry) * strips;
  for (uint32_t i = 0; i < strips; ++i) {
    const uint64_t entry = g.begin + 64 + uint64_t(kStripEntry) * i;
    StripInfo strip;
    strip.uScale = block.finite(entry + 16);
    strip.vScale = block.finite(entry + 20);
    strip.packet = block.u32(entry + 28);
    // A signed index; complete() rejects negative or out-of-range ones once the material list is
    // known.
    strip.material = int16_t(block.u16(entry + 34));
    packet(block, packets + strip.packet, header, strip);
  }
  // The material list follows the block directly, and the skin extension follows the material
  // list.
  const uint64_t afterMaterials = materialList(g, g.begin + blockSize);
  skin(g, afterMaterials);
}

void CharacterParser::packet(const View& block, uint64_t at, const GeometryHeader& header, const StripInfo& strip) {
  block.need(at, 16);
  // The first u16 counts 16-byte units less one, so 3 gives 64 bytes including the 16-byte packet
  // header. Batches fill the rest, and each strip becomes one mesh.
  const uint64_t length = (uint64_t(block.u16(at)) + 1) * 16;
  const View p = block.sub(at, at + length);
  CharacterModel::Mesh mesh;
  mesh.material = strip.material;
  for (uint64_t b = at + 16; b < p.end;) {
    const BatchStreams s = batchStreams(p, b, header.layout);
    appendStrip(decodeBatch(p, s, header, strip), mesh.vertices);
    b = s.next;
  }
  meshes.push_back(std::move(mesh));
}

// Returns where the skin extension should start.
uint64_t CharacterParser::materialList(const View& g, uint64_t at) {
  const Chunk list = character::chunk(g, at);
  if (list.type != kMaterialList) fail("missing materials");
  const Chunk structure = character::chunk(list.payload, list.payload.begin);
  if (structure.type != kStruct) fail("missing material structure");
  const uint32_t count = structure.payload.u32(structure.payload.begin);
  if (count > CharacterModel::kMaxMaterials) fail("too many materials");
  uint64_t m = structure.next;
  // At most 128 materials are allowed. Each following chunk must be a material whose texture name
  // passes safeTextureName.
  for (uint32_t i = 0; i < count; ++i) {
    if (m >= list.payload.end) fail("invalid material");
    const Chunk material = character::chunk(list.payload, m);
    if (material.type != kMaterial) fail("invalid material");
    CharacterModel::Material out;
    out.texture = textureName(material.payload);
    if (!safeTextureName(out.texture)) fail("unsafe or missing material texture");
    materials.push_back(std::move(out));
    m = material.next;
  }
  return list.next;
}

// The skin header's low byte must equal the bone count and its third byte must be 0. One 64-byte
// matrix per bone follows, of which three rows per column are read.
void CharacterParser::skin(const View& g, uint64_t at) {
  const Chunk ext = character::chunk(g, at);
  if (ext.type != kExtension) fail("missing skin extension");
  for (uint64_t c = ext.payload.begin; c < ext.payload.end;) {
    const Chunk child = character::chunk(ext.payload, c);
    c = child.next;
    // Every skin chunk appends its matrices, and complete() then demands exactly one per bone.
    if (child.type != kSkin) continue;
    const View& p = child.payload;
    const uint32_t head = p.u32(p.begin);
    if ((head & 0xFF) != bones.size() || (head >> 16 & 0xFF) != 0) fail("unsupported skin palette");
    p.need(p.begin + 4, uint64_t(bones.size()) * 64);
    for (size_t b = 0; b < bones.size(); ++b) {
      CharacterModel::Matrix m = identity();
      for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row) m[column * 4 + row] = p.finite(p.begin + 4 + 64 * b + 16 * column + 4 * row);
      inverseBinds.push_back(m);
    }
  }
}

// The file must open with a clump, and children other than frame lists and atomics are skipped.
// The frame list has to come before the atomic, since skin() checks its palette against the bones
// found so far.
void CharacterParser::clump(const View& file) {
  const Chunk c = character::chunk(file, 0);
  if (c.type != kClump) fail("missing character clump");
  for (uint64_t at = c.payload.begin; at < c.payload.end;) {
    const Chunk child = character::chunk(c.payload, at);
    if (child.type == kFrameList) frameList(child.payload);
    else if (child.type == kAtomic) atomic(child.payload);
    at = child.next;
  }
}

void CharacterParser::complete() {
  // Requires at least one mesh, one inverse bind per bone, material indices in range and a known
  // bone behind every positive weight. lowestZ becomes the smallest rest z of all vertices.
  if (meshes.empty() || inverseBinds.size() != bones.size()) fail("incomplete character model");
  for (const CharacterModel::Mesh& mesh : meshes)
    if (mesh.material < 0 || size_t(mesh.material) >= materials.size()) fail("invalid material index");
  for (const CharacterModel::Mesh& mesh : meshes)
    for (const CharacterModel::Vertex& v : mesh.vertices) {
      for (int k = 0; k < 4; ++k)
        if (v.weight[k] > 0 && v.bone[k] >= bones.size()) fail("invalid vertex bone");
      lowestZ = std::min(lowestZ, v.position[2]);
    }
}

bool CharacterModel::parse(std::span<const uint8_t> model, std::span<const uint8_t> bank, std::string* error) {
  try {
    // Model and bank are parsed into scratch state first, and the members are replaced only when
    // both succeed. Any failure therefore leaves the previous model as it was.
    if (model.size() > kMaxModelBytes || bank.size() > kMaxBankBytes) fail("character resource too large");
    CharacterParser p;
    p.clump(character::whole(model));
    p.complete();
    p.bank(character::whole(bank));
    frames_ = std::move(p.frames);
    bones_ = std::move(p.bones);
    inverseBinds_ = std::move(p.inverseBinds);
    meshes_ = std::move(p.meshes);
    materials_ = std::move(p.materials);
    clips_ = std::move(p.clips);
    lowestZ_ = p.lowestZ;
    return true;
  } catch (const character::Error& e) {
    if (error) *error = e.what();
    return false;
  }
}
