// The page's question about a dropped or picked file: is it the game APK the
// port accepts? Checks it as the conversion will (manifest, assets, game
// library build) without writing anything.
//   inspect_apk_blocking(path) -> ApkInfo, or the refusal's display text
//   apk_info_json(info) -> {path, fileName, version, files, bytes, suggestedFolder}
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dizoda {

inline constexpr std::string_view kInstallFolderName = "NHB Lantern Quarter PC";
inline constexpr std::string_view kFolderDropped = "That is a folder. Drop the APK file itself.";

struct ApkInfo {
  std::string path;              // as received
  std::string file_name;         // the path's last component, "" when it has none
  std::string version;           // the manifest's version name
  uint64_t files = 0;            // number of assets
  uint64_t bytes = 0;            // their sizes added up, plus the port's space margin
  std::string suggested_folder;  // beside the APK: kInstallFolderName
};

std::expected<ApkInfo, std::string> inspect_apk_blocking(const std::string& path);

nlohmann::ordered_json apk_info_json(const ApkInfo& info);

}  // namespace dizoda
