/*
 * Parses a 64-bit little-endian ELF in place and fills a GameElf from it. The header leads to the
 * program and section header tables, section names come from the section-name string table, and
 * .dynsym feeds the name and address maps. load_game_elf then requires exactly one matching GNU
 * build-id note before it indexes relocations, so a refused build never reaches relocation reading
 * or the disassembler. Every offset the file declares is checked against the byte span with
 * overflow-free arithmetic before it is read, and such failures become the shared invalid-ELF
 * text.
 */
#include "arm64/game_elf.h"
#include "base/le.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace dizoda {

namespace {

// Bytes each entry must have in the file: symbol and RELA entries are 24 bytes and REL entries 16.
// For program and section headers only the prefix up to the last field read is required (p_filesz
// ends at 40, sh_entsize at 64), so a larger declared entry size still parses.
constexpr uint64_t kSymbolSize = 24;
constexpr uint64_t kRelaSize = 24;
constexpr uint64_t kRelSize = 16;
constexpr uint64_t kProgramHeaderUsed = 40;
constexpr uint64_t kSectionHeaderUsed = 64;
constexpr uint64_t kHeaderSize = 64;

std::string invalid() { return std::string(INVALID_ELF_TEXT); }

// Whether [offset, offset + length) lies in the bytes, without overflow.
bool in_bytes(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  // Comparing length with the room left, instead of computing offset + length, cannot wrap; with
  // 100 bytes, offset 96 and length 8 fail because 8 > 4.
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

std::optional<uint64_t> checked_add(uint64_t a, uint64_t b) {
  uint64_t r;
  // A wrapped sum yields nothing, so a huge declared offset cannot turn into a small in-range
  // position.
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  // The same as checked_add, for index times stride.
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}


// Offset of entry i of a table of fixed-size entries, when `need` bytes of it lie in the file.
std::optional<uint64_t> entry_offset(std::span<const uint8_t> data, uint64_t base, uint64_t index,
                                     uint64_t stride, uint64_t need) {
  // Example: base 0x40, index 3, stride 56 and need 40 give 0x40 + 168 = 0xe8, accepted only if
  // bytes 0xe8..0x110 exist.
  auto step = checked_mul(index, stride);
  if (!step) return std::nullopt;
  auto at = checked_add(base, *step);
  if (!at || !in_bytes(data, *at, need)) return std::nullopt;
  return at;
}

// Calls `read(offset)` for every entry of a table section, each of which
// needs `record` bytes in the file; false when one does not fit or `read`
// fails. Entries closer together than their own size would overlap: no
// linker writes that, and it would let a small file declare far more entries
// than it holds, so such a table is refused.
template <typename Read>
bool each_entry(std::span<const uint8_t> data, const ElfSection& table, uint64_t record, Read read) {
  // A zero sh_entsize falls back to the record size. The count is sh_size / stride, so a trailing
  // partial entry is ignored: sh_size 50 with stride 24 gives 2 entries.
  const uint64_t stride = table.sh_entsize == 0 ? record : table.sh_entsize;
  if (stride < record) return false;
  for (uint64_t i = 0; i < table.sh_size / stride; ++i) {
    auto at = entry_offset(data, table.sh_offset, i, stride, record);
    if (!at || !read(*at)) return false;
  }
  return true;
}

struct Header {
  uint16_t machine;
  uint64_t phoff, shoff;
  uint16_t phentsize, phnum, shentsize, shnum, shstrndx;
};

// ELF64 file header fields: e_machine at 18, e_phoff at 32, e_shoff at 40, then the five 16-bit
// sizes and counts from 54 to 62. The caller has checked for kHeaderSize bytes, so every read is
// in range.
Header read_header(std::span<const uint8_t> b) {
  return Header{le16(b, 18), le64(b, 32), le64(b, 40), le16(b, 54),
                le16(b, 56), le16(b, 58), le16(b, 60), le16(b, 62)};
}

std::expected<std::vector<ElfSegment>, std::string> read_segments(std::span<const uint8_t> b, const Header& h) {
  std::vector<ElfSegment> segments;
  segments.reserve(h.phnum);
  for (uint64_t i = 0; i < h.phnum; ++i) {
    auto at = entry_offset(b, h.phoff, i, h.phentsize, kProgramHeaderUsed);
    if (!at) return std::unexpected(invalid());
    // p_type, p_offset, p_vaddr and p_filesz sit at 0, 8, 16 and 32 in the entry, and phentsize is
    // the stride. A phnum of 0 gives an empty list.
    segments.push_back({le32(b, *at), le64(b, *at + 8), le64(b, *at + 16), le64(b, *at + 32)});
  }
  return segments;
}

std::expected<std::vector<ElfSection>, std::string> read_sections(std::span<const uint8_t> b, const Header& h) {
  std::vector<ElfSection> sections;
  std::vector<uint32_t> name_offsets;
  sections.reserve(h.shnum);
  for (uint64_t i = 0; i < h.shnum; ++i) {
    auto at = entry_offset(b, h.shoff, i, h.shentsize, kSectionHeaderUsed);
    if (!at) return std::unexpected(invalid());
    // Names stay offsets until every header is read, because the name table's section may come
    // after the sections that refer to it.
    name_offsets.push_back(le32(b, *at));
    // ELF64 section header fields: type at 4, offset at 24, size at 32, link at 40, entsize at 56.
    sections.push_back({{}, le32(b, *at + 4), le32(b, *at + 40), le64(b, *at + 24), le64(b, *at + 32),
                        le64(b, *at + 56)});
  }
  // When shstrndx names no read section (for example with 0 sections), every name stays empty, and
  // name lookups such as .dynsym then fail.
  if (h.shstrndx < h.shnum) {
    uint64_t strings = sections[h.shstrndx].sh_offset;
    for (size_t i = 0; i < sections.size(); ++i) {
      // Each name runs to its first NUL or to the end of the file, not to the end of the string
      // table.
      auto at = checked_add(strings, name_offsets[i]);
      auto name = at ? read_c_string(b, *at) : std::nullopt;
      if (!name) return std::unexpected(invalid());
      sections[i].name = *name;
    }
  }
  return sections;
}

// Returns the first section with exactly that name, so later duplicates are never seen; nullptr
// when there is none.
const ElfSection* find_section(const std::vector<ElfSection>& sections, std::string_view name) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const ElfSection& s) { return s.name == name; });
  return it == sections.end() ? nullptr : &*it;
}

// Fills `symbols` and `symbol_names` from .dynsym: the last entry of a name
// gives its value; of several names at one address, the one first seen last wins.
void index_symbols(GameElf& elf, const std::vector<ElfSymbol>& dynsym) {
  std::vector<std::string_view> first_seen;
  for (const ElfSymbol& s : dynsym) {
    auto [it, inserted] = elf.symbols.insert_or_assign(s.name, SymbolInfo{s.value, s.size});
    if (inserted) first_seen.push_back(s.name);
  }
  // Example: entries A@0x10, B@0x10, A@0x20 leave symbols A→0x20, B→0x10 and symbol_names 0x20→A,
  // 0x10→B. A value of 0 is never mapped.
  for (std::string_view name : first_seen) {
    uint64_t value = elf.symbols.at(name).value;
    if (value != 0) elf.symbol_names[value] = name;
  }
}

// Two lowercase hex digits per byte, in order: bytes 0x0a 0xff give "0aff".
std::string hex_byte_text(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

std::expected<void, std::string> check_build_id(const GameElf& elf) {
  const ElfSection* section = find_section(elf.sections, ".note.gnu.build-id");
  // A library without the note section gets the unsupported-build text, not the invalid-ELF one.
  if (!section) return std::unexpected(std::string(UNSUPPORTED_BUILD_TEXT));
  auto notes = read_notes(elf.data, section->sh_offset, section->sh_size);
  if (!notes) return std::unexpected(invalid());
  std::vector<std::string> ids;
  for (const ElfNote& note : *notes) {
    // Notes of other types are skipped. A build-id note not named GNU, or with an empty
    // descriptor, adds an empty id that cannot match. Two build-id notes fail the check even when
    // both match.
    if (note.n_type != elf::NT_GNU_BUILD_ID) continue;
    bool gnu = note.name == std::optional<std::string_view>("GNU") && !note.desc.empty();
    ids.push_back(gnu ? hex_byte_text(note.desc) : std::string());
  }
  if (ids.size() != 1 || ids.front() != SUPPORTED_BUILD_ID) return std::unexpected(std::string(UNSUPPORTED_BUILD_TEXT));
  return {};
}

std::expected<void, std::string> index_relocations(GameElf& elf) {
  // A table linked from several relocation sections is read once.
  std::unordered_map<uint32_t, std::vector<ElfSymbol>> symbol_lists;
  // Sections are walked in file order, so when two relocation sections write the same address, the
  // later entry wins.
  for (const ElfSection& section : elf.sections) {
    if (section.sh_type != elf::SHT_REL && section.sh_type != elf::SHT_RELA) continue;
    const std::vector<ElfSymbol>* symbols = nullptr;
    // A link that is out of range, or that names a section that is not a symbol table, gives no
    // symbol list; that section's symbol-based entries are then skipped rather than refused.
    if (section.sh_link < elf.sections.size()) {
      const ElfSection& linked = elf.sections[section.sh_link];
      if (linked.sh_type == elf::SHT_SYMTAB || linked.sh_type == elf::SHT_DYNSYM) {
        auto cached = symbol_lists.find(section.sh_link);
        if (cached == symbol_lists.end()) {
          auto read = read_symbols(elf.data, elf.sections, linked);
          if (!read) return std::unexpected(invalid());
          cached = symbol_lists.emplace(section.sh_link, std::move(*read)).first;
        }
        symbols = &cached->second;
      }
    }
    auto relocs = read_relocations(elf.data, section);
    if (!relocs) return std::unexpected(invalid());
    for (const ElfReloc& r : *relocs) {
      if (r.symbol != 0) {
        if (!symbols) continue;
        // An index past the end of a real linked table, by contrast, makes the file invalid.
        if (r.symbol >= symbols->size()) return std::unexpected(invalid());
        const ElfSymbol& s = (*symbols)[r.symbol];
        elf.reloc_symbols[r.offset] = s.name;
        // The value is addend plus symbol value with unsigned wraparound. REL entries have addend
        // 0, so they store the symbol value alone.
        elf.reloc_values[r.offset] = static_cast<uint64_t>(r.addend) + s.value;
      } else if (r.kind == elf::R_AARCH64_RELATIVE) {
        // A symbol-less RELATIVE entry stores only its addend; other symbol-less kinds record
        // nothing.
        elf.reloc_values[r.offset] = static_cast<uint64_t>(r.addend);
      }
    }
  }
  return {};
}

}  // namespace

std::expected<Disassembler, std::string> Disassembler::open_arm64() {
  csh handle = 0;
  cs_err err = cs_open(CS_ARCH_ARM64, CS_MODE_ARM, &handle);
  if (err != CS_ERR_OK) return std::unexpected(fmt::format("Could not start the disassembler: {}", cs_strerror(err)));
  // Wrapping the handle before setting the detail option makes the destructor close it if that
  // option fails.
  Disassembler d(handle);
  err = cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  if (err != CS_ERR_OK) return std::unexpected(fmt::format("Could not start the disassembler: {}", cs_strerror(err)));
  return d;
}

Disassembler::~Disassembler() {
  // Handle 0 marks an object that owns nothing: default-constructed or moved from.
  if (handle_ != 0) cs_close(&handle_);
}

Disassembler::Disassembler(Disassembler&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

Disassembler& Disassembler::operator=(Disassembler&& other) noexcept {
  if (this != &other) {
    // A self-move does nothing; otherwise the old handle is closed before the other's is taken.
    if (handle_ != 0) cs_close(&handle_);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

std::string Disassembler::last_error() const { return cs_strerror(cs_errno(handle_)); }

std::optional<std::string_view> read_c_string(std::span<const uint8_t> bytes, uint64_t offset) {
  // An offset equal to the size is allowed and gives an empty view.
  if (offset > bytes.size()) return std::nullopt;
  auto rest = bytes.subspan(offset);
  auto* nul = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
  // Without a NUL, the string runs to the end of the bytes.
  size_t length = nul ? static_cast<size_t>(nul - rest.data()) : rest.size();
  return std::string_view(reinterpret_cast<const char*>(rest.data()), length);
}

std::expected<std::vector<ElfSymbol>, std::string> read_symbols(std::span<const uint8_t> data,
                                                                std::span<const ElfSection> sections,
                                                                const ElfSection& symbol_section) {
  if (symbol_section.sh_link >= sections.size()) return std::unexpected(invalid());
  // The symbol table's sh_link picks its string table, and each name offset (the entry's first 4
  // bytes) is added to that section's file offset.
  const uint64_t strings = sections[symbol_section.sh_link].sh_offset;
  std::vector<ElfSymbol> symbols;
  bool ok = each_entry(data, symbol_section, kSymbolSize, [&](uint64_t at) {
    auto name_at = checked_add(strings, le32(data, at));
    auto name = name_at ? read_c_string(data, *name_at) : std::nullopt;
    // st_value is at 8 and st_size at 16. One unreadable name fails the whole table.
    if (name) symbols.push_back({*name, le64(data, at + 8), le64(data, at + 16)});
    return name.has_value();
  });
  if (!ok) return std::unexpected(invalid());
  return symbols;
}

std::expected<std::vector<ElfReloc>, std::string> read_relocations(std::span<const uint8_t> data,
                                                                   const ElfSection& section) {
  const bool rela = section.sh_type == elf::SHT_RELA;
  std::vector<ElfReloc> relocs;
  bool ok = each_entry(data, section, rela ? kRelaSize : kRelSize, [&](uint64_t at) {
    // r_info's high 32 bits are the symbol index and its low 32 the type: r_info
    // 0x0000000500000101 gives symbol 5 and kind 0x101.
    uint64_t info = le64(data, at + 8);
    relocs.push_back({le64(data, at), static_cast<uint32_t>(info >> 32), static_cast<uint32_t>(info),
                      rela ? static_cast<int64_t>(le64(data, at + 16)) : 0});
    return true;
  });
  if (!ok) return std::unexpected(invalid());
  return relocs;
}

std::expected<std::vector<ElfNote>, std::string> read_notes(std::span<const uint8_t> data, uint64_t offset,
                                                            uint64_t size) {
  // Positions are kept in 128 bits so that no header value can wrap them.
  using U128 = unsigned __int128;
  // In 128 bits, offset + size cannot wrap.
  const U128 end = U128{offset} + size;
  auto round4 = [](U128 v) { return (v + 3) & ~U128{3}; };
  auto fits = [&](U128 at, U128 length) { return at + length <= data.size(); };
  std::vector<ElfNote> notes;
  // Each note is a 12-byte header (name size, descriptor size, type), then the name area rounded
  // up to 4 bytes, then the descriptor.
  for (U128 pos = offset; pos + 12 < end;) {
    if (!fits(pos, 12)) return std::unexpected(invalid());
    uint64_t p = static_cast<uint64_t>(pos);
    uint32_t namesz = le32(data, p), descsz = le32(data, p + 4);
    ElfNote note;
    note.n_type = le32(data, p + 8);
    pos += 12;
    if (namesz > 0) {
      // namesz 4 takes 4 bytes of the area; namesz 5 takes 8.
      U128 area = round4(namesz);
      if (!fits(pos, area)) return std::unexpected(invalid());
      // The name is cut at its first NUL inside the padded area, so "GNU" followed by NUL reads as
      // "GNU".
      note.name = read_c_string(data.subspan(static_cast<size_t>(pos), static_cast<size_t>(area)), 0);
      pos += area;
    }
    if (!fits(pos, descsz)) return std::unexpected(invalid());
    note.desc = data.subspan(static_cast<size_t>(pos), descsz);
    // The padding rounds the descriptor's size, not the file offset: a note
    // section may start off a 4-byte boundary.
    pos += round4(descsz);
    notes.push_back(note);
  }
  return notes;
}

std::expected<std::span<const uint8_t>, std::string> read_virtual(const GameElf& elf, uint64_t address,
                                                                  uint64_t length) {
  auto fail = [&] { return std::unexpected(fmt::format("Address 0x{:x} is not file-backed.", address)); };
  for (const ElfSegment& seg : elf.segments) {
    // Segments are tried in program header order, skipping those that are not PT_LOAD or that
    // start above the address.
    if (seg.p_type != elf::PT_LOAD || seg.p_vaddr > address) continue;
    uint64_t delta = address - seg.p_vaddr;
    // Only the file-backed part counts. With p_vaddr 0x1000 and p_filesz 0x100, address 0x10f8
    // with length 8 fits (delta 0xf8, 8 ≤ 8). Length 16 does not, so the next segment is tried.
    if (delta > seg.p_filesz || length > seg.p_filesz - delta) continue;
    auto start = checked_add(seg.p_offset, delta);
    // A segment that covers the range but whose file offset lies outside the bytes fails at once;
    // later segments are not tried.
    if (!start || !in_bytes(elf.data, *start, length)) return fail();
    return elf.data.subspan(static_cast<size_t>(*start), static_cast<size_t>(length));
  }
  return fail();
}

std::optional<std::string_view> lookup_address(const AddressNames& map, uint64_t address) {
  auto it = map.find(address);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::expected<GameElf, std::string> load_game_elf(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
  // The size limit is checked before any parsing, and the 16-byte minimum covers the
  // identification bytes read below.
  if (bytes.size() < 16 || bytes.size() > MAX_GAME_LIBRARY_SIZE || !std::equal(kMagic, kMagic + 4, bytes.begin()))
    return std::unexpected(invalid());

  GameElf elf;
  elf.data = bytes;
  elf.little_endian = bytes[5] == 1;
  // In the ELF identification, class 2 means 64-bit and data 1 means little-endian. Any other
  // layout skips parsing and leaves machine 0, so the check below refuses it with the architecture
  // message.
  if (bytes[4] == 2 && bytes[5] == 1) {
    if (bytes.size() < kHeaderSize) return std::unexpected(invalid());
    Header header = read_header(bytes);
    elf.machine = header.machine;
    auto segments = read_segments(bytes, header);
    if (!segments) return std::unexpected(segments.error());
    elf.segments = std::move(*segments);
    auto sections = read_sections(bytes, header);
    if (!sections) return std::unexpected(sections.error());
    elf.sections = std::move(*sections);
  }
  if (elf.machine != elf::EM_AARCH64 || !elf.little_endian)
    return std::unexpected(std::string("Expected a little-endian ARM64 libGame.so."));

  const ElfSection* dynsym = find_section(elf.sections, ".dynsym");
  if (!dynsym) return std::unexpected(std::string("The game binary has no exported symbol table."));
  auto symbols = read_symbols(bytes, elf.sections, *dynsym);
  if (!symbols) return std::unexpected(invalid());
  index_symbols(elf, *symbols);

  // The build-id gate runs before relocations are indexed, and a disassembler is opened only for a
  // library that passed every check.
  if (auto gate = check_build_id(elf); !gate) return std::unexpected(gate.error());
  if (auto relocs = index_relocations(elf); !relocs) return std::unexpected(relocs.error());

  auto disassembler = Disassembler::open_arm64();
  if (!disassembler) return std::unexpected(disassembler.error());
  elf.disassembler = std::move(*disassembler);
  return elf;
}

}  // namespace dizoda
