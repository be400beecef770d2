// The game's archive pair: rom.wad holds the files back to back and rom.toc
// lists them as 12-byte records {name hash, offset, size}, sorted by hash.
// Names are not stored; they are found by a hash that ignores ASCII case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datafile.h"

class Wad {
 public:
  struct Entry {
    uint32_t hash = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  static constexpr size_t kRecordSize = 12;

  // Loads dir/rom.toc and opens dir/rom.wad. A missing table changes nothing
  // and fails; otherwise the table is kept and the result is whether rom.wad
  // opened.
  bool open(const std::string& dir);

  // One-at-a-time hash of the name's bytes, ASCII letters folded to upper case.
  static uint32_t hashName(std::string_view name);

  // The first record with the name's hash, or null.
  const Entry* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }
  bool size(std::string_view name, uint32_t* out) const;
  // The entry's bytes. Fails, leaving out untouched, when the name is not
  // found, rom.wad is not open, or the record runs past the end of rom.wad.
  bool read(std::string_view name, std::vector<uint8_t>& out);

  const std::vector<Entry>& entries() const { return entries_; }
  const DataFile& file() const { return file_; }

 private:
  std::vector<Entry> entries_;
  DataFile file_;
};
