/*
 * Builds rom.wad as the blobs laid end to end and rom.toc as 12-byte {hash, offset, size} records
 * sorted by hash, then writes both into a directory. Each add records the current end of the blob
 * data as the new blob's offset. add_record stores a record as given, whatever it points at.
 */
#include "testkit/wad_writer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "testkit/tempdir.h"

namespace testkit {

uint32_t wad_hash(std::string_view name) {
  uint32_t h = 0;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // Only ASCII lowercase letters fold to uppercase, so names differing just in ASCII case hash
    // alike; bytes from 0x80 up are used as they are.
    const uint32_t folded = (c < 0x80 && std::islower(c)) ? static_cast<uint32_t>(std::toupper(c)) : c;
    h = h + folded;
    h = h + (h << 10);
    h = h ^ (h >> 6);
  }
  h = h + (h << 3);
  h = h ^ (h >> 11);
  return h + (h << 15);
}

WadWriter& WadWriter::add(std::string_view name, std::span<const uint8_t> bytes) {
  // Offsets and sizes are stored as u32.
  if (wad_.size() + bytes.size() > UINT32_MAX) throw std::length_error("rom.wad over 4 GiB");
  records_.push_back({wad_hash(name), static_cast<uint32_t>(wad_.size()), static_cast<uint32_t>(bytes.size())});
  wad_.insert(wad_.end(), bytes.begin(), bytes.end());
  return *this;
}

WadWriter& WadWriter::add(std::string_view name, std::string_view text) {
  return add(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

WadWriter& WadWriter::add_record(Record record) {
  records_.push_back(record);
  return *this;
}

std::vector<WadWriter::Record> WadWriter::sorted_records() const {
  std::vector<Record> sorted = records_;
  // The stable sort keeps the order of records that share a hash, such as one name added twice.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) { return a.hash < b.hash; });
  return sorted;
}

Bytes WadWriter::toc() const {
  ByteWriter w;
  for (const Record& r : sorted_records()) w.u32(r.hash).u32(r.offset).u32(r.size);
  return w.take();
}

void WadWriter::write(const std::filesystem::path& dir) const {
  write_file(dir / "rom.toc", toc());
  write_file(dir / "rom.wad", wad_);
}

}  // namespace testkit
