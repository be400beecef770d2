// ZIP archive reader (stored and deflate entries, CRC-32 checked), reading in
// place from a file or from memory. Every offset and size from the archive is
// bounds-checked against the archive; nothing is allocated from a declared
// size without a cap. Opening reads every entry's local header: its name must
// be the central record's, and no two entries may share any bytes.
//   ZipArchive::open_file(path) / open_memory(span) / open_memory(vector) -> ZipArchive or ZipError
//   archive.size(), entry(i), entries(), find(name) -> optional index (first exact match)
//   archive.data_offset(i) -> position of the entry's first stored byte
//   archive.open_entry(i | name) -> ZipEntryReader; reader.read(span) -> bytes read, 0 at the end,
//     IoError on bad data ("Invalid checksum" is checked when the entry's end is reached)
//   archive.read_all(i, max_bytes) -> the whole entry, refused above max_bytes
//   archive.read_stored(i, offset, span) -> a byte range of a stored entry, no CRC check
//   ZipError: kind() (Io, InvalidArchive, UnsupportedArchive, FileNotFound, UnsupportedCompression),
//     io_error(), description() ("invalid Zip archive: Could not find EOCD", ...)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/io_error.h"

struct z_stream_s;

namespace dizoda {

class ZipError {
 public:
  enum class Kind { Io, InvalidArchive, UnsupportedArchive, FileNotFound, UnsupportedCompression };

  static ZipError io(IoError error) { return ZipError(Kind::Io, {}, 0, std::move(error)); }
  static ZipError invalid(std::string detail) { return ZipError(Kind::InvalidArchive, std::move(detail)); }
  static ZipError unsupported(std::string detail) { return ZipError(Kind::UnsupportedArchive, std::move(detail)); }
  static ZipError not_found() { return ZipError(Kind::FileNotFound, {}); }
  static ZipError compression(uint16_t method) { return ZipError(Kind::UnsupportedCompression, {}, method); }

  Kind kind() const { return kind_; }
  // The I/O failure behind a Kind::Io error, else null.
  const IoError* io_error() const { return io_ ? &*io_ : nullptr; }
  const std::string& detail() const { return detail_; }
  uint16_t method() const { return method_; }
  // The reader's description of the error, as the user reads it.
  std::string description() const;

 private:
  ZipError(Kind kind, std::string detail, uint16_t method = 0, std::optional<IoError> io = std::nullopt)
      : kind_(kind), detail_(std::move(detail)), method_(method), io_(std::move(io)) {}
  Kind kind_;
  std::string detail_;
  uint16_t method_;
  std::optional<IoError> io_;
};

// Detail texts of the reader's errors, for callers and tests that tell them apart.
namespace zip_text {
inline constexpr std::string_view kNoEocd = "Could not find EOCD";
inline constexpr std::string_view kMultiDisk = "Multi-disk ZIP files are not supported";
inline constexpr std::string_view kBadCentralDirectory = "Invalid central directory size or offset";
inline constexpr std::string_view kBadCentralHeader = "Invalid Central Directory header";
inline constexpr std::string_view kBadZip64 = "Invalid ZIP64 end of central directory record";
inline constexpr std::string_view kBadZip64Extra = "Invalid ZIP64 extra field";
inline constexpr std::string_view kCentralDirectoryTooLarge = "Central directory is too large";
inline constexpr std::string_view kBadLocalHeader = "Invalid local file header";
inline constexpr std::string_view kLocalNameMismatch = "Local file header name does not match the central directory";
inline constexpr std::string_view kOverlappingEntries = "Entry data overlaps another entry";
inline constexpr std::string_view kDataPastEnd = "Entry data extends past the end of the archive";
inline constexpr std::string_view kBadEntrySize = "Invalid entry size";
inline constexpr std::string_view kEncrypted = "Encrypted files are not supported";
// I/O-class texts: failures found while an entry's data is read.
inline constexpr std::string_view kBadChecksum = "Invalid checksum";
inline constexpr std::string_view kBadDeflate = "Corrupt deflate stream";
inline constexpr std::string_view kSizeMismatch = "Entry data does not match its declared size";
inline constexpr std::string_view kUnexpectedEof = "Unexpected end of file";
inline constexpr std::string_view kNotStored = "Entry is compressed";
inline constexpr std::string_view kRangeOutside = "Range lies outside the entry";
inline constexpr std::string_view kTooLarge = "Entry is too large to read into memory";
}  // namespace zip_text

inline constexpr uint16_t kZipStored = 0;
inline constexpr uint16_t kZipDeflated = 8;

struct ZipEntry {
  std::string name;      // decoded: UTF-8 when the UTF-8 flag is set (malformed bytes as U+FFFD), else code page 437
  std::string raw_name;  // the stored name bytes, unchanged (may hold NUL bytes)
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint32_t external_attributes = 0;

  bool utf8_flag() const { return (flags & 0x0800) != 0; }
  bool encrypted() const { return (flags & 0x0001) != 0; }
  bool is_dir() const { return !name.empty() && name.back() == '/'; }
  // The Unix mode in the high half of the external attributes (0 when none was stored).
  uint32_t unix_mode() const { return external_attributes >> 16; }
  bool is_symlink() const { return (unix_mode() & 0xF000) == 0xA000; }
};

// Where an archive's bytes come from; positioned reads only, so that several
// entry readers can work on one archive at once.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual uint64_t size() const = 0;
  // Fills `out` from `offset`; a read past the end is an error, never a short read.
  virtual std::expected<void, IoError> read_exact(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// A stream of one entry's uncompressed bytes.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  // Reads up to out.size() bytes; 0 means the entry has ended (or out is
  // empty). The chunk that completes the entry is returned only when its
  // size and CRC-32 match the central directory. After an error every
  // further call gives the same error.
  std::expected<size_t, IoError> read(std::span<uint8_t> out);

  const ZipEntry& entry() const { return entry_; }
  uint64_t data_offset() const { return data_offset_; }
  uint64_t bytes_read() const { return produced_; }

 private:
  friend class ZipArchive;
  ZipEntryReader(std::shared_ptr<const ZipSource> source, const ZipEntry& entry, uint64_t data_offset);
  std::expected<size_t, IoError> read_stored(std::span<uint8_t> out);
  std::expected<size_t, IoError> read_deflated(std::span<uint8_t> out);
  std::expected<size_t, IoError> finish(size_t n);
  std::expected<size_t, IoError> fail(IoError error);

  std::shared_ptr<const ZipSource> source_;
  ZipEntry entry_;
  uint64_t data_offset_;
  uint64_t consumed_ = 0;  // compressed bytes taken from the source
  uint64_t produced_ = 0;  // uncompressed bytes handed out
  uint32_t crc_ = 0;
  bool done_ = false;
  std::optional<IoError> error_;
  struct InflaterDeleter {
    void operator()(z_stream_s* stream) const;
  };
  std::unique_ptr<z_stream_s, InflaterDeleter> inflater_;
  std::vector<uint8_t> in_buf_;
};

class ZipArchive {
 public:
  static std::expected<ZipArchive, ZipError> open_file(const std::filesystem::path& path);
  // The bytes must outlive the archive and every reader made from it.
  static std::expected<ZipArchive, ZipError> open_memory(std::span<const uint8_t> bytes);
  static std::expected<ZipArchive, ZipError> open_memory(std::vector<uint8_t> bytes);
  static std::expected<ZipArchive, ZipError> open(std::shared_ptr<const ZipSource> source);

  size_t size() const { return entries_.size(); }
  const ZipEntry& entry(size_t index) const { return entries_.at(index); }
  std::span<const ZipEntry> entries() const { return entries_; }
  const std::string& comment() const { return comment_; }
  // Exact, case-sensitive lookup of a decoded name; the first of equal names wins.
  std::optional<size_t> find(std::string_view name) const;

  // The position in the archive of the entry's first stored byte (every
  // local header was read and checked when the archive was opened).
  uint64_t data_offset(size_t index) const { return data_offsets_.at(index); }
  std::expected<ZipEntryReader, ZipError> open_entry(size_t index) const;
  std::expected<ZipEntryReader, ZipError> open_entry(std::string_view name) const;
  // The whole entry in memory. An entry declared larger than max_bytes is an
  // I/O error before anything is allocated.
  std::expected<std::vector<uint8_t>, ZipError> read_all(size_t index, uint64_t max_bytes) const;
  // out.size() bytes of a stored entry from `offset` within its data.
  std::expected<void, ZipError> read_stored(size_t index, uint64_t offset, std::span<uint8_t> out) const;

 private:
  ZipArchive() = default;
  std::shared_ptr<const ZipSource> source_;
  std::vector<ZipEntry> entries_;
  std::vector<uint64_t> data_offsets_;
  std::unordered_map<std::string, size_t> by_name_;
  std::string comment_;
};

}  // namespace dizoda
