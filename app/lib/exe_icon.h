// Stamps the images of an ICO file into an executable as its icon resources
// (RT_ICON 1..n and RT_GROUP_ICON 1, US English), keeping its other
// resources. Every failure leaves the executable as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace dizoda {

inline constexpr std::string_view kNotAnIco = "not an .ico file";
inline constexpr std::string_view kIconWriteFailed = "could not write the icon resources";

// The error is the system's error text (the executable cannot be read, is
// not a PE file, or cannot be replaced), kNotAnIco or kIconWriteFailed.
std::expected<void, std::string> stamp_exe_icon(const std::filesystem::path& exe, std::span<const uint8_t> ico);

}  // namespace dizoda
