// Fixed-point steps of the vehicle code. Products are formed in 64 bits and
// shifted arithmetically; a left shift that may pass bit 63 is done on the
// unsigned value so that it wraps instead of being undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace vehiclefixed {

inline int64_t shl64(int64_t v, int s) { return int64_t(uint64_t(v) << s); }

// (a × b) >> 12, kept as 32 bits.
inline int32_t mul12(int64_t a, int64_t b) { return int32_t((a * b) >> 12); }

// a × b: each component (a·b − c·d) in 64 bits, then >> 12.
inline void cross12(const int32_t* a, const int32_t* b, int64_t* out) {
  out[0] = (int64_t(a[1]) * b[2] - int64_t(a[2]) * b[1]) >> 12;
  out[1] = (int64_t(a[2]) * b[0] - int64_t(a[0]) * b[2]) >> 12;
  out[2] = (int64_t(a[0]) * b[1] - int64_t(a[1]) * b[0]) >> 12;
}

// a × b with each of the six products >> 12 before the difference.
inline void crossTerms12(const int32_t* a, const int32_t* b, int32_t* out) {
  out[0] = mul12(a[1], b[2]) - mul12(a[2], b[1]);
  out[1] = mul12(a[2], b[0]) - mul12(a[0], b[2]);
  out[2] = mul12(a[0], b[1]) - mul12(a[1], b[0]);
}

// floor(sqrt(v)) for v >= 0, exact over the whole 64-bit range (0 for v <= 0).
inline int64_t isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = int64_t(std::sqrt(double(v)));
  while (r > 0 && (r > 3037000499 || r * r > v)) --r;
  while (r < 3037000499 && (r + 1) * (r + 1) <= v) ++r;
  return r;
}

// a · b of two 3-vectors in 64 bits.
template <typename A, typename B>
inline int64_t dot64(const A* a, const B* b) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

// a × b in 64 bits, wrapping instead of undefined when it overflows.
inline int64_t mulWrap(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// v / 2 rounded toward zero: a halved component keeps its size whatever its
// sign (an arithmetic v >> 1 would round -4095 to -2048).
inline int32_t halfTowardZero(int32_t v) { return v / 2; }

// 32-bit wrapping add and subtract.
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The 4.12 unit vector of an integer vector: each component c becomes
// c × (1 / sqrtf(Σc²)) × 4096 rounded half away from zero, in single
// precision; a zero vector stays zero.
template <typename T>
inline void unit12(const T* v, int32_t* out) {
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

}  // namespace vehiclefixed
