// The sample mods as the game hosts them: their mod.ini files, what they
// link, and a test mod loaded through the game's plug-in host by the
// stand-in mod loader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/plugins.h"
#include "zoq_api.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

fs::path built(const std::string& rel) { return testkit::build_dir() / "mods" / rel; }

std::vector<std::string> split(const std::string& text, const std::string& end) {
  std::vector<std::string> out;
  size_t start = 0;
  // Each match of end closes a line and is dropped. For example, "a\r\nb" split on "\r\n" gives
  // "a" and then "b", which is left over.
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
    out.push_back(text.substr(start, at - start));
  // Trailing text that no end follows is kept, but marked " <no line end>" so a comparison fails
  // visibly. Empty text, or text that ends exactly on end, adds nothing here.
  if (start < text.size()) out.push_back(text.substr(start) + " <no line end>");
  return out;
}

TEST(SampleMods, ModIniHoldsTheFiveKeysInOrderWithCrLf) {
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"trainerkit/mod.ini",
       {"name = Trainer Kit", "author = ZOQ-Native", "version = 2.0",
        "description = Vehicle and world cheats, a spawn menu for vehicles and weapons (F7) and a free camera (F8).",
        "dll = trainerkit.dll"}},
      {"enhancements/mod.ini",
       {"name = Enhancements", "author = ZOQ-Native", "version = 1.0",
        "description = PC extras: a third-person camera (V), handheld-style lighting, mouse aiming with a "
        "crosshair and props that come loose when hit.",
        "dll = enhancements.dll"}},
  };
  // Splitting on "\r\n" makes a bare "\n" stay inside a line and a missing final CRLF show as the
  // marker, so both line endings and key order are checked.
  for (const auto& c : cases)
    EXPECT_EQ(split(testkit::read_text(testkit::source_dir() / "mods" / c.file), "\r\n"), c.lines) << c.file;
}

// What the dynamic section asks for, one line per NEEDED entry.
std::set<std::string> needed(const fs::path& library) {
  // Each NEEDED row of readelf's dynamic section output names the library in square brackets after
  // the "(NEEDED)" tag.
  const auto r = testkit::run({"readelf", "-d", library.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::set<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    // The name is the text strictly between the first '[' after the tag and the next ']'.
    const size_t a = line.find('[', open), b = line.find(']', a);
    names.insert(line.substr(a + 1, b - a - 1));
  }
  return names;
}

TEST(SampleMods, NeedNothingButLibcAndLibm) {
#ifdef ZOQ_SANITIZED
  GTEST_SKIP() << "a sanitized build links the sanitizer run-times into every library";
#endif
  // The test mod is checked alongside the two sample mods, from its testmods subfolder.
  for (const char* mod : {"trainerkit.dll", "enhancements.dll", "testmods/testmod.dll"}) {
    const auto names = needed(built(mod));
    for (const auto& name : names) EXPECT_TRUE(name == "libc.so.6" || name == "libm.so.6") << mod << ": " << name;
  }
}

// Holds every text passed through the table's log slot. Each case clears it before init, so it
// shows only that case's messages.
std::vector<std::string> g_logged;
// Filler for every slot other than log, so a slot is null only when a case asks for it.
void no_slot() {}

// A table of `size` bytes on the heap with every slot it covers filled
// (only `log` is ever called), less those named in `nulls`.
std::unique_ptr<unsigned char[]> table(uint32_t version, uint32_t size, const std::vector<size_t>& nulls = {}) {
  // The trailing () zero-fills the buffer, so bytes past the last whole 8-byte slot stay zero.
  std::unique_ptr<unsigned char[]> t(new unsigned char[size]());
  // The first 4 bytes carry the version and the next 4 the size, so a mod can read how far the
  // table reaches.
  std::memcpy(t.get(), &version, 4);
  std::memcpy(t.get() + 4, &size, 4);
  void (*filler)() = &no_slot;
  // The test `at + 8 <= size` keeps a slot from straddling the end. For example, size 20 fills
  // only offset 8, and bytes 16 to 19 stay zero.
  for (size_t at = 8; at + 8 <= size; at += 8) std::memcpy(t.get() + at, &filler, 8);
  void (*log)(ZoqMod*, const char*) = [](ZoqMod*, const char* text) { g_logged.push_back(text); };
  // The log pointer is written only when the table reaches 16 bytes; smaller tables keep the
  // filler or zeros there.
  if (size >= 16) std::memcpy(t.get() + offsetof(ZoqApi, log), &log, 8);
  // Nulls are applied last, so they also override the log slot if named.
  for (size_t at : nulls) std::memset(t.get() + at, 0, 8);
  return t;
}

TEST(SampleMods, RefuseATableOlderThanTheyNeed) {
  // The trainerkit message carries no version, while the enhancements one names API version 5.
  const std::string newer = "needs a newer game", newer5 = "needs a newer game (mod API version 5)";
  const size_t render_distance = offsetof(ZoqApi, get_render_distance), label = offsetof(ZoqApi, menu_label),
               setting = offsetof(ZoqApi, get_setting);
  const struct {
    const char* mod;
    uint32_t version, size;
    std::vector<size_t> nulls;
    int result;
    std::string logged;
  } cases[] = {
      {"trainerkit.dll", 16, 1352, {}, 0, ""},
      {"trainerkit.dll", 3, 440, {}, 0, ""},
      {"trainerkit.dll", 2, 1352, {}, 1, newer},
      {"trainerkit.dll", 16, 432, {}, 1, newer},
      {"trainerkit.dll", 16, 1352, {render_distance}, 1, newer},
      {"enhancements.dll", 16, 1352, {}, 0, ""},
      {"enhancements.dll", 4, 760, {}, 0, ""},
      {"enhancements.dll", 3, 1352, {}, 1, newer5},
      {"enhancements.dll", 16, 752, {}, 1, newer5},
      {"enhancements.dll", 16, 1352, {label}, 1, newer5},
      {"enhancements.dll", 16, 1352, {setting}, 1, newer5},
  };
  // Each case loads the library fresh, so no state from an earlier init carries over.
  for (const auto& c : cases) {
    void* dll = dlopen(built(c.mod).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dll, nullptr) << dlerror();
    auto init = reinterpret_cast<ZoqModInitFn>(dlsym(dll, "zoq_mod_init"));
    auto shutdown = reinterpret_cast<ZoqModShutdownFn>(dlsym(dll, "zoq_mod_shutdown"));
    ASSERT_TRUE(init && shutdown);
    g_logged.clear();
    auto t = table(c.version, c.size, c.nulls);
    // A null ZoqMod pointer is passed. The table is the only thing under test here.
    EXPECT_EQ(init(nullptr, reinterpret_cast<const ZoqApi*>(t.get())), c.result) << c.mod << " " << c.size;
    EXPECT_EQ(g_logged, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
        << c.mod << " " << c.size;
    // shutdown is called only after an init that returned 0.
    if (c.result == 0) shutdown();
    dlclose(dll);
  }
  void* enhancements = dlopen(built("enhancements.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(enhancements, nullptr);
  // With no table at all, enhancements still returns 1. Nothing can be logged because there is no
  // log slot to call.
  EXPECT_EQ(reinterpret_cast<ZoqModInitFn>(dlsym(enhancements, "zoq_mod_init"))(nullptr, nullptr), 1);
  dlclose(enhancements);
}

std::vector<std::string> log_lines(const fs::path& file) { return split(testkit::read_text(file), "\n"); }

// A mods folder as the game has it: the loader beside the mod folders.
// TestMod is the tiny test mod; Refuser refuses after registering a tick;
// a folder without mod.ini and one naming a DLL outside it are passed by.
TEST(ModLoader, LoadsTheTestModThroughThePluginHost) {
  testkit::TempDir mods("zoq-mods");
  fs::copy_file(built("testmods/modloader.dll"), mods / "modloader.dll");
  mods.write("TestMod/mod.ini", "name = Test Mod\r\nauthor = x\r\nversion = 1\r\ndescription = d\r\ndll = testmod.dll\r\n");
  fs::copy_file(built("testmods/testmod.dll"), mods / "TestMod/testmod.dll");
  mods.write("Refuser/mod.ini", "name = Refuser\r\ndll = testmod_refuse.dll\r\n");
  fs::copy_file(built("testmods/testmod_refuse.dll"), mods / "Refuser/testmod_refuse.dll");
  fs::create_directories(mods / "NoIni");
  fs::copy_file(built("testmods/testmod.dll"), mods / "NoIni/testmod.dll");
  mods.write("Outside/mod.ini", "name = Outside\r\ndll = ../TestMod/testmod.dll\r\n");
  // The trailing slash matches how the test mod reports its folder in the log.
  const std::string dir = (mods / "TestMod").string() + "/";

  // The plug-in host's stdout chatter is captured and thrown away; only log.txt is checked.
  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  Plugins_Tick();
  Plugins_Tick();
  // The declarators initialise in order, so F7 (64) is sent before F6 (63), matching the order of
  // the key lines in the log.
  const bool f7 = Plugins_Key(64), f6 = Plugins_Key(63);
  Plugins_Shutdown();
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(f7);   // the mod consumed F7
  EXPECT_FALSE(f6);  // and saw F6 but left it to the game
  // Refused and skipped mods are logged before the loader reports itself. NoIni produces no line
  // at all, and the Outside DLL is never opened.
  EXPECT_EQ(log_lines(mods / "log.txt"),
            (std::vector<std::string>{
                "Outside: mod.ini names no dll in its folder",
                "Refuser: refusing",
                "testmod_refuse.dll refused to load (2)",
                "Test Mod: init in " + dir,
                "Test Mod: runs 1",
                "loaded mod Test Mod; rows Test mod | Toggle | Slider | Choice",
                "loaded plugin modloader.dll",
                "Test Mod: tick at frame 0, hour 0.0",
                "Test Mod: key 64",
                "Test Mod: key 63",
                "Test Mod: shutdown",
            }));
}

// A mod whose DLL was cut short is refused with the reason instead of
// faulting in the system loader, and a link in the mods folder that leads
// back to itself is passed by; the good mod loads.
TEST(ModLoader, RefusesACutDllAndPassesByALinkLoop) {
  testkit::TempDir mods("zoq-mods");
  fs::copy_file(built("testmods/modloader.dll"), mods / "modloader.dll");
  mods.write("TestMod/mod.ini", "name = Test Mod\r\ndll = testmod.dll\r\n");
  fs::copy_file(built("testmods/testmod.dll"), mods / "TestMod/testmod.dll");
  mods.write("Cut/mod.ini", "name = Cut\r\ndll = cut.dll\r\n");
  const std::vector<uint8_t> whole = testkit::read_file(built("testmods/testmod.dll"));
  // Only the first 4096 bytes of a good DLL are kept, so its segment headers point past the end of
  // the file.
  testkit::write_file(mods / "Cut/cut.dll", std::vector<uint8_t>(whole.begin(), whole.begin() + 4096));
  // The relative target "Loop" resolves to the link itself, so following it cycles.
  fs::create_directory_symlink("Loop", mods / "Loop");

  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  Plugins_Shutdown();
  testing::internal::GetCapturedStdout();

  const std::vector<std::string> log = log_lines(mods / "log.txt");
  ASSERT_GE(log.size(), 2u);
  // The cut mod's reason is the first line written.
  EXPECT_EQ(log[0], "could not load cut.dll: a segment lies past the end of the file (cut short?)");
  // Loading still reaches the end despite the cut DLL and the loop.
  EXPECT_NE(std::find(log.begin(), log.end(), "loaded plugin modloader.dll"), log.end())
      << testkit::read_text(mods / "log.txt");
}

}  // namespace
