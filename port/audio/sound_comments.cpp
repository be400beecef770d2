// Ped voice comments: short lines of the comment kinds, each played on a
// voice entity of its own that follows the ped. The city is kept from
// chattering: per kind and per ped there are least gaps, at most two lines
// play at once, and recently played samples are not repeated.
#include <algorithm>

#include "audio/sound.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "base/random.h"

namespace {

constexpr int kCommentEvent = 60;
constexpr uint64_t kSlotLifeMs = 2000;
constexpr int kLastKind = 25;
constexpr size_t kSecondVoiceSet = 1;  // the ranges of peds with body model 0

// Kinds the game never says.
bool refusedKind(int kind) { return kind < 0 || kind > kLastKind || kind == 3 || kind == 21 || kind == 22; }

// Kinds a ped in a vehicle may say.
bool saidInVehicle(int kind) { return kind == 7 || kind == 8; }

// Ped types that say nothing.
bool silentType(int type) { return type == 2 || type == 6; }

constexpr int kConversationKind = 5;
constexpr int kCopArrestKind = 1;
constexpr int kBulletHitKind = 25;

uint32_t nowMs() { return static_cast<uint32_t>(static_cast<uint64_t>(OS_TimeAccurate() * 1000.0)); }

}  // namespace

bool Sound::commentAt(Game& game, uint32_t key, int kind, int volume, int range, uint32_t time) {
  if (off() || !pedComments.loaded || refusedKind(kind)) return false;
  const Pedestrians::Ped* ped = game.peds.find(key);
  if (!ped || ped->body.dead || ped->body.hidden || silentType(ped->type)) return false;
  if (ped->vehicle != 0 && !saidInVehicle(kind)) return false;

  LastComment& last = lastComments[key];
  PedCommentTables::Kind& rules = pedComments.kinds[static_cast<size_t>(kind)];
  if (rules.nextUse >= time) return false;
  const uint32_t sinceLast = time - last.time;
  if (sinceLast <= rules.leastSinceLast) return false;
  if (last.kind == kind && sinceLast <= rules.leastBeforeRepeat) return false;

  const size_t set = ped->body.model == 0 ? kSecondVoiceSet : 0;
  const PedCommentTables::SampleRange& samples = pedComments.sampleRanges[set][static_cast<size_t>(kind)];
  if (samples.count <= 0) return false;
  const uint32_t sample =
      static_cast<uint32_t>(samples.first) + Rand16NonCritical(static_cast<unsigned>(samples.count));

  const bool longRing = samples.count > 4;
  const uint32_t* ring = longRing ? pedComments.recentLong.data() : pedComments.recentShort.data();
  const size_t ringSize = longRing ? pedComments.recentLong.size() : pedComments.recentShort.size();
  if (std::find(ring, ring + ringSize, sample) != ring + ringSize) return false;

  size_t use = 0;
  if (commentSlots[0].active) {
    if (commentSlots[0].sample == sample || commentSlots[1].active) return false;
    use = 1;
  } else if (commentSlots[1].active && commentSlots[1].sample == sample) {
    return false;
  }

  Entity& voice = voices[key];
  std::copy_n(ped->body.pos, 3, voice.position);
  const int entitySlot = addEvent(voice, kCommentEvent, volume, range, static_cast<int>(sample));
  if (entitySlot < 0) return false;

  commentSlots[use] = {1, key, static_cast<uint32_t>(entitySlot), sample, uint64_t{time} + kSlotLifeMs};
  rules.nextUse = uint64_t{time} + rules.fixedDelay + Rand32NonCritical(rules.randomDelay);
  if (longRing) {
    recentLongPos = static_cast<uint8_t>((recentLongPos + 1) % pedComments.recentLong.size());
    pedComments.recentLong[recentLongPos] = sample;
  } else {
    recentShortPos = static_cast<uint8_t>((recentShortPos + 1) % pedComments.recentShort.size());
    pedComments.recentShort[recentShortPos] = sample;
  }
  last.kind = kind;
  last.time = time;
  return true;
}

void Sound::conversation(Game& game, uint32_t key) { conversationAt(game, key, nowMs()); }

void Sound::conversationAt(Game& game, uint32_t key, uint32_t time) {
  commentAt(game, key, kConversationKind, 70, 600, time);
}

void Sound::copWantsArrest(Game& game, uint32_t key) { commentAt(game, key, kCopArrestKind, 70, 600, nowMs()); }

void Sound::bulletHitPed(Game& game, uint32_t key) {
  if (commentHitCooldown != 0) return;
  commentHitCooldown = static_cast<uint8_t>(5 + Rand32NonCritical(30));
  commentAt(game, key, kBulletHitKind, 80, 900, nowMs());
}

void Sound::updatePedComments(Game& game) {
  const uint32_t now = nowMs();
  for (auto it = voices.begin(); it != voices.end();) {
    if (const Pedestrians::Ped* ped = game.peds.find(it->first)) {
      std::copy_n(ped->body.pos, 3, it->second.position);
      processEntity(game, it->second);
      ++it;
    } else {
      stopSlots(it->second);
      it = voices.erase(it);
    }
  }
  // A ped's comment record goes with the ped, whether or not it ever spoke.
  std::erase_if(lastComments, [&](const auto& record) { return game.peds.find(record.first) == nullptr; });

  for (CommentSlot& slot : commentSlots) {
    if (!slot.active) continue;
    auto voice = voices.find(slot.key);
    bool stays = false;
    if (voice != voices.end() && slot.entitySlot < voice->second.slots.size()) {
      const Slot& held = voice->second.slots[slot.entitySlot];
      stays = held.event != kNoEvent && (held.voice == 0 || uint64_t{now} <= slot.expiry);
    }
    if (!stays) slot = CommentSlot{};
  }
}
