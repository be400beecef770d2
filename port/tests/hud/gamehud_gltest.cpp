// The gameplay HUD drawn into the 1280 x 720 test window (0.9375 pixels a
// HUD unit, radar centre at (135.9, 79.7)): the radar's map tiles, clipped
// to the inner disc, the arcs, the arrow, north, the blips, the stars and
// the cash counter, read back at chosen pixels; frames under
// build/screenshots/.
#include "hud/gamehud.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../engine/hud_font.h"
#include "engine/assets.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/bytes.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/hud_art.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/subprocess.h"

using testkit::Bytes;
using testkit::Rgba;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float S = kH / 768.0f;
constexpr float kCx = 145 * S, kCy = 85 * S;
constexpr int32_t U = 4096;
// The player stands where map pixel (1024, 768) is: the corner of tiles
// (3, 2), (4, 2), (3, 3) and (4, 3).
constexpr int32_t kFocusX = -4008000, kFocusY = 2450000;

constexpr Rgba kClear{200, 200, 200, 255};
constexpr Rgba kTileA{255, 0, 0, 255}, kTileB{0, 255, 0, 255}, kTileC{0, 0, 255, 255}, kDefault{255, 255, 0, 255};
constexpr Rgba kNorth{0, 255, 255, 255}, kArrow{255, 128, 0, 255}, kStar{255, 0, 128, 255},
    kProbationStar{128, 0, 255, 255}, kPlain{255, 255, 255, 255}, kOther{90, 90, 90, 255};

// ---- Fixture files --------------------------------------------------------------

Rgba spriteColour(int i) {
  switch (i) {
    case GameplayHud::kNorthSprite: return kNorth;
    case GameplayHud::kArrowSprite: return kArrow;
    case GameplayHud::kStarSprite: return kStar;
    case GameplayHud::kProbationStarSprite: return kProbationStar;
    case 106: return kPlain;  // story blips, tinted by the palette
    default: return kOther;
  }
}

// 126 sprites of 8 x 8 units, but the arrow, a 4 x 12 bar.
testkit::SheetFiles alwaysLoadedSheet() {
  const int bars[] = {GameplayHud::kArrowSprite};
  return testkit::always_loaded_sheet(126, spriteColour, bars);
}

// The map: 8 x 6 tiles from map pixel (0, 0); tiles (3, 2), (4, 2) and
// (3, 3) have their own textures, every other is empty and shows the
// default tile.
Bytes radarMap(uint16_t a, uint16_t b, uint16_t c, uint16_t fallback) {
  testkit::RadarMapFile map{.width = 8, .height = 6, .default_tile = fallback, .tiles = {}};
  map.tiles.assign(8 * 6, 0xFFFF);
  map.tiles[2 * 8 + 3] = a;
  map.tiles[2 * 8 + 4] = b;
  map.tiles[3 * 8 + 3] = c;
  return testkit::radar_map(map);
}

// ---- Expected colours -----------------------------------------------------------

float channel(uint8_t c) { return float(c) / 255.0f; }

// A tile over the dark map background: the tile at 0.75 of its colour and
// 0.75 opacity.
Rgba onMap(Rgba tile) {
  const float bg[3] = {0.02f, 0.10f, 0.13f};
  const float t[3] = {channel(tile.r), channel(tile.g), channel(tile.b)};
  uint8_t out[3];
  for (int i = 0; i < 3; ++i) out[i] = uint8_t(std::lround((0.75f * 0.75f * t[i] + 0.25f * bg[i]) * 255));
  return {out[0], out[1], out[2], 255};
}

// ---- The fixture -------------------------------------------------------------------

class GameHudFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::PakWriter pak;
    pak.add_directory({{44, 1}});
    pak.add(radarMap(2, 3, 4, 5));
    for (Rgba c : {kTileA, kTileB, kTileC, kDefault}) pak.add(testkit::solid_texture(c));
    testkit::add_pak(folder, std::move(pak));
    folder.loose("render_tables.bin", testkit::render_tables_bin({}));
    const testkit::SheetFiles sheet = alwaysLoadedSheet();
    folder.wad_entry("SS_AlwaysLoaded.bin", sheet.set);
    folder.loose("ss_alwaysloaded.png", sheet.png);
    const hud_font::Files font = hud_font::build();
    folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
    folder.loose("iphone_hel_16x16.png", font.png);
    folder.write();
    dir_ = folder.dir();
    opened_ = Assets_Open(dir_) && Hud_Init(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(opened_);
    ASSERT_TRUE(hud.init(dir_));
    game.player = Player();
    game.player.pos[0] = kFocusX;
    game.player.pos[1] = kFocusY;
    game.player.health = 127;
    game.player.armour = 64;  // a quarter circle
    game.playerVehicle = -1;
    game.focusOverride = false;
    game.blips.clear();
    game.wanted = WantedManager{};
    game.money = 0;
    game.markers = Markers{};
    game.markers.valid = true;
    game.markers.colours[3] = uint16_t(31 | 31 << 10);  // magenta
    game.markers.palette[7 - 4] = 3;
  }
  void TearDown() override {
    hud.shutdown();
    game.blips.clear();
    game.wanted = WantedManager{};
    game.markers = Markers{};
    EXPECT_EQ(testkit::gl_errors(), "");
  }

  testkit::GlImage frame(const char* name = nullptr) {
    glClearColor(channel(kClear.r), channel(kClear.g), channel(kClear.b), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Hud_Begin(kW, kH);
    hud.render(game, kW, kH);
    Hud_End();
    testkit::GlImage image = testkit::gl_read_screen();
    if (name) {
      EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / name));
    }
    return image;
  }
  // The pixel at an offset in HUD units from the radar's centre.
  static Rgba radar(const testkit::GlImage& image, float dx, float dy) {
    return image.at(int(kCx + dx * S), int(kCy + dy * S));
  }
  static Game::Blip blip(int32_t eastUnits, int32_t northUnits) {
    Game::Blip b;
    b.position[0] = kFocusX + eastUnits * U;
    b.position[1] = kFocusY + northUnits * U;
    return b;
  }

  static inline std::string dir_;
  static inline bool opened_ = false;
  Game& game = TheGame();
  GameplayHud hud;
};

// The map is drawn at the HUD's scale. With the player 40 map pixels west of
// the edge between tiles (3, 2) and (4, 2), the edge lies 40 HUD units
// east of the centre: 37.5 pixels here, so the pixel 41 units east (38.4
// pixels) is already past it.
TEST_F(GameHudFrames, MapTilesAtTheHudScale) {
  game.player.pos[0] = -4416098;  // map pixel x 984
  game.player.pos[1] = 3761633;   // map pixel y 640, the middle of row 2
  const testkit::GlImage image = frame("gamehud_radar_edge.png");
  EXPECT_TRUE(testkit::near(radar(image, 30, 0), onMap(kTileA), 3)) << radar(image, 30, 0);
  EXPECT_TRUE(testkit::near(radar(image, 41, 0), onMap(kTileB), 3)) << radar(image, 41, 0);
}

TEST_F(GameHudFrames, MapTilesAroundThePlayerClippedToTheDisc) {
  const testkit::GlImage image = frame("gamehud_radar.png");
  // The four tiles that meet under the player, the empty one as the default.
  EXPECT_TRUE(testkit::near(radar(image, -30, -30), onMap(kTileA), 3)) << radar(image, -30, -30);
  EXPECT_TRUE(testkit::near(radar(image, 30, -30), onMap(kTileB), 3)) << radar(image, 30, -30);
  EXPECT_TRUE(testkit::near(radar(image, -30, 30), onMap(kTileC), 3)) << radar(image, -30, 30);
  EXPECT_TRUE(testkit::near(radar(image, 30, 30), onMap(kDefault), 3)) << radar(image, 30, 30);
  // Between the inner and outer radius: health to the left over half the
  // ring, armour (64 of 127) to the right over a quarter, no map.
  const float d = 77.0f / std::sqrt(2.0f);
  const Rgba health{82, 122, 82, 255}, armour{51, 112, 156, 255}, shade{120, 120, 120, 255};
  EXPECT_TRUE(testkit::near(radar(image, -d, -d), health, 2)) << radar(image, -d, -d);
  EXPECT_TRUE(testkit::near(radar(image, -d, d), health, 2)) << radar(image, -d, d);
  EXPECT_TRUE(testkit::near(radar(image, d, -d), armour, 2)) << radar(image, d, -d);
  EXPECT_TRUE(testkit::near(radar(image, d, d), shade, 2)) << radar(image, d, d);
  // Outside the ring the window is untouched.
  EXPECT_EQ(radar(image, 84, 0), kClear);
  EXPECT_EQ(radar(image, 0, 84), kClear);
  // North on the rim straight above, the arrow upright in the middle.
  EXPECT_EQ(radar(image, 0, -75), kNorth);
  EXPECT_EQ(radar(image, 0, -5), kArrow);
  EXPECT_NE(radar(image, 5, 1), kArrow);
}

// The police flash tints the map: under blue only blue shows.
TEST_F(GameHudFrames, TheFlashTintsTheMap) {
  hud.flash.r = 0, hud.flash.g = 0, hud.flash.b = 192;
  const testkit::GlImage image = frame();
  EXPECT_TRUE(testkit::near(radar(image, -30, 30), Rgba{1, 6, 117, 255}, 3)) << radar(image, -30, 30);
  EXPECT_TRUE(testkit::near(radar(image, -30, -30), Rgba{1, 6, 8, 255}, 3)) << radar(image, -30, -30);
}

TEST_F(GameHudFrames, TheArrowTurnsWithTheHeading) {
  game.player.setHeading(16384);  // east
  const testkit::GlImage image = frame();
  EXPECT_EQ(radar(image, 5, 0), kArrow);
  EXPECT_NE(radar(image, 0, -5), kArrow);
}

TEST_F(GameHudFrames, BlipsOnTheRimInsideTheCircleOrNotAtAll) {
  Game::Blip clamped = blip(500, 0);  // 200 radar units east
  clamped.radarSprite = 106;
  clamped.radarColour = 7;
  Game::Blip unclamped = blip(0, -500);
  unclamped.radarSprite = 106;
  unclamped.radarColour = 7;
  unclamped.clampToRadarEdge = false;
  Game::Blip hidden = blip(-30, 0);
  hidden.radarSprite = 106;
  hidden.onRadar = false;
  Game::Blip dot = blip(-20, -20);
  dot.colour = 0x00FF00FF;
  Game::Blip labelled = blip(-500, 0);
  labelled.colour = 0x0000FFFF;
  labelled.label[0] = 'A', labelled.label[1] = 'B';
  game.blips = {clamped, unclamped, hidden, dot, labelled};
  const testkit::GlImage image = frame("gamehud_blips.png");

  const Rgba tinted{248, 0, 248, 255};  // white under the palette colour at alpha 0xF8
  EXPECT_TRUE(testkit::near(radar(image, 75, 0), tinted, 8)) << radar(image, 75, 0);
  EXPECT_FALSE(testkit::near(radar(image, 0, 75), tinted, 60)) << radar(image, 0, 75);
  EXPECT_FALSE(testkit::near(radar(image, -12, 0), tinted, 60));
  // The dot sits 8 units south-west of the centre; the labelled one,
  // radius 11 with a dark rim, stays 61 units from the centre.
  EXPECT_EQ(radar(image, -8, 8), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(radar(image, -61, -9), (Rgba{0, 0, 255, 255}));
  const Rgba rim = radar(image, -61, -11.9f);
  EXPECT_LT(std::max({rim.r, rim.g, rim.b}), 40) << rim;
}

TEST_F(GameHudFrames, WantedStarsWithTheirSprites) {
  game.wanted.loaded = true;
  game.wanted.tables.levelSettings[0] = {0, 3, 3, 3, 3, 3, 3};
  game.wanted.level = 2;
  // On a 1280 x 720 window the first star is at 891.5 units, then every 22.
  const auto star = [](const testkit::GlImage& image, int i) { return image.at(int((891.5f + 22 * i) * S), int(12 * S)); };
  testkit::GlImage image = frame("gamehud_stars.png");
  EXPECT_EQ(star(image, 0), kStar);
  EXPECT_EQ(star(image, 1), kStar);
  EXPECT_EQ(star(image, 2), kClear);
  // The second star worked off by three take-downs is drawn at half alpha.
  game.wanted.takeDowns = 3;
  image = frame();
  EXPECT_EQ(star(image, 0), kStar);
  EXPECT_TRUE(testkit::near(star(image, 1), Rgba{228, 100, 164, 255}, 2)) << star(image, 1);
  // On probation every star takes the probation sprite, and blinks.
  game.wanted.crimeState = WantedManager::kNoCrime;
  image = frame();
  EXPECT_EQ(star(image, 0), kProbationStar);
  EXPECT_EQ(star(image, 1), kProbationStar);
  hud.blinkVisible = false;
  image = frame();
  EXPECT_EQ(star(image, 0), kClear);
  // Without wanted tables there are no stars.
  game.wanted.loaded = false;
  hud.blinkVisible = true;
  image = frame();
  EXPECT_EQ(star(image, 0), kClear);
}

// Pixels of the cash colour in a block of the counter's corner.
int cashPixels(const testkit::GlImage& image, float x0, float x1, float y0, float y1) {
  int n = 0;
  for (int y = std::max(0, int(y0)); y < int(y1); ++y)
    for (int x = int(x0); x < int(x1); ++x)
      if (testkit::near(image.at(x, y), Rgba{0, 252, 133, 255}, 40)) ++n;
  return n;
}

TEST_F(GameHudFrames, TheCashCounterSlidesInRollsAndHides) {
  game.money = 2000;
  hud.cash.shown = hud.cash.previous = 1234;
  hud.cash.rolling = true;
  hud.cash.hold = 0;
  // "$1234" from x = 280 units, "+$766" after the width of "$1000" and a gap.
  const float split = 280 * S + Hud_TextWidth("$1000", 2 * S) + 8 * S;
  const float left = 270 * S, right = 600 * S, bottom = 60 * S;
  testkit::GlImage image = frame("gamehud_cash.png");
  EXPECT_GT(cashPixels(image, left, split - 4, 0, bottom), 50);
  EXPECT_GT(cashPixels(image, split, right, 0, bottom), 50);
  // Still, the difference goes.
  hud.cash.rolling = false;
  image = frame();
  EXPECT_GT(cashPixels(image, left, split - 4, 0, bottom), 50);
  EXPECT_EQ(cashPixels(image, split, right, 0, bottom), 0);
  // Sliding out, the counter rises past the window's top; gone at 42.
  hud.cash.hold = 30;
  image = frame();
  EXPECT_GT(cashPixels(image, left, split, 0, bottom), 0);
  EXPECT_EQ(cashPixels(image, left, split, 25 * S, bottom), 0);
  hud.cash.hold = CashMeter::kHidden;
  image = frame();
  EXPECT_EQ(cashPixels(image, left, right, 0, bottom), 0);
}

// The HUD keeps every GL state it changes to itself.
TEST_F(GameHudFrames, LeavesTheTwoDimensionalPassAsItFoundIt) {
  game.wanted.loaded = true;
  game.wanted.level = 3;
  game.money = 50;
  hud.cash.hold = 0;
  Game::Blip labelled = blip(5, 5);
  labelled.label[0] = 'Z';
  game.blips = {labelled};
  Hud_Begin(kW, kH);
  const testkit::GlState before = testkit::gl_state();
  hud.render(game, kW, kH);
  EXPECT_EQ(testkit::gl_state(), before);
  Hud_End();
}

TEST_F(GameHudFrames, WithoutItsSheetTheHudLoadsNothingAndStaysDark) {
  const testkit::SheetFiles sheet = alwaysLoadedSheet();
  Bytes badSet = sheet.set;
  badSet.pop_back();
  const struct {
    const char* name;
    const Bytes* set;
    const Bytes* png;
  } cases[] = {{"no sprite set", nullptr, &sheet.png},
               {"short sprite set", &badSet, &sheet.png},
               {"no picture", &sheet.set, nullptr},
               {"picture not a PNG", &sheet.set, &sheet.set}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::DataFolder folder;
    if (c.set) folder.wad_entry("SS_AlwaysLoaded.bin", *c.set);
    if (c.png) folder.loose("ss_alwaysloaded.png", *c.png);
    folder.write();
    EXPECT_FALSE(hud.init(folder.dir()));
    EXPECT_EQ(hud.alwaysLoadedTexture, 0u);
    EXPECT_EQ(hud.map.width, 0);  // the map read before is let go
    EXPECT_TRUE(hud.alwaysLoaded.sprites.empty());
    const testkit::GlImage image = frame();
    EXPECT_EQ(radar(image, 0, 0), kClear);
    EXPECT_EQ(radar(image, -30, -30), kClear);
  }
}

}  // namespace
