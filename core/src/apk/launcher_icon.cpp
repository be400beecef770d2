/*
 * Turns the APK's launcher picture into a Windows icon file. launcher_picture reads each candidate
 * entry in turn and returns the first that decode_picture accepts. icon_from_picture stretches it
 * to a 256 x 256 master and encodes that master and five smaller resizes with encode_png.
 * icon_file then lays the six PNGs out behind a header and a directory. Failures come back as an
 * empty result, except from decode_picture, which says why.
 */
#include "apk/launcher_icon.h"

#include "apk/apk_checks.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <stb_image.h>
#include <stb_image_write.h>

namespace dizoda {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Any failure (absent entry, read error, bad CRC, too large) just means
// this candidate is not used.
std::optional<std::vector<uint8_t>> read_candidate(const ZipArchive& apk, std::string_view name) {
  auto bytes = read_apk_entry(apk, name, kMaxLauncherPictureBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Little-endian, low byte first: 300 is written as 44, then 1.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  put_u16(out, static_cast<uint16_t>(v));
  put_u16(out, static_cast<uint16_t>(v >> 16));
}

// A side of 256 is written as 0 in the directory's one-byte fields.
uint8_t side_byte(uint32_t size) { return size >= 256 ? 0 : static_cast<uint8_t>(size); }

// Zero, negative and over-large sides are refused: 8192 passes, 8193 does not.
bool side_fits(int side) { return side > 0 && side <= static_cast<int>(kMaxPictureSide); }

// stb keeps the reason for its last failure; a null reason is reported as an unknown error.
std::string stb_failure() {
  const char* reason = stbi_failure_reason();
  return fmt::format("undecodable PNG: {}", reason ? reason : "unknown error");
}

}  // namespace

std::expected<RgbaImage, std::string> decode_picture(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPngSignature.size() || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
    return std::unexpected("not a PNG picture");
  }
  // stb takes the length as an int, so a larger input cannot be passed to it at all.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return std::unexpected("picture file too large");
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // The header alone gives the size, so an oversized picture costs nothing.
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected(stb_failure());
  }
  if (!side_fits(width) || !side_fits(height)) {
    return std::unexpected(
        fmt::format("picture of {} x {} exceeds {} x {}", width, height, kMaxPictureSide, kMaxPictureSide));
  }
  // Rows must come out top row first, so a flip that was set earlier on this thread cannot turn
  // the picture upside down.
  stbi_set_flip_vertically_on_load_thread(0);
  // Asking for 4 channels makes stb expand every colour type to RGBA, and the unique_ptr frees the
  // pixels on every return path.
  const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), &stbi_image_free);
  if (!pixels) return std::unexpected(stb_failure());
  // The full decode reports the size again, and the copy below is sized from it, so the size is
  // checked once more.
  if (!side_fits(width) || !side_fits(height)) return std::unexpected("picture size changed while decoding");
  RgbaImage image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  // That is width * height * 4 bytes: a 192 x 192 picture gives 147456.
  image.pixels.assign(pixels.get(), pixels.get() + size_t{image.width} * image.height * 4);
  return image;
}

std::optional<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
  // Width is capped at INT_MAX / 4 so that the row stride width * 4 fits the int that stb takes.
  // The pixel count must match exactly, because stb reads height rows of that stride.
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
      image.pixels.size() != size_t{image.width} * image.height * 4) {
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  // stb may call this several times, each time with the next piece of the file, and the pieces are
  // appended in order.
  const auto append = [](void* context, void* data, int size) {
    auto& sink = *static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    sink.insert(sink.end(), bytes, bytes + size);
  };
  const int width = static_cast<int>(image.width);
  if (!stbi_write_png_to_func(append, &out, width, static_cast<int>(image.height), 4, image.pixels.data(),
                              width * 4)) {
    return std::nullopt;
  }
  return out;
}

std::optional<RgbaImage> launcher_picture(const ZipArchive& apk) {
  // An entry that is missing, unreadable or undecodable only moves on to the next one; when none
  // decodes, the result is nothing.
  for (std::string_view name : kLauncherIconEntries) {
    const auto bytes = read_candidate(apk, name);
    if (!bytes) continue;
    auto picture = decode_picture(*bytes);
    if (picture) return std::move(*picture);
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> icon_from_picture(const RgbaImage& picture) {
  // Stretched, not fitted: the aspect ratio is not kept. A 256 x 256
  // picture comes back unchanged.
  const RgbaImage master = resize_lanczos3(picture, kIconMasterSize, kIconMasterSize);
  std::vector<IconImage> images;
  images.reserve(ICON_FRAME_SIZES.size());
  for (uint32_t size : ICON_FRAME_SIZES) {
    // Every smaller frame comes from the master, never from the source.
    auto png = encode_png(size == kIconMasterSize ? master : resize_lanczos3(master, size, size));
    if (!png) return std::nullopt;
    images.push_back({size, std::move(*png)});
  }
  return icon_file(images);
}

std::optional<std::vector<uint8_t>> icon_file(std::span<const IconImage> images) {
  const size_t directory_end = kIconHeaderSize + kIconEntrySize * images.size();
  size_t total = directory_end;
  for (const IconImage& image : images) total += image.png.size();
  // The image count field is 16 bits and the offsets are 32 bits, so totals beyond those cannot be
  // described.
  if (images.size() > std::numeric_limits<uint16_t>::max() || total > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }

  std::vector<uint8_t> out;
  out.reserve(total);
  put_u16(out, 0);  // reserved
  put_u16(out, 1);  // type: icon
  put_u16(out, static_cast<uint16_t>(images.size()));
  // With six frames, the PNG data begins at 6 + 16 * 6 = 102 bytes, which is the first offset
  // written.
  auto offset = static_cast<uint32_t>(directory_end);
  for (const IconImage& image : images) {
    out.push_back(side_byte(image.size));  // width
    out.push_back(side_byte(image.size));  // height
    out.push_back(0);                      // palette colours
    out.push_back(0);                      // reserved
    put_u16(out, 0);                       // colour planes
    put_u16(out, 32);                      // bits per pixel
    put_u32(out, static_cast<uint32_t>(image.png.size()));
    put_u32(out, offset);
    // Offsets follow the order in which the PNGs are appended below, so both loops must walk the
    // images the same way.
    offset += static_cast<uint32_t>(image.png.size());
  }
  for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

// Nothing when no candidate decodes or any encoding step fails.
std::optional<std::vector<uint8_t>> launcher_icon_ico(const ZipArchive& apk) {
  const auto picture = launcher_picture(apk);
  if (!picture) return std::nullopt;
  return icon_from_picture(*picture);
}

}  // namespace dizoda
