/*
 * Finds the widest PNG frame in an ICO file. It walks the 16-byte directory entries after the
 * 6-byte header, reads each entry's width, data size and data offset, and keeps the first frame of
 * the greatest width whose data starts with the PNG signature.
 */
#include "lib/game_icon.h"

#include <algorithm>
#include <array>

#include "base/le.h"

namespace dizoda {
namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

}  // namespace

std::optional<std::span<const uint8_t>> largest_icon_frame(std::span<const uint8_t> ico) {
  if (ico.size() < kHeaderSize) return std::nullopt;
  const uint16_t count = le16(ico, 4);
  std::optional<std::span<const uint8_t>> best;
  unsigned best_width = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t entry = kHeaderSize + kEntrySize * uint64_t{i};
    // A directory cut short fails the whole file, but a frame whose data lies outside the file is
    // only skipped below.
    if (entry + kEntrySize > ico.size()) return std::nullopt;
    const unsigned width = ico[entry] == 0 ? 256 : ico[entry];
    const uint32_t size = le32(ico, entry + 8);
    const uint32_t offset = le32(ico, entry + 12);
    if (uint64_t{offset} + size > ico.size()) continue;
    const std::span<const uint8_t> frame = ico.subspan(offset, size);
    if (width > best_width && is_png(frame)) {
      best = frame;
      best_width = width;
    }
  }
  return best;
}

}  // namespace dizoda
