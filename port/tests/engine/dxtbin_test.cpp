// dxt.bin: the offset header and the textures it points at.
#include <gtest/gtest.h>

#include <string>

#include "engine/dxtbin.h"
#include "testkit/tempdir.h"
#include "testkit/texture_writer.h"

namespace {

using testkit::Bytes;
using testkit::DxtBinWriter;

// Format codes stored in each texture record; the payload size a texture needs depends on them.
constexpr uint16_t kDxt1 = 0x83F0;
constexpr uint16_t kDxt5 = 0x83F3;

// Bytes first, first+1, ... wrapping at 256, so each payload differs and a texture served with the
// wrong bytes shows.
Bytes filled(size_t n, uint8_t first = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
  return b;
}

// Every put rewrites the same dxt.bin in the fixture's folder and returns its path.
class DxtBinFile : public ::testing::Test {
 protected:
  std::string put(const Bytes& bytes) { return dir_.write("dxt.bin", bytes).string(); }
  testkit::TempDir dir_;
};

TEST_F(DxtBinFile, ReadsTexturesByIdWithPayloadSizeByFormat) {
  // Payload sizes the reader must expect: DXT1 4x4 takes 16/2 = 8 bytes, DXT5 4x4 takes 16, and
  // 0x83F1 at 8x4 takes 8*4/2 = 16 like DXT1.
  const Bytes dxt1 = filled(8), dxt5 = filled(16, 100), wide = filled(8 * 4 / 2, 50);
  DxtBin bin;
  ASSERT_TRUE(bin.open(put(DxtBinWriter()
                               .add(8191, 4, 4, kDxt5, dxt5)
                               .add(0, 4, 4, kDxt1, dxt1)
                               .add(77, 8, 4, 0x83F1, wide)
                               .bytes())));
  // Textures were added out of id order; ids() lists them ascending.
  EXPECT_EQ(bin.ids(), (std::vector<int>{0, 77, 8191}));

  struct Want {
    int id;
    uint32_t w, h;
    uint16_t format;
    // Held by reference: the payloads live in the test's locals for the whole loop.
    const Bytes& payload;
  };
  for (const Want& want : {Want{0, 4, 4, kDxt1, dxt1}, Want{8191, 4, 4, kDxt5, dxt5}, Want{77, 8, 4, 0x83F1, wide}}) {
    DxtTexture t;
    ASSERT_TRUE(bin.get(want.id, t)) << want.id;
    EXPECT_EQ(t.id, uint32_t(want.id));
    EXPECT_EQ(t.width, want.w);
    EXPECT_EQ(t.height, want.h);
    EXPECT_EQ(t.format, want.format);
    EXPECT_EQ(t.payload, want.payload);
  }
}

TEST_F(DxtBinFile, RefusesIdsWithoutAWholeTexture) {
  DxtBinWriter w;
  w.add(1, 4, 4, kDxt1, filled(8));
  // A zero width with no payload bytes.
  w.add(2, 0, 4, kDxt1, {});
  // 4097*2 = 8194 bytes is exactly 4097*4/2, so the payload is whole and the refusal rests on the
  // width.
  w.add(3, 4097, 4, kDxt1, filled(4097 * 2));
  w.offset(4, 0x7FFFFFFF);  // past the end
  // A 4x4 DXT5 texture needs 16 bytes; 15 are given.
  w.add(5, 4, 4, kDxt5, filled(15));  // the last texture, one byte short
  Bytes file = w.bytes();
  // An offset whose 12-byte header runs past the end.
  const size_t header_cut = file.size() - 4;
  // Overwrites the low three bytes of id 6's offset, slot 6 at byte 24. For a 200-byte file that
  // is 196, leaving 4 bytes for a 12-byte header.
  file[6 * 4] = uint8_t(header_cut);
  file[6 * 4 + 1] = uint8_t(header_cut >> 8);
  file[6 * 4 + 2] = uint8_t(header_cut >> 16);

  DxtBin bin;
  ASSERT_TRUE(bin.open(put(file)));
  DxtTexture t;
  ASSERT_TRUE(bin.get(1, t));
  // Copy of a good record, to show that each failed get leaves its output untouched.
  const DxtTexture kept = t;
  // Covers a negative id, ids never added (0, 6 after the patch, 7), every broken case and ids far
  // past the last.
  for (int id : {-1, 0, 2, 3, 4, 5, 6, 7, 8192, 100000}) {
    EXPECT_FALSE(bin.get(id, t)) << id;
    EXPECT_EQ(t.id, kept.id) << "the record stays as it was";
    EXPECT_EQ(t.payload, kept.payload);
  }
}

TEST_F(DxtBinFile, ShortOrMissingFileDoesNotOpen) {
  DxtBin bin;
  EXPECT_FALSE(bin.open((dir_ / "absent.bin").string()));

  Bytes file = DxtBinWriter().add(1, 4, 4, kDxt1, filled(8)).bytes();
  ASSERT_TRUE(bin.open(put(file)));
  // One byte short of the header: the failed open also drops the state of the earlier successful
  // one, as the next checks show.
  file.resize(DxtBin::kHeaderSize - 1);
  EXPECT_FALSE(bin.open(put(file)));
  EXPECT_FALSE(bin.isOpen());
  EXPECT_TRUE(bin.ids().empty());
  DxtTexture t;
  EXPECT_FALSE(bin.get(1, t));

  // The bare header opens; the texture it names is missing.
  file.resize(DxtBin::kHeaderSize, 0);
  // Zero padding back to kHeaderSize restores id 1's offset, but the bytes it points at are gone.
  EXPECT_TRUE(bin.open(put(file)));
  EXPECT_EQ(bin.ids(), std::vector<int>{1});
  EXPECT_FALSE(bin.get(1, t));
}

}  // namespace
