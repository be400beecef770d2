#include "apk/apk_checks.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>
#include <unordered_set>

namespace dizoda {

namespace {

constexpr std::array<std::string_view, 3> kRequiredAssets = {"game.pak", "rom.wad", "rom.toc"};

std::unexpected<PortError> unsupported(std::string text) {
  return std::unexpected(PortError(PortError::Unsupported{std::move(text)}));
}
std::unexpected<PortError> invalid(std::string text) {
  return std::unexpected(PortError(PortError::Invalid{std::move(text)}));
}

// Looks an entry up by its exact name and reads it whole; an absent entry is `missing`.
std::expected<std::vector<uint8_t>, PortError> read_named_entry(const ZipArchive& apk, std::string_view name,
                                                                uint64_t max_bytes, const PortError& missing) {
  const auto index = apk.find(name);
  if (!index) return std::unexpected(missing);
  auto bytes = apk.read_all(*index, max_bytes);
  if (!bytes) {
    if (bytes.error().kind() == ZipError::Kind::FileNotFound) return std::unexpected(missing);
    return std::unexpected(PortError::from_zip(bytes.error()));
  }
  return std::move(*bytes);
}

// What the user is told the APK is, when it is not the supported game.
std::string describe_app(const ManifestInfo& info) {
  if (!info.package) return "an app without a package name";
  if (*info.package == kGamePackage) {
    return fmt::format("NHB: Lantern Quarter version {}", info.version_name.value_or("(unknown)"));
  }
  if (!info.version_name) return *info.package;
  return fmt::format("{} {}", *info.package, *info.version_name);
}

// The path below assets/ split into its parts, or nothing when it could
// leave the folder it is joined below or name a file that Windows cannot
// hold (a trailing space or full stop, a drive colon, a backslash).
std::optional<std::vector<std::string>> safe_asset_parts(std::string_view rest, bool symlink) {
  if (rest.starts_with('/')) return std::nullopt;
  // NUL cannot reach here (the stored name is tested first); kept so that
  // the parts are safe whatever the caller's decoding does.
  if (rest.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    const std::string_view part = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == ".." || part.back() == ' ' || part.back() == '.') return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (symlink) return std::nullopt;
  return parts;
}

// Unicode's full lower-case mapping (final sigma and dotted capital I included).
std::string unicode_lower(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::expected<ZipArchive, PortError> open_apk_file(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(PortError(PortError::Io{IoError::last_os_error()}));
  // A folder gets the system's own answer, as reading it would give.
  if (S_ISDIR(st.st_mode)) return std::unexpected(PortError(PortError::Io{IoError::from_errno(EISDIR)}));
  if (!S_ISREG(st.st_mode)) return std::unexpected(PortError(PortError::Io{IoError::message(std::string(kNotRegularFile))}));
  auto apk = ZipArchive::open_file(path);
  if (!apk) return std::unexpected(PortError::from_zip(apk.error()));
  return std::move(*apk);
}

std::expected<ManifestInfo, PortError> check_manifest(const ZipArchive& apk) {
  const PortError missing = PortError::OpenApk{"it has no AndroidManifest.xml"};
  // A real manifest is a few kilobytes; the cap keeps a hostile entry from
  // deciding how much memory is taken.
  auto bytes = read_named_entry(apk, kManifestEntry, kMaxManifestBytes, missing);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto info = parse_manifest(*bytes);
  if (!info) return std::unexpected(PortError(PortError::OpenApk{std::move(info.error())}));
  if (info->package == kGamePackage && info->version_name == kGameVersion) return std::move(*info);
  return unsupported(fmt::format("This APK is {}. ZOQ-Native needs NHB: Lantern Quarter for Android, version {}.",
                                 describe_app(*info), kGameVersion));
}

std::expected<std::vector<ApkAsset>, PortError> list_assets(const ZipArchive& apk) {
  std::vector<ApkAsset> assets;
  std::unordered_set<std::string> keys;
  auto unsafe = [](const std::string& name) { return invalid(fmt::format("Unsafe APK asset path: {}", name)); };
  for (size_t i = 0; i < apk.size(); ++i) {
    const ZipEntry& entry = apk.entry(i);
    if (entry.raw_name.starts_with(kAssetPrefix) && entry.raw_name.find('\0') != std::string::npos) {
      return unsafe(entry.name);
    }
    const std::string& name = entry.name;
    if (!name.starts_with(kAssetPrefix) || name.ends_with('/')) continue;  // outside assets/, or a folder
    const std::string_view rest = std::string_view(name).substr(kAssetPrefix.size());
    auto parts = safe_asset_parts(rest, entry.is_symlink());
    if (!parts) return unsafe(name);
    // Names that differ only in letter case would be one file on Windows and
    // for the game's case-insensitive look-up.
    if (!keys.insert(unicode_lower(rest)).second) return invalid(fmt::format("Duplicate APK asset path: {}", name));
    assets.push_back(ApkAsset{std::move(*parts), i, entry.uncompressed_size});
  }
  std::string missing;
  for (std::string_view required : kRequiredAssets) {
    if (keys.contains(std::string(required))) continue;
    if (!missing.empty()) missing += ", ";
    missing += required;
  }
  if (!missing.empty()) {
    return unsupported(fmt::format(
        "This APK is missing game files ({}). It needs to be the full NHB: Lantern Quarter APK, not a split or 'lite' "
        "one.",
        missing));
  }
  return assets;
}

std::expected<std::vector<uint8_t>, PortError> read_apk_entry(const ZipArchive& apk, std::string_view name,
                                                              uint64_t max_bytes) {
  const PortError missing = PortError::Unsupported{
      fmt::format("This APK has no {}. ZOQ-Native needs the arm64 build of NHB: Lantern Quarter for Android {}.", name,
                  kGameVersion)};
  return read_named_entry(apk, name, max_bytes, missing);
}

PortError binary_error(std::string text) {
  if (text.starts_with(kBuildMismatchPrefix)) {
    return PortError::Unsupported{"This APK's game binary is a different build than the one ZOQ-Native supports."};
  }
  return PortError::ReadBinary{std::move(text)};
}

PortError build_mismatch_error(std::string text) {
  if (text.starts_with(kBuildMismatchPrefix)) {
    return PortError::Unsupported{fmt::format(
        "This APK says it is version {}, but its game binary is a different build than the one ZOQ-Native supports.",
        kGameVersion)};
  }
  return PortError::ReadBinary{std::move(text)};
}

}  // namespace dizoda
