// Arbitrary bytes as a sprite set: the reader accepts exactly a count and
// that many 16-byte records, keeps each record byte for byte, and leaves
// the set empty on any other file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "engine/spriteset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpriteSet set;
  const bool ok = set.parse(std::span<const uint8_t>(data, size));
  if (!ok) {
    if (!set.sprites.empty()) std::abort();
    return 0;
  }
  if (4 + SpriteSet::kRecordSize * set.sprites.size() != size) std::abort();
  for (size_t i = 0; i < set.sprites.size(); ++i)
    if (std::memcmp(set.sprites[i].bytes.data(), data + 4 + SpriteSet::kRecordSize * i, SpriteSet::kRecordSize) != 0)
      std::abort();
  // The same bytes as a sheet's file name.
  const int scale = SpriteSet::pngScaleFor(std::string_view(reinterpret_cast<const char*>(data), size));
  if (scale != 1 && scale != 2) std::abort();
  return 0;
}
