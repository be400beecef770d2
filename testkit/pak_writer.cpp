/*
 * Lays out pak entries on pages as they are added and writes the file in one pass. push gives each
 * entry the current next page and advances it by the entry's page count, so entries sit in add
 * order. write derives the bank starts, turns each entry's page into a bank-relative u16 table
 * value, splits the table between page 0 and the end page, applies header overrides, and writes
 * each entry at its page offset.
 */
#include "testkit/pak_writer.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "testkit/data_folder.h"

namespace testkit {

namespace {

// A bank spans 65536 pages, so an entry's bank is its start page divided by this.
constexpr uint64_t kBankPages = 65536;

std::span<const uint8_t> as_bytes(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

uint32_t PakWriter::push(Entry entry, uint64_t pages) {
  entry.page = next_page_;
  next_page_ += pages;
  entries_.push_back(std::move(entry));
  return count() - 1;
}

uint32_t PakWriter::add(std::span<const uint8_t> bytes, uint32_t pages) {
  // Rounds up: 4097 bytes need 2 pages and 0 bytes need 0.
  const uint64_t needed = (bytes.size() + kPageSize - 1) / kPageSize;
  if (pages == 0) pages = static_cast<uint32_t>(needed);
  if (pages < needed) throw std::length_error("pak entry: more bytes than pages");
  // Reached only for no bytes with pages 0; such entries are made with add_empty.
  if (pages == 0) throw std::length_error("pak entry: a present entry needs a page; use add_empty");
  return push(Entry{0, Bytes(bytes.begin(), bytes.end())}, pages);
}

uint32_t PakWriter::add(std::string_view text, uint32_t pages) { return add(as_bytes(text), pages); }

// Zero pages, so the entry shares its start page with the next one.
uint32_t PakWriter::add_empty() { return push(Entry{}, 0); }

// Takes no pages but still records the current page, which start_page reports.
uint32_t PakWriter::add_absent() { return push(Entry{0, {}, true}, 0); }

PakWriter& PakWriter::skip_to_page(uint64_t page) {
  if (page < next_page_) throw std::invalid_argument("pak: cannot skip backwards");
  next_page_ = page;
  return *this;
}

uint32_t PakWriter::add_directory(const std::vector<std::pair<uint32_t, uint16_t>>& slots, size_t size) {
  // Refuses once any entry exists, since the directory must be entry 0.
  if (!entries_.empty()) throw std::logic_error("pak: the directory is entry 0");
  Bytes dir(size, 0);
  for (const auto& [offset, entry] : slots) {
    // An offset past `size` grows the directory; each entry number is written little-endian.
    if (offset + 2 > dir.size()) dir.resize(offset + 2, 0);
    dir[offset] = static_cast<uint8_t>(entry);
    dir[offset + 1] = static_cast<uint8_t>(entry >> 8);
  }
  return add(dir);
}

PakWriter& PakWriter::header_u32(size_t offset, uint32_t value) {
  // Only the six u32 fields at 0, 4, ..., 20 that write produces can be overridden.
  if (offset > 20 || offset % 4 != 0) throw std::invalid_argument("pak: header fields are u32 at 0 to 20");
  header_overrides_.emplace_back(offset, value);
  return *this;
}

uint32_t PakWriter::bank_start(int bank) const {
  for (uint32_t i = 0; i < count(); ++i)
    if (!entries_[i].absent && entries_[i].page / kBankPages >= static_cast<uint64_t>(bank)) return i;
  return count();
}

uint16_t PakWriter::table_value(uint32_t index, const uint32_t (&starts)[3]) const {
  const Entry& e = entries_[index];
  if (e.absent) return 0xFFFF;
  uint64_t bank = 0;
  while (bank < 3 && index >= starts[bank]) ++bank;
  const uint64_t relative = e.page - bank * kBankPages;
  // 0xFFFF is kept for absent entries, so a relative page of 0xFFFF or more cannot be written.
  if (relative >= 0xFFFF)
    throw std::length_error("pak entry " + std::to_string(index) + " cannot be placed in its bank");
  return static_cast<uint16_t>(relative);
}

void PakWriter::write(const std::filesystem::path& path) const {
  const uint32_t starts[3] = {bank_start(1), bank_start(2), bank_start(3)};
  ByteWriter header;
  header.u32(0xA55AA55A);  // not read by the game
  header.u32(starts[0]).u32(starts[1]).u32(starts[2]).u32(count()).u32(static_cast<uint32_t>(next_page_));
  ByteWriter continuation;
  // Values for entries 0..2035 follow the 24-byte header, filling page 0 exactly (24 + 2036*2 =
  // 4096); later ones go to the continuation at the end page.
  for (uint32_t i = 0; i < count(); ++i) (i < kPage0Entries ? header : continuation).u16(table_value(i, starts));
  // Applied after the layout, so they replace the computed header fields.
  for (const auto& [offset, value] : header_overrides_) header.patch_u32(offset, value);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&out](uint64_t offset, const Bytes& data) {
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  };
  put(0, header.data());
  // Seeking past the current end leaves gaps that the filesystem can keep as holes.
  for (const Entry& e : entries_) put(e.page * kPageSize, e.data);
  put(next_page_ * kPageSize, continuation.data());
  out.close();
  // The stream is closed and checked before the resize so a failed write is reported.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  // Holes up to the end page: the last entry's padding is part of the file.
  std::filesystem::resize_file(path, next_page_ * kPageSize + continuation.size());
}

DataFolder& add_pak(DataFolder& folder, PakWriter pak, std::string_view rel) {
  // The writer is moved into the callback, which writes the file when the folder is written.
  return folder.generated(rel, [pak = std::move(pak)](const std::filesystem::path& path) { pak.write(path); });
}

}  // namespace testkit
