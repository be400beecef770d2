// The resources of a PE executable and a transaction that changes them:
//   ResourceUpdate::begin(exe) -> reads the file and its resources, or an error
//   update.put(type, name, language, bytes) -> adds or replaces one resource (false: refused)
//   update.remove(type, name, language)
//   std::move(update).commit() -> the file rewritten in one step, or an error; the file is
//     untouched on every failure. Dropping the update without commit discards it.
//   read_resources(image) / build_resource_section(table, rva): the directory tree itself
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lib/pe_image.h"

namespace dizoda {

// A type, name or language of the directory tree: a UTF-16 name or a number.
// Names sort before numbers, as the directory stores them.
using ResourceId = std::variant<std::u16string, uint32_t>;

struct ResourceKey {
  ResourceId type;
  ResourceId name;
  ResourceId language;
  auto operator<=>(const ResourceKey&) const = default;
  bool operator==(const ResourceKey&) const = default;
};

struct ResourceData {
  uint32_t code_page = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const ResourceData&) const = default;
};

using ResourceTable = std::map<ResourceKey, ResourceData>;

inline constexpr uint32_t kRtIcon = 3;
inline constexpr uint32_t kRtGroupIcon = 14;
inline constexpr uint32_t kRtVersion = 16;
inline constexpr uint32_t kRtManifest = 24;
inline constexpr uint16_t kLangEnUs = 1033;

// The image's resources; an empty table when it has none. Fails when the
// directory is malformed (out of bounds, too deep, too large).
std::expected<ResourceTable, std::string> read_resources(const pe::PeImage& image);

// The directory tree, names and data of `table` as one section placed at
// `rva`. Its size does not depend on `rva`.
std::vector<uint8_t> build_resource_section(const ResourceTable& table, uint32_t rva);

class ResourceUpdate {
 public:
  // Fails with the system's error text when the file cannot be read, or
  // with a reason when it is not a PE executable or its resources are
  // malformed. `keep_existing` false starts from an empty table.
  static std::expected<ResourceUpdate, std::string> begin(const std::filesystem::path& exe,
                                                          bool keep_existing = true);

  // Refused (false) only for what a resource cannot hold: data over 4 GiB,
  // names over 65535 UTF-16 units, numbers of 2^31 and up.
  bool put(ResourceId type, ResourceId name, uint16_t language, std::span<const uint8_t> bytes);
  void remove(ResourceId type, ResourceId name, uint16_t language);
  const ResourceTable& resources() const { return table_; }

  // Writes the new file beside the old one and renames it into place.
  std::expected<void, std::string> commit() &&;

 private:
  ResourceUpdate(std::filesystem::path exe, pe::PeImage image, ResourceTable table)
      : exe_(std::move(exe)), image_(std::move(image)), table_(std::move(table)) {}
  std::filesystem::path exe_;
  pe::PeImage image_;
  ResourceTable table_;
};

}  // namespace dizoda
