// Playing cutscene sequences: the camera path and triggers tick by tick
// through the game, skip and escape at every kind of skip key, the tracks
// and fade the comic screen reads, and callbacks that stop, replace or
// restart the sequence they run in.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "story/mission.h"
#include "story/sequence.h"
#include "testkit/data_folder.h"
#include "testkit/elf_builder.h"
#include "testkit/sequence_writer.h"

using testkit::SeqFile;

namespace {

Sequence parsed(const SeqFile& file) {
  Sequence s;
  EXPECT_TRUE(s.parse(testkit::sequence_bytes(file), "CSS_Test.seq"));
  return s;
}

// The callbacks a sequence fired, in order.
struct Fired {
  std::vector<int> calls;
  void bind(Sequence& s, std::initializer_list<int> numbers) {
    for (int n : numbers) s.setCallback(n, [this, n] { calls.push_back(n); });
  }
};

// The game with no sequence and a data folder of sequence files.
class GameSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    clear();
    game.scripted = true;  // no held keys
    for (auto& [name, file] : files) data.wad_entry(name, testkit::sequence_bytes(file));
    oldDataDir = game.dataDir;
    game.dataDir = data.write().string();
  }
  void TearDown() override {
    clear();
    game.dataDir = oldDataDir;
  }
  void clear() {
    game.sequence.reset();
    game.retiredSequences.clear();
    game.cutsceneCamera = SequenceCamera{};
    game.widescreen = Game::Widescreen{};
    game.cutsceneKept = false;
    game.skipRequest = game.escapeRequest = false;
    game.scripted = false;
  }
  Sequence* start(const std::string& name, bool loop = false) {
    testing::internal::CaptureStdout();
    Sequence* s = game.startSequence(name, loop, true);
    testing::internal::GetCapturedStdout();
    return s;
  }

  static SeqFile path() {
    SeqFile f;
    f.name = "CSS_Path";
    f.cameraKeys = {{.frame = 0, .x = 0, .y = 7, .style = 1, .heading = 0x1000, .pitch = 0x200},
                    {.frame = 4, .x = 4003, .y = 7, .style = 3, .heading = 0x1000, .pitch = 0x200},
                    {.frame = 8, .x = 43962, .y = 7, .style = 0, .kind = 1, .heading = 0x1000, .pitch = 0x200}};
    f.triggers = {{2, 5}, {6, 7}};
    return f;
  }
  static SeqFile plain(std::vector<SeqFile::Trigger> triggers) {
    SeqFile f;
    f.name = "CSS_Plain";
    f.triggers = std::move(triggers);
    return f;
  }

  static SeqFile comicFile() {
    SeqFile f = plain({{3, 5}});
    f.layers = {{.layer = 0, .keys = {{.image = 1, .frame = 2}}}};
    return f;
  }

  Game& game = TheGame();
  std::string oldDataDir;
  std::vector<std::pair<std::string, SeqFile>> files = {{"CSS_Path.seq", path()},
                                                        {"CSS_A.seq", plain({{2, 5}, {10, 6}})},
                                                        {"CSS_B.seq", plain({{2, 5}, {20, 6}})},
                                                        {"CSS_R.seq", plain({{0, 8}, {2, 5}, {10, 6}})},
                                                        {"CSS_Comic.seq", comicFile()}};
  testkit::DataFolder data;
};

// The linear move gets three ticks before the next key (processed a frame
// ahead) starts the cosine move from where the camera stands; the cosine
// weights are (⌊4096·sin(a)⌋ + 4096) >> 1 at a = 0xC000, 0xA000, 0x8000 in
// single precision: 0, 599 and 2047 of 4096, then the exact target. The
// kind-1 last key hands the camera back; the tick after frame 8 ends the
// sequence with 27 since every trigger was reached.
TEST_F(GameSequence, CameraPathAndTriggersTickByTick) {
  Sequence* s = start("CSS_Path.seq");
  ASSERT_NE(s, nullptr);
  std::vector<std::pair<int, int>> at;  // (tick, callback)
  int tick = 0;
  for (int n : {5, 7, 27}) s->setCallback(n, [&, n] { at.emplace_back(tick, n); });
  EXPECT_TRUE(game.widescreen.on);
  EXPECT_EQ(game.widescreen.direction, 1);
  EXPECT_TRUE(game.cutsceneCamera.active);
  EXPECT_EQ(game.cutsceneCamera.pos[0], 0);
  EXPECT_EQ(game.cutsceneCamera.pos[1], 7);
  EXPECT_EQ(game.cutsceneCamera.yaw, 0xB000);  // -0x4000 - 0x1000
  EXPECT_EQ(game.cutsceneCamera.pitch, 0x200);

  const int32_t x[] = {1000, 2001, 3002, 3002, 8992, 23472, 43962, 43962, 43962};
  const bool active[] = {true, true, true, true, true, true, true, false, false};
  for (tick = 1; tick <= 9; ++tick) {
    game.updateSequence();
    ASSERT_EQ(game.sequence.get(), s) << tick;
    EXPECT_EQ(game.cutsceneCamera.pos[0], x[tick - 1]) << tick;
    EXPECT_EQ(game.cutsceneCamera.pos[1], 7) << tick;
    EXPECT_EQ(game.cutsceneCamera.active, active[tick - 1]) << tick;
    EXPECT_EQ(s->currentFrame, tick) << tick;
  }
  EXPECT_EQ(game.cutsceneCamera.yaw, 0xB000);
  tick = 10;
  game.updateSequence();
  EXPECT_EQ(game.sequence, nullptr);
  ASSERT_EQ(game.retiredSequences.size(), 1u);
  EXPECT_FALSE(game.widescreen.on);
  EXPECT_EQ(game.widescreen.direction, -1);
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{3, 5}, {7, 7}, {10, 27}}));
  game.updateSequence();
  EXPECT_TRUE(game.retiredSequences.empty());
}

// A sequence with layers runs the comic screen while it plays, with its
// fade; retiring it stops the screen.
TEST_F(GameSequence, LayersRunTheComicScreen) {
  start("CSS_A.seq");
  EXPECT_FALSE(game.comic.processing);
  start("CSS_Comic.seq");
  EXPECT_TRUE(game.comic.processing);
  game.updateSequence();
  EXPECT_FLOAT_EQ(game.comic.fade, 0.0f);  // black at frame 0 of the default fade
  while (game.sequence) game.updateSequence();
  EXPECT_FALSE(game.comic.processing);
  EXPECT_FALSE(game.comic.visible);
}

TEST_F(GameSequence, MissingFileChangesNothing) {
  Sequence* a = start("CSS_A.seq");
  testing::internal::CaptureStderr();
  EXPECT_EQ(game.startSequence("CSS_Missing.seq", false, true), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "sequence CSS_Missing.seq not found\n");
  EXPECT_EQ(game.sequence.get(), a);
  EXPECT_TRUE(a->playing);
}

// Only while a sequence is current, and only the skip and escape keys.
TEST_F(GameSequence, CutsceneKeys) {
  EXPECT_FALSE(game.cutsceneKey(SDL_SCANCODE_SPACE));
  start("CSS_A.seq");
  for (int key : {SDL_SCANCODE_F, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_KP_ENTER}) {
    game.skipRequest = false;
    EXPECT_TRUE(game.cutsceneKey(key)) << key;
    EXPECT_TRUE(game.skipRequest) << key;
    EXPECT_FALSE(game.escapeRequest) << key;
  }
  EXPECT_TRUE(game.cutsceneKey(SDL_SCANCODE_ESCAPE));
  EXPECT_TRUE(game.escapeRequest);
  game.skipRequest = game.escapeRequest = false;
  EXPECT_FALSE(game.cutsceneKey(SDL_SCANCODE_W));
  EXPECT_FALSE(game.skipRequest || game.escapeRequest);
}

// A trigger callback at frame 2 acts on the sequence it runs in, then reads
// that sequence again (freed at once, that read is what the sanitizers
// catch). The game goes on ticking until the retired sequences are gone.
TEST_F(GameSequence, CallbacksThatStopReplaceOrRestart) {
  struct Case {
    const char* name;
    bool loop;
    std::function<void(Game&, Sequence&)> act;
    bool newCurrent;       // another sequence is current after the tick
    bool stillCurrent;     // the first one is still current and playing
    int32_t frameAfter;    // of the current sequence after the tick
  };
  const Case cases[] = {
      {"stops", false, [](Game& g, Sequence&) { g.stopSequence(); }, false, false, 0},
      {"stops itself", false, [](Game&, Sequence& s) { s.stop(); }, false, false, 0},
      {"replaces", false, [](Game& g, Sequence&) { g.startSequence("CSS_B.seq", false, true); }, true, false, 0},
      {"restarts", false, [](Game&, Sequence& s) { s.play(false); }, false, true, 1},
      {"stops while looping", true, [](Game&, Sequence& s) { s.stop(); }, false, true, 1},
      {"stops the game's while looping", true, [](Game& g, Sequence&) { g.stopSequence(); }, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    Sequence* s = start("CSS_A.seq", c.loop);
    ASSERT_NE(s, nullptr);
    int32_t seen = -2;
    int ended = 0;
    s->setCallback(5, [&, s] {
      testing::internal::CaptureStdout();
      c.act(game, *s);
      testing::internal::GetCapturedStdout();
      seen = s->currentFrame;
    });
    s->setCallback(27, [&] { ++ended; });
    for (int i = 0; i < 3; ++i) game.updateSequence();
    EXPECT_NE(seen, -2);
    if (c.stillCurrent) {
      ASSERT_EQ(game.sequence.get(), s);
      EXPECT_TRUE(s->playing);
      EXPECT_EQ(s->currentFrame, c.frameAfter);
      EXPECT_TRUE(game.widescreen.on);
    } else if (c.newCurrent) {
      ASSERT_NE(game.sequence, nullptr);
      EXPECT_NE(game.sequence.get(), s);
      EXPECT_EQ(game.sequence->name, "CSS_Plain");
      EXPECT_TRUE(game.sequence->playing);
      EXPECT_TRUE(game.widescreen.on);
    } else {
      EXPECT_EQ(game.sequence, nullptr);
      EXPECT_FALSE(game.widescreen.on);
    }
    // Stopped in the callback at frame 2 with every trigger so far reached.
    if (!c.newCurrent && !(c.stillCurrent && !c.loop)) { EXPECT_EQ(ended, 1); }
    for (int i = 0; i < 30; ++i) game.updateSequence();
    EXPECT_TRUE(game.retiredSequences.empty());
  }
}

// A sequence restarted by its own trigger plays its new frame 0 in that
// same tick with the trigger frame counted on past it: the frame-0 trigger
// has passed, so it never fires and keeps every later trigger from firing.
TEST_F(GameSequence, RestartInATriggerPlaysFrameZeroInThatTick) {
  Sequence* s = start("CSS_R.seq");
  std::vector<int> calls;
  int restarts = 0;
  s->setCallback(5, [&, s] {
    calls.push_back(5);
    if (restarts++ == 0) s->play(false);
  });
  for (int n : {6, 8, 27}) s->setCallback(n, [&, n] { calls.push_back(n); });
  for (int i = 0; i < 3; ++i) game.updateSequence();
  ASSERT_EQ(calls, (std::vector<int>{8, 5}));
  EXPECT_EQ(s->currentFrame, 1);
  EXPECT_EQ(s->triggerFrame, 1);
  for (int i = 0; i < 30 && game.sequence; ++i) game.updateSequence();
  EXPECT_EQ(calls, (std::vector<int>{8, 5, 27}));
}

// A mission's callbacks do nothing once the mission has gone.
TEST_F(GameSequence, CallbacksOfAGoneMissionAreDropped) {
  Sequence* s = start("CSS_A.seq");
  int heard = 0;
  auto owner = std::make_unique<ScriptProcess>();
  s->setCallback(5, owner->owned([&] { ++heard; }));
  owner.reset();
  for (int i = 0; i < 4; ++i) game.updateSequence();
  EXPECT_EQ(heard, 0);
}

// Skip and escape: one press, Escape or a held key at a chosen frame, then
// playing on to the end. Triggers at 5 and 40 make the end frame 40.
TEST(SequenceSkip, EveryKindOfSkipKey) {
  using K = SeqFile::SkipKey;
  enum Input { Press, Escape, Hold };
  struct Case {
    const char* name;
    std::vector<K> skips;
    int32_t atFrame;
    Input input;
    int ticks;  // of the input
    bool printing;
    bool bind29;
    std::string printed;
    int32_t frameAfter;  // -1: ended in that tick
    int endCallback;
  };
  const Case cases[] = {
      {"press at a skippable key", {{0, 1, 0, 0, 0}, {20, 0, 0, 0, 0}}, 3, Press, 1, false, true,
       "skipToPoint: 20\n", 21, 28},
      {"press with trigger catch-up after the jump", {{0, 1, 0, 0, 0}, {20, 0, 0, 0, 1}}, 3, Press, 1, false, true,
       "skipToPoint: 20\n", 21, 27},
      {"press at a key that is not skippable", {{0, 0, 0, 0, 0}, {20, 1, 0, 0, 0}}, 3, Press, 1, false, true, "", 4,
       27},
      {"press at the last skip key", {{0, 1, 0, 0, 0}}, 3, Press, 1, false, true, "skipToPoint: -1\n", -1, 28},
      {"press before the first skip key", {{10, 1, 0, 0, 0}}, 3, Press, 1, false, true, "", 4, 27},
      {"press while a subtitle types", {{0, 1, 0, 0, 0}, {20, 0, 0, 0, 0}}, 3, Press, 1, true, true, "", 4, 27},
      {"escape to the last frame", {{0, 0, 1, 0, 0}, {39, 0, 2, 0, 0}}, 3, Escape, 1, false, true,
       "skipToPoint: 39\n", -1, 29},
      {"escape to the last frame, 29 unbound", {{0, 0, 1, 0, 0}, {39, 0, 2, 0, 0}}, 3, Escape, 1, false, false,
       "skipToPoint: 39\n", -1, 28},
      {"escape to an earlier point", {{0, 0, 1, 0, 0}, {30, 0, 2, 0, 0}}, 3, Escape, 1, false, true,
       "skipToPoint: 30\n", 31, 28},
      {"escape at a key that is not escapable", {{0, 1, 0, 0, 0}, {39, 0, 2, 0, 0}}, 3, Escape, 1, false, true, "",
       4, 27},
      {"escape at an escape point", {{0, 0, 2, 0, 0}}, 3, Escape, 1, false, true, "", 4, 27},
      {"escape to a point before the first frame", {{-5, 0, 2, 0, 0}, {0, 0, 1, 0, 0}}, 3, Escape, 1, false, true,
       "skipToPoint: -5\n", -1, 29},
      {"held for 36 ticks", {{0, 0, 1, 0, 0}, {39, 0, 2, 0, 0}}, 0, Hold, 36, false, true, "skipToPoint: 39\n", -1,
       29},
      {"held for 35 ticks", {{0, 0, 1, 0, 0}, {39, 0, 2, 0, 0}}, 0, Hold, 35, false, true, "", 35, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeqFile f;
    f.triggers = {{5, 3}, {40, 4}};
    f.skips = {c.skips};
    Sequence s = parsed(f);
    Fired fired;
    fired.bind(s, {27, 28});
    if (c.bind29) fired.bind(s, {29});
    s.play(false);
    while (s.currentFrame < c.atFrame) ASSERT_TRUE(s.update(false, false, false, false));
    s.subtitlePrinting = c.printing;
    testing::internal::CaptureStdout();
    for (int i = 0; i < c.ticks; ++i) s.update(c.input == Press, c.input == Hold, c.input == Escape, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(s.finishPrinting, c.printing);
    EXPECT_EQ(s.currentFrame, c.frameAfter);
    s.subtitlePrinting = false;
    for (int i = 0; i < 100 && s.playing; ++i) s.update(false, false, false, false);
    ASSERT_EQ(fired.calls.size(), 1u);
    EXPECT_EQ(fired.calls[0], c.endCallback);
  }
}

// Skip points far beyond everything else in the file: the catch-up after
// the jump walks the camera only up to its last key (a camera tick past
// that would be a frame walked for nothing, and fails the case at once) and
// the triggers from one to the next, the camera still arrives where the
// keys put it, and the frame counters go past the last frame a file can
// name without overflowing. The first file is the one the sequence-playing
// fuzz target found stalling the game for 25 s: a skip point at frame
// 301,989,978.
TEST(SequenceSkip, FarSkipPointsCatchUpOnlyWhatTheSequenceHolds) {
  constexpr int32_t kLast = INT32_MAX;
  SeqFile far;
  far.cameraKeys = {{.frame = 0, .style = 1}, {.frame = 100, .x = 40000, .style = 3}};
  far.triggers = {{5, 3}, {kLast, 4}};
  far.skips = {{{0, 1, 0, 0, 0}, {kLast, 0, 0, 1, 1}}};
  struct Case {
    const char* name;
    testkit::Bytes file;
    int32_t pressAt;
    std::string printed;
    std::vector<int> calls;
    int32_t cameraX;
  };
  const Case cases[] = {
      {"found by the fuzz target",
       testkit::hex_bytes("00000000020000000100000001000000010000000100000001000000010000004353535f5465737400097e"
                         "1100306000000000000010000000200000000000000100000000000000fd1000002061000064000000000002"
                         "000000020000000400000000fcffff0000000001000000030000000a000000400002000000020000000400"
                         "000000fcffff000000000100fb00030000000a000000400020000500000000000000000000000100000001"
                         "000000c80000000000000007000000010000000100000000020000000100000100000001000000"
                         "0c0000008000000001000000030000000001020014800000020000001e000000010101015a000012000226"
                         "00010000000000000001280000"),
       30, "skipToPoint: 301989978\n", {28}, 131072},
      {"the last frame a file can name", testkit::sequence_bytes(far), 3, "skipToPoint: 2147483647\n", {3, 4, 27},
       40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    ASSERT_TRUE(s.parse(c.file, "CSS_Far.seq"));
    SequenceCamera camera;
    int ticks = 0;
    s.cameraHooks.place = [&camera](const int32_t* p, int16_t h, int16_t pitch, int32_t frames, int32_t style) {
      camera.place(p, h, pitch, frames, style);
    };
    s.cameraHooks.tick = [&camera, &ticks] {
      if (++ticks > 1000) throw std::runtime_error("the camera catch-up walks frames past its last key");
      camera.tick();
    };
    Fired fired;
    fired.bind(s, {3, 4, 27, 28, 29});
    s.play(false);
    while (s.currentFrame < c.pressAt) {
      ASSERT_TRUE(s.update(false, false, false, false));
      camera.tick();  // as the game ticks it after each frame
    }
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(s.update(true, false, false, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(camera.pos[0], c.cameraX);
    for (int i = 0; i < 3 && s.playing; ++i) s.update(false, false, false, false);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(fired.calls, c.calls);
  }

  // Camera keys a billion frames apart (as the fuzz target found next): the
  // catch-up stops after a bounded walk (2^15 frames), and the sequence
  // plays on from the skip point.
  SeqFile apart;
  apart.cameraKeys = {{.frame = 0, .style = 1}, {.frame = 1207959652, .x = 40000, .style = 3}};
  apart.skips = {{{0, 1, 0, 0, 0}, {301989978, 0, 0, 1, 0}}};
  Sequence walked;
  ASSERT_TRUE(walked.parse(testkit::sequence_bytes(apart), "CSS_Far.seq"));
  int64_t ticks = 0;
  walked.cameraHooks.tick = [&ticks] {
    if (++ticks > 100000) throw std::runtime_error("the camera catch-up walks on and on");
  };
  walked.play(false);
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(walked.update(true, false, false, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "skipToPoint: 301989978\n");
  EXPECT_TRUE(walked.playing);
  EXPECT_EQ(walked.currentFrame, 301989979);

  // A fade-out check on that frame ends the sequence one frame later.
  SeqFile check;
  check.triggers = {{kLast, 26}};
  Sequence s;
  ASSERT_TRUE(s.parse(testkit::sequence_bytes(check), "CSS_Far.seq"));
  s.setCallback(26, [] {});
  s.play(false);
  EXPECT_EQ(s.endFrame, int64_t{kLast} + 1);
  EXPECT_TRUE(s.update(false, false, false, false));
}

// A restart keeps the skip, escape and hold state of the run before: a
// loop that ended by an escape escapes again on its next tick, and held
// ticks count on across a restart.
TEST(SequenceSkip, ARestartKeepsTheEscapeAndTheHeldTicks) {
  SeqFile f;
  f.triggers = {{5, 3}, {40, 4}};
  f.skips = {{{0, 0, 1, 0, 0}, {39, 0, 2, 0, 0}}};
  {
    Sequence s = parsed(f);
    Fired fired;
    fired.bind(s, {27, 28, 29});
    s.play(true);
    while (s.currentFrame < 3) ASSERT_TRUE(s.update(false, false, false, false));
    testing::internal::CaptureStdout();
    s.update(false, false, true, false);
    EXPECT_EQ(fired.calls, std::vector<int>{29});
    ASSERT_TRUE(s.playing);
    s.update(false, false, false, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "skipToPoint: 39\nskipToPoint: 39\n");
    EXPECT_EQ(fired.calls, (std::vector<int>{29, 29}));
  }
  {
    Sequence s = parsed(f);
    Fired fired;
    fired.bind(s, {27, 28, 29});
    s.play(true);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(s.update(false, true, false, false));
    s.stop();  // every trigger so far reached: 27, and the loop restarts
    ASSERT_TRUE(s.playing);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 15; ++i) s.update(false, true, false, false);
    EXPECT_EQ(fired.calls, std::vector<int>{27});
    s.update(false, true, false, false);  // the 36th held tick
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "skipToPoint: 39\n");
    EXPECT_EQ(fired.calls, (std::vector<int>{27, 29}));
  }
}

// A file with nothing in it plays frame 0 and ends normally.
TEST(SequenceTriggers, EmptySequencePlaysOneFrame) {
  Sequence s = parsed(SeqFile{});
  Fired fired;
  fired.bind(s, {27, 28});
  s.play(false);
  EXPECT_TRUE(s.update(false, false, false, false));
  EXPECT_FALSE(s.update(false, false, false, false));
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(fired.calls, std::vector<int>{27});
}

// Two triggers on one frame: the second never fires and blocks the rest. A
// bound fade-out check ends the sequence on the frame after it and drops
// the last camera key.
TEST(SequenceTriggers, SameFrameAndFadeOutCheck) {
  SeqFile f;
  f.triggers = {{3, 1}, {3, 2}, {6, 3}};
  Sequence s = parsed(f);
  Fired fired;
  fired.bind(s, {1, 2, 3, 27, 28});
  s.play(false);
  while (s.update(false, false, false, false)) {
  }
  EXPECT_EQ(fired.calls, (std::vector<int>{1, 27}));

  f.triggers = {{4, 26}, {9, 5}};
  f.cameraKeys = {{.frame = 0, .style = 1}, {.frame = 12, .style = 1}};
  Sequence check = parsed(f);
  Fired heard;
  heard.bind(check, {5, 26, 27});
  check.play(false);
  EXPECT_EQ(check.endFrame, 5);
  EXPECT_EQ(check.cameraKeyCount, 1);
  testing::internal::CaptureStdout();
  int ticks = 0;
  while (check.update(false, false, false, false)) ++ticks;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n FADEOUT CHECK CALLBACK AT FRAME 4\n");
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(heard.calls, (std::vector<int>{26, 27}));
}

// Values computed by hand from the keys: a linear and an ease-out layer
// offset, a linear sprite opacity, the subtitle flags and the default fade
// ({0,0,0}, {10,1,30}, {20,0,30}).
TEST(SequenceTracks, OffsetsOpacityTextsAndFade) {
  SeqFile f;
  f.layers = {{.layer = 0, .keys = {{.image = 2, .x = 0, .frame = 10}, {.image = 3, .x = 1000, .y = 1000, .easing = 0, .frame = 20}}},
              {.layer = 1, .keys = {{.image = 1, .x = 0, .frame = 10}, {.image = 1, .x = 1000, .easing = 3, .frame = 20}}}};
  f.sprites = {{.sprite = 1, .keys = {{.frame = 10, .opacity = 0}, {.frame = 20, .opacity = 200, .opacityEasing = 0}}}};
  f.texts = {{{.row = 4, .shown = 1, .frame = 12}, {.row = 4, .wholeText = 1, .shown = 1, .frame = 14}}};
  Sequence s = parsed(f);
  s.play(false);
  auto at = [&](int32_t frame) {
    s.currentFrame = frame;
    s.processTracks();
  };
  at(5);
  EXPECT_FLOAT_EQ(s.fade, 0.0f);
  EXPECT_FALSE(s.bgTracks[0].imageChanged);
  EXPECT_EQ(s.spriteTracks[0].visible, 0);
  at(15);
  EXPECT_EQ(s.bgTracks[0].image, 2);
  EXPECT_TRUE(s.bgTracks[0].imageChanged);
  EXPECT_EQ(s.bgTracks[0].x, 500);
  EXPECT_EQ(s.bgTracks[0].y, 500);
  EXPECT_EQ(s.bgTracks[1].x, 707);  // 1000 × trunc(4096 sin 45°) >> 12
  EXPECT_EQ(s.spriteTracks[0].opacity, 100);
  EXPECT_TRUE(s.spriteTracks[0].opacityChanged);
  EXPECT_FLOAT_EQ(s.fade, 0.5f / 3.0f);
  const Sequence::TextTrack& t = s.textTracks[0];
  EXPECT_TRUE(t.shown);
  EXPECT_TRUE(t.textChanged);
  EXPECT_EQ(t.row, 4);
  EXPECT_EQ(t.wholeText, 1);
  at(25);
  EXPECT_EQ(s.bgTracks[0].image, 3);
  EXPECT_EQ(s.bgTracks[0].x, 1000);
  EXPECT_NEAR(s.fade, 1.0f - 5.0f / 30.0f, 1e-6);
  at(60);
  EXPECT_FLOAT_EQ(s.fade, 0.0f);
}

}  // namespace
