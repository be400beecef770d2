// Read-only access to the files of the data folder: a file object with a
// bounded position, whole-file reads, a recursive listing and an existence
// test. Paths are UTF-8; a path that does not exist as spelled is matched
// without ASCII case, component by component, because the game asks for
// names whose case may differ from the files copied out of the APK.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The host path for a data path: the path itself when it exists as spelled,
// else its case-insensitive match (backslashes count as separators).
std::string Data_HostPath(const std::string& path);

// A read-only binary file whose reads never go past the size measured when it
// was opened. Not copyable; moving hands the open file over.
class DataFile {
 public:
  DataFile() = default;
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&& other) noexcept;
  DataFile& operator=(DataFile&& other) noexcept;

  // Closes any open file first; false (and closed) when the path does not open.
  bool open(const std::string& path);
  void close();
  // Absolute seek; offsets past the size fail and keep the position.
  bool seek(uint64_t offset);
  // Reads up to n bytes (no more than remain); returns the number read.
  uint64_t read(void* buf, uint64_t n);

  bool isOpen() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }
  uint64_t pos() const { return pos_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

// Reads a whole file into out. False when it does not open (out untouched)
// or reads short (out keeps the file's size with what was read).
bool Data_ReadAll(const std::string& path, std::vector<uint8_t>& out);

// The paths of all regular files below dir, relative to it with '/'
// separators, in the order of a depth-first walk; empty when dir is missing.
std::vector<std::string> Data_List(const std::string& dir);

// Whether the path names a regular file (symbolic links followed).
bool Data_Exists(const std::string& path);

// Why a data file cannot be used as a whole, in the words the game's
// messages use: "missing", "a folder", "unreadable (<system reason>)", or
// "" when it opens as a regular file.
std::string Data_FileProblem(const std::string& path);

// Why a data file of a known least size and magic cannot be used: its
// problem above, else "truncated" when it is shorter than minSize and what
// it holds agrees with the magic, else "invalid".
std::string Data_ContentProblem(const std::string& path, uint64_t minSize, std::string_view magic = {});

// One line on standard error naming the file and the reason.
void Data_ReportProblem(const std::string& path, const std::string& reason);
