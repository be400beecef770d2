// The bodies of the Dizoda's quick commands, which answer on the window's
// thread.
//   metadata_readable(path) -> anything is there (a broken link or an unreadable path counts as free)
//   free_folder(folder) -> folder itself when free, else the first free "folder (n)", n = 2, 3, ...
//   play(exe) -> the game started in its own folder, not waited for; or "Could not start the game: ..."
//   bundled_mods_json(mods) -> [{folder, name, version, author, description, code, textures}, ...]
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/payload.h"

namespace dizoda {

inline constexpr std::string_view kPlayFailed = "Could not start the game: ";

bool metadata_readable(const std::filesystem::path& path);

std::string free_folder(const std::string& folder);

std::expected<void, std::string> play(const std::string& exe);

nlohmann::ordered_json bundled_mods_json(const std::vector<BundledMod>& mods);

}  // namespace dizoda
