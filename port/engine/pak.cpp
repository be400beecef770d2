// The game.pak reader and its entry-0 directory.
#include "engine/pak.h"
#include "engine/le.h"

#include <algorithm>

namespace {

}  // namespace

bool Pak::open(const std::string& path) {
  // Nothing of a previously opened file may survive a failed open: its page
  // table would index the new file.
  bankStart1 = bankStart2 = bankStart3 = count = endPage = 0;
  pages.clear();
  if (!file.open(path)) return false;

  std::vector<uint8_t> table(kPageSize);
  if (file.read(table.data(), kPageSize) != kPageSize) return false;
  bankStart1 = le32(&table[4]);
  bankStart2 = le32(&table[8]);
  bankStart3 = le32(&table[12]);
  count = le32(&table[16]);
  endPage = le32(&table[20]);
  if (count < 1 || count > kMaxEntries) return false;

  // A table beyond page 0 continues at the end page; read its whole pages
  // but require only the values that the count needs.
  const uint64_t tableBytes = kHeaderSize + 2ull * count;
  if (tableBytes > kPageSize) {
    const uint64_t wholePages = (tableBytes + kPageSize - 1) / kPageSize;
    const uint64_t offset = uint64_t(endPage) * kPageSize;
    if (offset > file.size() || !file.seek(offset)) return false;
    table.resize(wholePages * kPageSize);
    const uint64_t got = file.read(table.data() + kPageSize, table.size() - kPageSize);
    if (got < tableBytes - kPageSize) return false;
  }

  std::vector<uint16_t> values(size_t(count) + 1);
  for (uint32_t i = 0; i < count; ++i) values[i] = le16(&table[kHeaderSize + 2 * size_t(i)]);
  values[count] = uint16_t(endPage);
  pages = std::move(values);
  return true;
}

uint32_t Pak::bankOf(uint32_t index) const {
  if (index < bankStart1) return 0;
  if (index < bankStart2) return 1;
  if (index < bankStart3) return 2;
  return 3;
}

uint32_t Pak::pageOf(uint32_t index) const {
  // The table, not count, bounds the lookup: a failed open keeps count.
  if (index >= count || size_t(index) + 1 >= pages.size()) return 0;
  return bankOf(index) * kBankPages + pages[index];
}

bool Pak::lengthPages(uint32_t index, uint32_t* out) const {
  if (index >= count || size_t(index) + 1 >= pages.size()) return false;
  const uint16_t start = pages[index];
  const uint16_t next = pages[index + 1];
  if (start == kAbsent || next == kAbsent) return false;
  // Modulo 65536, so an entry that crosses into the next bank comes out right.
  *out = uint16_t(next - start);
  return true;
}

bool Pak::sizeBytes(uint32_t index, uint32_t* out) const {
  uint32_t n = 0;
  if (!lengthPages(index, &n)) return false;
  if (out) *out = n * kPageSize;
  return true;
}

bool Pak::readBytes(uint32_t index, uint64_t maxBytes, std::vector<uint8_t>& out) {
  uint32_t n = 0;
  if (!lengthPages(index, &n) || n == 0) return false;
  const uint64_t length = std::min<uint64_t>(maxBytes, uint64_t(n) * kPageSize);
  const uint64_t offset = uint64_t(pageOf(index)) * kPageSize;
  // Check against the file before sizing the caller's vector, so a table
  // value cannot make us allocate what the file does not hold.
  if (offset > file.size() || length > file.size() - offset) return false;
  if (!file.seek(offset)) return false;
  out.resize(length);
  return file.read(out.data(), length) == length;
}

bool Pak::read(uint32_t index, std::vector<uint8_t>& out) { return readBytes(index, UINT64_MAX, out); }

bool Pak::readPrefix(uint32_t index, uint32_t maxBytes, std::vector<uint8_t>& out) {
  return readBytes(index, maxBytes, out);
}

bool Pak_DirectoryEntry(Pak& pak, PakSlot slot, uint32_t minBytes, uint32_t* entry) {
  const uint32_t at = static_cast<uint32_t>(slot);
  // Only the directory's head is needed to check its length against minBytes.
  const uint32_t need = std::max(minBytes, at + 2);
  std::vector<uint8_t> dir;
  if (!pak.readPrefix(0, need, dir) || dir.size() < need) return false;
  *entry = le16(&dir[at]);
  return true;
}

bool Pak_ReadDirectoryEntry(Pak& pak, PakSlot slot, uint32_t minBytes, std::vector<uint8_t>& out) {
  uint32_t entry = 0;
  return Pak_DirectoryEntry(pak, slot, minBytes, &entry) && pak.read(entry, out);
}

std::string Pak_Problem(const std::string& path) {
  if (std::string problem = Data_FileProblem(path); !problem.empty()) return problem;
  DataFile file;
  uint8_t header[Pak::kHeaderSize];
  if (!file.open(path) || file.read(header, sizeof header) != sizeof header) return "truncated";
  const uint64_t endPage = le32(&header[20]);
  if (file.size() < Pak::kPageSize || endPage * Pak::kPageSize > file.size()) return "truncated";
  return "invalid";
}
