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
  void near(int64_t x, int64_t y, int64_t reach, std::vector<uint32_t>& out) const {
    near(x, y, reach, out, [](int64_t, int64_t, int64_t, int64_t) { return true; });
  }
  // The same, leaving out the cells for which keep(x0, y0, x1, y1), the
  // cell's corners in 20.12 units (x1 and y1 just outside it), is false.
  template <class Keep>
  void near(int64_t x, int64_t y, int64_t reach, std::vector<uint32_t>& out, Keep&& keep) const;
  size_t size() const { return count_; }

 private:
  size_t bucket(int64_t cx, int64_t cy) const;
  // Marks the points of a bucket, widening [lo, hi] over the mark words.
  void mark(size_t b, size_t& lo, size_t& hi) const;
  // Moves the marked points to `out` in ascending order, clearing the marks.
  void takeMarked(size_t lo, size_t hi, std::vector<uint32_t>& out) const;

  int shift_ = 0;
  size_t count_ = 0;
  std::vector<uint32_t> starts_;  // first entry of each bucket, and the end
  std::vector<uint32_t> entries_;  // point indices, ascending within a bucket
  std::vector<uint32_t> bucketOf_;
  // One bit per point, all clear between searches.
  mutable std::vector<uint64_t> marks_;
};

template <class Keep>
void NeighbourGrid::near(int64_t x, int64_t y, int64_t reach, std::vector<uint32_t>& out, Keep&& keep) const {
  out.clear();
  // Room for every point, taken when the grid's own storage grows: no
  // later search grows it.
  out.reserve(entries_.capacity());
  if (count_ == 0) return;
  const int64_t cx0 = (x - reach) >> shift_, cx1 = (x + reach) >> shift_;
  const int64_t cy0 = (y - reach) >> shift_, cy1 = (y + reach) >> shift_;
  const int64_t buckets = int64_t(starts_.size()) - 1;
  if (reach < 0 || cx1 - cx0 >= buckets || cy1 - cy0 >= buckets || (cx1 - cx0 + 1) * (cy1 - cy0 + 1) > buckets) {
    // A reach wider than the table: every point.
    for (size_t i = 0; i < count_; ++i) out.push_back(uint32_t(i));
    return;
  }
  // The candidates are marked in a bitmap of the points and read back in
  // ascending order: no sort, and a point in a bucket met twice counts once.
  size_t lo = marks_.size(), hi = 0;
  const int64_t side = int64_t{1} << shift_;
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
      const size_t b = bucket(cx, cy);
      // An empty bucket is passed over before the (dearer) cell test.
      if (starts_[b] != starts_[b + 1] && keep(cx * side, cy * side, (cx + 1) * side, (cy + 1) * side))
        mark(b, lo, hi);
    }
  takeMarked(lo, hi, out);
}
