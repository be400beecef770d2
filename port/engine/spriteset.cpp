#include "engine/spriteset.h"

#include <algorithm>
#include <string>

bool SpriteSet::parse(std::span<const uint8_t> bytes) {
  sprites.clear();
  if (bytes.size() < 4) return false;
  const uint64_t count = le32(bytes.data());
  if (bytes.size() != 4 + kRecordSize * count) return false;
  sprites.resize(count);
  for (uint64_t i = 0; i < count; ++i)
    std::copy_n(&bytes[4 + kRecordSize * i], kRecordSize, sprites[i].bytes.begin());
  return true;
}

int SpriteSet::pngScaleFor(std::string_view name) {
  std::string n(name);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const auto has = [&n](std::string_view part) { return n.find(part) != std::string::npos; };
  if (has("ss_")) return 2;
  // The Japanese sheets and the large 20x20 font were drawn at 1:1.
  if (n.starts_with("jp/") || has("nhbzoqjapanese") || has("iphone_hel_20x20_lrg")) return 1;
  return 2;
}
