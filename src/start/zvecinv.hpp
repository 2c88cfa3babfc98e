// zvecinv: the map from a point's projections on all normal vectors back to
// the point.
#pragma once

#include "numeric/matrix.hpp"
#include "records/streams.hpp"

namespace velk::start {

// Pseudo-inverse of the normal vectors, M^-1 N' with M = N'N, inverted through
// its eigen decomposition with every eigenvalue of absolute value <= 0.0001
// left out (the inverse is zero on directions the normals do not cover).
//
//   normals        in   nRollCalls x nDims unit normal vectors, nDims 1 .. 25
//   pseudoInverse  out  nDims x nRollCalls; element (a, j) belongs to dimension a and
//                       roll call j. Resized when its shape differs.
//   out            in/out  report streams: when the check sum |M M^-1 - I| exceeds 0.01,
//                       (' INVERSE MATRIX ERROR',F10.4) goes to the console and kLog23;
//                       the partial inverse is used all the same
//
// The eigen solver's status is not examined: a failed decomposition shows up
// in the check.
void zvecinv(const Matrix<float>& normals, Matrix<float>& pseudoInverse, records::Streams& out);

// The same without the record: returns the check sum |M M^-1 - I| (0 for a
// count of dimensions out of range, which leaves the inverse zero).
float pseudoInverseOf(const Matrix<float>& normals, Matrix<float>& pseudoInverse);

}  // namespace velk::start
