// velk as a library: many runs of one scaling, for the best of several
// seeds (restarts) and for the uncertainty of the points (the bootstrap over
// roll calls).
//
// A restart scales the same votes with another seed; a bootstrap replicate
// scales a draw of the kept roll calls with replacement (as many as were
// kept) with a seed of its own. Every seed and every draw follows from one
// master seed, so the summaries depend on the votes, the options and the
// master seed alone: not on the thread count, the number of runs side by
// side, their order of completion or the machine that ran them.
//
// Before they are summarised, the replicates are turned onto the full-data
// result: the orthogonal rotation or reflection (no scaling, no shift) that
// brings a replicate's points closest to the result's, fitted on the
// legislators both placed; in one dimension a reflection or nothing.
//
// The building blocks (derivedSeed, resampledRollCalls, runReplicate,
// summarizeRestarts, summarize) are public so that the runs can be spread
// over the tasks of a cluster job and summarised afterwards with the same
// numbers as restarts() and bootstrap() give in one process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <velk/velk.hpp>

namespace velk {

// ---------------------------------------------------------------- seeds and draws

enum class RunKind {
  kRestart = 1,    // the full votes with another seed
  kReplicate = 2,  // a draw of the kept roll calls with replacement
};

// derivedSeed: the seed of one run of a master seed.
//
//   masterSeed  in  kMinSeed .. kMaxSeed
//   kind        in  restart or bootstrap replicate
//   number      in  the run's number, 1-based
//
// Restart 1 takes the master seed itself (a single restart is the plain
// scale() with that seed); every other run a hash of the three values into
// kMinSeed .. kMaxSeed. Throws InputError for a seed or number out of range.
std::int64_t derivedSeed(std::int64_t masterSeed, RunKind kind, int number);

// resampledRollCalls: the roll calls of bootstrap replicate `number`.
//
//   masterSeed  in  kMinSeed .. kMaxSeed
//   number      in  the replicate's number, 1-based
//   kept        in  the 0-based roll calls of the input that the full-data
//                   run kept
//
// Returns kept.size() entries of kept drawn with replacement, in the order
// drawn (from a stream of its own, independent of the replicate's seed).
std::vector<int> resampledRollCalls(std::int64_t masterSeed, int number, const std::vector<int>& kept);

// The kept roll calls of a result, 0-based, in input order.
std::vector<int> keptRollCalls(const Result& result);

// ---------------------------------------------------------------- one run

// What one run leaves for the summaries.
struct Replicate {
  RunKind kind = RunKind::kRestart;
  int number = 0;
  std::int64_t seed = 0;
  bool failed = false;  // the scaling ended with an error; nothing below but `failure`
  std::string failure;  // its message
  Fit fit;              // the run's own fit
  int dimensions = 0;
  int legislators = 0;  // rows of the input
  int rollCalls = 0;    // roll calls of the input
  // Per row of the input: 1 when the run placed him (screening kept him).
  std::vector<std::uint8_t> placed;
  // legislators x dimensions, row-major: the run's points; NaN where not placed.
  std::vector<float> points;
  // One dimension: per row the run's rank (ties share the mean), NaN where
  // not placed; empty otherwise.
  std::vector<float> ranks;
  // rollCalls x dimensions, row-major: per roll call of the input the unit
  // normal of its cut turned to the yea side (in one dimension +1 or -1), of
  // its first copy in the run. NaN where the run did not draw it, screening
  // removed it, or its cut predicts the same vote on both sides.
  std::vector<float> directions;
};

// replicateOf: a run's result as a Replicate.
//
//   result   in  the run's result
//   kind, number, seed  in  what the run was
//   columns  in  per roll call of the run, the 0-based roll call of the input
//                it copies; empty: the run's roll calls are the input's
//   inputRollCalls  in  roll calls of the input (result.rollCalls.size() when
//                columns is empty)
Replicate replicateOf(const Result& result, RunKind kind, int number, std::int64_t seed,
                      const std::vector<int>& columns, int inputRollCalls);

// runReplicate: one restart or replicate, scaled.
//
//   votes    in  the full votes
//   options  in  the settings of the full-data run; seed and threads are
//                replaced by `seed` and `threads`. A polarity legislator
//                whom the run's votes would not keep is left unset (the
//                orientation is fitted afterwards anyway).
//   kind, number, seed  in  the run
//   columns  in  the 0-based roll calls of the input the run scales, in order
//                (repeats allowed); empty: all of them (a restart)
//   threads  in  threads of the run; 0: the OpenMP default
//   result   out the run's whole result, when not null (restarts keep the best)
//
// A failure of the scaling (InputError, CheckFailed, Error) gives a
// Replicate with failed set; Cancelled is thrown.
Replicate runReplicate(const Votes& votes, const Options& options, RunKind kind, int number, std::int64_t seed,
                       const std::vector<int>& columns, int threads, Result* result = nullptr);

// ---------------------------------------------------------------- summaries

struct RestartRow {
  int number = 0;
  std::int64_t seed = 0;
  Fit fit;
  double meanDistance = 0.0;  // mean distance of its points from the kept run's, after alignment
  double maxDistance = 0.0;   // the largest such distance
};

struct RestartSummary {
  int kept = 0;                  // number of the kept restart: fewest errors, ties the lowest number
  std::vector<RestartRow> runs;  // every complete restart, by number
};

// summarizeRestarts
//
//   runs  in  complete restarts (not failed) of one plan, in any order; at
//             least one
// Throws InputError for an empty list, a failed run or two runs of
// different shape.
RestartSummary summarizeRestarts(const std::vector<Replicate>& runs);

// The spread of one value over the replicates. Quantiles interpolate
// linearly between order statistics (R's default, type 7); sd divides by
// count - 1. NaN when count is 0 (sd when count < 2).
struct Distribution {
  int count = 0;
  double mean = 0.0, sd = 0.0, min = 0.0, lo = 0.0, median = 0.0, hi = 0.0, max = 0.0;  // lo 2.5%, hi 97.5%
};

struct LegislatorInterval {
  bool kept = false;            // placed by the full-data run; NaN and 0 below otherwise
  int replicates = 0;           // replicates that placed him
  std::vector<float> estimate;  // the full-data point
  std::vector<double> se;       // bootstrap standard error per dimension
  std::vector<double> lo, hi;   // 2.5% and 97.5% of the aligned replicates
  float rank = kNotApplicable;  // one dimension: full-data rank, and its interval
  double rankLo = kNotApplicable, rankHi = kNotApplicable;
};

struct RollCallSpread {
  bool kept = false;   // the full-data cut has a yea side; NaN and 0 below otherwise
  int replicates = 0;  // replicates that drew it and fitted a cut with a yea side
  // Angle in degrees between a replicate's aligned yea normal and the
  // full-data one: its root mean square and 95% quantile.
  double rmsAngle = kNotApplicable, angle95 = kNotApplicable;
  // Two dimensions: the full-data normal's direction (degrees,
  // counterclockwise from dimension 1) and the 2.5% and 97.5% of the
  // replicates' (the full-data angle plus the quantiles of the signed
  // difference, so lo <= angle <= hi need not wrap).
  double angle = kNotApplicable, angleLo = kNotApplicable, angleHi = kNotApplicable;
};

struct ReplicateRow {
  int number = 0;
  std::int64_t seed = 0;
  Fit fit;
  int placed = 0;            // legislators it placed
  int shared = 0;            // of them placed by the full-data run, on whom the alignment is fitted
  bool reflected = false;    // the alignment turns orientation (determinant -1)
  double rmsDistance = 0.0;  // root mean square distance from the full-data points, after alignment
};

struct BootstrapSummary {
  int dimensions = 0;
  int planned = 0;                              // replicates planned
  std::vector<int> missing;                     // numbers planned and not summarised (failed or absent)
  std::vector<ReplicateRow> replicates;         // summarised, by number
  std::vector<LegislatorInterval> legislators;  // per row of the input
  std::vector<RollCallSpread> rollCalls;        // per roll call of the input
  Distribution errors, correct, apre;           // the replicates' own fits
};

// summarize: the bootstrap summary of replicates about a full-data run.
//
//   reference   in  the full-data run (the kept restart)
//   replicates  in  complete bootstrap replicates, in any order
//   planned     in  replicates planned (numbers 1 .. planned); those absent
//                   are listed in `missing`
// Throws InputError for a failed run, a number out of range or repeated, or
// a shape that differs from the reference's.
BootstrapSummary summarize(const Replicate& reference, const std::vector<Replicate>& replicates, int planned);

// ---------------------------------------------------------------- the calls

struct RunsOptions {
  // Runs side by side; 0: as many as the thread budget (OMP_NUM_THREADS,
  // else all cores) and the memory allow, at most one per run. Each run has
  // Options::threads threads, or when that is 0 an equal share of the
  // budget (at least one).
  int parallel = 0;
  // A failed run ends the call with its error (false) or is left out of the
  // summary and listed (true).
  bool allowFailures = false;
};

// One run of a plan spread over tasks (velk-boot's): a restart or a
// bootstrap replicate to scale.
struct PlannedRun {
  RunKind kind = RunKind::kRestart;
  int number = 0;
  std::int64_t seed = 0;
  std::vector<int> columns;  // the 0-based roll calls of the input it scales; empty: all of them
};

// runPlanned: runs side by side on this machine's cores, as restarts() and
// bootstrap() run theirs.
//
//   votes    in  the full votes
//   options  in  the settings (seed unused); options.threads per run (0: an
//                equal share of the budget), options.cancel watched
//   runs     in  the runs, started in this order
//   pool     in  how many side by side, and whether a failure ends the call
//   done     in  called with each run as it ends (failed ones included), on
//                the thread that ran it, from several at once; empty: not called
//
// Returns one Replicate per run, in the order of runs. Throws Cancelled
// once options.cancel is set, or (without allowFailures) the first failure.
std::vector<Replicate> runPlanned(const Votes& votes, const Options& options, const std::vector<PlannedRun>& runs,
                                  const RunsOptions& pool, const std::function<void(const Replicate&)>& done = {});

// shareThreads: a face's one thread count for a call of many runs, turned
// into runs side by side and threads per run.
//
//   threads  in   the threads of the whole call; 0 leaves both to the
//                 library (the OpenMP default, see RunsOptions::parallel)
//   runs     in   the runs of the call (restarts and replicates)
//   options  out  threads: the threads of each run
//   pool     out  parallel: as many runs side by side as the threads allow,
//                 at most one per run, sharing them
// Throws InputError for a count below 0 or above maxThreads().
void shareThreads(int threads, int runs, Options& options, RunsOptions& pool);

struct Restarts {
  Result result;  // the kept run
  RestartSummary summary;
  std::int64_t masterSeed = 0;
  std::vector<int> failed;  // with allowFailures: restarts left out
};

// restarts: the same votes scaled `count` times with seeds derived from
// options.seed (the master seed; unset: from the clock, as scale() takes
// it); the run with the fewest errors is kept, ties to the lowest number.
//
//   votes    in  as for scale()
//   options  in  as for scale(); seed is the master seed
//   count    in  restarts, >= 1
//   runs     in  see RunsOptions
// Throws as scale() does (the failed restart named), or InputError for a
// count below 1.
Restarts restarts(const Votes& votes, const Options& options, int count, const RunsOptions& runs = {});

struct Bootstrap {
  Result result;            // the full-data run the replicates are aligned to
  RestartSummary restarts;  // the full-data restarts it was kept from
  BootstrapSummary summary;
  std::int64_t masterSeed = 0;
};

// bootstrap: `replicates` bootstrap replicates over roll calls, summarised
// about the best of `restartCount` full-data restarts.
//
//   votes         in  as for scale()
//   options       in  as for scale(); seed is the master seed
//   replicates    in  >= 1
//   restartCount  in  >= 1 (1: the full-data run is scale() with the master seed)
//   runs          in  see RunsOptions; all runs of the call share the pool
// Throws as restarts() does.
Bootstrap bootstrap(const Votes& votes, const Options& options, int replicates, int restartCount = 1,
                    const RunsOptions& runs = {});

}  // namespace velk
