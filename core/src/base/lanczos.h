// Lanczos-3 resampling of 8-bit RGBA pictures.
//   RgbaImage {width, height, pixels}: rows top to bottom, 4 bytes a pixel (red, green, blue, alpha)
//   lanczos3(x) -> the filter kernel sinc(x) * sinc(x / 3), 0 outside (-3, 3)
//   resize_lanczos3(image, width, height) -> the picture resampled to exactly width x height
// The resize is separable (rows, then columns). When a side shrinks, the
// kernel is stretched by the shrink factor so that every source pixel
// counts (a true low-pass); taps past the border repeat the edge pixel.
// Colours are filtered premultiplied by alpha, so that the colour of
// transparent pixels never bleeds into visible ones. Values stay in the
// picture's own (sRGB-encoded) scale.
#pragma once

#include <cstdint>
#include <vector>

namespace dizoda {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

double lanczos3(double x);

// A source without pixels (or whose bytes do not match its size) gives a
// fully transparent picture of the requested size (empty for a side of 0).
// A picture already of that size is returned unchanged.
RgbaImage resize_lanczos3(const RgbaImage& image, uint32_t width, uint32_t height);

}  // namespace dizoda
