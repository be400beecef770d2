#include "engine/picture.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

bool sideOk(int w, int h) { return w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide; }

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
  return take(stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4), w, h, out);
}

bool Picture_Load(const std::string& path, RgbaPicture& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_file(file.get(), &w, &h, &channels) || !sideOk(w, h)) return false;
  return take(stbi_load_from_file(file.get(), &w, &h, &channels, 4), w, h, out);
}
