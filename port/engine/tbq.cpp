// TBQ text tables.
#include "engine/tbq.h"
#include "engine/le.h"

#include <algorithm>
#include <cstring>

#include "engine/datafile.h"

namespace {

constexpr char kMagic[6] = {'D', 'S', '_', 'T', 'B', 'Q'};
constexpr size_t kHeaderSize = 8;

}  // namespace

bool TbqFile::load(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!Data_ReadAll(path, bytes)) return false;
  return parse(bytes);
}

bool TbqFile::parse(std::span<const uint8_t> bytes) {
  strings.clear();
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const size_t n = le16(&bytes[6]);
  if (n == 0) return bytes.size() == kHeaderSize;

  // Every record takes at least its 2-byte length, so a count larger than
  // the input allows cannot reserve more than the input could hold.
  strings.reserve(std::min(n, (bytes.size() - kHeaderSize) / 2));
  size_t p = kHeaderSize;
  for (size_t i = 0; i < n; ++i) {
    if (bytes.size() - p < 2) return false;
    const size_t units = le16(&bytes[p]);
    if (bytes.size() - p < 2 + 2 * units) return false;
    std::u16string s(units, u'\0');
    for (size_t u = 0; u < units; ++u) s[u] = char16_t(le16(&bytes[p + 2 + 2 * u]));
    strings.push_back(std::move(s));
    p += 2 + 2 * units;
  }
  return p == bytes.size();
}

std::u16string TbqFile::trimmed(std::u16string text) {
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}
