// Fixed-point helpers of the simulation. Positions are 20.12 (4096 = one
// unit), directions 4.12, angles 16-bit (65536 = one turn). Each rounding
// variant has its own name and they are never merged, even where two look
// alike: the simulation depends on every one of them bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace fixedpoint {

// A 16-bit angle in radians, in single precision.
inline float angleToRadiansF(int32_t angle) { return float(angle) * (6.28318530717958647692f / 65536.0f); }

// trunc(sin(angle) × 4096), single precision.
inline int32_t sinTrunc4096F(int32_t angle) { return int32_t(4096.0f * std::sin(angleToRadiansF(angle))); }

// trunc(sin(angle + 0x4000) × 4096): the cosine formed as the sine a quarter
// turn on, single precision.
inline int32_t cosTrunc4096F(int32_t angle) { return sinTrunc4096F(angle + 0x4000); }

// trunc(sin(a) × cos(b) × 4096) and trunc(cos(a) × cos(b) × 4096): the
// horizontal part of the direction of yaw a and pitch b, single precision,
// truncated once after the product.
inline int32_t sinCosTrunc4096F(int32_t a, int32_t b) {
  return int32_t(std::sin(angleToRadiansF(a)) * std::cos(angleToRadiansF(b)) * 4096.0f);
}
inline int32_t cosCosTrunc4096F(int32_t a, int32_t b) {
  return int32_t(std::cos(angleToRadiansF(a)) * std::cos(angleToRadiansF(b)) * 4096.0f);
}

// The signed 16-bit difference a − b, wrapped to half a turn either way.
inline int16_t angleDelta(int32_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) - uint32_t(b))); }

// A 16-bit angle in degrees as the renderer takes it: angle × 360 / 65536.
inline float angleToDegreesF(int32_t angle) { return float(angle) * 360.0f / 65536.0f; }

// The integer square root of n >= 0.
inline int64_t isqrt64(int64_t n) {
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// The integer square root of an unsigned 64-bit n (sums of three squared
// 32-bit components need the full range).
inline uint64_t isqrtU64(uint64_t n) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (r > 0 && static_cast<unsigned __int128>(r) * r > n) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= n) ++r;
  return r;
}

// v limited to [−limit, limit].
inline int32_t clampStep(int32_t v, int32_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// Squared distances between 20.12 points, in 64 bits: over three axes and
// over the ground plane (x, y).
inline int64_t distanceSquared(const int32_t* a, const int32_t* b) {
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t d = int64_t{a[i]} - b[i];
    sum += d * d;
  }
  return sum;
}
inline int64_t planDistanceSquared(const int32_t* a, const int32_t* b) {
  const int64_t dx = int64_t{a[0]} - b[0], dy = int64_t{a[1]} - b[1];
  return dx * dx + dy * dy;
}

}  // namespace fixedpoint

namespace fixedpoint {

// A planar vector scaled to length 4096: k = ⌊2^56 / s⌋ × ⌊√(4s)⌋ with
// s = x² + y², each component (v × k + 2^44) >> 45. A zero vector (or one
// too long for the scale) stays zero.
inline void planarUnit4096(int64_t x, int64_t y, int32_t out[2]) {
  const int64_t s = x * x + y * y;
  if (s <= 0) {
    out[0] = out[1] = 0;
    return;
  }
  const int64_t k = ((int64_t{1} << 56) / s) * isqrt64(4 * s);
  out[0] = int32_t((x * k + (int64_t{1} << 44)) >> 45);
  out[1] = int32_t((y * k + (int64_t{1} << 44)) >> 45);
}

// The same in place.
inline void planUnit4096(int32_t& x, int32_t& y) {
  int32_t out[2];
  planarUnit4096(x, y, out);
  x = out[0];
  y = out[1];
}

// A 3D vector scaled to length 4096 in single precision, each component
// rounded half away from zero. A zero vector stays zero.
inline void spatialUnit4096F(int64_t x, int64_t y, int64_t z, int32_t out[3]) {
  const float s = float(x * x + y * y + z * z);
  if (s <= 0.0f) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const float inv = 1.0f / std::sqrt(s);
  out[0] = int32_t(std::lround(float(x) * inv * 4096.0f));
  out[1] = int32_t(std::lround(float(y) * inv * 4096.0f));
  out[2] = int32_t(std::lround(float(z) * inv * 4096.0f));
}

}  // namespace fixedpoint
