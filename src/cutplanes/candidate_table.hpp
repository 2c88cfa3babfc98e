// The candidate table of the one-dimensional cutting-point kernels (kel1pt,
// kel0pt): the storage the literal pass sorts, sized once for the longest
// line. One per thread; the kernels allocate nothing while it is large
// enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::cutplanes {

// Ties beyond this many candidates are not considered: the first ones in
// rsort's order of the rates compete.
inline constexpr int kMaxTies = 101;

class CandidateTable {
 public:
  explicit CandidateTable(int maxPoints = 0) { reserve(maxPoints); }

  // Makes room for lines of maxPoints entries (never shrinks).
  void reserve(int maxPoints) {
    if (maxPoints <= capacity_) return;
    const auto n = static_cast<std::size_t>(maxPoints);
    rate.resize(n);
    cut.resize(n);
    counts.resize(4 * n);
    order.resize(n);
    tieKey.resize(kMaxTies);
    tieOrder.resize(kMaxTies);
    capacity_ = maxPoints;
  }
  int capacity() const { return capacity_; }

  // Per candidate: error rate, cut, the four counts (correct low, error
  // low, correct high, error high) and its place in rsort's order; then the
  // tie list.
  std::vector<float> rate, cut, tieKey;
  std::vector<std::int32_t> counts, order, tieOrder;

 private:
  int capacity_ = 0;
};

}  // namespace velk::cutplanes
