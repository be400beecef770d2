/*
 * Exercises the player, script, prop, ped and explosion operations of `Sound` on the `SoundWorld`
 * fixture. Each test calls a `Sound` method directly and then checks the entity slots (event,
 * sample, volume, range) or the frames pulled from the mixer. `sound.update` advances a tick and
 * lets finished one-shots give up their entities. Pulling past the test tone's length is what
 * makes a one-shot end. Random draws are reseeded with `RandInit` so that expected samples can be
 * recomputed from the raw stream.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "base/random.h"
#include "sound_world.h"

namespace {

using namespace audiotest;

constexpr int kFootstep = 53;
constexpr int kThrownBack = 130;
constexpr int kDeathFall = 153;
constexpr int kGrunt = 113;

// ---- the player ----------------------------------------------------------------

class PlayerSounds : public SoundWorld {
 protected:
  // A nonzero gait with the player on the ground lets `playerPed` take the footstep path; tests
  // that need a standing player set gait back to 0.
  void SetUp() override {
    SoundWorld::SetUp();
    Player& p = game->player;
    p.gait = 1;
    p.onGround = 1;
  }
  // Runs the footsteps at walk frame f; true when a step was added.
  bool stepAt(int f) {
    // The walk frame sits above the low 8 bits of `posA`, so frame 6 is stored as 1536.
    game->player.posA = f << 8;
    sound.playerPed(*game);
    const bool step = heldEvents(sound.player, kFootstep) > 0;
    // Clearing the slots after each probe judges every call alone, while `lastWalkFrame` carries
    // over between calls, which is what the sequence relies on.
    sound.stopSlots(sound.player);
    return step;
  }
};

TEST_F(PlayerSounds, TwoFootstepsPerWalkCycle) {
  // A step is expected on the call that first reaches frame 6 or 13 since the previous call, even
  // across the wrap to 0: a repeated 6 adds none, 13 then 0 adds none, and 13 then 7 wraps past 6
  // and steps.
  const int frames[] = {0, 3, 6, 6, 8, 12, 13, 14, 20, 0, 6, 13, 7};
  const bool steps[] = {false, false, true, false, false, false, true, false, false, false, true, true, true};
  for (size_t i = 0; i < std::size(frames); ++i) EXPECT_EQ(stepAt(frames[i]), steps[i]) << i;

  // A weapon's animation or the fight stance times the steps by animation B.
  game->player.posB = 8 << 8;
  // With a nonzero `weaponKind` or `fightIdleTicks`, `walkFrame` reads `posB` (8 << 8 gives 8)
  // instead of `posA`.
  game->player.weaponKind = 12;
  EXPECT_EQ(game->player.walkFrame(), 8);
  game->player.weaponKind = 0;
  game->player.fightIdleTicks = 3;
  EXPECT_EQ(game->player.walkFrame(), 8);
}

TEST_F(PlayerSounds, StandingResetsTheStepsAndLeavingTheStreetSilencesThePlayer) {
  Player& p = game->player;
  EXPECT_TRUE(stepAt(6));
  // Standing still keeps the player's sounds and starts the cycle afresh.
  sound.playerEvent(kOneShot, 127, 1000);
  p.gait = 0;
  sound.playerPed(*game);
  EXPECT_EQ(sound.lastWalkFrame, -1);
  EXPECT_TRUE(sound.footstepToggle);
  EXPECT_EQ(heldEvents(sound.player, kOneShot), 1);
  p.gait = 1;
  EXPECT_TRUE(stepAt(7));  // the 6..12 step again

  struct Case {
    const char* what;
    std::function<void(Game&)> set;
  } cases[] = {
      {"dead", [](Game& g) { g.player.dead = 1; }},
      {"getting into a car", [](Game& g) { g.player.atVehicle = 1; }},
      {"hidden", [](Game& g) { g.player.seated = 1; }},
      {"in a vehicle",
       [](Game& g) {
         g.vehicles.emplace_back();
         g.playerVehicle = 0;
       }},
  };
  for (const Case& c : cases) {
    Game& g = *game;
    // Each case clears the other conditions and the vehicle index, so only its own condition
    // applies.
    g.player.dead = g.player.atVehicle = g.player.seated = 0;
    g.playerVehicle = -1;
    c.set(g);
    sound.playerEvent(kOneShot, 127, 1000);
    sound.playerPed(g);
    // In every case the queued one-shot is dropped and the walk cycle is reset.
    EXPECT_EQ(heldEvents(sound.player, kOneShot), 0) << c.what;
    EXPECT_EQ(sound.lastWalkFrame, -1) << c.what;
  }
}

TEST_F(PlayerSounds, ThrownBackPlaysAtMostOncePer55Ticks) {
  game->player.gait = 0;
  const int where[3] = {0, 6 * 4096, 0};
  // For the tick of the throw, the player entity is moved to the given spot.
  sound.pedThrownBack(where);
  EXPECT_EQ(sound.player.position[1], 6 * 4096);
  // A second call in the same tick adds no second event.
  sound.pedThrownBack(where);
  EXPECT_EQ(heldEvents(sound.player, kThrownBack), 1);
  sound.update(*game);
  EXPECT_EQ(sound.player.position[1], 0);  // back at the player
  // A further 54 ticks of throws add nothing while the first one still plays.
  for (int tick = 1; tick < 55; ++tick) {
    sound.pedThrownBack(where);
    sound.update(*game);
  }
  // Pulling one frame past the tone's length ends the one-shot, so the next update clears it.
  pull(static_cast<int>(tone.pcm.size()) + 1);
  sound.update(*game);
  EXPECT_EQ(heldEvents(sound.player, kThrownBack), 0);
  sound.pedThrownBack(where);  // 55 ticks on
  EXPECT_EQ(heldEvents(sound.player, kThrownBack), 1);
}

// ---- scripts and props -----------------------------------------------------------

TEST_F(SoundWorld, ScriptLoopsLastWhileRenewed) {
  const int pos[3] = {0, 4096, 0};
  const int moved[3] = {0, 2 * 4096, 0};
  // The return value is the index of the script entity taken, and entities fill from 0.
  EXPECT_EQ(sound.loopingScriptSfx(pos, 3, 100, 500), 0);
  EXPECT_EQ(sound.loopingScriptSfx(pos, 4, 100, 500), 1);
  EXPECT_EQ(sound.scripts[0].slots[0].event, kLoop);
  EXPECT_EQ(sound.scripts[0].slots[0].sample, 3);
  sound.update(*game);
  const int voice0 = sound.scripts[0].slots[0].voice;
  ASSERT_TRUE(Audio_SfxPlaying(voice0));

  sound.scriptLoop(0, moved, 60);
  // Indices 8 and -1 lie outside the script entities, so nothing changes.
  for (int bad : {8, -1}) sound.scriptLoop(bad, moved, 60);  // ignored
  sound.update(*game);
  // Renewing moves the loop and sets its volume without starting a new voice.
  EXPECT_EQ(sound.scripts[0].slots[0].voice, voice0);
  EXPECT_EQ(sound.scripts[0].slots[0].volume, 60);
  EXPECT_EQ(sound.scripts[0].position[1], 2 * 4096);
  // Entity 1 was not renewed before this update, so its loop ended and its slot was cleared.
  EXPECT_EQ(sound.scripts[1].slots[0].event, Sound::kNoEvent);  // not renewed: ended, entity free

  // That frees entity 1 again for the next looping call.
  EXPECT_EQ(sound.loopingScriptSfx(pos, 4, 100, 500), 1);
  sound.stopScriptSfx(0);
  sound.stopScriptSfx(8);
  EXPECT_FALSE(Audio_SfxPlaying(voice0));
  EXPECT_EQ(sound.scripts[0].slots[0].event, Sound::kNoEvent);
}

TEST_F(SoundWorld, ScriptOneShotsAndPropSmashesTakeFreeScriptEntities) {
  const int pos[3] = {0, 4096, 0};
  sound.scriptSfx(pos, 7, 127, 300);
  EXPECT_EQ(sound.scripts[0].slots[0].event, kOneShot);
  EXPECT_EQ(sound.scripts[0].slots[0].sample, 7);
  // Prop 56 takes its sample and volume from the prop's entry; the range is the one passed in.
  sound.propSmash(pos, 56, 900);
  EXPECT_EQ(sound.scripts[1].slots[0].sample, 5);  // the prop's sample and volume
  EXPECT_EQ(sound.scripts[1].slots[0].volume, 90);
  EXPECT_EQ(sound.scripts[1].slots[0].range, 900);
  sound.propSmash(pos, 0);
  // Without a range argument the smash uses 300.
  EXPECT_EQ(sound.scripts[2].slots[0].range, 300);
  // Props 57 and -1 are outside the table and take no entity.
  for (int bad : {57, -1}) sound.propSmash(pos, bad);
  EXPECT_EQ(sound.scripts[3].slots[0].event, Sound::kNoEvent);

  for (int i = 3; i < Sound::kScriptEntities; ++i) sound.scriptSfx(pos, 0, 127, 300);
  // With every entity holding a one-shot, a looping request returns -1.
  EXPECT_EQ(sound.loopingScriptSfx(pos, 0, 127, 300), -1);  // all busy
  sound.update(*game);
  pull(static_cast<int>(tone.pcm.size()) + 1);
  sound.update(*game);  // one-shots free their entities when they end
  EXPECT_EQ(sound.loopingScriptSfx(pos, 0, 127, 300), 0);
}

TEST_F(SoundWorld, PedDeathTakesTwoScriptEntitiesWhileThereAre) {
  const int pos[3] = {0, 4096, 0};
  // Entities 0 to 4 are taken, so the two deaths below must share the last three.
  for (int i = 0; i < 5; ++i) sound.scriptSfx(pos, 0, 127, 300);  // three stay free
  RandInit(5);
  // The first death takes entity 5 for its fall and entity 6 for its cry; the second finds only
  // entity 7 left and plays just its fall.
  sound.pedDeath(pos, 1, true);
  sound.pedDeath(pos, 0, false);
  const Sound::Slot& fall1 = sound.scripts[5].slots[0];
  EXPECT_EQ(fall1.event, kDeathFall);
  EXPECT_GE(fall1.sample, 440);
  EXPECT_LE(fall1.sample, 449);
  EXPECT_EQ(sound.scripts[6].slots[0].event, 116);  // the cry
  const Sound::Slot& fall2 = sound.scripts[7].slots[0];
  EXPECT_EQ(fall2.event, kDeathFall);  // no entity left for its groan
  EXPECT_GE(fall2.sample, 430);
  EXPECT_LE(fall2.sample, 439);

  RandInit(5);
  std::vector<unsigned> draws;
  for (int i = 0; i < 4; ++i) draws.push_back(Rand32NonCritical(0));  // the raw stream
  // This maps a raw 32-bit draw to 0..9 through the high 32 bits of 10 × raw; for example,
  // 0x80000000 gives 5.
  auto tenth = [](unsigned raw) { return static_cast<int>((10ull * raw) >> 32); };
  EXPECT_EQ(fall1.sample, 440 + tenth(draws[0]));
  EXPECT_EQ(fall2.sample, 430 + tenth(draws[1]));

  // With every script entity busy nothing plays, but the draw is still made.
  RandInit(5);
  Rand32NonCritical(0);
  Rand32NonCritical(0);
  sound.pedDeath(pos, 0, true);
  EXPECT_EQ(Rand32NonCritical(0), draws[3]);
}

// ---- peds --------------------------------------------------------------------------

TEST_F(SoundWorld, FightGruntsNeverRepeatAndWaitUnlessForced) {
  const int pos[3] = {0, 4096, 0};
  std::set<int> heard;
  int last = -1;
  RandInit(9);
  for (int i = 0; i < 200; ++i) {
    // The third argument alternates the sample row, so the sample is 10 + 10 × row + index; the
    // fourth is true, so the timer never blocks these calls.
    sound.fightGrunt(42, pos, i % 2 == 0, true, false);
    Sound::Entity& e = sound.peds.at(42);
    const Sound::Slot& s = e.slots[0];
    ASSERT_EQ(s.event, kGrunt);
    const int row = i % 2 == 0 ? 0 : 1;
    const int index = s.sample - 10 - 10 * row;
    ASSERT_GE(index, 0);
    ASSERT_LE(index, 9);
    EXPECT_NE(index, last) << i;
    EXPECT_GE(s.volume, 30);
    EXPECT_LT(s.volume, 110);
    EXPECT_EQ(s.range, 400);
    heard.insert(index);
    last = index;
    // Stopping the slots each round keeps the next grunt in `slots[0]`.
    sound.stopSlots(e);
  }
  EXPECT_EQ(heard.size(), 10u);

  // Inside the timer nothing plays unless forced; loud grunts are full.
  sound.gruntTimer = UINT64_MAX;
  // Unforced and inside the timer: no entity is created for the ped at all.
  sound.fightGrunt(43, pos, true, false, true);
  EXPECT_FALSE(sound.peds.contains(43));
  sound.fightGrunt(43, pos, true, true, true);
  EXPECT_EQ(sound.peds.at(43).slots[0].volume, 127);
  sound.gruntTimer = 0;
  sound.fightGrunt(44, pos, true, false, true);
  EXPECT_TRUE(sound.peds.contains(44));

  // Without the grunt table (older sound tables) there are no grunts.
  testkit::SoundTablesData v3 = engineTables();
  // Version 3 tables lack the grunt table, and re-initialising with them turns grunts off.
  v3.version = 3;
  data.loose("sound_tables.bin", testkit::sound_tables_bin(v3));
  ASSERT_TRUE(sound.init(data.write().string()));
  sound.fightGrunt(45, pos, true, true, true);
  EXPECT_TRUE(sound.peds.empty());
}

// ---- the explosion boom ----------------------------------------------------------

TEST_F(SoundWorld, ExplosionBoomFadesWithDistanceAndPansToItsSide) {
  struct Case {
    float x, y;
    float volume;  // 0: silent
    float pan;
  } cases[] = {
      {0, 10, 1.0f, 0.0f},                   // d2 = 100
      {0, std::sqrt(1140.0f), 0.25f, 0.0f},  // ((1900 − 1140) / 1520)²
      {0, 44, 0.0f, 0.0f},                   // d2 = 1936: beyond 1900
      {0, std::sqrt(380.0f), 1.0f, 0.0f},
      {-10, 5, 1.0f, -10.0f / 36.0f},  // to the left, nearer than 36 units ahead
      {40, 5, 0.0327318f, 1.0f},       // d2 = 1625, beyond full right
  };
  const testkit::Bytes& pcm = boom.pcm;
  for (const Case& c : cases) {
    // World positions are in units of 4096, so x = -10 becomes -40960.
    const int pos[3] = {static_cast<int>(std::lround(c.x * 4096)), static_cast<int>(std::lround(c.y * 4096)), 0};
    int voice = -1;
    // The explosion logs one trace line when it starts a voice and none when it is silent.
    const std::string trace = traced([&] { voice = sound.explosion(*game, pos); });
    if (c.volume == 0.0f) {
      EXPECT_EQ(voice, 0) << c.x << "," << c.y;
      EXPECT_EQ(trace, "");
      continue;
    }
    ASSERT_GT(voice, 0) << c.x << "," << c.y;
    EXPECT_EQ(trace, "explosion: resident sample 466 -> voice " + std::to_string(voice) + "\n");
    const Frames out = pull(32);
    // A pan of -1..1 maps to an angle of 0..π/2, with cos giving the left channel and sin the
    // right; pan 0 gives equal gains of cos(π/4).
    const double theta = (c.pan + 1.0) * M_PI / 4;
    for (int i = 0; i < 32; ++i) {
      const double s = (pcm[static_cast<size_t>(i)] - 128) * c.volume * 0.8 * 256;
      EXPECT_NEAR(out[2 * i], std::cos(theta) * s, 2.0) << c.x << "," << c.y << " " << i;
      EXPECT_NEAR(out[2 * i + 1], std::sin(theta) * s, 2.0) << c.x << "," << c.y << " " << i;
    }
    // The voice is stopped so the next case's frames hold only its own boom.
    Audio_SfxStop(voice);
  }

  // Without sample 466 there is no boom.
  testkit::DataFolder small;
  // This resident bank stops short of the boom's sample index, so no boom can be found.
  testkit::add_sound_data(small, engineTables(), std::vector<testkit::BankSample>(kBoomSample, tone));
  ASSERT_TRUE(sound.init(small.write().string()));
  const int pos[3] = {0, 4096, 0};
  EXPECT_EQ(sound.explosion(*game, pos), 0);
}

}  // namespace
