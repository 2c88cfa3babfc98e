// The configuration work at the top of every outer iteration of a
// multi-dimensional run: the centring and scaling of the first iteration,
// the inverse of the points' cross-product matrix and the mean-difference
// matrix from which the roll-call phase takes its starting directions.
#pragma once

#include "core/run_data.hpp"
#include "records/streams.hpp"

namespace velk::core {

// centreAndScale (first outer iteration only)
//
//   s    in/out  s.points: every coordinate centred on its mean over the
//                legislators, then all scaled by one factor so that the
//                farthest legislator lies on the unit hypersphere
//   out  out     " MAXIMUM SQUARED" with the largest squared length before
//                the scaling ("VELK23.DAT")
void centreAndScale(RunState& s, records::Streams& out);

// crossProductInverse (every outer iteration)
//
//   s          in/out  reads s.points; s.meanDifference (nDims x
//                      nLegislators) receives the cross-product inverse
//                      times the transposed points
//   iteration  in      1-based outer iteration, printed in the check record
//   out        out     " INVERSE MATRIX ERROR" (console, then "VELK23.DAT")
//                      when the inverse fails its check; the run goes on
//                      with the inverse it has
//
// The inverse is built from the eigenpairs of the cross-product matrix whose
// eigenvalue exceeds 0.0001 in absolute value, so a configuration that does
// not span every dimension gets the inverse on the dimensions it spans.
void crossProductInverse(RunState& s, int iteration, records::Streams& out);

}  // namespace velk::core
