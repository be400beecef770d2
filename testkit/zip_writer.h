// Writes ZIP archives for tests, including malformed ones: any entry name
// (NUL bytes, duplicates, "..", absolute), stored or deflated data, Unix
// modes (symlinks), ZIP64 fields, a wrong CRC or size, raw (broken) data,
// central records that point at another entry's local header, and an end
// record with chosen values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct ZipEntrySpec {
  std::string name{};  // the stored name bytes, as they are
  Bytes data{};      // the uncompressed content
  bool deflate = false;
  bool utf8_flag = false;
  uint16_t flags = 0;                  // further general-purpose bits (1: encrypted)
  std::optional<uint16_t> method{};    // written instead of 0/8
  uint16_t version_made_by = 0x031E;   // Unix, 3.0
  uint32_t external_attributes = 0;    // a Unix mode goes in the high 16 bits
  std::optional<uint32_t> crc{};       // written instead of the real CRC-32
  std::optional<uint64_t> declared_size{};  // written instead of the real uncompressed size
  std::optional<Bytes> raw_data{};     // written instead of the (compressed) data
  bool zip64 = false;                  // sizes and offset through the ZIP64 extra field
  Bytes local_extra{};                 // extra field of the local header (e.g. alignment padding)
  // Writes no local header and no data, only a central record that gives
  // this local header offset (with the sizes and CRC of `data`).
  std::optional<uint64_t> central_only_at{};
};

// Values of the end record that replace the true ones.
struct ZipEndOverrides {
  std::optional<uint16_t> disk{};
  std::optional<uint64_t> entries{};
  std::optional<uint64_t> cd_offset{};
  std::optional<uint64_t> cd_size{};
};

struct ZipOutput {
  Bytes bytes;
  std::vector<uint64_t> local_offsets;  // of each entry's local header (as its central record gives it)
  std::vector<uint64_t> data_offsets;   // of each entry's first stored byte (0 for a central-only entry)
  uint64_t cd_offset = 0;
  uint64_t cd_size = 0;
  uint64_t eocd_offset = 0;
};

class ZipWriter {
 public:
  ZipWriter& add(ZipEntrySpec spec);
  ZipWriter& stored(std::string name, std::string_view data);
  ZipWriter& deflated(std::string name, std::string_view data);
  ZipWriter& dir(std::string name);                               // a folder entry, mode 040755
  ZipWriter& symlink(std::string name, std::string_view target);  // mode 0120777, the target as data
  ZipWriter& comment(std::string text);
  ZipWriter& zip64_end(bool on = true);  // also write the ZIP64 end record and locator
  ZipWriter& end_overrides(ZipEndOverrides overrides);

  ZipOutput build() const;
  Bytes bytes() const { return build().bytes; }

 private:
  std::vector<ZipEntrySpec> entries_;
  std::string comment_;
  bool zip64_end_ = false;
  ZipEndOverrides end_;
};

// Raw deflate (no zlib header), as ZIP stores it.
Bytes raw_deflate(std::span<const uint8_t> data, int level = 6);
Bytes to_bytes(std::string_view text);

}  // namespace testkit
