// Files that are not regular files, for tests of what refuses them.
//   make_fifo(path) / make_socket(path) -> the path, made (throws when that fails)
//   tree(folder) -> every path below the folder, relative and sorted
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

std::filesystem::path make_fifo(const std::filesystem::path& path);
// A bound UNIX socket whose file stays after the socket is closed.
std::filesystem::path make_socket(const std::filesystem::path& path);

std::vector<std::string> tree(const std::filesystem::path& folder);

}  // namespace testkit
