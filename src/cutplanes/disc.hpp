// disc: scores a direction for one roll call without changing anything.
#pragma once

#include <cstdint>

#include "cutplanes/search.hpp"
#include "numeric/matrix.hpp"

namespace velk::cutplanes {

struct DiscResult {
  int directionErrors = 0;  // errors of the best cutting point along the direction
  float separation = 0.0f;  // discriminant ratio of the imputed yea and nay groups
};

// disc: how well a direction classifies one roll call's votes.
//
//   points        in      nLegislators x nDims legislator points
//   direction     in      nDims components; neither its length nor its sign
//                         matters
//   imputedVotes  in      nLegislators imputed codes of the roll call (1 or 6);
//                         they form the groups of the separation
//   votes         in      nLegislators actual codes: 1 yea, 6 nay, 0 missing;
//                         they are what kel1pt classifies
//   work          in/out  line buffers, sized for at least nLegislators
//
// directionErrors are the errors of kel1pt's best cutting point on the line of
// projections. separation = (mYea - mNay)^2 / (W / n): the squared distance of
// the groups' mean projections over the pooled within-group sum of squares W
// divided by all n legislators, computed in double and rounded to float.
// A column without an imputed yea or without an imputed nay has no
// separation and reports 0; with W = 0 (each group at one projection) the
// ratio is +infinity when the means differ and 0 when they coincide.
DiscResult disc(const Matrix<float>& points, const float* direction, const std::int8_t* imputedVotes,
                const std::int8_t* votes, SearchWork& work);

}  // namespace velk::cutplanes
