// The roll-call phase of an outer iteration: every roll call's cutting plane
// is fitted against the legislator points as they stand.
#pragma once

#include <cstdint>
#include <vector>

#include "core/run_data.hpp"
#include "cutplanes/kel1pt.hpp"
#include "cutplanes/search.hpp"
#include "numeric/random.hpp"
#include "records/streams.hpp"

namespace velk::core {

// What a phase reports to the schedule.
struct PhaseOutcome {
  bool stopped = false;  // a fatal check fired: its console record is written, the run ends
  int droppedOnCut = 0;  // fit errors on their roll call's cut that the recounts dropped
};

// Trials of the one random search per roll call and phase; each trial draws
// nDims deviates.
inline constexpr int kRandomSearchTrials = 25;

// Work storage of one roll call's fit, sized once per phase for the run's
// counts. One per thread.
class RollCallWork {
 public:
  RollCallWork(int nLegislators, int nDims);

  std::vector<float> weight;       // per legislator, from the imputed votes
  std::vector<float> projections;  // on the roll call's normal vector (search rewrites them)
  std::vector<float> keys;         // sorted distances (a line with a NaN)
  std::vector<std::int32_t> ids;   // legislator numbers carried by the sort
  std::vector<float> distances;    // from the cutting point
  std::vector<float> direction;    // 2 nDims: raw direction b, then the normalised d
  cutplanes::SearchWork search;    // its line work also cuts the starting line
};

// The counts one roll call adds to the phase totals.
struct RollCallTotals {
  int phaseErrors = 0;                 // errors of the fitted plane, corrected after an improving random search
  int phaseVotes = 0;                  // yea and nay votes classified
  int recount = 0;                     // errors found by the recount against the fitted plane (not the last iteration)
  int afterSearch = 0;                 // errors after the random search
  int finalErrors = 0;                 // errors of the final recount (the flags left in the error matrix)
  int directionErrors[3] = {0, 0, 0};  // the three direction checks (last iteration only)
  int onCut = 0;                       // errors of the fit that lay exactly on the cut and were dropped
  bool fatal = false;                  // the recount disagreed with the fit; its record is written
};

// fitRollCall: one roll call of the phase, against fixed points.
//
//   s              in/out  reads points, votes, imputed votes and the
//                          mean-difference matrix; writes roll call j's normal
//                          vector, cutting point, codes, wiggle and column of
//                          the error matrix, and nothing else
//   j              in      0-based roll call
//   firstIteration in      the normal vector starts from the mean-difference
//                          direction (otherwise from the previous normal,
//                          renormalised)
//   lastIteration  in      the direction checks replace the recount
//   rng            in/out  this roll call's own copy of the random stream,
//                          positioned at its draws; 25 nDims deviates are drawn
//   work           in/out  work storage for the run's counts
//   log            out     this roll call's records: " ERROR IN ROLL CALL
//                          CLASS. (PRECISION)" ("VELK23.DAT") and the fatal
//                          " BIG TIME ERROR DUDE!" (console)
//
// The fit's error count comes from kel1pt, which counts a vote exactly on
// the chosen cut as misclassified when its side of the line says so; the
// recount never does. When legislators share the projection of the cut, the
// recount can therefore find fewer errors than the fit. A shortfall that those
// votes on the cut explain is not a fault: the recount's count becomes the
// roll call's count (and its share of the phase errors). Any other
// disagreement is fatal, and the fit stops there.
RollCallTotals fitRollCall(RunState& s, int j, bool firstIteration, bool lastIteration, numeric::Random& rng,
                           RollCallWork& work, records::Streams& log);

// rollCallPhase: the roll-call phase of one outer iteration.
//
//   s              in/out  every roll call's plane, polarity, wiggle and error
//                          column; the previous normals take this iteration's;
//                          s.lastPhaseVotes; s.rng advances by nRollCalls x 25
//                          x nDims draws
//   iteration      in      1-based outer iteration
//   lastIteration  in      the iteration numbered nIterations
//   out            out     the phase's records, in the order of a serial run
//
// Roll calls are fitted on many threads, roll call j with the stream jumped
// ahead by j x 25 x nDims draws and its records replayed in roll-call order,
// so the results do not depend on the thread count (see item_loop.hpp). A
// fatal check replays the records up to the roll call that failed and returns
// stopped. With s.cancel set no further roll call starts and RunCancelled is
// thrown after the loop, nothing of the phase written.
PhaseOutcome rollCallPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out);

}  // namespace velk::core
