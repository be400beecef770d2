// Builds small 64-bit little-endian ELF files, well-formed or deliberately
// not, for the game library reader's tests: sections with any header values,
// .dynsym with its string table, notes, REL and RELA sections, and program
// headers with file and memory sizes. Real libraries come from the cross
// compiler (testkit/fixtures/gamelib); this covers what no linker writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

class ElfBuilder {
 public:
  static constexpr uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_RELA = 4, SHT_NOTE = 7,
                            SHT_REL = 9, SHT_DYNSYM = 11;
  static constexpr uint32_t PT_LOAD = 1, PT_NOTE = 4;
  static constexpr uint32_t R_AARCH64_ABS64 = 257, R_AARCH64_GLOB_DAT = 1025, R_AARCH64_JUMP_SLOT = 1026,
                            R_AARCH64_RELATIVE = 1027;

  struct Section {
    Section(std::string name, uint32_t type = SHT_PROGBITS, Bytes data = {}, uint32_t link = 0,
            uint64_t entsize = 0)
        : name(std::move(name)), type(type), data(std::move(data)), link(link), entsize(entsize) {}
    std::string name;
    uint32_t type = SHT_PROGBITS;
    Bytes data;
    uint32_t link = 0;
    uint64_t entsize = 0;
    uint64_t addr = 0;
    // Bytes put between the 8-byte boundary where the data would start and
    // the data itself: a section that starts off alignment.
    uint64_t skew = 0;
    // Header values written instead of the real ones, for malformed files.
    std::optional<uint64_t> offset_override;
    std::optional<uint64_t> size_override;
    std::optional<uint32_t> name_override;
  };

  struct Segment {
    // p_offset is the file offset of `section`'s data plus `offset` when a
    // section is given, else `offset` itself.
    Segment(uint64_t vaddr, std::optional<size_t> section, uint64_t offset, uint64_t filesz, uint64_t memsz,
            uint32_t type = PT_LOAD)
        : type(type), vaddr(vaddr), section(section), offset(offset), filesz(filesz), memsz(memsz) {}
    uint32_t type = PT_LOAD;
    uint64_t vaddr = 0;
    std::optional<size_t> section;
    uint64_t offset = 0;
    uint64_t filesz = 0;
    uint64_t memsz = 0;
  };

  struct Symbol {
    std::string name;
    uint64_t value = 0;
    uint64_t size = 0;
  };

  struct Reloc {
    uint64_t offset = 0;
    uint32_t symbol = 0;
    uint32_t kind = 0;
    int64_t addend = 0;  // not written for REL
  };

  struct Note {
    std::string name;  // written with its NUL; empty: namesz 0
    uint32_t type = 0;
    Bytes desc;
  };

  // Identification and header values; the defaults describe an arm64 shared object.
  uint8_t ident_class = 2;
  uint8_t ident_data = 1;
  uint16_t machine = 183;
  std::optional<uint16_t> shstrndx;  // default: the name table the builder adds last
  std::optional<uint64_t> phoff, shoff;
  std::optional<uint16_t> phentsize, phnum, shentsize, shnum;
  bool add_name_table = true;  // append ".shstrtab" with every section's name

  // Adds a section; returns its index in the section table (0 is the null section).
  size_t add_section(Section section);
  Section& section(size_t index) { return sections_.at(index - 1); }
  void add_segment(Segment segment) { segments_.push_back(segment); }

  // ".dynstr" and ".dynsym" (the null symbol first, then these); returns the
  // index of the symbol table.
  size_t add_dynsym(const std::vector<Symbol>& symbols, std::string_view name = ".dynsym",
                    uint32_t type = SHT_DYNSYM);
  size_t add_notes(std::string_view name, const std::vector<Note>& notes);
  // A GNU build-id note section whose descriptor is the given hexadecimal id.
  size_t add_build_id(std::string_view hex_id, std::string_view name = ".note.gnu.build-id");
  size_t add_relocations(std::string_view name, bool rela, uint32_t symbol_table, const std::vector<Reloc>& relocs);
  // Bytes loaded at a virtual address: a section and a PT_LOAD segment that
  // covers it, with a memory size of at least the data's size.
  size_t add_loaded(std::string_view name, uint64_t vaddr, Bytes data, uint64_t memsz = 0);

  Bytes build() const;

  static Bytes note_bytes(const std::vector<Note>& notes);
  static Bytes relocation_bytes(bool rela, const std::vector<Reloc>& relocs);

 private:
  std::vector<Section> sections_;  // without the null section
  std::vector<Segment> segments_;
};

// Bytes of a hexadecimal text ("a4c4..." -> {0xa4, 0xc4, ...}).
Bytes hex_bytes(std::string_view hex);

}  // namespace testkit
