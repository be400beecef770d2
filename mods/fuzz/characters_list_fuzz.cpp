// Feeds arbitrary bytes to the reader of the import's characters list: it
// never reads outside the input, keeps at most the pairs it has room for,
// and every pair it keeps holds two plain names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "characters_list.h"

namespace {

bool plain(const char* name) {
  const size_t n = strnlen(name, kWbyNameSize);
  if (n == 0 || n == kWbyNameSize) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kRoom = 4;
  WbyPair pairs[kRoom];
  const int n = wby_parse_pairs(reinterpret_cast<const char*>(data), size, pairs, kRoom);
  if (n < 0 || n > kRoom) __builtin_trap();
  for (int i = 0; i < n; ++i)
    if (!plain(pairs[i].model) || !plain(pairs[i].texture)) __builtin_trap();
  return 0;
}
