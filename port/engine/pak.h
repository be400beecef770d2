// game.pak: the game's archive of nameless resources, addressed by entry
// number. The file is a run of 4096-byte pages; every entry starts on a page
// and fills whole pages. Page 0 holds the header and the start page of each
// entry (relative to its bank); a table of more than 2036 entries continues
// at the end page, just after the last entry's data. Entry 0 is a directory
// of entry numbers through which each module finds its own resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/datafile.h"

class Pak {
 public:
  static constexpr uint32_t kPageSize = 4096;
  static constexpr uint32_t kHeaderSize = 24;
  static constexpr uint32_t kPage0Entries = (kPageSize - kHeaderSize) / 2;  // 2036
  static constexpr uint32_t kMaxEntries = 65536;
  static constexpr uint32_t kBankPages = 65536;
  static constexpr uint16_t kAbsent = 0xFFFF;

  // Opens and indexes the file. A failure after the file opened keeps it
  // open and keeps the header fields read so far; the page table is then
  // empty, so every entry lookup fails.
  bool open(const std::string& path);

  // The entry's bytes, page padding included (each entry's own header tells
  // its true size). False, with out untouched, when the index is out of
  // range, the entry or its successor is absent, the entry is empty, or it
  // runs past the end of the file; false after a short read.
  bool read(uint32_t index, std::vector<uint8_t>& out);
  // The same, but only the first min(maxBytes, length) bytes.
  bool readPrefix(uint32_t index, uint32_t maxBytes, std::vector<uint8_t>& out);
  // The entry's length in bytes; an empty entry succeeds with 0.
  bool sizeBytes(uint32_t index, uint32_t* out) const;
  // The entry's absolute start page; 0 (the header's page, never an entry's)
  // for an index outside the loaded table.
  uint32_t pageOf(uint32_t index) const;
  // 0 to 3: which bank the entry's table value counts from.
  uint32_t bankOf(uint32_t index) const;

  DataFile file;
  uint32_t bankStart1 = 0;
  uint32_t bankStart2 = 0;
  uint32_t bankStart3 = 0;
  uint32_t count = 0;
  uint32_t endPage = 0;
  // count + 1 values: each entry's table value, then endPage as 16 bits, so
  // that every entry's successor value is pages[index + 1].
  std::vector<uint16_t> pages;

 private:
  // Length in pages when the entry exists (empty ones give 0).
  bool lengthPages(uint32_t index, uint32_t* out) const;
  bool readBytes(uint32_t index, uint64_t maxBytes, std::vector<uint8_t>& out);
};

// Byte offsets of the directory's slots (entry 0), each a u16 entry number.
enum class PakSlot : uint32_t {
  VehicleTypes = 8,
  PedAnimations = 14,
  PedFrames = 16,
  EffectSprites = 18,
  FontAtlases = 20,
  WeaponModels = 22,
  PickupSprites = 24,
  MarkerSprites = 26,
  PropsA = 32,
  PropsB = 34,
  PropsC = 38,
  Radar = 44,
  MinigameSprites = 46,
  ComicsA = 48,
  ComicsB = 50,
  UiSprites = 52,
};

// The directory sizes its users require.
constexpr uint32_t kPakDirectoryMin = 56;
constexpr uint32_t kPakDirectoryMinComics = 52;
constexpr uint32_t kPakDirectoryMinMinigames = 54;
constexpr uint32_t kPakDirectoryMinFonts = 22;

// The entry number stored at a directory slot. False when entry 0 cannot be
// read or is shorter than minBytes (or than the slot itself).
bool Pak_DirectoryEntry(Pak& pak, PakSlot slot, uint32_t minBytes, uint32_t* entry);
// The bytes of the entry named at a directory slot; false when the directory
// or that entry cannot be read.
bool Pak_ReadDirectoryEntry(Pak& pak, PakSlot slot, uint32_t minBytes, std::vector<uint8_t>& out);

// Why game.pak at path cannot be used, for the line that names it: its file
// problem (Data_FileProblem), else "truncated" when it ends before page 0
// or before its last entry's pages, else "invalid".
std::string Pak_Problem(const std::string& path);
