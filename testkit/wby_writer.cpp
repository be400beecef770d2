/*
 * Writes the sibling game's files, including deliberately malformed variants. The name hash and
 * the scrambler stand on their own. WbyWadWriter collects added files and raw records, and plain()
 * lays out the header, directory, record table and file data in one pass, using data_start() to
 * give each added file its offset; build() then XORs the whole result. WbyImgWriter appends
 * sector-padded data and one 32-byte dir entry per file. The model chunk helpers nest by placing
 * finished child chunks inside a parent's content, from texture up to clump.
 */
#include "testkit/wby_writer.h"

#include <stdexcept>

#include "testkit/character_writer.h"

namespace testkit {

namespace {

// The header fills the bytes before this position, and the directory count is written here.
constexpr uint64_t kDirectoryCountAt = 2048;
constexpr uint32_t kChunkVersion = 0x1803FFFF;
constexpr uint32_t kChunkStruct = 1;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

}  // namespace

uint32_t wby_name_hash(std::string_view name) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : name) {
    uint8_t b = static_cast<uint8_t>(c);
    // Only A to Z are lowered; bytes of 0x80 and above are hashed unchanged.
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 0x20);
    crc ^= b;
    // One reflected CRC step per bit. There is no final inversion, so an empty name hashes to
    // 0xFFFFFFFF.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
  }
  return crc;
}

void wby_scramble(std::span<uint8_t> bytes, uint64_t position, WbyKey key) {
  // The key byte follows the absolute position's parity, so a slice starting at an odd position
  // begins with key[1]. Applying the scramble twice restores the input.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[(position + i) % 2];
}

// ---- data_main.wad ----

WbyWadWriter& WbyWadWriter::add(std::string_view name, std::span<const uint8_t> bytes) {
  // Only the hash is kept; adding a duplicate name stores two files with the same hash.
  files_.push_back({wby_name_hash(name), Bytes(bytes.begin(), bytes.end())});
  return *this;
}

WbyWadWriter& WbyWadWriter::add(std::string_view name, std::string_view text) {
  return add(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

WbyWadWriter& WbyWadWriter::add_record(WbyWadRecord record) {
  raw_records_.push_back(record);
  return *this;
}

WbyWadWriter& WbyWadWriter::header(std::string_view magic, uint32_t first, uint32_t second) {
  magic_ = std::string(magic);
  first_ = first;
  second_ = second;
  return *this;
}

WbyWadWriter& WbyWadWriter::directory_entries(uint32_t count) {
  dir_entries_ = count;
  return *this;
}

WbyWadWriter& WbyWadWriter::directory_count(uint32_t count) {
  dir_count_ = count;
  return *this;
}

WbyWadWriter& WbyWadWriter::file_count(uint32_t count) {
  file_count_ = count;
  return *this;
}

uint64_t WbyWadWriter::data_start() const {
  // With no directory entries and three records: 2048 + 4 + 0 + 4 + 144 = 2200.
  return kDirectoryCountAt + 4 + 8ull * dir_entries_ + 4 + 48ull * (files_.size() + raw_records_.size());
}

Bytes WbyWadWriter::plain() const {
  ByteWriter w;
  // The header is the magic in a 4-byte field, then the two u32 values, then zeros up to the
  // directory count position.
  w.fixed_str(magic_, 4).u32(first_).u32(second_).zeros(kDirectoryCountAt - 12);
  // An overridden count changes only the stored number; the table still holds dir_entries_ zero
  // entries.
  w.u32(dir_count_.value_or(dir_entries_)).zeros(8ull * dir_entries_);
  w.u32(file_count_.value_or(static_cast<uint32_t>(files_.size() + raw_records_.size())));
  uint64_t offset = data_start();
  for (const File& file : files_) {
    // Each record is 48 bytes: hash, 12 zeros, offset, size stored twice, and a zero u64.
    w.u32(file.hash).zeros(12).u64(offset).u64(file.bytes.size()).u64(file.bytes.size()).u64(0);
    offset += file.bytes.size();
  }
  // Raw records come after the added files' records and bring no data, but they still count in
  // data_start, so the added files' offsets skip past their records.
  for (const WbyWadRecord& r : raw_records_) {
    w.u32(r.hash).zeros(12).u64(r.offset).u64(r.size).u64(r.size_again).u64(r.zero);
  }
  // Data goes in the same order as the records, which keeps the running offsets correct.
  for (const File& file : files_) w.bytes(file.bytes);
  return w.take();
}

Bytes WbyWadWriter::scrambled(Bytes plain, WbyKey key) {
  wby_scramble(plain, 0, key);
  return plain;
}

// ---- nhb3.img / nhb3.dir ----

WbyImgWriter& WbyImgWriter::add(std::string_view name, std::span<const uint8_t> bytes) {
  // Throws before anything is written, so a rejected name leaves the img and dir untouched.
  if (name.size() > 24) throw std::invalid_argument("IMG name longer than 24 bytes");
  const uint32_t first = sectors();
  img_.insert(img_.end(), bytes.begin(), bytes.end());
  // Rounds up to whole sectors: 3000 bytes added at sector 0 occupy 4096 bytes and give the entry
  // {0, 2}; empty bytes give 0 sectors.
  img_.resize((img_.size() + kWbySector - 1) / kWbySector * kWbySector, 0);
  return add_entry(name, first, sectors() - first);
}

WbyImgWriter& WbyImgWriter::add_entry(std::string_view name_field, uint32_t first_sector, uint32_t sectors) {
  // Each entry is 4 + 4 + 24 = 32 bytes.
  dir_.u32(first_sector).u32(sectors).fixed_str(name_field, 24);
  return *this;
}

// ---- model chunks ----

Bytes wby_chunk(uint32_t type, std::span<const uint8_t> content) {
  ByteWriter w;
  // The size field counts only the content, not this 12-byte header.
  w.u32(type).u32(static_cast<uint32_t>(content.size())).u32(kChunkVersion).bytes(content);
  return w.take();
}

Bytes wby_chunk(uint32_t type, std::initializer_list<Bytes> children) { return wby_chunk(type, concat(children)); }

Bytes wby_string_chunk(std::string_view text) {
  ByteWriter w;
  // "abc" plus its NUL fills 4 bytes; "abcd" takes 8; "" takes 4.
  w.str(text).u8(0).align(4);
  return wby_chunk(2, w.data());
}

Bytes wby_texture_chunk(std::string_view name) {
  return wby_chunk(6, {wby_chunk(kChunkStruct, zeros(4)), wby_string_chunk(name), wby_string_chunk("")});
}

Bytes wby_material_chunk(std::string_view texture) {
  // An empty name gives a material with its struct but no texture child.
  if (texture.empty()) return wby_chunk(7, {wby_chunk(kChunkStruct, zeros(28))});
  return wby_chunk(7, {wby_chunk(kChunkStruct, zeros(28)), wby_texture_chunk(texture)});
}

Bytes wby_material_list_chunk(const std::vector<std::string>& textures) {
  // The struct holds 4 zero bytes plus 4 per material; the material chunks follow it inside the
  // list.
  Bytes content = wby_chunk(kChunkStruct, zeros(4 + 4 * textures.size()));
  for (const std::string& texture : textures) {
    const Bytes material = wby_material_chunk(texture);
    content.insert(content.end(), material.begin(), material.end());
  }
  return wby_chunk(8, content);
}

Bytes wby_geometry_chunk(std::span<const uint8_t> material_list, uint32_t high_bits) {
  ByteWriter w;
  // With high_bits = 1 the word is 0x100014.
  w.zeros(16).u32(20 | (high_bits << 20)).bytes(material_list);
  return wby_chunk(0x0F, w.data());
}

Bytes wby_atomic_chunk(std::span<const uint8_t> geometry) {
  return wby_chunk(0x14, {wby_chunk(kChunkStruct, zeros(16)), Bytes(geometry.begin(), geometry.end())});
}

Bytes wby_clump_chunk(const std::vector<Bytes>& children) {
  // The clump's 12-byte struct comes first; the atomics follow in the order given.
  Bytes content = wby_chunk(kChunkStruct, zeros(12));
  for (const Bytes& child : children) content.insert(content.end(), child.begin(), child.end());
  return wby_chunk(0x10, content);
}

Bytes wby_model(const std::vector<std::vector<std::string>>& atomics) {
  std::vector<Bytes> children;
  for (const auto& textures : atomics) {
    children.push_back(wby_atomic_chunk(wby_geometry_chunk(wby_material_list_chunk(textures))));
  }
  return wby_clump_chunk(children);
}

// ---- animation banks ----

Bytes wby_anim_chunk(std::span<const uint8_t> content) { return char_section("ANPK", content); }

}  // namespace testkit
