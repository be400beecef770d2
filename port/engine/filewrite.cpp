/*
 * Writes whole files through a temporary. File_Write writes the bytes to path plus ".tmp", fsyncs
 * and closes it, renames it over the target and then syncs the folder. The errno of the first
 * failing step is kept and turned into text by fail. File_WriteReported adds a message on standard
 * error, and File_AppendChunk lets encoders collect a whole picture in memory first.
 */
#include "engine/filewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

bool fail(std::string* why, int error) {
  if (why) *why = std::strerror(error);
  return false;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried. A zero-byte write is reported as EIO, so the
    // caller still finds a reason in errno.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Best effort: the rename itself reaches the disk with the folder.
void syncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string File_TemporaryFor(const std::string& path) { return path + ".tmp"; }

bool File_Write(const std::string& path, std::span<const uint8_t> bytes, std::string* why) {
  const std::string temporary = File_TemporaryFor(path);
  ::unlink(temporary.c_str());  // a leftover of an earlier run that was killed
  // O_EXCL makes the open fail rather than reuse a file that appeared again after the unlink.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(why, errno);
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // errno is taken before close can overwrite it, so the reason reported is that of the first
  // failing step.
  int error = ok ? 0 : errno;
  // A close error counts only when every step before it succeeded; otherwise the earlier reason is
  // kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return fail(why, error);
  }
  syncFolderOf(path);
  return true;
}

bool File_WriteReported(const std::string& path, std::span<const uint8_t> bytes) {
  std::string why;
  if (File_Write(path, bytes, &why)) return true;
  std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(), why.c_str());
  return false;
}

void File_AppendChunk(void* bytes, void* data, int size) {
  auto& out = *static_cast<std::vector<uint8_t>*>(bytes);
  // Each call appends to the vector, so the chunks join in the order the writer produces them.
  out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}
