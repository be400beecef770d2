/*
 * Generates reproducible byte buffers from a seed with std::mt19937_64: raw 64-bit draws for
 * noise, and words picked from a fixed list for compressible text. The same n and seed give the
 * same bytes on the same host.
 */
#include "testkit/sample_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string_view>

namespace testkit {

Bytes noise_bytes(size_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  Bytes out(n);
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t v = random();
    // The last draw is cut to the bytes left; for example, n = 13 copies 8 bytes, then 5. Each
    // draw lands in host byte order.
    std::memcpy(out.data() + i, &v, std::min<size_t>(8, n - i));
  }
  return out;
}

Bytes wordy_bytes(size_t n, uint64_t seed) {
  static constexpr std::array<std::string_view, 10> kWords = {"street ", "car ",     "lantern ", "quarter ", "mission ",
                                                              "radio\n", "0x3f2a ", "ped_",     "zone ",    "garage\t"};
  std::mt19937_64 random(seed);
  Bytes out;
  out.reserve(n + 16);
  while (out.size() < n) {
    const std::string_view w = kWords[random() % kWords.size()];
    out.insert(out.end(), w.begin(), w.end());
  }
  // The last word usually runs past n, and the reserve leaves room for it. The resize cuts it so
  // the size is exactly n.
  out.resize(n);
  return out;
}

}  // namespace testkit
