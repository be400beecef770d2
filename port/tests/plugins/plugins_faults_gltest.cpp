// A plug-in that throws, from its init, any hook or its shutdown: the host
// catches it, logs one line naming the plug-in and the place, and goes on.
// In a GL test for the HUD pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/plugins.h"
#include "plugin_log.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

using pluginlog::CapturedStdout;
using pluginlog::labels;
using pluginlog::lines;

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

// Beside throw.dll, a.dll ("tick a" at its first tick) loads before it and
// shuts down after it, and z-hooks.dll (hooks.dll: "first <hook>" at each
// hook's first call) loads after it and shuts down before it. What follows
// the throw in the same run or scan still runs at once.
TEST(PluginFaults, AThrowIsCaughtLoggedOnceAndTheThrowingPartGoes) {
  const struct {
    const char* place;
    const char* line;
    const char* next;  // the log line after it
  } cases[] = {
      {"init", "throw.dll threw an exception in init (not loaded)", "loaded plugin z-hooks.dll"},
      {"tick", "throw.dll threw an exception in its tick hook (hook removed)", "first tick"},
      {"frame", "throw.dll threw an exception in its frame hook (hook removed)", "first frame 1280x720"},
      {"hud", "throw.dll threw an exception in its HUD hook (hook removed)", "first hud"},
      {"key", "throw.dll threw an exception in its key hook (hook removed)", "first key 4"},
      {"character", "throw.dll threw an exception in its character hook (hook removed)", "first character"},
      {"event", "throw.dll threw an exception in its event hook (hook removed)", "first event 1"},
      {"shutdown", "throw.dll threw an exception in shutdown", "shutdown a"},
  };
  const char* hooks[] = {"tick", "frame", "hud", "key", "character", "event"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    const std::string place = c.place;
    testkit::TempDir mods("zoq-mods");
    const fs::path plugins = testkit::build_dir() / "port" / "testplugins";
    for (const char* name : {"a.dll", "throw.dll"}) fs::copy_file(plugins / name, mods / name);
    // A throwing shutdown is the first: were its exception let out, no
    // library would be unloaded yet under hooks that the next tests call.
    if (place != "shutdown") fs::copy_file(plugins / "hooks.dll", mods / "z-hooks.dll");
    mods.write("throw.txt", place + "\n");

    // (Checked once standard output is back: a failure is reported there.)
    CapturedStdout out;
    Plugins_Init(mods.path().string());
    const std::vector<std::string> buttonsAtInit = labels(Plugins_PauseButtons());
    const bool inputAtInit = Plugins_GameInput();
    twoRounds();
    Plugins_Shutdown();
    out.take();

    // A throwing init is a refusal: its hooks, button and input request go.
    const std::vector<std::string> buttons =
        place == "init" ? std::vector<std::string>{"a"} : std::vector<std::string>{"a", "throw"};
    EXPECT_EQ(buttonsAtInit, buttons);
    EXPECT_TRUE(inputAtInit);

    const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
    const auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(count(c.line), 1);
    // The line follows the call that threw; that call was the last of its hook.
    const auto threw = std::find(log.begin(), log.end(), place);
    ASSERT_LT(threw + 2, log.end());
    EXPECT_EQ(threw[1], c.line);
    EXPECT_EQ(threw[2], c.next);
    for (const char* hook : hooks)
      EXPECT_EQ(count(hook), place == "init" ? 0 : place == hook ? 1 : 2) << hook;
    EXPECT_EQ(count("loaded plugin throw.dll"), place == "init" ? 0 : 1);
    EXPECT_EQ(count("shutdown"), place == "init" ? 0 : 1);
    EXPECT_EQ(count("tick a"), 1);
    EXPECT_EQ(log.back(), "shutdown a");
  }
}

// A pause button whose callback throws is taken from the menu; the other
// buttons keep their ids.
TEST(PluginFaults, APauseButtonThatThrowsGoes) {
  testkit::TempDir mods("zoq-mods");
  const fs::path plugins = testkit::build_dir() / "port" / "testplugins";
  for (const char* name : {"a.dll", "throw.dll"}) fs::copy_file(plugins / name, mods / name);
  mods.write("throw.txt", "button\n");
  CapturedStdout out;
  Plugins_Init(mods.path().string());
  const std::vector<std::string> buttons = labels(Plugins_PauseButtons());
  for (int press = 0; press < 2; ++press) Plugins_PressPauseButton(PluginPauseButton(Plugins_PauseButtons().at(1)));
  const bool thrownGone = Plugins_PauseButtons().at(1).fn == nullptr;
  const bool otherKept = Plugins_PauseButtons().at(0).fn != nullptr;
  Plugins_Shutdown();
  out.take();
  EXPECT_EQ(buttons, (std::vector<std::string>{"a", "throw"}));
  EXPECT_TRUE(thrownGone);
  EXPECT_TRUE(otherKept);
  const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "button"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "throw.dll threw an exception in its pause button (button removed)"), 1);
}

}  // namespace
