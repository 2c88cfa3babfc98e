// The sharpening done step by step as defined: every ordering of
// every window refits every roll call with kel1pt. The reference that
// sharpen is held to; far too slow for real runs.
#pragma once

#include <cstdint>

#include "numeric/matrix.hpp"

namespace velk::cutplanes::testing {

// Same arguments as sharpen (windowSize 2 .. 5 only).
void sharpenLiteral(int windowSize, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes,
                    float* points, float* cutPoints, ErrorMatrix& errors);

}  // namespace velk::cutplanes::testing
