// The Desktop shortcut to the installed game: a freedesktop launcher that
// starts the game in its own folder, with the APK's icon when the port kept it.
//   write_desktop_shortcut(exe) -> the written file, or nothing (never an error)
//   launcher_text(exe, icon) -> the launcher's whole text for an absolute executable path
//   desktop_folder() -> XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop; nothing when missing
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dizoda {

inline constexpr std::string_view kShortcutFileName = "NHB Lantern Quarter.desktop";
inline constexpr std::string_view kShortcutName = "NHB Lantern Quarter";

// A value of type string: backslash, tab, line breaks and a leading space escaped.
std::string desktop_string(std::string_view text);
// One argument of Exec: double-quoted with '"', '`', '$' and '\' escaped, '%' doubled.
std::string exec_argument(std::string_view text);
// The launcher for `exe` (absolute); Icon only when there is an icon.
std::string launcher_text(const std::filesystem::path& exe, const std::optional<std::filesystem::path>& icon);

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file
// ("$HOME/..." or an absolute path, shell-quoted), when it has one.
std::optional<std::filesystem::path> xdg_desktop_dir(std::string_view user_dirs, const std::filesystem::path& home);
std::optional<std::filesystem::path> desktop_folder();

std::optional<std::filesystem::path> write_desktop_shortcut(const std::filesystem::path& exe);

}  // namespace dizoda
