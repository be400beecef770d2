// Reader of an APK's AndroidManifest.xml, in Android's compiled binary XML
// form or as plain XML text: the package and the versionName of <manifest>.
//   parse_manifest(bytes) -> ManifestInfo or one of the texts in manifest_text
//   parse_binary_manifest(bytes), parse_text_manifest(bytes): the two forms on their own
// The binary reader stops at the first <manifest> start element; chunks after
// it are never looked at.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dizoda {

// The namespace of Android's own manifest attributes (android:versionName).
inline constexpr std::string_view kAndroidNamespace = "http://schemas.android.com/apk/res/android";

struct ManifestInfo {
  std::optional<std::string> package;
  std::optional<std::string> version_name;

  friend bool operator==(const ManifestInfo&, const ManifestInfo&) = default;
};

namespace manifest_text {
inline constexpr std::string_view kMalformed = "Malformed Android manifest.";
inline constexpr std::string_view kBadHeader = "Invalid Android manifest header.";
inline constexpr std::string_view kNoManifest = "No manifest element found.";
inline constexpr std::string_view kBadChunk = "Invalid Android manifest chunk.";
inline constexpr std::string_view kBadStringPool = "Invalid manifest string pool.";
inline constexpr std::string_view kTruncatedString = "Truncated manifest string.";
inline constexpr std::string_view kBadAttributes = "Invalid manifest attributes.";
inline constexpr std::string_view kTruncatedAttribute = "Truncated manifest attribute.";
}  // namespace manifest_text

// The decoded strings of one binary string pool may not add up to more than
// this: offsets can point many strings at the same long text, which would
// otherwise multiply a small file into gigabytes.
inline constexpr size_t kMaxManifestStringBytes = 16u << 20;

// Text form when the first byte after leading ASCII white space is '<', else binary.
std::expected<ManifestInfo, std::string> parse_manifest(std::span<const uint8_t> bytes);
std::expected<ManifestInfo, std::string> parse_binary_manifest(std::span<const uint8_t> bytes);
std::expected<ManifestInfo, std::string> parse_text_manifest(std::span<const uint8_t> bytes);

}  // namespace dizoda
