/*
 * Checks the pieces of the table-file format. TableBuilder writes the magic padded to eight bytes,
 * then its fields in little-endian order. fit_i32 narrows a 128-bit value to int32 or refuses it
 * with a fixed message. read_data_symbol reads a symbol's bytes from the fixture ELF only when the
 * requested size equals the symbol's size, and read_fixed reads by address only from file-backed
 * memory.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tables/table_file.h"
#include "testkit/tempdir.h"
#include "testkit/subprocess.h"

using namespace dizoda;

TEST(TableFraming, MagicIsPaddedToEightBytesAndBlocksFollowLittleEndian) {
  TableBuilder b("ZOQNAV1");
  b.u8(1).u16(0x0302).u32(0x07060504).i32(-1).f32(1.0f);
  // "ZOQNAV1" has seven characters, so one zero pads the magic. -1 gives four 0xFF bytes, and 1.0f
  // (0x3F800000) is stored as 00 00 80 3F.
  const std::vector<uint8_t> want = {'Z', 'O', 'Q', 'N', 'A', 'V', '1', 0, 1, 2, 3, 4, 5, 6, 7,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(b.take(), want);
}

TEST(TableFraming, NarrowingRefusesValuesOutside32Bits) {
  const __int128 fits[] = {0, -2147483648LL, 2147483647LL};
  for (auto v : fits) EXPECT_EQ(fit_i32(v).value(), static_cast<int32_t>(v));
  // Each value lies one past an int32 bound, except 2^100, which checks values far beyond 64 bits.
  const __int128 too_wide[] = {-2147483649LL, 2147483648LL, static_cast<__int128>(1) << 100};
  for (auto v : too_wide) EXPECT_EQ(fit_i32(v).error(), "A table value does not fit in 32 bits.");
}

TEST(TableFraming, DataSymbolsMustHaveTheExpectedSize) {
  auto bytes = testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so");
  auto elf = load_game_elf(bytes);
  ASSERT_TRUE(elf) << elf.error();
  auto sym = elf->symbols.find("FixtureValues");
  ASSERT_NE(sym, elf->symbols.end());
  const uint64_t size = sym->second.size;

  auto read = read_data_symbol(*elf, "FixtureValues", size);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), size);
  EXPECT_EQ(read->data(), read_fixed(*elf, sym->second.value, size)->data());

  // A size that differs by one byte gets the same refusal text as a symbol that does not exist.
  EXPECT_EQ(read_data_symbol(*elf, "FixtureValues", size + 1).error(),
            "Unexpected layout for FixtureValues; only Android 4.4.243 is supported.");
  EXPECT_EQ(read_data_symbol(*elf, "NoSuchSymbol", 4).error(),
            "Unexpected layout for NoSuchSymbol; only Android 4.4.243 is supported.");
  EXPECT_EQ(read_fixed(*elf, 0x7000000, 4).error(), "Address 0x7000000 is not file-backed.");
}
