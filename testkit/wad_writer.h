// Builds the game's archive pair: rom.wad with the files back to back (in the
// order they were added) and rom.toc with one 12-byte record {name hash,
// offset, size} per file, sorted by hash. Files with equal hashes keep the
// order in which they were added.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

// The archive's name hash (one-at-a-time over the bytes, ASCII letters folded
// to upper case), written here on its own so that tests check the game's.
uint32_t wad_hash(std::string_view name);

class WadWriter {
 public:
  struct Record {
    uint32_t hash;
    uint32_t offset;
    uint32_t size;
  };

  WadWriter& add(std::string_view name, std::span<const uint8_t> bytes);
  WadWriter& add(std::string_view name, std::string_view text);
  // A record whose fields are given as they are, with no bytes in rom.wad:
  // for tables that point outside the archive.
  WadWriter& add_record(Record record);

  bool empty() const { return records_.empty(); }
  // Records sorted by hash (stable), as they go into rom.toc.
  std::vector<Record> sorted_records() const;
  Bytes toc() const;
  const Bytes& wad() const { return wad_; }

  // Writes dir/rom.toc and dir/rom.wad.
  void write(const std::filesystem::path& dir) const;

 private:
  std::vector<Record> records_;
  Bytes wad_;
};

}  // namespace testkit
