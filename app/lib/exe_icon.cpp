/*
 * Turns an ICO file into PE icon resources: each directory entry's image bytes become RT_ICON i+1,
 * and a group directory is built in memory with the entry's width, height, colours, planes and bit
 * depth but the icon's resource ID where the file offset was, then stored as RT_GROUP_ICON 1. A
 * bad ICO entry found partway through returns without calling commit.
 */
#include "lib/exe_icon.h"

#include <vector>

#include "base/le.h"
#include "lib/pe_resources.h"

namespace dizoda {
namespace {

constexpr size_t kIcoHeaderSize = 6;
constexpr size_t kIcoEntrySize = 16;
// A group entry is 14 bytes, two fewer than an ICO entry, because its last field is a 16-bit
// resource ID where the ICO has a 32-bit file offset.
constexpr size_t kGroupEntrySize = 14;

}  // namespace

std::expected<void, std::string> stamp_exe_icon(const std::filesystem::path& exe, std::span<const uint8_t> ico) {
  if (ico.size() < kIcoHeaderSize) return std::unexpected(std::string(kNotAnIco));
  const uint16_t count = le16(ico, 4);

  auto update = ResourceUpdate::begin(exe);
  if (!update) return std::unexpected(update.error());

  std::vector<uint8_t> group(kIcoHeaderSize + kGroupEntrySize * count, 0);
  put_le16(group, 2, 1);
  put_le16(group, 4, count);
  bool failed = false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t entry = kIcoHeaderSize + kIcoEntrySize * uint64_t(i);
    // Bounds are added in 64 bits so offset plus size cannot wrap; for example a count of 2 needs
    // at least 6 + 32 = 38 bytes of directory.
    if (entry + kIcoEntrySize > ico.size()) return std::unexpected(std::string(kNotAnIco));
    const uint32_t size = le32(ico, entry + 8);
    const uint32_t offset = le32(ico, entry + 12);
    if (uint64_t(offset) + size > ico.size()) return std::unexpected(std::string(kNotAnIco));

    failed |= !update->put(kRtIcon, uint32_t(i + 1), kLangEnUs, ico.subspan(offset, size));

    // Width, height and colour count as given; the reserved byte stays 0.
    const size_t at = kIcoHeaderSize + kGroupEntrySize * i;
    group[at] = ico[entry];
    group[at + 1] = ico[entry + 1];
    group[at + 2] = ico[entry + 2];
    put_le16(group, at + 4, le16(ico, entry + 4));  // planes
    put_le16(group, at + 6, le16(ico, entry + 6));  // bits per pixel
    put_le32(group, at + 8, size);
    put_le16(group, at + 12, uint16_t(i + 1));
  }
  failed |= !update->put(kRtGroupIcon, uint32_t(1), kLangEnUs, group);
  if (failed) return std::unexpected(std::string(kIconWriteFailed));
  return std::move(*update).commit();
}

}  // namespace dizoda
