/*
 * Turns PNG bytes or a host file into RGBA8 pixels through stb_image, and uploads a decoded
 * picture as a GL texture. Both decoders read the header's size first and refuse a side outside 1
 * to 8192 before any pixels are decoded. take then hands stb's buffer to the picture, whose
 * deleter returns it with stbi_image_free.
 */
#include "engine/picture.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

bool sideOk(int w, int h) { return w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide; }

// A null buffer means the decode failed and leaves out as it was; otherwise reset frees any pixels
// out held before.
bool take(uint8_t* pixels, int w, int h, RgbaPicture& out) {
  if (!pixels) return false;
  out.width = w;
  out.height = h;
  out.pixels.reset(pixels);
  return true;
}

}  // namespace

void RgbaPicture::Free::operator()(uint8_t* p) const { stbi_image_free(p); }

bool Picture_Decode(std::span<const uint8_t> bytes, RgbaPicture& out) {
  const int length = int(std::min<size_t>(bytes.size(), INT_MAX));
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels) || !sideOk(w, h)) return false;
  // Asking for 4 channels converts any source layout to RGBA; channels still reports the file's
  // own count.
  return take(stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4), w, h, out);
}

bool Picture_Load(const std::string& path, RgbaPicture& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_file(file.get(), &w, &h, &channels) || !sideOk(w, h)) return false;
  return take(stbi_load_from_file(file.get(), &w, &h, &channels, 4), w, h, out);
}

uint32_t Picture_Upload(const RgbaPicture& picture) {
  if (!picture.pixels || picture.width < 1 || picture.height < 1) return 0;
  GLint bound = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are width * 4 bytes, so alignment 4 reads them unpadded; a caller's 8 would expect
  // 16-byte rows for width 3 instead of 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.pixels.get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  return tex;
}
