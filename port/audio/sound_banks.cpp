// Sound bank files and the mapping from vehicle bank types to them.
#include <utility>

#include "audio/sound.h"
#include "engine/gamefs.h"
#include "engine/le.h"

// Types 1..4 share carbnk1, while 5..18 and 21..24 subtract 3 and 5 from the type. For example,
// type 5 gives "carbnk2" and type 21 gives "carbnk16". Any type outside 0..24 gives the empty
// name.
std::string bankFile(int type) {
  if (type == 0) return "resbnk";
  if (type >= 1 && type <= 4) return "carbnk1";
  if (type >= 5 && type <= 18) return "carbnk" + std::to_string(type - 3);
  if (type == 19) return "carbnkpl";
  if (type == 20) return "carbnkgn";
  if (type >= 21 && type <= 24) return "carbnk" + std::to_string(type - 5);
  return {};
}

void Sound::Bank::clear() {
  bytes.clear();
  entries.clear();
}

bool Sound::Bank::load(GameFs& fs, const char* name) {
  clear();
  std::vector<uint8_t> file;
  if (!fs.read(std::string(name) + ".bin", file)) return false;
  return parse(std::move(file));
}

bool Sound::Bank::parse(std::vector<uint8_t> file) {
  clear();
  if (file.size() < 4) return false;
  // The count and every entry field are read little-endian. A count of 3 needs at least 4 + 3 × 12
  // = 40 bytes.
  const uint64_t count = le32(file.data());
  // In 64 bits: a count near 2^32 must not wrap into a small table size.
  if (4 + kEntrySize * count > file.size()) return false;
  entries.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* p = file.data() + 4 + kEntrySize * i;
    entries[i] = Entry{le32(p), le32(p + 4), le32(p + 8)};
  }
  // The bank keeps the whole file, so entry offsets index `bytes` directly from its start.
  bytes = std::move(file);
  return true;
}

bool Sound::Bank::sample(int index, const unsigned char*& data, unsigned& length, unsigned& rate) const {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
  const uint64_t header = entries[static_cast<size_t>(index)].offset;
  const uint64_t start = header + kSampleHeaderSize;
  // With start within the file, the reads at +4 and +20 stay inside the header.
  if (start > bytes.size()) return false;
  const uint8_t* h = bytes.data() + header;
  uint64_t size = le32(h + 4);
  // A short file trims the data rather than rejecting it. For example, a 1000-byte file with start
  // 900 and length 200 plays 100 bytes.
  if (start + size > bytes.size()) size = bytes.size() - start;
  if (size == 0) return false;
  data = bytes.data() + start;
  length = static_cast<unsigned>(size);
  rate = le32(h + 20);
  return true;
}
