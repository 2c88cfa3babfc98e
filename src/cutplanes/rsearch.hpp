// rsearch: random local search around a roll call's normal vector.
#pragma once

#include <cstdint>

#include "cutplanes/search.hpp"
#include "numeric/matrix.hpp"
#include "numeric/random.hpp"

namespace velk::cutplanes {

// rsearch: each trial moves the normal vector stepLength toward a random unit
// vector near it, refits the cutting point with kel1pt and keeps the trial
// vector when it strictly lowers the errors; later trials start from the
// vector kept last.
//
//   stepLength  in      distance from the normal vector to the trial vector
//                       before normalisation (the roll-call phase passes 0.2)
//   nTrials     in      trials (the roll-call phase passes 25)
//   points      in      nLegislators x nDims legislator points
//   votes       in      nLegislators vote codes of the roll call: 1, 6, 0
//   normal      in/out  nDims: the unit normal vector; replaced by every
//                       improving trial's vector
//   cutPoint    in/out  overwritten by every evaluated trial's cutting point,
//                       improving or not: the caller keeps its own copy and
//                       restores it (or takes bestCut)
//   bestErrors  in/out  the errors to beat; lowered by every improving trial
//   bestCut     out     cutting point of the last improving trial
//   lowCode     out     code below the cut of the last improving trial
//   highCode    out     code above the cut of the last improving trial
//   rng         in/out  the random stream; exactly nTrials x nDims deviates
//                       are drawn, nDims per trial in dimension order
//   work        in/out  sized for at least nLegislators x nDims
//
// Returns true when some trial improved; bestCut, lowCode and highCode are
// left untouched otherwise. A trial whose random vector coincides with the
// normal vector (no direction to move in), or whose vectors cannot be
// normalised, is not evaluated and counts as not improving; its deviates are
// still drawn.
bool rsearch(float stepLength, int nTrials, const Matrix<float>& points, const std::int8_t* votes, float* normal,
             float& cutPoint, int& bestErrors, float& bestCut, int& lowCode, int& highCode, numeric::Random& rng,
             SearchWork& work);

}  // namespace velk::cutplanes
