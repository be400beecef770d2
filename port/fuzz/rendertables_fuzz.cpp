// Arbitrary bytes as render_tables.bin: a load that succeeds holds only
// values in their ranges; one that fails leaves every field 0.
#include <cstdint>
#include <cstdlib>

#include "engine/rendertables.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& file = fuzzscratch::path("rendertables_fuzz");
  fuzzscratch::write(file, data, size);
  RenderTables t;
  const bool loaded = t.load(file);
  fuzzscratch::check(!loaded || size == RenderTables::kFileSize);
  for (int32_t list : t.renderLists) fuzzscratch::check(list >= 0 && list <= 255 && (loaded || list == 0));
  for (uint8_t p : t.pedPalette) fuzzscratch::check(p <= 15 && (loaded || p == 0));
  for (int32_t d : t.directions) fuzzscratch::check(d >= -4096 && d <= 4096 && (loaded || d == 0));
  for (uint32_t c : t.textColours) fuzzscratch::check(loaded || c == 0);
  return 0;
}
