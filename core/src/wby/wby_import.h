// The sibling-game import: opens and checks the sibling APK, gathers the
// character pack in memory (models, the merged animation bank, textures,
// characters.txt, source.txt) and writes it into the Enhancements mod's
// folder, reporting "mod-assets" progress.
//   open_wby_apk(path, cancel) -> WbyApk (package and version checked, WAD index loaded)
//   drop_wby_apk(apk) -> closes the file and frees the index
//   collect_wby_import(apk, cancel, limit) -> ImportFiles: output key -> bytes, at most `limit` bytes in all
//   write_wby_import(files, out_dir, reporter, cancel) -> every file written in key order
//   import_wby_characters(apk path, out_dir, reporter, cancel[, limit]) -> the whole import
// Failures are PortError: Unsupported "WBY import: ..." for a refused APK,
// Io for the file system, Cancelled when the cancel flag is seen.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/port_error.h"
#include "base/progress.h"
#include "wby/wby_archive.h"

namespace dizoda {

inline constexpr std::string_view kWbyPackage = "com.brightforgegames.nhbwby";
inline constexpr std::string_view kWbyVersion = "2.4.379";
inline constexpr std::string_view kWbyWadEntry = "assets/data_main.wad";

// All output together may not be larger than this.
inline constexpr uint64_t kMaxWbyImportBytes = uint64_t{256} << 20;

// Output key -> bytes. A key is a path below the output folder with "/"
// between its parts; keys sort by their bytes, which is the write order.
using ImportFiles = std::map<std::string, std::vector<uint8_t>>;

std::expected<WbyApk, PortError> open_wby_apk(const std::filesystem::path& path, const CancelFlag& cancel);

void drop_wby_apk(WbyApk apk);

// Everything the import writes, held against `limit` while it is gathered,
// so that the pack never takes more memory than the limit and one range.
std::expected<ImportFiles, PortError> collect_wby_import(const WbyApk& apk, const CancelFlag& cancel,
                                                         uint64_t limit = kMaxWbyImportBytes);

// Writes the files one at a time, in key order, creating parent folders;
// cancel is checked before each file and ModAssets {i, n} reported after it.
// Files already written stay when a later one fails.
std::expected<void, PortError> write_wby_import(const ImportFiles& files, const std::filesystem::path& out_dir,
                                                ProgressReporter& reporter, const CancelFlag& cancel);

// The port job's sibling step: ModAssets {0, 0}, then the pack gathered
// from `wby_apk` and written into `out_dir` (created as needed).
std::expected<void, PortError> import_wby_characters(const std::filesystem::path& wby_apk,
                                                     const std::filesystem::path& out_dir, ProgressReporter& reporter,
                                                     const CancelFlag& cancel, uint64_t limit = kMaxWbyImportBytes);

}  // namespace dizoda
