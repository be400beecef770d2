// A PE (Windows) executable held in memory: its headers and section table
// read with every field bounds-checked, RVA lookups, and a new layout of the
// file with its resource directory replaced. Used by the resource updater;
// nothing here touches the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizoda::pe {

inline constexpr int kDirSecurity = 4;  // holds a file offset, not an RVA
inline constexpr int kDirResource = 2;
inline constexpr int kDirDebug = 6;

struct Section {
  std::array<char, 8> name{};
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_pointer = 0;
  uint32_t relocations_pointer = 0;
  uint32_t line_numbers_pointer = 0;
  uint16_t relocation_count = 0;
  uint16_t line_number_count = 0;
  uint32_t characteristics = 0;

  // Bytes the section takes in the address space (before alignment).
  uint64_t virtual_extent() const { return virtual_size ? virtual_size : raw_size; }
  bool has_name(std::string_view text) const;
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

class PeImage {
 public:
  // Fails with a short reason when the bytes are not a PE image this code
  // can rewrite (DOS stub, signature, optional header, section table and
  // every section's raw data inside the file).
  static std::expected<PeImage, std::string> parse(std::vector<uint8_t> file);

  const std::vector<uint8_t>& bytes() const { return file_; }
  const std::vector<Section>& sections() const { return sections_; }
  // Zero when the image has no such directory.
  DataDirectory directory(int index) const;

  // The file bytes of [rva, rva + size) when they lie wholly in one
  // section's raw data.
  std::optional<std::span<const uint8_t>> rva_bytes(uint32_t rva, uint32_t size) const;
  // From rva to the end of the raw data of the section that holds it.
  std::optional<std::span<const uint8_t>> rva_to_section_end(uint32_t rva) const;

  // The whole file laid out anew with a resource section of `size` bytes
  // made by build(rva of the section). The old resource section is reused
  // when the new one fits in it or when it is the last section; otherwise a
  // new ".rsrc" section is appended and the old one is renamed. Data after
  // the sections (symbol table, certificates) moves along with the pointers
  // to it, and a non-zero checksum is recomputed.
  std::expected<std::vector<uint8_t>, std::string> with_resource_section(
      uint32_t size, const std::function<std::vector<uint8_t>(uint32_t rva)>& build) const;

 private:
  struct Splice;
  std::optional<size_t> reusable_resource_section() const;
  std::vector<uint8_t> apply(const Splice& splice, std::vector<Section> sections, uint32_t resource_rva,
                             uint32_t resource_size) const;
  uint64_t section_table_end(size_t count) const;

  std::vector<uint8_t> file_;
  size_t coff_offset_ = 0;      // the 20-byte file header after "PE\0\0"
  size_t optional_offset_ = 0;  // the optional header
  size_t section_table_offset_ = 0;
  bool pe32_plus_ = false;
  uint32_t section_alignment_ = 0;
  uint32_t file_alignment_ = 0;
  uint32_t size_of_headers_ = 0;
  uint32_t size_of_image_ = 0;
  std::vector<DataDirectory> directories_;
  std::vector<Section> sections_;
};

// The image checksum of the optional header: the 16-bit folded sum of the
// file's little-endian words plus the file length. The checksum field itself
// must be zero in `file`.
uint32_t pe_checksum(std::span<const uint8_t> file);

}  // namespace dizoda::pe
