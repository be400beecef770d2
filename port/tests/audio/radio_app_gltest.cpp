// The radio app on a small data folder: three stations (one without its
// track) and the extra station, logos of different widths and the HUD font
// for the heading, driven by keys, clicks and swipes and drawn at the
// window's scale (a frame is kept as build/radio_app.png to look at).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/radio.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "../engine/hud_font.h"
#include "mixer_harness.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/mp3_writer.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

constexpr int kTab = 43, kEscape = 41, kRight = 79, kLeft = 80, kUp = 82;

testkit::SpriteRecord logo(int id, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  return {{uint8_t(id), 0, 0, 0}, x, y, 0, 0, w, h};
}

class RadioAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESTKIT_REQUIRE_TOOLS("sox", "lame");
    setenv("ZOQ_HEADLESS", "1", 1);
    Audio_Shutdown();
    ASSERT_TRUE(Audio_Init());
    SDL_PauseAudioDevice(AudioDevice::id(), 1);
    OS_SetDocumentsRoot(saves.path().string());

    testkit::RadioTablesData d;
    for (size_t i = 0; i < d.settings.size(); ++i) d.settings[i] = uint8_t(21 + i);
    d.stations = {{0, 0, 1, 2}, {1, 1, 3, 4}, {2, 2, 5, 6}};
    d.trackNames = {"a.mp3", "missing.mp3", "c.mp3"};
    folder.loose("radio_tables.bin", testkit::radio_tables_bin(d));
    testkit::TempDir mp3("zoq-radio-app-mp3");
    for (const char* name : {"a.mp3", "c.mp3"}) {
      testkit::write_mp3(mp3 / name, {{1.0, 440}}, testkit::Mp3Format{44100, 2, 64});
      folder.loose(name, testkit::read_file(mp3 / name));
    }
    // Logos 0 (100 wide), 2 (60) and 14 (the extra station, 80); stars,
    // volume bar, buttons and the volume steps 21..30 elsewhere on the sheet.
    std::vector<testkit::SpriteRecord> sprites = {logo(0, 0, 0, 100, 40),  logo(2, 0, 40, 60, 40),
                                                  logo(14, 0, 80, 80, 40), logo(7, 100, 0, 10, 10),
                                                  logo(17, 110, 0, 20, 10), logo(20, 100, 20, 60, 10),
                                                  logo(13, 100, 40, 40, 20), logo(15, 100, 60, 40, 20)};
    for (int v = 21; v <= 30; ++v) sprites.push_back(logo(v, 100, 80, uint16_t(6 * (v - 20)), 10));
    folder.wad_entry("SS_Radio.bin", testkit::sprite_set(sprites));
    std::vector<uint8_t> rgba(320 * 320 * 4);
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 320; ++x) {
        uint8_t* p = &rgba[(size_t(y) * 320 + x) * 4];
        p[0] = uint8_t(x < 200 ? 40 + y / 2 : 250), p[1] = uint8_t(x < 200 ? 200 : 200), p[2] = uint8_t(x < 200 ? 90 : 40);
        p[3] = 255;
      }
    folder.loose("ss_radio.png", testkit::rgba_png(320, 320, rgba));
    testkit::add_tbq(folder, "e_main.tbq", std::vector<std::u16string>(64, u""));
    const hud_font::Files font = hud_font::build();
    folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
    folder.loose("iphone_hel_16x16.png", font.png);
    folder.write();
    ASSERT_TRUE(Hud_Init(folder.dir()));
    ASSERT_TRUE(radio.init(folder.dir(), {}));
    game = std::make_unique<Game>();
    Vehicle car;
    car.id = 5;
    game->vehicles.push_back(car);
  }
  void TearDown() override {
    if (game) radio.openApp(false, *game);
    radio.shutdown();
    Audio_Shutdown();
  }
  void enterCar() {
    game->playerVehicle = 0;
    radio.update(*game);
  }

  testkit::TempDir saves{"zoq-radio-app-saves"};
  testkit::DataFolder folder;
  std::unique_ptr<Game> game;
  Radio radio;
};

TEST_F(RadioAppTest, TabOpensItOnlyInARadioVehicleAndKeysDriveIt) {
  EXPECT_FALSE(radio.key(kTab, *game));  // on foot
  EXPECT_FALSE(radio.appOpen);
  game->vehicles[0].isBike = true;
  game->playerVehicle = 0;
  EXPECT_FALSE(radio.key(kTab, *game));  // a bike has no radio
  game->vehicles[0].isBike = false;
  enterCar();
  EXPECT_FALSE(radio.key(kRight, *game));  // closed: only Tab is taken
  ASSERT_TRUE(radio.key(kTab, *game));
  EXPECT_TRUE(radio.appOpen);
  EXPECT_TRUE(game->paused);
  EXPECT_TRUE(Audio_SfxPaused());
  // Available stations 0, 2 and the extra one: logos 100, 60 and 80 wide.
  EXPECT_EQ(radio.order, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(radio.slotX, (std::vector<int32_t>{0, 140, 240}));
  EXPECT_EQ(radio.carouselWidth, 360);

  EXPECT_TRUE(radio.key(kRight, *game));  // skips the station without its track
  EXPECT_EQ(radio.selected, 2);
  EXPECT_TRUE(radio.moving);
  EXPECT_EQ(radio.carouselDir, 1);
  EXPECT_TRUE(radio.key(kLeft, *game));
  EXPECT_TRUE(radio.key(kLeft, *game));  // wraps to the extra station
  EXPECT_EQ(radio.selected, 3);
  EXPECT_EQ(radio.carouselDir, -1);  // 240 ahead is more than half way round: the short way back
  // The carousel travels; the station starts when it arrives.
  for (int i = 0; i < 60 && radio.moving; ++i) radio.advanceCarousel(*game);
  EXPECT_FALSE(radio.moving);
  EXPECT_LE(std::abs(radio.carouselPos - 240), 3);

  for (int i = 0; i < 4; ++i) EXPECT_TRUE(radio.key(kUp, *game));
  EXPECT_EQ(radio.volumeLevel, 10);  // clamped
  EXPECT_TRUE(radio.key(12, *game));  // any other key is taken too
  EXPECT_TRUE(radio.key(kEscape, *game));
  EXPECT_FALSE(radio.appOpen);
  EXPECT_FALSE(game->paused);
  EXPECT_FALSE(Audio_SfxPaused());
}

TEST_F(RadioAppTest, OneStationLeftStaysPutAndLeavingTheCarClosesTheApp) {
  enterCar();
  radio.stations[2].available = false;
  radio.stations[3].available = false;
  radio.openApp(true, *game);
  ASSERT_EQ(radio.order.size(), 1u);
  radio.key(kLeft, *game);
  radio.key(kRight, *game);
  EXPECT_EQ(radio.selected, 0);
  EXPECT_FALSE(radio.moving);
  game->playerVehicle = -1;
  radio.renderApp(1280, 720, *game);
  EXPECT_FALSE(radio.appOpen);
  EXPECT_FALSE(game->paused);
}

TEST_F(RadioAppTest, ClicksAndSwipes) {
  enterCar();
  radio.openApp(true, *game);
  radio.appClick(320, 150, *game);  // right of the selected logo
  EXPECT_EQ(radio.selected, 2);
  radio.appClick(290, 295, *game);  // volume +
  EXPECT_EQ(radio.volumeLevel, 9);
  radio.appClick(180, 295, *game);  // volume -
  EXPECT_EQ(radio.volumeLevel, 8);
  radio.appClick(180, 330, *game);  // below the buttons: nothing
  EXPECT_EQ(radio.volumeLevel, 8);

  // A drag of 4 units does not swipe; of 5 it swipes once, however far.
  radio.appPointer(240, 100, true, false, *game);
  radio.appPointer(244, 100, true, false, *game);
  EXPECT_EQ(radio.selected, 2);
  radio.appPointer(245, 100, true, false, *game);
  EXPECT_EQ(radio.selected, 0);  // dragged right: the previous station
  radio.appPointer(400, 100, true, false, *game);
  EXPECT_EQ(radio.selected, 0);
  radio.appPointer(400, 100, false, false, *game);  // a release after a swipe is no click
  EXPECT_EQ(radio.selected, 0);
  // A press released where it began is a click.
  radio.appPointer(420, 150, true, false, *game);
  radio.appPointer(423, 153, false, false, *game);
  EXPECT_EQ(radio.selected, 2);

  radio.appClick(40, 330, *game);  // the close area
  EXPECT_FALSE(radio.appOpen);
}

// The app takes its click from the plug-in host's frame input.
TEST_F(RadioAppTest, AClickOfTheFrameReachesTheApp) {
  enterCar();
  radio.openApp(true, *game);
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  const Radio::AppView v = Radio::appView(w, h);
  Host_TestMouse(int(v.offsetX + 290 * v.scale), int(v.offsetY + 295 * v.scale), 1, 0);  // volume +
  Host_TestMouseHeld(0);
  Plugins_BeginFrame(w, h);
  Hud_Begin(w, h);
  radio.renderApp(w, h, *game);
  Hud_End();
  EXPECT_EQ(radio.volumeLevel, 9);
  Plugins_BeginFrame(w, h);  // the click was this frame's only
  radio.renderApp(w, h, *game);
  EXPECT_EQ(radio.volumeLevel, 9);
  Host_TestMouse(-1, -1, 0, 0);
  Host_TestMouseHeld(-1);
}

TEST_F(RadioAppTest, StarsVolumeBarAndScale) {
  enterCar();
  radio.openApp(true, *game);
  radio.stations[0].listened = 50;
  radio.stations[2].listened = 10;
  radio.stations[3].listened = 20;  // the extra station has no track: no stars, not counted
  EXPECT_EQ(radio.favoriteStars(0), 2);
  EXPECT_EQ(radio.favoriteStars(2), 1);
  EXPECT_EQ(radio.favoriteStars(3), 0);
  radio.stations[2].listened = 0;
  EXPECT_EQ(radio.favoriteStars(2), 0);

  radio.volumeShownAt = 100.0;
  const struct {
    double now;
    float alpha;
  } alphas[] = {{99.0, 0.4f}, {100.0, 0.4f}, {100.125, 0.7f}, {101.0, 1.0f}, {103.5, 0.5f}, {110.0, 0.4f}};
  for (const auto& a : alphas) EXPECT_NEAR(radio.volumeAlpha(a.now), a.alpha, 1e-6) << a.now;

  const Radio::AppView v = Radio::appView(1920, 1080);
  EXPECT_FLOAT_EQ(v.scale, 2.7f);
  EXPECT_FLOAT_EQ(v.offsetX, 312.0f);
  EXPECT_FLOAT_EQ(v.offsetY, (1080 - 340 * 2.7f) / 2 + 27);
}

TEST_F(RadioAppTest, DrawsAtTheWindowsScale) {
  enterCar();
  radio.stations[0].listened = 30;
  radio.stations[2].listened = 10;
  radio.openApp(true, *game);
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  Hud_Begin(w, h);
  radio.renderApp(w, h, *game);
  Hud_End();
  const testkit::GlImage frame = testkit::gl_read_screen();
  testkit::save_png(frame, testkit::build_dir() / "radio_app.png");
  EXPECT_EQ(testkit::gl_errors(), "");
  const Radio::AppView v = Radio::appView(w, h);
  auto at = [&](float x, float y) { return frame.at(int(v.offsetX + x * v.scale), int(v.offsetY + y * v.scale)); };
  EXPECT_EQ(frame.at(2, 2), (testkit::Rgba{0, 0, 0, 255}));
  // The selected logo (100 wide) centred at x 240, row 85 down.
  const testkit::Rgba centre = at(240, 100);
  EXPECT_TRUE(testkit::near(centre, {uint8_t(40 + 30 / 2), 200, 90, 255}, 12)) << centre;
  // The others dim with their distance: past 233 an entry wraps round to
  // the left, so the extra station (slot 240) shows at 70 at half strength
  // and station 2 (slot 140) at -30, nearly gone.
  const testkit::Rgba extra = at(110, 100);
  EXPECT_NEAR(int(extra.g), 100, 12) << extra;
  const testkit::Rgba far = at(0, 100);
  EXPECT_NEAR(int(far.g), 200 / 12, 8) << far;
  EXPECT_EQ(at(360, 100), (testkit::Rgba{0, 0, 0, 255}));
  // The heading in white, centred at x 240 from y -34 down: e_main's title
  // text is empty, so it is the app's own.
  const float headingWidth = Hud_TextWidth("Music Player", 1.0f) * v.scale;
  ASSERT_GT(headingWidth, 0);
  int left = INT_MAX, right = INT_MIN;
  const int top = int(v.offsetY - 34 * v.scale), bottom = int(v.offsetY + (Hud_LineHeight(1.0f) - 34) * v.scale);
  for (int y = std::max(top, 0); y < bottom; ++y)
    for (int x = 0; x < w; ++x)
      if (const testkit::Rgba p = frame.at(x, y); p.r > 128 && p.g > 128 && p.b > 128)
        left = std::min(left, x), right = std::max(right, x);
  ASSERT_LE(left, right) << "no heading drawn";
  EXPECT_NEAR((left + right + 1) / 2.0f, v.offsetX + 240 * v.scale, 3 * v.scale);
  EXPECT_NEAR(float(right + 1 - left), headingWidth, 3 * v.scale);
}

}  // namespace
