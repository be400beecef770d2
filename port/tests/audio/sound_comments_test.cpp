// Ped voice comments: which lines are refused, the gaps per kind and per
// ped, the two comment slots, the rings of recent samples, and the voice
// entities and records that go with their peds.
#include <string>
#include <vector>

#include "audio/sound.h"
#include "engine/os_sdl.h"
#include "base/random.h"
#include "sound_world.h"

namespace {

using namespace audiotest;
using Ped = Pedestrians::Ped;

constexpr int kComment = 60;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // a ring entry no sample matches

class PedComments : public SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    // Every kind without gaps; kind k of voice set 0 has the single sample
    // 100 + k, of set 1 the single sample 200 + k; kind 12 has five samples.
    PedCommentTables& t = sound.pedComments;
    t = PedCommentTables{};
    t.loaded = true;
    for (size_t k = 0; k < PedCommentTables::kKinds; ++k) {
      t.sampleRanges[0][k] = {int32_t(100 + k), 1};
      t.sampleRanges[1][k] = {int32_t(200 + k), 1};
      t.kinds[k].randomDelay = 1;  // draws 0
    }
    t.sampleRanges[0][12] = {300, 5};
    forgetRecent();
    for (uint32_t key = 1; key <= 3; ++key) addPed(key);
  }

  void addPed(uint32_t key) {
    Ped ped;
    ped.key = key;
    ped.body.pos[0] = 0;
    ped.body.pos[1] = int32_t(key) * 4096;
    ped.body.pos[2] = 0;
    game->peds.peds.push_back(ped);
  }

  // Empties the rings of recent samples and the comment slots.
  void forgetRecent() {
    sound.pedComments.recentShort.fill(kNone);
    sound.pedComments.recentLong.fill(kNone);
    sound.commentSlots = {};
  }

  bool say(uint32_t key, int kind, uint32_t time) { return sound.commentAt(*game, key, kind, 70, 600, time); }
};

TEST_F(PedComments, RefusedKindsPedsAndTables) {
  struct Case {
    const char* name;
    int kind;
    void (*change)(Ped&, PedCommentTables&);
    bool says;
  };
  const Case cases[] = {
      {"an ordinary line", 5, [](Ped&, PedCommentTables&) {}, true},
      {"kind 3", 3, [](Ped&, PedCommentTables&) {}, false},
      {"kind 21", 21, [](Ped&, PedCommentTables&) {}, false},
      {"kind 22", 22, [](Ped&, PedCommentTables&) {}, false},
      {"kind 26", 26, [](Ped&, PedCommentTables&) {}, false},
      {"kind -1", -1, [](Ped&, PedCommentTables&) {}, false},
      {"no comment tables", 5, [](Ped&, PedCommentTables& t) { t.loaded = false; }, false},
      {"a kind without samples", 5, [](Ped&, PedCommentTables& t) { t.sampleRanges[0][5].count = 0; }, false},
      {"a dead ped", 5, [](Ped& p, PedCommentTables&) { p.body.dead = 1; }, false},
      {"a hidden ped", 5, [](Ped& p, PedCommentTables&) { p.body.hidden = 1; }, false},
      {"ped type 2", 5, [](Ped& p, PedCommentTables&) { p.type = 2; }, false},
      {"ped type 6", 5, [](Ped& p, PedCommentTables&) { p.type = 6; }, false},
      {"in a car, kind 5", 5, [](Ped& p, PedCommentTables&) { p.vehicle = 4; }, false},
      {"in a car, kind 7", 7, [](Ped& p, PedCommentTables&) { p.vehicle = 4; }, true},
      {"in a car, kind 8", 8, [](Ped& p, PedCommentTables&) { p.vehicle = 4; }, true},
      {"the kind's next use not yet due", 5, [](Ped&, PedCommentTables& t) { t.kinds[5].nextUse = 1000; }, false},
  };
  for (const Case& c : cases) {
    PedCommentTables saved = sound.pedComments;
    Ped& ped = game->peds.peds[0];
    const Ped before = ped;
    c.change(ped, sound.pedComments);
    EXPECT_EQ(say(1, c.kind, 1000), c.says) << c.name;
    ped = before;
    sound.pedComments = saved;
    forgetRecent();
    sound.lastComments.clear();
    sound.voices.clear();
  }
  EXPECT_FALSE(say(99, 5, 1000)) << "a ped that does not exist";
  Sound silent;
  silent.pedComments = sound.pedComments;
  EXPECT_FALSE(silent.commentAt(*game, 1, 5, 70, 600, 1000)) << "no sound banks";
}

TEST_F(PedComments, ALinePlaysAsEventSixtyOnTheVoiceOfItsPed) {
  ASSERT_TRUE(say(2, 5, 1000));
  const Sound::Entity& voice = sound.voices.at(2);
  EXPECT_EQ(voice.position[1], 2 * 4096);
  EXPECT_EQ(voice.slots[0].event, kComment);
  EXPECT_EQ(voice.slots[0].sample, 105);
  EXPECT_EQ(voice.slots[0].volume, 70);
  EXPECT_EQ(voice.slots[0].range, 600);
  const Sound::CommentSlot& slot = sound.commentSlots[0];
  EXPECT_EQ(slot.active, 1);
  EXPECT_EQ(slot.key, 2u);
  EXPECT_EQ(slot.sample, 105u);
  EXPECT_EQ(slot.expiry, 3000u);
  EXPECT_EQ(sound.lastComments.at(2).kind, 5);
  EXPECT_EQ(sound.lastComments.at(2).time, 1000u);
  EXPECT_EQ(sound.pedComments.recentShort[1], 105u);  // the ring moved on, then took it

  // A body of model 0 speaks with the second voice set.
  forgetRecent();
  game->peds.peds[2].body.model = 0;
  ASSERT_TRUE(say(3, 5, 1001));
  EXPECT_EQ(sound.voices.at(3).slots[0].sample, 205);
}

TEST_F(PedComments, GapsPerKindAndPerPed) {
  PedCommentTables::Kind& five = sound.pedComments.kinds[5];
  five.leastSinceLast = 1000;
  five.leastBeforeRepeat = 3000;
  five.fixedDelay = 500;
  five.randomDelay = 1;
  sound.pedComments.kinds[6].leastSinceLast = 1000;

  EXPECT_FALSE(say(1, 5, 1000)) << "not more than 1000 ms since time 0";
  EXPECT_EQ(sound.lastComments.at(1).kind, -1) << "the record stays after a refusal";
  ASSERT_TRUE(say(1, 5, 1001));
  EXPECT_EQ(five.nextUse, 1501u);
  forgetRecent();
  EXPECT_FALSE(say(2, 5, 1501)) << "the kind's next use";
  ASSERT_TRUE(say(2, 5, 1502));
  forgetRecent();
  // The same ped, the same kind: more than 3000 ms; another kind: 1000.
  EXPECT_FALSE(say(1, 5, 4001));
  EXPECT_FALSE(say(1, 6, 2001));
  ASSERT_TRUE(say(1, 6, 2002));
  forgetRecent();
  EXPECT_FALSE(say(1, 5, 3002)) << "ped 1's last kind is 6 now, but 1000 ms have not passed";
  ASSERT_TRUE(say(1, 5, 3003));

  // A kind without a random extra adds the raw value of the stream.
  sound.pedComments.kinds[9].randomDelay = 0;
  RandInit(7);
  const uint32_t raw = Rand32NonCritical(0);
  RandInit(7);
  forgetRecent();
  ASSERT_TRUE(say(3, 9, 5000));
  EXPECT_EQ(sound.pedComments.kinds[9].nextUse, uint64_t{5000} + raw);
}

TEST_F(PedComments, TwoSlotsAndNoSampleTwiceAtOnce) {
  // Lines said a minute from now, so that the step's clock leaves them be.
  const uint32_t t = static_cast<uint32_t>(OS_TimeAccurate() * 1000.0) + 60000;
  // Kinds 7 and 8 share sample 107 here.
  sound.pedComments.sampleRanges[0][8] = {107, 1};
  ASSERT_TRUE(say(1, 7, t));
  sound.pedComments.recentShort.fill(kNone);
  EXPECT_FALSE(say(2, 8, t)) << "the sample plays in slot 0";
  ASSERT_TRUE(say(2, 9, t));
  EXPECT_EQ(sound.commentSlots[1].key, 2u);
  EXPECT_FALSE(say(3, 10, t)) << "both slots are taken";

  // Ped 2 leaves: its voice goes and slot 1 frees.
  game->peds.peds.erase(game->peds.peds.begin() + 1);
  sound.updatePedComments(*game);
  EXPECT_EQ(sound.commentSlots[0].active, 1);
  EXPECT_EQ(sound.commentSlots[1].active, 0);
  EXPECT_FALSE(sound.voices.contains(2));
  ASSERT_TRUE(say(3, 10, t));

  // Once audible, a line holds its slot until two seconds after its start.
  sound.updatePedComments(*game);
  ASSERT_NE(sound.voices.at(1).slots[0].voice, 0);
  EXPECT_EQ(sound.commentSlots[0].active, 1);
  sound.commentSlots[0].expiry = 0;
  sound.updatePedComments(*game);
  EXPECT_EQ(sound.commentSlots[0].active, 0);
  EXPECT_EQ(sound.commentSlots[1].active, 1);
}

TEST_F(PedComments, RecentSamplesOfAGroupAreNotRepeated) {
  // Single-sample kinds share the ring of 2: sample 105 comes back only
  // after two other samples of the group.
  auto sayAndFreeSlots = [&](uint32_t key, int kind, uint32_t time) {
    const bool said = say(key, kind, time);
    sound.commentSlots = {};
    return said;
  };
  ASSERT_TRUE(sayAndFreeSlots(1, 5, 1000));
  EXPECT_FALSE(sayAndFreeSlots(2, 5, 2000));
  ASSERT_TRUE(sayAndFreeSlots(2, 6, 2000));
  EXPECT_FALSE(sayAndFreeSlots(3, 5, 3000));
  ASSERT_TRUE(sayAndFreeSlots(3, 7, 3000));
  EXPECT_TRUE(sayAndFreeSlots(1, 5, 4000));

  // Kinds with more than four samples use the ring of 4.
  ASSERT_TRUE(sayAndFreeSlots(2, 12, 5000));
  const uint32_t s = sound.pedComments.recentLong[1];
  EXPECT_GE(s, 300u);
  EXPECT_LE(s, 304u);
  EXPECT_EQ(sound.pedComments.recentShort[0], 105u);  // untouched
}

TEST_F(PedComments, TheOperationsSayTheirKinds) {
  struct Case {
    const char* name;
    void (*say)(Sound&, Game&);
    int sample;
    int volume;
    int range;
  };
  const Case cases[] = {
      {"a chat turn", [](Sound& s, Game& g) { s.conversation(g, 1); }, 105, 70, 600},
      {"a chat turn at a time", [](Sound& s, Game& g) { s.conversationAt(g, 1, 50); }, 105, 70, 600},
      {"a cop calls on the player", [](Sound& s, Game& g) { s.copWantsArrest(g, 1); }, 101, 70, 600},
      {"a bullet hit", [](Sound& s, Game& g) { s.bulletHitPed(g, 1); }, 125, 80, 900},
  };
  for (const Case& c : cases) {
    sound.voices.clear();
    sound.lastComments.clear();
    forgetRecent();
    for (auto& k : sound.pedComments.kinds) k.nextUse = 0;
    sound.commentHitCooldown = 0;
    c.say(sound, *game);
    ASSERT_TRUE(sound.voices.contains(1)) << c.name;
    const Sound::Slot& slot = sound.voices.at(1).slots[0];
    EXPECT_EQ(slot.sample, c.sample) << c.name;
    EXPECT_EQ(slot.volume, c.volume) << c.name;
    EXPECT_EQ(slot.range, c.range) << c.name;
  }
}

TEST_F(PedComments, ABulletHitLineIsTriedOncePerCooldown) {
  sound.bulletHitPed(*game, 1);
  const uint8_t cooldown = sound.commentHitCooldown;
  EXPECT_GE(cooldown, 5);
  EXPECT_LE(cooldown, 34);
  sound.voices.clear();
  forgetRecent();
  sound.bulletHitPed(*game, 2);
  EXPECT_FALSE(sound.voices.contains(2));
  EXPECT_EQ(sound.commentHitCooldown, cooldown);
  for (int t = 0; t < cooldown; ++t) sound.update(*game);
  forgetRecent();
  sound.pedComments.kinds[25].nextUse = 0;
  sound.bulletHitPed(*game, 2);
  EXPECT_TRUE(sound.voices.contains(2));
}

TEST_F(PedComments, APedsRecordAndVoiceGoWithThePed) {
  EXPECT_FALSE(say(3, 5, 0));  // refused by the kind's next use, after the ped's record was made
  ASSERT_TRUE(say(2, 5, 1000));
  EXPECT_TRUE(sound.lastComments.contains(3));
  game->peds.peds.clear();
  sound.updatePedComments(*game);
  EXPECT_TRUE(sound.voices.empty());
  EXPECT_TRUE(sound.lastComments.empty());
  EXPECT_EQ(sound.commentSlots[0].active, 0);
}

}  // namespace
