// The APK's icon for desktops that take pictures, not icon resources: the
// largest frame of the icon file the conversion wrote, kept beside the game.
//   largest_icon_frame(ico) -> the PNG bytes of the widest frame, or nothing for a broken file or no PNG frame
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dizoda {

inline constexpr std::string_view kGameIconFile = "NHBZOQ.png";

// Frames whose data is not a PNG, or lies outside the file, are passed over;
// of frames equally wide the first wins. A width byte of 0 means 256.
std::optional<std::span<const uint8_t>> largest_icon_frame(std::span<const uint8_t> ico);

}  // namespace dizoda
