// The geometry of a vote: a legislator's projection on a roll call's normal
// vector, and the rule that says whether the roll call's cutting plane
// classifies his vote wrongly. Every kernel and phase that projects or
// classifies goes through here, so that a projection computed twice is the
// same number and the classification has one definition.
#pragma once

#include <cmath>

namespace velk::numeric {

// x . y over n coordinates: every product exact in double, summed in index
// order from 0. The summation order is part of the results: the records
// print single-precision values that its last bits can move.
inline double dot(const float* x, const float* y, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += static_cast<double>(x[k]) * static_cast<double>(y[k]);
  return sum;
}

// Divides v (n coordinates) by its length, rounded to single precision. A
// zero vector is left as it is.
inline void normalise(float* v, int n) {
  const float length = static_cast<float>(std::sqrt(dot(v, v, n)));
  if (length > 0.0f)
    for (int k = 0; k < n; ++k) v[k] = v[k] / length;
}

// misclassified: the classification rule of one vote.
//
//   vote      in  the vote's code: the screened 1 (yea), 6 (nay) or 0 (not
//                 cast), or a line code of the cutting-point kernels (9 not
//                 cast)
//   p         in  the legislator's projection on the normal vector
//   cut       in  the roll call's cutting point, compared with p in the
//                 precision the caller chose (Real: float or double)
//   lowCode   in  the vote predicted below the cut (1 or 6)
//   highCode  in  the vote predicted above the cut (the other one)
//
// A vote below the cut is wrong when it is the high code, above the cut
// when it is the low code. A vote exactly on the cut is never wrong, and
// neither is a vote that is not cast: it is neither code, and 0 is never
// wrong even against the codes of a roll call not yet fitted (0 and 0).
// The tests are combined without short circuits: which side of its cut a
// point falls is as good as random to the branch predictor, and the rule is
// tested once per vote in the hottest loops.
template <class Real>
constexpr bool misclassified(int vote, Real p, Real cut, int lowCode, int highCode) {
  return (vote != 0) & (((p < cut) & (vote == highCode)) | ((p > cut) & (vote == lowCode)));
}

// misclassifiedBeyond: the same rule for a vote farther than margin (> 0)
// from the cut, which rounding cannot have put on the wrong side; one
// within the margin is never wrong.
constexpr bool misclassifiedBeyond(int vote, double p, double cut, int lowCode, int highCode, double margin) {
  return vote != 0 && ((cut - p > margin && vote == highCode) || (p - cut > margin && vote == lowCode));
}

// The margin of the result records: a vote nearer its cut than this is not
// counted against the final planes, since the phases may have put it on
// either side by rounding.
inline constexpr double kResultMargin = 0.00001f;

}  // namespace velk::numeric
