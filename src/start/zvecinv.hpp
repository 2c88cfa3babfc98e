// zvecinv: the map from a point's projections on all normal vectors back to
// the point.
#pragma once

#include "numeric/matrix.hpp"

namespace velk::start {

// zvecinv: the pseudo-inverse of the normal vectors, M^-1 N' with M = N'N,
// inverted through its eigen decomposition with every eigenvalue of
// absolute value <= 0.0001 left out (the inverse is zero on directions the
// normals do not cover).
//
//   normals        in   nRollCalls x nDims unit normal vectors, nDims 1 .. 25
//   pseudoInverse  out  nDims x nRollCalls; element (a, j) belongs to dimension a and
//                       roll call j. Resized when its shape differs.
// Returns the check sum |M M^-1 - I| (0 for a count of dimensions out of
// range, which leaves the inverse zero). Above numeric::kInverseCheckTolerance
// the caller reports it (records::kInverseMatrixErrorRecord); the partial
// inverse is used all the same. The eigen solver's status is not examined:
// a failed decomposition shows up in the check.
float pseudoInverseOf(const Matrix<float>& normals, Matrix<float>& pseudoInverse);

}  // namespace velk::start
