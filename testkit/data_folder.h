// A synthetic data folder for the game: collects loose files and archive
// entries, then writes them into `<temporary folder>/data`. Builders for the
// other files of the data folder add their own members here.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "testkit/bytes.h"
#include "testkit/tempdir.h"
#include "testkit/wad_writer.h"

namespace testkit {

class DataFolder {
 public:
  DataFolder();

  // A loose file at a relative path ('/' separated); a later one replaces it.
  DataFolder& loose(std::string_view rel, std::span<const uint8_t> bytes);
  DataFolder& loose(std::string_view rel, std::string_view text);
  // An entry of rom.toc/rom.wad.
  DataFolder& wad_entry(std::string_view name, std::span<const uint8_t> bytes);
  DataFolder& wad_entry(std::string_view name, std::string_view text);
  WadWriter& wad() { return wad_; }
  // A file that a builder writes itself (large or sparse files) at a relative
  // path when the folder is written.
  DataFolder& generated(std::string_view rel, std::function<void(const std::filesystem::path&)> writer);
  // Leaves rom.toc and rom.wad out (they are written, even empty, otherwise).
  DataFolder& without_wad();

  // Writes everything collected so far and returns the data folder's path.
  const std::filesystem::path& write();

  const std::filesystem::path& path() const { return data_; }
  // The data folder as the game's loaders take it.
  std::string dir() const { return data_.string(); }
  // The temporary folder that holds the data folder (for siblings such as mods/).
  const TempDir& root() const { return root_; }

 private:
  TempDir root_;
  std::filesystem::path data_;
  std::map<std::string, Bytes> loose_;
  std::map<std::string, std::function<void(const std::filesystem::path&)>> generated_;
  WadWriter wad_;
  bool with_wad_ = true;
};

}  // namespace testkit
