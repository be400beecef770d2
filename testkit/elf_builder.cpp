/*
 * Assembles ELF images byte by byte for tests. The add_* helpers turn symbols, notes, relocations
 * and loaded data into Section records, plus a Segment for loaded data, and build() lays them all
 * out in one pass at the end. Indices returned by the helpers count from 1, because build() writes
 * the null section itself at index 0. Segment::section and the link fields use those indices
 * directly. Header values the test overrides are written exactly as given, never checked against
 * the layout.
 */
#include "testkit/elf_builder.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

namespace {

constexpr size_t kHeaderSize = 64, kProgramHeaderSize = 56, kSectionHeaderSize = 64;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
size_t align8(size_t v) { return (v + 7) & ~size_t{7}; }

}  // namespace

Bytes hex_bytes(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal text");
  Bytes out;
  for (size_t i = 0; i < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

size_t ElfBuilder::add_section(Section section) {
  sections_.push_back(std::move(section));
  // The vector's size after the push is the new section's index, since the null section takes 0.
  return sections_.size();
}

size_t ElfBuilder::add_dynsym(const std::vector<Symbol>& symbols, std::string_view name, uint32_t type) {
  ByteWriter strings, table;
  strings.u8(0);
  table.zeros(24);  // the null symbol
  for (const Symbol& s : symbols) {
    uint32_t name_offset = static_cast<uint32_t>(strings.size());
    strings.str(s.name).u8(0);
    // Each 24-byte entry holds the name offset, info 0x12, other 0, a section index fixed at 1,
    // then the value and the size.
    table.u32(name_offset).u8(0x12).u8(0).u16(1).u64(s.value).u64(s.size);  // global function
  }
  // The string table is added first, so its returned index can serve as the symbol table's link.
  size_t string_index = add_section({".dynstr", SHT_STRTAB, strings.take()});
  return add_section({std::string(name), type, table.take(), static_cast<uint32_t>(string_index), 24});
}

Bytes ElfBuilder::note_bytes(const std::vector<Note>& notes) {
  ByteWriter w;
  for (const Note& n : notes) {
    // namesz counts the terminating NUL, so "GNU" gives 4; the name and the descriptor are each
    // padded to 4 bytes.
    uint32_t namesz = n.name.empty() ? 0 : static_cast<uint32_t>(n.name.size() + 1);
    w.u32(namesz).u32(static_cast<uint32_t>(n.desc.size())).u32(n.type);
    if (namesz) w.str(n.name).u8(0).align(4);
    w.bytes(n.desc).align(4);
  }
  return w.take();
}

size_t ElfBuilder::add_notes(std::string_view name, const std::vector<Note>& notes) {
  return add_section({std::string(name), SHT_NOTE, note_bytes(notes)});
}

size_t ElfBuilder::add_build_id(std::string_view hex_id, std::string_view name) {
  return add_notes(name, {{"GNU", 3, hex_bytes(hex_id)}});
}

Bytes ElfBuilder::relocation_bytes(bool rela, const std::vector<Reloc>& relocs) {
  ByteWriter w;
  for (const Reloc& r : relocs) {
    // r_info puts the symbol index in the high 32 bits and the relocation type in the low 32.
    w.u64(r.offset).u64((uint64_t{r.symbol} << 32) | r.kind);
    if (rela) w.i64(r.addend);
  }
  return w.take();
}

size_t ElfBuilder::add_relocations(std::string_view name, bool rela, uint32_t symbol_table,
                                   const std::vector<Reloc>& relocs) {
  // The entry size is 24 for RELA (offset, info, addend) and 16 for REL.
  return add_section({std::string(name), rela ? SHT_RELA : SHT_REL, relocation_bytes(rela, relocs), symbol_table,
                      rela ? 24u : 16u});
}

size_t ElfBuilder::add_loaded(std::string_view name, uint64_t vaddr, Bytes data, uint64_t memsz) {
  uint64_t filesz = data.size();
  Section section(std::string(name), SHT_PROGBITS, std::move(data));
  section.addr = vaddr;
  size_t index = add_section(std::move(section));
  // Memory size is at least the file size, so a memsz of 0 means the data's own size.
  add_segment({vaddr, index, 0, filesz, std::max(memsz, filesz)});
  return index;
}

Bytes ElfBuilder::build() const {
  std::vector<Section> all = sections_;
  // The name table is appended to a copy, so sections_ stays unchanged and build() can run
  // repeatedly.
  if (add_name_table) all.push_back({".shstrtab", SHT_STRTAB});

  // Section names, then the layout: header, program headers, section data, section headers.
  ByteWriter names;
  names.u8(0);
  std::vector<uint32_t> name_offsets;
  for (const Section& s : all) {
    name_offsets.push_back(static_cast<uint32_t>(names.size()));
    names.str(s.name).u8(0);
  }
  // The name table was pushed before names were collected, so ".shstrtab" lists its own name too.
  if (add_name_table) all.back().data = names.take();

  // Section data begins after the header and program headers, each section at the next 8-byte
  // boundary plus its skew: with one segment pos starts at 120, and a skew of 3 puts the first
  // section at 123.
  size_t pos = kHeaderSize + kProgramHeaderSize * segments_.size();
  std::vector<size_t> data_offsets;
  for (const Section& s : all) {
    pos = align8(pos) + s.skew;
    data_offsets.push_back(pos);
    pos += s.data.size();
  }
  size_t section_headers = align8(pos);

  ByteWriter w;
  w.u8(0x7F).str("ELF").u8(ident_class).u8(ident_data).u8(1).zeros(9);
  w.u16(3).u16(machine).u32(1).u64(0);  // ET_DYN, EV_CURRENT, no entry
  // phoff falls back to 0 when there are no segments.
  w.u64(phoff.value_or(segments_.empty() ? 0 : kHeaderSize)).u64(shoff.value_or(section_headers));
  w.u32(0).u16(kHeaderSize);
  w.u16(phentsize.value_or(kProgramHeaderSize)).u16(phnum.value_or(static_cast<uint16_t>(segments_.size())));
  // shnum also counts the null section, and the default shstrndx equals all.size(), the last
  // entry, which is the name table.
  w.u16(shentsize.value_or(kSectionHeaderSize)).u16(shnum.value_or(static_cast<uint16_t>(all.size() + 1)));
  w.u16(shstrndx.value_or(add_name_table ? static_cast<uint16_t>(all.size()) : 0));

  for (const Segment& seg : segments_) {
    // Segment section indices are 1-based, hence the -1; at() throws for an index past the
    // sections.
    uint64_t offset = seg.offset + (seg.section ? data_offsets.at(*seg.section - 1) : 0);
    // Each segment is written read-only (flags 4), with the same physical and virtual address and
    // an alignment of 0x1000.
    w.u32(seg.type).u32(4).u64(offset).u64(seg.vaddr).u64(seg.vaddr).u64(seg.filesz).u64(seg.memsz).u64(0x1000);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    // Pads with zeros up to the offset the layout loop planned for each section.
    w.zeros(data_offsets[i] - w.size());
    w.bytes(all[i].data);
  }
  w.zeros(section_headers - w.size());
  w.zeros(kSectionHeaderSize);  // the null section
  for (size_t i = 0; i < all.size(); ++i) {
    const Section& s = all[i];
    // Every section gets flags 2 (allocated) and alignment 8.
    w.u32(s.name_override.value_or(name_offsets[i])).u32(s.type).u64(2).u64(s.addr);
    w.u64(s.offset_override.value_or(data_offsets[i])).u64(s.size_override.value_or(s.data.size()));
    w.u32(s.link).u32(0).u64(8).u64(s.entsize);
  }
  return w.take();
}

}  // namespace testkit
