#include "lib/port_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "apk/convert.h"
#include "apk/work_folders.h"
#include "base/files.h"
#include "base/text.h"
#include "lib/desktop_shortcut.h"
#include "lib/exe_icon.h"
#include "lib/game_icon.h"
#include "lib/payload.h"
#include "lib/quick_commands.h"
#include "wby/wby_import.h"

namespace dizoda {

namespace fs = std::filesystem;

namespace {

using Step = std::expected<void, PortError>;

PortError io(IoError error) { return PortError::Io{std::move(error)}; }

// "games/NHB/" names the folder NHB inside games, as "games/NHB" does.
fs::path parent_of(fs::path target) {
  while (target.has_relative_path() && target.filename().empty()) target = target.parent_path();
  fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

std::expected<std::vector<uint8_t>, IoError> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const IoError error = IoError::last_os_error();
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

// Steps that write nothing: the target, the payload and the selection.
Step check_request(const PortRequest& request, const fs::path& target, std::span<const uint8_t> payload) {
  if (metadata_readable(target)) return std::unexpected(PortError::AlreadyExists{target});
  if (!payload_has_game(payload)) return std::unexpected(PortError::NoBundledGame{});
  // The selection matters only when mods are installed at all.
  if (request.with_modkit && request.mods) {
    const std::vector<BundledMod> listed = list_bundled_mods(payload);
    for (const std::string& name : *request.mods) {
      if (std::none_of(listed.begin(), listed.end(), [&](const BundledMod& m) { return m.folder == name; }))
        return std::unexpected(PortError::Invalid{std::string(kUnknownModSelection)});
    }
  }
  if (request.wby_apk) {
    const bool enhancements =
        !request.mods || std::find(request.mods->begin(), request.mods->end(), kEnhancementsFolder) != request.mods->end();
    if (!request.with_modkit || !enhancements)
      return std::unexpected(PortError::Unsupported{std::string(kSelectEnhancements)});
  }
  return {};
}

// The APK's icon, when the conversion wrote one, goes into the game: as its
// icon resources where the executable can carry them, and as a picture
// beside it for the Desktop launcher (an ELF file has no icon resources).
// A game without it is still a complete install, so only the file steps can fail.
Step keep_game_icon(const fs::path& work) {
  const fs::path ico = work / "data" / kIconFileName;
  if (!metadata_readable(ico)) return {};
  auto bytes = read_whole_file(ico);
  if (!bytes) return std::unexpected(io(bytes.error()));
  (void)stamp_exe_icon(work / kGameEntry, *bytes);
  if (const auto frame = largest_icon_frame(*bytes)) {
    if (auto ok = write_file(work / kGameIconFile, *frame); !ok) return std::unexpected(io(ok.error()));
  }
  if (::unlink(ico.c_str()) != 0) return std::unexpected(io(IoError::last_os_error()));
  return {};
}

Step install_from_payload(const PortRequest& request, const fs::path& work, std::span<const uint8_t> payload) {
  auto archive = open_payload(payload);
  if (!archive) return std::unexpected(archive.error());
  if (auto ok = install_game_exe(*archive, work); !ok) return ok;
  if (auto ok = keep_game_icon(work); !ok) return ok;
  if (auto ok = create_folder(work / "mods"); !ok) return std::unexpected(io(ok.error()));
  if (request.with_modkit) return install_mods(*archive, work, request.mods);
  return {};
}

Step import_sibling(const PortRequest& request, const fs::path& work, ProgressReporter& reporter) {
  const fs::path mod = work / "mods" / kEnhancementsFolder;
  if (!metadata_readable(mod / "mod.ini"))
    return std::unexpected(PortError::Unsupported{std::string(kNoEnhancementsMod)});
  return import_wby_characters(*request.wby_apk, mod / "wby", reporter, *request.cancel);
}

// Everything from the export folder to the rename. The export folder goes,
// with whatever is left in it, when this returns.
Step build_install(const PortRequest& request, const fs::path& target, ProgressReporter& reporter,
                   std::span<const uint8_t> payload) {
  const fs::path parent = parent_of(target);
  // Parents made here go again when the port fails (after the export folder).
  auto parents = MadeFolders::create(parent);
  if (!parents) return std::unexpected(io(parents.error()));
  // The export folders of ports that were killed go first; the lock keeps
  // ours from the same fate while it works.
  sweep_abandoned_folders(parent, kExportFolderPrefix);
  auto export_folder = LockedTempFolder::create(parent, kExportFolderPrefix);
  if (!export_folder) return std::unexpected(io(export_folder.error()));
  const fs::path work = export_folder->path() / kWorkTreeName;
  if (auto ok = create_folder(work); !ok) return std::unexpected(io(ok.error()));

  if (auto converted = convert_apk(request.apk, work / "data", reporter, *request.cancel); !converted)
    return std::unexpected(converted.error());
  reporter.report(ProgressEvent::Installing{});
  if (auto ok = install_from_payload(request, work, payload); !ok) return ok;
  if (request.wby_apk) {
    if (auto ok = import_sibling(request, work, reporter); !ok) return ok;
  }
  // The installation itself has no cancel points; this is the last chance.
  if (request.cancel->load()) return std::unexpected(PortError::Cancelled{});
  if (auto ok = rename_no_replace(work, target); !ok) return std::unexpected(io(ok.error()));
  parents->keep();
  return {};
}

Step port(const PortRequest& request, const fs::path& target, ProgressReporter& reporter,
          std::span<const uint8_t> payload) {
  try {
    if (auto ok = check_request(request, target, payload); !ok) return ok;
    return build_install(request, target, reporter, payload);
  } catch (const std::exception& e) {
    // An internal fault ends this port like any failure instead of the process.
    return std::unexpected(io(IoError::message(e.what())));
  }
}

void send(EventSink& events, std::string_view name, const nlohmann::ordered_json& payload) {
  try {
    events.emit(name, payload);
  } catch (...) {
    // A page that cannot be reached changes nothing of the port.
  }
}

}  // namespace

void run_port_job(PortRequest request, const PortApp& app) {
  ProgressReporter reporter(app.events);
  const fs::path target(request.folder);
  const Step result = port(request, target, reporter, app.payload);
  // Cleared before the last two actions, so that the page may start the next
  // port as soon as the final event arrives.
  app.porting.running.store(false);

  if (!result) return send(app.events, kFailedEventName, result.error().message());
  const fs::path exe = target / kGameEntry;
  std::optional<fs::path> shortcut;
  if (request.shortcut) {
    try {
      shortcut = write_desktop_shortcut(exe);
    } catch (const std::exception&) {
      // The shortcut is best-effort.
    }
  }
  nlohmann::ordered_json finished;
  finished["exe"] = utf8_lossy(exe.native());
  finished["folder"] = request.folder;
  finished["shortcut"] = nullptr;
  if (shortcut) finished["shortcut"] = utf8_lossy(shortcut->native());
  send(app.events, kFinishedEventName, finished);
}

}  // namespace dizoda
