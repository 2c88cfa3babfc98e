// rsort: Singleton's quicksort of single-precision keys carrying integers.
#include "cutplanes/rsort.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velk::cutplanes {

namespace {

// singleton: the steps of rsort.
//
//   keys     in/out  n single-precision keys
//   n        in      number of keys; n <= 0 returns at once
//   carried  in/out  n integers; every exchange of two keys exchanges the
//                    integers at the same positions
//   needed   in      positions 1 .. needed end sorted as rsort leaves them
//   critical in      nCritical ascending keys, or nullptr: then a segment
//                    that starts above position 1 is sorted only when its
//                    keys can equal one of them
//
// The steps are Singleton's (pivot fraction schedule, larger part stacked,
// straight insertion for short segments that do not start the array), with
// the one refinement that two equal keys are never exchanged. Which of two
// equal keys ends first decides ties all through the scaling, so the steps
// are kept exactly; positions below are 1-based as in the algorithm.
//
// A segment lying wholly above position `needed` is skipped: a segment's
// steps touch only its own positions, and the pivot fraction changes only in
// segments that start at position 1, so the positions up to `needed` end
// exactly as the full sort leaves them.
//
// In the same way a segment whose keys all differ from the critical ones is
// skipped, unless it starts at position 1 (whose steps move the pivot
// fraction): the keys of a segment lie between the pivots of the partitions
// that made it, so the positions of every key equal to a critical one end as
// the full sort leaves them.
void singleton(float* keys, int n, std::int32_t* carried, int needed, const float* critical = nullptr,
               int nCritical = 0) {
  if (n <= 0 || needed <= 0) return;
  // Whether a key in [lo, hi] can equal a critical key.
  auto holdsCritical = [critical, nCritical](float lo, float hi) {
    const float* v = std::lower_bound(critical, critical + nCritical, lo);
    return v != critical + nCritical && !(*v > hi);
  };

  auto key = [keys](int q) -> float& { return keys[q - 1]; };
  auto exchange = [keys, carried](int a, int b) {
    std::swap(keys[a - 1], keys[b - 1]);
    std::swap(carried[a - 1], carried[b - 1]);
  };

  // The larger part is always stacked, so the depth stays below log2(n) + 1.
  int stackLow[40];
  int stackHigh[40];
  // The bounds of the keys of each segment (kept only with critical keys).
  float stackLo[40];
  float stackHi[40];
  float lo = -std::numeric_limits<float>::infinity();
  float hi = std::numeric_limits<float>::infinity();
  int depth = 0;

  int i = 1;
  int j = n;
  // The pivot fraction r is kept as r * 128: it is always a multiple of
  // 1/128, so the pivot index is exact. 0.5898437 * 128 lies between 75 and 76.
  int r128 = 48;  // 0.375
  int k = 0;
  int l = 0;
  int p = 0;
  float t = 0.0f;

stepA:
  if (i == j) goto stepPop;
  if (r128 > 75)
    r128 -= 28;  // r - 0.21875
  else
    r128 += 5;  // r + 0.0390625

stepB:
  k = i;
  p = i + static_cast<int>((static_cast<std::int64_t>(j - i) * r128) / 128);
  t = key(p);
  if (key(i) > t) {
    exchange(i, p);
    t = key(p);
  }
  l = j;
  if (key(j) < t) {
    exchange(p, j);
    t = key(p);
    if (key(i) > t) {
      exchange(i, p);
      t = key(p);
    }
  }

stepPartition:
  do {
    --l;
  } while (key(l) > t);
  do {
    ++k;
  } while (key(k) < t);
  if (k <= l) {
    // Equal keys stay where they are, and so do the integers they carry.
    if (key(k) != key(l)) exchange(k, l);
    goto stepPartition;
  }
  // Keys of i .. l are at most t, those of k .. j at least t.
  if (l - i > j - k) {
    stackLow[depth] = i;
    stackHigh[depth] = l;
    stackLo[depth] = lo;
    stackHi[depth] = t;
    ++depth;
    i = k;
    lo = t;
  } else {
    stackLow[depth] = k;
    stackHigh[depth] = j;
    stackLo[depth] = t;
    stackHi[depth] = hi;
    ++depth;
    j = l;
    hi = t;
  }
  goto stepC;

stepPop:
  if (depth == 0) return;
  --depth;
  i = stackLow[depth];
  j = stackHigh[depth];
  lo = stackLo[depth];
  hi = stackHi[depth];

stepC:
  if (i > needed) goto stepPop;
  if (critical != nullptr && i > 1 && !holdsCritical(lo, hi)) goto stepPop;
  if (j - i >= 11) goto stepB;
  if (i == 1) goto stepA;
  // Straight insertion. The key just below position i is not greater than
  // any key of the segment, so the shift stops there; the bound test only
  // guards against unordered (NaN) keys.
  for (int q = i; q < j; ++q) {
    if (key(q) > key(q + 1)) {
      const float liftedKey = key(q + 1);
      const std::int32_t liftedCarried = carried[q];
      int s = q;
      while (s >= 1 && key(s) > liftedKey) {
        keys[s] = keys[s - 1];
        carried[s] = carried[s - 1];
        --s;
      }
      keys[s] = liftedKey;
      carried[s] = liftedCarried;
    }
  }
  goto stepPop;
}

}  // namespace

// rsort: see rsort.hpp.
void rsort(float* keys, int n, std::int32_t* carried) { singleton(keys, n, carried, n); }

// rsortPrefix: see rsort.hpp.
void rsortPrefix(float* keys, int n, std::int32_t* carried, int prefix) {
  singleton(keys, n, carried, prefix < n ? std::max(prefix, 0) : n);
}

// rsortAround: see rsort.hpp.
void rsortAround(float* keys, int n, std::int32_t* carried, const float* critical, int nCritical) {
  singleton(keys, n, carried, n, critical, nCritical);
}

RsortWork::RsortWork(int maxKeys)
    : words_(static_cast<std::size_t>(maxKeys > 0 ? maxKeys : 0)),
      wordsOther_(words_.size()),
      critical_(words_.size() / 2 + 1),
      groupStart_(critical_.size()),
      groupEnd_(critical_.size()) {}

namespace {

inline float keyOfBits(std::uint32_t u) {
  u = (u & 0x80000000u) ? (u & 0x7fffffffu) : ~u;
  float key;
  std::memcpy(&key, &u, sizeof key);
  return key;
}

}  // namespace

void RsortWork::copySorted(int n, float* keys, std::int32_t* carried) const {
  for (int m = 0; m < n; ++m) {
    keys[m] = keyOfBits(static_cast<std::uint32_t>(sorted_[m] >> 32));
    carried[m] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sorted_[m]));
  }
}

// radixOrder
//
// See rsort.hpp. Three stable counting passes of 11, 11 and 10 bits (four
// of 8 bits for short lines) over words of the key's bits and the carried
// integer. Keys
// that compare equal as floats are next to each other in the bit order (the
// two zeros included, -0 just below +0), so one scan of neighbours finds
// every tie.
bool radixOrder(const float* keys, int n, const std::int32_t* carried, RsortWork& work) {
  if (n > work.maxKeys()) throw std::invalid_argument("radixOrder: work too small");
  std::uint64_t* from = work.words_.data();
  std::uint64_t* to = work.wordsOther_.data();
  for (int m = 0; m < n; ++m) {
    if (std::isnan(keys[m])) return false;
    from[m] = (std::uint64_t{orderedBits(keys[m])} << 32) | static_cast<std::uint32_t>(carried[m]);
  }
  // One stable pass by the digit (word >> shift) & mask, given its counts.
  auto pass = [&](int* count, int shift, std::uint64_t mask) {
    int sum = 0;
    for (std::uint64_t d = 0; d <= mask; ++d) {
      const int c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (int m = 0; m < n; ++m) to[count[(from[m] >> shift) & mask]++] = from[m];
    std::swap(from, to);
  };
  // The counts of every digit are made in one walk, and a pass whose digit
  // every key shares moves nothing and is left out.
  if (n < kNarrowDigitsBelow) {
    // Four digits of 8 bits: for a few hundred keys the 2048 buckets of the
    // wide digits cost more than the keys.
    int counts[4][256] = {};
    for (int m = 0; m < n; ++m) {
      const std::uint32_t b = static_cast<std::uint32_t>(from[m] >> 32);
      ++counts[0][b & 0xffu];
      ++counts[1][(b >> 8) & 0xffu];
      ++counts[2][(b >> 16) & 0xffu];
      ++counts[3][b >> 24];
    }
    for (int q = 0; q < 4; ++q)
      if (counts[q][(from[0] >> (32 + 8 * q)) & 0xffu] != n) pass(counts[q], 32 + 8 * q, 0xffu);
  } else {
    constexpr int kShift[3] = {32, 43, 54};
    constexpr std::uint64_t kMask[3] = {0x7ffu, 0x7ffu, 0x3ffu};
    int counts[3][2048] = {};
    for (int m = 0; m < n; ++m) {
      const std::uint64_t w = from[m];
      ++counts[0][(w >> 32) & 0x7ffu];
      ++counts[1][(w >> 43) & 0x7ffu];
      ++counts[2][w >> 54];
    }
    for (int q = 0; q < 3; ++q)
      if (counts[q][(from[0] >> kShift[q]) & kMask[q]] != n) pass(counts[q], kShift[q], kMask[q]);
  }
  work.sorted_ = from;
  return true;
}

}  // namespace velk::cutplanes
