// Data files: the one way the readers of the game's files reach the host.
#include "engine/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/os_sdl.h"

namespace fs = std::filesystem;

std::string Data_HostPath(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::symlink_status(path, ec).type() != fs::file_type::not_found) return path;

  // Resolve below the file system root or the working folder, so that every
  // component of the path may be matched without case.
  const bool absolute = path.front() == '/';
  std::string resolved = OS_ResolvePath(absolute ? "/" : ".", absolute ? path.substr(1) : path);
  if (!absolute && resolved.starts_with("./")) resolved.erase(0, 2);
  return resolved;
}

DataFile::~DataFile() { close(); }

DataFile::DataFile(DataFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      pos_(std::exchange(other.pos_, 0)) {}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    size_ = std::exchange(other.size_, 0);
    pos_ = std::exchange(other.pos_, 0);
  }
  return *this;
}

bool DataFile::open(const std::string& path) {
  close();
  std::FILE* f = std::fopen(Data_HostPath(path).c_str(), "rb");
  if (!f) return false;
  // Only regular files count: a folder opens as a stream here but is not data.
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return false;
  }
  off_t end = ftello(f);
  if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  file_ = f;
  size_ = static_cast<uint64_t>(end);
  pos_ = 0;
  return true;
}

void DataFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  pos_ = 0;
}

bool DataFile::seek(uint64_t offset) {
  if (!file_ || offset > size_) return false;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  pos_ = offset;
  return true;
}

uint64_t DataFile::read(void* buf, uint64_t n) {
  if (!file_ || pos_ >= size_) return 0;
  const uint64_t want = std::min(n, size_ - pos_);
  const uint64_t got = std::fread(buf, 1, static_cast<size_t>(want), file_);
  pos_ += got;
  return got;
}

bool Data_ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  DataFile f;
  if (!f.open(path)) return false;
  try {
    out.resize(static_cast<size_t>(f.size()));
  } catch (const std::bad_alloc&) {
    return false;  // a file larger than memory is a failed read, not a crash
  } catch (const std::length_error&) {
    return false;
  }
  return f.read(out.data(), out.size()) == out.size();
}

std::vector<std::string> Data_List(const std::string& dir) {
  std::vector<std::string> files;
  const fs::path root = Data_HostPath(dir);
  const size_t prefix = root.native().size();
  std::error_code ec;
  // Unreadable subfolders are skipped; any other error ends the walk with
  // what was found so far.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    // The walk yields root / relative path, so the relative part is the tail.
    std::string rel = it->path().generic_string().substr(prefix);
    if (rel.starts_with('/')) rel.erase(0, 1);
    files.push_back(std::move(rel));
  }
  return files;
}

bool Data_Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(Data_HostPath(path), ec);
}

std::string Data_FileProblem(const std::string& path) {
  const std::string host = Data_HostPath(path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? "missing" : std::string("unreadable (") + std::strerror(errno) + ")";
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "unreadable (not a regular file)";
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("unreadable (") + std::strerror(errno) + ")";
  ::close(fd);
  return "";
}

std::string Data_ContentProblem(const std::string& path, uint64_t minSize, std::string_view magic) {
  if (std::string problem = Data_FileProblem(path); !problem.empty()) return problem;
  std::vector<uint8_t> head;
  DataFile file;
  if (file.open(path)) {
    head.resize(std::min<uint64_t>(magic.size(), file.size()));
    head.resize(file.read(head.data(), head.size()));
  }
  const bool magicAgrees = std::equal(head.begin(), head.end(), magic.begin());
  return magicAgrees && file.size() < minSize ? "truncated" : "invalid";
}

void Data_ReportProblem(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
}
