// Fixed-point steps shared by the walking body's sources. Products are
// 64-bit and ">> 12" is an arithmetic shift.
#pragma once

#include <cmath>
#include <cstdint>

namespace playerfixed {

// How far a velocity (fixed units per second) carries in one tick.
inline int32_t tickMove(int64_t v) { return static_cast<int32_t>((v * 17) >> 9); }

// a + b and a - b wrapping in 32 bits: a body that falls without end (no
// collision data) keeps a defined position and speed.
inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A vector as a 4.12 unit vector, in single precision: each component
// v × 4096 / |v| rounded half away from zero. A zero vector stays zero.
inline void unitRounded(const int64_t v[3], int32_t out[3]) {
  const int64_t lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (lengthSq <= 0) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(v[i]);
    return;
  }
  const float length = std::sqrt(static_cast<float>(lengthSq));
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(std::lroundf(static_cast<float>(v[i]) * 4096.0f / length));
}

}  // namespace playerfixed
