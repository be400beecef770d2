/*
 * Tests load_game_elf, which parses an ARM64 ELF shared library into sections, segments, a symbol
 * map, an address-to-name map and two relocation maps, and the readers beside it: read_virtual,
 * read_c_string and read_notes. The libraries come from two places: the prebuilt fixture from
 * gamelib_fixture.h, and ones made with testkit::ElfBuilder, whose public fields and section
 * overrides let a test break one header or section field at a time. Every refusal is checked by
 * its exact text, so the tests also fix which check catches which problem; for example, a missing
 * build id is reported before a bad relocation.
 */
#include "arm64/game_elf.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "gamelib_fixture.h"
#include "testkit/elf_builder.h"

using namespace dizoda;
using testkit::Bytes;
using testkit::ElfBuilder;

namespace {

// The supported build id as hex text, the form that add_build_id and testkit::hex_bytes take.
const std::string kSupported(SUPPORTED_BUILD_ID);
// Two refusal texts are written out here; the other two come from the library's own constants.
const std::string kExpectedArm64 = "Expected a little-endian ARM64 libGame.so.";
const std::string kNoSymbols = "The game binary has no exported symbol table.";
const std::string kInvalid(INVALID_ELF_TEXT);
const std::string kUnsupported(UNSUPPORTED_BUILD_TEXT);

// A minimal library that passes the gate: code at 0x1000, two symbols, the supported build id.
ElfBuilder good_library() {
  ElfBuilder b;
  b.add_loaded(".text", 0x1000, Bytes(64, 0xAA));
  // The refusal cases below edit section(3) as this symbol table and section(1) as .text.
  b.add_dynsym({{"alpha", 0x1000, 16}, {"beta", 0x1010, 8}});
  b.add_build_id(kSupported);
  return b;
}

// Turns a result into one string, the error text or "loaded", so a table of cases can compare a
// single value.
std::string load_error(const Bytes& bytes) {
  auto elf = load_game_elf(bytes);
  return elf ? std::string("loaded") : elf.error();
}

// bytes.at throws on an index outside the buffer, so a case given a bad offset stops at once and
// doesn't write past the end.
Bytes with_byte(Bytes bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

// Copies a span returned by read_virtual or read_notes into owned bytes so it can be compared.
Bytes copy(std::span<const uint8_t> view) { return Bytes(view.begin(), view.end()); }

Bytes truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace

TEST(GameElf, FixtureLibraryLoadsWithItsSymbolsAndRelocations) {
  auto elf = load_game_elf(gamelib_bytes());
  ASSERT_TRUE(elf) << elf.error();
  // 183 is the ELF machine number for AArch64.
  EXPECT_EQ(elf->machine, 183);
  EXPECT_TRUE(elf->little_endian);
  ASSERT_FALSE(elf->segments.empty());
  EXPECT_EQ(elf->sections.back().name, ".shstrtab");

  const SymbolInfo init = elf->symbols.at("_ZN12TraceFixture4InitEv");
  EXPECT_EQ(init.value, 0x1000cu);
  EXPECT_EQ(init.size, 140u);
  const SymbolInfo values = elf->symbols.at("FixtureValues");
  EXPECT_EQ(values.value, 0x20000u);
  EXPECT_EQ(values.size, 24u);
  // Undefined symbols are in the name map with value 0, but not in the address map.
  EXPECT_EQ(elf->symbols.at("ExternalTable").value, 0u);
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x10000), "_ZN12TraceFixture5LocalEv");
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x10004), std::nullopt);  // the unexported helper
  // No entry sits at address 0, so undefined symbols, whose value is 0, stay out of the address
  // map.
  EXPECT_EQ(elf->symbol_names.count(0), 0u);

  // .data holds a pointer to FixtureValues + 8 (RELATIVE) and one to ExternalTable + 16 (ABS64).
  const uint64_t pointers = elf->symbols.at("FixturePointers").value;
  // The RELATIVE slot resolves to its addend alone and has no name; the ABS64 slot is
  // ExternalTable's value 0 plus 16, named ExternalTable.
  EXPECT_EQ(elf->reloc_values.at(pointers), values.value + 8);
  EXPECT_EQ(lookup_address(elf->reloc_symbols, pointers), std::nullopt);
  EXPECT_EQ(lookup_address(elf->reloc_symbols, pointers + 8), "ExternalTable");
  EXPECT_EQ(elf->reloc_values.at(pointers + 8), 16u);

  // GLOB_DAT and the two JUMP_SLOTs name their symbols at their GOT slots.
  std::multiset<std::string_view> names;
  for (const auto& [address, name] : elf->reloc_symbols) {
    // Only gamelib.S's own: the table sources beside it import more.
    if (name == "ExternalTable" || name.starts_with("_ZN12TraceFixture")) names.insert(name);
  }
  EXPECT_EQ(names, (std::multiset<std::string_view>{"ExternalTable", "ExternalTable", "_ZN12TraceFixture4TailEv",
                                                    "_ZN12TraceFixture6DefineEiiiiiii"}));
}

TEST(GameElf, ReadVirtualServesOnlyFileBackedRanges) {
  auto elf = load_game_elf(gamelib_bytes());
  ASSERT_TRUE(elf) << elf.error();
  // The 24 bytes at 0x20000 hold a NUL-terminated string from byte 16 onward.
  auto values = read_virtual(*elf, 0x20000, 24);
  ASSERT_TRUE(values) << values.error();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(values->data()) + 16), "FIXTURE");
  // Pointer equality shows that segments[2] covers 0x20000 and that the result points into the
  // input buffer.
  EXPECT_EQ(values->data(), gamelib_bytes().data() + elf->segments[2].p_offset);  // a view, not a copy

  // .data is 16 bytes in the file, followed by 64 zero-filled bytes of .bss.
  const uint64_t zeros = elf->symbols.at("FixtureZeros").value;
  EXPECT_EQ(zeros, 0x30010u);
  // A zero-length read at the exact end of the file-backed bytes succeeds and is empty; one byte
  // further fails, and so does a range starting at 0x30008, whose 16 bytes run past 0x30010 into
  // .bss.
  auto empty = read_virtual(*elf, zeros, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(read_virtual(*elf, zeros, 1).error(), "Address 0x30010 is not file-backed.");
  EXPECT_EQ(read_virtual(*elf, 0x30008, 16).error(), "Address 0x30008 is not file-backed.");
  // A range whose end would pass 2^64 is refused; the error always shows the start address in hex.
  EXPECT_EQ(read_virtual(*elf, UINT64_MAX, 2).error(), "Address 0xffffffffffffffff is not file-backed.");
}

// As the reads below show, each segment gives its virtual address, the section or none, an offset
// into it, its file size, its memory size and optionally a type.
TEST(GameElf, ReadVirtualUsesTheFirstLoadSegmentThatHoldsTheRange) {
  ElfBuilder b = good_library();
  size_t data = b.add_section({".data", ElfBuilder::SHT_PROGBITS, Bytes{1, 2, 3, 4, 5, 6, 7, 8}});
  // A note segment over the same addresses is not a load segment.
  b.add_segment({0x1a2b00, data, 0, 8, 8, ElfBuilder::PT_NOTE});
  // Maps 0x1a2b00 to data bytes 4 to 7; its memory size reaches on to 0x1a2bff, but those
  // addresses have no file bytes.
  b.add_segment({0x1a2b00, data, 4, 4, 0x100});
  b.add_segment({0x1a2b00, data, 0, 8, 8});
  // No section, and its file offset lies past the end of the built file.
  b.add_segment({0x5000, std::nullopt, 1u << 20, 16, 16});  // beyond the file
  b.add_segment({0x5000, data, 0, 8, 8});
  auto bytes = b.build();
  auto elf = load_game_elf(bytes);
  ASSERT_TRUE(elf) << elf.error();

  EXPECT_EQ(copy(*read_virtual(*elf, 0x1a2b00, 4)), (Bytes{5, 6, 7, 8}));  // the first segment serves
  EXPECT_EQ(copy(*read_virtual(*elf, 0x1a2b02, 4)), (Bytes{3, 4, 5, 6}));  // only the second holds it
  // Inside the second segment's memory size, but past every segment's file size.
  EXPECT_EQ(read_virtual(*elf, 0x1a2b3c, 1).error(), "Address 0x1a2b3c is not file-backed.");
  // The first segment that holds the range decides, even when its bytes lie beyond the file.
  EXPECT_EQ(read_virtual(*elf, 0x5000, 4).error(), "Address 0x5000 is not file-backed.");
}

TEST(GameElf, RefusesLibrariesWithTheTextsOfTheirFault) {
  const Bytes fixture = gamelib_bytes();
  auto loaded = load_game_elf(fixture);
  ASSERT_TRUE(loaded) << loaded.error();
  const ElfSection& note = *std::find_if(loaded->sections.begin(), loaded->sections.end(),
                                         [](const ElfSection& s) { return s.name == ".note.gnu.build-id"; });
  // The last byte of the build-id note section, which lies inside its descriptor; changing it
  // keeps the id well-formed but unsupported.
  const size_t last_id_byte = note.sh_offset + note.sh_size - 1;

  struct Case {
    const char* what;
    std::function<Bytes()> make;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"15 bytes", [] { return truncated(good_library().build(), 15); }, kInvalid},
      {"wrong magic", [] { return with_byte(good_library().build(), 1, 'e'); }, kInvalid},
      {"fixture cut inside its header", [&] { return truncated(fixture, 63); }, kInvalid},
      {"32-bit identification only", [] { return truncated(with_byte(good_library().build(), 4, 1), 16); },
       kExpectedArm64},
      {"big-endian identification only", [] { return truncated(with_byte(good_library().build(), 5, 2), 16); },
       kExpectedArm64},
      {"another machine",
       [] {
         ElfBuilder b = good_library();
         b.machine = 62;
         return b.build();
       },
       kExpectedArm64},
      {"another machine with a truncated section table",
       [] {
         ElfBuilder b = good_library();
         b.machine = 62;
         Bytes bytes = b.build();
         // The full library with machine 62 gives kExpectedArm64, but cutting one byte puts the
         // section table out of reach and gives kInvalid; the class and byte-order bytes, in
         // contrast, are judged even on a 16-byte file.
         return truncated(bytes, bytes.size() - 1);
       },
       kInvalid},
      {"fixture without its last byte", [&] { return truncated(fixture, fixture.size() - 1); }, kInvalid},
      {"program headers past the end",
       [] {
         ElfBuilder b = good_library();
         b.phnum = 200;
         return b.build();
       },
       kInvalid},
      {"program header position overflows",
       [] {
         ElfBuilder b = good_library();
         // phoff plus the table size passes 2^64; this must be refused as a bad position and must
         // not wrap to a small offset.
         b.phoff = UINT64_MAX - 8;
         return b.build();
       },
       kInvalid},
      {"section header table past the end",
       [] {
         ElfBuilder b = good_library();
         b.shoff = UINT64_MAX;
         return b.build();
       },
       kInvalid},
      {"section name past the end",
       [] {
         ElfBuilder b = good_library();
         b.section(1).name_override = 0xFFFFFF;
         return b.build();
       },
       kInvalid},
      {"name table index beyond the sections",
       [] {
         ElfBuilder b = good_library();
         b.shstrndx = 99;
         // An out-of-range name table index gives the no-symbols text, not kInvalid.
         return b.build();
       },
       kNoSymbols},
      {"no .dynsym",
       [] {
         ElfBuilder b;
         // Only a section named .dynsym counts; a .symtab of the same form still gives kNoSymbols.
         b.add_dynsym({{"alpha", 0x1000, 16}}, ".symtab", ElfBuilder::SHT_SYMTAB);
         b.add_build_id(kSupported);
         return b.build();
       },
       kNoSymbols},
      {"symbol string table link out of range",
       [] {
         ElfBuilder b = good_library();
         b.section(3).link = 50;
         return b.build();
       },
       kInvalid},
      {"symbols past the end",
       [] {
         ElfBuilder b = good_library();
         // A symbol entry is 24 bytes, so this claims 1000 entries, well past the file's end.
         b.section(3).size_override = 24 * 1000;
         return b.build();
       },
       kInvalid},
      {"symbol name past the end",
       [] {
         ElfBuilder b;
         b.add_section({".dynstr", ElfBuilder::SHT_STRTAB, Bytes{0}});
         // One symbol whose name offset, 0xFFFFFF, lies beyond a one-byte .dynstr, which this
         // table links to as section 1.
         b.add_section({".dynsym", ElfBuilder::SHT_DYNSYM, testkit::ByteWriter().u32(0xFFFFFF).zeros(20).take(), 1});
         b.add_build_id(kSupported);
         return b.build();
       },
       kInvalid},
      {"overlapping symbol entries",
       [] {
         ElfBuilder b = good_library();
         // An entry size of 8 is less than a symbol's 24 bytes, so the entries would overlap; this
         // is refused as invalid.
         b.section(3).entsize = 8;
         return b.build();
       },
       kInvalid},
      {"no build-id section",
       [] {
         ElfBuilder b;
         // Having no build-id note at all gives the unsupported-build text, not the invalid-file
         // text.
         b.add_dynsym({{"alpha", 0x1000, 16}});
         return b.build();
       },
       kUnsupported},
      {"build id one byte off", [&] { return with_byte(fixture, last_id_byte, 0xE3); }, kUnsupported},
      {"two supported build-id notes",
       [] {
         ElfBuilder b;
         b.add_dynsym({});
         // The supported id must appear only once; a second note carrying it makes the library
         // unsupported.
         b.add_notes(".note.gnu.build-id",
                     {{"GNU", 3, testkit::hex_bytes(kSupported)}, {"GNU", 3, testkit::hex_bytes(kSupported)}});
         return b.build();
       },
       kUnsupported},
      {"foreign note name",
       [] {
         ElfBuilder b;
         b.add_dynsym({});
         // The note name must be GNU.
         b.add_notes(".note.gnu.build-id", {{"GNV", 3, testkit::hex_bytes(kSupported)}});
         return b.build();
       },
       kUnsupported},
      {"empty descriptor",
       [] {
         ElfBuilder b;
         b.add_dynsym({});
         // A type-3 GNU note with no descriptor bytes is not a match.
         b.add_notes(".note.gnu.build-id", {{"GNU", 3, {}}});
         return b.build();
       },
       kUnsupported},
      {"no note of type 3",
       [] {
         ElfBuilder b;
         b.add_dynsym({});
         // Only note type 3 carries the id; the same bytes under type 1 don't count.
         b.add_notes(".note.gnu.build-id", {{"GNU", 1, testkit::hex_bytes(kSupported)}});
         return b.build();
       },
       kUnsupported},
      {"note descriptor past the end",
       [] {
         ElfBuilder b;
         b.add_dynsym({});
         testkit::ByteWriter note;
         // The note header gives namesz 4, descsz 0x7FFFFFFF and type 3, then the name; a
         // descriptor larger than the section is kInvalid, not kUnsupported.
         note.u32(4).u32(0x7FFFFFFF).u32(3).str("GNU").u8(0);
         b.add_section({".note.gnu.build-id", ElfBuilder::SHT_NOTE, note.take()});
         return b.build();
       },
       kInvalid},
      {"relocation symbol index beyond its table",
       [] {
         ElfBuilder b = good_library();
         // Symbol index 3 in a table of three entries (the null symbol, alpha and beta) lies past
         // its end.
         b.add_relocations(".rela.plt", true, 3, {{0x1000, 3, ElfBuilder::R_AARCH64_JUMP_SLOT, 0}});
         return b.build();
       },
       kInvalid},
      {"relocations past the end",
       [] {
         ElfBuilder b = good_library();
         size_t rel = b.add_relocations(".rel.dyn", false, 3, {{0x1000, 0, 1027, 0}});
         // A REL entry is 16 bytes, so this size claims 1000 entries.
         b.section(rel).size_override = 16 * 1000;
         return b.build();
       },
       kInvalid},
      {"relocation linked to a broken symbol table",
       [] {
         ElfBuilder b = good_library();
         size_t broken = b.add_section({".symtab", ElfBuilder::SHT_SYMTAB, Bytes(24), 77});
         // The section holds no relocations, yet the symbol table it links to is still checked,
         // and that table's link of 77 is out of range.
         b.add_relocations(".rela.dyn", true, static_cast<uint32_t>(broken), {});
         return b.build();
       },
       kInvalid},
      {"build id checked before relocations",
       [] {
         ElfBuilder b;
         size_t dynsym = b.add_dynsym({});
         // Symbol index 9 in a one-entry table would give kInvalid, but the missing build id is
         // reported first.
         b.add_relocations(".rela.plt", true, static_cast<uint32_t>(dynsym), {{0x1000, 9, 1026, 0}});
         return b.build();
       },
       kUnsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.make()), c.text) << c.what;
}

TEST(GameElf, AcceptsOnlyTheOneSupportedBuildIdAmongOtherNotes) {
  ElfBuilder b;
  b.add_dynsym({});
  // Notes of other types, or with an empty name, are passed over; only the GNU type-3 note is
  // compared with the supported id.
  b.add_notes(".note.gnu.build-id", {{"GNU", 1, Bytes{1, 2, 3}},
                                      {"GNU", 3, testkit::hex_bytes(kSupported)},
                                      {"", 5, Bytes{9}}});
  EXPECT_EQ(load_error(b.build()), "loaded");
}

// Each note is padded from its own start, so a note section off a 4-byte
// boundary (which no linker writes) is walked as an aligned one would be.
TEST(GameElf, NotesOffAFourByteBoundaryKeepTheirOwnPadding) {
  const Bytes id = testkit::hex_bytes(kSupported);
  struct Case {
    const char* what;
    std::vector<ElfBuilder::Note> notes;
    std::string result;
  };
  const Case cases[] = {
      {"one build-id note after another note", {{"GNU", 1, Bytes{1, 2, 3}}, {"GNU", 3, id}}, "loaded"},
      {"one build-id note before another note", {{"GNU", 3, id}, {"GNU", 1, Bytes{1, 2, 3}}}, "loaded"},
      {"two build-id notes", {{"GNU", 3, id}, {"GNU", 3, id}}, kUnsupported},
  };
  for (const Case& c : cases) {
    // Each case is tried one, two and three bytes off a 4-byte boundary; padding counted from the
    // file start would land on the wrong bytes for the second note.
    for (uint64_t skew : {1, 2, 3}) {
      ElfBuilder b;
      b.add_dynsym({});
      b.section(b.add_notes(".note.gnu.build-id", c.notes)).skew = skew;
      EXPECT_EQ(load_error(b.build()), c.result) << c.what << ", " << skew << " bytes off";
    }
  }
}

TEST(GameElf, LibrariesOverTheSizeCapAreRefusedUnread) {
  const size_t size = MAX_GAME_LIBRARY_SIZE + 1;
  // Untouched anonymous pages cost nothing; the reader must not touch them either.
  void* memory = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto elf = load_game_elf({static_cast<const uint8_t*>(memory), size});
  munmap(memory, size);
  ASSERT_FALSE(elf);
  EXPECT_EQ(elf.error(), kInvalid);
}

TEST(GameElf, SymbolMapsKeepTheLastValueOfANameAndTheLastNewNameOfAnAddress) {
  ElfBuilder b;
  b.add_dynsym({
      {"twice", 0x100, 1},
      {"shared_a", 0x200, 0},
      {"shared_b", 0x200, 0},
      {"shared_a", 0x200, 4},  // a repeat does not make "shared_a" newer
      {"moved", 0x300, 0},
      {"twice", 0x400, 2},
  });
  b.add_build_id(kSupported);
  auto bytes = b.build();
  auto elf = load_game_elf(bytes);
  ASSERT_TRUE(elf) << elf.error();
  // symbols keeps a name's last entry: "twice" ends at 0x400 with size 2, and "shared_a" ends with
  // size 4.
  EXPECT_EQ(elf->symbols.at("twice").value, 0x400u);
  EXPECT_EQ(elf->symbols.at("twice").size, 2u);
  EXPECT_EQ(elf->symbols.at("shared_a").size, 4u);
  EXPECT_EQ(elf->symbols.at("").value, 0u);  // the null symbol
  // symbol_names keeps, for each address, the last name new to it: 0x200 keeps shared_b because
  // the repeat of shared_a is not new, and 0x100 loses "twice" when that name moves to 0x400. This
  // leaves three addresses.
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x200), "shared_b");
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x400), "twice");
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x100), std::nullopt);
  EXPECT_EQ(lookup_address(elf->symbol_names, 0x300), "moved");
  EXPECT_EQ(elf->symbol_names.size(), 3u);
}

TEST(GameElf, RelocationMapsFollowSymbolsAddendsAndSectionOrder) {
  ElfBuilder b;
  b.add_loaded(".text", 0x1000, Bytes(16));
  const uint32_t dynsym = static_cast<uint32_t>(b.add_dynsym({{"S", 0x5000, 8}, {"T", 0, 0}}));
  b.add_build_id(kSupported);
  const uint32_t note = dynsym + 1;  // a section that is no symbol table
  // A value is the symbol's value plus the addend: 0xA010 is 0x5000 + 5, 0xA018 is 0 - 1, which
  // wraps to UINT64_MAX, and a RELATIVE entry with symbol 0 is its addend alone. An entry with
  // symbol 0 that is not RELATIVE is dropped.
  b.add_relocations(".rela.dyn", true, dynsym,
                    {
                        {0xA000, 0, ElfBuilder::R_AARCH64_RELATIVE, 0x1234},
                        {0xA008, 1, ElfBuilder::R_AARCH64_GLOB_DAT, 0},
                        {0xA010, 1, ElfBuilder::R_AARCH64_ABS64, 5},
                        {0xA018, 2, ElfBuilder::R_AARCH64_ABS64, -1},  // wraps around
                        {0xA020, 0, 257, 77},                          // no symbol, not RELATIVE: ignored
                        {0xA028, 1, 999, 1},                           // the kind is not looked at
                    });
  // A REL table has no addend field, so the 99 is not used and 0xB000 gets S's value 0x5000.
  b.add_relocations(".rel.plt", false, dynsym, {{0xB000, 1, ElfBuilder::R_AARCH64_JUMP_SLOT, 99}});
  // Linked to the note section, entries that need a symbol are dropped, while the RELATIVE one
  // needs none and keeps 0x42.
  b.add_relocations(".rela.other", true, note,
                    {
                        {0xC000, 1, ElfBuilder::R_AARCH64_JUMP_SLOT, 0},  // no symbol list: ignored
                        {0xC008, 0, ElfBuilder::R_AARCH64_RELATIVE, 0x42},
                    });
  // A later section wins at the same address: 0xA000 changes from 0x1234 with no name to T + 3 =
  // 3, named T.
  b.add_relocations(".rela.late", true, dynsym, {{0xA000, 2, ElfBuilder::R_AARCH64_ABS64, 3}});  // replaces
  auto bytes = b.build();
  auto elf = load_game_elf(bytes);
  ASSERT_TRUE(elf) << elf.error();

  EXPECT_EQ(elf->reloc_values, (std::unordered_map<uint64_t, uint64_t>{
                                   {0xA000, 3},
                                   {0xA008, 0x5000},
                                   {0xA010, 0x5005},
                                   {0xA018, UINT64_MAX},
                                   {0xA028, 0x5001},
                                   {0xB000, 0x5000},  // REL entries carry no addend
                                   {0xC008, 0x42},
                               }));
  // Only entries that have a symbol get a name; 0xC008, being RELATIVE, has none.
  EXPECT_EQ(elf->reloc_symbols, (AddressNames{
                                    {0xA000, "T"},
                                    {0xA008, "S"},
                                    {0xA010, "S"},
                                    {0xA018, "T"},
                                    {0xA028, "S"},
                                    {0xB000, "S"},
                                }));
}

TEST(GameElf, LowLevelReadersStayWithinTheBytes) {
  const Bytes bytes = {'a', 'b', 0, 0xE9, 'x'};
  // Reads from the offset to the first NUL or to the end; an offset equal to the size gives an
  // empty string, one past it gives nullopt, and bytes above 0x7F come back unchanged.
  EXPECT_EQ(read_c_string(bytes, 0), "ab");
  EXPECT_EQ(read_c_string(bytes, 3), "\xE9x");  // to the end of the bytes, byte for byte
  EXPECT_EQ(read_c_string(bytes, 5), "");
  EXPECT_EQ(read_c_string(bytes, 6), std::nullopt);

  // A note name is its padded area up to the first NUL; namesz 0 means no name.
  Bytes notes = ElfBuilder::note_bytes({{"GNU", 3, Bytes{0xAB}}, {"", 7, Bytes{1, 2, 3, 4, 5}}});
  auto read = read_notes(notes, 0, notes.size());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].name, "GNU");
  EXPECT_EQ((*read)[0].n_type, 3u);
  EXPECT_EQ(copy((*read)[0].desc), Bytes{0xAB});
  EXPECT_EQ((*read)[1].name, std::nullopt);
  EXPECT_EQ((*read)[1].desc.size(), 5u);
  // read_notes takes the bytes, a start and a length; a range longer than the bytes, or one whose
  // start plus length passes 2^64, is refused.
  EXPECT_FALSE(read_notes(notes, 0, notes.size() + 100));  // claims more than the file holds
  EXPECT_FALSE(read_notes(notes, UINT64_MAX - 4, 100));
}
