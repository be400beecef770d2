// Arbitrary bytes as a TBQ text table: the reader accepts exactly the files
// that end after their last record, and keeps no more strings, nor code
// units, than the bytes hold.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/tbq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TbqFile tbq;
  const bool ok = tbq.parse(std::span<const uint8_t>(data, size));
  size_t bytes = 8;
  for (const std::u16string& s : tbq.strings) {
    bytes += 2 + 2 * s.size();
    if (TbqFile::trimmed(s).size() > s.size()) std::abort();
  }
  if (!tbq.strings.empty() && bytes > size) std::abort();
  if (ok && bytes != size) std::abort();
  return 0;
}
