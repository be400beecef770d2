// File-system steps shared by the Dizoda's outputs: everything is built in a
// temporary folder beside its target and moved into place with one rename
// that never replaces what is there.
//   available_space(path) -> free bytes for this user on the volume of the nearest existing ancestor, or nothing
//   TempFolder::create(parent, prefix) -> a fresh folder "<prefix>XXXXXX", removed with its tree when dropped
//   drop_temp_dir(path) -> removes a folder and all below it, ignoring failures
//   rename_no_replace(from, to) -> one rename; an existing target (even an empty folder) is an error
//   OutputFile::create(path) -> a file opened for writing, created or truncated; make_executable() adds run bits
//   BufferedWriter(file) -> 8 KiB write buffer; chunks at least that large go straight to the file
//   write_file(path, bytes) -> the whole file written at once
// Failures are IoError with the system's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io_error.h"

namespace dizoda {

// Free bytes available to the calling user (quotas included) on the volume
// that holds `path` or, when it does not exist yet, its nearest existing
// ancestor; nothing when that cannot be found out.
std::optional<uint64_t> available_space(const std::filesystem::path& path);

void drop_temp_dir(const std::filesystem::path& path);

// A folder with a random name that goes, with everything in it, when this
// object does (unless it was moved away by a rename of the whole folder).
class TempFolder {
 public:
  static constexpr size_t kRandomChars = 6;

  // `prefix` followed by six random ASCII letters or digits; another name
  // is drawn while the name is taken.
  static std::expected<TempFolder, IoError> create(const std::filesystem::path& parent, std::string_view prefix);

  TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Creates one folder (its parent must exist).
std::expected<void, IoError> create_folder(const std::filesystem::path& path);
// Creates a folder with all its missing ancestors.
std::expected<void, IoError> create_folders(const std::filesystem::path& path);

std::expected<void, IoError> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

class OutputFile {
 public:
  static std::expected<OutputFile, IoError> create(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes every byte; a write that accepts none is a failure.
  std::expected<void, IoError> write_all(std::span<const uint8_t> bytes);
  // Adds a run bit for everyone who may read the file (a program).
  std::expected<void, IoError> make_executable();
  // Closes the file; a failure here can be the report of an earlier
  // deferred write, so it counts.
  std::expected<void, IoError> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class BufferedWriter {
 public:
  static constexpr size_t kCapacity = 8192;

  explicit BufferedWriter(OutputFile file);

  std::expected<void, IoError> write(std::span<const uint8_t> bytes);
  // Writes out what the buffer holds.
  std::expected<void, IoError> flush();
  // Flushes once more (ignoring failures: the caller has flushed already) and closes the file.
  std::expected<void, IoError> close();

 private:
  OutputFile file_;
  std::vector<uint8_t> buffer_;
};

// Creates or truncates the file and writes all bytes.
std::expected<void, IoError> write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace dizoda
