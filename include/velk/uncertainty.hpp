// velk as a library: many runs of one scaling, for the best of several
// seeds (restarts) and for the uncertainty of the points (the bootstrap).
//
// A restart scales the same votes with another seed; a bootstrap replicate
// scales a draw of the kept roll calls with replacement (as many as were
// kept) with a seed of its own. The calibrated bootstrap (the default) also
// plants chambers about the full-data run, whose truth is known, runs the
// same bootstrap on each, and widens the intervals by the factor that makes
// them hold the planted truth. Every seed and every draw follows from one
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
// plantedVotes, runCalibration, summarizeRestarts, summarize, calibrate,
// calibrated) are public so that the runs can be spread over the tasks of a
// cluster job and summarised afterwards with the same numbers as restarts()
// and bootstrap() give in one process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <velk/velk.hpp>

namespace velk {

// ---------------------------------------------------------------- seeds and draws

enum class RunKind {
  kRestart = 1,      // the full votes with another seed
  kReplicate = 2,    // a draw of the kept roll calls with replacement
  kCalibration = 3,  // a run of a chamber planted about the full-data run
};

// derivedSeed: the seed of one run of a master seed.
//
//   masterSeed  in  kMinSeed .. kMaxSeed
//   kind        in  restart, bootstrap replicate or calibration run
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
  // Per roll call of the input: the cut along its direction, so that the run
  // predicts yea for a point x with x . direction > cut and nay below it (in
  // one dimension on the ranks: rank * direction > cut). NaN where the
  // direction is. The chambers of a calibration are planted from these.
  std::vector<float> cuts;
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
  // Per dimension: the bootstrap standard error and the 95% interval: the
  // 2.5% and 97.5% of the aligned replicates; calibrated, both stretched
  // about the estimate by the calibration's factor.
  std::vector<double> se;
  std::vector<double> lo, hi;
  float rank = kNotApplicable;  // one dimension: full-data rank, and its interval (calibrated:
  double rankLo = kNotApplicable, rankHi = kNotApplicable;  // stretched, within 1 .. placed)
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

// ---------------------------------------------------------------- methods

enum class Method {
  // The bootstrap over roll calls: the spread of the aligned replicates.
  kRollCalls = 1,
  // The same intervals widened about the estimate by the factor, per
  // dimension, that makes the roll-call bootstrap of chambers planted about
  // the full-data run hold their known truth for 95% of their legislators;
  // in one dimension the rank intervals, holding the places of ties.
  kCalibrated = 2,
};

// The method's name in tables and task files: "rollcalls" or "calibrated".
const char* methodName(Method method);
// The method of such a name; throws InputError "method: expected rollcalls
// or calibrated, got ..." for any other word.
Method methodNamed(const std::string& name);

// What a calibration found: the factors, and how the plain intervals fared
// on the planted chambers.
struct Calibration {
  int chambers = 0;                    // planted chambers that took part
  std::vector<double> factor;          // per dimension
  double rankFactor = kNotApplicable;  // one dimension: the factor of the rank intervals
  // Per dimension (and for the ranks): the share of the planted chambers'
  // legislators whose plain interval holds the planted truth.
  std::vector<double> plainCoverage;
  double plainRankCoverage = kNotApplicable;
  std::vector<int> missing;  // calibration runs planned and not used (failed or absent), by number
};

struct BootstrapSummary {
  Method method = Method::kRollCalls;
  Calibration calibration;  // kCalibrated: the factors the intervals carry
  int dimensions = 0;
  int planned = 0;                              // replicates planned
  std::vector<int> missing;                     // numbers planned and not summarised (failed or absent)
  std::vector<ReplicateRow> replicates;         // summarised, by number
  std::vector<LegislatorInterval> legislators;  // per row of the input
  std::vector<RollCallSpread> rollCalls;        // per roll call of the input
  Distribution errors, correct, apre;           // the replicates' own fits
};

// summarize: the bootstrap summary of replicates about a full-data run (the
// plain roll-call bootstrap; calibrated() widens it).
//
//   reference   in  the full-data run (the kept restart)
//   replicates  in  complete bootstrap replicates, in any order
//   planned     in  replicates planned (numbers 1 .. planned); those absent
//                   are listed in `missing`
// Throws InputError for a failed run, a number out of range or repeated, or
// a shape that differs from the reference's.
BootstrapSummary summarize(const Replicate& reference, const std::vector<Replicate>& replicates, int planned);

// ---------------------------------------------------------------- the calibration

// What a bootstrap does. Validated by the library (valid(); every call that
// takes one throws InputError with the same message).
struct BootstrapOptions {
  Method method = Method::kCalibrated;
  int replicates = 200;        // roll-call replicates, >= 1
  int restarts = 1;            // full-data restarts, >= 1 (1: the full-data run is scale() with the master seed)
  int chambers = 4;            // calibrated: chambers planted about the full-data run, >= 1
  int chamberReplicates = 30;  // calibrated: roll-call replicates of each planted chamber, >= 2

  // True when every option is in range; otherwise false, with *why (when
  // not null) naming the first option out of range and what it expects.
  bool valid(std::string* why = nullptr) const;
  // Runs of the calibration: per chamber its own fit and its replicates.
  int calibrationRuns() const { return method == Method::kCalibrated ? chambers * (chamberReplicates + 1) : 0; }
};

// A calibration run's place: calibration run `number` (1-based) is
// replicate `replicate` of planted chamber `chamber`, replicate 0 being the
// chamber's own fit. Numbers go chamber by chamber: number =
// (chamber - 1) (chamberReplicates + 1) + replicate + 1.
struct CalibrationRun {
  int chamber = 0;    // 1 .. chambers
  int replicate = 0;  // 0 .. chamberReplicates
};
// Throws InputError for a number outside 1 .. options.calibrationRuns().
CalibrationRun calibrationRun(const BootstrapOptions& options, int number);

// plantedVotes: the votes of a planted chamber.
//
//   votes       in  the full votes
//   reference   in  the full-data run (the kept restart), as a Replicate
//   masterSeed  in  kMinSeed .. kMaxSeed
//   chamber     in  1-based
//
// The chamber's truth is the reference's points. Every roll call the
// reference cut keeps its voters (who is a member, who voted) and gets a
// cut of a random direction with as many of its voters on the nay side as
// the reference's cut has (in one dimension the reference's own cut, on the
// ranks); each voter votes by his side of it, and the vote is flipped with
// the error rate the reference shows for votes at that distance from their
// cut, times the legislator's own errors over those the rates give him
// (shrunk towards the rates by 10 pseudo-errors), at most one half. Every
// other code stays as it is. Integer draws and double arithmetic in a fixed
// order: the same votes on every machine.
Votes plantedVotes(const Votes& votes, const Replicate& reference, std::int64_t masterSeed, int chamber);

// calibrationRollCalls: the roll calls of calibration run `number`: empty
// (all of them) for a chamber's own fit, else a draw with replacement from
// `kept` (the full-data run's kept roll calls), from a stream of its own.
std::vector<int> calibrationRollCalls(std::int64_t masterSeed, const BootstrapOptions& options, int number,
                                      const std::vector<int>& kept);

// runCalibration: calibration run `number`, scaled: plantedVotes of its
// chamber, its calibrationRollCalls, seed derivedSeed(masterSeed,
// kCalibration, number), otherwise as runReplicate (options, threads, a
// failure returned in the Replicate, Cancelled thrown).
Replicate runCalibration(const Votes& votes, const Options& options, const Replicate& reference,
                         std::int64_t masterSeed, const BootstrapOptions& settings, int number, int threads);

// calibrate: the factors of a calibration.
//
//   reference  in  the full-data run the chambers were planted about
//   runs       in  complete calibration runs, in any order
//   options    in  the bootstrap's options (method kCalibrated)
//
// For each chamber whose own fit and at least two replicates are given, the
// plain summary of its replicates about its fit, and the planted truth put
// into the fit's frame (centred, scaled by least squares, turned; ranks in
// the fit's orientation). A legislator's z on dimension k is |truth -
// estimate| over the reach of his interval on the truth's side; the factor
// is the 95% quantile of z over the chambers' legislators, at least 1 (and
// at most the largest z of an interval that reaches towards its truth at
// all: one that does not stays a miss whatever the factor). In
// one dimension the ranks are calibrated so (their intervals holding the
// places of tied legislators, as calibrated() gives them) and the
// coordinates' factor is 1: their spacing says no more than their order.
// Runs absent are listed in `missing`. Throws InputError for a run of
// another kind, shape or number, given twice, or when no chamber is
// complete enough.
Calibration calibrate(const Replicate& reference, const std::vector<Replicate>& runs, const BootstrapOptions& options);

// calibrated: a plain summary with its intervals widened: per dimension k
// lo = estimate - factor_k max(0, estimate - lo), hi likewise (never inside
// the plain interval), se times factor_k. In one dimension the rank interval
// likewise with the rank factor, then widened to hold the places of the
// legislators tied with him (a group of g tied at mean rank r may stand
// anywhere in r - (g - 1) / 2 .. r + (g - 1) / 2), within 1 .. the
// legislators the full-data run placed. Roll-call spreads and fits stay as
// they are.
BootstrapSummary calibrated(const BootstrapSummary& plain, const Calibration& calibration);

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

// One run of a plan spread over tasks (velk-boot's): a restart, a bootstrap
// replicate or a run of a calibration to scale.
struct PlannedRun {
  RunKind kind = RunKind::kRestart;
  int number = 0;
  std::int64_t seed = 0;
  std::vector<int> columns;  // the 0-based roll calls of the input it scales; empty: all of them
  // A calibration run: the votes of its planted chamber (plantedVotes),
  // which must outlive the call; null: the call's votes.
  const Votes* votes = nullptr;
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
  Result result;             // the full-data run the replicates are aligned to
  RestartSummary restarts;   // the full-data restarts it was kept from
  BootstrapSummary summary;  // calibrated: summary.calibration says by what
  std::int64_t masterSeed = 0;
};

// bootstrap: the bootstrap of `settings.method` (by default the calibrated
// one) with settings.replicates replicates over roll calls, summarised about
// the best of settings.restarts full-data restarts; calibrated, with
// settings.chambers chambers planted about that run and
// settings.chamberReplicates replicates of each.
//
//   votes     in  as for scale()
//   options   in  as for scale(); seed is the master seed
//   settings  in  see BootstrapOptions
//   runs      in  see RunsOptions; all runs of the call share the pool
// Throws as restarts() does, or InputError for settings out of range.
Bootstrap bootstrap(const Votes& votes, const Options& options, const BootstrapOptions& settings = {},
                    const RunsOptions& runs = {});

// The plain bootstrap over roll calls by its count: the same as bootstrap()
// with method kRollCalls, `replicates` and `restartCount`.
Bootstrap bootstrap(const Votes& votes, const Options& options, int replicates, int restartCount = 1,
                    const RunsOptions& runs = {});

}  // namespace velk
