/*
 * Answers whether a path names an acceptable game APK by running the conversion's own checks in
 * order (open the file, check the manifest, list the assets, load the game library as an ELF) and
 * stopping at the first failure. Only when all pass is an ApkInfo filled from the manifest and
 * asset list, which apk_info_json then turns into the page's camelCase object.
 */
#include "lib/apk_info.h"

#include <filesystem>
#include <system_error>

#include "apk/apk_checks.h"
#include "apk/convert.h"
#include "arm64/game_elf.h"
#include "base/text.h"
#include "base/zip.h"

namespace dizoda {

namespace fs = std::filesystem;

namespace {

std::expected<ApkInfo, PortError> check_apk(const std::string& path) {
  auto apk = open_apk_file(path);
  if (!apk) return std::unexpected(std::move(apk.error()));
  auto manifest = check_manifest(*apk);
  if (!manifest) return std::unexpected(manifest.error());
  auto assets = list_assets(*apk);
  if (!assets) return std::unexpected(assets.error());
  {
    // Only the library's validity matters; it is released at once.
    auto library = read_apk_entry(*apk, kGameLibraryEntry);
    if (!library) return std::unexpected(library.error());
    auto elf = load_game_elf(*library);
    // An ELF load failure is not passed on as it is; build_mismatch_error turns it into the
    // refusal the page shows.
    if (!elf) return std::unexpected(build_mismatch_error(elf.error()));
  }

  ApkInfo info;
  info.path = path;
  info.version = manifest->version_name.value_or("");
  info.files = assets->size();
  info.bytes = kSpaceMargin;
  // The total starts at kSpaceMargin, so an APK with no assets still reports the margin.
  for (const ApkAsset& asset : *assets) info.bytes = saturating_add(info.bytes, asset.size);
  const fs::path p(path);
  info.file_name = utf8_lossy(p.filename().native());
  info.suggested_folder = utf8_lossy((p.parent_path() / kInstallFolderName).native());
  return info;
}

}  // namespace

std::expected<ApkInfo, std::string> inspect_apk_blocking(const std::string& path) {
  std::error_code ec;
  // A folder gets its own message before any open is tried; if is_directory itself fails it
  // returns false with ec set, and check_apk then reports the problem.
  if (fs::is_directory(path, ec)) return std::unexpected(std::string(kFolderDropped));
  auto info = check_apk(path);
  if (!info) return std::unexpected(info.error().message());
  return std::move(*info);
}

nlohmann::ordered_json apk_info_json(const ApkInfo& info) {
  nlohmann::ordered_json j;
  j["path"] = info.path;
  j["fileName"] = info.file_name;
  j["version"] = info.version;
  j["files"] = info.files;
  j["bytes"] = info.bytes;
  j["suggestedFolder"] = info.suggested_folder;
  return j;
}

}  // namespace dizoda
