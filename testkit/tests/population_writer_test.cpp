// popinfo.bin read back as its layout says: the game's reader of it is not
// part of the ones that check the other population files.
#include <gtest/gtest.h>

#include "testkit/population_writer.h"

using namespace testkit;

namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// Reads count pairs of u16 starting at byte at; the first u16 is read into its own variable
// because the order in which emplace_back's arguments are evaluated is unspecified.
Pairs readPairs(const Bytes& file, uint32_t at, uint32_t count) {
  ByteReader r(file);
  r.seek(at);
  Pairs out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t value = r.u16();
    out.emplace_back(value, r.u16());
  }
  return out;
}

TEST(PopInfoWriter, TablesAndListsWhereTheHeaderPoints) {
  PopInfo info;
  info.byte_lists = {{0, 1, 2}, {}, {18}};
  info.model_lists = {{{1, 10}, {2, 5}}, {{7, 1}}};
  info.makeups[0] = {{{0, 10}, {2, 3}}, 1, 0};
  info.makeups[7] = {{{1, 4}}, 0, 1};
  const Bytes file = popinfo_bin(info);

  ByteReader r(file);
  // The header holds the byte, pair and makeup table offsets, followed by the number of byte
  // lists.
  const uint32_t byteTable = r.u32(), pairTable = r.u32(), makeupTable = r.u32();
  ASSERT_EQ(r.u16(), 3);
  // The pair table ends where the makeup table starts.
  EXPECT_EQ(makeupTable - pairTable, 8u * 2);

  // Byte-table entries are 8 bytes apart, each a u32 offset and a u8 count, so the empty middle
  // list reads zero bytes.
  std::vector<std::vector<uint8_t>> bytes;
  for (int i = 0; i < 3; ++i) {
    r.seek(byteTable + 8 * i);
    const uint32_t at = r.u32();
    const uint8_t count = r.u8();
    ByteReader list(file);
    list.seek(at);
    auto span = list.bytes(count);
    bytes.emplace_back(span.begin(), span.end());
  }
  EXPECT_EQ(bytes, info.byte_lists);

  // Each pair-table entry holds a u32 offset and a u16 pair count, and the count is read before
  // readPairs runs.
  for (int i = 0; i < 2; ++i) {
    r.seek(pairTable + 8 * i);
    const uint32_t at = r.u32();
    EXPECT_EQ(readPairs(file, at, r.u16()), info.model_lists[size_t(i)]);
  }
  // All eight makeup slots are checked, the unset ones against their default values; each entry
  // ends with the low_roads and ordinary_roads bytes.
  for (int i = 0; i < 8; ++i) {
    r.seek(makeupTable + 8 * i);
    const uint32_t at = r.u32();
    const uint16_t count = r.u16();
    EXPECT_EQ(readPairs(file, at, count), info.makeups[size_t(i)].entries) << i;
    EXPECT_EQ(r.u8(), info.makeups[size_t(i)].low_roads);
    EXPECT_EQ(r.u8(), info.makeups[size_t(i)].ordinary_roads);
  }
}

}  // namespace
