// The "checking", "tables" and "assets" stages of a port: the game APK
// turned into a complete data folder (every file under assets/ byte for
// byte, the sixteen table files, and nhbzoq.ico when the APK has a usable
// launcher picture).
//   convert_apk(apk, data folder, reporter, cancel[, stages]) -> number of assets copied, or PortError
//   asset_output_path(folder, parts) -> the folder with each part appended as one component
//   copy_buffer() -> the zero-filled 1 MiB buffer the assets are streamed through
// Everything is written into a ".zoq-setup-XXXXXX" folder beside the data
// folder and moved into place with one rename that never replaces what is
// there; after any failure neither that folder nor the data folder exists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/port_error.h"
#include "base/progress.h"
#include "tables/table_file.h"

namespace dizoda {

inline constexpr std::string_view kSetupFolderPrefix = ".zoq-setup-";
inline constexpr std::string_view kSetupDataFolder = "data";
inline constexpr std::string_view kIconFileName = "nhbzoq.ico";
inline constexpr size_t kCopyBufferSize = size_t{1} << 20;
// Room kept free beyond the declared asset sizes (table files, icon, slack).
inline constexpr uint64_t kSpaceMargin = uint64_t{64} << 20;

// Sizes that an archive declares can be anything: totals of them saturate
// instead of wrapping past the space they stand for.
inline uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

using TableExtractor =
    std::function<std::expected<std::vector<TableFile>, std::string>(std::span<const uint8_t> library)>;
using SpaceProbe = std::function<std::optional<uint64_t>(const std::filesystem::path& folder)>;

// The stages that can be put in the place of the real ones (tests,
// benchmarks); left empty, each is the real one.
struct ConvertStages {
  TableExtractor extract_tables;
  SpaceProbe available_space;
};

// Runs on the caller's thread. `cancel` is only read: before each asset and
// after each copied chunk.
std::expected<uint64_t, PortError> convert_apk(const std::filesystem::path& apk_path,
                                               const std::filesystem::path& data_folder, ProgressReporter& reporter,
                                               const std::atomic<bool>& cancel, const ConvertStages& stages = {});

std::filesystem::path asset_output_path(const std::filesystem::path& folder, std::span<const std::string> parts);

std::vector<uint8_t> copy_buffer();

}  // namespace dizoda
