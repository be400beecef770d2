// The weapon HUD and the weapon wheel drawn into the test window (1280 x
// 720: scale 0.9375, design offset 170) from small sprite sheets whose
// sprites are plain coloured tiles.
#include "combat/weaponhud.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../engine/hud_font.h"
#include "combat/weapons.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "engine/uifont.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/subprocess.h"

using testkit::Bytes;
using testkit::Rgba;

namespace {

constexpr int kTab = 43, kEscape = 41, kSpace = 44;
constexpr int kPistol = 7, kShotgun = 10;

// ---- Fixture files --------------------------------------------------------------

// The colour of sprite i of a sheet.
Rgba tileColour(int i) {
  return {uint8_t(55 + i * 37 % 200), uint8_t(55 + i * 91 % 200), uint8_t(55 + i * 53 % 200), 255};
}

struct SheetFiles {
  Bytes set, png;
};

// `count` square tiles of `side` sheet units in rows of `columns`, anchored
// at their centres, drawn into a PNG twice the sheet's size. A tile has a
// dark one-unit border so that its edges show.
SheetFiles tileSheet(int count, int side, int columns) {
  const int rows = (count + columns - 1) / columns;
  const int w = 2 * side * columns, h = 2 * side * rows;
  Bytes rgba(size_t(w) * h * 4, 0);
  std::vector<testkit::SpriteRecord> sprites;
  for (int i = 0; i < count; ++i) {
    const int x = i % columns * side, y = i / columns * side;
    sprites.push_back({{}, uint16_t(x), uint16_t(y), int16_t(side / 2), int16_t(side / 2), uint16_t(side),
                       uint16_t(side)});
    for (int py = 2 * y; py < 2 * (y + side); ++py)
      for (int px = 2 * x; px < 2 * (x + side); ++px) {
        const bool edge = px - 2 * x < 2 || py - 2 * y < 2 || 2 * (x + side) - px <= 2 || 2 * (y + side) - py <= 2;
        const Rgba c = edge ? Rgba{20, 20, 20, 255} : tileColour(i);
        uint8_t* p = &rgba[(size_t(py) * w + px) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      }
  }
  return {testkit::sprite_set(sprites), testkit::rgba_png(uint32_t(w), uint32_t(h), rgba)};
}

// The HUD sheet: 26 blank sprites, then sprite 26, the slot frame: an
// 88-unit white ring with its top-left as anchor.
SheetFiles hudSheet() {
  std::vector<testkit::SpriteRecord> sprites;
  for (int i = 0; i < 26; ++i) sprites.push_back({{}, uint16_t(4 * i), 0, 2, 2, 4, 4});
  sprites.push_back({{}, 0, 8, 0, 0, 88, 88});
  const int w = 2 * 104, h = 2 * 96;
  Bytes rgba(size_t(w) * h * 4, 0);
  for (int py = 16; py < 16 + 176; ++py)
    for (int px = 0; px < 176; ++px) {
      const int ex = std::min(px, 175 - px), ey = std::min(py - 16, 191 - py);
      if (std::min(ex, ey) >= 6) continue;
      uint8_t* p = &rgba[(size_t(py) * w + px) * 4];
      p[0] = p[1] = p[2] = 230, p[3] = 255;
    }
  return {testkit::sprite_set(sprites), testkit::rgba_png(uint32_t(w), uint32_t(h), rgba)};
}

// A data folder with the three sheets (and the HUD font); `skip` names a
// sprite set left out.
void writeSheets(testkit::DataFolder& folder, const char* skip = "") {
  const SheetFiles weapons = tileSheet(32, 40, 8), always = tileSheet(71, 24, 10), hud = hudSheet();
  const struct {
    const char* set;
    const char* png;
    const SheetFiles& files;
  } sheets[] = {{"SS_Weapons.bin", "ss_weapons.png", weapons},
                {"SS_AlwaysLoaded.bin", "ss_alwaysloaded.png", always},
                {"SS_Hud.bin", "ss_hud.png", hud}};
  for (const auto& s : sheets) {
    if (std::string(skip) != s.set) folder.wad_entry(s.set, s.files.set);
    folder.loose(s.png, s.files.png);
  }
  const hud_font::Files font = hud_font::build();
  folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
  folder.loose("iphone_hel_16x16.png", font.png);
}

Bytes buttonConfig(size_t size, int16_t x, int16_t y) {
  Bytes b(size, 0);
  b[185] = uint8_t(x), b[186] = uint8_t(uint16_t(x) >> 8);
  b[187] = uint8_t(y), b[188] = uint8_t(uint16_t(y) >> 8);
  return b;
}

Bytes weaponTable() {
  testkit::WeaponTablesData d;
  for (int t = 0; t < 28; ++t) {
    auto& r = d.weaponRecords[size_t(t)];
    r[1] = 200;  // maxAmmo
    r[2] = 0;    // no clip
    r[11] = 7;
  }
  d.weaponRecords[0][11] = 0;
  d.weaponRecords[kWeaponTaser][11] = 2;
  d.weaponRecords[kPistol][2] = 12;
  d.weaponRecords[kPistol][11] = 3;
  d.weaponRecords[kShotgun][11] = 4;
  d.weaponRecords[13][11] = 5;  // no clip
  d.weaponShared = {1, 2, 3};
  return testkit::weapon_tables_bin(d);
}

// ---- The fixture -------------------------------------------------------------------

class WeaponHud : public ::testing::Test {
 protected:
  void SetUp() override {
    writeSheets(folder);
    folder.loose("weapon_tables.bin", weaponTable());
    folder.write();
    ASSERT_TRUE(Weapons_Init(folder.dir()));
    ASSERT_TRUE(Hud_Init(folder.dir()));
    ASSERT_TRUE(WeaponHud_Init(folder.dir()));

    game.playerVehicle = -1;
    game.player = Player();
    game.paused = false;
    game.weapons.reset();
    game.weapons.create(2, kWeaponTaser, 0);
    game.weapons.create(3, kPistol, 48);
    game.weapons.create(4, kShotgun, 0);  // empty
    game.weapons.create(5, 13, 30);
    Weapon* pistol = game.weapons.slot(3);
    pistol->ammo = 48;
    pistol->clip = 12;
    game.weapons.slot(4)->ammo = 0;
    game.weapons.setUse(kPistol);
    ASSERT_EQ(game.weapons.currentType(), kPistol);
  }
  void TearDown() override {
    WeaponHud_Shutdown();
    game.paused = false;
    game.weapons.reset();
    EXPECT_EQ(testkit::gl_errors(), "");
  }

  // One frame of the HUD with the pointer at a design point of the 1280 x
  // 720 window (scale 0.9375, offset 170).
  void frame(weaponhud::Pointer p = {}) {
    glClearColor(0.1f, 0.12f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Hud_Begin(kW, kH);
    weaponhud::render(game, kW, kH, p);
    Hud_End();
  }
  static weaponhud::Pointer at(int designX, int designY, bool down, bool clicked = false) {
    return {int(std::lround((designX + 170) * 0.9375)), int(std::lround(designY * 0.9375)), down, clicked};
  }
  // Presses at one design point and releases at another over two frames.
  void pressAndRelease(int x0, int y0, int x1, int y1) {
    frame(at(x0, y0, true));
    frame(at(x1, y1, false));
  }
  static Rgba pixelAt(int designX, int designY) {
    const Rgba c = testkit::gl_read_pixel(int((designX + 170) * 0.9375), int(designY * 0.9375));
    return {c.r, c.g, c.b, 255};
  }
  static void save(const char* name) {
    const auto dir = testkit::screenshots_dir();
    EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
  }

  static constexpr int kW = 1280, kH = 720;
  testkit::DataFolder folder;
  Game& game = TheGame();
};

// ---- Loading -------------------------------------------------------------------------

TEST(WeaponHudLoad, EverySheetIsNeeded) {
  for (const char* skip : {"SS_Weapons.bin", "SS_AlwaysLoaded.bin", "SS_Hud.bin"}) {
    testkit::DataFolder folder;
    writeSheets(folder, skip);
    folder.write();
    EXPECT_FALSE(WeaponHud_Init(folder.dir())) << skip;
    EXPECT_FALSE(WeaponHud_Ok()) << skip;
  }
}

TEST(WeaponHudLoad, TheButtonConfigMovesTheButtonOnlyWhenLongerThan240Bytes) {
  struct Case {
    size_t size;
    int x, y;
  };
  const Case cases[] = {{0, 835, 575}, {240, 835, 575}, {241, 675, 475}, {400, 675, 475}};
  for (const Case& c : cases) {
    testkit::DataFolder folder;
    writeSheets(folder);
    if (c.size) folder.loose("buttonconfig", buttonConfig(c.size, 700, 500));
    folder.write();
    ASSERT_TRUE(WeaponHud_Init(folder.dir())) << c.size;
    EXPECT_EQ(weaponhud::buttonX(), c.x) << c.size;
    EXPECT_EQ(weaponhud::buttonY(), c.y) << c.size;
  }
  WeaponHud_Shutdown();
}

// ---- The HUD -------------------------------------------------------------------------

TEST_F(WeaponHud, AmmoText) {
  struct Case {
    int type, ammo, clip;
    bool wheel;
    const char* text;
  };
  const Case cases[] = {
      {kPistol, 48, 12, true, "12/36"},  {kPistol, 48, 12, false, "12/36"},  // has a clip
      {13, 30, 0, false, "30"},          {13, 30, 0, true, "0/30"},          // no clip
      {kPistol, 5, 12, true, "12/-7"},   {kPistol, -1, 0, true, ""},          // infinite
      {1, 0, 0, true, ""},               {kWeaponTaser, 9, 0, true, ""},
  };
  for (const Case& c : cases) {
    Weapon w(c.type);
    w.ammo = int16_t(c.ammo);
    w.clip = uint8_t(c.clip);
    EXPECT_EQ(weaponhud::ammoText(w, c.wheel), c.text) << c.type << " " << c.ammo << " " << c.wheel;
  }
}

TEST_F(WeaponHud, TheButtonShowsTheCurrentWeaponAndItsAmmo) {
  frame();
  save("weaponhud_button.png");
  // The pistol's small icon (sprite 49) is centred on the button (835, 575).
  EXPECT_TRUE(testkit::near(pixelAt(835, 568), tileColour(49), 2)) << pixelAt(835, 568);
  EXPECT_FALSE(WeaponHud_WheelOpen());

  for (auto hide : {+[](Game& g) { g.playerVehicle = 0; }, +[](Game& g) { g.player.dead = 1; },
                    +[](Game& g) { g.paused = true; }}) {
    SetUp();
    hide(game);
    frame();
    EXPECT_FALSE(testkit::near(pixelAt(835, 568), tileColour(49), 2));
  }
}

// ---- The wheel -----------------------------------------------------------------------

TEST_F(WeaponHud, TabOpensTheWheelOnlyOnFootAndItPausesTheGame) {
  EXPECT_FALSE(WeaponHud_Key(game, kEscape));  // nothing to close
  EXPECT_FALSE(WeaponHud_Key(game, kSpace));

  game.playerVehicle = 0;
  EXPECT_FALSE(WeaponHud_Key(game, kTab));
  EXPECT_FALSE(WeaponHud_WheelOpen());
  game.playerVehicle = -1;

  EXPECT_TRUE(WeaponHud_Key(game, kTab));
  EXPECT_TRUE(WeaponHud_WheelOpen());
  EXPECT_TRUE(game.paused);
  EXPECT_TRUE(WeaponHud_Key(game, kSpace));  // swallowed while open
  EXPECT_TRUE(WeaponHud_Key(game, kEscape));
  EXPECT_FALSE(WeaponHud_WheelOpen());
  EXPECT_FALSE(game.paused);

  EXPECT_TRUE(WeaponHud_Key(game, kTab));
  EXPECT_TRUE(WeaponHud_Key(game, kTab));
  EXPECT_FALSE(WeaponHud_WheelOpen());

  // Entering a vehicle or dying closes it at the next frame.
  WeaponHud_SetWheel(game, true);
  game.player.dead = 1;
  frame();
  EXPECT_FALSE(WeaponHud_WheelOpen());
  EXPECT_FALSE(game.paused);
}

TEST_F(WeaponHud, TheWheelShowsTheSlotsAroundTheCurrentWeapon) {
  WeaponHud_SetWheel(game, true);
  frame();
  save("weaponhud_wheel.png");
  ASSERT_TRUE(WeaponHud_WheelOpen());
  // Big icons: fists (sprite 13) in slot 0, the taser (30) in slot 2, the
  // pistol (9) in slot 3 and at the centre; the empty shotgun in slot 4
  // shows none.
  EXPECT_TRUE(testkit::near(pixelAt(512, 140), tileColour(13), 2)) << pixelAt(512, 140);
  EXPECT_TRUE(testkit::near(pixelAt(704, 332), tileColour(30), 2)) << pixelAt(704, 332);
  EXPECT_TRUE(testkit::near(pixelAt(647, 467), tileColour(9), 2)) << pixelAt(647, 467);
  EXPECT_TRUE(testkit::near(pixelAt(512, 332), tileColour(9), 2)) << pixelAt(512, 332);
  EXPECT_TRUE(testkit::near(pixelAt(512, 524), {25, 30, 51, 255}, 2)) << pixelAt(512, 524);
  // The current slot's frame is opaque, the others faint.
  const Rgba lit = pixelAt(647 - 42, 479);
  const Rgba faint = pixelAt(512 - 42, 536);
  EXPECT_GT(lit.r, 200);
  EXPECT_LT(faint.r, 100);
  EXPECT_GT(faint.r, 25);
}

TEST_F(WeaponHud, PressAndReleaseOnAnEntrySelectsIt) {
  WeaponHud_SetWheel(game, true);
  frame();
  pressAndRelease(704, 344, 700, 350);  // the taser in slot 2
  EXPECT_EQ(game.weapons.currentType(), kWeaponTaser);
  EXPECT_FALSE(WeaponHud_WheelOpen());
  EXPECT_FALSE(game.paused);
}

TEST_F(WeaponHud, ReleasingElsewhereKeepsTheWheelOrClosesItWithoutAChange) {
  WeaponHud_SetWheel(game, true);
  frame();
  pressAndRelease(704, 344, 512, 152);  // slot 2, then slot 0
  EXPECT_TRUE(WeaponHud_WheelOpen());
  EXPECT_EQ(game.weapons.currentType(), kPistol);

  pressAndRelease(704, 344, 100, 700);  // slot 2, then nothing
  EXPECT_FALSE(WeaponHud_WheelOpen());
  EXPECT_EQ(game.weapons.currentType(), kPistol);
}

TEST_F(WeaponHud, AClickSelectsAtOnceAndAnEmptyWeaponCannotBePicked) {
  WeaponHud_SetWheel(game, true);
  frame();
  frame(at(512, 152, false, true));  // a click on the fists
  EXPECT_EQ(game.weapons.currentType(), 0);
  EXPECT_FALSE(WeaponHud_WheelOpen());

  WeaponHud_SetWheel(game, true);
  frame(at(512, 536, false, true));  // the empty shotgun: a click on nothing
  EXPECT_FALSE(WeaponHud_WheelOpen());
  EXPECT_EQ(game.weapons.currentType(), 0);
}

TEST_F(WeaponHud, AWideWindowCentresTheDesignArea) {
  // 2560 x 1080: scale 1.40625, design width 1820, offset 398.
  WeaponHud_SetWheel(game, true);
  const auto pointer = [](int x, int y, bool down) {
    return weaponhud::Pointer{int(std::lround((x + 398) * 1.40625)), int(std::lround(y * 1.40625)), down, false};
  };
  weaponhud::render(game, 2560, 1080, pointer(704, 344, true));
  weaponhud::render(game, 2560, 1080, pointer(704, 344, false));
  EXPECT_EQ(game.weapons.currentType(), kWeaponTaser);
}

TEST_F(WeaponHud, IconsForPlugins) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Hud_Begin(kW, kH);
  EXPECT_TRUE(WeaponHud_DrawIcon(kPistol, 100, 100, 200, 80, 1.0f));
  EXPECT_FALSE(WeaponHud_DrawIcon(24, 100, 100, 200, 80, 1.0f));  // no icon
  EXPECT_FALSE(WeaponHud_DrawIcon(26, 100, 100, 200, 80, 1.0f));
  EXPECT_FALSE(WeaponHud_DrawIcon(-1, 100, 100, 200, 80, 1.0f));
  EXPECT_TRUE(WeaponHud_DrawIcon(kPistol, 400, 100, 0, 80, 1.0f));  // nothing to draw into
  Hud_End();
  // Scaled by min(200/40, 80/40) = 2 to 80 x 80, its anchor (the tile's
  // centre) at the box's centre: x 160..240.
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(200, 140), tileColour(9), 2));
  EXPECT_EQ(testkit::gl_read_pixel(150, 140), (Rgba{0, 0, 0, 255}));

  // The plug-ins' slot: the same icon at alpha 1, its result as 1 or 0, and
  // the 2D state as the plug-in's pass had it.
  const ZoqHostApi* api = Plugins_HostApi();
  Hud_Begin(kW, kH);
  const testkit::GlState before = testkit::gl_state();
  EXPECT_EQ(api->draw_weapon_icon(kPistol, 600, 100, 200, 80), 1);
  EXPECT_EQ(testkit::gl_state(), before);
  EXPECT_EQ(api->draw_weapon_icon(24, 600, 100, 200, 80), 0);
  for (const float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
    EXPECT_EQ(api->draw_weapon_icon(kPistol, 900, 100, 200, bad), 0) << bad;
  EXPECT_EQ(api->draw_weapon_icon(kPistol, std::nanf(""), 100, 200, 80), 0);
  Hud_End();
  EXPECT_TRUE(testkit::near(testkit::gl_read_pixel(700, 140), tileColour(9), 2));
  EXPECT_EQ(testkit::gl_read_pixel(1000, 140), (Rgba{0, 0, 0, 255}));
  WeaponHud_Shutdown();
  EXPECT_FALSE(WeaponHud_DrawIcon(kPistol, 100, 100, 200, 80, 1.0f));
}

}  // namespace
