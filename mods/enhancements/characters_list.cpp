/*
 * Splits a byte buffer into lines and keeps each line whose text before and after the first comma
 * are both short names of lowercase letters, digits, '_' or '-'. Each kept pair is copied
 * NUL-terminated into the caller's array, in line order.
 */
#include "characters_list.h"

#include <string.h>

namespace {

bool name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Copies [from, to) into out when it is a plain name.
bool take_name(const char* from, const char* to, char (&out)[kWbyNameSize]) {
  const size_t n = (size_t)(to - from);
  // A name of 32 bytes or more is refused, so n is at most 31 and out[n] stays inside the buffer;
  // an empty side such as ",tex" is refused too.
  if (n == 0 || n >= kWbyNameSize) return false;
  for (const char* p = from; p < to; ++p)
    if (!name_byte(*p)) return false;
  memcpy(out, from, n);
  out[n] = '\0';
  return true;
}

}  // namespace

int wby_parse_pairs(const char* text, size_t size, WbyPair* out, int max) {
  int count = 0;
  const char* end = text + size;
  for (const char* line = text; line < end && count < max;) {
    const char* newline = (const char*)memchr(line, '\n', (size_t)(end - line));
    const char* stop = newline ? newline : end;
    const char* next = newline ? newline + 1 : end;
    // Dropping the CR of a CRLF ending keeps it out of the second name, where name_byte would
    // reject it.
    if (stop > line && stop[-1] == '\r') --stop;
    const char* comma = (const char*)memchr(line, ',', (size_t)(stop - line));
    WbyPair& p = out[count];
    // A line with a second comma fails, since ',' is not a name byte. A refused line may leave
    // out[count] partly written, but count stays put, so the next line writes over that slot.
    if (comma && take_name(line, comma, p.model) && take_name(comma + 1, stop, p.texture)) ++count;
    line = next;
  }
  return count;
}
