/*
 * Checks the helpers that write a desktop launcher for the game: the launcher text, the Exec and
 * string escaping, reading the Desktop folder from a user-dirs file, and writing the shortcut into
 * that folder. The pure functions are checked against tables of inputs and expected outputs. The
 * tests that touch the disk run inside ShortcutHome, which points HOME at a temporary folder,
 * clears XDG_CONFIG_HOME for each test and restores both afterwards. Where a refused write must
 * really be refused while the suite runs as root, the work runs in a forked child that has
 * switched to an unprivileged user.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "lib/desktop_shortcut.h"
#include "testkit/tempdir.h"

using namespace dizoda;
namespace fs = std::filesystem;

// Exec quotes the whole executable path so its space stays inside one argument, while Path (the
// executable's folder) and Icon are written without quotes; the second argument alone decides
// whether an Icon line appears.
TEST(DesktopShortcut, LauncherQuotesTheGamesPath) {
  EXPECT_EQ(launcher_text("/home/ana/My Port/NHBZOQ.exe", fs::path("/home/ana/My Port/NHBZOQ.png")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=NHB Lantern Quarter\n"
            "Exec=\"/home/ana/My Port/NHBZOQ.exe\"\n"
            "Path=/home/ana/My Port\n"
            "Icon=/home/ana/My Port/NHBZOQ.png\n"
            "Terminal=false\n");
  // Without a kept icon there is no Icon line; bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(launcher_text("/g/caf\xE9/NHBZOQ.exe", std::nullopt),
            "[Desktop Entry]\nType=Application\nName=NHB Lantern Quarter\nExec=\"/g/caf\xEF\xBF\xBD/NHBZOQ.exe\"\n"
            "Path=/g/caf\xEF\xBF\xBD\nTerminal=false\n");
}

// Each row checks both layers: exec_argument wraps the text in double quotes, doubles % and puts a
// backslash before $, backtick, double quote and backslash; desktop_string then doubles every
// backslash that exec_argument produced.
TEST(DesktopShortcut, ExecAndStringEscapes) {
  struct Case {
    std::string text, argument, value;
  };
  // The argument is quoted for Exec; the string escapes then apply on top,
  // so a backslash in the path is four in the file.
  const Case cases[] = {
      {"/g/NHBZOQ.exe", "\"/g/NHBZOQ.exe\"", "\"/g/NHBZOQ.exe\""},
      {"/g/100% $HOME `x` \"q\"", R"("/g/100%% \$HOME \`x\` \"q\"")", R"("/g/100%% \\$HOME \\`x\\` \\"q\\"")"},
      {R"(/g/a\b)", R"("/g/a\\b")", R"("/g/a\\\\b")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec_argument(c.text), c.argument) << c.text;
    EXPECT_EQ(desktop_string(exec_argument(c.text)), c.value) << c.text;
  }
  // Besides backslashes, desktop_string writes a leading space as \s and tab, newline and carriage
  // return as \t, \n and \r.
  EXPECT_EQ(desktop_string(" lead\tline\nend\r\\"), "\\slead\\tline\\nend\\r\\\\");
}

// The rows show that the last XDG_DESKTOP_DIR line wins, spaces around the key and the equals sign
// are accepted, backslash escapes inside the quotes are removed, and $HOME expands only on its own
// or before a slash; a commented line or a longer key is not read.
TEST(DesktopShortcut, ReadsTheDesktopFromUserDirs) {
  const fs::path home = "/home/ana";
  struct Case {
    const char* text;
    std::optional<fs::path> desktop;
  };
  const Case cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
       home / "Bureau"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"", fs::path("/srv/desk")},
      {"  XDG_DESKTOP_DIR = \"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n", home / "Two"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\" \\$1\"", home / "My \"Desk\" $1"},
      {"XDG_DESKTOP_DIR=\"$HOME\"", home},
      {"XDG_DESKTOP_DIR=\"Desktop\"", std::nullopt},       // neither $HOME nor absolute
      {"XDG_DESKTOP_DIR=\"$HOMEDesk\"", std::nullopt},     // not $HOME followed by a slash
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed", std::nullopt},
      {"XDG_DESKTOP_DIRECTORY=\"/x\"\n#XDG_DESKTOP_DIR=\"/y\"", std::nullopt},
  };
  // Streaming c.text names the failing row in the test output.
  for (const Case& c : cases) EXPECT_EQ(xdg_desktop_dir(c.text, home), c.desktop) << c.text;
}

namespace {

// A home folder of our own for the duration of a test.
class ShortcutHome : public ::testing::Test {
 protected:
  // Only variables that are set go into saved_, so TearDown can tell an absent variable from a
  // present one and unset it again.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      if (const char* v = std::getenv(name)) saved_[name] = v;
    }
    setenv("HOME", home_.path().c_str(), 1);
    // With XDG_CONFIG_HOME cleared, user-dirs.dirs is looked for under HOME's .config, which
    // FollowsUserDirsAndItsConfigFolder relies on.
    unsetenv("XDG_CONFIG_HOME");
  }
  // Runs after every test, including NoDesktopMeansNoShortcut, which unsets HOME, so the next test
  // starts with the process environment as it was.
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      if (saved_.contains(name)) setenv(name, saved_[name].c_str(), 1);
      else unsetenv(name);
    }
  }
  // The folder HOME points to during each test; tests build Desktop, .config and game folders
  // inside it.
  testkit::TempDir home_{"zoq-home"};
  std::map<std::string, std::string> saved_;
};

// Runs `fn` without the power to write where permissions forbid it: as the
// user nobody in a child process when the test runs as root.
int exit_code_without_override(const std::function<int()>& fn) {
  // A user who is not root cannot write past the permission bits anyway, so fn runs right here.
  if (geteuid() != 0) return fn();
  pid_t pid = fork();
  if (pid == 0) {
    // The group is dropped before the user, because once the user id is no longer root setgid
    // would be refused; 99 marks a failed switch and _exit keeps the child from running the
    // parent's exit handlers.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 98 reports a child killed by a signal, distinct from the 0, 1 or 2 that the lambda in
  // ReadOnlyDesktopGivesNoShortcutAndLeavesNothing returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

// Both calls name the same file: the second overwrites it with the second game's launcher, keeps
// the owner's run bit and leaves a single entry on the Desktop.
TEST_F(ShortcutHome, WritesIntoTheDesktopAndReplacesAnEarlierShortcut) {
  fs::create_directories(home_ / "Desktop");
  auto first = write_desktop_shortcut("/games/first/NHBZOQ.exe");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, home_ / "Desktop" / "NHB Lantern Quarter.desktop");
  auto second = write_desktop_shortcut("/games/second port/NHBZOQ.exe");
  ASSERT_EQ(second, first);
  // The expected text has no Icon line because nothing was written beside the second executable.
  EXPECT_EQ(testkit::read_text(*second), launcher_text("/games/second port/NHBZOQ.exe", std::nullopt));
  EXPECT_EQ(fs::status(*second).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << "run bit";
  EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "Desktop"), fs::directory_iterator()), 1);
}

// The configured folder wins over an existing Desktop: while Bureau is missing the call gives
// nothing instead of falling back to Desktop. Setting XDG_CONFIG_HOME then moves where
// user-dirs.dirs is read.
TEST_F(ShortcutHome, FollowsUserDirsAndItsConfigFolder) {
  home_.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  fs::create_directories(home_ / "Desktop");
  EXPECT_FALSE(write_desktop_shortcut("/g/NHBZOQ.exe"));  // the configured folder does not exist
  fs::create_directories(home_ / "Bureau");
  EXPECT_EQ(write_desktop_shortcut("/g/NHBZOQ.exe"), home_ / "Bureau" / "NHB Lantern Quarter.desktop");

  home_.write("elsewhere/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  fs::create_directories(home_ / "Schreibtisch");
  // Set only after the first part, so the earlier calls read HOME/.config; TearDown unsets it
  // again.
  setenv("XDG_CONFIG_HOME", (home_ / "elsewhere").c_str(), 1);
  EXPECT_EQ(desktop_folder(), home_ / "Schreibtisch");
}

// The fresh home has no Desktop yet; then a plain file named Desktop, and finally no HOME at all,
// each also give no shortcut.
TEST_F(ShortcutHome, NoDesktopMeansNoShortcut) {
  EXPECT_FALSE(desktop_folder());
  EXPECT_FALSE(write_desktop_shortcut("/g/NHBZOQ.exe"));
  home_.write("Desktop", "a file, not a folder");
  EXPECT_FALSE(write_desktop_shortcut("/g/NHBZOQ.exe"));
  unsetenv("HOME");
  EXPECT_FALSE(write_desktop_shortcut("/g/NHBZOQ.exe"));
}

TEST_F(ShortcutHome, ReadOnlyDesktopGivesNoShortcutAndLeavesNothing) {
  fs::create_directories(home_ / "Desktop");
  // Others may read and enter the home folder, so the child running as another user can still
  // reach Desktop.
  fs::permissions(home_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  // Desktop keeps read and execute for everyone but the write bit for no one.
  fs::permissions(home_ / "Desktop", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Exit codes: 1 if the folder was not seen at all, 2 if a shortcut was written anyway, 0 for the
  // expected refusal.
  int code = exit_code_without_override([] {
    if (!desktop_folder()) return 1;  // the folder must be there, only unwritable
    return write_desktop_shortcut("/g/NHBZOQ.exe") ? 2 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_empty(home_ / "Desktop"));
}

// A relative executable path is resolved against the working directory at the moment of the call,
// and a PNG with the executable's name beside it becomes the Icon.
TEST_F(ShortcutHome, TheLauncherTakesTheKeptIconAndAnAbsolutePath) {
  fs::create_directories(home_ / "Desktop");
  const fs::path game = home_ / "games/NHB";
  home_.write("games/NHB/NHBZOQ.png", "a picture");
  const fs::path cwd = fs::current_path();
  // The working directory is changed only around the call and restored before any ASSERT, so a
  // failure cannot leave it changed for later tests.
  fs::current_path(home_.path());
  auto file = write_desktop_shortcut("games/NHB/NHBZOQ.exe");
  fs::current_path(cwd);
  ASSERT_TRUE(file);
  EXPECT_EQ(testkit::read_text(*file), launcher_text(game / "NHBZOQ.exe", game / "NHBZOQ.png"));
}
