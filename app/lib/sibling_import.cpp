#include "lib/sibling_import.h"

#include <string>

namespace dizoda {

// This build carries no importer yet: a port that asks for one fails
// cleanly instead of installing without the characters it was asked for.
std::expected<void, PortError> import_sibling_characters(const std::filesystem::path&, const std::filesystem::path&,
                                                         ProgressReporter&, const std::atomic<bool>&) {
  return std::unexpected(PortError::Unsupported{"WBY import: this Dizoda cannot import WBY characters yet."});
}

}  // namespace dizoda
