/*
 * Reads Zip archives held in a file or in memory, both behind ZipSource's bounded read_exact.
 * Opening an archive finds the end record and its ZIP64 form, reads the central directory whole
 * and parses its entries. It then checks every local header and that no two entries share bytes,
 * and only after that builds the name index, so later reads can rely on the stored data offsets.
 * Entry data is streamed by ZipEntryReader, which reads stored bytes or inflates raw deflate and
 * checks size and CRC when the data ends; read_all and read_stored are built on the same checks.
 */
#include "base/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "base/le.h"
#include "base/text.h"

namespace dizoda {

namespace {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kEocdSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kZip64EocdSig = 0x06064b50;
// Fixed lengths of each record, not counting the name, extra and comment fields that follow some
// of them.
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kCentralHeaderSize = 46;
constexpr uint64_t kEocdSize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EocdSize = 56;
constexpr uint64_t kMaxCommentSize = 0xFFFF;
// No real archive needs more; the directory is read into memory whole.
constexpr uint64_t kMaxCentralDirectory = 256ull << 20;
// Deflate cannot expand data more than about 1032 times; a declared size
// beyond that (with slack for tiny entries) is a lie, refused before any
// buffer is sized from it.
constexpr uint64_t kMaxInflateRatio = 1100;
constexpr uint64_t kInflateSlack = 1024;
// Compressed bytes read from the source per refill of the inflater.
constexpr size_t kInputChunk = 64 * 1024;

IoError zip_io(std::string_view text) { return IoError::message(std::string(text)); }

// Whether [offset, offset + length) lies within [0, limit), without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t limit) { return offset <= limit && length <= limit - offset; }

// Owns fd and closes it on destruction; copying is deleted, so the descriptor is closed only once.
// The size is taken once, at open, and bounds every read.
class FileSource final : public ZipSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }

  std::expected<void, IoError> read_exact(uint64_t offset, std::span<uint8_t> out) const override {
    if (!fits(offset, out.size(), size_)) return std::unexpected(zip_io(zip_text::kUnexpectedEof));
    size_t done = 0;
    while (done < out.size()) {
      // pread takes its own offset, so readers of one source share no file position. A short count
      // only moves the loop on, and EINTR retries the call.
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(IoError::last_os_error());
      }
      // The file shrank after it was opened.
      if (n == 0) return std::unexpected(zip_io(zip_text::kUnexpectedEof));
      done += static_cast<size_t>(n);
    }
    return {};
  }

 private:
  int fd_;
  uint64_t size_;
};

// Either borrows bytes, which must then outlive it, or owns them in owned_. owned_ is declared
// before bytes_, so it is filled before bytes_ views it.
class MemorySource final : public ZipSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit MemorySource(std::vector<uint8_t> owned) : owned_(std::move(owned)), bytes_(owned_) {}

  uint64_t size() const override { return bytes_.size(); }

  std::expected<void, IoError> read_exact(uint64_t offset, std::span<uint8_t> out) const override {
    if (!fits(offset, out.size(), bytes_.size())) return std::unexpected(zip_io(zip_text::kUnexpectedEof));
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
};

// The buffer is sized before reading, so callers pass only lengths that are already bounded: fixed
// record sizes, or the directory size capped by locate_directory.
std::expected<std::vector<uint8_t>, ZipError> read_bytes(const ZipSource& source, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> buf(length);
  if (auto r = source.read_exact(offset, buf); !r) return std::unexpected(ZipError::io(r.error()));
  return buf;
}

struct DirectoryLocation {
  uint64_t entries = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t end = 0;  // where the record that follows the directory begins
  std::string comment;
};

// The end record is the last thing in the file, followed only by its
// comment. Prefer a record whose comment ends exactly at the end of the
// file, so that a signature inside a comment is not mistaken for it.
std::expected<DirectoryLocation, ZipError> find_end_record(const ZipSource& source, uint64_t& eocd_pos,
                                                           std::vector<uint8_t>& record) {
  const uint64_t size = source.size();
  if (size < kEocdSize) return std::unexpected(ZipError::invalid(std::string(zip_text::kNoEocd)));
  const uint64_t tail_len = std::min(size, kEocdSize + kMaxCommentSize);
  const uint64_t tail_start = size - tail_len;
  auto tail = read_bytes(source, tail_start, tail_len);
  if (!tail) return std::unexpected(tail.error());
  std::optional<uint64_t> exact, loose;
  // Scans backwards from the last offset where a full 22-byte record fits, down to 0. With no
  // comment, the record sits at tail_len - 22, its comment length is 0, and end equals tail_len on
  // the first step.
  for (uint64_t p = tail_len - kEocdSize + 1; p-- > 0;) {
    if (le32(*tail, p) != kEocdSig) continue;
    const uint64_t end = p + kEocdSize + le16(*tail, p + 20);
    if (end == tail_len) {
      exact = p;
      break;
    }
    // Because the scan runs backwards, the first loose candidate found is the one nearest the end
    // whose comment still lies inside the tail.
    if (end < tail_len && !loose) loose = p;
  }
  const auto found = exact ? exact : loose;
  if (!found) return std::unexpected(ZipError::invalid(std::string(zip_text::kNoEocd)));
  const auto rec = std::span<const uint8_t>(*tail).subspan(*found);
  eocd_pos = tail_start + *found;
  record.assign(rec.begin(), rec.begin() + kEocdSize);
  DirectoryLocation loc;
  // Stays in range: the chosen record's end, comment included, is at most tail_len.
  loc.comment.assign(reinterpret_cast<const char*>(rec.data() + kEocdSize), le16(rec, 20));
  return loc;
}

std::expected<DirectoryLocation, ZipError> locate_directory(const ZipSource& source) {
  uint64_t eocd_pos = 0;
  std::vector<uint8_t> rec;
  auto loc = find_end_record(source, eocd_pos, rec);
  if (!loc) return loc;
  const auto multi_disk = [] { return std::unexpected(ZipError::unsupported(std::string(zip_text::kMultiDisk))); };
  const auto bad_zip64 = [] { return std::unexpected(ZipError::invalid(std::string(zip_text::kBadZip64))); };

  // Classic record fields; the ZIP64 record, when present, overrides all of them.
  uint64_t disk = le16(rec, 4), cd_disk = le16(rec, 6), disk_entries = le16(rec, 8);
  loc->entries = le16(rec, 10);
  loc->size = le32(rec, 12);
  loc->offset = le32(rec, 16);
  loc->end = eocd_pos;

  // A ZIP64 locator, if any, sits directly before the classic end record.
  if (eocd_pos >= kZip64LocatorSize) {
    auto locator = read_bytes(source, eocd_pos - kZip64LocatorSize, kZip64LocatorSize);
    if (!locator) return std::unexpected(locator.error());
    const std::vector<uint8_t>& l = *locator;
    if (le32(l, 0) == kZip64LocatorSig) {
      if (le32(l, 4) != 0 || le32(l, 16) > 1) return multi_disk();
      const uint64_t at = le64(l, 8);
      // The ZIP64 record must lie wholly before its locator.
      if (!fits(at, kZip64EocdSize, eocd_pos - kZip64LocatorSize)) return bad_zip64();
      auto rec64 = read_bytes(source, at, kZip64EocdSize);
      if (!rec64) return std::unexpected(rec64.error());
      const std::vector<uint8_t>& r = *rec64;
      if (le32(r, 0) != kZip64EocdSig) return bad_zip64();
      disk = le32(r, 16);
      cd_disk = le32(r, 20);
      disk_entries = le64(r, 24);
      loc->entries = le64(r, 32);
      loc->size = le64(r, 40);
      loc->offset = le64(r, 48);
      // With a ZIP64 record, the directory must end before that record rather than before the
      // classic one.
      loc->end = at;
    }
  }
  // Only single-disk archives are read: any other disk number, or a per-disk count that differs
  // from the total, is refused.
  if (disk != 0 || cd_disk != 0 || disk_entries != loc->entries) return multi_disk();
  // Each central header takes at least 46 bytes, so a count above size / 46 cannot be true; a
  // 460-byte directory allows at most 10 entries. This bounds the parse loop before any entry is
  // read.
  if (!fits(loc->offset, loc->size, loc->end) || loc->entries > loc->size / kCentralHeaderSize) {
    return std::unexpected(ZipError::invalid(std::string(zip_text::kBadCentralDirectory)));
  }
  if (loc->size > kMaxCentralDirectory) {
    return std::unexpected(ZipError::unsupported(std::string(zip_text::kCentralDirectoryTooLarge)));
  }
  return loc;
}

// Replaces the 32-bit fields that are saturated with their 64-bit values
// from the ZIP64 extra field, in the order the format gives them.
std::expected<void, ZipError> apply_zip64_extra(ZipEntry& e, std::span<const uint8_t> extra) {
  // Only saturated fields are looked up, and they are taken from the 0x0001 field in this order.
  // If only the offset is saturated, the first 8 bytes of the field are the offset.
  const bool need_usize = e.uncompressed_size == 0xFFFFFFFF;
  const bool need_csize = e.compressed_size == 0xFFFFFFFF;
  const bool need_offset = e.local_header_offset == 0xFFFFFFFF;
  const size_t len = extra.size();
  size_t pos = 0;
  // Each field needs a 4-byte header of id and length. The subtraction cannot wrap, because pos
  // never passes len.
  while (len - pos >= 4) {
    const uint16_t id = le16(extra, pos);
    const size_t field_len = le16(extra, pos + 2);
    pos += 4;
    // A malformed tail (some tools pad with zeros) ends the walk.
    if (field_len > len - pos) break;
    if (id == 0x0001) {
      size_t at = pos;
      const size_t field_end = pos + field_len;
      const auto take = [&](uint64_t& out) {
        if (field_end - at < 8) return false;
        out = le64(extra, at);
        at += 8;
        return true;
      };
      if ((need_usize && !take(e.uncompressed_size)) || (need_csize && !take(e.compressed_size)) ||
          (need_offset && !take(e.local_header_offset))) {
        return std::unexpected(ZipError::invalid(std::string(zip_text::kBadZip64Extra)));
      }
      // The first 0x0001 field decides; any later one is not looked at.
      return {};
    }
    pos += field_len;
  }
  return {};
}

std::expected<std::vector<ZipEntry>, ZipError> parse_directory(std::span<const uint8_t> cd, uint64_t count) {
  const auto bad_header = [] { return std::unexpected(ZipError::invalid(std::string(zip_text::kBadCentralHeader))); };
  std::vector<ZipEntry> entries;
  // The count is the archive's claim; reserve only a modest part of it up front.
  entries.reserve(static_cast<size_t>(std::min<uint64_t>(count, 1u << 16)));
  size_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // pos never passes cd.size(), so these differences cannot wrap, and each check comes before
    // the reads it guards.
    if (cd.size() - pos < kCentralHeaderSize) return bad_header();
    const auto h = cd.subspan(pos);
    if (le32(h, 0) != kCentralHeaderSig) return bad_header();
    const size_t name_len = le16(h, 28), extra_len = le16(h, 30), comment_len = le16(h, 32);
    if (cd.size() - pos - kCentralHeaderSize < name_len + extra_len + comment_len) return bad_header();
    ZipEntry e;
    e.version_made_by = le16(h, 4);
    e.flags = le16(h, 8);
    e.method = le16(h, 10);
    e.crc32 = le32(h, 16);
    e.compressed_size = le32(h, 20);
    e.uncompressed_size = le32(h, 24);
    e.external_attributes = le32(h, 38);
    e.local_header_offset = le32(h, 42);
    e.raw_name.assign(reinterpret_cast<const char*>(h.data() + kCentralHeaderSize), name_len);
    // The name is decoded according to the entry's UTF-8 flag, while raw_name keeps the original
    // bytes for comparison with the local header.
    e.name = e.utf8_flag() ? utf8_lossy(e.raw_name) : cp437_to_utf8(e.raw_name);
    if (auto r = apply_zip64_extra(e, h.subspan(kCentralHeaderSize + name_len, extra_len)); !r) {
      return std::unexpected(r.error());
    }
    entries.push_back(std::move(e));
    // Moves past this header's variable fields, including the comment, which is not kept.
    pos += kCentralHeaderSize + name_len + extra_len + comment_len;
  }
  return entries;
}

// What an entry must be before its data is read: a method we inflate and
// sizes that the compressed data can really produce.
std::expected<void, ZipError> check_readable(const ZipEntry& e) {
  if (e.encrypted()) return std::unexpected(ZipError::unsupported(std::string(zip_text::kEncrypted)));
  if (e.method != kZipStored && e.method != kZipDeflated) return std::unexpected(ZipError::compression(e.method));
  // Stored data must be exactly its declared size. For deflate, a 10-byte stream may claim up to
  // 10 * 1100 + 1024 = 12024 bytes; the first test only skips the product when it would overflow
  // 64 bits.
  const bool plausible =
      e.method == kZipStored
          ? e.uncompressed_size == e.compressed_size
          : e.compressed_size > (std::numeric_limits<uint64_t>::max() - kInflateSlack) / kMaxInflateRatio ||
                e.uncompressed_size <= e.compressed_size * kMaxInflateRatio + kInflateSlack;
  if (!plausible) return std::unexpected(ZipError::invalid(std::string(zip_text::kBadEntrySize)));
  return {};
}

// Where the entry's data begins, from its local header, which must carry the
// central record's name. The sizes of the central directory hold; the local
// copies may be zero when the entry was written with a data descriptor.
std::expected<uint64_t, ZipError> locate_data(const ZipSource& source, const ZipEntry& e) {
  const uint64_t size = source.size();
  const auto bad_header = [] { return std::unexpected(ZipError::invalid(std::string(zip_text::kBadLocalHeader))); };
  const auto other_name = [] { return std::unexpected(ZipError::invalid(std::string(zip_text::kLocalNameMismatch))); };
  if (!fits(e.local_header_offset, kLocalHeaderSize, size)) return bad_header();
  auto header = read_bytes(source, e.local_header_offset, kLocalHeaderSize);
  if (!header) return std::unexpected(header.error());
  const std::vector<uint8_t>& h = *header;
  if (le32(h, 0) != kLocalHeaderSig) return bad_header();
  const uint64_t name_at = e.local_header_offset + kLocalHeaderSize;
  const uint64_t name_len = le16(h, 26);
  // Lengths are compared first, so a name of a different length is refused without being read.
  if (name_len != e.raw_name.size()) return other_name();
  if (!fits(name_at, name_len, size)) return bad_header();
  auto name = read_bytes(source, name_at, name_len);
  if (!name) return std::unexpected(name.error());
  if (std::string_view(reinterpret_cast<const char*>(name->data()), name->size()) != e.raw_name) return other_name();
  // The local extra field has its own length, which may differ from the central one, and the data
  // starts after it.
  const uint64_t start = name_at + name_len + le16(h, 28);
  // The compressed size comes from the central record. Data that would run past the source is
  // refused here, once, rather than on each read.
  if (!fits(start, e.compressed_size, size)) {
    return std::unexpected(ZipError::invalid(std::string(zip_text::kDataPastEnd)));
  }
  return start;
}

// Each entry's bytes, from its local header to the end of its data, must lie
// apart from every other entry's: a directory that lists one stretch of data
// under many entries makes a small archive unpack to many times its size. A
// data descriptor after the data is not counted (it is never read).
std::expected<void, ZipError> check_apart(std::span<const ZipEntry> entries, std::span<const uint64_t> data_offsets) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  spans.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // A span runs from the local header to the end of the compressed data, so headers are covered
    // too.
    spans.emplace_back(entries[i].local_header_offset, data_offsets[i] + entries[i].compressed_size);
  }
  // In order of their starts, spans that are apart so far also end in that
  // order, so each needs testing only against the one before it.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) {
    // Example: spans [0, 100) and [50, 200) sort in that order, and 50 < 100 refuses the archive.
    // Touching spans such as [0, 100) and [100, 150) pass.
    if (spans[i].first < spans[i - 1].second) {
      return std::unexpected(ZipError::invalid(std::string(zip_text::kOverlappingEntries)));
    }
  }
  return {};
}

}  // namespace

std::string ZipError::description() const {
  switch (kind_) {
    // Io with no stored error yields an empty string.
    case Kind::Io: return io_ ? io_->text() : std::string();
    case Kind::InvalidArchive: return fmt::format("invalid Zip archive: {}", detail_);
    case Kind::UnsupportedArchive: return fmt::format("unsupported Zip archive: {}", detail_);
    case Kind::FileNotFound: return "specified file not found in archive";
    case Kind::UnsupportedCompression: return fmt::format("compression method not supported: {}", method_);
  }
  return {};
}

// ---- ZipArchive ----

std::expected<ZipArchive, ZipError> ZipArchive::open_file(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from leaking into child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ZipError::io(IoError::last_os_error()));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const IoError err = IoError::last_os_error();
    ::close(fd);
    return std::unexpected(ZipError::io(err));
  }
  // Opening a directory read-only can succeed, so it is refused here with EISDIR rather than
  // failing later on reads.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(ZipError::io(IoError::from_errno(EISDIR)));
  }
  // FileSource now owns fd and closes it. st_size is read only once, so a file that shrinks later
  // shows up as an unexpected end in read_exact.
  return open(std::make_shared<FileSource>(fd, static_cast<uint64_t>(st.st_size)));
}

std::expected<ZipArchive, ZipError> ZipArchive::open_memory(std::span<const uint8_t> bytes) {
  // The borrowed bytes must outlive the archive and every reader opened from it, since all of them
  // read through the same source.
  return open(std::make_shared<MemorySource>(bytes));
}

std::expected<ZipArchive, ZipError> ZipArchive::open_memory(std::vector<uint8_t> bytes) {
  return open(std::make_shared<MemorySource>(std::move(bytes)));
}

std::expected<ZipArchive, ZipError> ZipArchive::open(std::shared_ptr<const ZipSource> source) {
  // The order matters: the directory is located and bounded before it is read, and every local
  // header is checked before the archive exists, so open_entry needs no further header reads.
  auto loc = locate_directory(*source);
  if (!loc) return std::unexpected(loc.error());
  auto cd = read_bytes(*source, loc->offset, loc->size);
  if (!cd) return std::unexpected(cd.error());
  auto entries = parse_directory(*cd, loc->entries);
  if (!entries) return std::unexpected(entries.error());
  std::vector<uint64_t> data_offsets;
  data_offsets.reserve(entries->size());
  for (const ZipEntry& e : *entries) {
    auto start = locate_data(*source, e);
    if (!start) return std::unexpected(start.error());
    data_offsets.push_back(*start);
  }
  if (auto apart = check_apart(*entries, data_offsets); !apart) return std::unexpected(apart.error());

  ZipArchive archive;
  archive.source_ = std::move(source);
  archive.entries_ = std::move(*entries);
  archive.data_offsets_ = std::move(data_offsets);
  archive.comment_ = std::move(loc->comment);
  archive.by_name_.reserve(archive.entries_.size());
  // emplace keeps an existing key, so with duplicate names find returns the first entry in
  // directory order.
  for (size_t i = 0; i < archive.entries_.size(); ++i) archive.by_name_.emplace(archive.entries_[i].name, i);
  return archive;
}

std::optional<size_t> ZipArchive::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::expected<ZipEntryReader, ZipError> ZipArchive::open_entry(size_t index) const {
  const ZipEntry& e = entry(index);
  // check_readable runs before any data is touched, so encrypted entries, other methods and
  // implausible sizes fail here.
  if (auto r = check_readable(e); !r) return std::unexpected(r.error());
  return ZipEntryReader(source_, e, data_offset(index));
}

std::expected<ZipEntryReader, ZipError> ZipArchive::open_entry(std::string_view name) const {
  auto index = find(name);
  if (!index) return std::unexpected(ZipError::not_found());
  return open_entry(*index);
}

std::expected<std::vector<uint8_t>, ZipError> ZipArchive::read_all(size_t index, uint64_t max_bytes) const {
  auto reader = open_entry(index);
  if (!reader) return std::unexpected(reader.error());
  const uint64_t size = entry(index).uncompressed_size;
  // The declared size, already checked as plausible, must also fit within max_bytes and size_t
  // before the buffer is allocated.
  if (size > max_bytes || size > std::numeric_limits<size_t>::max()) {
    return std::unexpected(ZipError::io(zip_io(zip_text::kTooLarge)));
  }
  // The size has passed check_readable, so the data can really fill it.
  std::vector<uint8_t> out(static_cast<size_t>(size));
  size_t filled = 0;
  while (filled < out.size()) {
    auto n = reader->read(std::span(out).subspan(filled));
    if (!n) return std::unexpected(ZipError::io(n.error()));
    if (*n == 0) return std::unexpected(ZipError::io(zip_io(zip_text::kSizeMismatch)));
    filled += *n;
  }
  // One more read reaches the end of the data, where size and CRC are checked.
  uint8_t extra = 0;
  auto n = reader->read(std::span(&extra, 1));
  if (!n) return std::unexpected(ZipError::io(n.error()));
  // For stored data the last fill has already finished the entry, so this read returns 0. For
  // deflate, the one byte of room lets the stream end and run the size and CRC checks.
  if (*n != 0) return std::unexpected(ZipError::io(zip_io(zip_text::kSizeMismatch)));
  return out;
}

std::expected<void, ZipError> ZipArchive::read_stored(size_t index, uint64_t offset, std::span<uint8_t> out) const {
  const ZipEntry& e = entry(index);
  if (auto r = check_readable(e); !r) return std::unexpected(r.error());
  // Reading at an arbitrary offset works only for stored data; the CRC, which covers whole
  // entries, is not checked here.
  if (e.method != kZipStored) return std::unexpected(ZipError::unsupported(std::string(zip_text::kNotStored)));
  // After check_readable, the stored size equals the compressed size, and locate_data placed the
  // data inside the source, so a range within the entry is also within the source.
  if (!fits(offset, out.size(), e.uncompressed_size)) {
    return std::unexpected(ZipError::io(zip_io(zip_text::kRangeOutside)));
  }
  if (auto r = source_->read_exact(data_offset(index) + offset, out); !r) {
    return std::unexpected(ZipError::io(r.error()));
  }
  return {};
}

// ---- ZipEntryReader ----

void ZipEntryReader::InflaterDeleter::operator()(z_stream_s* stream) const {
  // inflateEnd releases zlib's state before the stream object itself is freed.
  inflateEnd(stream);
  delete stream;
}

ZipEntryReader::ZipEntryReader(std::shared_ptr<const ZipSource> source, const ZipEntry& entry, uint64_t data_offset)
    : source_(std::move(source)), entry_(entry), data_offset_(data_offset) {}

ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

std::expected<size_t, IoError> ZipEntryReader::read(std::span<uint8_t> out) {
  // Errors stick: after one failure, every call repeats it. After the end, every call returns 0,
  // and an empty buffer also returns 0 with no progress.
  if (error_) return std::unexpected(*error_);
  if (done_ || out.empty()) return 0;
  return entry_.method == kZipStored ? read_stored(out) : read_deflated(out);
}

std::expected<size_t, IoError> ZipEntryReader::fail(IoError error) {
  // The inflater and input buffer are released at once, since no later read will use them.
  error_ = error;
  inflater_.reset();
  in_buf_ = {};
  return std::unexpected(std::move(error));
}

std::expected<size_t, IoError> ZipEntryReader::finish(size_t n) {
  // Runs only once all compressed data is consumed or the stream has ended; a mismatch becomes the
  // sticky error.
  if (produced_ != entry_.uncompressed_size) return fail(zip_io(zip_text::kSizeMismatch));
  if (crc_ != entry_.crc32) return fail(zip_io(zip_text::kBadChecksum));
  done_ = true;
  inflater_.reset();
  in_buf_ = {};
  return n;
}

std::expected<size_t, IoError> ZipEntryReader::read_stored(std::span<uint8_t> out) {
  // An empty entry reads 0 bytes here and goes straight to finish, which compares against the
  // declared size and CRC.
  const uint64_t n = std::min<uint64_t>(out.size(), entry_.compressed_size - consumed_);
  if (n > 0) {
    auto chunk = out.first(static_cast<size_t>(n));
    if (auto r = source_->read_exact(data_offset_ + consumed_, chunk); !r) return fail(r.error());
    consumed_ += n;
    produced_ += n;
    crc_ = static_cast<uint32_t>(crc32_z(crc_, chunk.data(), chunk.size()));
  }
  // The final chunk is returned only after finish has checked size and CRC.
  if (consumed_ == entry_.compressed_size) return finish(static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

std::expected<size_t, IoError> ZipEntryReader::read_deflated(std::span<uint8_t> out) {
  if (!inflater_) {
    // inflateEnd, run by the deleter, is harmless on a stream whose init failed.
    inflater_.reset(new z_stream_s{});
    // Negative window bits select raw deflate, with no zlib header or trailer, which is how Zip
    // stores it.
    if (inflateInit2(inflater_.get(), -MAX_WBITS) != Z_OK) return fail(zip_io("Out of memory"));
    // The input buffer holds up to 64 KiB, but no more than the compressed size and at least one
    // byte: a 100-byte entry gets a 100-byte buffer.
    in_buf_.resize(static_cast<size_t>(std::min<uint64_t>(kInputChunk, std::max<uint64_t>(entry_.compressed_size, 1))));
  }
  z_stream_s* z = inflater_.get();
  // Room for at most one byte past the declared size: that byte proves the
  // entry is larger than it says, and the inflating stops there.
  const uint64_t room = std::min<uint64_t>(entry_.uncompressed_size - produced_, UINT_MAX) + 1;
  // avail_out is an unsigned int, so one call asks for at most UINT_MAX bytes.
  const size_t want = static_cast<size_t>(std::min<uint64_t>({out.size(), room, UINT_MAX}));
  z->next_out = out.data();
  z->avail_out = static_cast<uInt>(want);
  bool ended = false;
  while (z->avail_out > 0) {
    // Input is refilled only when zlib has used all it was given and compressed bytes remain.
    if (z->avail_in == 0 && consumed_ < entry_.compressed_size) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(in_buf_.size(), entry_.compressed_size - consumed_));
      if (auto r = source_->read_exact(data_offset_ + consumed_, std::span(in_buf_).first(k)); !r) return fail(r.error());
      consumed_ += k;
      z->next_in = in_buf_.data();
      z->avail_in = static_cast<uInt>(k);
    }
    const int rc = inflate(z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Z_BUF_ERROR here means all input is used and the stream has not
    // ended: the data was cut short.
    if (rc != Z_OK) return fail(zip_io(zip_text::kBadDeflate));
  }
  const size_t n = want - z->avail_out;
  produced_ += n;
  crc_ = static_cast<uint32_t>(crc32_z(crc_, out.data(), n));
  if (produced_ > entry_.uncompressed_size) return fail(zip_io(zip_text::kSizeMismatch));
  // A stream that ends before reaching the declared size fails in finish.
  if (ended) return finish(n);
  return n;
}

}  // namespace dizoda
