// The folders a port makes on its way, kept from outliving it.
//   MadeFolders::create(path) -> the folder with its missing ancestors; unless kept, removes exactly
//     the ones it made (when they are empty) as it goes
//   LockedTempFolder::create(parent, prefix) -> a TempFolder on which its owner holds an exclusive
//     advisory lock (flock) for as long as it lives
//   sweep_abandoned_folders(parent, prefix) -> removes the "<prefix>XXXXXX" folders in parent that no
//     process holds: the leftovers of a port that was killed
// A lock dies with its process, so a folder nobody holds is one nobody works in.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/io_error.h"

namespace dizoda {

class MadeFolders {
 public:
  // The same errors as create_folders; a failure removes what it made.
  static std::expected<MadeFolders, IoError> create(const std::filesystem::path& path);

  MadeFolders(MadeFolders&& other) noexcept : made_(std::exchange(other.made_, {})) {}
  MadeFolders& operator=(MadeFolders&&) = delete;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders();

  // The work that needed them succeeded: they stay.
  void keep() { made_.clear(); }
  const std::vector<std::filesystem::path>& made() const { return made_; }

 private:
  explicit MadeFolders(std::vector<std::filesystem::path> made) : made_(std::move(made)) {}
  std::vector<std::filesystem::path> made_;  // outermost first
};

class LockedTempFolder {
 public:
  static std::expected<LockedTempFolder, IoError> create(const std::filesystem::path& parent, std::string_view prefix);

  LockedTempFolder(LockedTempFolder&& other) noexcept
      : lock_(std::exchange(other.lock_, -1)), folder_(std::move(other.folder_)) {}
  LockedTempFolder& operator=(LockedTempFolder&&) = delete;
  LockedTempFolder(const LockedTempFolder&) = delete;
  LockedTempFolder& operator=(const LockedTempFolder&) = delete;
  // The folder goes first, the lock after it, so no sweep ever sees it unheld.
  ~LockedTempFolder();

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  LockedTempFolder(int lock, TempFolder folder) : lock_(lock), folder_(std::move(folder)) {}
  int lock_ = -1;
  TempFolder folder_;
};

// Only real folders named exactly prefix + six ASCII letters or digits are
// looked at; one that another process holds is left alone. Failures are ignored.
void sweep_abandoned_folders(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace dizoda
