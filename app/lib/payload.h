// The payload: the ZIP archive of the game and its premade mods that the
// Dizoda carries as constant data, and the installation from it.
//   payload_has_game() -> "NHBZOQ.exe" is in the payload and opens
//   list_bundled_mods() -> the premade mods (mods/<folder>/mod.ini), by folder
//   open_payload() -> the archive, or the ZIP error as a PortError
//   install_game_exe(archive, work_tree), install_mods(archive, work_tree, selection)
// Each operation also takes other archive bytes, for tests and tools.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/port_error.h"
#include "base/zip.h"

namespace dizoda {

inline constexpr std::string_view kGameEntry = "NHBZOQ.exe";
inline constexpr std::string_view kModMenuEntry = "mods/Tweakboard.dll";

struct BundledMod {
  std::string folder;       // the folder under mods/
  std::string name;         // the folder name when mod.ini has none
  std::string version;
  std::string author;
  std::string description;
  bool code = false;        // the last dll line names a library
  uint64_t textures = 0;    // mods/<folder>/textures/*.png, any letter case
  bool operator==(const BundledMod&) const = default;
};

// The payload built into this program.
std::span<const uint8_t> embedded_payload();

bool payload_has_game(std::span<const uint8_t> payload = embedded_payload());
std::vector<BundledMod> list_bundled_mods(std::span<const uint8_t> payload = embedded_payload());
std::expected<ZipArchive, PortError> open_payload(std::span<const uint8_t> payload = embedded_payload());

// Extract the game, or the entries under mods/ that the selection picks:
// all of them without a selection; with one, the mod menu and every file of
// each selected folder (names compared exactly). Unsafe names are skipped.
// Stops at the first failure; files already written stay.
std::expected<void, PortError> install_game_exe(const ZipArchive& archive, const std::filesystem::path& work_tree);
std::expected<void, PortError> install_mods(const ZipArchive& archive, const std::filesystem::path& work_tree,
                                            const std::optional<std::vector<std::string>>& selection);

// The entry name as a path relative to the work tree (both "/" and "\"
// separate, ".." steps resolved), or nothing when it holds a NUL, is
// absolute, starts with a drive or network prefix, or climbs out.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

}  // namespace dizoda
