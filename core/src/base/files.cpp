/*
 * Implements the file-system helpers over POSIX calls, turning each failure into an IoError built
 * from errno. TempFolder and OutputFile each own one resource, a folder path or a descriptor; a
 * move hands it over and empties the source, and the destructor or move assignment releases it
 * only while it is still held. BufferedWriter sits on an OutputFile: write collects small chunks
 * in its buffer, flush passes them to write_all, and close flushes before closing the file.
 * available_space climbs to the nearest existing ancestor before asking that volume for its free
 * blocks.
 */
#include "base/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace dizoda {

namespace {

// Sixty-two characters; random_name_part draws each of its kRandomChars characters uniformly from
// this string.
constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Six characters of 62 make collisions rare; this only bounds a pathological loop.
constexpr int kNameAttempts = 100;

std::string random_name_part() {
  std::random_device random;
  // The distribution's bounds are inclusive, so 0..61 covers every index of kNameChars exactly
  // once.
  std::uniform_int_distribution<size_t> pick(0, kNameChars.size() - 1);
  std::string out;
  for (size_t i = 0; i < TempFolder::kRandomChars; ++i) out += kNameChars[pick(random)];
  return out;
}

// Must run right after the failing call, before anything else can overwrite errno.
std::unexpected<IoError> last_error() { return std::unexpected(IoError::last_os_error()); }

}  // namespace

std::optional<uint64_t> available_space(const std::filesystem::path& path) {
  std::filesystem::path at = path.empty() ? std::filesystem::path(".") : path;
  struct stat st {};
  // Each failed stat moves one level up: for "a/b/c" where only "a" exists, it tries "a/b/c", then
  // "a/b", then "a".
  while (::stat(at.c_str(), &st) != 0) {
    std::filesystem::path up = at.parent_path();
    if (up.empty()) up = ".";
    // A parent equal to the path itself ("/" or ".") means there is nowhere left to climb.
    if (up == at) return std::nullopt;
    at = std::move(up);
  }
  struct statvfs vfs {};
  if (::statvfs(at.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize; the product is taken
  // in 128 bits so that a huge volume cannot wrap, and it is then capped at the uint64 maximum.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
  return bytes > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                      : static_cast<uint64_t>(bytes);
}

void drop_temp_dir(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::expected<TempFolder, IoError> TempFolder::create(const std::filesystem::path& parent, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = parent / (std::string(prefix) + random_name_part());
    // mkdir creates and claims the name in one step, so two creators can never both get the same
    // folder.
    if (::mkdir(path.c_str(), 0777) == 0) return TempFolder(std::move(path));
    // Only EEXIST draws a new name; any other error returns at once, and the hundredth EEXIST is
    // returned as the error.
    if (errno != EEXIST || attempt + 1 == kNameAttempts) return last_error();
  }
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    // The folder held before is removed first; the other object is left with an empty path, so its
    // destructor does nothing.
    if (!path_.empty()) drop_temp_dir(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() {
  // An empty path marks a moved-from object.
  if (!path_.empty()) drop_temp_dir(path_);
}

std::expected<void, IoError> create_folder(const std::filesystem::path& path) {
  // An existing folder fails here with EEXIST.
  if (::mkdir(path.c_str(), 0777) != 0) return last_error();
  return {};
}

std::expected<void, IoError> create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  // Unlike create_folder, a folder that already exists is not an error.
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  return {};
}

std::expected<void, IoError> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // RENAME_NOREPLACE makes the test for an existing target and the move one
  // step: a target that appeared meanwhile fails with EEXIST.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_error();
  return {};
}

std::expected<OutputFile, IoError> OutputFile::create(const std::filesystem::path& path) {
  // O_TRUNC empties an existing file, the 0666 mode is narrowed by the process umask, and
  // O_CLOEXEC keeps the descriptor out of child programs.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  return OutputFile(fd);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, IoError> OutputFile::write_all(std::span<const uint8_t> bytes) {
  // A moved-from or closed file reports EBADF instead of calling write.
  if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
  while (!bytes.empty()) {
    // write may accept fewer bytes than asked; the loop skips what was taken and asks again for
    // the rest.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::unexpected(IoError::message("Write accepted no bytes"));
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

std::expected<void, IoError> OutputFile::make_executable() {
  if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return last_error();
  // Each read bit shifted right by two becomes the matching execute bit (0444 >> 2 is 0111), so
  // mode 0644 becomes 0755; the 07777 mask drops the file-type bits that fstat reports.
  if (::fchmod(fd_, (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0) return last_error();
  return {};
}

std::expected<void, IoError> OutputFile::close() {
  if (fd_ < 0) return {};
  // The descriptor is given up before close, so a second close returns success without touching
  // it.
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

BufferedWriter::BufferedWriter(OutputFile file) : file_(std::move(file)) { buffer_.reserve(kCapacity); }

std::expected<void, IoError> BufferedWriter::write(std::span<const uint8_t> bytes) {
  // Example: with 8000 bytes buffered, a 500-byte chunk first flushes those 8000 and is then
  // buffered, which keeps the bytes in order.
  if (buffer_.size() + bytes.size() > kCapacity) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  // A chunk this large arrives with the buffer empty, either already or through the flush above,
  // so writing it straight through keeps the order.
  if (bytes.size() >= kCapacity) return file_.write_all(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, IoError> BufferedWriter::flush() {
  if (buffer_.empty()) return {};
  auto written = file_.write_all(buffer_);
  // What was accepted is gone either way; a failed writer is not used again.
  buffer_.clear();
  return written;
}

std::expected<void, IoError> BufferedWriter::close() {
  (void)flush();
  return file_.close();
}

std::expected<void, IoError> write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  // After a failed write the destructor closes the descriptor, and the partly written file stays
  // on disk.
  if (auto written = file->write_all(bytes); !written) return written;
  return file->close();
}

}  // namespace dizoda
