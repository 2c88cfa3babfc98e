// The scaling itself, from the screened votes to the last result record: the
// core that the batch program and the library both run.
//
// A caller reads the votes, screens them with votes::clean (or, for the
// members arithmetic of two or more dimensions, a long table's cast votes
// with votes::cleanCast, which makes no matrix), checks with
// requireScreenedVotes that something is left, validates its polarity
// legislators against the screened count (each caller names them its own
// way), and hands the screened votes to scaleScreened.
#pragma once

#include <functional>
#include <vector>

#include "core/run_data.hpp"
#include "records/streams.hpp"
#include "votes/clean.hpp"

namespace velk::core {

// requireScreenedVotes
//
//   screened  in  the result of votes::clean
//   p         in  dataFileName, minVotes and lopsidedCutoff, for the message
//
// Throws RunError naming the vote file when screening kept no legislator or
// no roll call.
void requireScreenedVotes(const votes::Screened& screened, const RunParameters& p);

enum class Outcome {
  kCompleted,  // every result record is written
  kStopped,    // a fatal check fired; its console record is written, nothing after it
};

// scaleScreened: the eigen start, the one-dimensional refinement, then the
// sharpening of a one-dimensional run or the outer iterations and the final
// pass of a multi-dimensional one.
//
//   s                in/out  s.rng seeded, s.progress and s.cancel set (or
//                            null), s.members for the members arithmetic
//                            (two or more dimensions; from the outer
//                            iterations on the run then keeps s.cast and
//                            s.castErrors in place of the vote, error and
//                            imputed matrices, and imputes nothing); receives the screened votes and every
//                            run-wide array, and leaves the results in them
//                            (points, planes, codes, per-legislator counts,
//                            eigenvalues, the fits and the per-item values
//                            the records print)
//   screened         in      the screened votes, taken over by s: the matrix,
//                            or (s.members, p.nDims >= 2) the cast votes alone
//                            of votes::cleanCast (std::invalid_argument
//                            otherwise). The members arithmetic starts from
//                            start::castStart unless s.membersEigenStart or a
//                            warm start says otherwise
//   p                in      the settings; polarityLegislator1 and 2 are
//                            1-based among the screened legislators and
//                            within their number
//   out              out     every record of the scaling
//   afterEigenStart  in      called once the eigen start is reported (the
//                            batch program's EIGENV timing line), or empty
//   startPoints      in      null: the eigen start. Otherwise a warm start:
//                            nLegislators x nDims coordinates, column-major
//                            as the eigenvectors are, that stand in for them
//                            (no eigen decomposition, no eigenvalues)
//
// Throws RunCancelled at the next phase boundary (or item) once s.cancel is
// set.
Outcome scaleScreened(RunState& s, votes::Screened&& screened, const RunParameters& p, records::Streams& out,
                      const std::function<void()>& afterEigenStart = {},
                      const std::vector<float>* startPoints = nullptr);

}  // namespace velk::core
