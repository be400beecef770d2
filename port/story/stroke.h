// Touch strokes: a drag of the finger (or the mouse) across a 2D screen
// space turned into changes of bounded values. A region decides which points
// belong to the gesture and how far a movement advanced it; up to three
// variables receive each advance and apply it to the values they drive.
// Everything is in 32-bit floats, in the caller's screen space (y down).
#pragma once

#include <vector>

struct StrokeVec {
  float x = 0.0f;
  float y = 0.0f;
};

// A value that a variable drives, owned by the caller.
struct StrokeValue {
  float value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
};

class StrokeVariable {
 public:
  explicit StrokeVariable(StrokeValue* record = nullptr) : record(record) {}
  virtual ~StrokeVariable() = default;

  virtual void considerTouchState(int state);
  virtual float modifyChange(float change);
  // Applies the change to the record, clamped to its bounds.
  virtual void addChange(float change);
  virtual void update();

  StrokeValue* record = nullptr;  // may be null: changes are then computed but not applied
};

// Passes only the changes of one sign: mode 0 only > 0, 1 ≥ 0, 2 only < 0,
// 3 ≤ 0; any other mode passes everything. A change that does not pass is 0.
class StrokeOneWay : public StrokeVariable {
 public:
  explicit StrokeOneWay(StrokeValue* record = nullptr, int mode = 0) : StrokeVariable(record), mode(mode) {}
  float modifyChange(float change) override;

  int mode = 0;
};

// Keeps moving after the finger lets go: while coasting (released or
// outside the region) update() applies the last change again and decays it.
class StrokeMomentum : public StrokeVariable {
 public:
  // The coasting mode for each touch state (released, inside, outside).
  static constexpr int kModes[3] = {1, 0, 1};

  explicit StrokeMomentum(StrokeValue* record = nullptr, float decay = 0.0f) : StrokeVariable(record), decay(decay) {}
  void considerTouchState(int state) override;
  void addChange(float change) override;
  void update() override;

  float decay = 0.0f;
  float velocity = 0.0f;  // the last change
  int coasting = 0;
};

class StrokeRegion {
 public:
  enum State { Idle = 0, Stroking = 1, Rejected = 2 };
  enum Touch { Released = 0, Inside = 1, Outside = 2 };
  // The touch state before the variables were told any.
  static constexpr int kUntold = -1;

  virtual ~StrokeRegion() = default;

  virtual bool isValidInput(const StrokeVec& point) const;
  virtual float computeDelta(const StrokeVec& now, const StrokeVec& last) const = 0;

  // One sample: the minigames pass the touch flag as `down` and its
  // negation as `up`, every tick.
  void update(bool down, bool up, float x, float y);
  void broadcastTouchState(int state);
  void broadcastDelta(float delta);
  // Idle, with the variables not told any touch state yet.
  void reset();

  int state = Idle;
  int touch = kUntold;
  StrokeVec last;
  StrokeVariable* variables[3] = {};

 private:
  // Tells the variables a touch state unless it is the present one.
  void tell(int touchState);
};

// A band around a segment, longer than it at both ends; movement counts
// along the segment.
class StrokeFatLine : public StrokeRegion {
 public:
  void initialise(const StrokeVec& a, const StrokeVec& b, float halfWidth, float before, float after);
  // The point at distance t along the segment, t clamped to 0..length.
  StrokeVec position(float t) const;

  bool isValidInput(const StrokeVec& point) const override;
  float computeDelta(const StrokeVec& now, const StrokeVec& last) const override;

  std::vector<StrokeVec> polygon;
  StrokeVec direction;
  StrokeVec origin;
  float length = 0.0f;
};

// A ring around a centre; movement counts as the angle turned around it,
// positive clockwise on screen.
class StrokeWinding : public StrokeRegion {
 public:
  bool isValidInput(const StrokeVec& point) const override;
  float computeDelta(const StrokeVec& now, const StrokeVec& last) const override;

  float centreX = 0.0f;
  float centreY = 0.0f;
  float inner = 0.0f;
  float outer = 0.0f;
};
