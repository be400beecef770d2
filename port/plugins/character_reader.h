// Bounded reading of the character files: byte ranges of one buffer with
// 64-bit offsets, the 12-byte model chunk and the 8-byte bank section, and
// the one exception type of the character loader, which carries the fixed
// text of the failed check.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/le.h"

namespace character {

inline constexpr char kTruncated[] = "truncated character resource";
inline constexpr char kNonFinite[] = "non-finite character value";

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const char* text) { throw Error(text); }

// [begin, end) of the buffer; every read is checked against it.
struct View {
  std::span<const uint8_t> buffer;
  uint64_t begin = 0;
  uint64_t end = 0;

  bool holds(uint64_t at, uint64_t size) const { return at >= begin && at <= end && size <= end - at; }
  void need(uint64_t at, uint64_t size) const {
    if (!holds(at, size)) fail(kTruncated);
  }
  View sub(uint64_t from, uint64_t to) const {
    need(from, to - from);
    return View{buffer, from, to};
  }
  uint8_t u8(uint64_t at) const {
    need(at, 1);
    return buffer[at];
  }
  uint16_t u16(uint64_t at) const {
    need(at, 2);
    return le16(&buffer[at]);
  }
  uint32_t u32(uint64_t at) const {
    need(at, 4);
    return le32(&buffer[at]);
  }
  int32_t i32(uint64_t at) const { return int32_t(u32(at)); }
  float f32(uint64_t at) const { return std::bit_cast<float>(u32(at)); }
  // A float that must be finite.
  float finite(uint64_t at) const {
    const float v = f32(at);
    if (!std::isfinite(v)) fail(kNonFinite);
    return v;
  }
};

inline View whole(std::span<const uint8_t> bytes) { return View{bytes, 0, bytes.size()}; }

// A model chunk: header {type, payload size, version} and its payload.
struct Chunk {
  uint32_t type = 0;
  View payload;
  uint64_t next = 0;  // the byte after the payload
};

inline Chunk chunk(const View& view, uint64_t at) {
  view.need(at, 12);
  const uint64_t size = view.u32(at + 4);
  const View payload = view.sub(at + 12, at + 12 + size);
  return Chunk{view.u32(at), payload, payload.end};
}

// A bank section: four characters, payload size, payload padded to 4 bytes.
struct Section {
  uint32_t tag = 0;
  View payload;
  uint64_t next = 0;
};

inline Section ifp(const View& view, uint64_t at) {
  view.need(at, 8);
  const uint64_t size = view.u32(at + 4);
  view.need(at + 8, (size + 3) & ~uint64_t(3));
  return Section{view.u32(at), View{view.buffer, at + 8, at + 8 + size}, at + 8 + ((size + 3) & ~uint64_t(3))};
}

// Four characters as the little-endian u32 the files hold.
constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace character
