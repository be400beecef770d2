// How the sound code's integer levels reach the mixer, and its trace switch.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace soundlevels {

inline constexpr int kMaxLevel = 127;

// Volume 0..127 as the mixer's gain (1.0 full).
inline float volumeOf(int v) { return static_cast<float>(v) / kMaxLevel; }
// Pan 0..127 as the mixer's pan (-1 left .. +1 right).
inline float panOf(int p) { return static_cast<float>(p) / kMaxLevel * 2.0f - 1.0f; }
inline int level(int v) { return std::clamp(v, 0, kMaxLevel); }

// ZOQ_SNDDBG set to any value prints the sound traces on standard output.
inline bool tracing() { return std::getenv("ZOQ_SNDDBG") != nullptr; }

}  // namespace soundlevels
