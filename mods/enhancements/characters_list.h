// The import's characters.txt: one "model,dictionary" line per character,
// naming the texture dictionary the Dizoda paired with each model.
#ifndef CHARACTERS_LIST_H
#define CHARACTERS_LIST_H

#include <stddef.h>

constexpr size_t kWbyNameSize = 32;  // a name and its terminating NUL

struct WbyPair {
  char model[kWbyNameSize], texture[kWbyNameSize];
};

// The pairs of the first `max` usable lines of `text` (lines end in LF or
// CRLF, the last one may have no end). A line is skipped unless both names
// are plain ([a-z0-9_-], shorter than kWbyNameSize), so that a damaged file
// cannot lead the loader out of its folders. Returns how many were kept.
int wby_parse_pairs(const char* text, size_t size, WbyPair* out, int max);

#endif
