// Arbitrary bytes as the animation bank of a valid character: the parse must
// refuse it or give clips within their limits, and every clip must pose,
// bound and attach without faults, whatever its keys hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "plugins/character.h"
#include "testkit/character_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testkit::Bytes body = testkit::character_sample().bytes();
  CharacterModel model;
  std::string error;
  if (!model.parse(body, std::span(data, size), &error)) {
    check(!error.empty() && model.meshes().empty());
    return 0;
  }
  check(model.clips().size() <= CharacterModel::kMaxClips);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float position[3] = {1, 2, 3};
  const size_t clips = std::min<size_t>(model.clips().size(), 8);
  for (size_t i = 0; i < clips; ++i) {
    const CharacterModel::Clip& clip = model.clips()[i];
    check(clip.tracks.size() <= 128 && clip.duration >= 0 && std::isfinite(clip.duration));
    for (float t : {0.0f, clip.duration * 0.5f, clip.duration, clip.duration * 3.5f + 0.25f}) {
      std::vector<CharacterModel::Matrix> skin, frames;
      if (model.pose(clip.name.c_str(), t, true, skin, &frames))
        check(skin.size() == model.bones().size() && frames.size() == model.frames().size());
      float lo[3], hi[3], duration = -1;
      if (model.bounds(clip.name.c_str(), t, lo, hi, &duration))
        check(std::isfinite(lo[2]) && std::isfinite(hi[2]) && duration == model.findClip(clip.name)->duration);
      CharacterModel::Matrix m;
      model.attachmentTransform(clip.name.c_str(), t, false, 1, 1, identity, position, m);
    }
  }
  return 0;
}
