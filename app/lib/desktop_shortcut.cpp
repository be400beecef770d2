#include "lib/desktop_shortcut.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "base/text.h"

namespace dizoda {
namespace {

// Paths become text with anything that is not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

bool url_safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_' || c == '~';
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

// Writes a sibling temporary file and renames it over the target, so that a
// failed write never leaves half a shortcut behind. The file is created with
// the usual permissions (0666 less the umask), as a direct write would.
bool write_text_file(const std::filesystem::path& target, std::string_view text) {
  std::random_device random;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()))).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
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

std::string file_url(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char ch : path) {
    unsigned char c = ch == '\\' ? '/' : static_cast<unsigned char>(ch);
    if (url_safe(c)) {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return (encoded.starts_with('/') ? "file://" : "file:///") + encoded;
}

std::string shortcut_text(const std::filesystem::path& exe) {
  std::string exe_text = path_text(exe);
  return "[InternetShortcut]\r\nURL=" + file_url(exe_text) + "\r\nIconFile=" + exe_text +
         "\r\nIconIndex=0\r\nWorkingDirectory=" + path_text(exe.parent_path()) + "\r\n";
}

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

std::optional<std::filesystem::path> write_desktop_shortcut(const std::filesystem::path& exe) {
  auto desktop = desktop_folder();
  if (!desktop) return std::nullopt;
  std::filesystem::path file = *desktop / kShortcutFileName;
  if (!write_text_file(file, shortcut_text(exe))) return std::nullopt;
  return file;
}

}  // namespace dizoda
