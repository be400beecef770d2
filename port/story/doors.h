// Scripted door passages: `DoorHandler` walks the player through a door
// (walk up, turn, open, walk through, close) and then calls its completion
// function; `DoorProp` is the animated door overlay the passage shows, kept
// in Game's door list and drawn in the particle pass by a
// `PropEffectRenderable`. Positions are 20.12 world units; game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "effects/particles.h"

class Game;

class DoorProp {
 public:
  enum State : uint8_t { Closed, Opening, HeldOpen, Closing, Done };
  static constexpr uint8_t kRest = 100;    // the phase of a door at rest
  static constexpr uint8_t kFrozen = 255;  // a phase that never moves
  static constexpr int kGapSprite = 20;    // the dark doorway
  static constexpr int kShadeSprite = 11;  // its centre texel shades the floor

  // A closed door at `pos` facing (sin h, cos h) for the heading h in
  // degrees, `width` by `height` (20.12), registered with the particle
  // registry; with `open` it starts opening and closes again by itself.
  static std::shared_ptr<DoorProp> create(const int* pos, int headingDegrees, int width, int height, uint8_t hold,
                                          bool open);
  // A door swinging the other way reverses first.
  void open(bool autoClose);
  void close(bool autoClose);
  // One tick of the swing.
  void process();
  // The doorway in the particle pass; nothing while closed or without the
  // two effect sprites.
  void render() const;
  // The doorway's two strips in opaque black: the gap up to the door's
  // edge with the gap sprite, then the shade on the floor with the centre
  // texel of the shade sprite.
  void emitGap(VertexSink& sink, const EffectSheet& gap) const;
  void emitShade(VertexSink& sink, const EffectSheet& shade) const;
  // A point of the door's frame (x across, y along the facing) in the world.
  void offsetInWorld(const int* local, int* out) const;
  // How far a phase has the door open (4.12): 0 at rest and at the end of a
  // swing, above 4096 while fully open (drawn as 4096).
  static int32_t openness(int phase);

  int32_t position[3] = {};
  int16_t rotation[6] = {4096, 0, 0, 0, 4096, 0};  // {c, -s, 0, s, c, 0}
  uint16_t halfWidth = 0;
  uint16_t halfHeight = 0;
  uint8_t hold = 0;  // how many more times the door stops fully open
  uint8_t step = 1;  // phase units per tick
  uint8_t state = Closed;
  uint8_t autoClose = 0;
  uint8_t phase = kRest;

 private:
  // The doorway's corners on the ground (20.12): the two edges and where
  // the opening door has got to, and the raised height of the shade.
  struct Edges {
    int64_t p0[2], p1[2], gap[2];
    float height, raised;
  };
  bool edges(Edges& out) const;
};

// The particle-pass renderable of one door. It holds the door weakly and
// finishes itself once the door has gone, so the registry drops it.
class PropEffectRenderable : public Emitter {
 public:
  explicit PropEffectRenderable(const std::shared_ptr<DoorProp>& door);
  void process(unsigned clock) override;
  void render(const WorldCamera& camera) const override;

  std::weak_ptr<DoorProp> door;
};

class DoorHandler {
 public:
  enum Action { WalkIn = 0, WalkOut = 1 };
  using Step = void (DoorHandler::*)(Game&);

  // Starts a passage through a new door at `doorPos`; `done` is called once
  // at its end. With `place`, a walk-out starts with the player put inside
  // the door.
  void start(Game& game, const int* doorPos, int headingDegrees, Action action, std::function<void()> done,
             bool place);
  // The near step when the player has come near its point, then the timed
  // step.
  void tick(Game& game);
  // Abandons the passage: no completion, the door stays in the list.
  void stop();
  void whenNear(const int* point, int radius, Step step);
  // Turns the player to face a point.
  void turnTo(Game& game, const int* point);

  // The steps of a passage.
  void doTurn(Game& game);
  void finishTurn(Game& game);
  void openDoor(Game& game);
  void finishWalking(Game& game);
  void closeDoor(Game& game);
  void finishClose(Game& game);
  void finished(Game& game);

  // The door lives in Game's door list; the handler only refers to it.
  std::weak_ptr<DoorProp> door;
  int32_t target[3] = {};
  std::function<void()> done;
  int32_t wait = 0;
  Step next = nullptr;
  int32_t nearPoint[2] = {};
  int32_t nearRadius = 0;
  Step nearStep = nullptr;

 private:
  // Runs `step` on the ticks-th following tick.
  void after(int ticks, Step step);
};
