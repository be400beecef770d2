// PVRTC images built block by block, decoded in software.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/pvrtc.h"
#include "testkit/texture_writer.h"

namespace {

using testkit::Bytes;
using testkit::PvrtcBlock;

struct Px {
  int r, g, b, a;
  friend bool operator==(const Px&, const Px&) = default;
};
std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

struct Image {
  int width = 0;
  std::vector<uint8_t> rgba;
  Px at(int x, int y) const {
    const uint8_t* p = &rgba.at((size_t(y) * width + x) * 4);
    return {p[0], p[1], p[2], p[3]};
  }
};

// Blocks by their index in the data; unset blocks are zero.
Bytes blocks(const std::map<size_t, PvrtcBlock>& by_index) {
  Bytes data(by_index.empty() ? 0 : (by_index.rbegin()->first + 1) * 8);
  for (const auto& [index, block] : by_index) {
    const Bytes b = testkit::pvrtc_block(block);
    std::copy(b.begin(), b.end(), data.begin() + index * 8);
  }
  return data;
}

Image decode(const Bytes& data, int w, int h, bool two_bpp) {
  Image img{w, std::vector<uint8_t>(size_t(w) * h * 4)};
  EXPECT_TRUE(DecodePVRTC(data, w, h, two_bpp, img.rgba));
  return img;
}

// Black colour A, white colour B: a pixel's grey level shows its weight.
const uint16_t kBlackA = testkit::pvrtc_opaque_a(0, 0, 0);
const uint16_t kWhiteB = testkit::pvrtc_opaque_b(31, 31, 31);

Px grey(int weight) {
  const int v = int(255.0f * weight / 8 + 0.5f);
  return {v, v, v, 255};
}

TEST(Pvrtc, FourBppWeightsIgnoreTheModeFlag) {
  // Pixel (x, y) gets the 2-bit value (x + y) mod 4.
  uint32_t modulation = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) modulation |= uint32_t((x + y) & 3) << (y * 8 + x * 2);
  const int weights[4] = {0, 3, 5, 8};
  for (bool mode : {false, true}) {
    const Image img = decode(blocks({{0, {modulation, kBlackA, kWhiteB, mode}}}), 4, 4, false);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(img.at(x, y), grey(weights[(x + y) & 3])) << x << "," << y << " mode " << mode;
  }
}

TEST(Pvrtc, ColoursExpandByTheirBitCounts) {
  struct Case {
    uint16_t a, b;
    Px want_a, want_b;
  };
  const Case cases[] = {
      {testkit::pvrtc_opaque_a(31, 16, 7), testkit::pvrtc_opaque_b(1, 30, 16), {255, 132, 119, 255}, {8, 247, 132, 255}},
      {testkit::pvrtc_translucent_a(3, 10, 5, 3), testkit::pvrtc_translucent_b(7, 15, 0, 8),
       {170, 85, 109, 109}, {255, 0, 136, 255}},
      {testkit::pvrtc_translucent_a(0, 15, 15, 7), testkit::pvrtc_translucent_b(0, 1, 2, 3),
       {255, 255, 255, 0}, {17, 34, 51, 0}},
  };
  for (const Case& c : cases) {
    // Pixel (0, 0) takes weight 0 (colour A), pixel (1, 0) weight 8 (colour B).
    const Image img = decode(blocks({{0, {3u << 2, c.a, c.b}}}), 4, 4, false);
    EXPECT_EQ(img.at(0, 0), c.want_a);
    EXPECT_EQ(img.at(1, 0), c.want_b);
  }
}

struct OrderCase {
  const char* name;
  int width, height;
  bool two_bpp;
  std::vector<std::array<int, 3>> blocks;  // column, row, index in the data
};

class PvrtcOrder : public ::testing::TestWithParam<OrderCase> {};

// Every block has its own colour A and weight 0; at a block's centre the
// colour is that block's alone.
TEST_P(PvrtcOrder, BlocksFollowTheTwiddledOrder) {
  const OrderCase& c = GetParam();
  std::map<size_t, PvrtcBlock> by_index;
  for (const auto& [col, row, index] : c.blocks)
    by_index[index] = {0, testkit::pvrtc_opaque_a(unsigned(index), unsigned(col), unsigned(row)), 0};
  const Bytes data = blocks(by_index);
  EXPECT_EQ(PVRTC_DataSize(c.width, c.height, c.two_bpp), data.size());

  const Image img = decode(data, c.width, c.height, c.two_bpp);
  const int bw = c.two_bpp ? 8 : 4;
  for (const auto& [col, row, index] : c.blocks) {
    const Px want{int(index * 255.0f / 31 + 0.5f), int(col * 255.0f / 31 + 0.5f), int(row * 255.0f / 15 + 0.5f), 255};
    EXPECT_EQ(img.at(col * bw + bw / 2, row * 4 + 2), want) << "block " << col << "," << row;
  }

  Bytes short_data(data.begin(), data.end() - 1);
  std::vector<uint8_t> out(size_t(c.width) * c.height * 4, 0xAB);
  EXPECT_FALSE(DecodePVRTC(short_data, c.width, c.height, c.two_bpp, out));
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xAB));
}

INSTANTIATE_TEST_SUITE_P(
    Grids, PvrtcOrder,
    ::testing::Values(
        OrderCase{"Wide", 16, 8, false,
                  {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 4}, {2, 1, 5}, {3, 0, 6}, {3, 1, 7}}},
        OrderCase{"Tall", 8, 16, false,
                  {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {0, 2, 4}, {0, 3, 5}, {1, 2, 6}, {1, 3, 7}}},
        OrderCase{"Square", 16, 16, false,
                  {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {0, 2, 4}, {0, 3, 5}, {1, 2, 6}, {1, 3, 7},
                   {2, 0, 8}, {2, 1, 9}, {3, 0, 10}, {3, 1, 11}, {2, 2, 12}, {2, 3, 13}, {3, 2, 14}, {3, 3, 15}}},
        // Three blocks a side: the order leaves gaps, and the last block is 12.
        OrderCase{"ThreeByThree", 12, 12, false,
                  {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {0, 2, 4}, {1, 2, 6}, {2, 0, 8}, {2, 1, 9}, {2, 2, 12}}},
        OrderCase{"TwoBppRow", 32, 4, true, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}},
        OrderCase{"TwoBppSquare", 16, 8, true, {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Colours are blended between block centres and wrap around the image.
TEST(Pvrtc, ColoursBlendBilinearlyAndWrap) {
  const uint16_t white_a = testkit::pvrtc_opaque_a(31, 31, 15);
  const int along[8] = {128, 64, 0, 64, 128, 191, 255, 191};

  const Image wide = decode(blocks({{0, {0, kBlackA, 0}}, {1, {0, white_a, 0}}}), 8, 4, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.at(x, y), (Px{along[x], along[x], along[x], 255})) << x << "," << y;

  const Image tall = decode(blocks({{0, {0, kBlackA, 0}}, {1, {0, white_a, 0}}}), 4, 8, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(tall.at(x, y), (Px{along[y], along[y], along[y], 255})) << x << "," << y;
}

TEST(Pvrtc, TwoBppOneBitPerPixel) {
  const uint32_t modulation = 0xA5C3F00Fu;
  const Image img = decode(blocks({{0, {modulation, kBlackA, kWhiteB}}}), 8, 4, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.at(x, y), grey(((modulation >> (y * 8 + x)) & 1) ? 8 : 0)) << x << "," << y;
}

struct FillCase {
  const char* name;
  uint32_t modulation;
  std::vector<std::array<int, 3>> pixels;  // x, y, weight
};

class PvrtcTwoBppInterpolated : public ::testing::TestWithParam<FillCase> {};

// One 8x4 block with the mode flag set. The stored values in row order are
// row 0: x = 0, 2, 4, 6 (bits 0-7), row 1: x = 1, 3, 5, 7 (bits 8-15), row 2:
// x = 0, 2, 4, 6 (bits 16-23), row 3: x = 1, 3, 5, 7 (bits 24-31).
TEST_P(PvrtcTwoBppInterpolated, FillsTheOtherPixelsFromTheirNeighbours) {
  const FillCase& c = GetParam();
  const Image img = decode(blocks({{0, {c.modulation, kBlackA, kWhiteB, true}}}), 8, 4, true);
  for (const auto& [x, y, weight] : c.pixels) EXPECT_EQ(img.at(x, y), grey(weight)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PvrtcTwoBppInterpolated,
    ::testing::Values(
        // Bit 0 set, bit 20 clear: horizontal. Stored (0,0) = 3, (2,0) = 0,
        // (4,0) = 2, (6,0) = 1, and (4,2) = 3 once bit 20 takes bit 21.
        FillCase{"Horizontal", 0x00200063u,
                 {{0, 0, 8}, {2, 0, 0}, {4, 0, 5}, {6, 0, 3}, {1, 0, 4}, {3, 0, 3}, {5, 0, 4},
                  {7, 0, 6}, {4, 2, 8}, {3, 2, 4}, {5, 2, 4}, {0, 1, 0}}},
        // Bit 20 set: vertical; the same stored values.
        FillCase{"Vertical", 0x00300063u, {{4, 0, 5}, {4, 2, 8}, {4, 1, 7}, {4, 3, 7}, {0, 1, 4}, {1, 0, 0}}},
        // Bit 0 clear: both directions; bit 0 then takes bit 1, so (0,0) = 3.
        FillCase{"Both", 0x00300062u, {{0, 0, 8}, {4, 0, 5}, {4, 2, 8}, {1, 0, 2}, {4, 1, 3}, {7, 0, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A neighbour in a block without the mode flag counts with its own weight;
// neighbours wrap around the image.
TEST(Pvrtc, InterpolationReachesIntoNeighbourBlocks) {
  const Image img = decode(blocks({{0, {0x00000001u, kBlackA, kWhiteB, true}}, {1, {0xFFFFFFFFu, kBlackA, kWhiteB}}}),
                           16, 4, true);
  EXPECT_EQ(img.at(7, 0), grey(4));
  EXPECT_EQ(img.at(0, 1), grey(4));
  EXPECT_EQ(img.at(1, 0), grey(0));
  EXPECT_EQ(img.at(8, 0), grey(8));
}

// Sides that are not whole blocks: the image is the top-left part of the
// whole-block image over the same data, and nothing past it is written.
TEST(Pvrtc, PartialBlocksCropTheWholeBlockImage) {
  struct Case {
    int w, h;
    bool two_bpp;
    int full_w, full_h;
  };
  const Case cases[] = {{2, 2, false, 4, 4},  {1, 1, false, 4, 4}, {3, 4, true, 8, 4},   {8, 1, true, 8, 4},
                        {6, 4, false, 8, 4},  {10, 6, false, 12, 8}, {20, 5, true, 24, 8}, {13, 9, false, 16, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.two_bpp ? " 2bpp" : " 4bpp"));
    const size_t size = PVRTC_DataSize(c.w, c.h, c.two_bpp);
    ASSERT_EQ(size, PVRTC_DataSize(c.full_w, c.full_h, c.two_bpp));
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 37 + 11 + (i >> 3) * 101);

    const Image full = decode(data, c.full_w, c.full_h, c.two_bpp);
    std::vector<uint8_t> out(size_t(c.w) * c.h * 4 + 16, 0xAB);
    ASSERT_TRUE(DecodePVRTC(data, c.w, c.h, c.two_bpp, std::span(out).first(size_t(c.w) * c.h * 4)));
    const Image part{c.w, out};
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(part.at(x, y), full.at(x, y)) << x << "," << y;
    for (size_t i = size_t(c.w) * c.h * 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB);
  }
}

TEST(Pvrtc, RefusesBadSizes) {
  const Bytes data(8 * 1024);
  std::vector<uint8_t> out(64 * 4, 0xAB);
  EXPECT_FALSE(DecodePVRTC(data, 0, 4, false, out));
  EXPECT_FALSE(DecodePVRTC(data, 4, 4097, false, out));
  EXPECT_FALSE(DecodePVRTC(data, 8, 8, false, std::span(out).first(8 * 8 * 4 - 1)));
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xAB));
  EXPECT_EQ(PVRTC_DataSize(4097, 4, true), 0u);
  EXPECT_EQ(PVRTC_DataSize(4096, 4096, false), 4096u * 4096 / 2);
  EXPECT_EQ(PVRTC_DataSize(4096, 4096, true), 4096u * 4096 / 4);
}

}  // namespace
