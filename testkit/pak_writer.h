// Builds game.pak files: entries laid out on 4096-byte pages from page 1 on,
// the header and the first 2036 table values in page 0, and the rest of the
// table at the end page. Each entry's bank is the one its start page falls
// in, and the bank starts are derived from that. Pages that hold no written
// byte (an entry's padding, a large entry's tail) are left as holes of a
// sparse file, so paks of hundreds of megabytes cost little to write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

class DataFolder;

class PakWriter {
 public:
  static constexpr uint32_t kPageSize = 4096;
  static constexpr uint32_t kPage0Entries = 2036;

  // An entry with these bytes at its start, occupying `pages` pages (0: just
  // enough for the bytes; more pages than the bytes need are zeros). Returns
  // its number.
  uint32_t add(std::span<const uint8_t> bytes, uint32_t pages = 0);
  uint32_t add(std::string_view text, uint32_t pages = 0);
  // An empty entry: it starts where its successor does, so it has no pages.
  uint32_t add_empty();
  // An absent entry: table value 0xFFFF. It takes no pages.
  uint32_t add_absent();
  // Leaves the pages up to (not including) an absolute page unused; they
  // count as padding of the entry before.
  PakWriter& skip_to_page(uint64_t page);
  // The directory (entry 0): u16 entry numbers at byte offsets, padded to at
  // least `size` bytes. Must be the first entry added.
  uint32_t add_directory(const std::vector<std::pair<uint32_t, uint16_t>>& slots, size_t size = 56);

  // Overrides a header u32 (offset 0 to 20) after the layout is made, for
  // malformed files.
  PakWriter& header_u32(size_t offset, uint32_t value);

  uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
  // The absolute start page of an entry as laid out (for absent ones, the
  // page where it would have been).
  uint64_t start_page(uint32_t index) const { return entries_.at(index).page; }
  uint64_t end_page() const { return next_page_; }
  // The first entry number of banks 1 to 3 as written.
  uint32_t bank_start(int bank) const;

  // Writes the file (sparse where nothing was written).
  void write(const std::filesystem::path& path) const;

 private:
  struct Entry {
    uint64_t page;  // absolute start page
    Bytes data;
    bool absent = false;
  };
  uint32_t push(Entry entry, uint64_t pages);
  uint16_t table_value(uint32_t index, const uint32_t (&starts)[3]) const;

  std::vector<Entry> entries_;
  uint64_t next_page_ = 1;
  std::vector<std::pair<size_t, uint32_t>> header_overrides_;
};

// Attaches a pak to a data folder: written as `rel` (default "game.pak")
// when the folder is written.
DataFolder& add_pak(DataFolder& folder, PakWriter pak, std::string_view rel = "game.pak");

}  // namespace testkit
