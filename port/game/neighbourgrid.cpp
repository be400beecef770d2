#include "game/neighbourgrid.h"

#include <algorithm>
#include <bit>

size_t NeighbourGrid::bucket(int64_t cx, int64_t cy) const {
  const uint64_t h = uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy) * 0xC2B2AE3D27D4EB4Full;
  return size_t((h >> 32) & (starts_.size() - 2));
}

void NeighbourGrid::build(const std::vector<int32_t>& x, const std::vector<int32_t>& y, int cellShift) {
  shift_ = cellShift;
  count_ = std::min(x.size(), y.size());
  // At least twice as many buckets as points, a power of two.
  size_t buckets = 64;
  while (buckets < 2 * count_) buckets *= 2;
  starts_.assign(buckets + 1, 0);
  bucketOf_.resize(count_);
  for (size_t i = 0; i < count_; ++i) {
    bucketOf_[i] = uint32_t(bucket(int64_t(x[i]) >> shift_, int64_t(y[i]) >> shift_));
    ++starts_[bucketOf_[i] + 1];
  }
  for (size_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
  // Filled in order, so that each bucket keeps its points ascending; each
  // start moves to its bucket's end, and the starts are shifted back.
  entries_.resize(count_);
  marks_.resize((count_ + 63) / 64);
  std::fill(marks_.begin(), marks_.end(), 0);
  for (size_t i = 0; i < count_; ++i) entries_[starts_[bucketOf_[i]]++] = uint32_t(i);
  for (size_t b = buckets; b > 0; --b) starts_[b] = starts_[b - 1];
  starts_[0] = 0;
}

void NeighbourGrid::mark(size_t b, size_t& lo, size_t& hi) const {
  for (uint32_t e = starts_[b]; e < starts_[b + 1]; ++e) {
    const uint32_t i = entries_[e];
    marks_[i >> 6] |= uint64_t{1} << (i & 63);
    lo = std::min<size_t>(lo, i >> 6);
    hi = std::max<size_t>(hi, i >> 6);
  }
}

void NeighbourGrid::takeMarked(size_t lo, size_t hi, std::vector<uint32_t>& out) const {
  for (size_t w = lo; w <= hi && w < marks_.size(); ++w) {
    for (uint64_t word = marks_[w]; word != 0; word &= word - 1)
      out.push_back(uint32_t(w * 64 + size_t(std::countr_zero(word))));
    marks_[w] = 0;
  }
}
