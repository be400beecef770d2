// The port job: one accepted start_port turned into an installed game folder.
// Everything is built in a work tree inside a temporary export folder beside
// the target and renamed into place as the last step, so the target either
// does not exist or holds a complete install.
//   run_port_job(request, app): checks, conversion ("checking", "tables", "assets"), game, icon and mods
//     ("installing"), the optional sibling import ("mod-assets"), rename; then the export folder is
//     removed, `running` cleared, the optional shortcut written, and one final event sent:
//     "dizoda://finished" {exe, folder, shortcut} or "dizoda://failed" "<display text>".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/progress.h"
#include "lib/porting.h"

namespace dizoda {

inline constexpr std::string_view kFinishedEventName = "dizoda://finished";
inline constexpr std::string_view kFailedEventName = "dizoda://failed";
inline constexpr std::string_view kExportFolderPrefix = ".zoq-export-";
inline constexpr std::string_view kWorkTreeName = "NHBZOQ";
inline constexpr std::string_view kEnhancementsFolder = "Enhancements";
inline constexpr std::string_view kUnknownModSelection = "Unknown premade mod selection.";
inline constexpr std::string_view kSelectEnhancements = "Select Enhancements to import WBY characters.";
inline constexpr std::string_view kNoEnhancementsMod = "This Dizoda has no bundled Enhancements mod.";

// What the job reaches besides its request: the page's events, the shared
// state whose `running` it clears, and the payload it installs from.
struct PortApp {
  EventSink& events;
  Porting& porting;
  std::span<const uint8_t> payload;
};

// The body of the port thread; all results go out as events.
void run_port_job(PortRequest request, const PortApp& app);

}  // namespace dizoda
