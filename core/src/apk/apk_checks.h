// Checks that decide whether an archive is the one game APK the Dizoda
// accepts, and the helpers every reader of that APK shares.
//   open_apk_file(path) -> the archive of a regular file, or PortError (Io for anything else, never opened)
//   check_manifest(zip) -> ManifestInfo with both values, or PortError
//   list_assets(zip) -> every file under assets/, each path safe to join below a folder, or PortError
//   read_apk_entry(zip, name[, max_bytes]) -> the entry's bytes, or PortError
//   binary_error(text), build_mismatch_error(text) -> PortError for a game-library or table-extraction failure
// Nothing here writes anything or keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apk/manifest.h"
#include "base/port_error.h"
#include "base/zip.h"

namespace dizoda {

inline constexpr std::string_view kManifestEntry = "AndroidManifest.xml";
inline constexpr std::string_view kGamePackage = "com.brightforgegames.nhbzoq";
inline constexpr std::string_view kGameVersion = "4.4.243";
inline constexpr std::string_view kAssetPrefix = "assets/";
inline constexpr std::string_view kGameLibraryEntry = "lib/arm64-v8a/libGame.so";
// The start of the game-library reader's error for another build.
inline constexpr std::string_view kBuildMismatchPrefix = "Unsupported ARM64 build ID";

// Caps on what is read into memory from an APK; a larger entry fails as an
// I/O error of the ZIP reader before anything is allocated.
inline constexpr uint64_t kMaxManifestBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxApkEntryBytes = uint64_t{512} << 20;

// One file under assets/, in central-directory order.
struct ApkAsset {
  std::vector<std::string> parts;  // the path below assets/; never empty, no part "", "." or ".."
  size_t index = 0;                // the entry's position in the archive
  uint64_t size = 0;               // its uncompressed size

  friend bool operator==(const ApkAsset&, const ApkAsset&) = default;
};

// Opens a dropped or picked APK (links followed) as a ZIP archive. Anything
// but a regular file (a folder, a named pipe, a device, a socket) is refused
// as an I/O error before it is opened, so that a pipe never blocks the read.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";
std::expected<ZipArchive, PortError> open_apk_file(const std::filesystem::path& path);

// The package and version name of the game; both are set on success.
std::expected<ManifestInfo, PortError> check_manifest(const ZipArchive& apk);

// Keeps the files under assets/ and requires game.pak, rom.wad and rom.toc
// directly below it. Every entry's local header was checked when the archive
// was opened.
std::expected<std::vector<ApkAsset>, PortError> list_assets(const ZipArchive& apk);

// One entry, looked up by its exact name and read whole.
std::expected<std::vector<uint8_t>, PortError> read_apk_entry(const ZipArchive& apk, std::string_view name,
                                                              uint64_t max_bytes = kMaxApkEntryBytes);

// Another build of the game library is Unsupported; every other text is ReadBinary.
PortError binary_error(std::string text);      // for the conversion
PortError build_mismatch_error(std::string text);  // for the inspection, naming the version

}  // namespace dizoda
