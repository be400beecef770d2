// The sample mods as the game hosts them: their mod.ini files, what they
// link, and a test mod loaded through the game's plug-in host by the
// stand-in mod loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/plugins.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

fs::path built(const std::string& rel) { return testkit::build_dir() / "mods" / rel; }

std::vector<std::string> split(const std::string& text, const std::string& end) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
    out.push_back(text.substr(start, at - start));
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
  for (const auto& c : cases)
    EXPECT_EQ(split(testkit::read_text(testkit::source_dir() / "mods" / c.file), "\r\n"), c.lines) << c.file;
}

// What the dynamic section asks for, one line per NEEDED entry.
std::set<std::string> needed(const fs::path& library) {
  const auto r = testkit::run({"readelf", "-d", library.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::set<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t a = line.find('[', open), b = line.find(']', a);
    names.insert(line.substr(a + 1, b - a - 1));
  }
  return names;
}

TEST(SampleMods, NeedNothingButLibcAndLibm) {
#ifdef ZOQ_SANITIZED
  GTEST_SKIP() << "a sanitized build links the sanitizer run-times into every library";
#endif
  for (const char* mod : {"trainerkit.dll", "enhancements.dll", "testmods/testmod.dll"}) {
    const auto names = needed(built(mod));
    for (const auto& name : names) EXPECT_TRUE(name == "libc.so.6" || name == "libm.so.6") << mod << ": " << name;
  }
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
  const std::string dir = (mods / "TestMod").string() + "/";

  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  Plugins_Tick();
  Plugins_Tick();
  const bool f7 = Plugins_Key(64), f6 = Plugins_Key(63);
  Plugins_Shutdown();
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(f7);   // the mod consumed F7
  EXPECT_FALSE(f6);  // and saw F6 but left it to the game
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

}  // namespace
