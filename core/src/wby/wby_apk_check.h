// The body of the page's sibling-APK check: the import's own opening checks
// and character-definition reader, run without writing anything.
//   check_wby_version(version) -> ok, or "Supported WBY version: 2.4.379."
//   inspect_wby_apk_blocking(path) -> the number of characters (14), or the refusal's display text
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dizoda {

// The version argument the page must pass; checked before any work starts.
std::expected<void, std::string> check_wby_version(std::string_view version);

// Opens and checks the sibling APK and reads its character definitions
// with a cancel flag that is never set; everything is released again.
std::expected<int, std::string> inspect_wby_apk_blocking(const std::filesystem::path& path);

}  // namespace dizoda
