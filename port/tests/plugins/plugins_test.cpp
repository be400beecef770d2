// The plug-in host: the table, loading order and refusals, the log, the
// hook runs and what shutdown gives back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/plugins.h"
#include "plugin_log.h"
#include "plugins/vehiclepreview.h"
#include "testkit/heap_count.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

fs::path testPlugin(const std::string& file) { return testkit::build_dir() / "port" / "testplugins" / file; }

void copyPlugin(const std::string& file, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(testPlugin(file), to);
}

using pluginlog::labels;
using pluginlog::lines;

// The log's lines after the folder's plug-ins are loaded and shut down at
// once.
std::vector<std::string> logOfLoadAndQuit(const testkit::TempDir& mods) {
  {
    pluginlog::CapturedStdout out;
    Plugins_Init(mods.path().string());
    Plugins_Shutdown();
  }
  return lines(testkit::read_text(mods / "log.txt"));
}

TEST(HostTable, OneCompleteTableAtOneAddress) {
  const ZoqHostApi* t = Plugins_HostApi();
  ASSERT_EQ(t, Plugins_HostApi());
  EXPECT_EQ(t->version, 16u);
  EXPECT_EQ(t->size, 1296u);
  for (size_t offset = 8; offset < sizeof(ZoqHostApi); offset += 8) {
    void* slot = nullptr;
    std::memcpy(&slot, reinterpret_cast<const char*>(t) + offset, sizeof slot);
    EXPECT_NE(slot, nullptr) << "slot at offset " << offset;
  }
  EXPECT_EQ(t->capabilities(), 32u);  // no optional data is served yet
  // The UI text slots are the HUD's UI text, behind the check of their floats.
  EXPECT_EQ(t->ui_text_width(12, 0.1f, 2, "Ab"), Hud_UiTextWidth(12, 0.1f, 2, "Ab"));
}

// A table filled before any plug-in sees it: the slots whose game side is
// missing answer "nothing there" and write nothing into refused records.
TEST(HostTable, AbsentServicesRefuseWithoutTouchingRecords) {
  const ZoqHostApi* t = Plugins_HostApi();
  ZoqVehicleState vehicle;
  std::memset(&vehicle, 0xAB, sizeof vehicle);
  vehicle.size = sizeof vehicle;
  EXPECT_EQ(t->get_vehicle(1, &vehicle), 0);
  EXPECT_EQ(vehicle.id, 0xABABABABu);
  EXPECT_EQ(t->vehicle_count(), 0);
  EXPECT_EQ(t->vehicle_name(0), nullptr);
  EXPECT_EQ(t->radio_station(), -1);
  EXPECT_EQ(t->player_seat(), -1);
  EXPECT_EQ(t->weapon_count(), 0);
  EXPECT_EQ(t->character_load(nullptr, "a", "t"), 0u);
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  float fraction = 0.5f;
  EXPECT_EQ(t->world_line(a, b, &fraction), -1);
  EXPECT_EQ(fraction, 1.0f);
  EXPECT_EQ(t->line_hits_boxes(a, b), -1);
  float pos[3] = {7, 7, 7};
  t->get_pos(pos);
  EXPECT_EQ(pos[0], static_cast<float>(TheGame().player.pos[0]) / 4096.0f);
  t->get_pos(nullptr);
  t->mouse_delta(nullptr, nullptr);
}

TEST(HostConventions, HeadingsPositionsAndFixedPoint) {
  const struct {
    float degrees;
    int16_t angle;
  } in[] = {{90, -16384}, {450, -16384}, {-90, 16384}, {180, -32768}, {-180, -32768}, {1, -182}, {-0.9f, 163}};
  for (const auto& c : in) EXPECT_EQ(GameplayApi_Angle(c.degrees), c.angle) << c.degrees;
  EXPECT_EQ(GameplayApi_Degrees(-16384), 90.0f);
  EXPECT_EQ(GameplayApi_Degrees(16384), -90.0f);

  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const struct {
    float x;
    bool position, velocity;
  } limits[] = {{32768, true, false}, {32768.5f, false, false}, {-32768, true, false}, {512, true, true},
                {-512.5f, true, false}, {inf, false, false},    {nan, false, false}};
  for (const auto& c : limits) {
    const float xyz[3] = {0, c.x, 0};
    EXPECT_EQ(GameplayApi_PositionOk(xyz), c.position) << c.x;
    EXPECT_EQ(GameplayApi_VelocityOk(xyz), c.velocity) << c.x;
  }
  EXPECT_FALSE(GameplayApi_PositionOk(nullptr));

  EXPECT_EQ(GameplayApi_Fixed(1.5f / 4096), 2);
  EXPECT_EQ(GameplayApi_Fixed(-1.5f / 4096), -2);
  EXPECT_EQ(GameplayApi_FixedTruncated(-1.5f / 4096), -1);
  EXPECT_EQ(GameplayApi_FixedTruncated(1.75f), 7168);
}

TEST(HostConventions, RecordsBelowTheMinimumAreRefusedLargerOnesFilledToIt) {
  ZoqGround ground{24, 1.5f, {0, 0, 1}, 0};
  unsigned char out[40];
  std::memset(out, 0xCD, sizeof out);
  uint32_t size = 23;
  std::memcpy(out, &size, 4);
  EXPECT_FALSE(GameplayApi_FillRecord(out, &ground, ZOQ_GROUND_MIN));
  EXPECT_EQ(out[4], 0xCD);
  size = 40;
  std::memcpy(out, &size, 4);
  EXPECT_TRUE(GameplayApi_FillRecord(out, &ground, ZOQ_GROUND_MIN));
  std::memcpy(&size, out, 4);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(std::memcmp(out + 4, reinterpret_cast<const char*>(&ground) + 4, 20), 0);
  EXPECT_EQ(out[24], 0xCD);
  EXPECT_FALSE(GameplayApi_FillRecord(nullptr, &ground, ZOQ_GROUND_MIN));
}

// The folder of the loading example: B.dll sorts before a.dll, c.DLL,
// folders and DLLs inside them are not taken, a text file named .dll does
// not load, one without init is no plug-in, and a refusal takes back
// everything it registered.
TEST(PluginLoading, OrderRefusalsLogAndReverseShutdown) {
  testkit::TempDir mods("zoq-mods");
  for (const char* name : {"a.dll", "B.dll", "noinit.dll", "noshutdown.dll", "refuse.dll"})
    copyPlugin(name, mods / name);
  copyPlugin("c.DLL", mods / "c.DLL");
  copyPlugin("a.dll", mods / "sub.dll" / "inner.dll");
  copyPlugin("a.dll", mods / "deeper" / "d.dll");
  mods.write("fake.dll", "not a shared object\n");
  const std::string dir = mods.path().string() + "/";

  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  const std::string out = testing::internal::GetCapturedStdout();

  const std::vector<std::string> log = lines(testkit::read_text(mods / "log.txt"));
  ASSERT_EQ(log.size(), 10u) << testkit::read_text(mods / "log.txt");
  EXPECT_EQ(log[0], "init B in " + dir);
  EXPECT_EQ(log[1], "loaded plugin B.dll");
  EXPECT_EQ(log[2], "init a in " + dir);
  EXPECT_EQ(log[3], "loaded plugin a.dll");
  EXPECT_EQ(log[4].rfind("could not load fake.dll: ", 0), 0u) << log[4];
  EXPECT_GT(log[4].size(), std::string("could not load fake.dll: ").size());
  EXPECT_EQ(log[5], "noinit.dll is not a plugin (no zoq_plugin_init)");
  EXPECT_EQ(log[6], "init noshutdown in " + dir);
  EXPECT_EQ(log[7], "loaded plugin noshutdown.dll");
  EXPECT_EQ(log[8], "init refuse in " + dir);
  EXPECT_EQ(log[9], "refuse.dll refused to load (-3)");
  std::string mirrored;
  for (const auto& line : log) mirrored += "plugins: " + line + "\n";
  EXPECT_EQ(out, mirrored);
  EXPECT_EQ(Plugins_HostApi()->mods_dir(), dir);

  // The refusal's two tick hooks, pause button, input and capture requests
  // are gone; the others stay.
  EXPECT_EQ(labels(Plugins_PauseButtons()), (std::vector<std::string>{"B", "a", "noshutdown"}));
  EXPECT_TRUE(Plugins_GameInput());
  testing::internal::CaptureStdout();
  Plugins_Tick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugins: tick B\nplugins: tick a\nplugins: tick noshutdown\n");

  testing::internal::CaptureStdout();
  Plugins_Shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugins: shutdown a\nplugins: shutdown B\n");
  EXPECT_TRUE(Plugins_PauseButtons().empty());
  const std::vector<std::string> after = lines(testkit::read_text(mods / "log.txt"));
  EXPECT_EQ(std::vector<std::string>(after.begin() + 10, after.end()),
            (std::vector<std::string>{"tick B", "tick a", "tick noshutdown", "shutdown a", "shutdown B"}));
}

// A library cut short would fault inside the system loader: every file is
// checked first, and what is not a whole shared object of this machine is
// refused with the reason, the other plug-ins loading as usual.
TEST(PluginLoading, FilesThatAreNoWholeLibraryOfThisMachineAreRefused) {
  const std::vector<uint8_t> sweep = testkit::read_file(testPlugin("sweep.dll"));
  const auto cut = [&sweep](size_t size) { return std::vector<uint8_t>(sweep.begin(), sweep.begin() + size); };
  // The first loaded segment moved to where its end wraps past 2^64 back
  // into the file.
  const auto wrapping = [&sweep] {
    std::vector<uint8_t> file = sweep;
    ElfW(Ehdr) header;
    std::memcpy(&header, file.data(), sizeof header);
    for (size_t i = 0; i < header.e_phnum; ++i) {
      uint8_t* at = file.data() + header.e_phoff + i * sizeof(ElfW(Phdr));
      ElfW(Phdr) loaded;
      std::memcpy(&loaded, at, sizeof loaded);
      if (loaded.p_type != PT_LOAD) continue;
      loaded.p_offset = 0xFFFFFFFFFFFFF000;
      loaded.p_filesz = 0x2000;
      std::memcpy(at, &loaded, sizeof loaded);
      break;
    }
    return file;
  };
  const std::string headers = "program headers past the end of the file (cut short?)";
  const std::string segment = "a segment lies past the end of the file (cut short?)";
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string reason;
  } cases[] = {
      {"cut inside its program headers", cut(64), headers},
      {"cut to 4,096 bytes", cut(4096), segment},
      {"cut to 12,000 bytes, inside its code", cut(12000), segment},
      {"another machine's library",
       testkit::read_file(testkit::source_dir() / "testkit" / "fixtures" / "gamelib" / "libGame.so"),
       "not built for this machine"},
      {"too short for an ELF header", cut(40), "not an ELF file"},
      {"a segment whose end wraps around", wrapping(), segment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir mods("zoq-mods");
    testkit::write_file(mods / "cut.dll", c.file);
    copyPlugin("a.dll", mods / "a.dll");
    const std::vector<std::string> log = logOfLoadAndQuit(mods);
    ASSERT_EQ(log.size(), 4u) << testkit::read_text(mods / "log.txt");
    EXPECT_EQ(log[1], "loaded plugin a.dll");
    EXPECT_EQ(log[2], "could not load cut.dll: " + c.reason);
  }
}

// Links to a plug-in, symbolic or hard, reach the library already loaded:
// it is initialised, hooked and shut down once.
TEST(PluginLoading, ALibraryReachedByMoreNamesLoadsOnce) {
  testkit::TempDir mods("zoq-mods");
  copyPlugin("a.dll", mods / "a.dll");
  fs::create_hard_link(mods / "a.dll", mods / "hard.dll");
  fs::create_symlink("a.dll", mods / "link.dll");
  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  EXPECT_EQ(labels(Plugins_PauseButtons()), (std::vector<std::string>{"a"}));
  Plugins_Tick();
  Plugins_Shutdown();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines(testkit::read_text(mods / "log.txt")),
            (std::vector<std::string>{"init a in " + mods.path().string() + "/", "loaded plugin a.dll",
                                      "hard.dll is already loaded as a.dll", "link.dll is already loaded as a.dll",
                                      "tick a", "shutdown a"}));
}

// A plug-in's entry points are those its own file defines, not those of a
// library it links against (found beside it), though the system loader
// finds both: a helper library with both entry points, or another plug-in.
// Nothing but the log's lines reaches standard output: a helper's shutdown
// there would be called on a helper never initialised.
TEST(PluginLoading, EntryPointsComeOnlyFromThePluginsOwnFile) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> log;  // "{mods}" stands for the mods folder
  } cases[] = {
      {"no init of its own, linked against a helper library",
       {"libhelper.so", "helped_noinit.dll"},
       {"helped_noinit.dll is not a plugin (no zoq_plugin_init)"}},
      {"no shutdown of its own, linked against a helper library",
       {"libhelper.so", "helped_noshutdown.dll"},
       {"init helped_noshutdown in {mods}", "loaded plugin helped_noshutdown.dll"}},
      {"no shutdown of its own, linked against another plug-in",
       {"base.dll", "onbase.dll"},
       {"init base in {mods}", "loaded plugin base.dll", "init onbase in {mods}", "loaded plugin onbase.dll",
        "shutdown base"}},
      {"no init of its own, linked against a library of the same file name in a folder below",
       {"lib/same.dll", "same.dll"},
       {"same.dll is not a plugin (no zoq_plugin_init)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir mods("zoq-mods");
    for (const std::string& file : c.files) copyPlugin(file, mods / file);
    testing::internal::CaptureStdout();
    Plugins_Init(mods.path().string());
    Plugins_Shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> expected = c.log;
    for (std::string& line : expected) {
      if (const size_t at = line.find("{mods}"); at != std::string::npos)
        line.replace(at, 6, mods.path().string() + "/");
    }
    EXPECT_EQ(lines(testkit::read_text(mods / "log.txt")), expected);
    std::string mirrored;
    for (const auto& line : expected) mirrored += "plugins: " + line + "\n";
    EXPECT_EQ(out, mirrored);
  }
}

TEST(PluginLoading, NoFolderNoPluginNoLogNoMessage) {
  testkit::TempDir parent("zoq-mods");
  testing::internal::CaptureStdout();
  Plugins_Init((parent / "missing").string());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  Plugins_Shutdown();
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

// An empty folder name is no folder: a plug-in in the working folder is not
// loaded, and the log has no file there.
TEST(PluginLoading, AnEmptyFolderNameIsNoFolder) {
  testkit::TempDir cwd("zoq-mods");
  copyPlugin("a.dll", cwd / "a.dll");
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  testing::internal::CaptureStdout();
  Plugins_Init("");
  Plugins_HostApi()->log("no file");
  const std::string out = testing::internal::GetCapturedStdout();
  Plugins_Shutdown();
  fs::current_path(before);
  EXPECT_EQ(out, "plugins: no file\n");
  EXPECT_FALSE(fs::exists(cwd / "log.txt"));
}

TEST(PluginLog, LinesGoToStdoutUntilTheFileOpensThenTheFileIsNew) {
  testkit::TempDir parent("zoq-mods");
  const fs::path mods = parent / "mods";
  Plugins_Init(mods.string());
  testing::internal::CaptureStdout();
  Plugins_HostApi()->log("first");
  Plugins_HostApi()->log(nullptr);
  fs::create_directories(mods);
  testkit::write_file(mods / "log.txt", {});  // an older run's file
  Plugins_HostApi()->log("second");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugins: first\nplugins: \nplugins: second\n");
  Plugins_Shutdown();
  EXPECT_EQ(testkit::read_text(mods / "log.txt"), "second\n");
}

bool hasControlCharacter(const std::string& line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A file name cannot break its log line or forge another: its control
// characters are written as \xNN, in the lines that name it and in the
// system loader's message, which names the file too.
TEST(PluginLog, ControlCharactersOfFileNamesAreEscaped) {
  testkit::TempDir mods("zoq-mods");
  copyPlugin("a.dll", mods / "a\nloaded plugin b.dll");
  mods.write("cut\x1b.dll", "not a shared object\n");
  copyPlugin("noinit.dll", mods / "n\tx\x7f.dll");
  fs::copy_file("/usr/bin/true", mods / "pie\r.dll");  // an executable: the system loader refuses it
  const std::vector<std::string> log = logOfLoadAndQuit(mods);
  ASSERT_EQ(log.size(), 6u) << testkit::read_text(mods / "log.txt");
  EXPECT_EQ(log[1], "loaded plugin a\\x0aloaded plugin b.dll");
  EXPECT_EQ(log[2], "could not load cut\\x1b.dll: not an ELF file");
  EXPECT_EQ(log[3], "n\\x09x\\x7f.dll is not a plugin (no zoq_plugin_init)");
  const std::string refused = "could not load pie\\x0d.dll: ";
  EXPECT_EQ(log[4].rfind(refused, 0), 0u) << log[4];
  EXPECT_NE(log[4].find("pie\\x0d.dll", refused.size()), std::string::npos) << log[4];  // the loader's text
  for (const std::string& line : log) EXPECT_FALSE(hasControlCharacter(line)) << line;
}

// A plug-in that retries a failing load every tick gets one line for it,
// and every other failure one of its own, up to a bound: past it one line
// says that no more are logged.
TEST(PluginLog, EachCharacterLoadFailureIsLoggedOnce) {
  testkit::TempDir mods("zoq-mods");
  Plugins_Init(mods.path().string());
  const auto load = [&](const std::string& model) {
    return Plugins_HostApi()->character_load((mods / model).c_str(), "bank.ifp", "textures");
  };
  testing::internal::CaptureStdout();
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_EQ(load("a.dff"), 0u);
    EXPECT_EQ(load("b.dff"), 0u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugins: character: " + (mods / "a.dff").string() +
                                                        ": missing\nplugins: character: " +
                                                        (mods / "b.dff").string() + ": missing\n");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 300; ++i) load("m" + std::to_string(i) + ".dff");
  load("a.dff");
  const std::vector<std::string> more = lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(more.size(), 255u);
  EXPECT_EQ(more[253], "plugins: character: " + (mods / "m253.dff").string() + ": missing");
  EXPECT_EQ(more[254], "plugins: character: more than 256 different load failures; no more are logged");
  Plugins_Shutdown();
}

TEST(PluginsDir, TrailingSeparatorAddedOnce) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"m", "m/"}, {"m/", "m/"}, {"m\\", "m\\"}, {"", ""}};
  // Run in an empty working folder, in case the empty name reads it.
  testkit::TempDir cwd("zoq-mods");
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  for (const auto& c : cases) {
    Plugins_Init(c.given);
    EXPECT_STREQ(Plugins_HostApi()->mods_dir(), c.kept);
    Plugins_Shutdown();
  }
  fs::current_path(before);
}

// What only plug-ins change goes back to the game's own at shutdown.
TEST(PluginShutdown, CameraOverridesAndRenderStyleReset) {
  const ZoqHostApi* t = Plugins_HostApi();
  Game& game = TheGame();
  t->camera_fov(10);
  EXPECT_EQ(game.fovOverride, 20.0f);
  t->camera_yaw_override(1, 90);
  EXPECT_TRUE(game.yawOverride.on);
  EXPECT_EQ(game.yawOverride.yaw, -16384);
  const auto expectNeutralStyle = [&] {
    const float neutral[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(game.renderStyle[i], neutral[i]) << i;
  };
  ZoqRenderStyle style{44, 3, 0, {1, 1, 1}, 3, 1, 1, 0, 0};
  EXPECT_EQ(t->set_render_style(&style), 1);
  EXPECT_EQ(t->set_render_style(nullptr), 1);  // no style: the neutral one
  expectNeutralStyle();
  EXPECT_EQ(t->set_render_style(&style), 1);
  EXPECT_EQ(game.renderStyle[0], 2.0f);
  EXPECT_EQ(game.renderStyle[5], 1.0f);  // sepia
  style.brightness = std::nanf("");
  EXPECT_EQ(t->set_render_style(&style), 0);
  EXPECT_EQ(game.renderStyle[8], 0.0f);
  game.freeCamOn = true;

  Plugins_Shutdown();
  EXPECT_FALSE(game.freeCamOn);
  EXPECT_FALSE(game.yawOverride.on);
  EXPECT_EQ(game.fovOverride, 0.0f);
  expectNeutralStyle();
}

// A run calls the hooks there were when it began; events wait for the
// tick's end and are kept only while someone listens.
std::vector<std::string> g_calls;
void secondTick(void*) { g_calls.push_back("second"); }
void firstTick(void*) {
  static bool registered = false;
  g_calls.push_back("first");
  if (!registered) Plugins_HostApi()->on_tick(secondTick, nullptr);
  registered = true;
}
void onEvent(const ZoqGameEvent* e, void*) {
  g_calls.push_back("event " + std::to_string(e->type) + " " + std::to_string(e->a));
  if (e->type == 1) Plugins_EmitEvent(2, e->a, 0, 0);
}
int takeKey(int scancode, void*) { return scancode == 4; }
int neverCalled(int, void*) {
  g_calls.push_back("second key hook");
  return 1;
}

TEST(PluginHooks, RunsSeeTheListAsItWasAndEventsWaitForTheNextTick) {
  g_calls.clear();
  const ZoqHostApi* t = Plugins_HostApi();
  Plugins_EmitEvent(1, 5, 0, 0);  // nobody listens: dropped
  t->on_tick(firstTick, nullptr);
  t->on_tick(nullptr, nullptr);
  t->on_event(onEvent, nullptr);
  Plugins_EmitEvent(1, 7, 0, 0);
  Plugins_Tick();
  Plugins_Tick();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"event 1 7", "first", "event 2 7", "first", "second"}));

  t->on_key(takeKey, nullptr);
  t->on_key(neverCalled, nullptr);
  g_calls.clear();
  EXPECT_TRUE(Plugins_Key(4));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(Plugins_Key(5));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second key hook"}));
  Plugins_Shutdown();
  EXPECT_FALSE(Plugins_Key(4));
}

// A tick hook that registers itself again at every call would double its
// list every tick: the list stops at its cap, with one line in the log.
void registerAgain(void* user) {
  ++*static_cast<int*>(user);
  Plugins_HostApi()->on_tick(registerAgain, user);
}

TEST(PluginHooks, AHookThatRegistersItselfStopsAtTheCap) {
  int calls = 0;
  Plugins_HostApi()->on_tick(registerAgain, &calls);
  testing::internal::CaptureStdout();
  for (int tick = 0; tick < 12; ++tick) {
    calls = 0;
    Plugins_Tick();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugins: on_tick refused at its limit of 128\n");
  EXPECT_EQ(calls, 128);
  Plugins_Shutdown();
}

// Each plug-in has a cap of its own for each kind of hook: one that registers
// 200 tick hooks keeps 128, with one line naming it, and a plug-in loaded
// after it still gets its hooks.
TEST(PluginHooks, EachPluginHasItsOwnCap) {
  testkit::TempDir mods("zoq-mods");
  copyPlugin("hog.dll", mods / "hog.dll");
  copyPlugin("a.dll", mods / "later.dll");
  pluginlog::CapturedStdout out;
  Plugins_Init(mods.path().string());
  Plugins_Tick();
  Plugins_Shutdown();
  out.take();
  const std::string dir = mods.path().string() + "/";
  EXPECT_EQ(lines(testkit::read_text(mods / "log.txt")),
            (std::vector<std::string>{"init hog in " + dir, "on_tick of hog.dll refused at its limit of 128",
                                      "loaded plugin hog.dll", "init a in " + dir, "loaded plugin later.dll",
                                      "tick hog", "tick a", "shutdown a", "128 tick calls", "shutdown hog"}));
}

// Once the event queue has grown, running the hooks allocates nothing: the
// runs go over the lists in place.
void countCall(void* user) { ++*static_cast<int*>(user); }
void countEvent(const ZoqGameEvent*, void* user) { ++*static_cast<int*>(user); }
int countKey(int, void* user) { return ++*static_cast<int*>(user), 0; }
int countCharacter(const ZoqCharacterPose*, void* user) { return ++*static_cast<int*>(user), 0; }

TEST(PluginHooks, RunsAllocateNothing) {
  const ZoqHostApi* t = Plugins_HostApi();
  int calls = 0;
  for (int i = 0; i < 3; ++i) {
    t->on_tick(countCall, &calls);
    t->on_event(countEvent, &calls);
    t->on_key(countKey, &calls);
    t->on_character(countCharacter, &calls);
  }
  Plugins_EmitEvent(1, 0, 0, 0);
  Plugins_Tick();
  calls = 0;
  const testkit::HeapCount heap;
  Plugins_EmitEvent(1, 0, 0, 0);
  Plugins_Tick();
  EXPECT_FALSE(Plugins_Key(4));
  EXPECT_FALSE(Plugins_RenderCharacter(ZoqCharacterPose{}));
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_EQ(calls, 12);
  Plugins_Shutdown();
}

// Key edges come from the snapshots taken at the start of each tick; the
// held state is live.
TEST(PluginInput, KeyPressedIsAnEdgeBetweenTickSnapshots) {
  int count = 0;
  // SDL's own state array, written here as its event handling would.
  auto* keys = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
  ASSERT_GT(count, SDL_SCANCODE_F5);
  const ZoqHostApi* t = Plugins_HostApi();
  Plugins_BeginFrameInput();
  keys[SDL_SCANCODE_F5] = 1;
  EXPECT_EQ(t->key_down(SDL_SCANCODE_F5), 1);
  EXPECT_EQ(t->key_pressed(SDL_SCANCODE_F5), 0);  // not in a snapshot yet
  Plugins_BeginFrameInput();
  EXPECT_EQ(t->key_pressed(SDL_SCANCODE_F5), 1);
  Plugins_BeginFrameInput();
  EXPECT_EQ(t->key_pressed(SDL_SCANCODE_F5), 0);  // still held: no new press
  keys[SDL_SCANCODE_F5] = 0;
  EXPECT_EQ(t->key_down(SDL_SCANCODE_F5), 0);
  for (int bad : {-1, count}) {
    EXPECT_EQ(t->key_down(bad), 0);
    EXPECT_EQ(t->key_pressed(bad), 0);
  }
}

// Frame input: clicks, wheel and the press-on-UI marks are taken at each
// frame start; a rectangle claimed in frame n decides for the clicks read at
// the start of frame n + 1, and its mark lasts until the button is let go.
TEST(PluginInput, ClaimsDecideTheNextFramesClicksAndHoldUntilRelease) {
  const ZoqHostApi* t = Plugins_HostApi();
  constexpr uint32_t kLeft = 1, kRight = 4;
  struct Frame {
    const char* what;
    bool claim;        // claim (100, 100, 50, 50) after the frame starts
    int x, y;          // mouse position
    uint32_t clicks;   // clicks arriving before the frame
    int held;          // buttons held at the frame start
    bool uiLeft, uiRight, clickedLeft;
  };
  const Frame frames[] = {
      {"claim, no click yet", true, 120, 120, 0, 0, false, false, false},
      {"left click on the claim", false, 120, 120, kLeft, kLeft, true, false, true},
      {"held, no claim any more", false, 300, 300, 0, kLeft, true, false, false},
      {"released", false, 300, 300, 0, 0, false, false, false},
      {"claim again", true, 149, 149, 0, 0, false, false, false},
      {"right click at the claim's last pixel", false, 149, 149, kRight, kRight, false, true, false},
      {"claim again, move away", true, 300, 300, 0, 0, false, false, false},
      {"left click beside the claim", false, 300, 300, kLeft, kLeft, false, false, true},
      {"nothing claimed last frame: the same place is the game's", true, 120, 120, kLeft | kRight,
       kLeft | kRight, false, false, true},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    Host_TestMouse(f.x, f.y, f.clicks, 0);
    Host_TestMouseHeld(f.held);
    Plugins_BeginFrame(640, 480);
    if (f.claim) {
      t->claim_mouse_rect(100, 100, 50, 50);
      t->claim_mouse_rect(0, 0, 0, 500);  // no width: ignored
      t->claim_mouse_rect(0, 0, INFINITY, INFINITY);  // not finite: ignored
    }
    EXPECT_EQ(Plugins_MouseOnUi(0), f.uiLeft);
    EXPECT_EQ(Plugins_MouseOnUi(2), f.uiRight);
    EXPECT_EQ(Plugins_LeftClicked(), f.clickedLeft);
    EXPECT_EQ(t->mouse_clicked(0), f.clickedLeft ? 1 : 0);
    EXPECT_EQ(t->mouse_clicked(2), (f.clicks & kRight) ? 1 : 0);
  }
  for (int bad : {-1, 3}) {
    EXPECT_EQ(t->mouse_clicked(bad), 0);
    EXPECT_FALSE(Plugins_MouseOnUi(bad));
  }
  Host_TestMouse(-1, -1, 0, 0);
  Host_TestMouseHeld(-1);
  Plugins_BeginFrame(1280, 720);
  Plugins_Shutdown();
}

TEST(PluginInput, WheelIsTheFramesSumAndReadsZeroWhilePaused) {
  const ZoqHostApi* t = Plugins_HostApi();
  Game& game = TheGame();
  Host_TestMouse(10, 10, 0, 3);
  Host_TestMouse(10, 10, 0, -1);
  Plugins_BeginFrame(1280, 720);
  EXPECT_EQ(t->mouse_wheel(), 2.0f);
  game.paused = true;
  EXPECT_EQ(t->mouse_wheel(), 0.0f);
  float dx = 5, dy = 5;
  t->mouse_delta(&dx, &dy);  // no relative motion while paused, whatever was asked
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
  game.paused = false;
  Plugins_BeginFrame(1280, 720);  // each frame starts from nothing
  EXPECT_EQ(t->mouse_wheel(), 0.0f);
  EXPECT_STREQ(t->text_input(), "");
  Host_TestMouse(-1, -1, 0, 0);
}

TEST(PluginScreen, SizeIsTheDefaultUntilTheFirstFrame) {
  const ZoqHostApi* t = Plugins_HostApi();
  EXPECT_EQ(t->screen_width(), 1280);
  EXPECT_EQ(t->screen_height(), 720);
}

// Pause buttons: ids in order, labels cut to 40 bytes, at most eight.
TEST(PluginPauseButtons, EightAtMostLabelsCutIdsInOrder) {
  const ZoqHostApi* t = Plugins_HostApi();
  const auto fn = [](void*) {};
  EXPECT_EQ(t->add_pause_button(nullptr, fn, nullptr), 0);
  EXPECT_EQ(t->add_pause_button("", fn, nullptr), 0);
  EXPECT_EQ(t->add_pause_button("x", nullptr, nullptr), 0);
  const std::string fifty(50, 'L');
  EXPECT_EQ(t->add_pause_button(fifty.c_str(), fn, nullptr), 1);
  EXPECT_EQ(Plugins_PauseButtons()[0].label, std::string(40, 'L'));
  for (int id = 2; id <= 8; ++id) EXPECT_EQ(t->add_pause_button("b", fn, nullptr), id);
  EXPECT_EQ(t->add_pause_button("ninth", fn, nullptr), 0);
  t->enable_pause_button(3, 0);
  t->enable_pause_button(9, 0);
  t->enable_pause_button(0, 0);
  int enabled = 0;
  for (const auto& b : Plugins_PauseButtons()) enabled += b.enabled;
  EXPECT_EQ(enabled, 7);
  EXPECT_FALSE(Plugins_PauseButtons()[2].enabled);
  Plugins_Shutdown();
}

// A label is read no further than the button needs: 41 bytes without a
// terminator, right before an unreadable page, make a button of the first 39
// (the 40th byte starts a character that does not end within 40).
TEST(PluginPauseButtons, ALabelIsReadAtMost41Bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* mem = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  char* label = mem + page - 41;
  std::memset(label, 'L', 39);
  label[39] = '\xC3';
  label[40] = '\xA9';
  EXPECT_EQ(Plugins_HostApi()->add_pause_button(label, [](void*) {}, nullptr), 1);
  EXPECT_EQ(Plugins_PauseButtons()[0].label, std::string(39, 'L'));
  Plugins_Shutdown();
  munmap(mapped, 2 * page);
}

// The character hooks are asked in order until one draws.
int declineCharacter(const ZoqCharacterPose*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}
int drawCharacter(const ZoqCharacterPose* pose, void* user) {
  ++*static_cast<int*>(user);
  return pose->size != 0;
}

TEST(PluginHooks, CharacterHooksUntilOneDraws) {
  const ZoqHostApi* t = Plugins_HostApi();
  ZoqCharacterPose pose{};
  EXPECT_FALSE(Plugins_RenderCharacter(pose));
  int declined = 0, asked = 0;
  t->on_character(declineCharacter, &declined);
  t->on_character(drawCharacter, &asked);
  t->on_character(declineCharacter, &declined);
  EXPECT_FALSE(Plugins_RenderCharacter(pose));
  EXPECT_EQ(declined, 2);
  pose.size = sizeof pose;
  EXPECT_TRUE(Plugins_RenderCharacter(pose));
  EXPECT_EQ(declined, 3);
  EXPECT_EQ(asked, 2);
  Plugins_Shutdown();
}

// The preview camera by hand: centre of the bounds, the largest half extent
// r (a negative x extent counts as 0; none positive: 3), d = r / sin 15 deg
// x 0.95, the eye 28 degrees up at yaw psi.
TEST(VehiclePreviewFraming, CentreRadiusAndEye) {
  const float s15 = 0.25881904f, c28 = 0.88294756f, s28 = 0.4694716f;
  struct Case {
    const char* what;
    float bounds[6];
    float yaw;
    float centre[3];
    float r;
  };
  const Case cases[] = {
      {"car, from the front", {-1, -2, 0.3f, 1, 2, 1.5f}, 0, {0, 0, 0.9f}, 2},
      {"tall x wins", {-5, -1, 0, 5, 1, 1}, 90, {0, 0, 0.5f}, 5},
      {"x inverted counts as 0", {4, -1, 0, -4, 1, 0.5f}, 180, {0, 0, 0.25f}, 1},
      {"nothing positive", {0, 0, 0, 0, 0, 0}, -90, {0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PreviewFraming f = VehiclePreview_Framing(c.bounds, c.yaw);
    const float d = c.r / s15 * 0.95f;
    const float psi = c.yaw * 3.14159265f / 180.0f;
    EXPECT_FLOAT_EQ(f.r, c.r);
    EXPECT_FLOAT_EQ(f.d, d);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.target[i], c.centre[i]);
    EXPECT_NEAR(f.eye[0], c.centre[0] + std::sin(psi) * c28 * d, 1e-4);
    EXPECT_NEAR(f.eye[1], c.centre[1] + std::cos(psi) * c28 * d, 1e-4);
    EXPECT_FLOAT_EQ(f.eye[2], c.centre[2] + s28 * d);
  }
  const float none[6] = {};
  EXPECT_NEAR(VehiclePreview_Framing(none, 0).d, 11.0116f, 1e-3);
}

TEST(VehiclePreviewFraming, PaintAndVisiblePart) {
  const struct {
    int model;
    uint32_t palette;
    int paint;
  } paints[] = {{0, 0b1010, 1}, {1, 0b1010, 3}, {2, 0b1010, 1}, {3, 0b111, 0}, {5, 0, 26}, {5, 1u << 25, 26},
                {1, 1u << 24, 24}};
  for (const auto& c : paints) EXPECT_EQ(VehiclePreview_Colour(c.model, c.palette), c.paint) << c.model;

  const UiRect rect{10, 20, 100, 50}, clip{50, 0, 200, 40};
  UiRect out;
  ASSERT_TRUE(VehiclePreview_Visible(rect, nullptr, &out));
  EXPECT_EQ((std::vector<float>{out.x, out.y, out.w, out.h}), (std::vector<float>{10, 20, 100, 50}));
  ASSERT_TRUE(VehiclePreview_Visible(rect, &clip, &out));
  EXPECT_EQ((std::vector<float>{out.x, out.y, out.w, out.h}), (std::vector<float>{50, 20, 60, 20}));
  const UiRect beside{110, 20, 10, 10};
  EXPECT_FALSE(VehiclePreview_Visible(rect, &beside, &out));
}

}  // namespace
