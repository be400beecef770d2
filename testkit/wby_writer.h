// Builders for the sibling game's files, including malformed ones:
// - WbyWadWriter: data_main.wad with its header, directory, 48-byte file
//   records and file data, scrambled with a given two-byte key;
// - WbyImgWriter: the model archive nhb3.img (files at whole 2048-byte
//   sectors) and its 32-byte-entry table nhb3.dir;
// - model chunks (12-byte headers, children inside the content) and whole
//   character models whose atomics use given texture names;
// - animation chunks ("ANPK", size, content padded to 4 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

using WbyKey = std::array<uint8_t, 2>;

// The WAD's name hash, computed here on its own (bitwise CRC-32, no final
// inversion, ASCII letters lowered) so that tests check the reader's.
uint32_t wby_name_hash(std::string_view name);

// XORs bytes at WAD position `position` onwards with the key.
void wby_scramble(std::span<uint8_t> bytes, uint64_t position, WbyKey key);

struct WbyWadRecord {
  uint32_t hash = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t size_again = 0;  // must equal size
  uint64_t zero = 0;        // must be 0
};

class WbyWadWriter {
 public:
  // A file whose data follows the tables; its record is filled in by build().
  WbyWadWriter& add(std::string_view name, std::span<const uint8_t> bytes);
  WbyWadWriter& add(std::string_view name, std::string_view text);
  // A record written as given, with no data of its own.
  WbyWadWriter& add_record(WbyWadRecord record);
  WbyWadWriter& header(std::string_view magic, uint32_t first, uint32_t second);
  WbyWadWriter& directory_entries(uint32_t count);  // that many zero entries
  // Counts written instead of the true ones (the tables keep their true size).
  WbyWadWriter& directory_count(uint32_t count);
  WbyWadWriter& file_count(uint32_t count);

  // Position of the first file's data (everything before it is tables).
  uint64_t data_start() const;
  Bytes plain() const;
  Bytes build(WbyKey key) const { return scrambled(plain(), key); }
  static Bytes scrambled(Bytes plain, WbyKey key);

 private:
  struct File {
    uint32_t hash;
    Bytes bytes;
  };
  std::vector<File> files_;
  std::vector<WbyWadRecord> raw_records_;
  std::string magic_ = "DAWL";
  uint32_t first_ = 1;
  uint32_t second_ = 1;
  uint32_t dir_entries_ = 0;
  std::optional<uint32_t> dir_count_;
  std::optional<uint32_t> file_count_;
};

inline constexpr size_t kWbySector = 2048;

class WbyImgWriter {
 public:
  // A file padded to whole sectors, listed under `name` (up to 24 bytes).
  WbyImgWriter& add(std::string_view name, std::span<const uint8_t> bytes);
  // A table entry written as given: the raw 24-byte name field and sectors.
  WbyImgWriter& add_entry(std::string_view name_field, uint32_t first_sector, uint32_t sectors);

  const Bytes& img() const { return img_; }
  Bytes dir() const { return dir_.data(); }
  uint32_t sectors() const { return static_cast<uint32_t>(img_.size() / kWbySector); }

 private:
  Bytes img_;
  ByteWriter dir_;
};

// Model chunks: header {type, content size, 0x1803FFFF}, then the content.
Bytes wby_chunk(uint32_t type, std::span<const uint8_t> content);
Bytes wby_chunk(uint32_t type, std::initializer_list<Bytes> children);
Bytes wby_string_chunk(std::string_view text);  // NUL-terminated, padded to 4 bytes
Bytes wby_texture_chunk(std::string_view name);
Bytes wby_material_chunk(std::string_view texture);  // no texture when empty
Bytes wby_material_list_chunk(const std::vector<std::string>& textures);
// A geometry whose 20-byte header leads to the material list; `high_bits`
// fill the bits above the list's 20-bit distance.
Bytes wby_geometry_chunk(std::span<const uint8_t> material_list, uint32_t high_bits = 0);
Bytes wby_atomic_chunk(std::span<const uint8_t> geometry);
Bytes wby_clump_chunk(const std::vector<Bytes>& children);
// A whole model: one atomic per list, one material per texture name.
Bytes wby_model(const std::vector<std::vector<std::string>>& atomics);

// An animation chunk: "ANPK", the content's size, the content, zeros to 4.
Bytes wby_anim_chunk(std::span<const uint8_t> content);

}  // namespace testkit
