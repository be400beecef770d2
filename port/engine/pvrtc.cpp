// PVRTC decoding. Each 8-byte block holds two little-endian words: word 0 the
// modulation data, word 1 the colours A (low half) and B (high half) and the
// mode flag (bit 0). Colours are upscaled bilinearly between block centres and
// blended per pixel by the modulation weight, in eighths of colour B.
#include "engine/pvrtc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/le.h"

namespace {

constexpr std::array<uint8_t, 4> kWeights = {0, 3, 5, 8};

enum Fill : uint8_t { kStored, kBoth, kHorizontal, kVertical };

struct Grid {
  int blockWidth = 4;
  int cols = 1;
  int rows = 1;
  int interleaved = 0;  // bits of the block row and column that are interleaved

  int width() const { return cols * blockWidth; }
  int height() const { return rows * 4; }
};

int bitsFor(int count) {
  int n = 0;
  while ((1 << n) < count) ++n;
  return n;
}

bool sideOk(int side) { return side >= 1 && side <= kPvrtcMaxSide; }

// Whole blocks covering the image, at least one in each direction.
Grid gridFor(int width, int height, bool twoBpp) {
  Grid g;
  g.blockWidth = twoBpp ? 8 : 4;
  g.cols = std::max(1, (width + g.blockWidth - 1) / g.blockWidth);
  g.rows = std::max(1, (height + 3) / 4);
  g.interleaved = bitsFor(std::min(g.cols, g.rows));
  return g;
}

// Morton order: row bit k to index bit 2k, column bit k to 2k + 1, and the
// rest of the larger coordinate above the interleaved bits.
size_t twiddle(const Grid& g, int col, int row) {
  size_t index = 0;
  for (int k = 0; k < g.interleaved; ++k) {
    index |= size_t((row >> k) & 1) << (2 * k);
    index |= size_t((col >> k) & 1) << (2 * k + 1);
  }
  return index | (size_t((col | row) >> g.interleaved) << (2 * g.interleaved));
}

struct Colour {
  std::array<float, 4> c{};  // red, green, blue, alpha on 0..255
};

// No bit replication: the value is scaled straight to 0..255.
float expand(uint32_t value, int bits) { return float(value) * 255.0f / float((1u << bits) - 1); }

Colour colourA(uint32_t word) {
  if (word & 0x8000)
    return {{expand((word >> 10) & 31, 5), expand((word >> 5) & 31, 5), expand((word >> 1) & 15, 4), 255.0f}};
  return {{expand((word >> 8) & 15, 4), expand((word >> 4) & 15, 4), expand((word >> 1) & 7, 3),
           expand((word >> 12) & 7, 3)}};
}

Colour colourB(uint32_t word) {
  const uint32_t v = word >> 16;
  if (v & 0x8000) return {{expand((v >> 10) & 31, 5), expand((v >> 5) & 31, 5), expand(v & 31, 5), 255.0f}};
  return {{expand((v >> 8) & 15, 4), expand((v >> 4) & 15, 4), expand(v & 15, 4), expand((v >> 12) & 7, 3)}};
}

struct Block {
  uint32_t modulation;
  uint32_t colours;
};

// Modulation weights (0..8) of every pixel of the block grid.
class ModulationMap {
 public:
  explicit ModulationMap(const Grid& g)
      : g_(g), weight_(size_t(g.width()) * g.height()), fill_(weight_.size(), kStored) {}

  void addBlock4(int bx, int by, const Block& b) {
    // At 4 bpp the mode flag is ignored: no punch-through alpha.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) set(bx * 4 + x, by * 4 + y, kWeights[(b.modulation >> (y * 8 + x * 2)) & 3]);
  }

  void addBlock2(int bx, int by, const Block& b) {
    const int x0 = bx * 8, y0 = by * 4;
    uint32_t bits = b.modulation;
    if (!(b.colours & 1)) {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) set(x0 + x, y0 + y, ((bits >> (y * 8 + x)) & 1) ? 8 : 0);
      return;
    }
    Fill fill = kBoth;
    if (bits & 1) {
      fill = (bits & (1u << 20)) ? kVertical : kHorizontal;
      bits = (bits & ~(1u << 20)) | (((bits >> 21) & 1) << 20);
    }
    bits = (bits & ~1u) | ((bits >> 1) & 1);
    int k = 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (((x + y) & 1) == 0) {
          set(x0 + x, y0 + y, kWeights[(bits >> (2 * k++)) & 3]);
        } else {
          fill_[at(x0 + x, y0 + y)] = fill;
        }
      }
    }
  }

  // Fills the pixels that interpolate their neighbours. Those neighbours all
  // hold stored values: in a block the interpolated pixels are those with odd
  // x + y, and blocks have even sides, so every neighbour has even x + y.
  void interpolate() {
    for (int y = 0; y < g_.height(); ++y) {
      for (int x = 0; x < g_.width(); ++x) {
        const size_t i = at(x, y);
        if (fill_[i] == kStored) continue;
        const int left = weightAt(x - 1, y), right = weightAt(x + 1, y);
        const int up = weightAt(x, y - 1), down = weightAt(x, y + 1);
        switch (fill_[i]) {
          case kHorizontal: weight_[i] = uint8_t((left + right + 1) / 2); break;
          case kVertical: weight_[i] = uint8_t((up + down + 1) / 2); break;
          default: weight_[i] = uint8_t((up + down + left + right + 2) / 4); break;
        }
      }
    }
  }

  int weight(int x, int y) const { return weight_[at(x, y)]; }

 private:
  size_t at(int x, int y) const { return size_t(y) * g_.width() + x; }
  void set(int x, int y, uint8_t w) { weight_[at(x, y)] = w; }
  // Neighbours wrap around the edges of the block grid.
  int weightAt(int x, int y) const {
    const int w = g_.width(), h = g_.height();
    return weight_[at((x % w + w) % w, (y % h + h) % h)];
  }

  Grid g_;
  std::vector<uint8_t> weight_;
  std::vector<Fill> fill_;
};

int wrap(int v, int n) { return (v % n + n) % n; }

}  // namespace

size_t PVRTC_DataSize(int width, int height, bool twoBpp) {
  if (!sideOk(width) || !sideOk(height)) return 0;
  const Grid g = gridFor(width, height, twoBpp);
  // The index grows with either coordinate, so the last block has the largest.
  return (twiddle(g, g.cols - 1, g.rows - 1) + 1) * 8;
}

bool DecodePVRTC(std::span<const uint8_t> data, int width, int height, bool twoBpp, std::span<uint8_t> out) {
  const size_t need = PVRTC_DataSize(width, height, twoBpp);
  if (need == 0 || data.size() < need || out.size() < size_t(width) * height * 4) return false;

  const Grid g = gridFor(width, height, twoBpp);
  std::vector<Colour> a(size_t(g.cols) * g.rows), b(a.size());
  ModulationMap modulation(g);
  for (int by = 0; by < g.rows; ++by) {
    for (int bx = 0; bx < g.cols; ++bx) {
      const uint8_t* p = data.data() + twiddle(g, bx, by) * 8;
      const Block block{le32(p), le32(p + 4)};
      a[size_t(by) * g.cols + bx] = colourA(block.colours);
      b[size_t(by) * g.cols + bx] = colourB(block.colours);
      if (twoBpp) {
        modulation.addBlock2(bx, by, block);
      } else {
        modulation.addBlock4(bx, by, block);
      }
    }
  }
  modulation.interpolate();

  const int half = g.blockWidth / 2;
  for (int y = 0; y < height; ++y) {
    const float v = float(y - 2) / 4.0f;
    const float fv = v - std::floor(v);
    const int r0 = wrap(int(std::floor(v)), g.rows), r1 = wrap(r0 + 1, g.rows);
    for (int x = 0; x < width; ++x) {
      const float u = float(x - half) / float(g.blockWidth);
      const float fu = u - std::floor(u);
      const int c0 = wrap(int(std::floor(u)), g.cols), c1 = wrap(c0 + 1, g.cols);
      const size_t i00 = size_t(r0) * g.cols + c0, i10 = size_t(r0) * g.cols + c1;
      const size_t i01 = size_t(r1) * g.cols + c0, i11 = size_t(r1) * g.cols + c1;
      const float m = float(modulation.weight(x, y)) / 8.0f;
      uint8_t* px = out.data() + (size_t(y) * width + x) * 4;
      for (int ch = 0; ch < 4; ++ch) {
        auto bilinear = [&](const std::vector<Colour>& c) {
          return (c[i00].c[ch] * (1 - fu) + c[i10].c[ch] * fu) * (1 - fv) +
                 (c[i01].c[ch] * (1 - fu) + c[i11].c[ch] * fu) * fv;
        };
        const float value = bilinear(a) * (1 - m) + bilinear(b) * m + 0.5f;
        px[ch] = uint8_t(std::clamp(value, 0.0f, 255.0f));
      }
    }
  }
  return true;
}
