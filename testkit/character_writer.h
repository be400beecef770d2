// Synthetic skinned characters for the game's character loader: the model
// file (clump, frame list with bone data, one atomic with its mobile
// geometry of triangle-strip batches, materials and skin), the animation
// bank and the ETC1 texture files. Every word a check looks at is a field
// with its valid value, so a test breaks one check at a time by changing
// one field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct CharVertex {
  std::array<int16_t, 3> position{};  // as stored: value / 32767 × scale + offset
  std::array<uint8_t, 2> uv{};
  std::array<int8_t, 3> normal{};
  std::array<uint32_t, 4> skin{};  // skin words, see char_skin_word
};

// A skin word: the weight's bits with the low byte cleared, bone << 2 below.
uint32_t char_skin_word(float weight, int bone);
// A vertex fully bound to one bone.
CharVertex char_vertex(std::array<int16_t, 3> position, int bone, std::array<uint8_t, 2> uv = {0, 0});

struct CharBatch {
  std::vector<CharVertex> vertices;
  std::optional<uint32_t> count;  // the size word (vertex count when unset)
  uint32_t header = 0x6C018000;
  uint32_t positionStream[2] = {0x20000000, 0x30000000};
  uint32_t positionUnpack = 0x79000000;
  uint32_t uvStream[2] = {0x20000000, 0x30000000};
  uint32_t uvUnpack = 0x76004000;
  uint32_t colourUnpack = 0x6F000000;
  uint32_t normalUnpack = 0x6A000000;
  uint32_t skinUnpack = 0x6C000000;
  uint32_t drawCommand = 0x14000006;
  int zeroWords = 3;  // padding after the draw command
};

struct CharStrip {
  std::vector<CharBatch> batches;
  int16_t material = 0;
  float uScale = 0.5f, vScale = 0.5f;
  std::optional<uint32_t> packetOffset;  // from the packet area; packets follow one another when unset
  std::optional<uint16_t> packetUnits;   // the header's first u16 (length in 16-byte units − 1)
};

struct CharBoneData {
  int32_t nodeId = -1;
  std::vector<std::array<int32_t, 2>> hierarchy;  // {node id, bone index}; none: not the hierarchy
};

struct CharFrame {
  std::array<float, 12> values = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // right, up, at, position
  int32_t parent = -1;
  std::vector<CharBoneData> boneData;  // chunks of the frame's extension
};

// A whole model file; every field holds a valid value until a test changes it.
struct CharacterFile {
  uint32_t clumpType = 0x10;
  std::vector<CharFrame> frames;
  std::optional<uint32_t> frameCount;
  uint32_t frameStructType = 0x01;
  std::optional<size_t> frameExtensions;  // extensions written (one per frame when unset)
  bool atomicFirst = false;
  uint32_t geometryType = 0x0F;

  uint32_t layout = 0x17;  // bits 0, 2, 4; bit 1 normals; bit 3 colours
  std::optional<uint32_t> stripCount;
  std::optional<uint32_t> blockSize;
  std::array<float, 3> scale = {1, 1, 1};
  std::array<float, 3> offset = {0, 0, 0};
  std::vector<CharStrip> strips;

  uint32_t materialListType = 0x08;
  uint32_t materialStructType = 0x01;
  std::optional<uint32_t> materialCount;
  uint32_t materialType = 0x07;
  std::vector<std::string> textures;  // one material each; "" writes no texture

  uint32_t skinExtensionType = 0x03;
  std::optional<uint32_t> skinHeader;  // low byte: bone count
  std::vector<std::array<float, 16>> inverseBinds;  // column-major; row 3 is written as stored here

  Bytes bytes() const;
};

// A key of the animation bank, as the file holds it (the loader keeps the
// conjugate of the rotation).
struct CharKey {
  float time = 0;
  std::array<float, 4> rotation = {0, 0, 0, 1};
  std::array<float, 3> translation = {0, 0, 0};
};

struct CharTrack {
  int32_t nodeId = 0;
  std::string keyTag = "KR00";  // KR00, KRT0 or KRTS
  std::vector<CharKey> keys;
  std::optional<uint32_t> keyCount;
  std::optional<uint32_t> keyBytes;  // the key section's stated size
  std::string cpanTag = "CPAN", animTag = "ANIM";
  uint32_t animSize = 44;
};

struct CharClip {
  std::string name;
  bool nameNul = true;  // NUL-terminated name
  std::vector<CharTrack> tracks;
  std::optional<uint32_t> trackCount;
  std::string nameTag = "NAME", groupTag = "DGAN";
};

struct CharPack {
  std::vector<CharClip> clips;
  std::optional<uint32_t> clipCount;
  std::string tag = "ANPK", infoTag = "INFO";
};

Bytes character_bank(const std::vector<CharPack>& packs);
// A bank section: four characters, the payload's size, the payload padded to 4.
Bytes char_section(std::string_view tag, std::span<const uint8_t> payload);

// The sample character, standing on z = 0 and 0.5 wide (x −0.25..0.25) at
// y = 0, 2 tall: a root frame without bone data, "hips" (node 0, bone 0) at
// z = 1 and "chest" (node 1, bone 1) at z = 1.5 above it. One strip of six
// vertices: the bottom and middle rows are bound to bone 0, the top row
// (z = 2) to bone 1. Material texture "body".
CharacterFile character_sample();
// Its bank: "bend" turns the chest 90° about y over one second (the top row
// swings to x = 0.5, z 1.25..1.75); "rise" moves the hips (node 0) from
// (3, 4, 1) to (3, 4, 1.5) over two seconds, which lifts the whole model by
// 0.5 (the root keeps its own x and y).
std::vector<CharPack> character_sample_bank();

// ETC1 blocks. Pixel indices are given per pixel, rows top to bottom, as the
// 2-bit value msb << 1 | lsb.
using Etc1Indices = std::array<std::array<uint8_t, 4>, 4>;
std::array<uint8_t, 8> etc1_individual(std::array<uint8_t, 3> first, std::array<uint8_t, 3> second, int table1,
                                       int table2, bool flip, const Etc1Indices& indices);
// `base` 5-bit, `difference` −4..3 per channel.
std::array<uint8_t, 8> etc1_differential(std::array<uint8_t, 3> base, std::array<int, 3> difference, int table1,
                                         int table2, bool flip, const Etc1Indices& indices);

struct PvrFile {
  uint32_t headerSize = 52;
  uint32_t width = 4, height = 4;
  uint8_t format = 0x36;
  std::string magic = "PVR!";
  Bytes blocks;  // written as given after the header

  Bytes bytes() const;
};
// A texture of one colour (individual mode, 4-bit channels, no modifier
// beyond table 0's +2): every pixel is {c × 17 + 2} per channel, clamped.
PvrFile pvr_solid(uint32_t width, uint32_t height, std::array<uint8_t, 3> colour4);

// Sample files for the fuzz targets' seeds, by file name.
std::vector<std::pair<std::string, Bytes>> character_model_samples();
std::vector<std::pair<std::string, Bytes>> character_bank_samples();
std::vector<std::pair<std::string, Bytes>> character_texture_samples();

}  // namespace testkit
