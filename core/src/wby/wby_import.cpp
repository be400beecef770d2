/*
 * Runs the sibling-game character import in three steps. Opening the APK requires exactly one
 * manifest entry and one WAD entry, and the manifest's package and version must match. Gathering
 * puts every output file in memory through a PackBuilder that holds the running total against a
 * byte limit, and writing then puts the files out in key order. Within gathering, the bank goes in
 * first, then the models, and the textures last, because texture names are read from model bytes
 * already stored in the pack. The opened APK is handed to drop_wby_apk after writing.
 */
#include "wby/wby_import.h"

#include "base/files.h"


#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "apk/apk_checks.h"
#include "apk/manifest.h"
#include "base/zip.h"
#include "wby/wby_characters.h"

namespace dizoda {

namespace {

// Wraps any value a PortError can be built from in an unexpected result.
template <class T> std::unexpected<PortError> fail(T error) { return std::unexpected(PortError(std::move(error))); }

// The one entry whose stored name is exactly `name`, or nothing when there
// are none or several.
std::optional<size_t> only_entry(const ZipArchive& archive, std::string_view name) {
  std::optional<size_t> found;
  for (size_t i = 0; i < archive.size(); ++i) {
    if (archive.entry(i).raw_name != name) continue;
    // A second match makes the name ambiguous, so nothing is returned.
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::expected<void, PortError> check_wby_manifest(const ZipArchive& archive, size_t index) {
  // The entry is opened only to surface a ZIP error; the reader itself is dropped.
  if (auto reader = archive.open_entry(index); !reader) return fail(PortError::from_zip(reader.error()));
  // The declared size is refused before reading, and read_all is capped at the same bound as well.
  if (archive.entry(index).uncompressed_size > kMaxManifestBytes) return fail(wby_error("manifest too large"));
  auto bytes = archive.read_all(index, kMaxManifestBytes);
  if (!bytes) return fail(PortError::from_zip(bytes.error()));
  auto info = parse_manifest(*bytes);
  if (!info) return fail(wby_error(info.error()));
  // Package and version must both match exactly; the message shows what the APK has, with an empty
  // string where the manifest lacks a value.
  if (info->package != kWbyPackage || info->version_name != kWbyVersion) {
    return fail(wby_error(fmt::format("This APK is {} {}. Enhancements needs Westbay Yarns for Android {}.",
                                      info->package.value_or(""), info->version_name.value_or(""), kWbyVersion)));
  }
  return {};
}

// The pack as it is gathered, with its running size held against the limit.
class PackBuilder {
 public:
  explicit PackBuilder(uint64_t limit) : limit_(limit) {}

  bool has(const std::string& key) const { return files_.contains(key); }

  // Re-adding a key replaces its bytes, and the old size is taken off first; it is always part of
  // total_, so the total cannot wrap. Adding 10 bytes under "a", then 4 under "a", leaves a total
  // of 4.
  std::expected<void, PortError> add(std::string key, std::vector<uint8_t> bytes) {
    auto [it, inserted] = files_.try_emplace(std::move(key));
    total_ -= it->second.size();
    total_ += bytes.size();
    it->second = std::move(bytes);
    // The bytes are already stored when the limit error is returned; every caller here then gives
    // up the whole pack.
    if (total_ > limit_) return fail(wby_error("character pack exceeds import limit"));
    return {};
  }
  std::expected<void, PortError> add(std::string key, std::string_view text) {
    return add(std::move(key), std::vector<uint8_t>(text.begin(), text.end()));
  }

  // std::map::at throws on an absent key; add_textures only asks for keys that add_models stored.
  const std::vector<uint8_t>& at(const std::string& key) const { return files_.at(key); }
  ImportFiles take() { return std::move(files_); }

 private:
  ImportFiles files_;
  uint64_t total_ = 0;
  uint64_t limit_;
};

// Shared by add_models and add_textures, so both use the same key for a model.
std::string model_key(std::string_view model) { return fmt::format("models/{}.dff", model); }

// Each imported character's model, read out of the model archive; characters
// without a model file are left out.
std::expected<std::map<std::string, std::string>, PortError> add_models(const WbyApk& apk, const CharacterDefs& defs,
                                                                        const ImgDirectory& img,
                                                                        const CancelFlag& cancel, PackBuilder& pack) {
  std::map<std::string, std::string> imported;
  for (const auto& [model, txd] : defs) {
    const auto found = img.find(fmt::format("{}.dff", model));
    if (found == img.end()) continue;
    auto bytes = read_apk_range(apk, found->second.offset, found->second.size, cancel);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto r = pack.add(model_key(model), std::move(*bytes)); !r) return std::unexpected(r.error());
    imported.emplace(model, txd);
  }
  // defs holds only kWbyCharacters names, each once, so reaching fourteen means every kept
  // character has its model.
  if (imported.size() != kWbyCharacters.size()) return fail(wby_error("missing required character models"));
  return imported;
}

std::expected<void, PortError> add_textures(const WbyApk& apk, const std::map<std::string, std::string>& imported,
                                            const CancelFlag& cancel, PackBuilder& pack) {
  auto mapping = read_texture_mapping(apk, cancel);
  if (!mapping) return std::unexpected(mapping.error());
  for (const auto& [model, txd] : imported) {
    // Texture names come from the model bytes already in the pack, which is why this must run
    // after add_models.
    auto names = model_texture_names(pack.at(model_key(model)));
    if (!names) return std::unexpected(names.error());
    for (const std::string& texture : *names) {
      // The path is resolved and checked before the duplicate test, so a bad mapping row fails
      // even for a texture already stored.
      auto path = resolve_texture(*mapping, txd, texture);
      if (!path) return std::unexpected(path.error());
      // Keyed by dictionary, so two models sharing a dictionary and texture store one file.
      std::string key = fmt::format("textures/{}/{}.pvr", txd, texture);
      // The same dictionary and texture always resolve to the same file.
      if (pack.has(key)) continue;
      auto bytes = read_wad_file(apk, fmt::format("textures_etc/{}.pvr", *path), cancel);
      if (!bytes) return std::unexpected(bytes.error());
      if (auto r = pack.add(std::move(key), std::move(*bytes)); !r) return std::unexpected(r.error());
    }
  }
  return {};
}

}  // namespace

std::expected<WbyApk, PortError> open_wby_apk(const std::filesystem::path& path, const CancelFlag& cancel) {
  // Cancel is checked once, before the file is opened.
  if (cancel.load()) return fail(PortError::Cancelled{});
  auto archive = open_apk_file(path);
  if (!archive) return fail(std::move(archive.error()));

  const auto manifest = only_entry(*archive, kManifestEntry);
  const auto wad = only_entry(*archive, kWbyWadEntry);
  // A missing or duplicated manifest or WAD entry refuses the APK before the manifest is read.
  if (!manifest || !wad) return fail(wby_error("APK needs one manifest and a full data_main.wad"));
  if (auto r = check_wby_manifest(*archive, *manifest); !r) return std::unexpected(r.error());

  // The ZIP reader knows where every entry's data starts once its local
  // header is read, so the WAD's position is never missing here.
  return open_apk_wad(std::move(*archive), *wad, cancel);
}

void drop_wby_apk(WbyApk apk) {
  // Taking the WbyApk by value makes the caller give it up; the file handle is released and the
  // index emptied.
  apk.file.reset();
  apk.index.clear();
}

std::expected<ImportFiles, PortError> collect_wby_import(const WbyApk& apk, const CancelFlag& cancel,
                                                         uint64_t limit) {
  auto defs = read_character_defs(apk, cancel);
  if (!defs) return std::unexpected(defs.error());
  auto img = read_img_directory(apk, cancel);
  if (!img) return std::unexpected(img.error());

  PackBuilder pack(limit);
  // The merged bank counts toward the limit like every other file.
  auto bank = merge_bike_banks(apk, *img, cancel);
  if (!bank) return std::unexpected(bank.error());
  if (auto r = pack.add("ped.ifp", std::move(*bank)); !r) return std::unexpected(r.error());

  auto imported = add_models(apk, *defs, *img, cancel, pack);
  if (!imported) return std::unexpected(imported.error());
  if (auto r = add_textures(apk, *imported, cancel, pack); !r) return std::unexpected(r.error());

  // Lists only the imported characters, which after add_models are all fourteen kept ones.
  if (auto r = pack.add("characters.txt", characters_list(*imported)); !r) return std::unexpected(r.error());
  // Records the package name and the version, one per line.
  if (auto r = pack.add("source.txt", fmt::format("{}\n{}\n", kWbyPackage, kWbyVersion)); !r) {
    return std::unexpected(r.error());
  }
  return pack.take();
}

std::expected<void, PortError> write_wby_import(const ImportFiles& files, const std::filesystem::path& out_dir,
                                                ProgressReporter& reporter, const CancelFlag& cancel) {
  const uint64_t total = files.size();
  uint64_t done = 0;
  for (const auto& [key, bytes] : files) {
    // A cancel leaves the files written so far in place.
    if (cancel.load()) return fail(PortError::Cancelled{});
    // Keys are checked resource names joined by "/", so they stay below out_dir.
    const std::filesystem::path path = out_dir / std::filesystem::path(key);
    if (auto r = create_folders(path.parent_path()); !r) return fail(PortError::Io{r.error()});
    if (auto r = write_file(path, bytes); !r) return fail(PortError::Io{r.error()});
    // done counts from 1, so the last report is {n, n}.
    reporter.report(ProgressEvent::ModAssets{++done, total});
  }
  return {};
}

std::expected<void, PortError> import_wby_characters(const std::filesystem::path& wby_apk,
                                                     const std::filesystem::path& out_dir, ProgressReporter& reporter,
                                                     const CancelFlag& cancel, uint64_t limit) {
  // Reported before the APK is opened, while no file count is known yet.
  reporter.report(ProgressEvent::ModAssets{0, 0});
  auto apk = open_wby_apk(wby_apk, cancel);
  if (!apk) return std::unexpected(apk.error());
  auto files = collect_wby_import(*apk, cancel, limit);
  if (!files) return std::unexpected(files.error());
  auto written = write_wby_import(*files, out_dir, reporter, cancel);
  // The APK is dropped whether or not the write succeeded, and the write result is what is
  // returned.
  drop_wby_apk(std::move(*apk));
  return written;
}

}  // namespace dizoda
