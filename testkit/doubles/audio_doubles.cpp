// Doubles of the audio device, the game sounds and the radio.
#include "audio/audio.h"
#include "audio/radio.h"
#include "audio/sound.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

namespace {
// Remembers the last value passed to Audio_SetSfxPaused so that Audio_SfxPaused can report it; it
// starts false, as for a device that was never paused.
bool g_sfxPaused = false;
}

// Logs the call and then returns the test's answer under the function's own name, so a test can
// both check that the call happened and choose its result; the other answered calls in this file
// follow the same pattern.
bool Audio_Init() {
  LogCall("Audio_Init");
  return Services().answer("Audio_Init");
}

void Audio_SetSfxPaused(bool paused) {
  LogCall("Audio_SetSfxPaused", {paused});
  g_sfxPaused = paused;
}

bool Audio_SfxPaused() { return g_sfxPaused; }

// No music ever plays, so the music position is always zero.
bool Audio_MusicPlaying() { return false; }

double Audio_MusicPosition() { return 0.0; }

// The rest of the device as it is without one: every call does nothing. With
// these here no object of the real device is linked beside the doubles.
void Audio_Shutdown() {}
// Both play calls return -1 for every sound, and the slot calls below ignore whatever slot they
// are given.
int Audio_SfxPlay(const unsigned char*, unsigned, int, float, float, bool) { return -1; }
int Audio_HudSfxPlay(const unsigned char*, unsigned, int, float) { return -1; }
void Audio_SfxSet(int, float, float, float) {}
void Audio_SfxStop(int) {}
bool Audio_SfxPlaying(int) { return false; }
void Audio_SetSfxVolume(float) {}
int Audio_SfxActive() { return 0; }
void Audio_PcmBegin(int, int) {}
void Audio_PcmPush(const short*, int) {}
int Audio_PcmQueued() { return 0; }
double Audio_PcmPosition() { return 0.0; }
void Audio_PcmEnd() {}
void Audio_SetMusicVolume(float) {}
float Audio_MusicVolume() { return 0.0f; }
void Audio_SetMusicPaused(bool) {}
// Hands back the same music object it was given, so ownership returns to the caller unchanged.
std::unique_ptr<AudioMusic> Audio_SwapMusic(std::unique_ptr<AudioMusic> music) { return music; }

namespace AudioDevice {
void mix(void*, uint8_t*, int) {}
uint32_t id() { return 0; }
}  // namespace AudioDevice

// Sound::init is logged and then answered like Audio_Init.
bool Sound::init(const std::string&) {
  LogCall("Sound::init");
  return Services().answer("Sound::init");
}

void Sound::update(Game&) { LogCall("Sound::update"); }

void Sound::playHud(int sample, int volume) { LogCall("Sound::playHud", {sample, volume}); }

void Sound::playResident(int sample, int volume) { LogCall("Sound::playResident", {sample, volume}); }

void Sound::playerEvent(int event, int volume, int range) { LogCall("Sound::playerEvent", {event, volume, range}); }

// Only the integer arguments go into the log; the position pointer is dropped.
void Sound::objectEvent(uint32_t key, const int*, int event, int volume, int range) {
  LogCall("Sound::objectEvent", {key, event, volume, range});
}

void Sound::pedThrownBack(const int*) { LogCall("Sound::pedThrownBack"); }

int Sound::explosion(Game&, const int*) {
  LogCall("Sound::explosion");
  return 0;
}

void Sound::pedEvent(uint32_t uid, const int*, int event, int volume, int range) {
  LogCall("Sound::pedEvent", {uid, event, volume, range});
}

void Sound::objectTick(uint32_t uid, const int*) { LogCall("Sound::objectTick", {uid}); }

void Sound::waterStream(uint32_t key, const int*, int volume) { LogCall("Sound::waterStream", {key, volume}); }

void Sound::pedDeath(const int*, int kind, bool cry) { LogCall("Sound::pedDeath", {kind, cry}); }

void Sound::bulletHitPed(Game&, uint32_t key) { LogCall("Sound::bulletHitPed", {key}); }

bool Sound::commentAt(Game&, uint32_t key, int kind, int volume, int range, uint32_t) {
  LogCall("Sound::commentAt", {key, kind, volume, range});
  return Services().answer("Sound::commentAt");
}

void Sound::conversation(Game&, uint32_t key) { LogCall("Sound::conversation", {key}); }

void Sound::conversationAt(Game&, uint32_t key, uint32_t) { LogCall("Sound::conversationAt", {key}); }

void Sound::copWantsArrest(Game&, uint32_t key) { LogCall("Sound::copWantsArrest", {key}); }

void Sound::fightGrunt(uint32_t uid, const int*, bool row0, bool force, bool loud) {
  LogCall("Sound::fightGrunt", {uid, row0, force, loud});
}

// The form without a range forwards with a range of 300, so its log entry is identical to a direct
// call with range 300.
void Sound::propSmash(const int* pos, int prop) { propSmash(pos, prop, 300); }

void Sound::propSmash(const int*, int prop, int range) { LogCall("Sound::propSmash", {prop, range}); }

void Sound::collision(const Vehicle&, int volume) { LogCall("Sound::collision", {volume}); }

void Sound::doorEvent(const Vehicle&, bool open) { LogCall("Sound::doorEvent", {open}); }

void Sound::startBurnout(const Vehicle&) { LogCall("Sound::startBurnout"); }

void Sound::soundHorn(Game&, const Vehicle&) { LogCall("Sound::soundHorn"); }

void Sound::scriptSfx(const int*, int sample, int volume, int range) {
  LogCall("Sound::scriptSfx", {sample, volume, range});
}

// Every looping sound gets slot -1; a later scriptLoop or stopScriptSfx then logs whatever slot
// the caller passes.
int Sound::loopingScriptSfx(const int*, int sample, int volume, int range) {
  LogCall("Sound::loopingScriptSfx", {sample, volume, range});
  return -1;
}

void Sound::scriptLoop(int slot, const int*, int volume) { LogCall("Sound::scriptLoop", {slot, volume}); }

void Sound::stopScriptSfx(int slot) { LogCall("Sound::stopScriptSfx", {slot}); }

// A single Sound instance is built on first use and shared by every caller for the rest of the
// program.
Sound& TheSound() {
  static Sound sound;
  return sound;
}

// Reports progress once when the test asks for it; a progress call that
// says stop ends it.
bool Radio::init(const std::string&, const std::function<bool()>& progress) {
  LogCall("Radio::init");
  // progress() runs only when the test answers "Radio::progress" true. If it then returns false,
  // init fails without asking "Radio::init"; in every other case the "Radio::init" answer decides
  // the result.
  if (Services().answer("Radio::progress") && !progress()) return false;
  return Services().answer("Radio::init");
}

void Radio::shutdown() { LogCall("Radio::shutdown"); }

void Radio::update(Game&) { LogCall("Radio::update"); }

bool Radio::key(int scancode, Game&) {
  // Logs the scancode and returns the test's answer for whether the radio took the key.
  LogCall("Radio::key", {scancode});
  return Services().answer("Radio::key");
}

void Radio::renderApp(int width, int height, Game&) { LogCall("Radio::renderApp", {width, height}); }

// The developer overlay names the station; no stations here.
const char* Radio::stationName(int) const { return nullptr; }
