// Neighbour search in the ground plane: points filed by square cells into
// a hashed table that is rebuilt each tick in storage kept between ticks,
// so that a search costs the points around it, not all of them, and no
// allocation once the storage has grown. A search returns a superset of the
// points within its reach (other cells may share a bucket) in ascending
// order, so callers keep their exact tests and the order of their loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NeighbourGrid {
 public:
  // Files points 0..count-1, point i at (x[i], y[i]) in 20.12 units, into
  // cells 2^cellShift units wide.
  void build(const std::vector<int32_t>& x, const std::vector<int32_t>& y, int cellShift);
  // Replaces `out` with the points whose cells meet the square of half side
  // `reach` around (x, y): every point within `reach` of it is among them.
  void near(int64_t x, int64_t y, int64_t reach, std::vector<uint32_t>& out) const;
  size_t size() const { return count_; }

 private:
  size_t bucket(int64_t cx, int64_t cy) const;

  int shift_ = 0;
  size_t count_ = 0;
  std::vector<uint32_t> starts_;  // first entry of each bucket, and the end
  std::vector<uint32_t> entries_;  // point indices, ascending within a bucket
  std::vector<uint32_t> bucketOf_;
  // One bit per point, all clear between searches.
  mutable std::vector<uint64_t> marks_;
};
