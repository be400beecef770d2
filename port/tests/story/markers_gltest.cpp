// Markers: the colour table and its refusals, the palette, and the ground
// marker and chevrons drawn on a small data folder whose game.pak names a
// glow texture; frames under build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/assets.h"
#include "story/markers.h"
#include "testkit/bytes.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "engine/os_sdl.h"
#include "testkit/render_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/texture_writer.h"

namespace {

// Colour i is (i, 2i, 31 - i) with a spill in triple 10 (green 40); the
// palette names 0, 1, ..., 7 and 11.
testkit::Bytes markerTable() {
  testkit::ByteWriter w;
  w.str("ZOQMARK2");
  for (int i = 0; i < 10; ++i) w.u8(uint8_t(i)).u8(uint8_t(2 * i)).u8(uint8_t(31 - i));
  w.u8(31).u8(40).u8(0);
  for (int k = 0; k < 8; ++k) w.u8(uint8_t(k));
  w.u8(11);
  return w.take();
}

uint16_t rgb15(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

TEST(MarkerTable, ColoursAndPaletteFromAValidTable) {
  testkit::TempDir dir("zoq-markers");
  dir.write("marker_tables.bin", markerTable());
  Markers m;
  m.load(dir.path().string());
  ASSERT_TRUE(m.valid);
  EXPECT_EQ(m.colour(3), rgb15(3, 6, 28));
  EXPECT_EQ(m.colour(10), uint16_t(31 + (40 << 5)));  // green spills into blue
  EXPECT_EQ(m.colour(-1), 0x7FFF);
  EXPECT_EQ(m.colour(11), 0x7FFF);
  EXPECT_EQ(m.paletteColour(3), m.colour(2));
  EXPECT_EQ(m.paletteColour(13), m.colour(2));
  EXPECT_EQ(m.paletteColour(9), m.colour(5));
  EXPECT_EQ(m.paletteColour(12), 0x7FFF);  // palette byte 11
}

TEST(MarkerTable, AMalformedTableLeavesEveryColourWhite) {
  const testkit::Bytes good = markerTable();
  testkit::Bytes shortFile(good.begin(), good.end() - 1);
  testkit::Bytes longFile = good;
  longFile.push_back(0);
  testkit::Bytes badMagic = good;
  badMagic[7] = '3';
  for (const testkit::Bytes* bytes : {&shortFile, &longFile, &badMagic}) {
    testkit::TempDir dir("zoq-markers-bad");
    dir.write("marker_tables.bin", *bytes);
    Markers m;
    EXPECT_FALSE(m.load(dir.path().string()));
    EXPECT_FALSE(m.valid);
    for (int i : {0, 2, 10}) EXPECT_EQ(m.colour(i), 0x7FFF);
    for (int p : {2, 4, 12}) EXPECT_EQ(m.paletteColour(p), 0x7FFF);
  }
  Markers none;
  EXPECT_FALSE(none.load("/nonexistent-zoq-folder"));
  EXPECT_EQ(none.textureId, -1);
}

const std::string kTableLine =
    "marker_tables.bin missing or invalid: markers are white (port the game again with the Dizoda)\n";
const std::string kTextureLine = "game.pak markers entry missing or short: no ground markers\n";

// No game.pak is open here, so the glow texture is never named: the load's
// line names that, and the table too when it is bad.
TEST(MarkerTable, TheLoadLineNamesWhatFailed) {
  testkit::Bytes badMagic = markerTable();
  badMagic[0] = 'X';
  const struct {
    const char* name;
    testkit::Bytes table;
    std::string lines;
  } cases[] = {
      {"a valid table", markerTable(), kTextureLine},
      {"a bad table", badMagic, kTableLine + kTextureLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir("zoq-markers-line");
    dir.write("marker_tables.bin", c.table);
    Markers m;
    EXPECT_FALSE(m.load(dir.path().string()));
    EXPECT_EQ(m.loadFailure(), c.lines);
  }
}

// A folder whose directory names the markers entry (slot 26) and a glow
// texture: a soft white disc.
class MarkerFrames : public ::testing::Test {
 protected:

  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::PakWriter pak;
    pak.add_directory({{26, 1}});
    testkit::ByteWriter entry;
    entry.u32(0).u16(2);
    pak.add(entry.take());
    constexpr int kSize = 32;
    testkit::Bytes rgba(kSize * kSize * 4, 255);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const float dx = (x + 0.5f - 16) / 16, dy = (y + 0.5f - 16) / 16;
        const float d = std::min(1.0f, dx * dx + dy * dy);
        rgba[size_t(y * kSize + x) * 4 + 3] = uint8_t(255 * (1 - d));
      }
    pak.add(testkit::texture_entry(kSize, kSize, testkit::kTexturePng, testkit::rgba_png(kSize, kSize, rgba)));
    folder.loose("render_tables.bin", testkit::render_tables_bin({}));
    folder.loose("marker_tables.bin", markerTable());
    testkit::add_pak(folder, std::move(pak));
    folder.write();
    dir_ = folder.dir();
    opened_ = Assets_Open(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(opened_);
    ASSERT_TRUE(markers.load(dir_));
    EXPECT_EQ(markers.textureId, 2);
    glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Looking straight down on the origin from 12 units up.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -4.5, 4.5, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  testkit::GlImage frame(const char* name) {
    testkit::GlImage image = testkit::gl_read_screen();
    const auto dir = testkit::screenshots_dir();
    EXPECT_TRUE(testkit::save_png(image, dir / name));
    return image;
  }
  // The pixel at a world point (x right, y up).
  static testkit::Rgba at(const testkit::GlImage& image, float x, float y) {
    return image.at(int((x + 8) / 16 * float(image.width)), int((4.5f - y) / 9 * float(image.height)));
  }

  static inline std::string dir_;
  static inline bool opened_ = false;
  Markers markers;
};

TEST_F(MarkerFrames, GroundMarkerGlowsInItsColourAndChevronsPointAlongTheHeading) {
  const int centre[3] = {-4 * 4096, 0, 0};
  markers.renderMarker3D(centre, 3, 0x3000, 8);
  const int chevrons[3] = {3 * 4096, -2 * 4096, 0};
  markers.renderChevrons(chevrons, 9, short(-0x8000), 0, 0x2000, 9);  // heading + 0x8000 = 0: arrows point +y
  const testkit::GlImage image = frame("markers.png");
  const testkit::Rgba glow = at(image, -4, 0);
  EXPECT_GT(glow.r + glow.g + glow.b, 40);
  EXPECT_GT(glow.b, glow.r);  // colour 3 is mostly blue
  const testkit::Rgba chevron = at(image, 3.2f, 1.0f);
  EXPECT_GT(chevron.r + chevron.g + chevron.b, 0);  // inside the chevron column
  EXPECT_EQ(at(image, 7, -4).r, 0);
  EXPECT_EQ(testkit::gl_errors(), "");
}

// With game.pak naming the glow texture, a bad table is the only cause.
TEST_F(MarkerFrames, ABadTableBesideANamedTextureNamesOnlyTheTable) {
  testkit::TempDir bad("zoq-markers-bad-table");
  bad.write("marker_tables.bin", testkit::Bytes{'n', 'o'});
  Markers m;
  EXPECT_FALSE(m.load(bad.path().string()));
  EXPECT_EQ(m.loadFailure(), kTableLine);
}

TEST_F(MarkerFrames, AnUnknownStyleOrAMissingTextureDrawsNothing) {
  const int p[3] = {};
  markers.renderChevrons(p, 1, 0, 3, 0x2000, 0);
  Markers untextured = markers;
  untextured.textureId = -1;
  untextured.renderMarker3D(p, 1, 0x3000, 0);
  const testkit::GlImage image = frame("markers_nothing.png");
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    ASSERT_EQ(image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2], 0) << i;
}

}  // namespace
