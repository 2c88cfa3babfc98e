// rsort: the program-wide ascending sort of reals carrying integers.
//
// Singleton's quicksort (CACM Algorithm 347) with its fixed pivot schedule,
// a straight-insertion finish for short segments and no exchange of equal
// keys. Its exact order for equal keys decides several ties of the scaling,
// so every sort of the program goes through it (or through a path proven to
// give the same permutation).
#pragma once

#include <cstdint>

namespace velk::cutplanes {

//   keys     in/out  n single-precision keys, sorted ascending in place
//   n        in      number of keys; n <= 0 leaves both arrays untouched
//   carried  in/out  n integers, moved with every exchange of keys
void rsort(float* keys, int n, std::int32_t* carried);

}  // namespace velk::cutplanes
