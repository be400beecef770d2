// Read-only view of the game's arm64 library (libGame.so): its segments,
// sections, dynamic symbols and relocations, and the build-id gate that
// decides whether the fixed addresses of the table extraction hold for it.
//
// The library is parsed in place: every name and every view below points into
// the caller's bytes, which must outlive the GameElf.
#pragma once

#include <capstone/capstone.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dizoda {

// The ELF standard's names for the values used here (<elf.h> defines them as
// macros, so it must not be included next to this header).
namespace elf {
inline constexpr uint16_t EM_AARCH64 = 183;
inline constexpr uint32_t PT_LOAD = 1;
inline constexpr uint32_t SHT_SYMTAB = 2;
inline constexpr uint32_t SHT_RELA = 4;
inline constexpr uint32_t SHT_REL = 9;
inline constexpr uint32_t SHT_DYNSYM = 11;
inline constexpr uint32_t NT_GNU_BUILD_ID = 3;
inline constexpr uint32_t R_AARCH64_RELATIVE = 1027;
}  // namespace elf

// The one build of the library whose fixed addresses the extraction knows.
inline constexpr std::string_view SUPPORTED_BUILD_ID = "a4c441f4943abbcc72e8270ec18248e4358a89e2";

// Larger libraries are refused before anything is read or allocated for them.
inline constexpr uint64_t MAX_GAME_LIBRARY_SIZE = uint64_t{512} << 20;

inline constexpr std::string_view INVALID_ELF_TEXT = "Invalid ELF game binary.";
inline constexpr std::string_view UNSUPPORTED_BUILD_TEXT =
    "Unsupported ARM64 build ID; fixed lookup offsets are not verified for this binary.";

struct ElfSegment {
  uint32_t p_type = 0;
  uint64_t p_offset = 0;
  uint64_t p_vaddr = 0;
  uint64_t p_filesz = 0;
};

struct ElfSection {
  std::string_view name;
  uint32_t sh_type = 0;
  uint32_t sh_link = 0;
  uint64_t sh_offset = 0;
  uint64_t sh_size = 0;
  uint64_t sh_entsize = 0;
};

struct ElfSymbol {
  std::string_view name;
  uint64_t value = 0;
  uint64_t size = 0;
};

struct ElfNote {
  std::optional<std::string_view> name;  // absent when namesz is 0
  std::span<const uint8_t> desc;
  uint32_t n_type = 0;
};

struct ElfReloc {
  uint64_t offset = 0;
  uint32_t symbol = 0;  // high 32 bits of r_info
  uint32_t kind = 0;    // low 32 bits of r_info
  int64_t addend = 0;   // 0 for REL entries
};

// Value and size of a dynamic symbol.
struct SymbolInfo {
  uint64_t value = 0;
  uint64_t size = 0;
};

// Owns a capstone handle for AArch64 (little-endian, instruction detail on).
class Disassembler {
 public:
  Disassembler() = default;
  static std::expected<Disassembler, std::string> open_arm64();
  ~Disassembler();
  Disassembler(Disassembler&& other) noexcept;
  Disassembler& operator=(Disassembler&& other) noexcept;
  Disassembler(const Disassembler&) = delete;
  Disassembler& operator=(const Disassembler&) = delete;

  csh handle() const { return handle_; }
  // capstone's description of its last error on this handle.
  std::string last_error() const;

 private:
  explicit Disassembler(csh handle) : handle_(handle) {}
  csh handle_ = 0;
};

using AddressNames = std::unordered_map<uint64_t, std::string_view>;

struct GameElf {
  std::span<const uint8_t> data;       // the whole library, borrowed
  std::vector<ElfSegment> segments;    // every program header, in file order
  std::vector<ElfSection> sections;    // every section header, in file order
  uint16_t machine = 0;
  bool little_endian = false;
  Disassembler disassembler;
  std::unordered_map<std::string_view, SymbolInfo> symbols;  // .dynsym by name; the last entry of a name wins
  AddressNames symbol_names;                                 // nonzero .dynsym value -> name
  AddressNames reloc_symbols;                                // relocated address -> its symbol's name
  std::unordered_map<uint64_t, uint64_t> reloc_values;       // relocated address -> the value stored there
};

// Parses the library and applies the build-id gate. Errors are the texts the
// conversion maps to port errors.
std::expected<GameElf, std::string> load_game_elf(std::span<const uint8_t> bytes);

// `length` bytes at a virtual address, from the first PT_LOAD segment whose
// file-backed part holds the whole range; else
// "Address 0x{:x} is not file-backed.".
std::expected<std::span<const uint8_t>, std::string> read_virtual(const GameElf& elf, uint64_t address,
                                                                  uint64_t length);

// The NUL-terminated name at `offset` (bytes taken as Latin-1 characters),
// bounded only by the end of the bytes; nothing when the offset lies beyond them.
std::optional<std::string_view> read_c_string(std::span<const uint8_t> bytes, uint64_t offset);

// Every entry of a symbol table section, with names from its linked string table.
std::expected<std::vector<ElfSymbol>, std::string> read_symbols(std::span<const uint8_t> data,
                                                                std::span<const ElfSection> sections,
                                                                const ElfSection& symbol_section);

// Every entry of a REL (16-byte) or RELA (24-byte) section.
std::expected<std::vector<ElfReloc>, std::string> read_relocations(std::span<const uint8_t> data,
                                                                   const ElfSection& section);

// The notes of a note section's range.
std::expected<std::vector<ElfNote>, std::string> read_notes(std::span<const uint8_t> data, uint64_t offset,
                                                            uint64_t size);

// Lookup by exact address in one of GameElf's address-keyed name maps.
std::optional<std::string_view> lookup_address(const AddressNames& map, uint64_t address);

}  // namespace dizoda
