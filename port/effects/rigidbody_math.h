// Fixed-point helpers of the loose-prop rigid body. Each rounding variant
// has its own name; they are never merged with look-alikes elsewhere, since
// the body's motion depends on every one of them bit for bit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rigidbody_math {

using Vec3 = std::array<int32_t, 3>;

// (a × b) >> 12 in 64 bits, arithmetic shift.
inline int64_t mulShift12(int64_t a, int64_t b) { return (a * b) >> 12; }

// A 64-bit value cut to 32 bits (two's complement wrap).
inline int32_t cut32(int64_t v) { return int32_t(v); }

// A 64-bit value held at the 32-bit range instead of wrapping.
inline int32_t saturate32(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return int32_t(v < lo ? lo : v > hi ? hi : v);
}

inline Vec3 sub(const Vec3& a, const Vec3& b) {
  return {cut32(int64_t(a[0]) - b[0]), cut32(int64_t(a[1]) - b[1]), cut32(int64_t(a[2]) - b[2])};
}
inline Vec3 add(const Vec3& a, const Vec3& b) {
  return {cut32(int64_t(a[0]) + b[0]), cut32(int64_t(a[1]) + b[1]), cut32(int64_t(a[2]) + b[2])};
}

// 64-bit dot product; exact for any 32-bit components.
inline __int128 dotWide(const Vec3& a, const Vec3& b) {
  return __int128(int64_t(a[0]) * b[0]) + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}
// The dot product as the body forms it: a 64-bit sum.
inline int64_t dot(const Vec3& a, const Vec3& b) { return int64_t(dotWide(a, b)); }

// (a · b) >> 12, cut to 32 bits.
inline int32_t dotShift12(const Vec3& a, const Vec3& b) { return cut32(dot(a, b) >> 12); }

// ((a × b) >> 12) per component, each a 64-bit difference of products.
inline Vec3 crossShift12(const Vec3& a, const Vec3& b) {
  return {cut32((int64_t(a[1]) * b[2] - int64_t(a[2]) * b[1]) >> 12),
          cut32((int64_t(a[2]) * b[0] - int64_t(a[0]) * b[2]) >> 12),
          cut32((int64_t(a[0]) * b[1] - int64_t(a[1]) * b[0]) >> 12)};
}

// (v × s) >> 12 per component.
inline Vec3 scaleShift12(const Vec3& v, int64_t s) {
  return {cut32(mulShift12(v[0], s)), cut32(mulShift12(v[1], s)), cut32(mulShift12(v[2], s))};
}

// trunc(√x) in double precision; 0 when x is not positive.
inline int64_t sqrtTrunc(int64_t x) { return x <= 0 ? 0 : int64_t(std::sqrt(double(x))); }
inline int64_t sqrtTruncWide(__int128 x) { return x <= 0 ? 0 : int64_t(std::sqrt(double(x))); }

// A spatial vector normalised to 4096 in single precision: each component
// × 4096 / |v|, rounded half away from zero. A zero vector stays as it is.
template <class T>
inline Vec3 unitSingle(const std::array<T, 3>& v) {
  const double len2 = double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]);
  if (!(len2 > 0)) return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2])};
  const float len = std::sqrt(float(len2));
  Vec3 out;
  for (int i = 0; i < 3; ++i) out[i] = int32_t(std::round(float(v[i]) * 4096.0f / len));
  return out;
}

// lround(4096 × sin(a × π / 65536)) and the cosine, in double precision: the
// half-angle terms of a quaternion turning by the 16-bit angle a.
inline int32_t halfAngleSin(int32_t a) { return int32_t(std::lround(4096.0 * std::sin(double(a) * M_PI / 65536.0))); }
inline int32_t halfAngleCos(int32_t a) { return int32_t(std::lround(4096.0 * std::cos(double(a) * M_PI / 65536.0))); }

// floor(2^44 / d) >> 20 (that is floor(2^24 / d)) for d > 0.
inline int32_t reciprocal24(int64_t d) { return cut32(((int64_t(1) << 44) / d) >> 20); }

}  // namespace rigidbody_math
