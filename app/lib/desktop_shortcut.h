// The Desktop shortcut to the installed game: an Internet Shortcut text file
// that points at the executable through a file: URL.
//   write_desktop_shortcut(exe) -> the written file, or nothing (never an error)
//   desktop_folder() -> XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop; nothing when missing
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dizoda {

inline constexpr std::string_view kShortcutFileName = "NHB Lantern Quarter.url";

// "file://" + the percent-encoded path with "\" turned into "/"; "file:///"
// when the path does not start with "/" (a drive letter).
std::string file_url(std::string_view path_text);
// The whole shortcut file, lines ended by CR LF.
std::string shortcut_text(const std::filesystem::path& exe);

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file
// ("$HOME/..." or an absolute path, shell-quoted), when it has one.
std::optional<std::filesystem::path> xdg_desktop_dir(std::string_view user_dirs, const std::filesystem::path& home);
std::optional<std::filesystem::path> desktop_folder();

std::optional<std::filesystem::path> write_desktop_shortcut(const std::filesystem::path& exe);

}  // namespace dizoda
