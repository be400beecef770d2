/*
 * Creates a uniquely named folder under the system temporary folder and writes files below it. On
 * destruction it makes every entry owner-accessible before removing the whole tree, and free
 * functions read and write whole files.
 */
#include "testkit/tempdir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testkit {

TempDir::TempDir(std::string_view prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in the buffer in place, so the path is taken from templ
  // only after it succeeds; a failure throws with errno.
  if (!mkdtemp(templ.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  // Every filesystem call here takes an error_code, so the destructor never throws; a failed walk
  // ends the loop, and remove_all still runs.
  std::error_code ec;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Adds owner read, write and execute to the existing bits without following symlinks, so the
    // contents of a read-only folder can still be deleted.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel, std::span<const uint8_t> bytes) const {
  auto full = path_ / rel;
  write_file(full, bytes);
  return full;
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel, std::string_view text) const {
  return write(rel, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Parents are created first and an existing file is truncated; a failed open or a short write
  // leaves the stream bad, which throws.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Reads every byte to the end in binary mode; an empty file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace testkit
