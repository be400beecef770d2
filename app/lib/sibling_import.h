// The port job's sibling step: the sibling game's characters imported into
// the installed Enhancements mod's "wby" folder, reporting "mod-assets"
// progress and stopping with Cancelled when the flag is seen.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>

#include "base/port_error.h"
#include "base/progress.h"

namespace dizoda {

std::expected<void, PortError> import_sibling_characters(const std::filesystem::path& wby_apk,
                                                         const std::filesystem::path& out_dir,
                                                         ProgressReporter& reporter, const std::atomic<bool>& cancel);

}  // namespace dizoda
