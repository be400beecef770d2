/*
 * Reads data_main.wad in place through a WadSource and undoes its two-byte XOR scrambling on every
 * range read. open_wad and open_apk_wad build a WbyApk and load its index straight away: a 12-byte
 * header check, a directory count at 2048, then a file count and 48-byte file records that map
 * name hashes to ranges. read_wad_file looks a name up by wad_name_hash and reads that range.
 * read_img_directory uses read_wad_file to turn the 32-byte entries of models/nhb3.dir into ranges
 * inside models/nhb3.img. Every read goes through read_apk_range, which bounds the length, checks
 * for cancellation before each piece and unscrambles by absolute WAD position.
 */
#include "wby/wby_archive.h"
#include "base/le.h"

#include <algorithm>

#include <fmt/format.h>
#include <zlib.h>

#include "base/zip.h"
#include "wby/wby_util.h"

namespace dizoda {

namespace {

constexpr std::string_view kWadMagic = "DAWL";
constexpr uint64_t kWadHeaderSize = 12;
constexpr uint64_t kDirectoryCountAt = 2048;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kFileRecordSize = 48;
constexpr uint64_t kImgEntrySize = 32;
constexpr size_t kImgNameSize = 24;

// Whether [offset, offset + length) lies within [0, limit), without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t limit) { return offset <= limit && length <= limit - offset; }

// The WAD as the stored data of one APK entry, read through the ZIP
// reader's own handle on the APK file.
class StoredEntrySource final : public WadSource {
 public:
  // The source owns the ZipArchive, so the entry stays readable for as long as the WbyApk holding
  // this source exists.
  StoredEntrySource(ZipArchive archive, size_t entry) : archive_(std::move(archive)), entry_(entry) {}

  // A stored entry's uncompressed size equals its stored size; open_apk_wad refuses every other
  // method.
  uint64_t size() const override { return archive_.entry(entry_).uncompressed_size; }

  std::expected<void, PortError> read(uint64_t offset, std::span<uint8_t> out) const override {
    if (auto r = archive_.read_stored(entry_, offset, out); !r) return std::unexpected(PortError::from_zip(r.error()));
    return {};
  }

 private:
  ZipArchive archive_;
  size_t entry_;
};

std::expected<uint32_t, PortError> read_u32_at(const WbyApk& apk, uint64_t offset, const CancelFlag& cancel) {
  auto bytes = read_apk_range(apk, offset, 4, cancel);
  if (!bytes) return std::unexpected(bytes.error());
  return le32(*bytes, 0);
}

}  // namespace

std::expected<void, PortError> MemoryWadSource::read(uint64_t offset, std::span<uint8_t> out) const {
  // The range is checked first so copy_n never reads past the vector; for example, 10 bytes at
  // offset 8 with length 4 fails.
  if (!fits(offset, out.size(), bytes_.size())) return std::unexpected(PortError::Io{IoError::message("Unexpected end of file")});
  std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
  return {};
}

PortError wby_error(std::string_view message) { return PortError::Unsupported{fmt::format("WBY import: {}", message)}; }

void wad_unscramble(std::span<uint8_t> bytes, uint64_t position) {
  // The key byte is chosen by the low bit of the absolute WAD position, not by i, so a piece
  // starting at an odd position begins with the second key byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= kWadScrambleKey[(position + i) & 1];
}

std::expected<std::vector<uint8_t>, PortError> read_apk_range(const WbyApk& apk, uint64_t offset, uint64_t length,
                                                              const CancelFlag& cancel) {
  // A length over 32 MiB, or a range past wad_size, is refused before any buffer is allocated.
  if (length > kMaxWadRange || !fits(offset, length, apk.wad_size)) {
    return std::unexpected(wby_error("resource outside archive or too large"));
  }
  std::vector<uint8_t> out(static_cast<size_t>(length));
  for (size_t done = 0; done < out.size();) {
    if (cancel.load()) return std::unexpected(PortError::Cancelled{});
    // Pieces are at most 64 KiB, so a 1 MiB read checks cancel 16 times, and each piece is
    // unscrambled from its own WAD position.
    const auto piece = std::span(out).subspan(done, std::min(out.size() - done, kWadReadPiece));
    if (auto r = apk.file->read(offset + done, piece); !r) return std::unexpected(r.error());
    wad_unscramble(piece, offset + done);
    done += piece.size();
  }
  return out;
}

uint32_t wad_name_hash(std::string_view name) {
  // Lower-casing first makes lookups case-insensitive for ASCII: "Models/NHB3.DIR" and
  // "models/nhb3.dir" get the same hash.
  const std::string lower = wby::ascii_lower(name);
  // zlib's CRC-32 is inverted at the end; the archive's hash is not.
  const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(lower.data()), lower.size());
  return ~static_cast<uint32_t>(crc);
}

std::expected<void, PortError> load_wad_index(WbyApk& apk, const CancelFlag& cancel) {
  auto header = read_apk_range(apk, 0, kWadHeaderSize, cancel);
  if (!header) return std::unexpected(header.error());
  // The header must hold the magic, and both u32 fields at offsets 4 and 8 must equal 1.
  if (wby::as_text(std::span(*header).first(4)) != kWadMagic || le32(*header, 4) != 1 ||
      le32(*header, 8) != 1) {
    return std::unexpected(wby_error("unsupported WAD header"));
  }

  auto dir_count = read_u32_at(apk, kDirectoryCountAt, cancel);
  if (!dir_count) return std::unexpected(dir_count.error());
  if (*dir_count > kMaxWadDirectoryCount) return std::unexpected(wby_error("invalid directory count"));

  // The directory entries are skipped without being read; for example, 3 directories put the file
  // count at 2048 + 4 + 24 = 2076.
  const uint64_t file_count_at = kDirectoryCountAt + 4 + kDirectoryEntrySize * *dir_count;
  auto file_count = read_u32_at(apk, file_count_at, cancel);
  if (!file_count) return std::unexpected(file_count.error());
  if (*file_count > kMaxWadFileCount) return std::unexpected(wby_error("invalid file count"));

  // The limit of 65536 records makes at most 65536 × 48 bytes, exactly 3 MiB, which is within
  // read_apk_range's 32 MiB limit.
  auto records = read_apk_range(apk, file_count_at + 4, kFileRecordSize * *file_count, cancel);
  if (!records) return std::unexpected(records.error());

  std::map<uint32_t, WadRange> index;
  for (size_t at = 0; at < records->size(); at += kFileRecordSize) {
    const uint32_t hash = le32(*records, at);
    // Record layout: u32 hash at 0, u64 offset at 16, u64 size at 24. The u64 at 32 must repeat
    // the size and the u64 at 40 must be zero.
    const WadRange range{le64(*records, at + 16), le64(*records, at + 24)};
    const bool valid = fits(range.offset, range.size, apk.wad_size) && le64(*records, at + 32) == range.size &&
                       le64(*records, at + 40) == 0;
    // A repeated hash is refused rather than overwritten, so each hash maps to one range.
    if (!valid || !index.emplace(hash, range).second) {
      return std::unexpected(wby_error("invalid or unsupported archive entry"));
    }
  }
  // apk.index is replaced only after every record has passed.
  apk.index = std::move(index);
  return {};
}

std::expected<std::vector<uint8_t>, PortError> read_wad_file(const WbyApk& apk, std::string_view name,
                                                             const CancelFlag& cancel) {
  const auto found = apk.index.find(wad_name_hash(name));
  if (found == apk.index.end()) return std::unexpected(wby_error(fmt::format("APK is missing {}", name)));
  return read_apk_range(apk, found->second.offset, found->second.size, cancel);
}

std::expected<ImgDirectory, PortError> read_img_directory(const WbyApk& apk, const CancelFlag& cancel) {
  auto table = read_wad_file(apk, "models/nhb3.dir", cancel);
  if (!table) return std::unexpected(table.error());
  // The table must be a whole number of 32-byte entries; an empty table gives an empty directory.
  if (table->size() % kImgEntrySize != 0) return std::unexpected(wby_error("invalid IMG directory"));

  const auto img_found = apk.index.find(wad_name_hash("models/nhb3.img"));
  if (img_found == apk.index.end()) return std::unexpected(wby_error("missing nhb3.img"));
  const WadRange img = img_found->second;

  ImgDirectory directory;
  for (size_t at = 0; at < table->size(); at += kImgEntrySize) {
    const std::string_view field = wby::as_text(std::span(*table).subspan(at + 8, kImgNameSize));
    if (!wby::valid_utf8(field)) return std::unexpected(wby_error("invalid IMG filename"));
    // Entry layout: u32 start sector at 0, u32 sector count at 4, and a 24-byte name at 8. For
    // example, start 3 with count 2 covers bytes 6144..10239 of the image.
    const uint64_t start = uint64_t{le32(*table, at)} * kImgSector;
    const uint64_t size = uint64_t{le32(*table, at + 4)} * kImgSector;
    // Ranges are checked against the image size, then shifted by the image offset to become WAD
    // positions. Names are cut at the first NUL and lower-cased, and a duplicate after that is
    // refused.
    if (!fits(start, size, img.size) ||
        !directory.emplace(wby::ascii_lower(wby::before_nul(field)), WadRange{img.offset + start, size}).second) {
      return std::unexpected(wby_error("invalid or duplicate IMG entry"));
    }
  }
  return directory;
}

std::expected<WbyApk, PortError> open_wad(std::unique_ptr<const WadSource> source, uint64_t wad_offset,
                                          const CancelFlag& cancel) {
  WbyApk apk;
  // Size and source are set before the index loads, because load_wad_index reads through them.
  apk.wad_size = source->size();
  apk.wad_offset = wad_offset;
  apk.file = std::move(source);
  if (auto r = load_wad_index(apk, cancel); !r) return std::unexpected(r.error());
  return apk;
}

std::expected<WbyApk, PortError> open_apk_wad(ZipArchive archive, size_t entry, const CancelFlag& cancel) {
  auto reader = archive.open_entry(entry);
  if (!reader) return std::unexpected(PortError::from_zip(reader.error()));
  // Range reads take raw entry bytes, so only stored entries are accepted.
  if (archive.entry(entry).method != kZipStored) {
    return std::unexpected(wby_error("data_main.wad must be stored without ZIP compression"));
  }
  const uint64_t wad_offset = reader->data_offset();
  return open_wad(std::make_unique<StoredEntrySource>(std::move(archive), entry), wad_offset, cancel);
}

}  // namespace dizoda
