// Skid marks: the pool of dark strips that skidding wheels leave on the
// road. The vehicle code lays point pairs per wheel each tick; marks end when
// their wheel stops laying points, stay a while, fade out and free their
// slot. In a multiplayer game the pool is shared: local marks report their
// end for the network and remote players' marks are built from the points
// that arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class VertexSink;

class Skidmarks {
 public:
  static constexpr int kLocalMarks = 16;
  static constexpr int kSharedMarks = 256;
  static constexpr int kMaxVertices = 250;  // 125 point pairs
  static constexpr std::size_t kMaxEnded = 256;
  static constexpr int8_t kFadeDelay = 120;  // -2 a step once a mark has ended
  static constexpr uint8_t kStartAlpha = 12;
  static constexpr uint8_t kRemoteKeepAlive = 120;

  struct Mark {
    uint32_t key = 0;  // local: wheel key; remote: first key; 0 = free slot
    uint32_t key2 = 0, key3 = 0;  // remote marks only
    uint32_t id = 0;        // local: mark id; remote: fourth key
    uint32_t sequence = 0;  // local: points added; remote: last sequence received
    uint8_t remote = 0;
    uint8_t reported = 0;  // its end was queued
    int8_t fadeDelay = kFadeDelay;
    uint8_t count = 0;  // vertices in use
    uint8_t active = 0;
    uint8_t keepAlive = 0;  // steps the mark stays active without a new point
    uint8_t alpha = kStartAlpha;  // 0..31
    uint8_t fading = 1;
    int32_t base[3] = {};  // the first point, world 20.12
    int32_t vertices[kMaxVertices][3] = {};  // offsets from base, 20.12 × 16
  };

  // The end of a local mark, for the multiplayer world.
  struct Ended {
    uint32_t key;
    uint32_t id;
    uint32_t endSequence;  // the mark's point count + 1
  };

  // Adds a point pair at `centre` (20.12), `halfWidth` (4.12 vector across
  // the mark) to the key's active local mark, opening a new mark with the
  // next id when the key has none. False when no slot is free, the mark
  // still waits out its keep-alive, or the pair was not stored (a duplicate,
  // too far from the mark's first point, or the mark is full). On true
  // writes the mark id and its point count (each out-parameter may be null).
  bool addPoint(uint32_t key, const int* centre, const int* halfWidth, int keepAlive, uint32_t* outId,
                uint32_t* outSequence);
  // One tick: keep-alives run down, ended marks wait, fade and are freed.
  void process();
  // Draws every mark of more than one pair as a translucent black strip.
  void render() const;
  // The geometry of render(): one triangle strip per mark.
  void emitStrips(VertexSink& sink) const;

  // Switches between the local pool of 16 marks and the shared pool of 256;
  // a change frees every mark and empties the queue of ended marks.
  void setShared(bool on);
  // Pops the oldest queued end; false when none is queued.
  bool takeEnded(Ended& out);
  // A point of a remote player's mark; false outside shared mode, for a
  // zero key, fourth key or sequence, for a point out of sequence, for a
  // point of a mark that has ended and when no slot is free.
  bool addRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4, uint32_t sequence, const int* centre,
                 const int* halfWidth, int keepAlive);
  // Ends a remote player's active mark when `sequence` is exactly one past
  // its last one; false otherwise.
  bool endRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4, uint32_t sequence);

  int poolSize() const { return shared ? kSharedMarks : kLocalMarks; }

  std::array<Mark, kSharedMarks> marks;
  std::deque<Ended> ended;
  bool shared = false;
  uint32_t nextId = 0;  // the last mark id given out

 private:
  void extend(Mark& mark, const int* centre, const int* halfWidth, int keepAlive);
  void recordEnd(Mark& mark);
  Mark* findRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4);
  uint32_t takeId();
};

Skidmarks& TheSkidmarks();
