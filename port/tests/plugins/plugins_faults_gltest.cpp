// A plug-in that throws, from its init, any hook, a pause button or its
// shutdown: the host catches it, logs one line naming the plug-in and the
// place, stops the plug-in whole (what it held of the game is given back)
// and goes on. In a GL test for the HUD pass.
#include <SDL.h>
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "game/keydispatch.h"
#include "hud/devmenu.h"
#include "plugins/plugins.h"
#include "plugin_log.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

using pluginlog::CapturedStdout;
using pluginlog::labels;
using pluginlog::lines;

const fs::path& testPlugins() {
  static const fs::path dir = testkit::build_dir() / "port" / "testplugins";
  return dir;
}

// The hooks in the order one round calls them.
const char* const kHooks[] = {"frame", "key", "character", "event", "tick", "hud"};

// Two rounds of every entry point that runs hooks.
void twoRounds() {
  for (int round = 0; round < 2; ++round) {
    Plugins_BeginFrame(1280, 720);
    Plugins_Key(4);
    Plugins_RenderCharacter(ZoqCharacterPose{});
    Plugins_EmitEvent(1, 0, 0, 0);
    Plugins_Tick();
    Plugins_DrawHud(1280, 720);
  }
}

// A mods folder where throw.dll, under the name given, throws as throw.txt
// says; a.dll ("tick a" at its first tick) loads before it and shuts down
// after it, and z-hooks.dll (hooks.dll: "first <hook>" at each hook's first
// call) loads after it and shuts down before it, unless it is left out.
void fillMods(const testkit::TempDir& mods, const std::string& throwName, const std::string& what,
              bool hooksAfter = true) {
  fs::copy_file(testPlugins() / "a.dll", mods / "a.dll");
  fs::copy_file(testPlugins() / "throw.dll", mods / throwName);
  if (hooksAfter) fs::copy_file(testPlugins() / "hooks.dll", mods / "z-hooks.dll");
  mods.write("throw.txt", what + "\n");
}

// What follows the throw in the same run or scan still runs at once; the
// rest of the throwing plug-in's hooks and its pause button are gone, and
// its shutdown is still called at quit.
TEST(PluginFaults, AThrowIsCaughtLoggedOnceAndThePluginIsStopped) {
  const struct {
    const char* what;  // throw.txt
    const char* file;
    const char* line;
    const char* next;  // the log line after it
  } cases[] = {
      {"init input", "throw.dll", "throw.dll threw an exception in init (not loaded)", "loaded plugin z-hooks.dll"},
      {"tick", "throw.dll", "throw.dll threw an exception in its tick hook (plug-in stopped)", "first tick"},
      {"frame", "throw.dll", "throw.dll threw an exception in its frame hook (plug-in stopped)",
       "first frame 1280x720"},
      {"hud", "throw.dll", "throw.dll threw an exception in its HUD hook (plug-in stopped)", "first hud"},
      {"key", "throw.dll", "throw.dll threw an exception in its key hook (plug-in stopped)", "first key 4"},
      {"character", "throw.dll", "throw.dll threw an exception in its character hook (plug-in stopped)",
       "first character"},
      {"event", "throw.dll", "throw.dll threw an exception in its event hook (plug-in stopped)", "first event 1"},
      {"tick", "thr\x01ow.dll", "thr\\x01ow.dll threw an exception in its tick hook (plug-in stopped)",
       "first tick"},
      {"shutdown", "throw.dll", "throw.dll threw an exception in shutdown", "shutdown a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string place = std::string(c.what).substr(0, std::string(c.what).find(' '));
    const std::string shown = Plugins_Escaped(c.file);
    testkit::TempDir mods("zoq-mods");
    // A throwing shutdown is the first: were its exception let out, no
    // library would be unloaded yet under hooks that the next tests call.
    fillMods(mods, c.file, c.what, place != "shutdown");

    // (Checked once standard output is back: a failure is reported there.)
    CapturedStdout out;
    Plugins_Init(mods.path().string());
    const std::vector<std::string> buttonsAtInit = labels(Plugins_PauseButtons());
    const bool inputAtInit = Plugins_GameInput();
    twoRounds();
    const std::vector<std::string> buttonsAfter = labels(Plugins_PauseButtons());
    Plugins_Shutdown();
    out.take();

    // A throwing init is a refusal: its hooks, button and input request go.
    const bool loaded = place != "init";
    const bool stopped = loaded && place != "shutdown";
    const std::vector<std::string> both{"a", "throw"}, first{"a"};
    EXPECT_EQ(buttonsAtInit, loaded ? both : first);
    EXPECT_TRUE(inputAtInit);
    EXPECT_EQ(buttonsAfter, place == "shutdown" ? both : first);

    const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
    const auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(count(c.line), 1);
    // The line follows the call that threw; that call was the last of its plug-in.
    const auto threw = std::find(log.begin(), log.end(), place);
    ASSERT_LT(threw + 2, log.end());
    EXPECT_EQ(threw[1], c.line);
    EXPECT_EQ(threw[2], c.next);
    const auto at = std::find(std::begin(kHooks), std::end(kHooks), place);
    for (const char* const* hook = std::begin(kHooks); hook != std::end(kHooks); ++hook) {
      const long calls = !loaded ? 0 : !stopped ? 2 : hook <= at ? 1 : 0;
      EXPECT_EQ(count(*hook), calls) << *hook;
    }
    EXPECT_EQ(count("loaded plugin " + shown), loaded ? 1 : 0);
    EXPECT_EQ(count("shutdown"), loaded ? 1 : 0);
    EXPECT_EQ(count("tick a"), 1);
    EXPECT_EQ(log.back(), "shutdown a");
  }
}

// A pause button whose callback throws stops its plug-in: its button and
// hooks go; the other buttons keep their ids.
TEST(PluginFaults, APauseButtonThatThrowsStopsItsPlugin) {
  testkit::TempDir mods("zoq-mods");
  for (const char* name : {"a.dll", "throw.dll"}) fs::copy_file(testPlugins() / name, mods / name);
  mods.write("throw.txt", "button\n");
  CapturedStdout out;
  Plugins_Init(mods.path().string());
  Plugins_PressPauseButton(PluginPauseButton(Plugins_PauseButtons().at(1)));
  const std::vector<std::string> buttons = labels(Plugins_PauseButtons());
  const bool firstKept = Plugins_PauseButtons().at(0).fn != nullptr;
  Plugins_Tick();
  Plugins_Shutdown();
  out.take();
  EXPECT_EQ(buttons, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(firstKept);
  EXPECT_EQ(lines(testkit::read_text(mods / "log.txt")),
            (std::vector<std::string>{"init a in " + mods.path().string() + "/", "loaded plugin a.dll", "init",
                                      "loaded plugin throw.dll", "button",
                                      "throw.dll threw an exception in its pause button (plug-in stopped)",
                                      "tick a", "shutdown", "shutdown a"}));
}

void pushFocus(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&e);
  Host_PumpEvents();
}

bool hasPluginBlip(int n) {
  const std::vector<Game::Blip>& blips = TheGame().blips;
  return std::any_of(blips.begin(), blips.end(), [n](const Game::Blip& b) { return b.id == 0x40000000 + n; });
}

// The line that a throw from the place logs.
std::string throwLine(const std::string& file, const std::string& place) {
  if (place == "init") return file + " threw an exception in init (not loaded)";
  if (place == "shutdown") return file + " threw an exception in shutdown";
  if (place == "button") return file + " threw an exception in its pause button (plug-in stopped)";
  return file + " threw an exception in its " + place + " hook (plug-in stopped)";
}

// What a plug-in held of the game when it was stopped, at init or later and
// whichever of its code threw, is given back: with the game's input back, E
// cycles the weapons and Escape opens the pause menu.
TEST(PluginFaults, AStoppedPluginGivesBackWhatItHeld) {
  Game& game = TheGame();
  const bool relativeMode = std::string(SDL_GetCurrentVideoDriver()) != "offscreen";
  const struct {
    const char* what;  // throw.txt
    std::function<bool()> held;
  } cases[] = {
      {"key input", [] { return !Plugins_GameInput(); }},
      {"button input", [] { return !Plugins_GameInput(); }},
      {"tick speed", [&] { return game.gameSpeed == 0.0f; }},
      {"event speed", [&] { return game.gameSpeed == 0.0f; }},
      {"shutdown speed", [&] { return game.gameSpeed == 0.0f; }},
      {"tick freecam", [&] { return game.freeCamOn; }},
      {"tick fov", [&] { return game.fovOverride == 40.0f; }},
      {"tick yaw", [&] { return game.yawOverride.on; }},
      {"init yaw", [&] { return game.yawOverride.on; }},
      {"tick style", [&] { return game.renderStyle[5] == 0.5f; }},
      {"init style", [&] { return game.renderStyle[5] == 0.5f; }},
      {"tick blip", [] { return hasPluginBlip(1); }},
      {"init blip", [] { return hasPluginBlip(1); }},
      {"tick capture", [] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }},
      {"tick claim", [] { return Plugins_MouseOnUi(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "tick capture" && !relativeMode) continue;  // offscreen: no relative mode
    const std::string place = std::string(c.what).substr(0, std::string(c.what).find(' '));
    testkit::TempDir mods("zoq-mods");
    fillMods(mods, "throw.dll", c.what);
    pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);

    CapturedStdout out;
    Plugins_Init(mods.path().string());
    // A left press on the claim, held.
    Plugins_BeginFrame(1280, 720);
    Host_TestMouse(120, 120, 1, 0);
    Host_TestMouseHeld(1);
    Plugins_BeginFrame(1280, 720);
    const bool heldBefore = c.held();
    if (place == "button") Plugins_PressPauseButton(PluginPauseButton(Plugins_PauseButtons().at(1)));
    if (place == "event") Plugins_EmitEvent(1, 0, 0, 0);
    game.weaponCycle = 0;
    game.key(kKeyE);
    Plugins_Tick();
    bool heldAfter = c.held();
    const int32_t cycled = game.weaponCycle;
    game.key(kKeyEscape);
    const bool paused = game.paused;
    game.setPause(false);
    // The claim went with it: a new press there is the game's.
    Host_TestMouse(120, 120, 1, 0);
    Plugins_BeginFrame(1280, 720);
    const bool pressOnUi = Plugins_MouseOnUi(0);
    Host_TestMouse(-1, -1, 0, 0);
    Host_TestMouseHeld(-1);
    Plugins_Shutdown();
    if (place == "shutdown") heldAfter = c.held();
    out.take();
    pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    // Game speed outlives the plug-ins, and a stopped plug-in's shutdown
    // still runs (and takes it again).
    game.gameSpeed = 1.0f;

    EXPECT_EQ(heldBefore, place != "init");
    EXPECT_FALSE(heldAfter);
    EXPECT_EQ(cycled, 1);
    EXPECT_TRUE(paused);
    EXPECT_FALSE(pressOnUi);
    const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
    EXPECT_EQ(std::count(log.begin(), log.end(), throwLine("throw.dll", place)), 1);
    EXPECT_EQ(log.back(), "shutdown a");
  }
  game.weaponCycle = 0;
}

// Each value that plug-ins set, as one shows it.
struct HeldKind {
  const char* hold;  // the throwing plug-in's word for it
  const char* first;  // the values that the two plug-ins set
  const char* second;
  std::function<std::string()> shown;
  const char* shownFirst;  // what it shows while each value is in force
  const char* shownSecond;
};

std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::vector<HeldKind> heldKinds() {
  Game& game = TheGame();
  return {
      {"input", "", "", [] { return std::string(Plugins_GameInput() ? "game's" : "taken"); }, "taken", "taken"},
      {"capture", "", "", [] { return std::string(SDL_GetRelativeMouseMode() ? "captured" : "free"); },
       "captured", "captured"},
      {"freecam", "10", "20",
       [&] { return game.freeCamOn ? "at " + number(game.freeCam.position[0]) : std::string("off"); }, "at 10",
       "at 20"},
      {"speed", "0.5", "0.25", [&] { return number(game.gameSpeed); }, "0.5", "0.25"},
      {"fov", "90", "40", [&] { return number(game.fovOverride); }, "90", "40"},
      // 90 degrees is a quarter turn the other way: -65536 / 4.
      {"yaw", "90", "45", [&] { return game.yawOverride.on ? std::to_string(game.yawOverride.yaw) : "off"; },
       "-16384", "-8192"},
      {"style", "0.5", "0.25", [&] { return number(game.renderStyle[5]); }, "0.5", "0.25"},
      // Blips are each plug-in's own: the stopped one's go, the other's stay.
      {"blip", "1", "2",
       [] { return std::string(hasPluginBlip(1) ? "1" : "") + (hasPluginBlip(2) ? "2" : ""); }, "1", "2"},
  };
}

// Two plug-ins set one value at their init, first.dll and then second.dll;
// one of them throws at the first tick (first.dll may set its value again
// just before). The value in force then is the latest that a plug-in still
// running set, unless the game has set it since.
TEST(PluginFaults, AStoppedPluginsValueGoesBackToTheLatestSetSince) {
  Game& game = TheGame();
  const bool relativeMode = std::string(SDL_GetCurrentVideoDriver()) != "offscreen";
  // The developer menu's game speed one step down from 0.25.
  const auto slowerFromTheMenu = [&] {
    game.devMenu.page = 4;
    game.devMenu.build(game);
    for (const DevMenu::Row& row : game.devMenu.rows)
      if (row.label == "Game speed") row.change(-1);
  };
  for (const HeldKind& kind : heldKinds()) {
    if (std::string(kind.hold) == "capture" && !relativeMode) continue;  // offscreen: no relative mode
    struct Case {
      const char* thrower;
      bool again;  // the thrower sets its value again in its tick, before it throws
      std::function<void()> between;  // after init, before the tick
      std::string expected;
    };
    std::vector<Case> cases = {
        {"second", false, {}, kind.shownFirst},
        {"first", false, {}, kind.shownSecond},
        {"first", true, {}, kind.shownSecond},
    };
    // The game's own change is the latest (the developer menu's game speed).
    if (std::string(kind.hold) == "speed") cases.push_back({"second", false, slowerFromTheMenu, "0.1"});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.hold) + ", " + c.thrower + (c.again ? " sets it again and" : "") + " throws" +
                   (c.between ? " after the menu" : ""));
      testkit::TempDir mods("zoq-mods");
      for (const std::string name : {"first", "second"}) {
        fs::copy_file(testPlugins() / "throw.dll", mods / (name + ".dll"));
        const bool throws = name == c.thrower;
        const char* value = name == "first" ? kind.first : kind.second;
        mods.write(name + ".txt", (throws ? "tick " : "- ") + std::string(kind.hold) + " " + value +
                                      (throws && c.again ? "\n" : " once\n"));
      }
      pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
      CapturedStdout out;
      Plugins_Init(mods.path().string());
      if (c.between) c.between();
      Plugins_Tick();
      const std::string shown = kind.shown();
      Plugins_Shutdown();
      out.take();
      pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
      game.gameSpeed = 1.0f;

      EXPECT_EQ(shown, c.expected);
      const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
      EXPECT_EQ(std::count(log.begin(), log.end(), throwLine(std::string(c.thrower) + ".dll", "tick")), 1);
    }
  }
}

// Hooks registered while no plug-in's code runs are the game's own: one that
// throws is removed alone, named by the file that holds its code.
TEST(PluginFaults, AHookOfNoPluginThatThrowsIsRemovedAlone) {
  testkit::TempDir mods("zoq-mods");
  fs::copy_file(testPlugins() / "throw.dll", mods / "t\x01.so");
  mods.write("throw.txt", "tick\n");
  void* library = dlopen((mods / "t\x01.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto init = reinterpret_cast<ZoqPluginInitFn>(dlsym(library, "zoq_plugin_init"));
  ASSERT_NE(init, nullptr);
  CapturedStdout out;
  Plugins_Init(mods.path().string());
  const int accepted = init(Plugins_HostApi());
  twoRounds();
  const std::vector<std::string> buttons = labels(Plugins_PauseButtons());
  Plugins_Shutdown();
  out.take();
  dlclose(library);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(buttons, (std::vector<std::string>{"throw"}));
  const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "t\\x01.so threw an exception in its tick hook (hook removed)"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "hud"), 2);
}

}  // namespace
