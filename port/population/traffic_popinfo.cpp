// popinfo.bin: the ped model lists, the vehicle model lists and the makeups
// of the traffic. Every table and list stops quietly at the end of the file.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/le.h"
#include "population/traffic.h"

namespace {

constexpr size_t kHeaderSize = 14;
constexpr size_t kEntrySize = 8;
constexpr size_t kPairSize = 4;
constexpr int kMakeupCount = 8;

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// Whether `size` bytes at `offset` lie wholly inside the file.
bool fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t size) { return offset + size <= bytes.size(); }

// `count` pairs of u16 at `offset`, as many as lie inside the file.
Pairs readPairs(std::span<const uint8_t> bytes, uint64_t offset, uint64_t count) {
  Pairs list;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = offset + i * kPairSize;
    if (!fits(bytes, at, kPairSize)) break;
    list.emplace_back(le16(&bytes[at]), le16(&bytes[at + 2]));
  }
  return list;
}

}  // namespace

bool Traffic::readPopInfo(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return false;
  const uint64_t byteTable = le32(&bytes[0]);
  const uint64_t pairTable = le32(&bytes[4]);
  const uint64_t makeupTable = le32(&bytes[8]);
  const uint64_t byteListCount = le16(&bytes[12]);

  modelLists.clear();
  const uint64_t pairEntries = makeupTable > pairTable ? (makeupTable - pairTable) / kEntrySize : 0;
  for (uint64_t i = 0; i < pairEntries; ++i) {
    const uint64_t at = pairTable + i * kEntrySize;
    if (!fits(bytes, at, kEntrySize)) break;
    modelLists.push_back(readPairs(bytes, le32(&bytes[at]), le16(&bytes[at + 4])));
  }

  byteLists.clear();
  for (uint64_t i = 0; i < byteListCount; ++i) {
    const uint64_t at = byteTable + i * kEntrySize;
    if (!fits(bytes, at, kEntrySize)) break;
    const uint64_t offset = le32(&bytes[at]);
    const uint64_t count = bytes[at + 4];
    std::vector<uint8_t> list;
    for (uint64_t k = 0; k < count && fits(bytes, offset + k, 1); ++k) list.push_back(bytes[offset + k]);
    byteLists.push_back(std::move(list));
  }

  makeups.clear();
  for (int i = 0; i < kMakeupCount; ++i) {
    const uint64_t at = makeupTable + uint64_t(i) * kEntrySize;
    if (!fits(bytes, at, kEntrySize)) break;
    Makeup m;
    m.entries = readPairs(bytes, le32(&bytes[at]), le16(&bytes[at + 4]));
    m.lowRoads = bytes[at + 6];
    m.ordinaryRoads = bytes[at + 7];
    makeups.push_back(std::move(m));
  }
  return true;
}
