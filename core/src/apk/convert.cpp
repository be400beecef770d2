/*
 * Converts a game APK into a data folder. It first checks the file, the manifest and the asset
 * list, then checks that the parent has room, and extracts the tables from the game library. Only
 * then does it copy every asset, write the tables and an optional icon into a locked setup folder,
 * and rename that folder into place as the last step. AssetCopy carries the archive, reporter,
 * cancel flag, the one shared buffer and the running counts through each copy_asset call, so
 * progress covers all files together. Any failure returns at once, and the parents made here are
 * kept only after the rename succeeds.
 */
#include "apk/convert.h"

#include <sys/stat.h>

#include <utility>

#include "apk/apk_checks.h"
#include "apk/launcher_icon.h"
#include "apk/work_folders.h"
#include "base/files.h"
#include "base/zip.h"
#include "tables/extract_tables.h"

namespace dizoda {

namespace {

std::unexpected<PortError> io_failure(IoError error) {
  return std::unexpected<PortError>(PortError::Io{std::move(error)});
}

// Read with acquire ordering; it is tested before each asset and after each chunk written.
bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_acquire); }

// Anything at the path counts, a dangling link too: the final rename would
// refuse it anyway.
bool something_exists(const std::filesystem::path& path) {
  struct stat st {};
  // lstat rather than stat, so a link is judged by itself and not by its target.
  return ::lstat(path.c_str(), &st) == 0;
}

// "out/data/" names the folder "out/data", not something inside it.
std::filesystem::path without_trailing_separator(std::filesystem::path path) {
  // For example "out/data/" has an empty filename and becomes "out/data"; a bare root such as "/"
  // has no relative path and stays as it is.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

std::filesystem::path parent_folder(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare name such as "data" has an empty parent, so the space check and the setup folder use
  // the current folder.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// The running counts of the asset copy, and where they are reported.
struct AssetCopy {
  const ZipArchive& apk;
  ProgressReporter& reporter;
  const std::atomic<bool>& cancel;
  std::span<uint8_t> buffer;
  uint64_t files_done = 0;
  uint64_t files_total = 0;
  uint64_t bytes_done = 0;
  uint64_t bytes_total = 0;

  // Sent after every chunk and again after each finished file.
  void report() { reporter.report(ProgressEvent::Assets{files_done, files_total, bytes_done, bytes_total}); }
};

std::expected<void, PortError> copy_asset(AssetCopy& copy, const ApkAsset& asset,
                                          const std::filesystem::path& setup_data) {
  const std::filesystem::path out = asset_output_path(setup_data, asset.parts);
  // The folders of the asset's subpath are made as needed, below the setup data folder.
  if (auto made = create_folders(out.parent_path()); !made) return io_failure(made.error());
  auto entry = copy.apk.open_entry(asset.index);
  if (!entry) return std::unexpected(PortError::from_zip(entry.error()));
  auto file = OutputFile::create(out);
  if (!file) return io_failure(file.error());
  BufferedWriter writer(std::move(*file));
  for (;;) {
    // Reads decompressed data at most one buffer at a time; a read of 0 means the entry is
    // finished.
    auto n = entry->read(copy.buffer);
    if (!n) return io_failure(n.error());
    if (*n == 0) break;
    if (auto written = writer.write(copy.buffer.first(*n)); !written) return io_failure(written.error());
    // Cancel is tested after the chunk is written, so a cancelled file is left partly written in
    // the setup folder.
    if (cancelled(copy.cancel)) return std::unexpected(PortError::Cancelled{});
    copy.bytes_done += *n;
    copy.report();
  }
  // The flush comes before files_done is raised, so a file is counted only once its bytes are out
  // of the writer's buffer.
  if (auto flushed = writer.flush(); !flushed) return io_failure(flushed.error());
  ++copy.files_done;
  copy.report();
  if (auto closed = writer.close(); !closed) return io_failure(closed.error());
  return {};
}

}  // namespace

std::filesystem::path asset_output_path(const std::filesystem::path& folder, std::span<const std::string> parts) {
  std::filesystem::path out = folder;
  for (const std::string& part : parts) out /= part;
  return out;
}

// One zero-filled buffer of kCopyBufferSize, made once per conversion and shared by every asset
// copy.
std::vector<uint8_t> copy_buffer() { return std::vector<uint8_t>(kCopyBufferSize, 0); }

std::expected<uint64_t, PortError> convert_apk(const std::filesystem::path& apk_path,
                                               const std::filesystem::path& data_folder_arg,
                                               ProgressReporter& reporter, const std::atomic<bool>& cancel,
                                               const ConvertStages& stages) {
  const std::filesystem::path data_folder = without_trailing_separator(data_folder_arg);
  // Refused before anything is read; the final rename_no_replace refuses again if something
  // appears meanwhile.
  if (something_exists(data_folder)) return std::unexpected(PortError::AlreadyExists{data_folder});
  reporter.report(ProgressEvent::Checking{});

  auto apk = open_apk_file(apk_path);
  if (!apk) return std::unexpected(std::move(apk.error()));
  if (auto manifest = check_manifest(*apk); !manifest) return std::unexpected(std::move(manifest.error()));
  auto assets = list_assets(*apk);
  if (!assets) return std::unexpected(std::move(assets.error()));

  // Declared sizes come from the archive: the sum saturates instead of wrapping past the gate.
  uint64_t total_bytes = 0;
  // For example, two declared sizes near UINT64_MAX sum to UINT64_MAX rather than wrapping to a
  // small number that would pass the space check.
  for (const ApkAsset& asset : *assets) total_bytes = saturating_add(total_bytes, asset.size);

  const std::filesystem::path parent = parent_folder(data_folder);
  // Parents made here go again when the conversion fails (after the setup folder).
  auto parents = MadeFolders::create(parent);
  if (!parents) return io_failure(parents.error());

  const uint64_t need = saturating_add(total_bytes, kSpaceMargin);
  const std::optional<uint64_t> free =
      stages.available_space ? stages.available_space(parent) : available_space(parent);
  if (free && *free < need) return std::unexpected(PortError::NotEnoughSpace{need, *free});
  reporter.report(ProgressEvent::Tables{});

  std::vector<TableFile> tables;
  {
    // The library is the one thing held whole; it goes before the copy starts.
    auto library = read_apk_entry(*apk, kGameLibraryEntry);
    if (!library) return std::unexpected(std::move(library.error()));
    // The stage hook, when set, likewise replaces the real table extraction.
    auto extracted = stages.extract_tables ? stages.extract_tables(*library) : extract_tables(*library);
    // binary_error turns a build-mismatch text into Unsupported and any other text into
    // ReadBinary.
    if (!extracted) return std::unexpected(binary_error(std::move(extracted.error())));
    tables = std::move(*extracted);
  }

  // The setup folders of conversions that were killed go first; the lock
  // keeps ours from the same fate while it works.
  sweep_abandoned_folders(parent, kSetupFolderPrefix);
  auto setup = LockedTempFolder::create(parent, kSetupFolderPrefix);
  if (!setup) return io_failure(setup.error());
  const std::filesystem::path setup_data = setup->path() / kSetupDataFolder;
  if (auto made = create_folder(setup_data); !made) return io_failure(made.error());

  std::vector<uint8_t> buffer = copy_buffer();
  AssetCopy copy{.apk = *apk, .reporter = reporter, .cancel = cancel, .buffer = buffer,
                 .files_total = assets->size(), .bytes_total = total_bytes};
  for (const ApkAsset& asset : *assets) {
    // Checked before each file, so a cancel between files stops before the next entry is opened.
    if (cancelled(cancel)) return std::unexpected(PortError::Cancelled{});
    if (auto copied = copy_asset(copy, asset, setup_data); !copied) return std::unexpected(std::move(copied.error()));
  }

  for (const TableFile& table : tables) {
    if (auto written = write_file(setup_data / table.name, table.bytes); !written) return io_failure(written.error());
  }
  // The icon is optional: when launcher_icon_ico gives nothing, no icon file is written and the
  // conversion still succeeds.
  if (std::optional<std::vector<uint8_t>> icon = launcher_icon_ico(*apk)) {
    if (auto written = write_file(setup_data / kIconFileName, *icon); !written) return io_failure(written.error());
  }

  // The data folder appears only through this rename, with all its files already in place.
  if (auto moved = rename_no_replace(setup_data, data_folder); !moved) return io_failure(moved.error());
  parents->keep();
  // On success the result is the number of assets copied.
  return assets->size();
}

}  // namespace dizoda
