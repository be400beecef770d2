// A plug-in that throws, from its init, any hook, a pause button or its
// shutdown: the host catches it, logs one line naming the plug-in and the
// place, stops the plug-in whole (what it held of the game is given back)
// and goes on. In a GL test for the HUD pass.
#include <SDL.h>
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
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

// Whether the window can capture the mouse (not under the offscreen driver).
bool relativeMouseMode() { return std::string(SDL_GetCurrentVideoDriver()) != "offscreen"; }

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
    if (std::string(c.what) == "tick capture" && !relativeMouseMode()) continue;  // offscreen: no relative mode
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
  std::string hold;  // the throwing plug-in's word for it
  std::array<const char*, 3> values;  // what the first, second and third plug-in set
  std::function<std::string()> shown;
  std::array<const char*, 3> shownValues;  // what it shows while each value is in force
  bool eachOwn = false;  // each plug-in's stands beside the others' (blips)
};

std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::vector<HeldKind> heldKinds() {
  Game& game = TheGame();
  return {
      // Input and the mouse are taken or not: the values are not read.
      {"input", {"1", "2", "3"}, [] { return std::string(Plugins_GameInput() ? "game's" : "taken"); },
       {"taken", "taken", "taken"}},
      {"capture", {"1", "2", "3"}, [] { return std::string(SDL_GetRelativeMouseMode() ? "captured" : "free"); },
       {"captured", "captured", "captured"}},
      {"freecam", {"10", "20", "30"},
       [&] { return game.freeCamOn ? "at " + number(game.freeCam.position[0]) : std::string("off"); },
       {"at 10", "at 20", "at 30"}},
      {"speed", {"0.5", "0.25", "2"}, [&] { return number(game.gameSpeed); }, {"0.5", "0.25", "2"}},
      {"fov", {"90", "40", "60"}, [&] { return number(game.fovOverride); }, {"90", "40", "60"}},
      // 90 degrees is a quarter turn the other way: -65536 / 4; 180 a half
      // turn, -32768.
      {"yaw", {"90", "45", "180"},
       [&] { return game.yawOverride.on ? std::to_string(game.yawOverride.yaw) : "off"; },
       {"-16384", "-8192", "-32768"}},
      {"style", {"0.5", "0.25", "0.75"}, [&] { return number(game.renderStyle[5]); }, {"0.5", "0.25", "0.75"}},
      // The point in 20.12 fixed point: 10 units are 40960.
      {"aim", {"10", "20", "30"},
       [&] { return game.aimOverride.on ? "at " + std::to_string(game.aimOverride.point[0]) : "off"; },
       {"at 40960", "at 81920", "at 122880"}},
      {"clock", {"0", "1", "0"}, [&] { return std::string(game.clockRunning ? "running" : "stopped"); },
       {"stopped", "running", "stopped"}},
      {"factor", {"0.5", "0.25", "2"}, [&] { return number(game.speedMultiplier); }, {"0.5", "0.25", "2"}},
      // The streaming radius follows, in whole blocks of 120 units; the game
      // keeps the distance inside 120..720.
      {"distance", {"1000", "50", "400"},
       [&] { return number(game.renderDistance) + " r" + std::to_string(game.world.streamRadius); },
       {"720 r6", "120 r1", "400 r4"}},
      // Blips are each plug-in's own: the stopped one's go, the others' stay.
      {"blip", {"1", "2", "3"},
       [] { return std::string(hasPluginBlip(1) ? "1" : "") + (hasPluginBlip(2) ? "2" : "") +
                   (hasPluginBlip(3) ? "3" : ""); },
       {"1", "2", "3"}, true},
  };
}

// The game values that plug-ins set and that outlive them (Plugins_Shutdown
// leaves them as they are), as the game had them before any plug-in ran.
class GameOwnValues {
 public:
  static const GameOwnValues& get() {
    static const GameOwnValues own;
    return own;
  }
  // Puts them back after a run, so that the next run starts from them.
  void restore() const {
    Game& game = TheGame();
    game.gameSpeed = gameSpeed_;
    game.aimOverride = aim_;
    game.clockRunning = clock_;
    game.speedMultiplier = factor_;
    game.renderDistance = distance_;
    game.world.streamRadius = radius_;
  }

 private:
  GameOwnValues()
      : gameSpeed_(TheGame().gameSpeed),
        aim_(TheGame().aimOverride),
        clock_(TheGame().clockRunning),
        factor_(TheGame().speedMultiplier),
        distance_(TheGame().renderDistance),
        radius_(TheGame().world.streamRadius) {}
  float gameSpeed_;
  Game::AimOverride aim_;
  bool clock_;
  float factor_;
  float distance_;
  int radius_;
};

// A mods folder of copies of throw.dll, each with its settings.
class ThrowingMods {
 public:
  void add(const std::string& name, const std::string& settings) {
    fs::copy_file(testPlugins() / "throw.dll", dir_ / (name + ".dll"));
    dir_.write(name + ".txt", settings + "\n");
  }
  // From Plugins_Init to Plugins_Shutdown with the window focused (so that
  // the mouse can be captured), around `during`; then the game's own values
  // are put back. Gives the log.
  std::vector<std::string> run(const std::function<void()>& during) const {
    GameOwnValues::get();  // taken before the first run
    pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    CapturedStdout out;
    Plugins_Init(dir_.path().string());
    during();
    Plugins_Shutdown();
    out.take();
    pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    GameOwnValues::get().restore();
    return lines(testkit::read_text(dir_ / "log.txt"));
  }

 private:
  testkit::TempDir dir_{"zoq-mods"};
};

const char* const kPluginNames[] = {"first", "second", "third"};

// One to three plug-ins set one value at their init, in load order; one of
// them throws at the first tick (first.dll may set its value again just
// before). The value in force then is the latest that a plug-in still
// running set, else the game's own, unless the game has set it since.
TEST(PluginFaults, AStoppedPluginsValueGoesBackToTheLatestSetSince) {
  Game& game = TheGame();
  const ZoqHostApi& table = *Plugins_HostApi();
  // A row of the developer menu's world page, stepped once.
  const auto fromTheMenu = [&](const char* label, int step) {
    return [&game, label, step] {
      game.devMenu.page = 4;
      game.devMenu.build(game);
      for (const DevMenu::Row& row : game.devMenu.rows)
        if (row.label == label) row.change(step);
    };
  };
  for (const HeldKind& kind : heldKinds()) {
    if (kind.hold == "capture" && !relativeMouseMode()) continue;  // offscreen: no relative mode
    const std::string own = kind.shown();
    // What shows while the plug-ins `left` still run, `latest` (-1: none)
    // having set the value last.
    const auto inForce = [&](std::initializer_list<int> left, int latest) {
      if (!kind.eachOwn) return latest < 0 ? own : std::string(kind.shownValues[size_t(latest)]);
      std::string all;
      for (const int i : left) all += kind.shownValues[size_t(i)];
      return all;
    };
    struct Case {
      int plugins;
      int thrower;
      bool again;  // the thrower sets its value again in its tick, before it throws
      std::function<void()> between;  // the game's own change after init, before the tick
      std::string expected;
      const char* throwerValue = nullptr;  // what the thrower sets, in place of its value above
    };
    std::vector<Case> cases = {
        {2, 1, false, {}, inForce({0}, 0)},
        {2, 0, false, {}, inForce({1}, 1)},
        {2, 0, true, {}, inForce({1}, 1)},
        {3, 2, false, {}, inForce({0, 1}, 1)},
        {1, 0, false, {}, inForce({}, -1)},
    };
    // The game speed one step down from 0.25.
    if (kind.hold == "speed") cases.push_back({2, 1, false, fromTheMenu("Game speed", -1), "0.1"});
    // The clock runs; the plug-in sets it running and the menu stops it.
    if (kind.hold == "clock") cases.push_back({1, 0, false, fromTheMenu("Clock running", 1), "stopped", "1"});
    // The game's own code gives the input and the mouse back through the table.
    if (kind.hold == "input") cases.push_back({2, 1, false, [&] { table.set_game_input(1); }, own});
    if (kind.hold == "capture") cases.push_back({2, 1, false, [&] { table.set_captured(0); }, own});
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.hold + ", " + kPluginNames[c.thrower] + " of " + std::to_string(c.plugins) +
                   (c.again ? " sets it again and" : "") + " throws" + (c.between ? " after the game's change" : ""));
      ThrowingMods mods;
      for (int i = 0; i < c.plugins; ++i) {
        const bool throws = i == c.thrower;
        const char* value = throws && c.throwerValue ? c.throwerValue : kind.values[size_t(i)];
        mods.add(kPluginNames[i],
                 (throws ? "tick " : "- ") + kind.hold + " " + value + (throws && c.again ? "" : " once"));
      }
      std::string shown;
      const std::vector<std::string> log = mods.run([&] {
        if (c.between) c.between();
        Plugins_Tick();
        shown = kind.shown();
      });
      EXPECT_EQ(shown, c.expected);
      EXPECT_EQ(std::count(log.begin(), log.end(), throwLine(std::string(kPluginNames[c.thrower]) + ".dll", "tick")),
                1);
    }
  }
}

// What a plug-in's library runs as the host loads or unloads it (its
// constructors and destructors) is that plug-in's, as its init is: it goes
// back when the plug-in goes. first.dll holds its value from its init;
// second.dll's library sets the value as it unloads, and in some cases
// as it loads too, and second.dll goes at its init or its first tick. Then
// first.dll's value is in force, and once first.dll is stopped too, the
// game's own.
TEST(PluginFaults, WhatALibraryRunsAsItLoadsOrUnloadsIsItsPlugins) {
  char table[40];
  std::snprintf(table, sizeof table, " load=%p", static_cast<const void*>(Plugins_HostApi()));
  const struct {
    const char* what;
    const char* place;  // where second.dll throws or refuses
    bool load;  // its library sets the value as it loads
    const char* line;
  } cases[] = {
      {"init throws", "init", false, "second.dll threw an exception in init (not loaded)"},
      {"init refuses", "refuse", false, "second.dll refused to load (5)"},
      {"set at load, init refuses", "refuse", true, "second.dll refused to load (5)"},
      {"set at load, tick throws", "tick", true, "second.dll threw an exception in its tick hook (plug-in stopped)"},
  };
  for (const HeldKind& kind : heldKinds()) {
    if (kind.hold == "capture" && !relativeMouseMode()) continue;  // offscreen: no relative mode
    const std::string own = kind.shown();
    for (const auto& c : cases) {
      SCOPED_TRACE(kind.hold + ", " + c.what);
      ThrowingMods mods;
      mods.add("first", "key " + kind.hold + " " + kind.values[0] + " once");
      mods.add("second", c.place + (" " + kind.hold) + " " + kind.values[1] + " once" + (c.load ? table : "") +
                             " unload=" + kind.values[2]);
      std::string secondGone, bothGone;
      const std::vector<std::string> log = mods.run([&] {
        Plugins_Tick();
        secondGone = kind.shown();
        Plugins_Key(4);
        bothGone = kind.shown();
      });
      EXPECT_EQ(secondGone, kind.shownValues[0]);
      EXPECT_EQ(bothGone, own);
      EXPECT_EQ(std::count(log.begin(), log.end(), c.line), 1);
      EXPECT_EQ(std::count(log.begin(), log.end(), throwLine("first.dll", "key")), 1);
    }
  }
}

// Each run of the host starts with no holder left from the one before: the
// first run's plug-in holds the value up to its shutdown; in the second run
// another sets it and throws, and the game's own is in force.
TEST(PluginFaults, ARunStartsWithNoHolderFromTheRunBefore) {
  for (const HeldKind& kind : heldKinds()) {
    if (kind.eachOwn || (kind.hold == "capture" && !relativeMouseMode())) continue;
    SCOPED_TRACE(kind.hold);
    const std::string own = kind.shown();
    ThrowingMods firstRun;
    firstRun.add("first", "- " + kind.hold + " " + kind.values[0] + " once");
    std::string held;
    firstRun.run([&] { held = kind.shown(); });
    ThrowingMods secondRun;
    secondRun.add("second", "tick " + kind.hold + " " + kind.values[1] + " once");
    std::string shown;
    secondRun.run([&] {
      Plugins_Tick();
      shown = kind.shown();
    });
    EXPECT_EQ(held, kind.shownValues[0]);
    EXPECT_EQ(shown, own);
  }
}

// A blip is its maker's: first.dll makes blip 1, second.dll moves or
// relabels it, and one of them throws. The blip goes with its maker only.
TEST(PluginFaults, ABlipGoesOnlyWithItsMaker) {
  const struct {
    const char* change;  // second.dll's word: "blip" moves it
    const char* thrower;
    bool stays;
  } cases[] = {
      {"blip", "second", true},
      {"blip", "first", false},
      {"label", "second", true},
      {"label", "first", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change) + ", " + c.thrower + " throws");
    ThrowingMods mods;
    for (const std::string name : {"first", "second"})
      mods.add(name, (name == c.thrower ? "tick " : "- ") + std::string(name == "first" ? "blip" : c.change) +
                         " 1 once");
    std::string label;
    bool stays = false;
    mods.run([&] {
      for (const Game::Blip& b : TheGame().blips)
        if (b.id == 0x40000001) label = b.label;
      Plugins_Tick();
      stays = hasPluginBlip(1);
    });
    EXPECT_EQ(label, std::string(c.change) == "label" ? "AB" : "");
    EXPECT_EQ(stays, c.stays);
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
