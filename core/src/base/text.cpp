/*
 * Turns outside byte strings into UTF-8 without ever failing. utf8_lossy copies well-formed
 * sequences and puts U+FFFD in place of each broken one, while cp437_to_utf8 maps every byte
 * through code page 437. Both build their multi-byte output through append_utf8, and each consumes
 * every input byte.
 */
#include "base/text.h"

#include <array>
#include <cstdint>

namespace dizoda {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The upper half of code page 437; the lower half is ASCII.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A byte of the form 10xxxxxx, which may only follow a lead byte.
bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Writes cp as one to four bytes, the count chosen by its size; for example U+00E9 is below 0x800,
// so it becomes 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    size_t need = 0;
    // The allowed range of the second byte excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    // Take the longest well-formed prefix; a broken sequence becomes one
    // replacement character and decoding resumes at the offending byte.
    size_t len = 1;
    // Example: for E2 82 41, 82 is accepted as the second byte and 41 stops the loop, so E2 82
    // becomes one U+FFFD and 41 is emitted as 'A' on the next pass. Running out of input also
    // leaves len short, so a truncated tail becomes a replacement.
    while (len <= need && i + len < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i + len]);
      const bool ok = len == 1 ? (b >= lo && b <= hi) : is_continuation(b);
      if (!ok) break;
      ++len;
    }
    if (len == need + 1) {
      out.append(bytes.substr(i, len));
    } else {
      append_utf8(out, kReplacement);
    }
    i += len;
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  // The reserve is only a lower bound: each byte at or above 0x80 grows to two or three UTF-8
  // bytes.
  out.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

}  // namespace dizoda
