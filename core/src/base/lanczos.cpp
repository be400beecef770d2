#include "base/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace dizoda {

namespace {

constexpr double kLobes = 3.0;

// The weights of one output pixel over the contiguous source pixels
// first .. first + weights.size() - 1; they sum to 1.
struct Taps {
  size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> axis_taps(uint32_t source, uint32_t target) {
  std::vector<Taps> taps(target);
  const double scale = static_cast<double>(source) / target;  // source pixels per output pixel
  const double stretch = std::max(1.0, scale);                 // widen the kernel only when shrinking
  const double radius = kLobes * stretch;
  const int64_t last_pixel = static_cast<int64_t>(source) - 1;
  for (uint32_t i = 0; i < target; ++i) {
    if (source == target) {  // exact identity, free of rounding in the sines
      taps[i] = {i, {1.0f}};
      continue;
    }
    // Pixel centres sit at half-integers in both grids.
    const double centre = (i + 0.5) * scale - 0.5;
    const auto lo = static_cast<int64_t>(std::floor(centre - radius));
    const auto hi = static_cast<int64_t>(std::ceil(centre + radius));
    const int64_t first = std::clamp<int64_t>(lo, 0, last_pixel);
    const int64_t last = std::clamp<int64_t>(hi, 0, last_pixel);
    std::vector<double> sums(static_cast<size_t>(last - first + 1), 0.0);
    double total = 0.0;
    for (int64_t j = lo; j <= hi; ++j) {
      const double w = lanczos3((static_cast<double>(j) - centre) / stretch);
      // Taps past the border take the edge pixel.
      sums[static_cast<size_t>(std::clamp<int64_t>(j, 0, last_pixel) - first)] += w;
      total += w;
    }
    Taps& t = taps[i];
    t.first = static_cast<size_t>(first);
    t.weights.reserve(sums.size());
    for (double w : sums) t.weights.push_back(static_cast<float>(w / total));
  }
  return taps;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Back from premultiplied floats; a pixel that ends up transparent has no colour.
void store_pixel(const float* p, uint8_t* out) {
  const float alpha = std::clamp(p[3], 0.0f, 255.0f);
  const uint8_t a = to_byte(alpha);
  if (a == 0) {
    std::fill_n(out, 4, uint8_t{0});
    return;
  }
  for (int c = 0; c < 3; ++c) out[c] = to_byte(p[c] * 255.0f / alpha);
  out[3] = a;
}

}  // namespace

double lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (std::abs(x) >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

RgbaImage resize_lanczos3(const RgbaImage& image, uint32_t width, uint32_t height) {
  if (image.width == width && image.height == height) return image;
  RgbaImage out{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t{image.width} * image.height * 4) {
    return out;
  }

  // Rows first: each source row, premultiplied, becomes a row of `width`
  // pixels; the result stays in float so the second pass loses nothing.
  const std::vector<Taps> across = axis_taps(image.width, width);
  const size_t mid_stride = size_t{width} * 4;
  std::vector<float> mid(mid_stride * image.height);
  std::vector<float> row(size_t{image.width} * 4);
  for (size_t y = 0; y < image.height; ++y) {
    const uint8_t* src = image.pixels.data() + y * image.width * 4;
    for (size_t x = 0; x < image.width; ++x) {
      const float a = src[x * 4 + 3];
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = src[x * 4 + c] * a / 255.0f;
      row[x * 4 + 3] = a;
    }
    float* dst = mid.data() + y * mid_stride;
    for (size_t x = 0; x < width; ++x) {
      const Taps& t = across[x];
      float acc[4] = {0, 0, 0, 0};
      const float* s = row.data() + t.first * 4;
      for (size_t k = 0; k < t.weights.size(); ++k, s += 4) {
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * s[c];
      }
      std::copy_n(acc, 4, dst + x * 4);
    }
  }

  // Then columns: each output row is a weighted sum of whole mid rows.
  const std::vector<Taps> down = axis_taps(image.height, height);
  std::vector<float> acc(mid_stride);
  for (size_t y = 0; y < height; ++y) {
    const Taps& t = down[y];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const float w = t.weights[k];
      const float* s = mid.data() + (t.first + k) * mid_stride;
      for (size_t i = 0; i < mid_stride; ++i) acc[i] += w * s[i];
    }
    uint8_t* dst = out.pixels.data() + y * mid_stride;
    for (size_t x = 0; x < width; ++x) store_pixel(acc.data() + x * 4, dst + x * 4);
  }
  return out;
}

}  // namespace dizoda
