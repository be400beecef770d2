// Character textures: one container file per material in the texture
// folder, holding ETC1 blocks decoded here into RGBA and uploaded as plain
// textures; and the whole-file reads of CharacterModel::load.
#include <epoxy/gl.h>

#include <algorithm>

#include "engine/datafile.h"
#include "engine/le.h"
#include "engine/texload.h"
#include "plugins/character.h"

namespace {

// The header size field must equal this, and the ETC1 blocks start right after it.
constexpr uint32_t kPvrHeaderSize = 52;
// The format byte at offset 16 must equal this value.
constexpr uint8_t kPvrEtc1 = 0x36;
// Largest width or height accepted, in pixels.
constexpr uint32_t kMaxSide = 2048;

// The intensity modifiers of the eight tables, by pixel index
// (msb << 1 | lsb): +small, +large, -small, -large.
constexpr int kModifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A file read whole; missing, unreadable or above the cap: empty.
std::vector<uint8_t> readCapped(const std::string& path) {
  DataFile f;
  std::vector<uint8_t> out;
  if (!f.open(path) || f.size() > CharacterModel::kMaxFileBytes) return out;
  out.resize(f.size());
  // A short read clears the buffer, so callers never see partial data.
  if (f.read(out.data(), out.size()) != out.size()) out.clear();
  return out;
}

// Deletes the model's textures made so far.
void deleteTextures(std::vector<CharacterModel::Material>& materials) {
  for (CharacterModel::Material& m : materials) {
    // Zeroing each name keeps a later release from deleting it again.
    if (m.glTexture != 0) glDeleteTextures(1, &m.glTexture);
    m.glTexture = 0;
  }
}

}  // namespace

bool Character_DecodeEtc1(const uint8_t block[8], uint8_t rgba[64]) {
  int base[2][3];
  // Bit 1 of byte 3 picks differential mode, and bit 0 splits the block top/bottom instead of
  // left/right.
  const bool differential = block[3] & 2;
  const bool flip = block[3] & 1;
  for (int c = 0; c < 3; ++c) {
    if (differential) {
      const int first = block[c] >> 3;
      // Low bits 3 give +3, 4 give -4, 7 give -1. A second colour outside 0..31 fails the block.
      const int second = first + (int(block[c] & 7) ^ 4) - 4;  // signed 3-bit difference
      if (second < 0 || second > 31) return false;
      // Replicating the top bits widens 5 to 8 bits: 31 becomes 255.
      base[0][c] = first << 3 | first >> 2;
      base[1][c] = second << 3 | second >> 2;
    } else {
      // Times 17 widens 4 to 8 bits: 15 becomes 255.
      base[0][c] = (block[c] >> 4) * 17;
      base[1][c] = (block[c] & 15) * 17;
    }
  }
  // Bits 7..5 select subblock 0's table and bits 4..2 subblock 1's.
  const int table[2] = {block[3] >> 5, block[3] >> 2 & 7};
  const uint32_t indices = uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int sub = flip ? y >> 1 : x >> 1;
      // Index bits run column-major (x * 4 + y); the high bit lies 16 positions above the low one.
      const int bit = x * 4 + y;
      const int index = int(indices >> (16 + bit) & 1) << 1 | int(indices >> bit & 1);
      const int modifier = kModifiers[table[sub]][index];
      uint8_t* px = rgba + (y * 4 + x) * 4;
      // E.g. base 100 with table 0 and index 3 gives 100 − 8 = 92; the clamp keeps results in
      // 0..255.
      for (int c = 0; c < 3; ++c) px[c] = clampByte(base[sub][c] + modifier);
      px[3] = 255;
    }
  return true;
}

bool Character_DecodePvr(std::span<const uint8_t> file, int& width, int& height, std::vector<uint8_t>& rgba) {
  // Sizes are checked before the bytes they guard are read: 12 before the first fields, 48 before
  // the tag.
  if (file.size() < 12 || le32(&file[0]) != kPvrHeaderSize || file.size() < 48) return false;
  const uint32_t h = le32(&file[4]), w = le32(&file[8]);
  if (!std::equal(&file[44], &file[48], "PVR!") || file[16] != kPvrEtc1) return false;
  if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) return false;
  // Partial blocks round up: width 5 needs 2 blocks across. The size check runs in 64-bit before
  // any block is read.
  const uint64_t blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
  if (file.size() < kPvrHeaderSize + 8 * blocksX * blocksY) return false;
  std::vector<uint8_t> image(uint64_t(w) * h * 4);
  uint8_t pixels[64];
  for (uint64_t by = 0; by < blocksY; ++by)
    for (uint64_t bx = 0; bx < blocksX; ++bx) {
      if (!Character_DecodeEtc1(&file[kPvrHeaderSize + 8 * (by * blocksX + bx)], pixels)) return false;
      // Pixels beyond width or height are dropped, so the image stays tightly packed.
      for (uint64_t y = 0; y < 4 && by * 4 + y < h; ++y)
        for (uint64_t x = 0; x < 4 && bx * 4 + x < w; ++x)
          std::copy_n(pixels + (y * 4 + x) * 4, 4, &image[((by * 4 + y) * w + bx * 4 + x) * 4]);
    }
  width = int(w);
  height = int(h);
  rgba = std::move(image);
  return true;
}

bool CharacterModel::loadTextures(const std::string& textureDir, std::string* error) {
  for (Material& m : materials_) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // Stops at the first failure and deletes every texture made so far, earlier ones included.
    if (!Character_DecodePvr(readCapped(textureDir + "/" + m.texture + ".pvr"), w, h, rgba)) {
      deleteTextures(materials_);
      if (error) *error = textureDir + "/" + m.texture + ".pvr: missing or unsupported texture";
      return false;
    }
    m.glTexture = newTex();
    // glTexImage2D fills whichever texture is bound to GL_TEXTURE_2D.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  return true;
}

bool CharacterModel::load(const std::string& modelPath, const std::string& bankPath, const std::string& textureDir,
                          std::string* error) {
  // Both paths are checked first so the error names the bad file.
  for (const std::string* path : {&modelPath, &bankPath}) {
    if (std::string problem = Data_FileProblem(*path); !problem.empty()) {
      if (error) *error = *path + ": " + problem;
      return false;
    }
  }
  if (!parse(readCapped(modelPath), readCapped(bankPath), error)) {
    // The parse error is prefixed with both paths.
    if (error) *error = modelPath + " with " + bankPath + ": " + *error;
    return false;
  }
  return loadTextures(textureDir, error);
}

void CharacterModel::release() { deleteTextures(materials_); }
