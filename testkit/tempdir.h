// A folder under the system's temporary folder that is removed, with all it
// holds, when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zoq-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file below the folder, creating its parent folders.
  std::filesystem::path write(const std::filesystem::path& rel, std::span<const uint8_t> bytes) const;
  std::filesystem::path write(const std::filesystem::path& rel, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace testkit
