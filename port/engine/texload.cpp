// Texture entries and dxt.bin records into GL textures. A texture is made only
// once its data has passed the size checks, and a texture that GL refuses is
// deleted again, so a failed load leaves nothing behind.
#include "engine/texload.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/dxtbin.h"
#include "engine/le.h"
#include "engine/pak.h"
#include "engine/picture.h"
#include "engine/pvrtc.h"

namespace {

// A game.pak texture entry's payload starts after these 12 header bytes; Tex_PrepareEntry refuses
// any entry shorter than this.
constexpr size_t kEntryHeaderSize = 12;
// Largest width or height accepted from an entry header or a dxt.bin record. At 4096 x 4096 x 4
// bytes, a raw upload stays at 64 MiB.
constexpr int kMaxSide = 4096;
// Decoded pictures are capped at this side, whatever their file claims.

void clearGlErrors() {
  // glGetError reports one error flag per call, so it loops until none is left. This keeps an
  // earlier failure from being blamed on the next upload.
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Ends an upload: keeps the texture when GL took it, deletes it otherwise.
bool finish(GLuint tex, const TexInfo& result, TexInfo* info) {
  // Any error raised since upload cleared the flags means GL refused the image. The texture is
  // deleted and info is left untouched, so a failed load leaves no texture name behind.
  if (glGetError() != GL_NO_ERROR) {
    clearGlErrors();
    glDeleteTextures(1, &tex);
    return false;
  }
  *info = result;
  info->tex = tex;
  return true;
}

// The texture is created only now, after all size checks have passed. newTex leaves it bound, so
// the image call that follows fills it.
bool upload(const TexUpload& up, TexInfo* info) {
  clearGlErrors();
  const GLuint tex = newTex();
  const TexInfo& r = up.info;
  if (up.compressed) {
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, r.format, r.width, r.height, 0, GLsizei(up.bytes.size()),
                           up.bytes.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, up.internal, r.width, r.height, 0, up.glFormat, up.type, up.bytes.data());
  }
  return finish(tex, r, info);
}

bool prepareRaw(const TexInfo& result, std::span<const uint8_t> pixels, uint64_t bytesPerTexel, GLint internal,
                GLenum format, GLenum type, TexUpload& out) {
  // Computed in 64 bits. For example, a 300 x 200 GL_LUMINANCE_ALPHA image needs 300 x 200 x 2 =
  // 120000 bytes. A shorter payload fails, and a longer one is cut to exactly that many bytes.
  // Rows carry no padding because newTex sets GL_UNPACK_ALIGNMENT to 1.
  const uint64_t need = uint64_t(result.width) * uint64_t(result.height) * bytesPerTexel;
  if (pixels.size() < need) return false;
  out.info = result;
  out.compressed = false;
  out.internal = internal;
  out.glFormat = format;
  out.type = type;
  out.bytes = pixels.first(need);
  return true;
}

// S3TC images get exactly their level-0 bytes: a shorter payload would have GL
// read past it, and GL refuses a size that does not match the image.
bool prepareCompressed(const TexInfo& result, std::span<const uint8_t> data, TexUpload& out) {
  // Tex_S3tcImageSize gives 0 for formats it does not know. Such data, which only a dxt.bin record
  // can bring here, is passed to GL whole.
  if (const uint64_t need = Tex_S3tcImageSize(result.format, result.width, result.height)) {
    if (data.size() < need) return false;
    data = data.first(need);
  }
  // glCompressedTexImage2D takes its byte count as a GLsizei, so larger payloads are refused.
  if (data.size() > uint64_t(INT32_MAX)) return false;
  out.info = result;
  out.compressed = true;
  out.bytes = data;
  return true;
}

bool preparePvrtc(const TexInfo& result, std::span<const uint8_t> payload, TexUpload& out) {
  // The 2-bpp PVRTC enumerants are the ones with the low bit set. For example, a 64 x 64 image
  // needs 64 x 64 x 2 / 8 = 1024 bytes at 2 bpp, or 2048 bytes at 4 bpp.
  const bool twoBpp = result.format & 1;
  const uint64_t texels = uint64_t(result.width) * result.height;
  if (payload.size() < texels * (twoBpp ? 2 : 4) / 8) return false;
  // The decoded RGBA pixels live in out.decoded, and out.bytes will point into them.
  out.decoded.assign(texels * 4, 0);
  // The decoder works in whole blocks, which may need more than the size rule
  // above; it refuses rather than read past the entry.
  if (!DecodePVRTC(payload, result.width, result.height, twoBpp, out.decoded)) return false;
  return prepareRaw(result, out.decoded, 4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

// The picture's own size replaces the header's width and height, so info reports the PNG's real
// dimensions.
bool preparePng(TexInfo result, std::span<const uint8_t> png, TexUpload& out) {
  if (!Picture_Decode(png, out.picture)) return false;
  result.width = out.picture.width;
  result.height = out.picture.height;
  const size_t bytes = size_t(result.width) * size_t(result.height) * 4;
  return prepareRaw(result, {out.picture.pixels.get(), bytes}, 4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

}  // namespace

// GL_LINEAR minification needs no mipmaps, and GL_MAX_LEVEL 0 makes level 0 the only level GL
// expects.
uint32_t newTex() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return tex;
}

uint64_t Tex_S3tcImageSize(uint32_t format, int width, int height) {
  uint64_t blockBytes = 0;
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: blockBytes = 8; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: blockBytes = 16; break;
    default: return 0;
  }
  if (width < 0 || height < 0) return 0;
  // Rounds up to whole 4 x 4 blocks. For example, a 5 x 5 DXT1 image is 2 x 2 blocks x 8 = 32
  // bytes, and a 5 x 5 DXT5 image is 64 bytes. A negative side gives 0.
  return uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * blockBytes;
}

bool TextureLoader::load(int id, TexInfo* info) const {
  if (!info) return false;
  if (dxt) {
    DxtTexture texture;
    // A dxt.bin copy that get cannot find, or that loadDxt refuses, falls through to game.pak. A
    // refused upload has already deleted its texture.
    if (dxt->get(id, texture) && loadDxt(texture, info)) return true;
  }
  std::vector<uint8_t> entry;
  // A negative id cannot name a game.pak entry.
  if (!pak || id < 0 || !pak->read(uint32_t(id), entry)) return false;
  return loadEntry(entry, info);
}

bool TextureLoader::loadDxt(const DxtTexture& texture, TexInfo* info) {
  TexUpload up;
  return info && Tex_PrepareDxt(texture, up) && upload(up, info);
}

bool TextureLoader::loadEntry(std::span<const uint8_t> entry, TexInfo* info) {
  TexUpload up;
  return info && Tex_PrepareEntry(entry, up) && upload(up, info);
}

bool Tex_PrepareDxt(const DxtTexture& texture, TexUpload& out) {
  // The record's sides are unsigned, so only the upper bound is checked here; a zero side is left
  // to GL to refuse.
  if (texture.width > uint32_t(kMaxSide) || texture.height > uint32_t(kMaxSide)) return false;
  const TexInfo result{0, int(texture.width), int(texture.height), texture.format, true};
  return prepareCompressed(result, texture.payload, out);
}

bool Tex_PrepareEntry(std::span<const uint8_t> entry, TexUpload& out) {
  if (entry.size() < kEntryHeaderSize) return false;
  const int width = le16(entry.data()), height = le16(entry.data() + 2);
  const uint16_t format = le16(entry.data() + 4);
  const uint32_t statedLength = le32(entry.data() + 8);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;

  const TexInfo result{0, width, height, format, false};
  const std::span<const uint8_t> payload = entry.subspan(kEntryHeaderSize);
  // The payload is clipped to the header's length: a stated 100 bytes with 120 present gives 100,
  // and a stated 200 gives 120. Only S3TC and PNG use this clipped span; the raw and PVRTC formats
  // may also read page padding.
  const std::span<const uint8_t> stated = payload.first(std::min<uint64_t>(statedLength, payload.size()));

  // The format picks the bytes per texel. For example, GL_UNSIGNED_SHORT_5_6_5 packs one RGB texel
  // into 2 bytes.
  switch (format) {
    case GL_LUMINANCE: return prepareRaw(result, payload, 1, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, out);
    case GL_LUMINANCE_ALPHA:
      return prepareRaw(result, payload, 2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, out);
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1: return prepareRaw(result, payload, 2, GL_RGBA, GL_RGBA, format, out);
    case GL_UNSIGNED_SHORT_5_6_5: return prepareRaw(result, payload, 2, GL_RGB, GL_RGB, format, out);
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return prepareCompressed(result, stated, out);
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return preparePvrtc(result, payload, out);
    case kTexFormatPng: return preparePng(result, stated, out);
    // Any other format value makes no texture.
    default: return false;
  }
}
