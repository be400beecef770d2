// Opening the data folder, the sprite tables and picture decoding: the parts
// of the asset cache that need no GL context.
#include "engine/assets.h"

#include <gtest/gtest.h>

#include <functional>

#include "assets_folder.h"
#include "testkit/png_writer.h"
#include "testkit/tempdir.h"

namespace {

using namespace assets_folder;

// The fields start at values no lookup returns, -99 and 9s, so a failed lookup that wrote nothing
// can be told apart from one that did write.
struct Sprite {
  bool ok = false;
  int texture = -99;
  std::array<uint16_t, 4> rect{9, 9, 9, 9};
};

Sprite effect(const AssetCache& a, int i) {
  Sprite s;
  s.ok = a.effectSprite(i, s.texture, s.rect.data());
  return s;
}

Sprite pickup(const AssetCache& a, int i) {
  Sprite s;
  s.ok = a.pickupSprite(i, s.texture, s.rect.data());
  return s;
}

}  // namespace

// Without render_tables.bin, open fails, prints the reason and the missing path to stderr, and
// leaves the cache closed with no texture ids. Once the file is written, the same cache opens.
TEST(Assets, OpenNeedsTheRenderTablesAndMayBeTriedAgain) {
  testkit::DataFolder folder;
  testkit::add_pak(folder, pak());
  folder.write();
  AssetCache assets;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(assets.open(folder.dir()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "render_tables.bin missing or invalid: port the game again with the Dizoda\n" + folder.dir() +
                "/render_tables.bin: missing\n");
  EXPECT_FALSE(assets.isOpen());
  EXPECT_EQ(assets.textureIdLimit(), 0);

  testkit::write_file(folder.path() / "render_tables.bin",
                      testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(assets.open(folder.dir()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The id limit equals the entry count of game.pak, nine here.
  EXPECT_EQ(assets.textureIdLimit(), kCount);
  EXPECT_EQ(assets.renderTables().textColours, testkit::RenderTablesData::sample().textColours);
  EXPECT_EQ(assets.pak().count, uint32_t(kCount));
}

TEST(Assets, OpenFailsWithoutGamePakAndStaysOpenOnceOpen) {
  testkit::DataFolder folder;
  folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
  folder.write();
  AssetCache assets;
  // A folder without game.pak fails to open and leaves no texture ids.
  EXPECT_FALSE(assets.open(folder.dir()));
  EXPECT_EQ(assets.textureIdLimit(), 0);

  testkit::DataFolder good;
  build(good);
  EXPECT_TRUE(assets.open(good.dir()));  // without dxt.bin
  EXPECT_TRUE(assets.open(folder.dir()));  // already open: the folder is not looked at
  EXPECT_EQ(assets.textureIdLimit(), kCount);
}

TEST(Assets, SpriteTables) {
  testkit::DataFolder folder;
  build(folder);
  AssetCache assets;
  EXPECT_FALSE(effect(assets, 0).ok) << "before open";
  ASSERT_TRUE(assets.open(folder.dir()));

  struct Case {
    bool pickupTable;
    int index;
    bool ok;
    int texture;
    std::array<uint16_t, 4> rect;
  };
  // Effect indices outside 0..25 fall back to entry 0 and still succeed. Pickup indices outside
  // 0..40 fail and leave the outputs untouched.
  const Case cases[] = {
      {false, 0, true, kEffectSheet, effect_rect(0)},   {false, 25, true, kEffectSheet, effect_rect(25)},
      {false, 7, true, kEffectSheet, effect_rect(7)},   {false, -1, true, kEffectSheet, effect_rect(0)},
      {false, 26, true, kEffectSheet, effect_rect(0)},  {false, 1000, true, kEffectSheet, effect_rect(0)},
      {true, 0, true, kPickupSheet, pickup_rect(0)},    {true, 40, true, kPickupSheet, pickup_rect(40)},
      {true, 41, false, -99, {9, 9, 9, 9}},             {true, -1, false, -99, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    const Sprite s = c.pickupTable ? pickup(assets, c.index) : effect(assets, c.index);
    EXPECT_EQ(s.ok, c.ok) << c.pickupTable << " " << c.index;
    EXPECT_EQ(s.texture, c.texture) << c.pickupTable << " " << c.index;
    EXPECT_EQ(s.rect, c.rect) << c.pickupTable << " " << c.index;
  }
}

// In each case game.pak's directory or tables cannot be read. Open still succeeds, and only the
// sprite lookups fail.
TEST(Assets, SpriteTablesThatDoNotReadAreNoFailure) {
  struct Case {
    const char* what;
    std::function<void(testkit::PakWriter&)> build;
  };
  const std::vector<Case> cases = {
      {"directory absent",
       [](testkit::PakWriter& p) {
         // Entry 0 is absent, so there is no directory to name the tables.
         p.add_absent();
         p.add("filler");
       }},
      {"directory empty",
       [](testkit::PakWriter& p) {
         p.add_empty();
         // An empty directory names no tables, so the well-formed table at entry 1 is never found.
         p.add(testkit::sprite_table(3, std::vector<std::array<uint16_t, 4>>(41)));
       }},
      {"tables empty or past the end",
       [](testkit::PakWriter& p) {
         // The effect table points at an empty entry, and the pickup table points at entry 9, past
         // the three entries written.
         p.add_directory({{uint32_t(PakSlot::EffectSprites), 1}, {uint32_t(PakSlot::PickupSprites), 9}});
         p.add_empty();
         p.add("x");
       }},
  };
  for (const Case& c : cases) {
    testkit::DataFolder folder;
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::PakWriter p;
    c.build(p);
    testkit::add_pak(folder, p);
    folder.write();
    AssetCache assets;
    ASSERT_TRUE(assets.open(folder.dir())) << c.what;
    EXPECT_FALSE(effect(assets, 0).ok) << c.what;
    EXPECT_FALSE(pickup(assets, 0).ok) << c.what;
  }
}

TEST(Assets, TheGameCacheIsOneInstance) {
  // TheAssets hands out one object, and Assets_Pak and Assets_RenderTables return references into
  // it.
  EXPECT_EQ(&TheAssets(), &TheAssets());
  EXPECT_EQ(&Assets_Pak(), &TheAssets().pak());
  EXPECT_EQ(&Assets_RenderTables(), &TheAssets().renderTables());
}

TEST(Assets, DecodePicture) {
  const testkit::Bytes px = {1, 2, 3, 4, 5, 6, 7, 8};
  RgbaPicture pic;
  ASSERT_TRUE(Picture_Decode(testkit::rgba_png(2, 1, px), pic));
  EXPECT_EQ(pic.width, 2);
  EXPECT_EQ(pic.height, 1);
  EXPECT_EQ(testkit::Bytes(pic.pixels.get(), pic.pixels.get() + 8), px);

  // Sides up to 8192 decode; a picture that claims more is refused.
  EXPECT_TRUE(Picture_Decode(testkit::rgba_png(8192, 1, rgba_fill(8192, 1, 0, 0, 0, 0)), pic));
  EXPECT_FALSE(Picture_Decode(testkit::rgba_png(8193, 1, rgba_fill(8193, 1, 0, 0, 0, 0)), pic));
  EXPECT_FALSE(Picture_Decode(testkit::rgba_png(1, 8193, rgba_fill(1, 8193, 0, 0, 0, 0)), pic));
  EXPECT_EQ(pic.width, 8192) << "a refused picture leaves the output alone";
  // A PNG cut off after its first four bytes fails to decode.
  EXPECT_FALSE(Picture_Decode(testkit::Bytes{0x89, 'P', 'N', 'G'}, pic));

  testkit::TempDir dir("zoq-pic");
  dir.write("tall.png", testkit::rgba_png(1, 8193, rgba_fill(1, 8193, 0, 0, 0, 0)));
  dir.write("one.png", testkit::rgba_png(2, 1, px));
  // Picture_Load keeps the same size limit as Picture_Decode, and it fails for a missing file.
  EXPECT_FALSE(Picture_Load((dir / "tall.png").string(), pic));
  EXPECT_FALSE(Picture_Load((dir / "missing.png").string(), pic));
  ASSERT_TRUE(Picture_Load((dir / "one.png").string(), pic));
  EXPECT_EQ(pic.width, 2);
}
