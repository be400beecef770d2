/*
 * Writes a freedesktop launcher for the game onto the user's Desktop. write_desktop_shortcut finds
 * the folder (XDG_DESKTOP_DIR from user-dirs.dirs under $XDG_CONFIG_HOME or $HOME/.config, else
 * $HOME/Desktop), makes the executable path absolute, names the icon beside it when one exists,
 * builds the text with launcher_text and writes it through a temporary file and a rename. Each
 * failure yields nothing rather than an error.
 */
#include "lib/desktop_shortcut.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "base/text.h"
#include "lib/game_icon.h"

namespace dizoda {
namespace {

// Paths become text with anything that is not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

// Writes a sibling temporary file and renames it over the target, so that a
// failed write never leaves half a launcher behind. The file is created with
// the run bit (0777 less the umask): desktops start only launchers that have it.
bool write_launcher_file(const std::filesystem::path& target, std::string_view text) {
  std::random_device random;
  std::string temp;
  int fd = -1;
  // Up to 100 random names are tried: O_EXCL makes a taken name fail with EEXIST, which only leads
  // to another try, while any other open error gives up at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()))).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  // A short write goes on from where it stopped and EINTR retries; a write that returns zero or
  // fails otherwise ends the loop as a failure.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// A space is escaped only at index 0, so "  a" becomes "\s a" and later spaces stay as they are.
std::string desktop_string(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string exec_argument(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string launcher_text(const std::filesystem::path& exe, const std::optional<std::filesystem::path>& icon) {
  std::string text = "[Desktop Entry]\nType=Application\nName=" + std::string(kShortcutName) + "\n";
  // Exec gets two layers: exec_argument quotes for the Exec field, then desktop_string escapes
  // that as a string value, so one backslash in the path ends up as four in the file.
  text += "Exec=" + desktop_string(exec_argument(path_text(exe))) + "\n";
  text += "Path=" + desktop_string(path_text(exe.parent_path())) + "\n";
  if (icon) text += "Icon=" + desktop_string(path_text(*icon)) + "\n";
  text += "Terminal=false\n";
  return text;
}

// Lines are read in order and each well-formed XDG_DESKTOP_DIR line replaces the earlier find, so
// the last one wins; a line is skipped unless its value is quoted and starts with $HOME or a
// slash.
std::optional<std::filesystem::path> xdg_desktop_dir(std::string_view user_dirs, const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(user_dirs)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view p = line;
    auto skip_blanks = [&] {
      while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.remove_prefix(1);
    };
    auto take = [&](std::string_view word) {
      if (!p.starts_with(word)) return false;
      p.remove_prefix(word.size());
      return true;
    };
    skip_blanks();
    if (!take("XDG_DESKTOP_DIR")) continue;
    skip_blanks();
    if (!take("=")) continue;
    skip_blanks();
    if (!take("\"")) continue;
    bool relative = false;
    if (take("$HOME")) {
      relative = true;
      // After $HOME only a slash or the closing quote may follow, so "$HOMEx" is skipped while a
      // bare "$HOME" is accepted.
      if (!take("/") && !p.starts_with('"')) continue;
    } else if (!p.starts_with('/')) {
      continue;
    }
    std::string value;
    bool closed = false;
    while (!p.empty()) {
      char c = p.front();
      p.remove_prefix(1);
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\' && !p.empty()) {
        c = p.front();
        p.remove_prefix(1);
      }
      value += c;
    }
    if (!closed) continue;
    // "$HOME/Desk" leaves the value Desk and gives home/Desk; "$HOME" or "$HOME/" leaves it empty
    // and gives home itself.
    found = relative ? (value.empty() ? home : home / value) : std::filesystem::path(value);
  }
  return found;
}

std::optional<std::filesystem::path> desktop_folder() {
  auto home = environment("HOME");
  if (!home) return std::nullopt;
  std::filesystem::path config = environment("XDG_CONFIG_HOME").value_or(*home + "/.config");
  std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  std::filesystem::path desktop = xdg_desktop_dir(text.str(), *home).value_or(std::filesystem::path(*home) / "Desktop");
  std::error_code ec;
  if (!std::filesystem::is_directory(desktop, ec)) return std::nullopt;
  return desktop;
}

std::optional<std::filesystem::path> write_desktop_shortcut(const std::filesystem::path& exe_arg) {
  auto desktop = desktop_folder();
  if (!desktop) return std::nullopt;
  std::error_code ec;
  // Exec and Path need an absolute path, so a relative argument is resolved against the current
  // directory here.
  const std::filesystem::path exe = std::filesystem::absolute(exe_arg, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path icon = exe.parent_path() / kGameIconFile;
  std::optional<std::filesystem::path> kept_icon;
  if (std::filesystem::is_regular_file(icon, ec)) kept_icon = icon;
  std::filesystem::path file = *desktop / kShortcutFileName;
  if (!write_launcher_file(file, launcher_text(exe, kept_icon))) return std::nullopt;
  return file;
}

}  // namespace dizoda
