// Arbitrary bytes as popinfo.bin: the lists load or the file is refused, and
// every table and list read lies inside the file.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "population/traffic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Traffic traffic;
  if (!traffic.readPopInfo(std::span<const uint8_t>(data, size))) {
    if (size >= 14) std::abort();
    return 0;
  }
  if (traffic.makeups.size() > 8) std::abort();
  if (traffic.modelLists.size() * 8 > size || traffic.byteLists.size() * 8 > size) std::abort();
  for (const auto& list : traffic.modelLists)
    if (list.size() * 4 > size) std::abort();
  for (const auto& list : traffic.byteLists)
    if (list.size() > 255 || list.size() > size) std::abort();
  for (const auto& makeup : traffic.makeups)
    if (makeup.entries.size() * 4 > size) std::abort();
  return 0;
}
