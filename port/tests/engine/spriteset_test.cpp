// Sprite set files and the PNG scale of a sheet.
#include "engine/spriteset.h"

#include <gtest/gtest.h>

#include "testkit/sprite_writer.h"

TEST(SpriteSet, ParsesRecordsByteForByte) {
  const testkit::SpriteRecord records[] = {
      {{1, 2, 3, 4}, 10, 20, -5, 7, 30, 40},
      {{0xFF, 0, 0, 0x80}, 65535, 1, -32768, 32767, 0, 65535},
  };
  const testkit::Bytes file = testkit::sprite_set(records);
  SpriteSet set;
  ASSERT_TRUE(set.parse(file));
  ASSERT_EQ(set.sprites.size(), 2u);
  const SpriteDef& a = set.sprites[0];
  // A file is a 4-byte count followed by 16-byte records, so the first record is file bytes 4 to
  // 19, kept raw in bytes.
  EXPECT_EQ(testkit::Bytes(a.bytes.begin(), a.bytes.end()), testkit::Bytes(file.begin() + 4, file.begin() + 20));
  EXPECT_EQ(a.x(), 10);
  EXPECT_EQ(a.y(), 20);
  // Offsets read as signed 16-bit values and positions and sizes as unsigned ones, so the extremes
  // -32768, 32767 and 65535 all come back intact.
  EXPECT_EQ(a.xOffset(), -5);
  EXPECT_EQ(a.yOffset(), 7);
  EXPECT_EQ(a.width(), 30);
  EXPECT_EQ(a.height(), 40);
  const SpriteDef& b = set.sprites[1];
  EXPECT_EQ(b.x(), 65535);
  EXPECT_EQ(b.xOffset(), -32768);
  EXPECT_EQ(b.yOffset(), 32767);
  EXPECT_EQ(b.height(), 65535);
}

TEST(SpriteSet, SizeMustMatchTheCount) {
  const testkit::SpriteRecord one[1] = {};
  const testkit::Bytes good = testkit::sprite_set(one);
  struct Case {
    const char* what;
    testkit::Bytes bytes;
    bool ok;
    size_t count;
  };
  testkit::Bytes longer = good, shorter = good;
  longer.push_back(0);
  shorter.pop_back();
  // A count whose record bytes pass 32 bits must not wrap round to the size.
  testkit::Bytes huge = {0x00, 0x00, 0x00, 0x10};
  // Read little-endian, huge claims 0x10000000 records; at 16 bytes each that is 2^32, which wraps
  // to 0 in 32 bits and would match a 4-byte, header-only file.
  const Case cases[] = {
      {"count 0", {0, 0, 0, 0}, true, 0},
      {"one record", good, true, 1},
      {"a byte more", longer, false, 0},
      {"a byte less", shorter, false, 0},
      {"three bytes", {0, 0, 0}, false, 0},
      {"empty", {}, false, 0},
      {"count * 16 wraps", huge, false, 0},
  };
  for (const Case& c : cases) {
    SpriteSet set;
    // Parsing good first leaves one sprite, so a count of 0 after a failed parse shows that
    // failure empties the set.
    ASSERT_TRUE(set.parse(good));
    EXPECT_EQ(set.parse(c.bytes), c.ok) << c.what;
    EXPECT_EQ(set.sprites.size(), c.count) << c.what;
  }
}

TEST(SpriteSet, PngScaleFor) {
  const struct {
    const char* name;
    int scale;
  } cases[] = {
      {"hud/SS_Radar.png", 2},          {"jp/ss_menu.png", 2},  // ss_ wins over jp/
      {"jp/menu.png", 1},               {"JP/menu.png", 1},
      {"menu/jp/x.png", 2},             {"title_NHBZOQJapanese.png", 1},
      {"IPhone_Hel_20x20_Lrg.png", 1},  {"iphone_hel_16x16.png", 2},
      {"hud.png", 2},                   {"", 2},
  };
  // The ss_ prefix gives scale 2 in any case, even under jp/; a leading jp/ of either case gives
  // 1, but jp/ deeper in the path does not; an empty name gets the default 2.
  for (const auto& c : cases) EXPECT_EQ(SpriteSet::pngScaleFor(c.name), c.scale) << c.name;
}
