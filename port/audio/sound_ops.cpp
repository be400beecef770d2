// Sound operations of the player, scripts, peds and objects: each picks or
// makes its entity, places it and adds an event; the player's footsteps; the
// explosion boom, which plays without an entity.
#include <algorithm>
#include <cstdio>

#include "audio/audio.h"
#include "audio/sound.h"
#include "audio/sound_levels.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "base/random.h"

namespace {

// Events and samples of the resident bank.
constexpr int kFootstepEvent = 53;
constexpr int kThrownBackEvent = 130;
constexpr int kScriptOneShotEvent = 48;
constexpr int kScriptLoopEvent = 46;
constexpr int kWaterEvent = 108;
constexpr int kDeathFallEvent = 153;
constexpr int kDeathCryEvent = 116;
constexpr int kDeathGroanEvent = 25;
constexpr int kGruntEvent = 113;
// A resident-bank index. `explosion` plays it straight from the bank.
constexpr int kBoomSample = 466;

// Counted down once a tick by `update`; 0 lets the next thrown-back sound play.
constexpr uint8_t kThrownBackTicks = 55;
constexpr int kPropSmashRange = 300;
// Indexes `tables.propSounds`, so props run from 0 to 56.
constexpr uint32_t kLastProp = 56;

// The explosion boom: silent from 1900 squared units, full within 380.
constexpr double kBoomSilent = 1900.0;
// Between these distances the gain falls as q². For example, at d2 = 1140, q = 760 / 1520 = 0.5,
// giving volume 0.25.
constexpr double kBoomFull = 380.0;
constexpr float kBoomMinAhead = 36.0f;

// Copies three 20.12 coordinates.
void place(Sound::Entity& entity, const int* pos) { std::copy_n(pos, 3, entity.position); }

// Milliseconds in 64 bits, compared against `gruntTimer`.
uint64_t nowMs() { return static_cast<uint64_t>(OS_TimeAccurate() * 1000.0); }

}  // namespace

// `addEvent` fills slot 0 of an empty entity first, so an empty first slot marks the whole entity
// free. Passing an earlier index makes the search start after it.
int Sound::freeScript(int after) const {
  for (int i = after + 1; i < kScriptEntities; ++i)
    if (scripts[static_cast<size_t>(i)].slots[0].event == kNoEvent) return i;
  return -1;
}

void Sound::playerEvent(int event, int volume, int range) {
  if (off()) return;
  addEvent(player, event, volume, range, -1);
}

void Sound::pedEvent(uint32_t uid, const int* pos, int event, int volume, int range) {
  if (off() || uid == 0) return;
  // Made on demand. `update` erases a ped entity once all its slots are empty.
  Entity& entity = peds[uid];
  place(entity, pos);
  addEvent(entity, event, volume, range, -1);
}

void Sound::objectEvent(uint32_t uid, const int* pos, int event, int volume, int range) {
  if (off()) return;
  // Uid keys get the top bit set, which keeps them apart from `waterStream` keys that lack it.
  // Marking the entity alive keeps `update` from erasing it this tick.
  Entity& entity = objects[uid | kUidKeyBit];
  place(entity, pos);
  entity.alive = true;
  addEvent(entity, event, volume, range, -1);
}

void Sound::objectTick(uint32_t uid, const int* pos) {
  if (off()) return;
  // Uses find, not `[]`, so an object with no earlier event gets no entity.
  auto it = objects.find(uid | kUidKeyBit);
  if (it == objects.end()) return;
  place(it->second, pos);
  it->second.alive = true;
}

void Sound::waterStream(uint32_t key, const int* pos, int volume) {
  if (off()) return;
  Entity& entity = objects[key];
  place(entity, pos);
  entity.alive = true;
  // The range is fixed at 300. The owner must call this every tick, or the entity and its sound go
  // at the next update.
  addEvent(entity, kWaterEvent, volume, 300, -1);
}

void Sound::scriptSfx(const int* pos, int sample, int volume, int range) {
  if (off()) return;
  const int index = freeScript();
  // Nothing plays when all eight script entities are busy.
  if (index < 0) return;
  Entity& entity = scripts[static_cast<size_t>(index)];
  place(entity, pos);
  addEvent(entity, kScriptOneShotEvent, volume, range, sample);
}

int Sound::loopingScriptSfx(const int* pos, int sample, int volume, int range) {
  if (off()) return -1;
  const int index = freeScript();
  if (index < 0) return -1;
  Entity& entity = scripts[static_cast<size_t>(index)];
  place(entity, pos);
  addEvent(entity, kScriptLoopEvent, volume, range, sample);
  // The caller keeps this index for `scriptLoop` and `stopScriptSfx`.
  return index;
}

void Sound::scriptLoop(int index, const int* pos, int volume) {
  // The unsigned cast also rejects negative indices.
  if (off() || static_cast<unsigned>(index) >= kScriptEntities) return;
  Entity& entity = scripts[static_cast<size_t>(index)];
  place(entity, pos);
  for (Slot& slot : entity.slots) {
    // Only the loop event is renewed. A script that stops calling lets `processEntity` empty the
    // slot as unrenewed.
    if (slot.event != kScriptLoopEvent) continue;
    slot.volume = volume;
    slot.refreshed = true;
  }
}

void Sound::stopScriptSfx(int index) {
  if (off() || static_cast<unsigned>(index) >= kScriptEntities) return;
  stopSlots(scripts[static_cast<size_t>(index)]);
}

void Sound::propSmash(const int* pos, int prop) { propSmash(pos, prop, kPropSmashRange); }

void Sound::propSmash(const int* pos, int prop, int range) {
  // The unsigned cast sends negative props past the limit too.
  if (off() || static_cast<uint32_t>(prop) > kLastProp) return;
  const int index = freeScript();
  if (index < 0) return;
  const SoundTables::PropSound& sound = tables.propSounds[static_cast<size_t>(prop)];
  Entity& entity = scripts[static_cast<size_t>(index)];
  place(entity, pos);
  addEvent(entity, kScriptOneShotEvent, sound.volume, range, sound.sample);
}

void Sound::pedDeath(const int* pos, int kind, bool cry) {
  if (off()) return;
  // Picks the sample offset 0..9. For example, a nonzero kind with r = 3 plays sample 443.
  const int r = static_cast<int>(Rand32NonCritical(10));
  const int fall = freeScript();
  if (fall < 0) return;
  place(scripts[static_cast<size_t>(fall)], pos);
  addEvent(scripts[static_cast<size_t>(fall)], kDeathFallEvent, 127, 500, (kind ? 440 : 430) + r);
  // Searches after the fall's entity, whose first slot now holds the fall, so the voice lands in a
  // different entity.
  const int voice = freeScript(fall);
  if (voice < 0) return;
  place(scripts[static_cast<size_t>(voice)], pos);
  addEvent(scripts[static_cast<size_t>(voice)], cry ? kDeathCryEvent : kDeathGroanEvent, 127, 200, -1);
}

// The ped's comment on a bullet hit comes with the ped comments' cooldowns.
void Sound::pedThrownBack(const int* pos) {
  if (off() || thrownBackCooldown != 0) return;
  place(player, pos);  // the next update puts the player entity back at the player
  thrownBackCooldown = kThrownBackTicks;
  addEvent(player, kThrownBackEvent, 30, 200, -1);
}

void Sound::fightGrunt(uint32_t uid, const int* pos, bool row0, bool force, bool loud) {
  if (off() || !tables.hasGrunts) return;
  const uint64_t now = nowMs();
  // `force` skips only the wait. The timer is still reset 500..1499 ms ahead.
  if (gruntTimer >= now && !force) return;
  gruntTimer = now + Rand32NonCritical(1000) + 500;
  int d = static_cast<int>(Rand32NonCritical(10));
  // Never repeats the previous grunt. For example, a last grunt of 4 with 4 drawn plays 5, and a
  // drawn 9 wraps to 0.
  if (d == lastGrunt) d = d == 9 ? 0 : d + 1;
  lastGrunt = static_cast<int16_t>(d);
  const int sample = tables.fightGrunts[row0 ? 0 : 1][static_cast<size_t>(d)];
  // Quiet grunts range over 30..109.
  const int volume = loud ? 127 : 30 + static_cast<int>(Rand32NonCritical(80));
  Entity& entity = peds[uid];
  place(entity, pos);
  addEvent(entity, kGruntEvent, volume, 400, sample);
}

int Sound::explosion(Game& game, const int* pos) {
  const unsigned char* data = nullptr;
  unsigned length = 0;
  unsigned rate = 0;
  // The size check comes first, so a bank without this sample stays silent.
  if (off() || resident.entries.size() <= kBoomSample || !resident.sample(kBoomSample, data, length, rate)) return 0;
  int32_t focus[3];
  game.focus(focus);
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = static_cast<double>(pos[i]) - static_cast<double>(focus[i]);
    d2 += d * d;
  }
  // Dividing by 2^24 turns squared 20.12 differences into squared world units.
  d2 *= 1.0 / 16777216.0;
  if (d2 >= kBoomSilent) return 0;
  float volume = 1.0f;
  if (d2 > kBoomFull) {
    const float q = static_cast<float>((kBoomSilent - d2) / (kBoomSilent - kBoomFull));
    volume = q * q;
  }
  WorldCamera camera;
  game.viewCamera(camera);
  float rel[3];
  for (int i = 0; i < 3; ++i) rel[i] = static_cast<float>(pos[i]) / 4096.0f - camera.position[i];
  // The ahead distance is clamped below at 36 so that blasts beside or behind the camera don't
  // swing the pan. For example, side 18 and ahead 10 gives pan 18 / 36 = 0.5.
  const float side = camera.right[0] * rel[0] + camera.right[1] * rel[1] + camera.right[2] * rel[2];
  const float ahead = camera.forward[0] * rel[0] + camera.forward[1] * rel[1] + camera.forward[2] * rel[2];
  // A blast on the camera's right plays on the right.
  const float pan = std::clamp(side / std::max(ahead, kBoomMinAhead), -1.0f, 1.0f);
  // The boom gets no entity and no slot, so it is never culled or faded later. Its gain and pan
  // are already on the mixer's scale.
  const int voice = Audio_SfxPlay(data, length, static_cast<int>(rate), volume, pan, false);
  if (soundlevels::tracing()) std::printf("explosion: resident sample %d -> voice %d\n", kBoomSample, voice);
  return voice;
}

void Sound::playerPed(Game& game) {
  if (off()) return;
  const Player& body = game.player;
  place(player, body.pos);
  // The game uses -1 for no vehicle.
  const bool onFoot = game.playerVehicle == -1;
  // `seated` also covers a hidden body; `atVehicle` is the enter-vehicle task.
  const bool present = onFoot && body.atVehicle == 0 && body.seated == 0 && body.dead == 0;
  if (present && body.onGround != 0 && body.gait > 0) {
    const int frame = body.walkFrame();
    // Returning here, before the toggle is touched, means each frame adds at most one step.
    if (frame == lastWalkFrame) return;
    // Steps alternate between frame windows. With the toggle set, a frame in 6..12 steps and
    // clears it, and the next step then waits for frame 13 or later.
    const bool step = footstepToggle ? frame >= 6 && frame <= 12 : frame >= 13;
    if (step) {
      addEvent(player, kFootstepEvent, 35, 200, -1);
      footstepToggle = !footstepToggle;
    }
    lastWalkFrame = frame;
    return;
  }
  // Resetting here makes the next walk start by waiting for frames 6..12.
  lastWalkFrame = -1;
  footstepToggle = true;
  // Clears every player slot, including a pending thrown-back sound, while the player is in a
  // vehicle, entering one, seated or dead.
  if (!present) stopSlots(player);
}
