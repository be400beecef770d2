// Listing the mods of any archive never fails, and every entry name that
// passes as safe stays below the folder it is joined to.
#include <cstdint>
#include <cstdlib>

#include "lib/payload.h"

using namespace dizoda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  payload_has_game(bytes);
  for (const BundledMod& mod : list_bundled_mods(bytes)) {
    if (mod.folder.empty() || mod.name.empty()) abort();
  }
  auto archive = ZipArchive::open_memory(bytes);
  if (!archive) return 0;
  for (const ZipEntry& entry : archive->entries()) {
    auto path = safe_entry_path(entry.name);
    if (!path) continue;
    if (path->empty() || path->is_absolute()) abort();
    for (const auto& part : *path) {
      if (part == ".." || part == "." || part.empty()) abort();
    }
  }
  return 0;
}
