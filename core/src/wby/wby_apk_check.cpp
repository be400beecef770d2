/*
 * Runs the WBY import's opening steps without writing anything: opening the APK with its WAD
 * index, then reading the character definitions. It returns the character count or the refusal
 * message.
 */
#include "wby/wby_apk_check.h"

#include <fmt/format.h>

#include "wby/wby_characters.h"
#include "wby/wby_import.h"

namespace dizoda {

std::expected<void, std::string> check_wby_version(std::string_view version) {
  if (version != kWbyVersion) return std::unexpected(fmt::format("Supported WBY version: {}.", kWbyVersion));
  return {};
}

std::expected<int, std::string> inspect_wby_apk_blocking(const std::filesystem::path& path) {
  const CancelFlag never{false};
  auto apk = open_wby_apk(path, never);
  if (!apk) return std::unexpected(apk.error().message());
  auto defs = read_character_defs(*apk, never);
  if (!defs) return std::unexpected(defs.error().message());
  drop_wby_apk(std::move(*apk));
  // The count is the size of kWbyCharacters, not the number of definitions read.
  return static_cast<int>(kWbyCharacters.size());
}

}  // namespace dizoda
