// Arbitrary bytes as a sound bank: the bank must refuse it or load it, and
// every sample it then hands out must lie inside the file it holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sound::Bank bank;
  if (!bank.parse(std::vector<uint8_t>(data, data + size))) {
    check(bank.empty() && bank.bytes.empty());
    return 0;
  }
  check(4 + Sound::Bank::kEntrySize * bank.entries.size() <= bank.bytes.size());
  const uint8_t* begin = bank.bytes.data();
  const uint8_t* end = begin + bank.bytes.size();
  const int last = static_cast<int>(std::min<size_t>(bank.entries.size(), 1 << 16));
  unsigned sum = 0;
  for (int i = -1; i <= last; ++i) {
    const unsigned char* pcm = nullptr;
    unsigned length = 0, rate = 0;
    if (!bank.sample(i, pcm, length, rate)) continue;
    check(i >= 0 && length > 0 && pcm >= begin + Sound::Bank::kSampleHeaderSize && pcm + length <= end);
    sum += pcm[0] + pcm[length - 1];
  }
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
