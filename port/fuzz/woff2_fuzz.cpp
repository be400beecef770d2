// Arbitrary bytes through the WOFF2 reader of the UI fonts: it must refuse
// or rebuild, never read or write out of bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/uifont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> sfnt;
  if (UiFont::woff2ToSfnt(data, size, sfnt) == UiFont::Woff2Result::Ok) {
    // A rebuilt file holds at least its offset table and one record.
    if (sfnt.size() < 28 || sfnt.size() % 4 != 0) std::abort();
  }
  return 0;
}
