#include "base/lanczos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace dizoda {
namespace {

using Pixel = std::array<uint8_t, 4>;

RgbaImage filled(uint32_t width, uint32_t height, Pixel colour) {
  RgbaImage image{width, height, {}};
  for (size_t i = 0; i < size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  return image;
}

Pixel at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.data() + (size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void set(RgbaImage& image, uint32_t x, uint32_t y, Pixel colour) {
  std::copy(colour.begin(), colour.end(), image.pixels.begin() + (size_t{y} * image.width + x) * 4);
}

// Opaque black and white squares of one pixel.
RgbaImage checkerboard(uint32_t size) {
  RgbaImage image = filled(size, size, {0, 0, 0, 255});
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      if ((x + y) % 2) set(image, x, y, {255, 255, 255, 255});
    }
  }
  return image;
}

TEST(Lanczos, KernelValues) {
  struct Case {
    double x;
    double value;
  };
  // sinc(x) * sinc(x / 3) with sinc(x) = sin(pi x) / (pi x).
  const Case cases[] = {
      {0.0, 1.0},        {0.5, 0.6079271},   {-0.5, 0.6079271}, {1.0, 0.0}, {1.5, -0.1350949},
      {2.0, 0.0},        {2.5, 0.0243170},   {-2.5, 0.0243170}, {3.0, 0.0}, {-3.0, 0.0},
      {3.5, 0.0},        {100.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(lanczos3(c.x), c.value, 1e-7) << "x = " << c.x;
}

TEST(Lanczos, FlatColourStaysFlatAtExactSizes) {
  struct Case {
    uint32_t from_w, from_h, to_w, to_h;
  };
  const Case cases[] = {
      {192, 192, 256, 256}, {300, 200, 256, 256}, {256, 256, 16, 16}, {256, 256, 48, 48},
      {7, 3, 48, 5},        {1, 1, 16, 16},       {1000, 1, 3, 2},    {5, 9, 5, 4},
  };
  const Pixel colours[] = {{200, 40, 90, 130}, {13, 250, 0, 255}, {0, 0, 0, 0}, {255, 255, 255, 1}};
  for (const Case& c : cases) {
    for (const Pixel& colour : colours) {
      const RgbaImage out = resize_lanczos3(filled(c.from_w, c.from_h, colour), c.to_w, c.to_h);
      const Pixel expected = colour[3] == 0 ? Pixel{0, 0, 0, 0} : colour;
      EXPECT_EQ(out, filled(c.to_w, c.to_h, expected))
          << c.from_w << "x" << c.from_h << " -> " << c.to_w << "x" << c.to_h << " colour " << int(colour[0]);
    }
  }
}

TEST(Lanczos, SameSizeIsUnchanged) {
  // Colours under a tiny alpha would not survive a trip through premultiplied values.
  RgbaImage image = checkerboard(9);
  set(image, 4, 4, {201, 7, 99, 1});
  set(image, 0, 8, {33, 44, 55, 0});
  EXPECT_EQ(resize_lanczos3(image, 9, 9), image);
}

TEST(Lanczos, CheckerboardAveragesWhenShrunk) {
  // Halving pairs every tap with one of the other colour; shrinking by 3
  // only averages because the kernel is widened (unwidened, each output
  // would copy one source pixel and keep full contrast).
  for (const uint32_t factor : {2u, 3u}) {
    const RgbaImage out = resize_lanczos3(checkerboard(96), 96 / factor, 96 / factor);
    ASSERT_EQ(out.pixels.size(), size_t{96 / factor} * (96 / factor) * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        const Pixel p = at(out, x, y);
        const bool interior = x >= 3 && y >= 3 && x + 3 < out.width && y + 3 < out.height;
        // Near the border the repeated edge pixel skews the pattern a little.
        const int tolerance = interior ? 1 : 8;
        EXPECT_NEAR(p[0], 127.5, tolerance) << "factor " << factor << " at " << x << "," << y;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[0], p[2]);
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}

TEST(Lanczos, MirroredPictureGivesMirroredResult) {
  // A black-to-white step in the middle: any misplaced sample position
  // breaks the symmetry of the result.
  struct Case {
    uint32_t from, to;
  };
  for (const Case c : {Case{64, 16}, Case{10, 25}, Case{300, 256}, Case{6, 256}, Case{192, 48}}) {
    RgbaImage step = filled(c.from, 1, {0, 0, 0, 255});
    for (uint32_t x = c.from / 2; x < c.from; ++x) set(step, x, 0, {255, 255, 255, 255});
    const RgbaImage out = resize_lanczos3(step, c.to, 1);
    for (uint32_t x = 0; x < c.to; ++x) {
      EXPECT_NEAR(at(out, x, 0)[0] + at(out, c.to - 1 - x, 0)[0], 255, 1) << c.from << " -> " << c.to << " at " << x;
    }
    EXPECT_EQ(at(out, 0, 0)[0], 0);
    EXPECT_EQ(at(out, c.to - 1, 0)[0], 255);
  }
}

TEST(Lanczos, TransparentColourDoesNotBleed) {
  // Invisible red beside opaque green: filtering premultiplied colours keeps
  // every visible output pixel pure green, whatever its alpha.
  RgbaImage image = filled(64, 64, {255, 0, 0, 0});
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 32; x < 64; ++x) set(image, x, y, {0, 255, 0, 255});
  }
  for (const uint32_t size : {17u, 48u, 100u}) {
    const RgbaImage out = resize_lanczos3(image, size, size);
    bool saw_partial = false;
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) {
        const Pixel p = at(out, x, y);
        if (p[3] == 0) {
          EXPECT_EQ(p, (Pixel{0, 0, 0, 0}));
        } else {
          EXPECT_EQ(p, (Pixel{0, 255, 0, p[3]})) << size << " at " << x << "," << y;
          saw_partial |= p[3] < 255;
        }
      }
    }
    EXPECT_TRUE(saw_partial);
  }
}

TEST(Lanczos, EmptyInputGivesTransparentPicture) {
  EXPECT_EQ(resize_lanczos3(RgbaImage{}, 4, 2), filled(4, 2, {0, 0, 0, 0}));
  EXPECT_EQ(resize_lanczos3(RgbaImage{3, 3, {1, 2, 3}}, 2, 2), filled(2, 2, {0, 0, 0, 0}));
  EXPECT_TRUE(resize_lanczos3(filled(3, 3, {1, 2, 3, 4}), 0, 5).pixels.empty());
}

}  // namespace
}  // namespace dizoda
