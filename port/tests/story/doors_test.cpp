// Doors: the swing of a door overlay tick by tick, its openness and the
// doorway it draws, and a passage through a door step by step, with the
// player moved by hand where the game's scripted walk would take him.
#include "story/doors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../effects/vertex_recording.h"
#include "game/game.h"

namespace {

constexpr int32_t kUnit = 4096;

void clearDoors(Game& game) {
  game.doorProps.clear();
  game.player = Player{};
  game.scriptGoto = Game::ScriptGoto{};
  TheParticles().emitters.clear();
}

// ---- the overlay -------------------------------------------------------------

TEST(DoorProp, OpennessOfThePhase) {
  const struct {
    int phase;
    int32_t openness;
  } cases[] = {
      {100, 0}, {99, 82}, {75, 2048}, {51, 4015},  // opening: 4096 - (p * 4096 - 204800) / 50
      {50, 8192}, {25, 4096}, {1, 162}, {0, 0},    // 2 * ((p * 4096 * 0x51EB852) >> 32)
  };
  for (const auto& c : cases) EXPECT_EQ(DoorProp::openness(c.phase), c.openness) << c.phase;
}

TEST(DoorProp, SwingsTickByTick) {
  struct Case {
    const char* what;
    uint8_t hold;
    bool autoClose;
    int ticks;  // after open()
    uint8_t state, phase, holdAfter;
  };
  const Case cases[] = {
      {"half-way open", 0, false, 25, DoorProp::Opening, 75, 0},
      {"fully open after 50 ticks", 0, false, 50, DoorProp::Opening, 50, 0},
      {"then held open", 0, false, 60, DoorProp::HeldOpen, 50, 0},
      {"held twice: stops once", 2, true, 60, DoorProp::HeldOpen, 50, 1},
      {"held once, closing by itself: turns at once", 1, true, 51, DoorProp::Closing, 50, 1},
      {"... and swings shut", 1, true, 101, DoorProp::Closing, 0, 1},
      {"never held, closing by itself: swings through", 0, true, 75, DoorProp::Opening, 25, 0},
      {"... to the end", 0, true, 100, DoorProp::Opening, 0, 0},
      {"... and is done", 0, true, 101, DoorProp::Done, 0, 0},
  };
  for (const Case& c : cases) {
    DoorProp door;
    door.hold = c.hold;
    door.open(c.autoClose);
    for (int t = 0; t < c.ticks; ++t) door.process();
    EXPECT_EQ(door.state, c.state) << c.what;
    EXPECT_EQ(door.phase, c.phase) << c.what;
    EXPECT_EQ(door.hold, c.holdAfter) << c.what;
  }
}

TEST(DoorProp, HeldDoorWaitsForAnotherOpenAndReversals) {
  DoorProp door;
  door.hold = 2;
  door.open(true);
  for (int t = 0; t < 80; ++t) door.process();
  EXPECT_EQ(door.state, DoorProp::HeldOpen);
  door.open(true);  // the last hold: closes at once
  door.process();
  EXPECT_EQ(door.state, DoorProp::Closing);
  EXPECT_EQ(door.phase, 50);

  for (int t = 0; t < 10; ++t) door.process();
  EXPECT_EQ(door.phase, 40);
  door.open(false);  // a closing door reverses
  EXPECT_EQ(door.state, DoorProp::Opening);
  EXPECT_EQ(door.phase, 60);
  door.close(false);  // and so does an opening one
  EXPECT_EQ(door.state, DoorProp::Closing);
  EXPECT_EQ(door.phase, 40);

  // Without the auto flag the end of a swing is rest.
  for (int t = 0; t < 40; ++t) door.process();
  EXPECT_EQ(door.phase, 0);
  door.process();
  EXPECT_EQ(door.state, DoorProp::Closed);
  EXPECT_EQ(door.phase, DoorProp::kRest);

  door.phase = DoorProp::kFrozen;
  door.state = DoorProp::Opening;
  door.process();
  EXPECT_EQ(door.phase, DoorProp::kFrozen);
}

TEST(DoorProp, CreatedFacingItsHeadingAndDrawnWhileItLives) {
  Game& game = TheGame();
  clearDoors(game);
  const int at[3] = {100 * kUnit, 200 * kUnit, 3 * kUnit};
  std::shared_ptr<DoorProp> door = DoorProp::create(at, 90, 10240, 16384, 0, true);
  // 90 degrees is angle 16380: sin 4095, cos 1 after truncation.
  const int16_t rotation[6] = {1, -4095, 0, 4095, 1, 0};
  EXPECT_EQ(std::vector<int16_t>(door->rotation, door->rotation + 6), std::vector<int16_t>(rotation, rotation + 6));
  EXPECT_EQ(door->halfWidth, 5120);
  EXPECT_EQ(door->halfHeight, 8192);
  EXPECT_EQ(door->state, DoorProp::Opening);  // created open: opening, closing by itself
  EXPECT_EQ(door->autoClose, 1);
  EXPECT_EQ(door->step, 1);

  const int back[3] = {0, -3 * kUnit, kUnit};
  int out[3];
  door->offsetInWorld(back, out);
  EXPECT_EQ(out[0], at[0] - 12285);
  EXPECT_EQ(out[1], at[1] - 3);
  EXPECT_EQ(out[2], at[2] + kUnit);

  // Its renderable lives in the registry while the door does.
  ASSERT_EQ(TheParticles().emitters.size(), 1u);
  TheParticles().update(0, 0, nullptr);
  EXPECT_EQ(TheParticles().emitters.size(), 1u);
  door.reset();
  TheParticles().update(1, 0, nullptr);
  EXPECT_TRUE(TheParticles().emitters.empty());
}

TEST(DoorProp, TheDoorwayIsTheGapUpToTheOpeningEdgeAndItsShade) {
  DoorProp door;  // at the origin, facing +y
  door.halfWidth = 5120;
  door.halfHeight = 8192;
  door.phase = 75;  // half open
  EffectSheet gap;
  gap.rect[0] = 64;
  gap.rect[1] = 32;
  gap.rect[2] = 64;
  gap.rect[3] = 128;
  EffectSheet shade;
  shade.rect[0] = 16;
  shade.rect[1] = 16;
  shade.rect[2] = 32;
  shade.rect[3] = 32;
  VertexRecording rec;
  door.emitGap(rec, gap);
  door.emitShade(rec, shade);
  ASSERT_EQ(rec.primitives.size(), 2u);

  // Edges 1.25 units either side, 0.15 units out along the facing; the gap
  // reaches half-way; 4 units high; the shade raised 2 units.
  const float y = 614.0f / 4096.0f;
  const std::vector<std::array<float, 5>> strip = {
      {-1.25f, y, 4.0f, 0.25f, 0.125f}, {-1.25f, y, 0.0f, 0.5f, 0.125f},
      {0.0f, y, 4.0f, 0.25f, 0.625f},   {0.0f, y, 0.0f, 0.5f, 0.625f}};
  const std::vector<std::array<float, 3>> shadePoints = {{1.25f, y, 0.0f}, {-1.25f, y, 0.0f}, {-1.25f, y, 2.0f}};
  EXPECT_EQ(rec.primitives[0].primitive, VertexSink::TriangleStrip);
  ASSERT_EQ(rec.primitives[0].vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const RecordedVertex& v = rec.primitives[0].vertices[i];
    EXPECT_FLOAT_EQ(v.x, strip[i][0]) << i;
    EXPECT_FLOAT_EQ(v.y, strip[i][1]) << i;
    EXPECT_FLOAT_EQ(v.z, strip[i][2]) << i;
    EXPECT_FLOAT_EQ(v.s, strip[i][3]) << i;
    EXPECT_FLOAT_EQ(v.t, strip[i][4]) << i;
    EXPECT_EQ(v.rgba, (std::array<uint8_t, 4>{0, 0, 0, 255}));
  }
  ASSERT_EQ(rec.primitives[1].vertices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const RecordedVertex& v = rec.primitives[1].vertices[i];
    EXPECT_FLOAT_EQ(v.x, shadePoints[i][0]) << i;
    EXPECT_FLOAT_EQ(v.z, shadePoints[i][2]) << i;
    EXPECT_FLOAT_EQ(v.s, 32.0f / 256.0f);  // the shade sprite's centre texel
    EXPECT_FLOAT_EQ(v.t, 32.0f / 256.0f);
  }
}

// ---- the passage -------------------------------------------------------------

// A passage through a door at the origin facing -x (heading -90: facing
// (-4095, 1) / 4096). Walking in, the approach point is (-8190, 2) and the
// walk target (12285, -3); walking out, the other way round.
class Passage : public ::testing::Test {
 protected:
  void SetUp() override { clearDoors(game); }
  void TearDown() override { clearDoors(game); }

  void start(DoorHandler::Action action, bool place) {
    handler.start(game, kDoorAt, -90, action, [this] { ++completions; }, place);
    door = handler.door.lock();
    ASSERT_TRUE(door);
  }
  // One tick as the game runs it: the handler, then every door.
  void tick() {
    handler.tick(game);
    for (const std::shared_ptr<DoorProp>& d : game.doorProps) d->process();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  void putPlayer(int32_t x, int32_t y) {
    game.player.pos[0] = x;
    game.player.pos[1] = y;
  }

  static constexpr int kDoorAt[3] = {0, 0, 0};
  Game& game = TheGame();
  DoorHandler handler;
  std::shared_ptr<DoorProp> door;
  int completions = 0;
};

TEST_F(Passage, APlayerNearTheApproachTurnsAtOnceAndTheDoorClosesWithoutHim) {
  putPlayer(-8190 - kUnit, 2);  // 1 unit from the approach point
  start(DoorHandler::WalkIn, false);
  ASSERT_EQ(game.doorProps.size(), 1u);
  EXPECT_FALSE(game.scriptGoto.active);  // no walk up
  EXPECT_EQ(handler.nearStep, nullptr);
  EXPECT_EQ(handler.target[0], 12285);
  EXPECT_EQ(handler.target[1], -3);

  tick();  // 1: he turns to the walk target (heading 16386)
  EXPECT_EQ(game.player.facing[0], 4096);
  EXPECT_EQ(game.player.facing[1], 0);
  EXPECT_EQ(door->state, DoorProp::Closed);
  tick();  // 2: the door opens two phase units a tick
  EXPECT_EQ(game.player.doorPush, Player::kDoorPushRequested);
  EXPECT_EQ(door->state, DoorProp::Opening);
  EXPECT_EQ(door->step, 2);
  EXPECT_EQ(door->phase, 98);
  ticks(4);  // 6
  EXPECT_FALSE(game.scriptGoto.active);
  tick();  // 7: walking through, without collision
  EXPECT_TRUE(game.scriptGoto.active);
  EXPECT_EQ(game.scriptGoto.target[0], 12285);
  EXPECT_EQ(game.scriptGoto.target[1], -3);
  EXPECT_EQ(game.player.ghost, 1);
  ticks(20);  // 27: fully open and held
  EXPECT_EQ(door->state, DoorProp::HeldOpen);
  EXPECT_EQ(door->phase, 50);

  // He never gets there: the door closes 90 ticks after the walk began.
  ticks(69);  // 96
  EXPECT_EQ(door->state, DoorProp::HeldOpen);
  tick();  // 97
  EXPECT_EQ(door->state, DoorProp::Closing);
  EXPECT_EQ(door->phase, 48);
  ticks(14);  // 111
  EXPECT_EQ(door->phase, 20);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(game.doorProps.size(), 1u);
  tick();  // 112: removed still partly open
  EXPECT_TRUE(game.doorProps.empty());
  EXPECT_EQ(game.player.ghost, 0);
  EXPECT_EQ(completions, 1);
  ticks(200);
  EXPECT_EQ(completions, 1);

  // The door and its renderable go.
  door.reset();
  TheParticles().update(0, 0, nullptr);
  EXPECT_TRUE(TheParticles().emitters.empty());
}

TEST_F(Passage, AFarPlayerWalksUpAndReachingTheTargetClosesTheDoorEarly) {
  putPlayer(-20 * kUnit, 0);
  start(DoorHandler::WalkIn, false);
  EXPECT_TRUE(game.scriptGoto.active);  // walking to the approach point
  EXPECT_EQ(game.scriptGoto.target[0], -8190);
  EXPECT_EQ(game.scriptGoto.target[1], 2);
  EXPECT_EQ(game.player.ghost, 0);
  ticks(30);
  EXPECT_EQ(door->state, DoorProp::Closed);

  putPlayer(-8190 - kUnit, 2);  // within 1 unit of it
  tick();  // the turn in this tick, the walk stops
  EXPECT_FALSE(game.scriptGoto.active);
  EXPECT_EQ(game.player.facing[0], 4096);
  EXPECT_EQ(door->state, DoorProp::Closed);
  tick();
  EXPECT_EQ(door->state, DoorProp::Opening);
  ticks(5);  // walking through
  EXPECT_TRUE(game.scriptGoto.active);

  ticks(10);
  putPlayer(12285 - kUnit, -3);  // 1 unit short of the target
  tick();
  EXPECT_EQ(door->state, DoorProp::Closing);
  ticks(13);
  EXPECT_EQ(completions, 0);
  tick();  // 14 ticks after the door began to close
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(game.doorProps.empty());
  ticks(100);
  EXPECT_EQ(completions, 1);
}

TEST_F(Passage, AWalkOutPlacesThePlayerInsideAndStopAbandonsIt) {
  putPlayer(50 * kUnit, 50 * kUnit);
  game.player.vel[0] = 999;
  start(DoorHandler::WalkOut, true);
  // Put 3 units inside, at rest, facing out, without collision; the
  // approach point is within 1 unit, so no walk.
  EXPECT_EQ(game.player.pos[0], 12285);
  EXPECT_EQ(game.player.pos[1], -3);
  EXPECT_EQ(game.player.vel[0], 0);
  EXPECT_EQ(game.player.facing[0], -4095);
  EXPECT_EQ(game.player.ghost, 1);
  EXPECT_FALSE(game.scriptGoto.active);
  EXPECT_EQ(handler.target[0], -12285);
  EXPECT_EQ(handler.target[1], 3);
  ticks(2);
  EXPECT_EQ(door->state, DoorProp::Opening);

  handler.stop();
  ticks(300);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(game.doorProps.size(), 1u);  // left in the list
}

}  // namespace
