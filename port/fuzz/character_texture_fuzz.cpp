// Arbitrary bytes as a character texture file: the decoder must refuse it or
// give exactly width × height RGBA pixels, all opaque, from blocks inside
// the file.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "plugins/character.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!Character_DecodePvr(std::span(data, size), width, height, rgba)) {
    check(rgba.empty() && width == 0 && height == 0);
    return 0;
  }
  check(width >= 1 && width <= 2048 && height >= 1 && height <= 2048);
  check(rgba.size() == size_t(width) * size_t(height) * 4);
  check(size >= 52 + 8 * size_t((width + 3) / 4) * size_t((height + 3) / 4));
  for (size_t i = 3; i < rgba.size(); i += 4) check(rgba[i] == 255);
  return 0;
}
