// Trails: short textured ribbons behind moving particles (the smoke streaks
// of explosion debris). Each of the twelve trails belongs to one emitter,
// which feeds it points while its particle flies and releases it when the
// particle ends. The particle registry steps them after the emitters and
// draws them before any emitter.
#pragma once

#include <cstdint>

class Emitter;
class VertexSink;
struct EffectSheet;

class Trails {
 public:
  static constexpr int kTrails = 12;
  static constexpr int kPoints = 12;
  static constexpr int kSprite = 20;  // the effect sprite of every ribbon

  struct Trail {
    int32_t origin[3];             // world position >> 3 (steps of 1/512 unit)
    int32_t points[kPoints][3];    // offsets from origin in the same steps, a ring
    int16_t angle;                 // direction of the ribbon's width, 65536 a turn
    int16_t width;                 // half width, world 4.12
    uint16_t colour;               // 15-bit, red in bits 0-4
    uint8_t tail;                  // oldest kept point
    uint8_t head;                  // next point to write
    uint8_t alpha;                 // runs down after stop(); not drawn
    uint8_t stopped;               // takes no more points
    uint8_t initFlag;              // stored by init, not read
    uint8_t initValue;             // stored by init, not read
    uint8_t taper;                 // each older point half as wide
    uint8_t falling;               // older points sink and spread
    uint8_t drawCount;             // at most this many points are drawn
    uint8_t additive;
  };

  // The first free trail, now owned by `owner`; -1 when all are taken.
  int getFree(const Emitter* owner);
  // Sets a trail up at a world origin with its width across `dir` (4.12).
  void init(int index, const int* origin, const int* dir, uint16_t colour, int width, bool initFlag, bool taper,
            bool falling, int initValue, int drawCount, bool additive);
  // Appends a world point (20.12), dropping the oldest one of a full ring.
  void addPoint(int index, const int* pos);
  // Frees the trail and drops its points.
  void release(int index);
  void clear(int index);
  void stop(int index);
  // Frees every trail of an emitter that is going away.
  void forget(const Emitter* owner);
  void reset();

  // Once per tick: falling trails sink, stopped ones run their alpha down.
  void process();
  // Once per frame, inside the particle pass.
  void render();
  // One trail around its owner's current origin.
  void renderTrail(Trail& trail, const int* ownerOrigin);

  // Whether the ring holds enough points for a ribbon (three or more).
  static bool showsSomething(const Trail& trail);
  // Moves the trail's origin to ownerOrigin >> 3, keeping every kept
  // point's world position.
  static void rebase(Trail& trail, const int* ownerOrigin);
  // The ribbon as one triangle strip, newest point first.
  static void strip(const Trail& trail, const int* ownerOrigin, const EffectSheet& sheet, VertexSink& sink);

  Trail trails[kTrails] = {};
  const Emitter* owners[kTrails] = {};
  static int fallingEpsilon;
};

Trails* TheTrails();
