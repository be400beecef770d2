// Feeds arbitrary bytes to the ZIP reader from memory: opening, locating,
// streaming, whole reads under a cap and stored ranges must fail cleanly,
// never read outside the input and never allocate from a declared size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto zip = dizoda::ZipArchive::open_memory(std::span<const uint8_t>(data, size));
  if (!zip) {
    (void)zip.error().description();
    return 0;
  }
  std::vector<uint8_t> buf(4096);
  for (size_t i = 0; i < zip->size() && i < 64; ++i) {
    const dizoda::ZipEntry& e = zip->entry(i);
    (void)zip->find(e.name);
    (void)zip->data_offset(i);
    if (auto reader = zip->open_entry(i)) {
      uint64_t total = 0;
      for (;;) {
        auto n = reader->read(buf);
        if (!n || *n == 0) break;
        total += *n;
        if (total > e.uncompressed_size) __builtin_trap();  // never more than declared
      }
    }
    (void)zip->read_all(i, 1 << 20);
    uint8_t range[16];
    (void)zip->read_stored(i, e.uncompressed_size / 2, range);
  }
  return 0;
}
