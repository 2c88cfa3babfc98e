// rsort: the program-wide ascending sort of reals carrying integers.
//
// Singleton's quicksort (CACM Algorithm 347) with its fixed pivot schedule,
// a straight-insertion finish for short segments and no exchange of equal
// keys. Its exact order for equal keys decides several ties of the scaling,
// so every sort of the program goes through it (or through a path proven to
// give the same permutation).
#pragma once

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

// Work storage of rsortLine for lines of up to maxKeys keys; one per thread.
class RsortWork {
 public:
  explicit RsortWork(int maxKeys);
  int maxKeys() const { return static_cast<int>(bits_.size()); }

 private:
  friend void rsortLine(float* keys, int n, std::int32_t* carried, RsortWork& work);
  std::vector<std::uint32_t> bits_, bitsOther_;
  std::vector<std::int32_t> carried_, carriedOther_;
};

// rsortLine: the permutation of rsort, faster on long lines.
//
//   keys     in/out  n single-precision keys, sorted ascending in place
//   n        in      number of keys (n <= work.maxKeys()); n <= 0 returns
//   carried  in/out  n integers moved with their keys
//   work     work    sized for at least n keys
//
// Where no two keys are equal the sorted order is unique, so any correct sort
// gives rsort's permutation: a radix sort on the keys' bit patterns does the
// work, and only when it finds two equal keys (or a NaN) does rsort run on
// the untouched input, its exchanges deciding the order of the ties.
// Allocates nothing.
void rsortLine(float* keys, int n, std::int32_t* carried, RsortWork& work);

}  // namespace velk::cutplanes
