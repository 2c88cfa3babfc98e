// The final pass of a multi-dimensional run: the polytope measure and the
// legislator records, the volume statistics, the MACHINE PREC. lines and the
// roll-call records.
#pragma once

#include "core/run_data.hpp"
#include "records/streams.hpp"

namespace velk::core {

// Draws of the random stream per legislator and dimension in the final pass:
// the 100 directions of the polytope measure.
inline constexpr int kVolumeDrawsPerDim = 100;

// Non-missing votes on the wrong side of their plane by more than the
// tolerance of the final records.
//
//   s  in  points, votes, planes and codes
// Returns the count over all roll calls and legislators.
long long machinePrecisionErrors(const RunState& s);

// finalPass
//
//   s    in/out  reads the points, the per-legislator counts of the last
//                legislator phase, the planes, the tally and the phase votes
//                of the last roll-call phase; a normal vector with a negative
//                first component is negated with its cutting point and its
//                two codes exchanged (the classification is unchanged); the
//                error matrix is rewritten with the records' tolerance;
//                s.rng advances by nLegislators x 100 x nDims draws
//   p    in      the legislator-record format and the name length
//   out  out     per legislator the polytope measure's records and his
//                record ("VELK25.DAT"); " MEAN VOLUME LEG."; " MACHINE
//                PREC."; the roll-call records ("VELK25.DAT"); " MACHINE
//                PREC." again
//
// Legislators are measured on many threads, legislator i with the stream
// jumped ahead by i x 100 x nDims draws, and every record is written in the
// order of a serial run (see item_loop.hpp). With s.cancel set no further
// legislator starts and RunCancelled is thrown before any record is written.
void finalPass(RunState& s, const RunParameters& p, records::Streams& out);

}  // namespace velk::core
