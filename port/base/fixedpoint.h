// Fixed-point helpers of the simulation. Positions are 20.12 (4096 = one
// unit), directions 4.12, angles 16-bit (65536 = one turn). Products are
// formed in 64 bits and ">> n" is an arithmetic shift (rounding toward minus
// infinity). Each rounding variant has its own name and they are never
// merged, even where two look alike: the simulation depends on every one of
// them bit for bit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fixedpoint {

using Vec3 = std::array<int32_t, 3>;

// ---- Wrapping and limits ----------------------------------------------------

// a + b and a − b wrapping in 32 bits, as the game forms positions and
// differences: a body that falls without end keeps a defined position.
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// A 64-bit value cut to 32 bits (two's complement wrap).
inline int32_t cut32(int64_t v) { return int32_t(v); }

// A 64-bit value held at the 32-bit range instead of wrapping.
inline int32_t saturate32(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// v << s on the unsigned value, so that a shift past bit 63 wraps instead
// of being undefined.
inline int64_t shl64(int64_t v, int s) { return int64_t(uint64_t(v) << s); }

// a × b in 64 bits, wrapping instead of undefined when it overflows.
inline int64_t mulWrap(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// v limited to [−limit, limit].
inline int32_t clampStep(int32_t v, int32_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// v limited to [lo, hi], defined even for an empty range (sizes that come
// from files may be negative).
inline int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A 64-bit value with its low 12 bits cleared (the fraction of a squared
// 20.12 length dropped).
inline int64_t clearLow12(int64_t v) { return v & ~int64_t(0xFFF); }

// ---- Products -----------------------------------------------------------------

// (a × b) >> 12 in 64 bits, and the same kept as 32 bits.
inline int64_t mulShift12(int64_t a, int64_t b) { return (a * b) >> 12; }
inline int32_t mul12(int64_t a, int64_t b) { return int32_t((a * b) >> 12); }

// v / 2 rounded toward zero: a halved component keeps its size whatever its
// sign (an arithmetic v >> 1 would round -4095 to -2048).
inline int32_t halfTowardZero(int32_t v) { return v / 2; }

// How far a velocity (fixed units per second) carries in one tick.
inline int32_t tickMove(int64_t v) { return int32_t((v * 17) >> 9); }

// v × 2^32 / L >> 20 (that is v × 4096 / L, truncated, then floored): the
// division of a 20.12 value by a length, formed wider so that no 64-bit
// overflow can occur. L != 0.
inline int64_t divScaled(int64_t v, int64_t L) {
  const __int128 q = (__int128(v) << 32) / L;
  return int64_t(q >> 20);
}

// A reciprocal as a 4.12-scaled factor: 2^24 / d, formed as (2^44 / d) >> 20
// with a truncating 64-bit division. d != 0.
inline int64_t reciprocal24(int64_t d) { return ((int64_t(1) << 44) / d) >> 20; }

// dx² + dy² + dz², exact for any 32-bit components (the sum of three
// squares can pass 2^63), and s², exact for any 64-bit s.
inline __int128 sumSquares(int32_t dx, int32_t dy, int32_t dz = 0) {
  return __int128(int64_t(dx) * dx) + int64_t(dy) * dy + int64_t(dz) * dz;
}
inline __int128 square(int64_t s) { return __int128(s) * s; }

// ---- Vectors ------------------------------------------------------------------

// Componentwise a − b and a + b, wrapping in 32 bits.
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {sub32(a[0], b[0]), sub32(a[1], b[1]), sub32(a[2], b[2])}; }
inline Vec3 add(const Vec3& a, const Vec3& b) { return {add32(a[0], b[0]), add32(a[1], b[1]), add32(a[2], b[2])}; }

// a · b, exact, and as a 64-bit sum (wrapping past the 64-bit range).
inline __int128 dotWide(const Vec3& a, const Vec3& b) {
  return __int128(int64_t(a[0]) * b[0]) + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}
inline int64_t dot(const Vec3& a, const Vec3& b) { return int64_t(dotWide(a, b)); }

// a · b of two 3-vectors given as pointers, in 64 bits.
template <typename A, typename B>
inline int64_t dot64(const A* a, const B* b) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

// (a · b) >> 12, cut to 32 bits.
inline int32_t dotShift12(const Vec3& a, const Vec3& b) { return cut32(dot(a, b) >> 12); }

// (v × s) >> 12 per component, cut to 32 bits.
inline Vec3 scaleShift12(const Vec3& v, int64_t s) {
  return {cut32(mulShift12(v[0], s)), cut32(mulShift12(v[1], s)), cut32(mulShift12(v[2], s))};
}

// a × b with each component's difference of products formed in 64 bits,
// then >> 12: kept as 64 bits (cross12) or cut to 32 (crossShift12).
inline void cross12(const int32_t* a, const int32_t* b, int64_t* out) {
  out[0] = (int64_t(a[1]) * b[2] - int64_t(a[2]) * b[1]) >> 12;
  out[1] = (int64_t(a[2]) * b[0] - int64_t(a[0]) * b[2]) >> 12;
  out[2] = (int64_t(a[0]) * b[1] - int64_t(a[1]) * b[0]) >> 12;
}
inline Vec3 crossShift12(const Vec3& a, const Vec3& b) {
  int64_t wide[3];
  cross12(a.data(), b.data(), wide);
  return {cut32(wide[0]), cut32(wide[1]), cut32(wide[2])};
}

// a × b with each of the six products >> 12 before the difference.
inline void crossTerms12(const int32_t* a, const int32_t* b, int32_t* out) {
  out[0] = mul12(a[1], b[2]) - mul12(a[2], b[1]);
  out[1] = mul12(a[2], b[0]) - mul12(a[0], b[2]);
  out[2] = mul12(a[0], b[1]) - mul12(a[1], b[0]);
}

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

// ---- Square roots -------------------------------------------------------------

// ⌊√n⌋, exact over the whole 64-bit range; 0 for n <= 0.
inline int64_t isqrt64(int64_t n) {
  if (n <= 0) return 0;
  constexpr int64_t kLargest = 3037000499;  // ⌊√(2^63 − 1)⌋
  int64_t r = int64_t(std::sqrt(double(n)));
  while (r > 0 && (r > kLargest || r * r > n)) --r;
  while (r < kLargest && (r + 1) * (r + 1) <= n) ++r;
  return r;
}

// ⌊√n⌋ of an unsigned 64-bit n (sums of three squared 32-bit components
// need the full range).
inline uint64_t isqrtU64(uint64_t n) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (r > 0 && static_cast<unsigned __int128>(r) * r > n) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= n) ++r;
  return r;
}

// trunc(√x) in double precision (not corrected to the exact root); 0 when x
// is not positive.
inline int64_t sqrtTrunc(int64_t x) { return x <= 0 ? 0 : int64_t(std::sqrt(double(x))); }
inline int64_t sqrtTruncWide(__int128 x) { return x <= 0 ? 0 : int64_t(std::sqrt(double(x))); }

// ---- Angles -------------------------------------------------------------------

// A 16-bit angle in radians, in single precision.
inline float angleToRadiansF(int32_t angle) { return float(angle) * (6.28318530717958647692f / 65536.0f); }

// trunc(sin(angle) × 4096), single precision.
inline int32_t sinTrunc4096F(int32_t angle) { return int32_t(4096.0f * std::sin(angleToRadiansF(angle))); }

// ⌊sin(angle) × 4096⌋, single precision.
inline int32_t sinFloor4096F(int32_t angle) { return int32_t(std::floor(std::sin(angleToRadiansF(angle)) * 4096.0f)); }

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

// lround(4096 × sin(a × π / 65536)) and the cosine, in double precision: the
// half-angle terms of a quaternion turning by the 16-bit angle a.
inline int32_t halfAngleSin(int32_t a) { return int32_t(std::lround(4096.0 * std::sin(double(a) * M_PI / 65536.0))); }
inline int32_t halfAngleCos(int32_t a) { return int32_t(std::lround(4096.0 * std::cos(double(a) * M_PI / 65536.0))); }

// The signed 16-bit difference a − b, wrapped to half a turn either way.
inline int16_t angleDelta(int32_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) - uint32_t(b))); }

// A 16-bit angle in degrees as the renderer takes it: angle × 360 / 65536.
inline float angleToDegreesF(int32_t angle) { return float(angle) * 360.0f / 65536.0f; }

// trunc(atan2f(dx, dy) × 10430): the 16-bit heading of a direction, single
// precision, the product truncated.
inline int16_t headingTruncF(float dx, float dy) { return int16_t(int32_t(::atan2f(dx, dy) * 10430.0f)); }

// ---- Unit vectors ---------------------------------------------------------------
// Six normalisations to length 4096 that differ in where they round; each
// is the one its caller's arithmetic names.

// Planar, in integers: k = ⌊2^56 / s⌋ × ⌊√(4s)⌋ with s = x² + y², each
// component (v × k + 2^44) >> 45. A zero vector (or one too long for the
// scale) stays zero.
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

// Spatial, single precision: v × (1 / √Σv²) × 4096, lround (half away from
// zero). A zero vector stays zero.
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

// Spatial, single precision: s = v × (1 / √Σv²) × 4096 with Σv² summed in
// 64 bits, then s ± 0.5 truncated (the half added in single precision, which
// can carry where lround would not). A zero vector stays zero.
template <typename T>
inline void unitAddHalf4096F(const T* v, int32_t* out) {
  const int64_t sum = int64_t(v[0]) * v[0] + int64_t(v[1]) * v[1] + int64_t(v[2]) * v[2];
  if (sum == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const float inv = 1.0f / std::sqrt(float(sum));
  for (int i = 0; i < 3; ++i) {
    const float s = float(v[i]) * inv * 4096.0f;
    out[i] = int32_t(s + (s < 0 ? -0.5f : 0.5f));
  }
}

// As unitAddHalf4096F with Σv² summed in double precision; a vector with
// Σv² <= 0 is left unchanged.
inline Vec3 unitAddHalfDoubleSum4096F(const Vec3& v) {
  const double len2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
  if (len2 <= 0) return v;
  const float g = 1.0f / std::sqrt(float(len2));
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    const float s = float(v[i]) * g;
    out[i] = int32_t(std::trunc(4096.0f * s + (s < 0 ? -0.5f : 0.5f)));
  }
  return out;
}

// Spatial, single precision, divided rather than multiplied by a reciprocal:
// lroundf(v × 4096 / √Σv²) with Σv² summed in 64 bits. A vector with
// Σv² <= 0 is copied unchanged.
inline void unitDivRound4096F(const int64_t v[3], int32_t out[3]) {
  const int64_t lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (lengthSq <= 0) {
    for (int i = 0; i < 3; ++i) out[i] = int32_t(v[i]);
    return;
  }
  const float length = std::sqrt(float(lengthSq));
  for (int i = 0; i < 3; ++i) out[i] = int32_t(std::lroundf(float(v[i]) * 4096.0f / length));
}

// As unitDivRound4096F with Σv² summed in double precision. A vector whose
// Σv² is not positive is returned as it is.
template <class T>
inline Vec3 unitDivRoundDoubleSum4096F(const std::array<T, 3>& v) {
  const double len2 = double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]);
  if (!(len2 > 0)) return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2])};
  const float len = std::sqrt(float(len2));
  Vec3 out;
  for (int i = 0; i < 3; ++i) out[i] = int32_t(std::round(float(v[i]) * 4096.0f / len));
  return out;
}

}  // namespace fixedpoint
