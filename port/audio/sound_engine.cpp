// The sound engine: the event slots of the sound entities, their processing
// against the listener and the camera, and the per-tick update.
#include <algorithm>
#include <cstdio>

#include "audio/audio.h"
#include "audio/sound.h"
#include "audio/sound_levels.h"
#include "game/game.h"

namespace {

using soundlevels::panOf;
using soundlevels::volumeOf;

constexpr uint32_t kLoopMode = 1;
constexpr uint32_t kHearingLimit = 100000;  // squared units: nothing beyond about 316 units is heard
constexpr int32_t kFarAhead = 1675263;      // forward distance × 4096 past which a source is centred (409 units)
constexpr int32_t kSideLimit = 81920;       // sideways distance × 4096 that pans fully (20 units)
constexpr int kCentrePan = 63;
constexpr float kMaxPitchChange = 20.0f;

bool loops(const SoundTables::Event& event) { return event.playMode() == kLoopMode; }

// Truncates toward zero, clamped to the int range (NaN gives 0).
int32_t truncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The squared distance in world units between two 20.12 points: the sum of
// squares in 64 bits, >> 24, taken as an unsigned 32-bit number.
uint32_t squaredUnits(const int32_t* a, const int32_t* b) {
  uint64_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const uint64_t d = static_cast<uint64_t>(int64_t{a[i]} - int64_t{b[i]});
    sum += d * d;
  }
  return static_cast<uint32_t>(sum >> 24);
}

// The volume heard at squared distance d2: the full volume within a fifth of
// the range, then a quadratic fall-off to 0 at the range; 0 out of range or
// beyond hearing.
int64_t heardVolume(uint32_t d2, int32_t range, int32_t volume) {
  if (range <= 0 || d2 > kHearingLimit || d2 > static_cast<uint32_t>(range)) return 0;
  const int64_t r = range;
  const int64_t near = (r * 819) >> 12;  // below r for every r > 0
  if (int64_t{d2} < near) return volume;
  const uint64_t t = (static_cast<uint64_t>(r - d2) << 12) / static_cast<uint64_t>(r - near);
  return (int64_t{volume} * static_cast<int64_t>((t * t) >> 12)) >> 12;
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The pan index 0..127 of a source: 63 far ahead, else by its sideways
// offset, a source on the camera's right getting an index above 64 (the
// mixer's right side).
int panIndex(const WorldCamera& camera, const int32_t* position) {
  float rel[3];
  for (int i = 0; i < 3; ++i) rel[i] = static_cast<float>(position[i]) / 4096.0f - camera.position[i];
  if (truncToInt(dot(camera.forward, rel) * 4096.0f) > kFarAhead) return kCentrePan;
  const int32_t q = std::clamp(truncToInt(dot(camera.right, rel) * 4096.0f), -kSideLimit, kSideLimit);
  return std::clamp((128 + ((q * 30) >> 13)) >> 1, 0, 127);
}

// What processEntity needs of the game, asked for once per entity and only
// when the entity holds an event.
struct Listener {
  int32_t focus[3] = {};
  WorldCamera camera;
};

}  // namespace

void Sound::emptySlot(Slot& slot) {
  if (slot.voice != 0) Audio_SfxStop(slot.voice);
  slot = Slot{};
}

const Sound::Bank* Sound::eventBank(const SoundTables::Event& event) const {
  return event.source() == 0 ? &resident : vehicleBank;
}

int Sound::addEvent(Entity& entity, int event, int volume, int range, int sample) {
  if (off() || static_cast<uint32_t>(event) >= static_cast<uint32_t>(kNoEvent)) return -1;
  auto& slots = entity.slots;
  if (loops(tables.events[static_cast<size_t>(event)])) {
    auto held = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.event == event; });
    if (held != slots.end()) {
      if (held->sample != sample) {  // restarts with the new sample at the next processing
        if (held->voice != 0) Audio_SfxStop(held->voice);
        held->voice = 0;
        held->pitchRate = 0;
        held->sample = sample;
      }
      held->refreshed = true;
      held->volume = volume;
      held->range = range;
      return static_cast<int>(held - slots.begin());
    }
  }
  auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.event == kNoEvent; });
  if (free == slots.end()) return -1;
  emptySlot(*free);
  free->event = event;
  free->volume = volume;
  free->range = range;
  free->sample = sample;
  free->refreshed = true;
  return static_cast<int>(free - slots.begin());
}

void Sound::processEntity(Game& game, Entity& entity) {
  if (off()) return;
  std::optional<Listener> listener;
  uint32_t d2 = 0;
  for (Slot& slot : entity.slots) {
    if (slot.event == kNoEvent) continue;
    if (!listener) {
      listener.emplace();
      game.focus(listener->focus);
      game.viewCamera(listener->camera);
      d2 = squaredUnits(entity.position, listener->focus);
    }
    const SoundTables::Event& event = tables.events[static_cast<size_t>(slot.event)];
    const bool loop = loops(event);
    if (loop && !slot.refreshed) {  // its owner stopped renewing it
      emptySlot(slot);
      continue;
    }
    const int64_t volume = heardVolume(d2, slot.range, slot.volume);
    if (volume <= 0) {
      if (!loop) {
        emptySlot(slot);
        continue;
      }
      if (slot.voice != 0) Audio_SfxStop(slot.voice);
      slot.voice = 0;  // restarts when it comes back into range while renewed
      slot.refreshed = false;
      continue;
    }
    const int pan = event.pan() != -1 ? event.pan() : panIndex(listener->camera, entity.position);
    if (slot.voice != 0) {
      if (!Audio_SfxPlaying(slot.voice)) {  // it has played out
        slot.voice = 0;
        emptySlot(slot);
        continue;
      }
    } else {
      const int sample = slot.sample == -1 ? event.defaultSample() : slot.sample;
      const Bank* bank = eventBank(event);
      const unsigned char* data = nullptr;
      unsigned length = 0;
      unsigned rate = 0;
      if (sample < 0 || !bank || !bank->sample(sample, data, length, rate)) {
        if (soundlevels::tracing())
          std::printf("sfx: event 0x%X sample %d (bank %d) missing\n", slot.event, sample,
                      static_cast<int>(event.source()));
        emptySlot(slot);
        continue;
      }
      // A header without a rate plays at the mixer's 22050 Hz, and the pitch
      // is measured against that.
      slot.rate = rate > 0 && rate <= INT32_MAX ? static_cast<int32_t>(rate) : 22050;
      slot.voice = Audio_SfxPlay(data, length, slot.rate, volumeOf(static_cast<int>(volume)), panOf(pan), loop);
      if (soundlevels::tracing())
        std::printf("sfx: event 0x%X sample %d (bank %d) vol %d pan %d loop %d -> voice %d\n", slot.event, sample,
                    static_cast<int>(event.source()), static_cast<int>(volume), pan, loop ? 1 : 0, slot.voice);
      if (slot.voice == 0) {  // no free channel
        emptySlot(slot);
        continue;
      }
    }
    float pitch = 1.0f;
    if (slot.pitchRate != 0) {
      pitch += static_cast<float>(slot.rate - slot.pitchRate) / static_cast<float>(slot.rate) * kMaxPitchChange;
      pitch = std::max(pitch, 0.0f);
    }
    Audio_SfxSet(slot.voice, volumeOf(static_cast<int>(volume)), panOf(pan), pitch);
    slot.refreshed = false;
  }
}

void Sound::stopSlots(Entity& entity) {
  for (Slot& slot : entity.slots) emptySlot(slot);
}

void Sound::stopLoops(Entity& entity) {
  for (Slot& slot : entity.slots)
    if (slot.event != kNoEvent && loops(tables.events[static_cast<size_t>(slot.event)])) emptySlot(slot);
}

void Sound::resetEntities() {
  for (auto& [uid, entity] : peds) stopSlots(entity);
  peds.clear();
  for (auto& [key, entity] : voices) stopSlots(entity);
  voices.clear();
  lastComments.clear();
  commentSlots = {};
  recentShortPos = recentLongPos = 0;
  for (auto& [id, entity] : vehicles) stopSlots(entity);
  for (auto& [key, entity] : objects) stopSlots(entity);
  objects.clear();
  stopSlots(player);
  for (Entity& entity : scripts) stopSlots(entity);
  lastWalkFrame = -1;
  footstepToggle = true;
  vehicles.clear();
}

void Sound::update(Game& game) {
  tick = game.tickCount;
  if (off()) return;
  updatePedComments(game);
  if (commentHitCooldown > 0) --commentHitCooldown;
  if (thrownBackCooldown > 0) --thrownBackCooldown;

  for (auto it = objects.begin(); it != objects.end();) {
    if (it->second.alive) {
      processEntity(game, it->second);
      it->second.alive = false;
      ++it;
    } else {
      stopSlots(it->second);
      it = objects.erase(it);
    }
  }

  if (playerCarId != 0) {
    const bool stillIn = game.playerVehicle >= 0 && static_cast<size_t>(game.playerVehicle) < game.vehicles.size() &&
                         game.vehicles[static_cast<size_t>(game.playerVehicle)].id == playerCarId;
    if (!stillIn) {
      if (auto it = vehicles.find(playerCarId); it != vehicles.end()) stopLoops(it->second);
      playerCarId = 0;
    }
  }

  playerPed(game);
  processEntity(game, player);
  for (Entity& entity : scripts) processEntity(game, entity);

  for (auto it = peds.begin(); it != peds.end();) {
    processEntity(game, it->second);
    const bool silent = std::all_of(it->second.slots.begin(), it->second.slots.end(),
                                    [](const Slot& s) { return s.event == kNoEvent; });
    it = silent ? peds.erase(it) : std::next(it);
  }

  for (auto& [id, entity] : vehicles) entity.alive = false;
  processHorns(game);
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    Vehicle& vehicle = game.vehicles[i];
    Entity& entity = vehicles[vehicle.id];
    entity.alive = true;
    std::copy_n(vehicle.pos, 3, entity.position);
    if (static_cast<int64_t>(i) == game.playerVehicle)
      playerCar(game, vehicle, entity);
    else
      carEngine(game, vehicle, entity);
    processEntity(game, entity);
  }
  for (auto it = vehicles.begin(); it != vehicles.end();) {
    if (it->second.alive) {
      ++it;
    } else {
      stopSlots(it->second);
      it = vehicles.erase(it);
    }
  }
}
