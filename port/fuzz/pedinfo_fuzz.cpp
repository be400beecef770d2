// Arbitrary bytes as pedinfo.bin: the ped types load or refuse, and every
// record lookup stays inside the loaded records.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "population/peds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pedestrians peds;
  const bool loaded = peds.parseInfo(std::span<const uint8_t>(data, size));
  if (loaded && peds.records.empty()) std::abort();
  for (int type = -1; type <= Pedestrians::kPopulationTypes; ++type) {
    for (int sub = -1; sub < 8; ++sub) {
      const Pedestrians::Record* r = peds.record(type, sub);
      if (r && (r->type != type || r->subType != sub || r->reactions.size() > 255)) std::abort();
    }
  }
  return 0;
}
