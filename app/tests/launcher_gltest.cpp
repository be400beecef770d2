// A port with the Desktop shortcut on, into a home folder of its own: the
// game keeps the APK's icon as a picture beside it, and the Desktop gets a
// launcher that the desktop tools accept and that starts the installed game.
// (A GL test because the game opens its window when it starts.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apk/convert.h"
#include "final_event.h"
#include "apk/launcher_icon.h"
#include "lib/desktop_shortcut.h"
#include "lib/game_icon.h"
#include "lib/payload.h"
#include "lib/port_job.h"
#include "testkit/apk_builder.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

using namespace dizoda;
namespace fs = std::filesystem;

namespace {

// HOME (and the config folder) pointed at a folder of the test's own.
class OwnHome {
 public:
  explicit OwnHome(const fs::path& home) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  }
  ~OwnHome() {
    for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A picture with a different colour in every pixel of a 16 x 16 block.
std::vector<uint8_t> pattern(uint32_t side) {
  std::vector<uint8_t> rgba(size_t{side} * side * 4);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
      p[0] = uint8_t(x * 16 + y % 16);
      p[1] = uint8_t(y * 7 + x);
      p[2] = uint8_t((x ^ y) * 5);
      p[3] = uint8_t(255 - (x % 64));
    }
  }
  return rgba;
}

// The value of `key` in the launcher's one group.
std::string entry_value(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

// Exec read as a desktop reads it: the string escapes, then the quoting of
// each argument.
std::vector<std::string> exec_arguments(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char c = value[++i];
    text += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size()) {
      arg += text[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      arg += text[++i];
    } else if (c == ' ' && !quoted) {
      if (any || !arg.empty()) args.push_back(arg);
      arg.clear();
      any = false;
    } else {
      arg += c;
    }
  }
  if (any || !arg.empty()) args.push_back(arg);
  return args;
}

}  // namespace

TEST(DesktopLauncher, APortKeepsTheIconAndLeavesALauncherThatStartsTheGame) {
  testkit::TempDir dir("zoq-launcher");
  fs::create_directories(dir / "home/Desktop");
  OwnHome home(dir / "home");

  constexpr uint32_t kSide = 256;  // the icon's largest frame: the picture as it stands
  const std::vector<uint8_t> picture = pattern(kSide);
  auto apk = testkit::ApkBuilder::game().library(
      testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so"));
  apk.add({.name = "res/mipmap-xxxhdpi-v4/ic_launcher.png", .data = testkit::rgba_png(kSide, kSide, picture)});
  const fs::path apk_path = dir.write("in/nhb.apk", apk.bytes());

  // A folder name that needs the launcher's quoting.
  const fs::path target = dir / "games/My \"Lantern\" $port 100%/NHB";
  PortRequest request{.folder = target.string(), .apk = apk_path.string(), .mods = std::nullopt,
                      .wby_apk = std::nullopt, .cancel = std::make_shared<std::atomic<bool>>(false),
                      .with_modkit = false, .shortcut = true};
  FinalEvent events;
  Porting porting;
  porting.running = true;
  run_port_job(std::move(request), PortApp{events, porting, embedded_payload()});
  const fs::path launcher = dir / "home/Desktop" / kShortcutFileName;
  ASSERT_TRUE(events.last.starts_with(std::string(kFinishedEventName))) << events.last;
  EXPECT_NE(events.last.find(launcher.string()), std::string::npos) << events.last;

  // The icon beside the game, pixel for pixel the APK's launcher picture.
  const fs::path icon = target / kGameIconFile;
  auto kept = decode_picture(testkit::read_file(icon));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->width, kSide);
  EXPECT_EQ(kept->height, kSide);
  EXPECT_TRUE(kept->pixels == picture) << "the kept icon differs from the launcher picture";
  EXPECT_FALSE(fs::exists(target / "data" / kIconFileName));

  // The launcher: accepted by the desktop tools, run bit set, and its Exec
  // starts the installed game in the game's folder with the kept icon.
  ASSERT_TRUE(fs::is_regular_file(launcher));
  EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  const auto validate = testkit::run({"desktop-file-validate", launcher.string()});
  EXPECT_TRUE(validate.ok() && validate.out.empty() && validate.err.empty()) << validate.out << validate.err;
  const std::string text = testkit::read_text(launcher);
  EXPECT_EQ(entry_value(text, "Type"), "Application");
  EXPECT_EQ(entry_value(text, "Name"), "NHB Lantern Quarter");
  EXPECT_EQ(entry_value(text, "Path"), target.string());
  EXPECT_EQ(entry_value(text, "Icon"), icon.string());
  const std::vector<std::string> exec = exec_arguments(entry_value(text, "Exec"));
  ASSERT_EQ(exec, std::vector<std::string>{(target / "NHBZOQ.exe").string()}) << text;

  // The game loads from the installed data folder. The fixture library's
  // gameplay tables do not read as the game's, so loading stops there and
  // the game names that folder.
  const auto game = testkit::run(exec, {.cwd = target, .env = {{"ZOQ_HEADLESS", "1"}}, .timeout = std::chrono::seconds(60)});
  EXPECT_FALSE(game.timed_out);
  EXPECT_EQ(game.exit_code, 2) << game.err;
  EXPECT_NE(game.err.find("in:\n" + (target / "data").string() + "\n"), std::string::npos) << game.err;
}
