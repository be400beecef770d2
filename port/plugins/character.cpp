// The plug-ins' loaded character models, by id, and the argument checks of
// the character slots.
#include "plugins/character.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Equals ZOQ_CHARACTER_POSE_MIN: enough for position and heading, the only pose fields the plain
// draws read.
constexpr uint32_t kPoseMinSize = 56;
// Equals ZOQ_CHARACTER_POSE_ATTACHED_MIN, which covers attach_rotation and attach_position.
constexpr uint32_t kAttachedPoseMinSize = 108;
// Bit 5 of the pose flags.
constexpr uint32_t kAttachmentValid = 0x20;
constexpr uint32_t kBoundsSize = 32;

// Ordered by id; ids are never reused within a run (0 once they wrap).
std::map<uint32_t, std::unique_ptr<CharacterModel>> g_characterModels;
// Starts at 1 so that 0 can mean failure; after 4294967295 loads it wraps to 0, and Character_Load
// refuses from then on.
uint32_t g_nextCharacter = 1;

CharacterModel* find(uint32_t id) {
  const auto it = g_characterModels.find(id);
  return it == g_characterModels.end() ? nullptr : it->second.get();
}

// NaN fails both comparisons, so NaN, infinities, zero, negatives and values above kMaxScale are
// all rejected.
bool validScale(float scale) { return std::isfinite(scale) && scale > 0 && scale <= CharacterModel::kMaxScale; }

bool validPlace(const ZoqCharacterPose& pose) {
  return std::all_of(pose.position, pose.position + 3,
                     [](float v) { return std::isfinite(v) && std::fabs(v) <= CharacterModel::kMaxCoordinate; }) &&
         std::isfinite(pose.heading);
}

// The clip's time for a phase: clamped to 0..1 of its duration; false when
// the model has no clip of that name.
bool phaseTime(const CharacterModel& model, const char* anim, float phase, float& time) {
  const CharacterModel::Clip* clip = model.findClip(anim);
  // A negative duration is refused just like a missing clip.
  if (!clip || clip->duration < 0) return false;
  // For example, phase 1.7 on a 2-second clip gives 2.0, and phase -0.3 gives 0.
  time = std::clamp(phase, 0.0f, 1.0f) * clip->duration;
  return true;
}

}  // namespace

uint32_t Character_Load(const char* modelPath, const char* bankPath, const char* textureDir, std::string* error) {
  // Null paths, a full table or used-up ids return 0 before anything is allocated.
  if (!modelPath || !bankPath || !textureDir || g_characterModels.size() >= kMaxCharacterModels ||
      g_nextCharacter == 0)
    return 0;
  auto model = std::make_unique<CharacterModel>();
  // On failure the unique_ptr destroys the model, and no id is used up.
  if (!model->load(modelPath, bankPath, textureDir, error)) return 0;
  const uint32_t id = g_nextCharacter++;
  g_characterModels.emplace(id, std::move(model));
  return id;
}

void Character_Free(uint32_t id) {
  const auto it = g_characterModels.find(id);
  if (it == g_characterModels.end()) return;
  // release() runs first; erasing the entry then destroys the model through its unique_ptr.
  it->second->release();
  g_characterModels.erase(it);
}

void Character_FreeAll() {
  for (auto& [id, model] : g_characterModels) model->release();
  g_characterModels.clear();
}

const CharacterModel* Character_Find(uint32_t id) { return find(id); }

size_t Character_Count() { return g_characterModels.size(); }

int Character_Draw(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float phase, int loop) {
  const CharacterModel* model = find(id);
  if (!model || !pose || pose->size < kPoseMinSize || !anim || !validScale(scale) || !std::isfinite(phase) ||
      !validPlace(*pose))
    return 0;
  float time = 0;
  if (!phaseTime(*model, anim, phase, time)) return 0;
  return model->draw(pose->position, pose->heading, scale, anim, time, loop != 0, false);
}

int Character_DrawAtTime(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float seconds,
                         int loop, int grounded) {
  const CharacterModel* model = find(id);
  if (!model || !pose || pose->size < kPoseMinSize || !anim || !validScale(scale) || !std::isfinite(seconds) ||
      !validPlace(*pose))
    return 0;
  // seconds goes through unclamped, unlike the phase of Character_Draw, and only this draw can
  // pass grounded as true.
  return model->draw(pose->position, pose->heading, scale, anim, seconds, loop != 0, grounded != 0);
}

int Character_DrawAttached(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float phase,
                           int loop, int32_t point) {
  const CharacterModel* model = find(id);
  // Needs the 108-byte record and bit 5, because attach_rotation and attach_position are read
  // below.
  if (!model || !pose || pose->size < kAttachedPoseMinSize || !(pose->flags & kAttachmentValid) || !anim ||
      !std::isfinite(phase))
    return 0;
  float time = 0;
  if (!phaseTime(*model, anim, phase, time)) return 0;
  CharacterModel::Matrix placement{};
  // placement starts zeroed and is filled here; it is then passed as the extra argument of draw.
  if (!model->attachmentTransform(anim, time, loop != 0, scale, point, pose->attach_rotation, pose->attach_position,
                                  placement))
    return 0;
  return model->draw(pose->position, pose->heading, scale, anim, time, loop != 0, false, &placement);
}

int Character_Bounds(uint32_t id, const char* anim, float time, void* out) {
  const CharacterModel* model = find(id);
  uint32_t size = 0;
  if (!model || !out) return 0;
  // out is untyped, so the leading size is read with memcpy, making no alignment assumption.
  std::memcpy(&size, out, sizeof size);
  if (size < kBoundsSize) return 0;
  float record[7];
  // record[0..2] receive one extent, record[3..5] the other, and record[6] the duration.
  if (!model->bounds(anim, time, record, record + 3, record + 6)) return 0;
  auto* bytes = static_cast<uint8_t*>(out);
  // Writes 32 back into size, then 28 bytes of floats: 32 bytes in all, nothing beyond the
  // minimum.
  std::memcpy(bytes, &kBoundsSize, 4);
  std::memcpy(bytes + 4, record, sizeof record);
  return 1;
}
