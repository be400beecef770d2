// Arbitrary bytes as the archive pair: a u32 length, that many bytes of
// rom.toc, the rest rom.wad. Every record found reads either exactly its
// bytes from inside rom.wad or nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/le.h"
#include "engine/gamefs.h"
#include "engine/wad.h"
#include "fuzz/scratch_file.h"

namespace {

// A folder of its own for the two files, removed when the process ends.
const std::string& scratchDir() {
  static const std::string dir = [] {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string d = std::string(base) + "/wad_fuzz_XXXXXX";
      if (mkdtemp(d.data())) return d;
    }
    std::abort();
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }) == 0;
  (void)removedAtExit;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string& dir = scratchDir();
  const size_t tocSize = size_t(std::min<uint64_t>(le32(data), size - 4));
  fuzzscratch::write(dir + "/rom.toc", data + 4, tocSize);
  const size_t wadSize = size - 4 - tocSize;
  fuzzscratch::write(dir + "/rom.wad", data + 4 + tocSize, wadSize);

  // As the game's loaders read it: through the loose-file index, by name.
  GameFs fs;
  const bool opened = fs.open(dir);
  fuzzscratch::check(fs.wad().entries().size() == tocSize / Wad::kRecordSize);
  fuzzscratch::check(opened == fs.wad().file().isOpen());
  for (const char* name : {"world.bin", "timecycle.dat", "resbnk.bin", "sfx.bin", "speech.bin", "SS_Hud.png",
                           "e_main.tbq", "font_20x20.png"}) {
    const Wad::Entry* e = fs.wad().find(name);
    std::vector<uint8_t> out(3, 0xAB);
    const bool read = fs.read(name, out);
    if (!e || !opened || uint64_t(e->offset) + e->size > wadSize) {
      // Nothing to read: the output keeps what it held.
      fuzzscratch::check(!read && out.size() == 3 && out[0] == 0xAB);
      continue;
    }
    fuzzscratch::check(read && out.size() == e->size);
    fuzzscratch::check(std::equal(out.begin(), out.end(), data + 4 + tocSize + e->offset));
  }
  return 0;
}
