#include "apk/work_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace dizoda {

namespace fs = std::filesystem;

namespace {

// Six tries is plenty: a fresh folder is lost only to a sweep that caught it
// in the moment between its creation and its lock.
constexpr int kLockAttempts = 6;

bool is_folder(const fs::path& path, bool* exists) {
  struct stat st{};
  *exists = ::stat(path.c_str(), &st) == 0;
  return *exists && S_ISDIR(st.st_mode);
}

bool random_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + TempFolder::kRandomChars) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

int open_folder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

}  // namespace

std::expected<MadeFolders, IoError> MadeFolders::create(const fs::path& path_arg) {
  const fs::path path = path_arg.empty() ? fs::path(".") : path_arg;
  // The missing ones, innermost first, up to the first that exists.
  std::vector<fs::path> missing;
  bool exists = false;
  for (fs::path at = path; !is_folder(at, &exists) && !exists;) {
    missing.push_back(at);
    fs::path up = at.parent_path();
    if (up.empty() || up == at) break;
    at = std::move(up);
  }
  if (missing.empty() && !is_folder(path, &exists)) return std::unexpected(IoError::from_errno(EEXIST));

  MadeFolders made({});
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made.made_.push_back(*it);
    } else if (errno != EEXIST || !is_folder(*it, &exists)) {
      // Someone else making the same folder is no failure; anything else is.
      return std::unexpected(IoError::last_os_error());
    }
  }
  return made;
}

MadeFolders::~MadeFolders() {
  // rmdir removes only empty folders: anything someone put there stays.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
}

std::expected<LockedTempFolder, IoError> LockedTempFolder::create(const fs::path& parent, std::string_view prefix) {
  for (int attempt = 1;; ++attempt) {
    auto folder = TempFolder::create(parent, prefix);
    if (!folder) return std::unexpected(folder.error());
    const int fd = open_folder(folder->path());
    if (fd < 0) return std::unexpected(IoError::last_os_error());
    // Waits only while a sweep holds it, which then removes it.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const IoError error = IoError::last_os_error();
        ::close(fd);
        return std::unexpected(error);
      }
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return LockedTempFolder(fd, std::move(*folder));
    ::close(fd);
    if (attempt == kLockAttempts) return std::unexpected(IoError::from_errno(ENOENT));
  }
}

LockedTempFolder::~LockedTempFolder() {
  { TempFolder gone = std::move(folder_); }
  if (lock_ >= 0) ::close(lock_);
}

void sweep_abandoned_folders(const fs::path& parent, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!random_name(path.filename().native(), prefix)) continue;
    const int fd = open_folder(path);  // a link is never followed, a file never opened as a folder
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) drop_temp_dir(path);
    ::close(fd);
  }
}

}  // namespace dizoda
