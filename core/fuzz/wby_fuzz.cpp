// Feeds arbitrary bytes to the sibling-game readers. The first byte picks
// the target: odd walks the bytes as a character model; even takes the rest
// as an unscrambled data_main.wad and runs every reader over it. All must
// fail cleanly, never read outside the input and never allocate from a
// declared size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wby/wby_archive.h"
#include "wby/wby_characters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dizoda;
  if (size == 0) return 0;
  const std::span<const uint8_t> input(data + 1, size - 1);
  if (data[0] & 1) {
    (void)model_texture_names(input);
    return 0;
  }

  const CancelFlag cancel{false};
  std::vector<uint8_t> stored(input.begin(), input.end());
  wad_unscramble(stored, 0);
  auto apk = open_wad(std::make_unique<MemoryWadSource>(std::move(stored)), 0, cancel);
  if (!apk) return 0;
  (void)read_character_defs(*apk, cancel);
  if (auto img = read_img_directory(*apk, cancel)) {
    (void)merge_bike_banks(*apk, *img, cancel);
    for (const auto& [name, range] : *img) {
      if (auto bytes = read_apk_range(*apk, range.offset, range.size, cancel)) (void)model_texture_names(*bytes);
    }
  }
  if (auto mapping = read_texture_mapping(*apk, cancel)) {
    for (const auto& [texture, path] : mapping->by_name) {
      if (auto resolved = resolve_texture(*mapping, "txd", texture)) {
        (void)read_wad_file(*apk, "textures_etc/" + *resolved + ".pvr", cancel);
      }
    }
  }
  return 0;
}
