// A vertex sink that keeps what effect drawing sends it, for checking quad
// lists and strips without a GL context.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "effects/particles.h"

struct RecordedVertex {
  float x, y, z, s, t;
  std::array<uint8_t, 4> rgba;  // the colour current when it was sent
};

struct RecordedPrimitive {
  VertexSink::Primitive primitive;
  std::vector<RecordedVertex> vertices;
};

class VertexRecording final : public VertexSink {
 public:
  void begin(Primitive primitive) override { primitives.push_back({primitive, {}}); }
  void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { current_ = {r, g, b, a}; }
  void vertex(float x, float y, float z, float s, float t) override {
    primitives.back().vertices.push_back({x, y, z, s, t, current_});
  }
  void end() override {}

  std::vector<RecordedPrimitive> primitives;

 private:
  std::array<uint8_t, 4> current_ = {255, 255, 255, 255};
};
