// Any bytes given as the game library: extracting the sixteen tables must
// fail cleanly or give files built only from reads inside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tables/extract_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)dizoda::extract_tables(std::span<const uint8_t>(data, size));
  return 0;
}
