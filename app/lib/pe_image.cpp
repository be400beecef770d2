/*
 * Reads a PE executable's headers into plain fields and produces a copy of the file with a new
 * resource section. parse checks the DOS header, the PE signature, the optional header, the data
 * directories, the alignments and the section table. It stores offsets that later code uses
 * without checking them again. with_resource_section chooses one of three layouts: rewrite the old
 * resource section in place, resize it when it is last in both memory and file, or append a new
 * section. Each layout is described as a Splice, a single byte-range replacement. apply copies the
 * file through it, moves the section, symbol-table, certificate and debug pointers, and updates
 * the sizes and the checksum.
 */
#include "lib/pe_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/le.h"

namespace dizoda::pe {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDebugEntrySize = 28;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
// Initialised, readable data: what a resource section is when none exists.
constexpr uint32_t kResourceCharacteristics = 0x40000040;
constexpr char kOldResourceName[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};

// Optional-header field offsets shared by PE32 and PE32+.
constexpr size_t kOptInitializedData = 8;
constexpr size_t kOptSectionAlignment = 32;
constexpr size_t kOptFileAlignment = 36;
constexpr size_t kOptSizeOfImage = 56;
constexpr size_t kOptSizeOfHeaders = 60;
constexpr size_t kOptChecksum = 64;

// v & (v - 1) clears the lowest set bit, so the result is zero only when a single bit is set:
// 0x200 & 0x1FF is 0.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
// Rounds up to a multiple of a, which must be non-zero: align_up(0x1234, 0x200) is 0x1400.
uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
bool fits32(uint64_t v) { return v <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

bool Section::has_name(std::string_view text) const {
  // A name with no NUL uses all 8 bytes, and strnlen stops there.
  std::string_view mine(name.data(), strnlen(name.data(), name.size()));
  return mine == text;
}

// One change of the file: `removed` bytes at `at` give way to `inserted`.
struct PeImage::Splice {
  uint64_t at = 0;
  uint64_t removed = 0;
  std::vector<uint8_t> inserted;

  int64_t delta() const { return int64_t(inserted.size()) - int64_t(removed); }
  // Where an old file offset lies in the new file (offsets inside the
  // replaced range have no new place).
  std::optional<uint64_t> map(uint64_t offset) const {
    // Example: with at 0x400, removed 0x200 and 0x600 bytes inserted (delta 0x400), offset 0x100
    // stays, 0x700 becomes 0xB00, and 0x500 has no new place.
    if (offset < at) return offset;
    if (offset >= at + removed) return uint64_t(int64_t(offset) + delta());
    return std::nullopt;
  }
  // A stored file pointer: zero means "none", and pointers into or before
  // the replaced range keep their value.
  uint32_t shift(uint32_t pointer) const {
    // With the same splice, 0x600 becomes 0xA00 while 0x500 and 0 are kept. For an append (removed
    // 0), only pointers at or past the insertion point move.
    if (pointer == 0 || pointer < at + removed) return pointer;
    return uint32_t(int64_t(pointer) + delta());
  }
};

std::expected<PeImage, std::string> PeImage::parse(std::vector<uint8_t> file) {
  PeImage img;
  img.file_ = std::move(file);
  std::span<const uint8_t> b = img.file_;
  const uint64_t n = b.size();
  if (n < kDosHeaderSize || b[0] != 'M' || b[1] != 'Z') return std::unexpected("no DOS header");
  uint64_t pe = le32(b, kLfanewOffset);
  // The bound covers the signature and the COFF header read right after it; pe is 64-bit, so a
  // huge e_lfanew cannot wrap.
  if (pe + 4 + kCoffHeaderSize > n || std::memcmp(&b[pe], "PE\0\0", 4) != 0) {
    return std::unexpected("no PE signature");
  }
  img.coff_offset_ = pe + 4;
  uint16_t section_count = le16(b, img.coff_offset_ + 2);
  uint16_t optional_size = le16(b, img.coff_offset_ + 16);
  img.optional_offset_ = img.coff_offset_ + kCoffHeaderSize;
  const size_t opt = img.optional_offset_;
  // At least two bytes are needed to read the magic.
  if (opt + optional_size > n || optional_size < 2) return std::unexpected("optional header outside the file");

  uint16_t magic = le16(b, opt);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) return std::unexpected("unknown optional header");
  img.pe32_plus_ = magic == kMagicPe32Plus;
  // The directory count sits at 92 in PE32 and at 108 in PE32+, and the directories follow it.
  const size_t count_at = img.pe32_plus_ ? 108 : 92;
  const size_t dirs_at = count_at + 4;
  if (optional_size < dirs_at) return std::unexpected("optional header too short");
  uint64_t dir_count = le32(b, opt + count_at);
  if (dirs_at + dir_count * 8 > optional_size) return std::unexpected("data directories outside the optional header");
  for (uint64_t i = 0; i < dir_count; ++i) {
    img.directories_.push_back({le32(b, opt + dirs_at + 8 * i), le32(b, opt + dirs_at + 8 * i + 4)});
  }

  img.section_alignment_ = le32(b, opt + kOptSectionAlignment);
  img.file_alignment_ = le32(b, opt + kOptFileAlignment);
  img.size_of_image_ = le32(b, opt + kOptSizeOfImage);
  img.size_of_headers_ = le32(b, opt + kOptSizeOfHeaders);
  // align_up divides by these values, so both must be non-zero powers of two, and file alignment
  // may not exceed section alignment.
  if (!power_of_two(img.file_alignment_) || img.file_alignment_ > 0x10000 ||
      !power_of_two(img.section_alignment_) || img.section_alignment_ < img.file_alignment_) {
    return std::unexpected("invalid section or file alignment");
  }

  img.section_table_offset_ = opt + optional_size;
  const uint64_t headers_end = img.section_table_end(section_count);
  if (headers_end > n) return std::unexpected("section table outside the file");
  // The whole section table must lie within SizeOfHeaders, which also bounds where a new header
  // may go.
  if (headers_end > img.size_of_headers_) return std::unexpected("headers larger than their declared size");
  for (size_t i = 0; i < section_count; ++i) {
    size_t at = img.section_table_offset_ + kSectionHeaderSize * i;
    Section s;
    std::memcpy(s.name.data(), &b[at], 8);
    s.virtual_size = le32(b, at + 8);
    s.virtual_address = le32(b, at + 12);
    s.raw_size = le32(b, at + 16);
    s.raw_pointer = le32(b, at + 20);
    s.relocations_pointer = le32(b, at + 24);
    s.line_numbers_pointer = le32(b, at + 28);
    s.relocation_count = le16(b, at + 32);
    s.line_number_count = le16(b, at + 34);
    s.characteristics = le32(b, at + 36);
    // Sections without raw data are kept. Any section with data must lie inside the file and after
    // the headers, which lets rva_to_section_end and apply take subspans without further checks.
    if (s.raw_size != 0 && (uint64_t(s.raw_pointer) + s.raw_size > n || s.raw_pointer < headers_end)) {
      return std::unexpected("section data outside the file or inside the headers");
    }
    // The loader wants sections in ascending, non-overlapping address order;
    // relying on it keeps every RVA in at most one section.
    if (!img.sections_.empty()) {
      const Section& prev = img.sections_.back();
      if (uint64_t(prev.virtual_address) + prev.virtual_extent() > s.virtual_address) {
        return std::unexpected("sections overlap or are out of order");
      }
    }
    img.sections_.push_back(s);
  }
  return img;
}

uint64_t PeImage::section_table_end(size_t count) const {
  return section_table_offset_ + uint64_t(kSectionHeaderSize) * count;
}

DataDirectory PeImage::directory(int index) const {
  return size_t(index) < directories_.size() ? directories_[index] : DataDirectory{};
}

std::optional<std::span<const uint8_t>> PeImage::rva_bytes(uint32_t rva, uint32_t size) const {
  // A zero size succeeds even when the RVA maps nowhere.
  if (size == 0) return std::span<const uint8_t>{};
  auto rest = rva_to_section_end(rva);
  if (!rest || rest->size() < size) return std::nullopt;
  return rest->first(size);
}

std::optional<std::span<const uint8_t>> PeImage::rva_to_section_end(uint32_t rva) const {
  for (const Section& s : sections_) {
    if (s.raw_size == 0 || rva < s.virtual_address) continue;
    uint64_t within = uint64_t(rva) - s.virtual_address;
    // Example: a section at 0x1000 with 0x200 raw bytes and virtual size 0x800 maps 0x1100 to file
    // data. It does not map 0x1300, which lies past the raw data and has no file bytes.
    if (within >= s.virtual_extent() || within >= s.raw_size) continue;
    return std::span<const uint8_t>(file_).subspan(s.raw_pointer + within, s.raw_size - within);
  }
  return std::nullopt;
}

// The section that holds the resource directory and nothing else, so that
// its contents may be thrown away and rewritten.
std::optional<size_t> PeImage::reusable_resource_section() const {
  DataDirectory dir = directory(kDirResource);
  // An RVA of zero means there is no resource section to reuse.
  if (dir.rva == 0) return std::nullopt;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // Only a section that starts exactly at the resource directory qualifies.
    if (s.virtual_address != dir.rva || s.raw_size == 0) continue;
    uint64_t begin = s.virtual_address, end = begin + s.virtual_extent();
    for (size_t d = 0; d < directories_.size(); ++d) {
      // The security directory is skipped because its value is a file offset, not an RVA.
      if (int(d) == kDirResource || int(d) == kDirSecurity || directories_[d].rva == 0) continue;
      // A zero-size directory still counts as one byte, so one that points anywhere in the section
      // blocks reuse.
      uint64_t other = directories_[d].rva, other_end = other + std::max<uint32_t>(directories_[d].size, 1);
      if (other < end && begin < other_end) return std::nullopt;
    }
    return i;
  }
  return std::nullopt;
}

std::expected<std::vector<uint8_t>, std::string> PeImage::with_resource_section(
    uint32_t size, const std::function<std::vector<uint8_t>(uint32_t rva)>& build) const {
  // apply writes into the resource entry's slot, so the directory table must reach index 2.
  if (directories_.size() <= size_t(kDirResource)) return std::unexpected("the image has no resource directory entry");
  // Example: size 0x1234 with file alignment 0x200 gives 0x1400 raw bytes.
  const uint64_t raw_size = align_up(size, file_alignment_);
  std::vector<Section> sections = sections_;
  auto padded = [&](uint32_t rva, uint64_t to) {
    std::vector<uint8_t> bytes = build(rva);
    // build's output is cut or zero-padded to exactly the wanted length, so the layout never
    // depends on how much build returns.
    bytes.resize(to, 0);
    return bytes;
  };

  if (auto r = reusable_resource_section()) {
    Section& s = sections[*r];
    // next_va stays at the maximum when no section lies higher in memory. last_in_file stays true
    // when no other raw data comes later in the file.
    uint64_t next_va = std::numeric_limits<uint64_t>::max();
    bool last_in_file = true;
    for (const Section& o : sections_) {
      if (o.virtual_address > s.virtual_address) next_va = std::min<uint64_t>(next_va, o.virtual_address);
      if (o.raw_size != 0 && o.raw_pointer > s.raw_pointer) last_in_file = false;
    }
    // In place: the new data fits the old raw bytes and stays below the next section's address.
    // Only the data and virtual_size change, and the file keeps its length.
    if (size <= s.raw_size && uint64_t(s.virtual_address) + size <= next_va) {
      Splice splice{s.raw_pointer, s.raw_size, padded(s.virtual_address, s.raw_size)};
      s.virtual_size = size;
      return apply(splice, std::move(sections), s.virtual_address, size);
    }
    // Resizing is allowed only when the section is last in both memory and file, so no other
    // section moves. fits32 keeps the new end a valid 32-bit pointer.
    if (next_va == std::numeric_limits<uint64_t>::max() && last_in_file && fits32(s.raw_pointer + raw_size)) {
      Splice splice{s.raw_pointer, s.raw_size, padded(s.virtual_address, raw_size)};
      s.virtual_size = size;
      s.raw_size = uint32_t(raw_size);
      return apply(splice, std::move(sections), s.virtual_address, size);
    }
  }

  // Append a section: its header needs a free, zeroed slot after the table.
  const uint64_t table_end = section_table_end(sections.size() + 1);
  uint64_t first_raw = file_.size();
  // image_end starts from SizeOfImage, so the new section lies past everything the header already
  // claims.
  uint64_t image_end = std::max<uint64_t>(size_of_image_, size_of_headers_);
  uint64_t file_end = size_of_headers_;
  for (const Section& s : sections) {
    if (s.raw_size != 0) {
      first_raw = std::min<uint64_t>(first_raw, s.raw_pointer);
      file_end = std::max<uint64_t>(file_end, uint64_t(s.raw_pointer) + s.raw_size);
    }
    image_end = std::max<uint64_t>(image_end, s.virtual_address + s.virtual_extent());
  }
  const uint64_t slot = section_table_end(sections.size());
  // The file size is checked before any_of reads up to table_end. The slot must be all zero so
  // that no data sharing the header area is overwritten.
  if (table_end > size_of_headers_ || table_end > first_raw || table_end > file_.size() ||
      std::any_of(file_.begin() + slot, file_.begin() + table_end, [](uint8_t c) { return c != 0; })) {
    return std::unexpected("no room for another section header");
  }
  // The new data goes where the sections' raw data ends, clamped to the file length, ahead of
  // whatever followed the sections.
  file_end = std::min<uint64_t>(file_end, file_.size());
  // Example: sections ending at 0x5234 with section alignment 0x1000 put the new section at RVA
  // 0x6000.
  const uint64_t va = align_up(image_end, section_alignment_);
  const uint64_t pointer = align_up(file_end, file_alignment_);
  // The section count is a 16-bit header field, so one more section must still fit in it.
  if (!fits32(va + align_up(size, section_alignment_)) || !fits32(pointer + raw_size) || sections.size() >= 0xFFFF) {
    return std::unexpected("the image would grow too large");
  }

  uint32_t characteristics = kResourceCharacteristics;
  // A resource section that could not be reused lends its flags to the new one.
  if (auto r = reusable_resource_section()) characteristics = sections[*r].characteristics;
  for (Section& s : sections) {
    // Tools find resources by this name, so only the new section keeps it.
    if (s.has_name(".rsrc")) std::memcpy(s.name.data(), kOldResourceName, 8);
  }
  Section added;
  std::memcpy(added.name.data(), ".rsrc\0\0\0", 8);
  added.virtual_size = size;
  added.virtual_address = uint32_t(va);
  added.raw_size = uint32_t(raw_size);
  added.raw_pointer = uint32_t(pointer);
  added.characteristics = characteristics;
  sections.push_back(added);

  // The zeros fill from the old end of the data up to the aligned pointer. Anything after that
  // point, such as certificates, ends up after the new section.
  Splice splice{file_end, 0, std::vector<uint8_t>(pointer - file_end, 0)};
  std::vector<uint8_t> data = padded(uint32_t(va), raw_size);
  splice.inserted.insert(splice.inserted.end(), data.begin(), data.end());
  return apply(splice, std::move(sections), uint32_t(va), size);
}

std::vector<uint8_t> PeImage::apply(const Splice& splice, std::vector<Section> sections, uint32_t resource_rva,
                                    uint32_t resource_size) const {
  std::vector<uint8_t> out;
  out.reserve(file_.size() + splice.inserted.size());
  out.insert(out.end(), file_.begin(), file_.begin() + splice.at);
  out.insert(out.end(), splice.inserted.begin(), splice.inserted.end());
  out.insert(out.end(), file_.begin() + splice.at + splice.removed, file_.end());

  // Pointers of the sections that were there before move with the data.
  for (size_t i = 0; i < sections_.size(); ++i) {
    // Only the old sections are shifted, because an appended section already has its final
    // pointer. sections must therefore list the old ones first, in their old order.
    Section& s = sections[i];
    s.raw_pointer = splice.shift(s.raw_pointer);
    s.relocations_pointer = splice.shift(s.relocations_pointer);
    s.line_numbers_pointer = splice.shift(s.line_numbers_pointer);
  }
  put_le16(out, coff_offset_ + 2, uint16_t(sections.size()));
  put_le32(out, coff_offset_ + 8, splice.shift(le32(file_, coff_offset_ + 8)));  // COFF symbol table
  uint64_t old_raw = 0, new_raw = 0, image_end = size_of_headers_;
  // Every header is rewritten, which also fills the zeroed slot of an appended section.
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    size_t at = section_table_offset_ + kSectionHeaderSize * i;
    std::memcpy(&out[at], s.name.data(), 8);
    put_le32(out, at + 8, s.virtual_size);
    put_le32(out, at + 12, s.virtual_address);
    put_le32(out, at + 16, s.raw_size);
    put_le32(out, at + 20, s.raw_pointer);
    put_le32(out, at + 24, s.relocations_pointer);
    put_le32(out, at + 28, s.line_numbers_pointer);
    put_le16(out, at + 32, s.relocation_count);
    put_le16(out, at + 34, s.line_number_count);
    put_le32(out, at + 36, s.characteristics);
    new_raw += s.raw_size;
    image_end = std::max<uint64_t>(image_end, s.virtual_address + s.virtual_extent());
  }
  // The difference new_raw - old_raw is added to SizeOfInitializedData below.
  for (const Section& s : sections_) old_raw += s.raw_size;

  const size_t opt = optional_offset_;
  // 96 and 112 are where the directories start, four bytes past the count read in parse.
  const size_t dirs = opt + (pe32_plus_ ? 112 : 96);
  put_le32(out, dirs + 8 * kDirResource, resource_rva);
  put_le32(out, dirs + 8 * kDirResource + 4, resource_size);
  if (directories_.size() > size_t(kDirSecurity)) {
    // The certificate table is located by file offset, so it moves with the splice.
    put_le32(out, dirs + 8 * kDirSecurity, splice.shift(directories_[kDirSecurity].rva));
  }
  // Debug records may point at data past the sections by file offset.
  DataDirectory debug = directory(kDirDebug);
  auto records = debug.rva && debug.size ? rva_bytes(debug.rva, debug.size) : std::nullopt;
  // The records are found at their old file offset and mapped into the new file. Records that sat
  // inside the replaced range have no new place and are left alone.
  if (auto at = records ? splice.map(uint64_t(records->data() - file_.data())) : std::nullopt) {
    for (uint64_t e = 0; e + kDebugEntrySize <= records->size(); e += kDebugEntrySize) {
      // Offset 24 of each 28-byte record holds the file pointer to its data. It is read from the
      // new file and shifted like the other pointers.
      uint64_t field = *at + e + 24;
      if (field + 4 <= out.size()) put_le32(out, field, splice.shift(le32(out, field)));
    }
  }
  put_le32(out, opt + kOptInitializedData, uint32_t(le32(file_, opt + kOptInitializedData) + new_raw - old_raw));
  put_le32(out, opt + kOptSizeOfImage, uint32_t(align_up(image_end, section_alignment_)));
  // A zero checksum stays zero. Otherwise the field is cleared first, as pe_checksum requires, and
  // then filled.
  if (le32(file_, opt + kOptChecksum) != 0) {
    put_le32(out, opt + kOptChecksum, 0);
    put_le32(out, opt + kOptChecksum, pe_checksum(out));
  }
  return out;
}

uint32_t pe_checksum(std::span<const uint8_t> file) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    // An odd last byte counts as a word with a zero high byte.
    uint32_t word = file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // Example: bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204, and adding the length 3 gives 0x0207.
  return uint32_t(sum + file.size());
}

}  // namespace dizoda::pe
