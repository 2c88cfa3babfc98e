// rsort: the program-wide ascending sort of reals carrying integers.
//
// Singleton's quicksort (CACM Algorithm 347) with its fixed pivot schedule,
// a straight-insertion finish for short segments and no exchange of equal
// keys. Its exact order for equal keys decides several ties of the scaling,
// so every sort of the program goes through it (or through a path proven to
// give the same permutation).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velk::cutplanes {

//   keys     in/out  n single-precision keys, sorted ascending in place
//   n        in      number of keys; n <= 0 leaves both arrays untouched
//   carried  in/out  n integers, moved with every exchange of keys
void rsort(float* keys, int n, std::int32_t* carried);

// rsortPrefix: the first `prefix` positions of rsort's result, for a caller
// that reads no further (the tie list of the cutting-point kernels).
//
//   keys     in/out  n single-precision keys; positions 0 .. prefix-1 end as
//                    rsort leaves them, the others hold the remaining keys in
//                    an unspecified order
//   n        in      number of keys; n <= 0 leaves both arrays untouched
//   carried  in/out  n integers, moved with every exchange of keys
//   prefix   in      positions wanted; prefix >= n is rsort itself
//
// The segments of the quicksort that lie wholly above the prefix are left
// unsorted: their steps never touch a position below them and never change
// the pivot fraction, so the prefix is the same. Costs about two passes over
// the keys instead of log2(n).
void rsortPrefix(float* keys, int n, std::int32_t* carried, int prefix);

// rsortAround: rsort's order of the keys equal to given ones, for a caller
// that orders the others itself (rsortLine).
//
//   keys       in/out  n single-precision keys, none NaN; every position whose
//                      key rsort leaves equal to a critical key ends as rsort
//                      leaves it, the others hold the remaining keys in an
//                      unspecified order
//   n          in      number of keys; n <= 0 leaves both arrays untouched
//   carried    in/out  n integers, moved with every exchange of keys
//   critical   in      nCritical distinct keys in ascending order
//   nCritical  in      number of critical keys, >= 0
//
// The segments of the quicksort whose keys cannot equal a critical key are
// left unsorted, except those starting at the first position (whose steps
// move the pivot fraction): a sort of a few ties in a long line costs a few
// passes over the keys instead of log2(n).
void rsortAround(float* keys, int n, std::int32_t* carried, const float* critical, int nCritical);

// The bit pattern of a float as an unsigned integer of the same order:
// negative values reversed below the positive ones, -0 just below +0.
inline std::uint32_t orderedBits(float key) {
  const std::uint32_t u = std::bit_cast<std::uint32_t>(key);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Work storage of the radix sorts below, for lines of up to maxKeys keys;
// one per thread.
class RsortWork {
 public:
  explicit RsortWork(int maxKeys);
  int maxKeys() const { return static_cast<int>(words_.size()); }

  // After radixOrder: the m-th key of the sorted order and what it carries.
  float sortedKey(int m) const {
    std::uint32_t u = static_cast<std::uint32_t>(sorted_[m] >> 32);
    u = (u & 0x80000000u) ? (u & 0x7fffffffu) : ~u;
    return std::bit_cast<float>(u);
  }
  std::int32_t sortedCarried(int m) const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(sorted_[m])); }
  // Writes the sorted order of the last radixOrder into keys and carried.
  void copySorted(int n, float* keys, std::int32_t* carried) const;

 private:
  friend bool radixOrder(const float* keys, int n, const std::int32_t* carried, RsortWork& work);
  template <class Interchangeable>
  friend void rsortLine(float* keys, int n, std::int32_t* carried, RsortWork& work, Interchangeable interchangeable);

  // Each key's ordered bits above the integer it carries, so that a pass
  // moves one word per key.
  std::vector<std::uint64_t> words_, wordsOther_;
  const std::uint64_t* sorted_ = nullptr;
  // rsortLine's ties that rsort must order: their keys and the positions
  // [groupStart_, groupEnd_) they take in the sorted line.
  std::vector<float> critical_;
  std::vector<std::int32_t> groupStart_, groupEnd_;
};

// radixOrder: the keys in ascending order of their bit patterns (-0 just
// below +0), kept in work; equal keys in an order fixed by their input
// positions but not rsort's.
//
//   keys     in    n single-precision keys (not changed)
//   n        in    number of keys, 1 <= n <= work.maxKeys()
//   carried  in    n integers, carried along
//   work     out   the sorted order (sortedKey, sortedCarried, copySorted)
//
// Returns false, with nothing sorted, when a key is NaN. Allocates nothing.
bool radixOrder(const float* keys, int n, const std::int32_t* carried, RsortWork& work);

// Below this many keys radixOrder sorts by four digits of 8 bits instead of
// three of 11 (the same order either way).
inline constexpr int kNarrowDigitsBelow = 1024;

// Below this length rsortLine runs rsort itself.
inline constexpr int kRadixFrom = 256;

// rsortLine: rsort's result, faster on long lines.
//
//   keys             in/out  n single-precision keys, sorted ascending in place
//   n                in      number of keys (n <= work.maxKeys()); n <= 0 returns
//   carried          in/out  n integers moved with their keys
//   work             work    sized for at least n keys
//   interchangeable  in      interchangeable(a, b): true when two equal keys
//                            carrying a and b may stand in either order for
//                            the caller (by default never)
//
// Where no two keys are equal the sorted order is unique, so any correct sort
// gives rsort's permutation: a radix sort on the keys' bit patterns does the
// work. Equal keys of the same bit pattern whose carried values the caller
// declares interchangeable (of each two neighbours in the radix order) may
// come out in any order. Any other tie, or a pair of zeros of opposite sign,
// is critical: rsortAround orders the untouched input around the critical
// keys, its exchanges deciding their order, and the radix order fills the
// rest of the line. A NaN makes rsort itself run. Allocates nothing.
template <class Interchangeable>
void rsortLine(float* keys, int n, std::int32_t* carried, RsortWork& work, Interchangeable interchangeable) {
  if (n <= 0) return;
  if (n < kRadixFrom || !radixOrder(keys, n, carried, work)) {
    rsort(keys, n, carried);
    return;
  }
  int groups = 0;
  for (int m = 1; m < n;) {
    if (work.sortedKey(m - 1) != work.sortedKey(m)) {
      ++m;
      continue;
    }
    // The run of keys equal to the one at m - 1.
    const int start = m - 1;
    bool critical = false;
    for (; m < n && work.sortedKey(m) == work.sortedKey(start); ++m) {
      const float a = work.sortedKey(m - 1), b = work.sortedKey(m);
      critical = critical || std::signbit(a) != std::signbit(b) ||
                 !interchangeable(work.sortedCarried(m - 1), work.sortedCarried(m));
    }
    if (critical) {
      work.critical_[groups] = work.sortedKey(start);
      work.groupStart_[groups] = start;
      work.groupEnd_[groups++] = m;
    }
    ++m;
  }
  if (groups == 0) {
    work.copySorted(n, keys, carried);
    return;
  }
  rsortAround(keys, n, carried, work.critical_.data(), groups);
  auto fill = [&](int from, int to) {
    for (int m = from; m < to; ++m) {
      keys[m] = work.sortedKey(m);
      carried[m] = work.sortedCarried(m);
    }
  };
  int m = 0;
  for (int q = 0; q < groups; ++q) {
    fill(m, work.groupStart_[q]);
    m = work.groupEnd_[q];
  }
  fill(m, n);
}

// rsortLine with every tie left to rsort: the permutation of rsort exactly.
inline void rsortLine(float* keys, int n, std::int32_t* carried, RsortWork& work) {
  rsortLine(keys, n, carried, work, [](std::int32_t, std::int32_t) { return false; });
}

}  // namespace velk::cutplanes
