// The rom.toc/rom.wad archive pair.
#include "engine/wad.h"
#include "engine/le.h"

#include <algorithm>

namespace {

}  // namespace

bool Wad::open(const std::string& dir) {
  std::vector<uint8_t> toc;
  if (!Data_ReadAll(dir + "/rom.toc", toc)) return false;

  // A trailing partial record is ignored.
  std::vector<Entry> table(toc.size() / kRecordSize);
  for (size_t i = 0; i < table.size(); ++i) {
    const uint8_t* rec = toc.data() + i * kRecordSize;
    table[i] = Entry{le32(rec), le32(rec + 4), le32(rec + 8)};
  }
  entries_ = std::move(table);
  return file_.open(dir + "/rom.wad");
}

uint32_t Wad::hashName(std::string_view name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') c -= 32;
    h += c;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

const Wad::Entry* Wad::find(std::string_view name) const {
  const uint32_t hash = hashName(name);
  // The table is sorted by hash; of equal hashes the first one counts.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                             [](const Entry& e, uint32_t h) { return e.hash < h; });
  return (it != entries_.end() && it->hash == hash) ? &*it : nullptr;
}

bool Wad::size(std::string_view name, uint32_t* out) const {
  const Entry* e = find(name);
  if (!e) return false;
  if (out) *out = e->size;
  return true;
}

bool Wad::read(std::string_view name, std::vector<uint8_t>& out) {
  const Entry* e = find(name);
  if (!e || !file_.isOpen()) return false;
  // The record's sizes come from the file: check them against rom.wad before
  // allocating anything, so a corrupt table cannot ask for gigabytes.
  if (uint64_t(e->offset) + e->size > file_.size()) return false;
  if (!file_.seek(e->offset)) return false;
  std::vector<uint8_t> bytes(e->size);
  if (file_.read(bytes.data(), bytes.size()) != bytes.size()) return false;
  out = std::move(bytes);
  return true;
}
