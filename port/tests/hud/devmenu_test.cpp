// The developer menu's keys, pages and rows on the game, without drawing.
#include "hud/devmenu.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "story/sequence.h"

namespace {

// Return and keypad Enter are both used to activate rows.
constexpr int kReturn = SDL_SCANCODE_RETURN, kEnter = SDL_SCANCODE_KP_ENTER, kEsc = SDL_SCANCODE_ESCAPE,
              kF3 = SDL_SCANCODE_F3, kTab = SDL_SCANCODE_TAB, kRight = SDL_SCANCODE_RIGHT, kLeft = SDL_SCANCODE_LEFT,
              kDown = SDL_SCANCODE_DOWN, kUp = SDL_SCANCODE_UP;

// Holds no keys at the start, so only the shift-tab case sees a modifier.
class DevMenuKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    Host_TestKeysHeld({});
    reset();
  }
  void TearDown() override {
    reset();
    Host_TestKeysReleased();
  }
  // Restores every game field that the menu's rows change, plus the mission, sequence and blips
  // that the mission-stop test builds.
  static void reset() {
    Game& game = TheGame();
    game.devMenu = DevMenu{};
    game.showDebugOverlay = false;
    game.showCollision = false;
    game.gameSpeed = 1.0f;
    game.playerVehicle = -1;
    game.vehicles.clear();
    game.player = Player{};
    game.wanted = WantedManager{};
    game.mission.reset();
    game.sequence.reset();
    game.blips.clear();
    game.widescreen.on = false;
    game.cutsceneKept = false;
    game.cutsceneCamera.active = false;
    game.world.cycle.time = 0;
    game.clockRunning = true;
  }
  // Opens the menu on a page and presses the keys.
  static DevMenu& press(int page, std::initializer_list<int> keys) {
    DevMenu& menu = TheGame().devMenu;
    menu.open = true;
    menu.page = page;
    menu.selected = 0;
    // Every key must be taken; a false return fails the test and names the key.
    for (int key : keys) EXPECT_TRUE(menu.key(TheGame(), key)) << key;
    // Rebuilds the rows after the keys, so value() reads what the keys left.
    menu.build(TheGame());
    return menu;
  }
  // The row's value as the menu shows it.
  static std::string value(DevMenu& menu, int row) { return menu.rows[static_cast<size_t>(row)].value(); }
};

// A closed menu refuses keys and leaves the selection at 0. An open menu takes even letters and
// backspace without closing. Esc and F3 each close it.
TEST_F(DevMenuKeys, ClosedMenuTakesNoKeyOpenMenuTakesEvery) {
  DevMenu& menu = TheGame().devMenu;
  EXPECT_FALSE(menu.key(TheGame(), kDown));
  EXPECT_EQ(menu.selected, 0);
  menu.open = true;
  EXPECT_TRUE(menu.key(TheGame(), SDL_SCANCODE_W));
  EXPECT_TRUE(menu.key(TheGame(), SDL_SCANCODE_BACKSPACE));
  EXPECT_TRUE(menu.open);
  for (int closer : {kEsc, kF3}) {
    menu.open = true;
    EXPECT_TRUE(menu.key(TheGame(), closer));
    EXPECT_FALSE(menu.open);
  }
}

// Page 0 has two rows, so three downs land on 1 and up from row 0 wraps to 1. Page 5 wraps at 7
// places (0 to 6). Six tabs return to page 2, so pages run 0 to 5, and shift-tab from 0 goes to 5.
TEST_F(DevMenuKeys, SelectionAndPagesWrap) {
  struct Case {
    const char* name;
    int page;
    std::vector<int> keys;
    bool shift;
    int wantPage, wantSelected;
  };
  const Case cases[] = {
      {"down wraps over two rows", 0, {kDown, kDown, kDown}, false, 0, 1},
      {"up from the first row", 0, {kUp}, false, 0, 1},
      {"down on the player page", 5, {kDown, kDown, kDown}, false, 5, 3},
      {"up wraps to the last place", 5, {kUp}, false, 5, 6},
      {"tab resets the selection", 5, {kDown, kTab}, false, 0, 0},
      {"six tabs come back", 2, {kTab, kTab, kTab, kTab, kTab, kTab}, false, 2, 0},
      {"shift-tab goes back", 0, {kTab}, true, 5, 0},
  };
  for (const Case& c : cases) {
    reset();
    if (c.shift) Host_TestKeysHeld({SDL_SCANCODE_RSHIFT});
    DevMenu& menu = TheGame().devMenu;
    menu.open = true;
    menu.page = c.page;
    // A non-zero scroll shows that changing page resets it to 0.
    menu.scroll = 4;
    for (int key : c.keys) menu.key(TheGame(), key);
    // Releases shift before checking, so the next case does not inherit it.
    Host_TestKeysHeld({});
    EXPECT_EQ(menu.page, c.wantPage) << c.name;
    EXPECT_EQ(menu.selected, c.wantSelected) << c.name;
    if (c.wantPage != c.page) { EXPECT_EQ(menu.scroll, 0) << c.name; }
  }
}

// Return turns the overlay on and Left turns it off. Three Rights on the collision row flip it
// off, on, off, on, ending on.
TEST_F(DevMenuKeys, OverlayAndMinigameSettingsStep) {
  Game& game = TheGame();
  press(0, {kReturn});
  EXPECT_TRUE(game.showDebugOverlay);
  press(0, {kLeft});
  EXPECT_FALSE(game.showDebugOverlay);
  DevMenu& overlay = press(0, {kDown, kRight, kRight, kRight});
  EXPECT_TRUE(game.showCollision);
  EXPECT_EQ(value(overlay, 1), "on");
  EXPECT_EQ(value(overlay, 0), "off");

  DevMenu& menu = press(3, {kLeft});  // wraps 0 -> 3
  EXPECT_EQ(menu.sinkingStyle, 3);
  EXPECT_EQ(value(menu, 0), "3 (small windscreen)");
  press(3, {kRight, kEnter});  // 3 -> 0, Enter steps up
  EXPECT_EQ(menu.sinkingStyle, 1);
  press(3, {kDown, kDown, kDown, kReturn});
  // The timer-bar row is activated without closing the menu.
  EXPECT_TRUE(menu.timerBar);
  EXPECT_TRUE(menu.open);
}

// The speed row is row 3 of page 4. A speed off the steps first snaps to the step at or above it,
// then moves. For example, 0.3 snaps to 0.5, so Right gives 1.0 and Left gives 0.25; 3.0 snaps to
// 4, so Left gives 2. The ends hold: 4 cannot go higher and 0.1 cannot go lower.
TEST_F(DevMenuKeys, GameSpeedStepsToTheStepAtOrAbove) {
  struct Case {
    float from;
    int key;
    float want;
  };
  const Case cases[] = {{1.0f, kRight, 2.0f}, {1.0f, kLeft, 0.5f},  {4.0f, kRight, 4.0f}, {0.1f, kLeft, 0.1f},
                        {0.3f, kRight, 1.0f}, {0.3f, kLeft, 0.25f}, {0.5f, kLeft, 0.25f}, {3.0f, kLeft, 2.0f}};
  for (const Case& c : cases) {
    TheGame().gameSpeed = c.from;
    press(4, {kDown, kDown, kDown, c.key});
    EXPECT_EQ(TheGame().gameSpeed, c.want) << c.from;
  }
  TheGame().gameSpeed = 0.25f;
  EXPECT_EQ(value(press(4, {}), 3), "x0.25");
}

TEST_F(DevMenuKeys, WorldRowsWrapThroughTheHostTable) {
  Game& game = TheGame();
  // Each hour here is 4096 units, so 2048 adds the half hour.
  game.world.cycle.time = 23 * 4096 + 2048;  // 23:30
  DevMenu& menu = press(4, {});
  EXPECT_EQ(value(menu, 0), "23:30");
  // An hour forward from 23:30 wraps to 00:30, and two back from there give 22:30.
  press(4, {kRight});
  EXPECT_EQ(value(menu, 0), "00:30");
  press(4, {kLeft, kLeft});
  EXPECT_EQ(value(menu, 0), "22:30");

  // Right and Return both flip the clock row.
  press(4, {kDown, kRight});
  EXPECT_FALSE(game.clockRunning);
  press(4, {kDown, kReturn});
  EXPECT_TRUE(game.clockRunning);

  // The weather row wraps both ways between 7 and 0.
  press(4, {kDown, kDown, kLeft});
  EXPECT_EQ(value(menu, 2), "7");
  press(4, {kDown, kDown, kRight});
  EXPECT_EQ(value(menu, 2), "0");
}

TEST_F(DevMenuKeys, WantedLevelClampsAndTeleportNeedsFeet) {
  Game& game = TheGame();
  // Left at level 0 stays at 0.
  press(5, {kLeft});
  EXPECT_EQ(game.wanted.level, 0);
  DevMenu& menu = press(5, {kRight, kRight});
  EXPECT_EQ(value(menu, 0), "2");

  game.player.health = 3;
  // Healing sets health to 127, whatever it was.
  press(5, {kDown, kReturn});
  EXPECT_EQ(game.player.health, 127);
  EXPECT_EQ(menu.status, "Healed.");

  // While the player is in a vehicle, teleporting is refused and the position stays.
  game.vehicles.emplace_back();
  game.playerVehicle = 0;
  const int32_t before = game.player.pos[0];
  press(5, {kUp, kReturn});  // "Go to Airport"
  EXPECT_EQ(menu.status, "Get out of the car first.");
  EXPECT_EQ(game.player.pos[0], before);

  game.playerVehicle = -1;
  game.vehicles.clear();
  press(5, {kUp, kReturn});
  EXPECT_EQ(menu.status, "Moved to Airport.");
  // Positions are fixed point with 4096 units to one.
  EXPECT_NEAR(game.player.pos[0] / 4096.0, 1762.45, 0.01);
  EXPECT_NEAR(game.player.pos[1] / 4096.0, -66.53, 0.01);
}

TEST_F(DevMenuKeys, SequenceRowIsATextFieldAndPlayRowsSetTheName) {
  // Right then Left must leave the default name.
  DevMenu& menu = press(2, {kRight, kLeft});
  EXPECT_EQ(menu.sequenceName, "CSS_DOV_A01_SCENE_02.seq");
  EXPECT_TRUE(menu.rows[0].textField);
  ASSERT_EQ(menu.rows.size(), 9u);
  EXPECT_EQ(menu.rows[4].label, "Play CSS_Dov_A01_Splash.seq");
  // Return on a play row copies that row's file into the name field before trying to play it.
  press(2, {kDown, kDown, kDown, kDown, kReturn});
  EXPECT_EQ(menu.sequenceName, "CSS_Dov_A01_Splash.seq");
  // No sequence plays here: the name is reported missing.
  EXPECT_EQ(menu.status, "CSS_Dov_A01_Splash.seq was not found.");
  // The row above the play row is the one that stops.
  press(2, {kUp, kReturn});
  EXPECT_EQ(menu.status, "Stopped.");
}

// A cutscene still running from the mission: when it stops, its end
// callback reaches into the mission that started it.
bool g_missionGone = false;
bool g_sequenceSawMissionGone = false;
bool g_cutsceneEnded = false;

// The destructor sets g_missionGone, so the callback can tell whether the mission died before it
// ran.
struct TestMission : Mission {
  void start(Game&) override {}
  ~TestMission() override { g_missionGone = true; }
  int scenes = 0;
};

// The same callback is registered for ending, skipping and escaping, so stopping fires it
// whichever way the sequence ends. It holds a raw pointer and touches the mission only if
// g_missionGone is still false.
std::unique_ptr<Sequence> missionCutscene(TestMission* mission) {
  auto cutscene = std::make_unique<Sequence>();
  for (int end : {Sequence::kEnded, Sequence::kSkipped, Sequence::kEscaped})
    cutscene->setCallback(end, [mission] {
      g_cutsceneEnded = true;
      g_sequenceSawMissionGone = g_missionGone;
      if (!g_missionGone) ++mission->scenes;
    });
  cutscene->play(false);
  return cutscene;
}

TEST_F(DevMenuKeys, StopTheMissionStopsTheCutsceneFirstAndClearsItsTraces) {
  Game& game = TheGame();
  g_missionGone = g_sequenceSawMissionGone = g_cutsceneEnded = false;
  auto mission = std::make_unique<TestMission>();
  game.sequence = missionCutscene(mission.get());
  game.mission = std::move(mission);
  game.widescreen.on = true;
  game.cutsceneKept = true;
  game.cutsceneCamera.active = true;
  // Of these four ids, the test expects only 0x40000001 and 0x40000000 to be left, in that order.
  for (int id : {5, 0x40000001, 0x3FFFFFFF, 0x40000000}) {
    Game::Blip blip;
    blip.id = id;
    game.blips.push_back(blip);
  }
  DevMenu& menu = press(1, {});
  EXPECT_EQ(value(menu, 0), "a mission");

  // Up from row 0 wraps to the last row, the stop action.
  press(1, {kUp, kReturn});
  EXPECT_TRUE(g_missionGone);
  EXPECT_TRUE(g_cutsceneEnded);
  // The cutscene's callback ran while the mission still existed.
  EXPECT_FALSE(g_sequenceSawMissionGone);
  EXPECT_EQ(game.sequence, nullptr);
  EXPECT_EQ(game.mission, nullptr);
  EXPECT_FALSE(game.widescreen.on);
  EXPECT_FALSE(game.cutsceneKept);
  EXPECT_FALSE(game.cutsceneCamera.active);
  ASSERT_EQ(game.blips.size(), 2u);
  EXPECT_EQ(game.blips[0].id, 0x40000001);
  EXPECT_EQ(game.blips[1].id, 0x40000000);
  EXPECT_EQ(menu.status, "Mission stopped.");
  EXPECT_EQ(value(press(1, {}), 0), "none");
}

// The height counts only the rows shown: 9 rows fit in 14 places at 720, so the height is 9 * 36 +
// 190. At width 300 the panel is 276 wide at x 12, leaving 12 on each side. At height 300, three
// rows fit: 3 * 36 + 190 = 298.
TEST(DevMenuLayout, PanelHangsTopRightAndKeepsThreeRows) {
  struct Case {
    int width, height, rows;
    int x, w, visible, h;
  };
  const Case cases[] = {
      {1280, 720, 9, 648, 620, 14, 9 * 36 + 190},
      {300, 600, 12, 12, 276, 10, 10 * 36 + 190},
      {1280, 300, 12, 648, 620, 3, 3 * 36 + 190},
  };
  for (const Case& c : cases) {
    const DevMenu::Layout l = DevMenu::layout(c.width, c.height, c.rows);
    EXPECT_EQ(l.x, c.x) << c.width;
    EXPECT_EQ(l.width, c.w) << c.width;
    EXPECT_EQ(l.visibleRows, c.visible) << c.height;
    EXPECT_EQ(l.height, c.h) << c.height;
  }
}

}  // namespace
