/*
 * Creates a FIFO or a bound UNIX socket at a given path, and lists a folder's contents
 * recursively. Failed system calls throw std::system_error with errno.
 */
#include "testkit/nonregular_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace testkit {

namespace fs = std::filesystem;

fs::path make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
  return path;
}

fs::path make_socket(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, so a path of sizeof sun_path bytes or
  // more is refused before the copy.
  if (path.native().size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // errno is saved before close, which may change it.
  const int error = errno;
  ::close(fd);
  // The socket is closed whether or not bind worked; a bound path stays behind as a socket file.
  if (bound != 0) throw std::system_error(error, std::generic_category(), "bind " + path.string());
  return path;
}

std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error ends the walk without throwing and keeps what was gathered, so a missing folder gives
  // an empty list.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace testkit
