// GL textures for texture ids. A texture id is a game.pak entry number; the
// texture comes from dxt.bin when that file has the id, otherwise from the
// game.pak texture entry: a 12-byte header {u16 width, u16 height, u16 format
// (a GL enumerant, or 0xBEEF for an embedded PNG), u16 unused, u32 payload
// length} and the payload. Every texture has one level and no mipmaps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/picture.h"

class Pak;
class DxtBin;
struct DxtTexture;

// Formats of a texture entry besides the GL enumerants.
inline constexpr uint16_t kTexFormatPng = 0xBEEF;

// The result of a load. The caller owns the GL texture.
struct TexInfo {
  uint32_t tex = 0;      // GL texture name
  int width = 0;         // in pixels (a PNG's own size)
  int height = 0;
  uint16_t format = 0;   // the format value of the header
  bool fromDxt = false;  // from dxt.bin rather than game.pak
};

// Generates a texture and leaves it bound to GL_TEXTURE_2D: linear filters,
// repeat wrapping, one level. Sets GL_UNPACK_ALIGNMENT to 1 and leaves it so.
uint32_t newTex();

// Bytes of level 0 of an S3TC image (whole 4x4 blocks of 8 or 16 bytes);
// 0 for any other format.
uint64_t Tex_S3tcImageSize(uint32_t format, int width, int height);

// What one texture's upload hands to GL, decided before any GL call: its
// size and format, how GL reads it, and exactly the bytes it reads (inside
// the entry or the record, or in pixels decoded here). Not copyable: bytes
// may point into `decoded` or `picture`.
struct TexUpload {
  TexUpload() = default;
  TexUpload(const TexUpload&) = delete;
  TexUpload& operator=(const TexUpload&) = delete;

  TexInfo info;             // tex stays 0
  bool compressed = false;  // glCompressedTexImage2D with info.format
  int32_t internal = 0;     // else glTexImage2D with these
  uint32_t glFormat = 0;
  uint32_t type = 0;
  std::span<const uint8_t> bytes;
  std::vector<uint8_t> decoded;  // PVRTC pixels
  RgbaPicture picture;           // PNG pixels
};

// The upload of one game.pak texture entry or one dxt.bin record; false when
// the data cannot make a texture (no GL call is made either way).
bool Tex_PrepareEntry(std::span<const uint8_t> entry, TexUpload& out);
bool Tex_PrepareDxt(const DxtTexture& texture, TexUpload& out);

class TextureLoader {
 public:
  TextureLoader() = default;
  TextureLoader(Pak* pak, DxtBin* dxt) : pak(pak), dxt(dxt) {}

  // Makes a new GL texture for the id and fills info. A dxt.bin copy that
  // fails falls back to game.pak. False, with no texture made and info
  // untouched, when neither gives a texture.
  bool load(int id, TexInfo* info) const;

  // A texture from the bytes of one game.pak texture entry (page padding
  // included: the payload may use it, but nothing past the entry is read).
  static bool loadEntry(std::span<const uint8_t> entry, TexInfo* info);
  // A texture from a dxt.bin record: a compressed upload of its payload.
  static bool loadDxt(const DxtTexture& texture, TexInfo* info);

  Pak* pak = nullptr;     // not owned; may be null
  DxtBin* dxt = nullptr;  // not owned; may be null
};
