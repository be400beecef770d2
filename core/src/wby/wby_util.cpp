/*
 * Provides byte-to-text views and small text helpers for the sibling-game readers. Line and field
 * splitting return views into the input, and lowering touches ASCII only. The trim steps over
 * whole UTF-8 sequences, so multi-byte white space is removed without breaking a character. UTF-8
 * validity rests on the lossy decoder from base/text.h.
 */
#include "wby/wby_util.h"

#include "base/text.h"

namespace dizoda::wby {

namespace {

bool is_white_space(char32_t c) {
  // The code points of the Unicode White_Space property; several of them take two or three bytes
  // in UTF-8.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The code point of one well-formed UTF-8 sequence.
char32_t decode(std::string_view seq) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(seq[i])); };
  switch (seq.size()) {
    case 1: return b(0);
    // Each case keeps the payload bits of the lead and continuation bytes: C3 A9 gives (0x03 << 6)
    // | 0x29 = 0xE9.
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Judged from the lead byte alone; a continuation byte passed here counts as 2.
size_t sequence_length(char lead) {
  const auto b = static_cast<uint8_t>(lead);
  if (b < 0x80) return 1;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  return 2;
}

}  // namespace

std::string_view as_text(std::span<const uint8_t> bytes) {
  // No copy: the view lives only as long as the bytes behind it.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The lossy decoder replaces exactly the malformed sequences, so the text
// comes back unchanged only when it is well formed.
bool valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

std::string_view before_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    // Empty text yields one empty field; "a,,b" yields "a", "", "b".
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const size_t n = sequence_length(text.front());
    // A sequence cut short by the end of the text stops the trim rather than being read past.
    if (n > text.size() || !is_white_space(decode(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    const std::string_view last = text.substr(start);
    // From the last byte the scan backs up to the sequence's lead: "a" followed by C2 A0 backs up
    // to C2, decodes 0xA0, removes both bytes and leaves "a"; a lead whose length does not match
    // what follows stops the trim.
    if (sequence_length(last.front()) != last.size() || !is_white_space(decode(last))) break;
    text.remove_suffix(last.size());
  }
  return text;
}

}  // namespace dizoda::wby
