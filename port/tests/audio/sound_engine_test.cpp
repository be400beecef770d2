/*
 * These tests check the Sound engine against the mixer. addEvent places and renews events in an
 * entity's five slots. processEntity turns those slots into voice starts, with a volume falloff
 * and a pan index, and ends them when they are inaudible, unrenewed, missing a sample or short of
 * a channel. update() keeps the object, ped and vehicle entity maps in step with the game and with
 * what was marked each tick. The SoundWorld fixture supplies sound, game, tone and data. Each case
 * adds events before processing, then calls stopSlots so no voice leaks into the next case.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "sound_world.h"
#include "testkit/eye_space.h"

namespace {

using audiotest::atSquaredDistance;
using audiotest::Frames;
using audiotest::pull;
using audiotest::SoundWorld;
using audiotest::startsIn;
using namespace audiotest;

// ---- event slots -------------------------------------------------------------

TEST_F(SoundWorld, AddEventRenewsLoopsAndStacksOneShots) {
  Sound::Entity e;
  // Each one-shot takes the next free slot, even when the same event is already held.
  EXPECT_EQ(sound.addEvent(e, kOneShot, 100, 300, -1), 0);
  EXPECT_EQ(sound.addEvent(e, kOneShot, 90, 300, -1), 1);  // one-shots are never merged
  EXPECT_EQ(sound.addEvent(e, kLoop, 50, 300, -1), 2);
  // Clearing the flag first shows that the renewal below is what sets it again.
  e.slots[2].refreshed = false;
  // A loop already held is renewed in its own slot: same index, with the new volume and range
  // taking over.
  EXPECT_EQ(sound.addEvent(e, kLoop, 70, 600, -1), 2);  // renewed, not added
  EXPECT_TRUE(e.slots[2].refreshed);
  EXPECT_EQ(e.slots[2].volume, 70);
  EXPECT_EQ(e.slots[2].range, 600);
  // Event numbers outside the table are refused with -1 and leave the slots as they were.
  for (int bad : {156, -1, 1000}) EXPECT_EQ(sound.addEvent(e, bad, 100, 300, -1), -1) << bad;

  EXPECT_EQ(sound.addEvent(e, kWater, 10, 300, -1), 3);
  // The last argument picks the sample, and -1 uses the event's default. Index 4 is the fifth and
  // last free slot.
  EXPECT_EQ(sound.addEvent(e, kOneShot, 10, 300, 4), 4);
  // The snapshot shows that the refused add on a full entity leaves all five slots untouched.
  const Sound::Entity full = e;
  EXPECT_EQ(sound.addEvent(e, kOneShot, 100, 300, -1), -1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(e.slots[i].event, full.slots[i].event) << i;
  // A full entity still renews what it holds.
  EXPECT_EQ(sound.addEvent(e, kWater, 20, 300, -1), 3);
}

TEST_F(SoundWorld, VolumeFallsOffQuadraticallyFromAFifthOfTheRange) {
  struct Case {
    int range;
    int volume;
    // d2 is the squared distance from the listener. For range 1000, full volume holds up to d2
    // 199, and volume 0 counts as silence.
    uint32_t d2;
    int heard;  // 0: not audible
  } cases[] = {
      {1000, 100, 0, 100},       {1000, 100, 198, 100},                               // inside the near radius 199
      {1000, 100, 199, 100},                                                          // on the curve at t = 4096
      {1000, 100, 600, 24},      {1000, 100, 999, 0},                                 // volume 0 is not audible
      {1000, 100, 1000, 0},      {1000, 100, 1001, 0},     {200000, 100, 50000, 87},  // a range beyond hearing still
                                                                                      // shapes the curve
      {200000, 127, 100000, 49}, {200000, 100, 100001, 0}, {0, 100, 0, 0},           {-5, 100, 0, 0},
  };
  for (const Case& c : cases) {
    Sound::Entity e;
    // Placing the source straight ahead keeps the pan at the centre index 64, so only the volume
    // varies.
    e.position[1] = atSquaredDistance(c.d2);  // straight ahead
    ASSERT_EQ(sound.addEvent(e, kOneShot, c.volume, c.range, -1), 0);
    // traced captures the trace printed while the entity is processed, and startsIn reads the
    // voice starts out of it.
    const auto starts = startsIn(traced([&] { sound.processEntity(*game, e); }));
    if (c.heard == 0) {
      EXPECT_TRUE(starts.empty()) << c.range << " " << c.d2;
      // An inaudible one-shot is dropped from its slot, not kept waiting.
      EXPECT_EQ(e.slots[0].event, Sound::kNoEvent) << c.range << " " << c.d2;
    } else {
      ASSERT_EQ(starts.size(), 1u) << c.range << " " << c.d2;
      EXPECT_EQ(starts[0].volume, c.heard) << c.range << " " << c.d2;
      EXPECT_EQ(starts[0].pan, 64);
    }
    // Stopping the slots frees the voice so the next case starts with an idle mixer.
    sound.stopSlots(e);
  }
}

// Worked example: x = 2 gives q = 8192, (8192 × 30) >> 13 = 30, and (128 + 30) >> 1 = 79. x = ±10
// runs past the ends and is held at 127 or 0.
TEST_F(SoundWorld, PanIndexFollowsTheCameraSide) {
  // (128 + ((q × 30) >> 13)) >> 1 with q the sideways offset × 4096.
  struct Case {
    float x, y;
    float cameraY;
    int pan;
  } cases[] = {
      {0, 5, 0, 64},      {2, 5, 0, 79},  {-2, 5, 0, 49},
      {10, 5, 0, 127},    {-10, 5, 0, 0}, {30, 215, -200, 63},  // more than 409 units ahead of the camera: centred
      {30, 200, -200, 127},                                     // not yet
  };
  for (const Case& c : cases) {
    // Only the camera's Y moves. With the camera at -200, sources at Y 215 and 200 sit 415 and 400
    // units ahead, either side of the 409 limit.
    game->freeCam.position[1] = c.cameraY;
    Sound::Entity e = entityAt(c.x, c.y);
    sound.addEvent(e, kOneShot, 127, 100000, -1);
    const auto starts = startsIn(traced([&] { sound.processEntity(*game, e); }));
    ASSERT_EQ(starts.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(starts[0].pan, c.pan) << c.x << "," << c.y;
    sound.stopSlots(e);
  }

  // The index goes to the mixer as index / 127 × 2 − 1: a source on the
  // left (index 0) plays on the left only, as does the fixed pan 0 even
  // from the right.
  game->freeCam.position[1] = 0;
  // The one-shot sits at the far left and the fixed-pan event at the far right. Both must reach
  // the left channel only.
  for (int event : {kOneShot, kFixedLeft}) {
    Sound::Entity e = entityAt(event == kOneShot ? -10.0f : 10.0f, 5);
    sound.addEvent(e, event, 127, 1000, -1);
    sound.processEntity(*game, e);
    // pull returns interleaved stereo frames: left at even indices, right at odd ones.
    const Frames out = pull(64);
    int loudest = 0;
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(out[2 * i + 1], 0) << event << " " << i;
      loudest = std::max(loudest, std::abs(int{out[2 * i]}));
    }
    // The loudness floor shows the silent right channel is not just an empty mix.
    EXPECT_GT(loudest, 1000) << event;
    sound.stopSlots(e);
  }
}

// The side of the screen a point in front of the camera is drawn on: +1
// right of the centre, -1 left.
int screenSide(const WorldCamera& camera, const float* p) {
  // eye_point moves the point into camera space, where a negative Z means in front of the camera.
  const auto eye = testkit::eye_point(camera, p);
  EXPECT_LT(eye[2], 0.0f) << "in front of the camera";
  return eye[0] > 0.0f ? 1 : -1;
}

// The summed loudness of what the mixer plays next: in the channel of the
// given side (+1 right, -1 left), then in the other one.
std::pair<long, long> loudnessTowards(int side) {
  const Frames out = pull(64);
  long left = 0, right = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    left += std::abs(int{out[i]});
    right += std::abs(int{out[i + 1]});
  }
  // The pair is ordered (towards the side, away from it), so callers need not know which channel
  // is which.
  return side > 0 ? std::pair{right, left} : std::pair{left, right};
}

// A positional event and the explosion boom are heard louder on the side of
// the screen their source is drawn on, whichever way the camera looks.
TEST_F(SoundWorld, SoundsComeFromTheSideTheCameraShowsThemOn) {
  // Yaws include a negative one and one that is not a right angle, and the camera sits off the
  // origin, so the pan follows the camera's own axes.
  for (int yaw : {0, 90, 180, -135, 30}) {
    game->freeCam = WorldCamera{};
    game->freeCam.position[0] = 1.5f;
    game->freeCam.position[1] = -2.0f;
    game->freeCam.position[2] = 3.0f;
    game->freeCam.setYawPitch(static_cast<float>(yaw), -20.0f);
    const WorldCamera& camera = game->freeCam;
    for (int side : {1, -1}) {
      float p[3];
      // The point is 8 units ahead and 5 units along the camera's right vector, flipped for the
      // left side.
      for (int i = 0; i < 3; ++i) p[i] = camera.position[i] + 8.0f * camera.forward[i] + 5.0f * side * camera.right[i];
      // The geometry is checked first, so a failure below concerns the audio and not the test
      // setup.
      ASSERT_EQ(screenSide(camera, p), side) << yaw;
      const std::string at = "yaw " + std::to_string(yaw) + (side > 0 ? " right" : " left");

      Sound::Entity e = entityAt(p[0], p[1], p[2]);
      sound.addEvent(e, kOneShot, 127, 1000, -1);
      sound.processEntity(*game, e);
      const auto [eventNear, eventFar] = loudnessTowards(side);
      sound.stopSlots(e);
      // The positional event must be more than twice as loud on its own side; the boom below only
      // needs to be louder.
      EXPECT_GT(eventNear, 2 * eventFar) << at;

      // explosion returns its mixer voice (0 on failure). No slot holds it, so it is stopped
      // directly by voice.
      const int voice = sound.explosion(*game, e.position);
      ASSERT_GT(voice, 0) << at;
      const auto [boomNear, boomFar] = loudnessTowards(side);
      Audio_SfxStop(voice);
      EXPECT_GT(boomNear, boomFar) << at;
    }
  }
}

// How a slot goes from tick to tick. Each tick optionally (re)adds the event,
// puts the source at d2 (range 1000) and processes the entity.
TEST_F(SoundWorld, SlotsRenewRestartOrEndTickByTick) {
  // Empty means the slot is freed, Silent means the event is held without a voice, and Playing
  // means a mixer voice is running.
  enum State { Empty, Silent, Playing };
  struct Tick {
    bool add;
    uint32_t d2;
    State after;
    // When sameVoice is false, a Playing tick must show a voice that differs from the last tick's.
    bool sameVoice = false;  // as the tick before
  };
  struct Case {
    const char* what;
    int event;
    std::vector<Tick> ticks;
  } cases[] = {
      {"renewed loop keeps its voice",
       kLoop,
       {{true, 100, Playing}, {true, 100, Playing, true}, {true, 100, Playing, true}}},
      {"loop not renewed ends though in range", kLoop, {{true, 100, Playing}, {false, 100, Empty}}},
      {"renewed loop out of range stops and restarts",
       kLoop,
       {{true, 100, Playing}, {true, 1000, Silent}, {true, 1000, Silent}, {true, 100, Playing}}},
      {"loop not renewed ends out of range", kLoop, {{true, 100, Playing}, {false, 1000, Empty}}},
      {"loop first added out of range waits", kLoop, {{true, 5000, Silent}, {true, 10, Playing}}},
      {"one-shot plays on unrenewed", kOneShot, {{true, 100, Playing}, {false, 100, Playing, true}}},
      {"one-shot out of range ends at once", kOneShot, {{true, 1000, Empty}}},
      {"one-shot leaving the range ends", kOneShot, {{true, 100, Playing}, {false, 2000, Empty}}},
  };
  for (const Case& c : cases) {
    Sound::Entity e;
    int lastVoice = 0;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      const Tick& t = c.ticks[i];
      const std::string at = std::string(c.what) + ", tick " + std::to_string(i);
      if (t.add) {
        // Every add lands in slot 0, because a renewal reuses the slot its event already holds.
        ASSERT_EQ(sound.addEvent(e, c.event, 100, 1000, -1), 0) << at;
      }
      // With range 1000, d2 100 is audible while 1000 and beyond are not.
      e.position[0] = atSquaredDistance(t.d2);
      sound.processEntity(*game, e);
      const Sound::Slot& s = e.slots[0];
      switch (t.after) {
        case Empty:
          EXPECT_EQ(s.event, Sound::kNoEvent) << at;
          EXPECT_EQ(s.voice, 0) << at;
          break;
        case Silent:
          EXPECT_EQ(s.event, c.event) << at;
          EXPECT_EQ(s.voice, 0) << at;
          break;
        case Playing:
          EXPECT_EQ(s.event, c.event) << at;
          EXPECT_TRUE(Audio_SfxPlaying(s.voice)) << at;
          if (t.sameVoice) {
            EXPECT_EQ(s.voice, lastVoice) << at;
          } else {
            EXPECT_NE(s.voice, lastVoice) << at;
          }
          break;
      }
      // Processing clears refreshed every tick, so a loop that is not renewed before the next tick
      // ends.
      EXPECT_FALSE(s.refreshed) << at;
      // Whenever the slot changes voice, the previous voice must already be stopped.
      if (lastVoice != 0 && s.voice != lastVoice) {
        EXPECT_FALSE(Audio_SfxPlaying(lastVoice)) << at;
      }
      lastVoice = s.voice;
    }
    sound.stopSlots(e);
    // Once the slots are stopped, no mixer voice may remain from the case.
    EXPECT_EQ(Audio_SfxActive(), 0) << c.what;
  }
}

TEST_F(SoundWorld, OneShotsEndWithTheirVoiceAndLoopsRestartWithANewSample) {
  Sound::Entity e = entityAt(0, 3);
  sound.addEvent(e, kOneShot, 127, 1000, 2);
  sound.processEntity(*game, e);
  const int voice = e.slots[0].voice;
  ASSERT_GT(voice, 0);
  // Pulling past the tone's length lets the voice finish, and the next processing frees the
  // finished one-shot's slot.
  pull(static_cast<int>(tone.pcm.size()) + 1);  // plays it out
  sound.processEntity(*game, e);
  EXPECT_EQ(e.slots[0].event, Sound::kNoEvent);

  sound.addEvent(e, kLoop, 127, 1000, -1);
  const auto first = startsIn(traced([&] { sound.processEntity(*game, e); }));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].sample, 1);  // the event's default
  EXPECT_EQ(first[0].loop, 1);
  // Renewing a loop with a different sample stops the old voice at once and clears the slot's
  // voice. The next processing starts sample 3.
  sound.addEvent(e, kLoop, 127, 1000, 3);
  EXPECT_FALSE(Audio_SfxPlaying(first[0].voice));
  EXPECT_EQ(e.slots[0].voice, 0);
  const auto second = startsIn(traced([&] { sound.processEntity(*game, e); }));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].sample, 3);
  EXPECT_TRUE(Audio_SfxPlaying(e.slots[0].voice));
}

TEST_F(SoundWorld, MissingSamplesAndFullMixerEndTheEvent) {
  struct Case {
    int event;
    int sample;
    const char* line;
  } cases[] = {
      {kNoSampleEvent, -1, "sfx: event 0x3C sample 999 (bank 0) missing\n"},
      {kOneShot, kResidentSamples, "sfx: event 0x30 sample 467 (bank 0) missing\n"},
      {kOneShot, -7, "sfx: event 0x30 sample -7 (bank 0) missing\n"},
      {kVehicleBankEvent, -1, "sfx: event 0x63 sample 0 (bank 1) missing\n"},  // no vehicle bank is current
  };
  // Each missing sample prints exactly one trace line and ends the event. The second round,
  // without the trace, must print nothing at all.
  for (const Case& c : cases) {
    Sound::Entity e = entityAt(0, 2);
    sound.addEvent(e, c.event, 127, 1000, c.sample);
    EXPECT_EQ(traced([&] { sound.processEntity(*game, e); }), c.line);
    EXPECT_EQ(e.slots[0].event, Sound::kNoEvent);
    sound.addEvent(e, c.event, 127, 1000, c.sample);
    testing::internal::CaptureStdout();
    sound.processEntity(*game, e);  // silent without the trace switch
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }

  // Resident playbacks take every mixer channel, so the next start has nowhere to go.
  for (int i = 0; i < kAudioSfxChannels; ++i) sound.playResident(0, 10);
  Sound::Entity e = entityAt(0, 2);
  sound.addEvent(e, kLoop, 127, 1000, -1);
  const auto starts = startsIn(traced([&] { sound.processEntity(*game, e); }));
  ASSERT_EQ(starts.size(), 1u);
  // A start reported with voice 0 means no channel was free, and the slot is ended rather than
  // retried.
  EXPECT_EQ(starts[0].voice, 0);
  EXPECT_EQ(e.slots[0].event, Sound::kNoEvent);
}

TEST_F(SoundWorld, PitchRateBendsThePitchButNeverBelowZero) {
  const testkit::Bytes& pcm = tone.pcm;
  // pitch = 1 + (44100 − pitchRate) / 44100 × 20: 41895 doubles it.
  struct Case {
    int pitchRate;
    int step;  // samples per output frame
  } cases[] = {{0, 1}, {41895, 2}, {1000000, 0}};
  for (const Case& c : cases) {
    Sound::Entity e = entityAt(0, 1);
    sound.addEvent(e, kLoop, 127, 1000, -1);
    e.slots[0].pitchRate = c.pitchRate;
    sound.processEntity(*game, e);
    const Frames out = pull(16);
    for (int i = 0; i < 16; ++i) {
      // The expected left output is the pan gain for the centre index times the unsigned 8-bit
      // sample recentred on 128 and scaled up.
      const double left = std::cos(64.0 / 127 * M_PI / 2);  // straight ahead is index 64
      const double expected = left * 0.8 * 256 * (pcm[static_cast<size_t>(i * c.step)] - 128);
      EXPECT_NEAR(out[2 * i], expected, 2.0) << c.pitchRate << " " << i;
    }
    sound.stopSlots(e);
  }
}

// ---- the update ----------------------------------------------------------------

TEST_F(SoundWorld, ObjectsAndWaterLastWhileMarkedEachTick) {
  const int near[3] = {0, 4 * 4096, 0};
  // objectTick only refreshes an existing entity; for an unknown uid it creates nothing.
  sound.objectTick(5, near);  // no entity yet: nothing
  EXPECT_TRUE(sound.objects.empty());

  sound.objectEvent(5, near, kOneShot, 127, 1000);
  sound.waterStream(9, near, 100);
  // objectEvent keys its entity by the uid with kUidKeyBit set, while waterStream uses the plain
  // uid.
  ASSERT_TRUE(sound.objects.contains(5 | Sound::kUidKeyBit));
  ASSERT_TRUE(sound.objects.contains(9));
  sound.update(*game);
  const int blast = sound.objects.at(5 | Sound::kUidKeyBit).slots[0].voice;
  const int water = sound.objects.at(9).slots[0].voice;
  EXPECT_TRUE(Audio_SfxPlaying(blast));
  EXPECT_TRUE(Audio_SfxPlaying(water));

  const int moved[3] = {4096, 4 * 4096, 0};
  // objectTick marks the object for this tick and moves it to the new position.
  sound.objectTick(5, moved);
  sound.waterStream(9, near, 100);
  sound.update(*game);
  EXPECT_EQ(sound.objects.at(5 | Sound::kUidKeyBit).position[0], 4096);
  EXPECT_EQ(sound.objects.at(9).slots[0].voice, water);  // renewed, not restarted

  // update drops every entity that was not marked since the last update and stops its voices.
  sound.update(*game);  // nobody marked them this tick
  EXPECT_TRUE(sound.objects.empty());
  EXPECT_FALSE(Audio_SfxPlaying(blast));
  EXPECT_FALSE(Audio_SfxPlaying(water));
}

TEST_F(SoundWorld, PedEntitiesGoWhenSilent) {
  const int near[3] = {0, 4 * 4096, 0};
  const int far[3] = {0, 400 * 4096, 0};
  // Uid 0 is skipped, so only two ped entities are created.
  sound.pedEvent(0, near, kOneShot, 127, 1000);  // uid 0 is nobody
  sound.pedEvent(3, near, kOneShot, 127, 1000);
  sound.pedEvent(4, far, kOneShot, 127, 1000);
  EXPECT_EQ(sound.peds.size(), 2u);
  sound.update(*game);
  // The far ped's one-shot is out of range and ends at once, so update drops its now silent
  // entity.
  ASSERT_EQ(sound.peds.size(), 1u);
  EXPECT_TRUE(sound.peds.contains(3));
  // Once the tone has played out, ped 3 is silent too and is removed on the next update.
  pull(static_cast<int>(tone.pcm.size()) + 1);
  sound.update(*game);
  EXPECT_TRUE(sound.peds.empty());
}

TEST_F(SoundWorld, VehicleEntitiesFollowTheGamesVehicles) {
  for (uint32_t id : {11u, 12u}) {
    Vehicle v;
    v.id = id;
    v.pos[1] = static_cast<int32_t>(id) * 4096;
    game->vehicles.push_back(v);
  }
  // update creates one entity per game vehicle id and copies the vehicle's position into it.
  sound.update(*game);
  ASSERT_EQ(sound.vehicles.size(), 2u);
  EXPECT_EQ(sound.vehicles.at(12).position[1], 12 * 4096);
  sound.addEvent(sound.vehicles.at(11), kOneShot, 127, 1000, -1);
  sound.update(*game);
  const int voice = sound.vehicles.at(11).slots[0].voice;
  EXPECT_TRUE(Audio_SfxPlaying(voice));

  game->vehicles.erase(game->vehicles.begin());  // vehicle 11 is gone
  // A vehicle gone from the game loses its entity, and its voice is stopped.
  sound.update(*game);
  EXPECT_FALSE(sound.vehicles.contains(11));
  EXPECT_TRUE(sound.vehicles.contains(12));
  EXPECT_FALSE(Audio_SfxPlaying(voice));
}

TEST_F(SoundWorld, LeavingThePlayerCarStopsItsLoops) {
  Vehicle v;
  v.id = 11;
  game->vehicles.push_back(v);
  game->playerVehicle = 0;
  game->focusOverride = false;
  sound.update(*game);
  sound.playerCarId = 11;  // chosen by the car's engine sound
  Sound::Entity& car = sound.vehicles.at(11);
  sound.addEvent(car, kLoop, 127, 1000, -1);
  sound.addEvent(car, kOneShot, 127, 1000, -1);
  sound.update(*game);
  EXPECT_EQ(sound.playerCarId, 11u);  // still in it
  // The loop is renewed just before leaving, so only the exit can end it on the next update.
  sound.addEvent(car, kLoop, 127, 1000, -1);

  game->playerVehicle = -1;
  // Leaving clears playerCarId and drops the car's loops, while its one-shot keeps playing.
  sound.update(*game);
  EXPECT_EQ(sound.playerCarId, 0u);
  EXPECT_EQ(heldEvents(sound.vehicles.at(11), kLoop), 0);
  EXPECT_EQ(heldEvents(sound.vehicles.at(11), kOneShot), 1);
}

TEST_F(SoundWorld, EverythingIsOffWithoutTheResidentBank) {
  // A Sound that was never initialised has no resident bank, so every call below must be a no-op.
  Sound off;
  Sound::Entity e;
  const int pos[3] = {};
  EXPECT_EQ(off.addEvent(e, kOneShot, 127, 1000, -1), -1);
  off.playerEvent(kOneShot, 127, 1000);
  off.objectEvent(1, pos, kOneShot, 127, 1000);
  off.pedEvent(1, pos, kOneShot, 127, 1000);
  off.scriptSfx(pos, 0, 127, 1000);
  EXPECT_EQ(off.loopingScriptSfx(pos, 0, 127, 1000), -1);
  off.pedThrownBack(pos);
  EXPECT_EQ(off.explosion(*game, pos), 0);
  Vehicle v;
  v.id = 3;
  game->vehicles.push_back(v);
  off.update(*game);
  EXPECT_TRUE(off.objects.empty());
  EXPECT_TRUE(off.peds.empty());
  EXPECT_TRUE(off.vehicles.empty());
  EXPECT_EQ(off.player.slots[0].event, Sound::kNoEvent);
  EXPECT_EQ(off.scripts[0].slots[0].event, Sound::kNoEvent);
  EXPECT_EQ(off.thrownBackCooldown, 0);
  EXPECT_EQ(Audio_SfxActive(), 0);
}

TEST_F(SoundWorld, InitStopsAndForgetsEveryEntity) {
  const int near[3] = {0, 4096, 0};
  sound.objectEvent(1, near, kOneShot, 127, 1000);
  sound.pedEvent(2, near, kOneShot, 127, 1000);
  sound.playerEvent(kOneShot, 127, 1000);
  sound.loopingScriptSfx(near, 0, 127, 1000);
  Vehicle v;
  v.id = 3;
  game->vehicles.push_back(v);
  sound.update(*game);
  EXPECT_GT(Audio_SfxActive(), 0);
  // init stops every voice and empties all entity maps and fixed slots before loading again.
  ASSERT_TRUE(sound.init(data.dir()));
  EXPECT_EQ(Audio_SfxActive(), 0);
  EXPECT_TRUE(sound.objects.empty());
  EXPECT_TRUE(sound.peds.empty());
  EXPECT_TRUE(sound.vehicles.empty());
  EXPECT_EQ(sound.player.slots[0].event, Sound::kNoEvent);
  EXPECT_EQ(sound.scripts[0].slots[0].event, Sound::kNoEvent);
}

}  // namespace
