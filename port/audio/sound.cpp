/*
 * Loads the sound tables, the resident bank and each vehicle bank the tables name, then plays
 * their samples on the audio layer's effect voices. Voices started through playSimple are
 * remembered with their levelled volume, so panBankSfx can re-pan them at that volume, and
 * stopBankSfx forgets them. playResident and playHud start sounds that are not tracked. init must
 * succeed before banks hold samples, and TheSound returns the single shared instance.
 */
#include "audio/sound.h"

#include <algorithm>

#include "audio/audio.h"
#include "audio/sound_levels.h"
#include "engine/gamefs.h"

namespace {

using soundlevels::level;
using soundlevels::panOf;
using soundlevels::volumeOf;

constexpr int kPlayerBankType = 19;

}  // namespace

// Empties every bank and sets the current vehicle bank, its type and the player's car back to
// their none values.
void Sound::releaseBanks() {
  resident.clear();
  vehicleBank = nullptr;
  vehicleBankType = -1;
  playerCarId = 0;
  vehicleBanks.clear();
}

bool Sound::init(const std::string& dataDir) {
  pedComments.load(dataDir + "/ped_comments.bin");  // optional: comments stay off without it
  resetEntities();
  releaseBanks();
  if (!tables.load(dataDir + "/sound_tables.bin")) return false;
  if (!Audio_Init()) return false;
  GameFs fs;
  if (!fs.open(dataDir)) return false;
  if (!resident.load(fs, "resbnk")) return false;
  // Loads each bank file once and skips empty names. The u32 at byte 12 of each vehicle-sound
  // record is taken as a bank type.
  auto loadOnce = [&](const std::string& name) {
    if (name.empty() || vehicleBanks.contains(name)) return;
    vehicleBanks[name].load(fs, name.c_str());  // a failed bank stays empty
  };
  for (const SoundTables::VehicleSound& record : tables.vehicleSounds)
    loadOnce(bankFile(static_cast<int>(record.u32(12))));
  loadOnce(bankFile(kPlayerBankType));
  return true;
}

// Returns −1 when the sample is not in the bank, when sound is off, or when the audio layer gives
// a voice of 0 or below. Otherwise it stores the levelled volume under the voice, replacing any
// earlier entry for that voice.
int Sound::playSimple(const Bank& bank, int sample, int volume, int pan, bool loop) {
  const unsigned char* data = nullptr;
  unsigned length = 0;
  unsigned rate = 0;
  if (off() || !bank.sample(sample, data, length, rate)) return -1;
  volume = level(volume);
  const int voice = Audio_SfxPlay(data, length, static_cast<int>(rate), volumeOf(volume), panOf(level(pan)), loop);
  if (voice <= 0) return -1;
  bankVoices[voice] = volume;
  return voice;
}

// Returns −1 when the type maps to no file name or that file is not among the loaded banks.
int Sound::playBankSfx(int bankType, int sample, int volume, int pan, bool loop) {
  const std::string name = bankFile(bankType);
  if (name.empty()) return -1;
  auto it = vehicleBanks.find(name);
  if (it == vehicleBanks.end()) return -1;
  return playSimple(it->second, sample, volume, pan, loop);
}

int Sound::playResidentSfx(int sample, int volume, int pan, bool loop) {
  return playSimple(resident, sample, volume, pan, loop);
}

// Keeps the volume stored at play time and changes only the pan; voices not started through
// playSimple are ignored.
void Sound::panBankSfx(int voice, int pan) {
  if (off() || voice < 0) return;
  auto it = bankVoices.find(voice);
  if (it == bankVoices.end()) return;
  Audio_SfxSet(voice, volumeOf(it->second), panOf(level(pan)), 1.0f);
}

void Sound::stopBankSfx(int voice) {
  if (off() || voice < 0) return;
  Audio_SfxStop(voice);
  bankVoices.erase(voice);
}

// Plays centred and keeps no voice, so this sound cannot be re-panned or stopped afterwards.
void Sound::playResident(int sample, int volume) {
  const unsigned char* data = nullptr;
  unsigned length = 0;
  unsigned rate = 0;
  if (!resident.sample(sample, data, length, rate)) return;
  Audio_SfxPlay(data, length, static_cast<int>(rate), volumeOf(level(volume)), 0.0f, false);
}

void Sound::playHud(int sample, int volume) {
  const unsigned char* data = nullptr;
  unsigned length = 0;
  unsigned rate = 0;
  if (!resident.sample(sample, data, length, rate)) return;
  Audio_HudSfxPlay(data, length, static_cast<int>(rate), volumeOf(level(volume)));
}

// Function-local static: built on the first call, then the same object on every later call.
Sound& TheSound() {
  static Sound sound;
  return sound;
}
