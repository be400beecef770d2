// What the game library fixture holds for the copying table writers
// (testkit/fixtures/gamelib/tables_b_data.S), and patched copies of it that
// make each refusal happen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "arm64/game_elf.h"
#include "gamelib_fixture.h"

namespace tables_b {

using Bytes = std::vector<uint8_t>;

// The byte the fixture holds at every address of a block that is copied unchanged.
inline uint8_t pattern(uint64_t a) { return static_cast<uint8_t>(a + 3 * (a >> 8) + 7 * (a >> 16)); }

inline Bytes pattern_block(uint64_t address, uint64_t length) {
  Bytes out;
  for (uint64_t i = 0; i < length; ++i) out.push_back(pattern(address + i));
  return out;
}

inline const dizoda::GameElf& fixture_elf() { return gamelib_elf(); }

inline uint64_t symbol_value(std::string_view name) { return fixture_elf().symbols.at(name).value; }

// A copy of the fixture's bytes to patch; positions are found in the unpatched fixture.
class LibraryCopy {
 public:
  LibraryCopy() : bytes_(gamelib_bytes()) {}

  // `width` little-endian bytes of `value` at a virtual address.
  LibraryCopy& put(uint64_t address, uint64_t value, size_t width) {
    auto view = dizoda::read_virtual(fixture_elf(), address, width);
    if (!view) throw std::runtime_error(view.error());
    write(static_cast<size_t>(view->data() - gamelib_bytes().data()), value, width);
    return *this;
  }

  LibraryCopy& symbol_size(std::string_view name, uint64_t size) {
    write(dynsym_entry(name) + 16, size, 8);
    return *this;
  }
  LibraryCopy& symbol_value(std::string_view name, uint64_t value) {
    write(dynsym_entry(name) + 8, value, 8);
    return *this;
  }
  // The entry keeps its data but loses its name.
  LibraryCopy& hide_symbol(std::string_view name) {
    write(dynsym_entry(name), 0, 4);
    return *this;
  }

  // The file-backed part of the load segment that holds `address - 1` ends at `address`.
  LibraryCopy& end_file_backing_at(uint64_t address) {
    const auto& segments = fixture_elf().segments;
    for (size_t i = 0; i < segments.size(); ++i) {
      const auto& s = segments[i];
      if (s.p_type != dizoda::elf::PT_LOAD || address <= s.p_vaddr || address > s.p_vaddr + s.p_filesz) continue;
      const size_t header = static_cast<size_t>(read(32, 8) + i * read(54, 2));
      write(header + 32, address - s.p_vaddr, 8);
      return *this;
    }
    throw std::runtime_error("no load segment holds that address");
  }

  // Every 8-byte slot that a relocation covers set to zero in the file.
  LibraryCopy& clear_relocated_slots() {
    for (const auto& [address, value] : fixture_elf().reloc_values) put(address, 0, 8);
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  uint64_t read(size_t at, size_t width) const {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(bytes_.at(at + i)) << (8 * i);
    return v;
  }
  void write(size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  }
  // File offset of the .dynsym entry of a name.
  size_t dynsym_entry(std::string_view name) const {
    const auto& elf = fixture_elf();
    for (const auto& section : elf.sections) {
      if (section.name != ".dynsym") continue;
      const auto& strings = elf.sections.at(section.sh_link);
      for (uint64_t at = section.sh_offset; at + 24 <= section.sh_offset + section.sh_size; at += 24) {
        auto entry_name = dizoda::read_c_string(elf.data, strings.sh_offset + read(at, 4));
        if (entry_name == name) return static_cast<size_t>(at);
      }
    }
    throw std::runtime_error("no such dynamic symbol");
  }

  Bytes bytes_;
};

}  // namespace tables_b
