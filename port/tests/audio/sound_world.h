// A started sound engine on the paused mixer of mixer_harness.h, with a game
// whose focus and camera the tests place: the focus is overridden to the
// origin and the free camera stands there looking along +y, right along +x.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "game/game.h"
#include "mixer_harness.h"
#include "testkit/sound_bank_writer.h"

namespace audiotest {

// Events of the test tables. All play from the resident bank with their
// sound positioned unless said otherwise, and all are one-shots but the
// loops named here.
constexpr int kOneShot = 48;           // the script one-shot
constexpr int kLoop = 46;              // the script loop
constexpr int kWater = 108;            // looping
constexpr int kFixedLeft = 7;          // one-shot at the fixed pan 0
constexpr int kVehicleBankEvent = 99;  // one-shot from the current vehicle bank
constexpr int kNoSampleEvent = 60;     // one-shot whose default sample is not in the bank

constexpr int kResidentSamples = 467;  // the boom, 466, is the last
constexpr int kBoomSample = 466;

inline testkit::SoundTablesData engineTables() {
  testkit::SoundTablesData t = testkit::SoundTablesData::sample();
  for (auto& e : t.events) e = {.source = 0, .playMode = 2, .defaultSample = 0, .pan = -1};
  for (int loop : {kLoop, kWater}) t.events[loop].playMode = 1;
  t.events[kLoop].defaultSample = 1;
  t.events[kFixedLeft].pan = 0;
  t.events[kVehicleBankEvent].source = 1;
  t.events[kNoSampleEvent].defaultSample = 999;
  for (size_t i = 0; i < t.fightGrunts.size(); ++i) t.fightGrunts[i] = static_cast<uint16_t>(10 + i);
  t.propSounds[56] = {.sample = 5, .volume = 90};
  return t;
}

// A 20.12 coordinate whose square >> 24 is exactly d2.
inline int32_t atSquaredDistance(uint32_t d2) {
  auto x = static_cast<int64_t>(std::sqrt(static_cast<double>(d2) * 16777216.0));
  while ((x * x) >> 24 < d2) ++x;
  while (x > 0 && ((x - 1) * (x - 1)) >> 24 >= d2) --x;
  return static_cast<int32_t>(x);
}

// The fields of one "sfx: ... -> voice" trace line.
struct Started {
  int event = -1;
  int sample = 0;
  int bank = 0;
  int volume = 0;
  int pan = 0;
  int loop = 0;
  int voice = 0;
};

inline std::vector<Started> startsIn(const std::string& trace) {
  std::vector<Started> out;
  size_t at = 0;
  while ((at = trace.find("sfx: event", at)) != std::string::npos) {
    Started s;
    if (std::sscanf(trace.c_str() + at, "sfx: event 0x%X sample %d (bank %d) vol %d pan %d loop %d -> voice %d",
                    reinterpret_cast<unsigned*>(&s.event), &s.sample, &s.bank, &s.volume, &s.pan, &s.loop,
                    &s.voice) == 7)
      out.push_back(s);
    ++at;
  }
  return out;
}

class SoundWorld : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    unsetenv("ZOQ_SNDDBG");
    tone = testkit::sox_tone(0.02, kAudioRate, 440);
    boom = testkit::sox_tone(0.02, kAudioRate, 1000);
    std::vector<testkit::BankSample> resident(kResidentSamples - 1, tone);
    resident.push_back(boom);
    testkit::add_sound_data(data, engineTables(), resident);
    ASSERT_TRUE(sound.init(data.write().string()));
    game = std::make_unique<Game>();
    game->focusOverride = true;
    game->freeCamOn = true;
    game->freeCam = WorldCamera{};
    game->player.pos[0] = game->player.pos[1] = game->player.pos[2] = 0;
  }
  void TearDown() override {
    unsetenv("ZOQ_SNDDBG");
    MixerTest::TearDown();
  }

  // What `run` printed with the sound traces on.
  static std::string traced(const std::function<void()>& run) {
    setenv("ZOQ_SNDDBG", "1", 1);
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("ZOQ_SNDDBG");
    return out;
  }

  // The entity placed at (x, y, z) units.
  static Sound::Entity entityAt(float x, float y, float z = 0.0f) {
    Sound::Entity e;
    e.position[0] = static_cast<int32_t>(x * 4096.0f);
    e.position[1] = static_cast<int32_t>(y * 4096.0f);
    e.position[2] = static_cast<int32_t>(z * 4096.0f);
    return e;
  }

  static int heldEvents(const Sound::Entity& e, int event) {
    int n = 0;
    for (const Sound::Slot& s : e.slots) n += s.event == event;
    return n;
  }

  testkit::DataFolder data;
  testkit::BankSample tone;
  testkit::BankSample boom;
  Sound sound;
  std::unique_ptr<Game> game;
};

}  // namespace audiotest
