// The screens over the synthetic city as Game::render draws them in the
// 1280 x 720 test window: Escape pauses behind the pause screen with a
// plug-in's button, a death breaks the city's frame into shards, and the
// colour grade turns the world grey under an ungraded pause screen. The
// frames are under build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "../engine/hud_font.h"
#include "game/game.h"
#include "game/keydispatch.h"
#include "hud/pausescreen.h"
#include "plugins/plugins.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_city_game.h"
#include "testkit/gl_env.h"
#include "testkit/screen_art.h"
#include "testkit/synthetic_city.h"

using testkit::Rgba;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kDefaultStyle[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
constexpr Rgba kGold{0xF2, 0xC2, 0x30, 255};

int g_presses = 0;
void press(void*) { ++g_presses; }

class ScreensInTheCity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    folder.loose("shard_tables.bin", testkit::shard_tables_bin(testkit::window_shards()));
    const hud_font::Files font = hud_font::build();
    folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
    folder.loose("iphone_hel_16x16.png", font.png);
    folder.write();
    // At the corner of the lit block, the black one west of it and the
    // grass north of both.
    const auto centre = testkit::SyntheticCity::blockCentre(0, 0);
    ready_ = testkit::start_game_in_city(folder.dir(), {centre[0] - 60, centre[1] + 60});
  }
  static void TearDownTestSuite() { TheGame().shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(ready_);
    ASSERT_TRUE(game.pauseScreen.texture != 0) << "the city carries SS_Hud";
    ASSERT_TRUE(game.deathScreen.loaded);
  }
  void TearDown() override {
    std::copy(std::begin(kDefaultStyle), std::end(kDefaultStyle), game.renderStyle);
    game.setPause(false);
    game.deathScreen.close();
    Plugins_Shutdown();  // drops the buttons
  }

  Game& game = TheGame();
  static inline bool ready_ = false;
};

int brightness(Rgba c) { return c.r + c.g + c.b; }

TEST_F(ScreensInTheCity, EscapePausesBehindThePauseScreenWithThePluginsButtons) {
  ASSERT_EQ(Plugins_HostApi()->add_pause_button("Teleport", press, nullptr), 1);
  const testkit::GlImage play = testkit::game_frame("city_playing.png");
  EXPECT_TRUE(game.key(kKeyEscape));
  EXPECT_TRUE(game.pauseOpen);
  EXPECT_TRUE(game.paused);
  game.pauseScreen.select(+1);
  const testkit::GlImage paused = testkit::game_frame("city_paused.png");
  // The frozen frame under the veil, a tenth as bright.
  const Rgba before = play.at(1000, 600), after = paused.at(1000, 600);
  EXPECT_GT(brightness(before), 100);
  EXPECT_LT(brightness(after), brightness(before) / 5);
  float x = 0, y = 0, w = 0, h = 0;
  PauseScreen::buttonRect(0, 1, kW, kH, x, y, w, h);
  EXPECT_EQ(paused.at(int(x + 10), int(y + h - 2)), kGold);

  EXPECT_TRUE(game.pauseKey(kKeyReturn));
  EXPECT_EQ(g_presses, 1);
  EXPECT_FALSE(game.pauseOpen);
}

// At the first counted tick the shards show the frame unbroken; from tick
// 31 the centre of the window is black between them.
TEST_F(ScreensInTheCity, DeathBreaksTheFrameIntoShards) {
  const testkit::GlImage play = testkit::game_frame("city_before_death.png");
  game.deathScreen.open(false);
  testkit::game_frame("city_death_copy.png");
  game.deathScreen.ticks = 1;
  const testkit::GlImage whole = testkit::game_frame("city_death_whole.png");
  for (const auto& [px, py] : {std::pair{200, 600}, {1000, 600}, {640, 200}})
    EXPECT_TRUE(testkit::near(whole.at(px, py), play.at(px, py), 3)) << px << ", " << py;
  game.deathScreen.ticks = 31;
  const testkit::GlImage broken = testkit::game_frame("city_death_broken.png");
  EXPECT_EQ(broken.at(kW / 2, kH / 2 + 40), (Rgba{0, 0, 0, 255}));
  // The corner shards, 150 x 120 units out: 187.5 pixels aside, 112.5 up or
  // down.
  EXPECT_TRUE(testkit::near(broken.at(kW - 10, kH - 10), play.at(1082, 598), 8));
  EXPECT_TRUE(testkit::near(broken.at(10, 10), play.at(198, 122), 8));
}

// Grey world, gold button: the 2D pass comes after the grade.
TEST_F(ScreensInTheCity, GradeColoursTheWorldButNotThePauseScreen) {
  Plugins_HostApi()->add_pause_button("Teleport", press, nullptr);
  game.renderStyle[6] = 0;  // saturation
  const testkit::GlImage grey = testkit::game_frame("city_graded.png");
  const Rgba c = grey.at(1000, 600);
  EXPECT_TRUE(testkit::near(c, {c.r, c.r, c.r, 255}, 1)) << c;
  game.setPause(true);
  game.pauseScreen.selected = 0;
  const testkit::GlImage paused = testkit::game_frame("city_graded_paused.png");
  float x = 0, y = 0, w = 0, h = 0;
  PauseScreen::buttonRect(0, 1, kW, kH, x, y, w, h);
  EXPECT_EQ(paused.at(int(x + 10), int(y + h - 2)), kGold);
}

}  // namespace
