// Arbitrary bytes as a cutscene sequence file: the reader accepts exactly
// the files whose announced records all lie inside them, never reads past
// the end, and allocates no more records than the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/scratch_file.h"
#include "story/sequence.h"

namespace {

// The bytes the accepted records take, the made-up fade list aside.
size_t recordBytes(const Sequence& s, bool defaultFade) {
  size_t n = Sequence::kHeaderSize + 32 * s.cameraKeys.size() + 8 * s.triggers.size();
  for (const Sequence::BgTrack& t : s.bgTracks) n += 8 + 28 * t.keys.size();
  for (const Sequence::SpriteTrack& t : s.spriteTracks) n += 12 + 24 * t.keys.size();
  for (const Sequence::TextTrack& t : s.textTracks) n += 4 + 12 * t.keys.size();
  for (const auto& list : s.skipLists) n += 4 + 8 * list.size();
  if (!defaultFade)
    for (const auto& list : s.fadeLists) n += 4 + 8 * list.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  Sequence s;
  const bool ok = s.parse(bytes, "fuzz.seq");
  if (size < Sequence::kHeaderSize) {
    fuzzscratch::check(!ok && s.fileName.empty());
    return 0;
  }
  fuzzscratch::check(s.name.size() <= 15);
  if (!ok) return 0;
  const int32_t fadeCount = int32_t(uint32_t(data[28]) | uint32_t(data[29]) << 8 | uint32_t(data[30]) << 16 |
                                    uint32_t(data[31]) << 24);
  bool anyKey = false;
  for (const Sequence::BgTrack& t : s.bgTracks) anyKey |= !t.keys.empty();
  for (const Sequence::SpriteTrack& t : s.spriteTracks) anyKey |= !t.keys.empty();
  const bool defaultFade = fadeCount <= 0 && anyKey;
  fuzzscratch::check(!defaultFade || (s.fadeLists.size() == 1 && s.fadeLists[0].size() == 3));
  fuzzscratch::check(recordBytes(s, defaultFade) <= size);
  return 0;
}
