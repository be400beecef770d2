// The game's launcher icon, taken from the APK and turned into a Windows
// icon file of six PNG frames.
//   launcher_icon_ico(apk) -> the icon file's bytes, or nothing when the APK has no usable picture
// and its steps:
//   launcher_picture(apk) -> the first candidate entry that decodes, as RGBA
//   decode_picture(bytes) -> RGBA pixels of a PNG (any colour type or depth), or why not
//   encode_png(image) -> a complete 8-bit RGBA PNG file
//   icon_from_picture(image) -> the 256 x 256 master, its five smaller frames, the icon file
//   icon_file(images) -> header, directory and PNGs laid out back to back
// Nothing here writes files or reports errors: a missing or broken picture
// only means that the game gets no icon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/lanczos.h"
#include "base/zip.h"

namespace dizoda {

// Tried in this order; the first that decodes is used.
inline constexpr std::array<std::string_view, 2> kLauncherIconEntries = {
    "res/mipmap-xxxhdpi-v4/ic_launcher.png",
    "res/mipmap-xxhdpi-v4/ic_launcher.png",
};
inline constexpr uint32_t kIconMasterSize = 256;
inline constexpr std::array<uint32_t, 6> ICON_FRAME_SIZES = {256, 128, 64, 48, 32, 16};

// Caps on outside input: the stored picture, and the decoded picture's sides.
inline constexpr uint64_t kMaxLauncherPictureBytes = uint64_t{64} << 20;
inline constexpr uint32_t kMaxPictureSide = 8192;

// Layout of the icon file.
inline constexpr size_t kIconHeaderSize = 6;
inline constexpr size_t kIconEntrySize = 16;

std::optional<std::vector<uint8_t>> launcher_icon_ico(const ZipArchive& apk);

std::optional<RgbaImage> launcher_picture(const ZipArchive& apk);

// Only PNG is recognised, by its signature. A side over kMaxPictureSide is
// refused before any pixel is decoded. Grey, grey with alpha, RGB and 16-bit
// pictures are converted to 8-bit RGBA; no alpha means opaque.
std::expected<RgbaImage, std::string> decode_picture(std::span<const uint8_t> bytes);

std::optional<std::vector<uint8_t>> encode_png(const RgbaImage& image);

std::optional<std::vector<uint8_t>> icon_from_picture(const RgbaImage& picture);

struct IconImage {
  uint32_t size = 0;         // width and height in pixels
  std::vector<uint8_t> png;  // the complete PNG file
};

// Nothing when the images do not fit the file's 16-bit count or 32-bit offsets.
std::optional<std::vector<uint8_t>> icon_file(std::span<const IconImage> images);

}  // namespace dizoda
