// velk-calibration: the coverage of interval methods on a planted chamber.
//
//   velk-calibration DIR TRUTH.csv [--methods LIST] [--replicates R] [--seed M]
//                    [--parallel T] [--label TEXT] [--truth-scale none|unit|ls] [--dump FILE]
//                    [--arithmetic literal|members]
//
// DIR and TRUTH.csv are velk-generate's (--out, --truth). The chamber is
// scaled with the master seed, then every method of LIST (comma-separated)
// makes its 95% intervals, and each is held against the truth put into the
// estimate's frame (by default centred, scaled by least squares, turned).
// Methods:
//   rollcalls       the bootstrap over roll calls (percentile and normal
//                   intervals)
//   calibrated=C:R  the library's calibrated bootstrap (C chambers of R
//                   replicates), beside the plain one of the same replicates
//   errors          R chambers planted about the fit with its own cuts,
//                   refitted: intervals from the refits' errors about the fit
//                   (basic: estimate minus their quantiles; normal)
//   turned          the same with every cut turned to a random direction
//   both            roll calls drawn from each chamber of `errors`
//   fitted=C:R      the roll-call bootstrap widened by the factor that makes
//                   it hold the truth of C chambers planted about the fit with
//                   its own cuts (the calibration without the turned cuts)
// Prints one line per method and interval kind (in one dimension also the
// ranks among those who served together, from the plain intervals: see
// servedWithRanks; in two, the truth in the frame of each legislator's
// colleagues: servedWithFrame); --dump writes every kept
// legislator's aligned truth, estimate and intervals as CSV. --arithmetic
// sets the arithmetic of every run: the fit, the replicates, the planted
// chambers and their replicates alike (members is meant for histories).
#include <velk/uncertainty.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/coverage.hpp"
#include "api/distribution.hpp"
#include "api/draws.hpp"
#include "api/simulate.hpp"
#include "records/control_file.hpp"

namespace {

using velk::api::TruthScale;

// The planted chamber as loaded: the votes, the settings its control file asks for, and the true
// points in the row order of the votes. The methods take it by const reference and copy the
// options before setting a seed, so one run cannot change the next.
struct Chamber {
  velk::Votes votes;
  velk::Options options;
  std::vector<double> truth;  // legislators x d
  int d = 0;
};

// Prints the message to stderr and ends the process with status 1. It never returns, so callers
// need no fallback path after it.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "velk-calibration: %s\n", message.c_str());
  std::exit(1);
}

// Builds the options from the control file, then reads the truth table as one flat row-major
// array, so that legislator i's coordinate k sits at i * d + k. That index is valid only if the
// table has its rows in the order of the vote matrix.
Chamber load(const std::string& dir, const std::string& truthPath) {
  Chamber c;
  const velk::records::ControlSettings control = velk::records::readControlFile(dir + "/VELKSTRT_2006.DAT");
  c.votes =
      velk::readVotes(dir + "/" + control.dataFileName, control.voteFormatText, control.nameLength, control.nRollCalls);
  c.d = control.nDims;
  velk::Options& o = c.options;
  o.dimensions = control.nDims;
  o.iterations = control.nIterations;
  o.minVotes = control.minVotes;
  o.lopsidedCutoff = control.lopsidedCutoff;
  o.sharpeningPasses = control.nSharpenPasses;
  // The control file counts legislators from 1 and the options from 0, hence the minus one here
  // and on the next line.
  o.polarityLegislator1 = control.polarityLegislator1 - 1;  // every generated legislator is kept
  o.polarityLegislator2 = control.polarityLegislator2 - 1;
  // One thread for each scaling, because the parallelism lies across runs: parallelFor and
  // RunsOptions::parallel spread whole fits over the workers.
  o.threads = 1;
  std::ifstream in(truthPath);
  if (!in) fail(truthPath + ": cannot be opened");
  std::string line;
  // The first line is the column header and is dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string f;
    // The first two fields of a row are read only to step over them; the coordinates begin with
    // the third.
    std::getline(fields, f, ',');
    std::getline(fields, f, ',');
    for (int k = 0; k < c.d; ++k) {
      std::getline(fields, f, ',');
      c.truth.push_back(std::stod(f));
    }
  }
  // The flat array must hold exactly legislators x d numbers: 100 legislators in two dimensions
  // need 200. A table from another chamber usually fails here, but rows in a different order would
  // not be noticed.
  if (c.truth.size() != static_cast<std::size_t>(c.votes.legislators) * c.d)
    fail(truthPath + ": not one row a legislator");
  return c;
}

// Calls f once for each index from 0 to count - 1 and returns when all the calls are done. The
// calls overlap and come in no fixed order, so f may write only to a slot belonging to its own
// index. An exception must not leave f, since one escaping a thread ends the program.
void parallelFor(int count, int workers, const std::function<void(int)>& f) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int w = 0; w < std::max(1, std::min(workers, count)); ++w)
    pool.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, which lets a quick worker
      // take more of the jobs. Every worker stops on its first index at or beyond count, so the
      // counter ends above count.
      for (int k; (k = next++) < count;) f(k);
    });
  for (std::thread& t : pool) t.join();
}

// The intervals of one method.
struct Intervals {
  std::string name;
  // Row-major like the truth, with NaN for a legislator who has no interval, so that positions
  // still line up with the other arrays.
  std::vector<double> lo, hi;          // n x d
  std::vector<double> rankLo, rankHi;  // n (one dimension)
  // Root mean square of the standard errors behind the intervals, printed as rmsse beside the real
  // error of the estimates: the two should be close when the standard errors are honest.
  double rmsSe = 0.0;
  std::string note;
};

struct Setting {
  int replicates = 100, parallel = 8;
  std::int64_t seed = 777;
  TruthScale scale = TruthScale::kLeastSquares;
};

// Flattens the coordinates to n x d. A legislator who was not kept still takes up d places, filled
// with NaN, so i * d + k remains the right index; readers must mask those places with keptOf.
std::vector<float> pointsOf(const velk::Result& r) {
  std::vector<float> p;
  for (const velk::Legislator& l : r.legislators)
    for (int k = 0; k < r.dimensions; ++k)
      p.push_back(l.kept ? l.coordinates[static_cast<std::size_t>(k)] : std::nanf(""));
  return p;
}

std::vector<std::uint8_t> keptOf(const velk::Result& r) {
  std::vector<std::uint8_t> use;
  for (const velk::Legislator& l : r.legislators) use.push_back(l.kept);
  return use;
}

// NaN entries are left out of both the sum and the count: 3, 4 and NaN give sqrt(25 / 2), about
// 3.54. With nothing to average the result is 0, not a division by zero.
double rmsOf(const std::vector<double>& se) {
  double s = 0;
  int n = 0;
  for (double v : se)
    if (!std::isnan(v)) {
      s += v * v;
      ++n;
    }
  return std::sqrt(s / std::max(1, n));
}

// A bootstrap summary's intervals (percentile, as reported) and the normal
// ones from its standard errors.
std::vector<Intervals> intervalsOf(const std::string& name, const Chamber& c, const velk::Result& fit,
                                   const velk::BootstrapSummary& summary) {
  const int n = c.votes.legislators, d = c.d;
  // Two sets are filled side by side and returned in this order, percentile first. Callers rely on
  // the positions [0] and [1].
  Intervals pct{name, {}, {}, {}, {}, 0, ""}, nor{name + "-normal", {}, {}, {}, {}, 0, ""};
  std::vector<double> se;
  for (int i = 0; i < n; ++i) {
    const velk::LegislatorInterval& l = summary.legislators[static_cast<std::size_t>(i)];
    for (int k = 0; k < d; ++k) {
      // The fit and the bootstrap summary have separate kept flags. A NaN from either one carries
      // through the arithmetic below and makes the normal interval NaN.
      const double e = fit.legislators[static_cast<std::size_t>(i)].kept
                           ? fit.legislators[static_cast<std::size_t>(i)].coordinates[static_cast<std::size_t>(k)]
                           : NAN;
      pct.lo.push_back(l.kept ? l.lo[static_cast<std::size_t>(k)] : NAN);
      pct.hi.push_back(l.kept ? l.hi[static_cast<std::size_t>(k)] : NAN);
      const double sk = l.kept ? l.se[static_cast<std::size_t>(k)] : NAN;
      // Symmetric about the estimate of the full data, unlike the percentile ends: an estimate of
      // 0.20 with a standard error of 0.05 gives 0.102 to 0.298.
      nor.lo.push_back(e - 1.96 * sk);
      nor.hi.push_back(e + 1.96 * sk);
      se.push_back(sk);
    }
    // Both kinds carry the same rank interval, since the summary has only one. It is copied
    // whatever the dimension, but main reads it only when d is 1.
    pct.rankLo.push_back(l.rankLo);
    pct.rankHi.push_back(l.rankHi);
    nor.rankLo.push_back(l.rankLo);
    nor.rankHi.push_back(l.rankHi);
  }
  pct.rmsSe = nor.rmsSe = rmsOf(se);
  char note[96];
  std::snprintf(note, sizeof note, "replicate errors median %.0f", summary.errors.median);
  pct.note = nor.note = note;
  return {pct, nor};
}

// Uses the master seed and the same replicate count at every call, so the methods built on it
// start from the same plain bootstrap and their lines can be compared directly.
velk::Bootstrap plainBootstrap(const Chamber& c, const Setting& s) {
  velk::Options o = c.options;
  o.seed = s.seed;
  velk::RunsOptions runs;
  runs.parallel = s.parallel;
  return velk::bootstrap(c.votes, o, s.replicates, 1, runs);
}

std::vector<Intervals> rollCallIntervals(const Chamber& c, const Setting& s, const velk::Result& fit) {
  std::vector<Intervals> out = intervalsOf("rollcalls-percentile", c, fit, plainBootstrap(c, s).summary);
  // intervalsOf would have called this one rollcalls-percentile-normal. The name of the first must
  // stay as it is, because main compares against it to decide on the served-with lines.
  out[1].name = "rollcalls-normal";
  return out;
}

// Chambers simulated from the fit, refitted; the deviations of the refits
// (put back into the fit's frame) from the fit.
struct Simulated {
  // The lists can differ in length: a refit adds a deviation only for legislators kept both in it
  // and in the fit.
  std::vector<std::vector<double>> dev;   // per (i, k): deviations
  // Filled in one dimension only; in more, the lists stay empty.
  std::vector<std::vector<double>> rank;  // per i: rank deviations
  double meanErrors = 0.0, meanFlips = 0.0;
};

// Treats the fit as the truth: plants `count` chambers about it, scales them in parallel, then, on
// one thread, turns each refit back into the fit's frame and records how far it landed from the
// fit. drawRollCalls also resamples the columns of each planted chamber; turn is handed on to
// plantVotes. The chambers are numbered from `first`.
Simulated simulate(const Chamber& c, const Setting& s, const velk::Result& fit, int first, int count,
                   bool drawRollCalls, bool turn) {
  const velk::Replicate reference = velk::replicateOf(fit, velk::RunKind::kRestart, 1, s.seed, {}, c.votes.rollCalls);
  const velk::api::ErrorModel model = velk::api::fitErrors(c.votes, reference);
  const int n = c.votes.legislators, d = c.d;
  std::vector<velk::Result> refits(static_cast<std::size_t>(count));
  std::vector<long long> flips(static_cast<std::size_t>(count));
  // Resampling draws from the roll calls the fit kept, not from every column of the matrix.
  const std::vector<int> kept = velk::keptRollCalls(fit);
  parallelFor(count, s.parallel, [&](int b) {
    // The vote stream, the roll-call draw and the seed all derive from this number, not from the
    // worker, so the chambers do not depend on the thread count or on the order in which jobs
    // finish.
    const int number = first + b;
    velk::Votes sim = velk::api::plantVotes(c.votes, reference, model, turn,
                                            velk::api::streamKey(s.seed, velk::api::kCalibrationVotes, number),
                                            &flips[static_cast<std::size_t>(b)]);
    if (drawRollCalls) {
      // Holds column numbers of the planted matrix. A roll call drawn twice becomes two identical
      // columns of `drawn`, and one not drawn is absent.
      const std::vector<int> cols = velk::resampledRollCalls(s.seed, number, kept);
      velk::Votes drawn(sim.legislators, static_cast<int>(cols.size()));
      drawn.names = sim.names;
      for (int i = 0; i < sim.legislators; ++i)
        for (std::size_t k = 0; k < cols.size(); ++k) drawn(i, static_cast<int>(k)) = sim(i, cols[k]);
      sim = std::move(drawn);
    }
    velk::Options o = c.options;
    // The remainder lies between 0 and 2147483645, so the seed lies between 1 and 2147483646:
    // never zero, and always within a positive 32-bit integer.
    o.seed = 1 + static_cast<std::int64_t>(velk::api::streamKey(s.seed, velk::api::kCalibrationSeeds, number) %
                                           2147483646ull);
    refits[static_cast<std::size_t>(b)] = velk::scale(std::move(sim), o);
  });
  Simulated out;
  out.dev.resize(static_cast<std::size_t>(n * d));
  out.rank.resize(static_cast<std::size_t>(n));
  const std::vector<float> fitPoints = pointsOf(fit);
  // The truth here is the fit's own points, not the table of true points: these chambers were
  // planted about the fit, so the fit is what their refits should recover.
  std::vector<double> truth(fitPoints.begin(), fitPoints.end()), back(static_cast<std::size_t>(n * d));
  for (int b = 0; b < count; ++b) {
    const velk::Result& r = refits[static_cast<std::size_t>(b)];
    const std::vector<float> p = pointsOf(r);
    std::vector<std::uint8_t> use = keptOf(r);
    int placed = 0;
    for (int i = 0; i < n; ++i) {
      // Counted before the mask is narrowed on the next line. The refit ranked everyone it kept,
      // including legislators the fit dropped, and the reversal of ranks below needs that full
      // number.
      placed += use[static_cast<std::size_t>(i)];
      use[static_cast<std::size_t>(i)] &= fit.legislators[static_cast<std::size_t>(i)].kept;
    }
    // The frame is fitted from the truth to the refit, then applied backwards by toTruthFrame. The
    // deviations are therefore in the units and direction of the fit, where its coordinates can be
    // corrected by them.
    const velk::api::TruthFrame f = velk::api::truthFrame(n, d, truth.data(), p.data(), use.data(), s.scale);
    velk::api::toTruthFrame(f, n, d, p.data(), back.data());
    // In one dimension the rotation is a single number, and a negative one means the refit came
    // out with its ends swapped.
    const bool reflected = d == 1 && f.q[0] < 0;
    for (int i = 0; i < n; ++i) {
      if (!use[static_cast<std::size_t>(i)]) continue;
      for (int k = 0; k < d; ++k)
        out.dev[static_cast<std::size_t>(i * d + k)].push_back(back[static_cast<std::size_t>(i * d + k)] -
                                                               truth[static_cast<std::size_t>(i * d + k)]);
      if (d == 1) {
        const double rr = r.legislators[static_cast<std::size_t>(i)].rank;
        // A swapped refit has its ranks counted from the other end: with 100 placed, rank 3
        // becomes 98. Without this a mirror image would look like an enormous rank error.
        out.rank[static_cast<std::size_t>(i)].push_back((reflected ? placed + 1 - rr : rr) -
                                                        fit.legislators[static_cast<std::size_t>(i)].rank);
      }
    }
    // Dividing each term by count as it is added makes these means; they only feed the printed
    // note.
    out.meanErrors += static_cast<double>(r.fit.errors) / count;
    out.meanFlips += static_cast<double>(flips[static_cast<std::size_t>(b)]) / count;
  }
  return out;
}

// Turns the deviations into intervals by taking them as the estimate's own errors: if refits land
// above the fit by some amount, the estimate is assumed to lie above the truth by the same amount,
// and the interval shifts down.
std::vector<Intervals> simulatedIntervals(const std::string& name, const Chamber& c, const velk::Result& fit,
                                          const Simulated& sim) {
  const int n = c.votes.legislators, d = c.d;
  Intervals basic{name + "-basic", {}, {}, {}, {}, 0, ""}, normal{name + "-normal", {}, {}, {}, {}, 0, ""};
  std::vector<double> se;
  // Number of legislators in the fit, which is the highest rank a rank interval may reach.
  int kept = 0;
  for (const velk::Legislator& l : fit.legislators) kept += l.kept;
  for (int i = 0; i < n; ++i) {
    const velk::Legislator& l = fit.legislators[static_cast<std::size_t>(i)];
    for (int k = 0; k < d; ++k) {
      std::vector<double> v = sim.dev[static_cast<std::size_t>(i * d + k)];
      // A standard deviation needs at least two values. NaN is pushed for all five arrays so that
      // later legislators keep their positions.
      if (!l.kept || v.size() < 2) {
        basic.lo.push_back(NAN), basic.hi.push_back(NAN), normal.lo.push_back(NAN), normal.hi.push_back(NAN);
        se.push_back(NAN);
        continue;
      }
      const double e = l.coordinates[static_cast<std::size_t>(k)];
      const double sd = velk::api::standardDeviation(v);
      // The mean deviation estimates the bias, which the normal interval subtracts from its
      // centre.
      double mean = 0;
      for (double x : v) mean += x / static_cast<double>(v.size());
      std::sort(v.begin(), v.end());
      // The ends cross over: the upper quantile of the errors sets the lower end. With an estimate
      // of 0.30 and error quantiles of -0.04 and 0.10, the interval runs from 0.20 to 0.34.
      basic.lo.push_back(e - velk::api::quantile(v, 0.975));
      basic.hi.push_back(e - velk::api::quantile(v, 0.025));
      normal.lo.push_back(e - mean - 1.96 * sd);
      normal.hi.push_back(e - mean + 1.96 * sd);
      se.push_back(sd);
    }
    if (d == 1) {
      std::vector<double> v = sim.rank[static_cast<std::size_t>(i)];
      if (!l.kept || v.empty()) {
        basic.rankLo.push_back(NAN), basic.rankHi.push_back(NAN);
      } else {
        std::sort(v.begin(), v.end());
        // Ranks cannot leave 1 to kept, so the ends are clamped: rank 2 with an error quantile of
        // 5 would give -3 and is reported as 1.
        basic.rankLo.push_back(std::max(1.0, l.rank - velk::api::quantile(v, 0.975)));
        basic.rankHi.push_back(std::min(static_cast<double>(kept), l.rank - velk::api::quantile(v, 0.025)));
      }
      normal.rankLo = basic.rankLo;
      normal.rankHi = basic.rankHi;
    }
  }
  basic.rmsSe = normal.rmsSe = rmsOf(se);
  char note[128];
  std::snprintf(note, sizeof note, "refit errors %.0f (fit %lld), flips %.0f", sim.meanErrors,
                static_cast<long long>(fit.fit.errors), sim.meanFlips);
  basic.note = normal.note = note;
  return {basic, normal};
}

// The factor on the roll-call bootstrap's percentile half-widths that makes
// the intervals of `chambers` chambers planted about the fit with its own
// cuts hold their truth for 95% of the legislators and dimensions.
double fittedFactor(const Chamber& c, const Setting& s, const velk::Result& fit, int chambers, int replicates,
                    std::string& note) {
  const int n = c.votes.legislators, d = c.d;
  const velk::Replicate reference = velk::replicateOf(fit, velk::RunKind::kRestart, 1, s.seed, {}, c.votes.rollCalls);
  const velk::api::ErrorModel model = velk::api::fitErrors(c.votes, reference);
  std::vector<double> z;
  const std::vector<float> fitPoints = pointsOf(fit);
  // As in simulate, the fit's points are the truth the planted chambers should recover.
  const std::vector<double> truth(fitPoints.begin(), fitPoints.end());
  double coveredPlain = 0;
  int count = 0;
  for (int k = 1; k <= chambers; ++k) {
    Chamber planted = c;
    // Numbers from 1001 up keep these chambers apart from those of simulate, which main numbers
    // from 1, as long as simulate makes no more than 1000.
    planted.votes = velk::api::plantVotes(c.votes, reference, model, false,
                                          velk::api::streamKey(s.seed, velk::api::kCalibrationVotes, 1000 + k));
    velk::Options o = c.options;
    o.seed = 1 + static_cast<std::int64_t>(velk::api::streamKey(s.seed, velk::api::kCalibrationSeeds, 1000 + k) %
                                           2147483646ull);
    velk::RunsOptions runs;
    runs.parallel = s.parallel;
    // A complete bootstrap of the planted chamber, with its own fit: what is being measured is how
    // well this very procedure holds a truth that is known.
    const velk::Bootstrap b = velk::bootstrap(planted.votes, o, replicates, 1, runs);
    const std::vector<float> est = pointsOf(b.result);
    std::vector<std::uint8_t> use = keptOf(b.result);
    for (int i = 0; i < n; ++i) use[static_cast<std::size_t>(i)] &= fit.legislators[static_cast<std::size_t>(i)].kept;
    std::vector<double> t(static_cast<std::size_t>(n * d));
    // Moves the fit's points into the frame of the planted chamber's estimate, which is the frame
    // its intervals are in.
    velk::api::alignTruth(n, d, truth.data(), est.data(), use.data(), s.scale, t.data());
    for (int i = 0; i < n; ++i) {
      if (!use[static_cast<std::size_t>(i)]) continue;
      const velk::LegislatorInterval& l = b.summary.legislators[static_cast<std::size_t>(i)];
      for (int a = 0; a < d; ++a) {
        const double e = est[static_cast<std::size_t>(i * d + a)], x = t[static_cast<std::size_t>(i * d + a)];
        // The two sides of a percentile interval can differ in length, so the distance is measured
        // against the side on which the truth lies.
        const double half = x >= e ? l.hi[static_cast<std::size_t>(a)] - e : e - l.lo[static_cast<std::size_t>(a)];
        // The stretch that would just reach the truth: an estimate of 0.10, an upper end of 0.30
        // and a truth of 0.40 give 0.30 / 0.20 = 1.5. A side of no length cannot be stretched to
        // anything, so a truth away from the estimate counts as out of reach at 1e9.
        z.push_back(half > 0 ? std::fabs(x - e) / half : (x == e ? 0.0 : 1e9));
        coveredPlain += l.lo[static_cast<std::size_t>(a)] <= x && x <= l.hi[static_cast<std::size_t>(a)];
        ++count;
      }
    }
  }
  std::sort(z.begin(), z.end());
  // Stretching by the 95% quantile of the needed factors covers about that share of the pooled
  // legislators and dimensions. The floor of 1 means intervals that are already wide enough are
  // never narrowed.
  const double factor = std::max(1.0, velk::api::quantile(z, 0.95));
  char text[128];
  std::snprintf(text, sizeof text, "planted chambers: plain cover %.1f%%, factor %.3f", 100.0 * coveredPlain / count,
                factor);
  note = text;
  return factor;
}

Intervals widened(const std::string& name, const Intervals& a, const velk::Result& fit, int d, double factor) {
  // The copy also brings over the rank intervals and rmsSe, which are not widened: what is printed
  // for them is still the plain bootstrap's.
  Intervals w = a;
  w.name = name;
  for (std::size_t i = 0; i < fit.legislators.size(); ++i) {
    const velk::Legislator& l = fit.legislators[i];
    if (!l.kept) continue;
    for (int k = 0; k < d; ++k) {
      const std::size_t at = i * static_cast<std::size_t>(d) + static_cast<std::size_t>(k);
      const double e = l.coordinates[static_cast<std::size_t>(k)];
      // A percentile interval can miss its own estimate. The distance is then taken as 0 and the
      // near end moves out to the estimate, never inward. With the arguments in this order a NaN
      // end stays NaN.
      w.lo[at] = std::min(a.lo[at], e - factor * std::max(0.0, e - a.lo[at]));
      w.hi[at] = std::max(a.hi[at], e + factor * std::max(0.0, a.hi[at] - e));
    }
  }
  return w;
}

// The library's calibrated bootstrap from its building blocks, with the
// plain intervals of the same replicates beside it.
std::vector<Intervals> calibratedIntervals(const Chamber& c, const Setting& s, const velk::Result& fit,
                                           velk::BootstrapOptions settings) {
  // The calibration must describe intervals made from as many replicates as the plain bootstrap
  // has, so the count is set before the settings are used anywhere below.
  settings.replicates = s.replicates;
  const velk::Bootstrap plain = plainBootstrap(c, s);
  velk::Options o = c.options;
  o.seed = s.seed;
  const velk::Replicate reference = velk::replicateOf(fit, velk::RunKind::kRestart, 1, s.seed, {}, c.votes.rollCalls);
  std::vector<velk::Replicate> runs(static_cast<std::size_t>(settings.calibrationRuns()));
  parallelFor(settings.calibrationRuns(), s.parallel, [&](int k) {
    // Slot k holds run k + 1, as runs are numbered from 1. Each job writes its own slot, and
    // calibrate starts only after parallelFor has joined them all.
    runs[static_cast<std::size_t>(k)] = velk::runCalibration(c.votes, o, reference, s.seed, settings, k + 1, 1);
  });
  const velk::Calibration cal = velk::calibrate(reference, runs, settings);
  std::vector<Intervals> out = intervalsOf("rollcalls-percentile", c, fit, plain.summary);
  // Only the percentile set of the calibrated summary is used; its normal set is discarded, as is
  // that of the plain one.
  Intervals w = intervalsOf("calibrated", c, fit, velk::calibrated(plain.summary, cal))[0];
  char note[160];
  // In one dimension there is no second factor, so NaN is printed in its place, and the second
  // coverage figure is that of the ranks.
  std::snprintf(note, sizeof note, "factors %.3f %.3f (ranks %.3f), plain on planted %.1f%% %.1f%%", cal.factor[0],
                c.d > 1 ? cal.factor[1] : NAN, cal.rankFactor, 100 * cal.plainCoverage[0],
                100 * (c.d > 1 ? cal.plainCoverage[1] : cal.plainRankCoverage));
  w.note = note;
  return {out[0], w};
}

// In one dimension, ranks among the legislators who served with each one
// (api/coverage's servedWithRankIntervals from the plain intervals): the
// order the votes fix, where the ranks over a whole history rest on chains
// of bridges. Prints the share of the truth's served-with ranks held, the
// median width, and the root mean square error of the estimate's
// served-with ranks beside that of its ranks over everyone.
void servedWithRanks(const std::string& label, const std::string& name, const velk::Votes& votes, const double* truth,
                     const float* est, const Intervals& iv, const std::uint8_t* use) {
  const int n = votes.legislators;
  const std::vector<std::uint8_t> together = velk::api::servedTogether(votes, use);
  // The ranking functions take doubles, and est has one value per legislator because this is
  // called only in one dimension.
  const std::vector<double> e(est, est + n);
  const std::vector<double> trueRank = velk::api::servedWithRanks(n, together.data(), truth, use),
                            estRank = velk::api::servedWithRanks(n, together.data(), e.data(), use),
                            trueAll = velk::api::ranksOf(n, truth, use, 0.0),
                            estAll = velk::api::ranksOf(n, e.data(), use, 0.0);
  std::vector<double> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n)), widths;
  velk::api::servedWithRankIntervals(n, together.data(), iv.lo.data(), iv.hi.data(), use, lo.data(), hi.data());
  int rows = 0, held = 0;
  double local = 0, global = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (!use[i]) continue;
    ++rows;
    // Adds 1 when the true served-with rank lies within the interval, ends included.
    held += lo[i] <= trueRank[i] && trueRank[i] <= hi[i];
    widths.push_back(hi[i] - lo[i]);
    local += (estRank[i] - trueRank[i]) * (estRank[i] - trueRank[i]);
    global += (estAll[i] - trueAll[i]) * (estAll[i] - trueAll[i]);
  }
  std::sort(widths.begin(), widths.end());
  // The divisors are at least 1 and an empty list of widths prints 0, so a fit that keeps nobody
  // still gives a line.
  std::printf("%s %-28s rank %5.1f served-with width %.0f, rank rmse served-with %.1f, over all %.1f\n", label.c_str(),
              name.c_str(), 100.0 * held / std::max(1, rows), widths.empty() ? 0.0 : velk::api::quantile(widths, 0.5),
              std::sqrt(local / std::max(1, rows)), std::sqrt(global / std::max(1, rows)));
}

// In two or more dimensions, the same question of a history's frame: the
// truth put into the estimate's frame about each legislator's own
// colleagues (centred, scaled and turned over those he served with) and
// held against his intervals, beside the one frame of the whole chamber.
void servedWithFrame(const std::string& label, const std::string& name, const Chamber& c,
                     const std::vector<std::uint8_t>& together, const float* est, const Intervals& iv,
                     const std::uint8_t* use, TruthScale scale) {
  const int n = c.votes.legislators, d = c.d;
  // Refilled for each legislator with his row of the n x n matrix `together`, so that the frame
  // below is fitted on his colleagues alone.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(n));
  std::vector<double> x(static_cast<std::size_t>(d));
  std::vector<int> covered(static_cast<std::size_t>(d), 0);
  int rows = 0, joint = 0;
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    for (int j = 0; j < n; ++j)
      mask[static_cast<std::size_t>(j)] =
          together[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)];
    const velk::api::TruthFrame f = velk::api::truthFrame(n, d, c.truth.data(), est, mask.data(), scale);
    // Only this legislator's own true point is moved, with the frame of his colleagues. Every kept
    // legislator gets a new frame, so the work grows with the square of n.
    velk::api::toEstimateFrame(f, 1, d, &c.truth[static_cast<std::size_t>(i) * static_cast<std::size_t>(d)], x.data());
    ++rows;
    bool all = true;
    for (int k = 0; k < d; ++k) {
      const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(d) + static_cast<std::size_t>(k);
      // A comparison with NaN is false, so a legislator kept in the fit but without an interval
      // counts as not covered instead of dropping out of the rows.
      const bool in = iv.lo[at] <= x[static_cast<std::size_t>(k)] && x[static_cast<std::size_t>(k)] <= iv.hi[at];
      covered[static_cast<std::size_t>(k)] += in;
      all = all && in;
    }
    joint += all;
  }
  std::printf("%s %-28s", label.c_str(), name.c_str());
  for (int k = 0; k < d; ++k)
    std::printf(" dim%d %5.1f", k + 1, 100.0 * covered[static_cast<std::size_t>(k)] / std::max(1, rows));
  std::printf(" joint %5.1f  (the truth in the frame of each one's colleagues)\n", 100.0 * joint / std::max(1, rows));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: velk-calibration DIR TRUTH.csv [--methods LIST] [--replicates R] [--seed M] "
                 "[--parallel T] [--label TEXT] [--truth-scale none|unit|ls] [--dump FILE] "
                 "[--arithmetic literal|members]\n");
    return 2;
  }
  Setting s;
  std::string methods = "rollcalls", label = "-", dump;
  velk::Arithmetic arithmetic = velk::Arithmetic::Literal;
  // Options are read as pairs of name and value after the two positional arguments.
  for (int a = 3; a + 1 < argc; a += 2) {
    const std::string k = argv[a], v = argv[a + 1];
    if (k == "--methods")
      methods = v;
    else if (k == "--replicates")
      s.replicates = std::stoi(v);
    else if (k == "--seed")
      s.seed = std::stoll(v);
    else if (k == "--parallel")
      s.parallel = std::stoi(v);
    else if (k == "--label")
      label = v;
    else if (k == "--dump")
      dump = v;
    else if (k == "--arithmetic") {
      if (v != "literal" && v != "members") fail("--arithmetic " + v + ": expected literal or members");
      arithmetic = v == "members" ? velk::Arithmetic::Members : velk::Arithmetic::Literal;
    } else if (k == "--truth-scale")
      s.scale = v == "none" ? TruthScale::kNone : v == "ls" ? TruthScale::kLeastSquares : TruthScale::kUnit;
    else
      fail("unknown option " + k);
  }
  Chamber loaded = load(argv[1], argv[2]);
  // Set before the const reference is taken: every method copies its options from c, so this one
  // assignment reaches the fit, the replicates and the planted chambers.
  loaded.options.arithmetic = arithmetic;
  const Chamber& c = loaded;
  const int n = c.votes.legislators, d = c.d;
  using Clock = std::chrono::steady_clock;
  velk::Options o = c.options;
  o.seed = s.seed;
  // The one fit all methods share. Its points are the estimates, and its kept flags decide which
  // legislators are counted.
  const velk::Result fit = velk::scale(c.votes, o);
  const std::vector<float> est = pointsOf(fit);
  const std::vector<std::uint8_t> use = keptOf(fit);
  std::vector<double> truth(static_cast<std::size_t>(n * d));
  const double factor = velk::api::alignTruth(n, d, c.truth.data(), est.data(), use.data(), s.scale, truth.data());
  std::vector<double> trueRank;
  // Ranked from the aligned truth, not the table's: the alignment may reverse the axis, and the
  // ranks must run in the direction of the estimate's.
  if (d == 1) trueRank = velk::api::ranksOf(n, truth.data(), use.data(), 0.0);
  long long votes = 0;
  for (const velk::RollCall& rc : fit.rollCalls) votes += rc.yeas + rc.nays;
  std::printf("# %s: %d x %d, %dD, %s arithmetic, fit errors %lld of %lld (%.1f%%), truth scale %.3f\n", label.c_str(),
              n, c.votes.rollCalls, d, velk::arithmeticName(arithmetic), static_cast<long long>(fit.fit.errors), votes,
              100.0 * static_cast<double>(fit.fit.errors) / static_cast<double>(votes), factor);
  // Shows the heading at once, as the methods after it may run for a long time.
  std::fflush(stdout);

  std::ofstream dumped;
  if (!dump.empty()) {
    dumped.open(dump);
    dumped << "method,row";
    for (int k = 1; k <= d; ++k) dumped << ",truth" << k << ",est" << k << ",lo" << k << ",hi" << k;
    dumped << "\n";
  }
  // An n x n table that only the frame lines need, so it is built at the first of them and reused
  // by later methods.
  std::vector<std::uint8_t> together;  // who served with whom, when first asked
  std::stringstream list(methods);
  for (std::string m; std::getline(list, m, ',');) {
    const auto t0 = Clock::now();
    std::vector<Intervals> made;
    int runs = 0;
    if (m == "rollcalls") {
      made = rollCallIntervals(c, s, fit);
      runs = s.replicates;
    } else if (m.rfind("calibrated", 0) == 0) {  // calibrated=CHAMBERS:REPLICATES, the library's procedure
      velk::BootstrapOptions settings;
      // Numbers missing from the name leave the library's defaults in place: a bare `calibrated`
      // changes neither, and `calibrated=20` sets only the chambers.
      std::sscanf(m.c_str(), "calibrated=%d:%d", &settings.chambers, &settings.chamberReplicates);
      made = calibratedIntervals(c, s, fit, settings);
      runs = s.replicates + settings.calibrationRuns();
    } else if (m.rfind("fitted=", 0) == 0) {
      int chambers = 4, reps = 30;
      std::sscanf(m.c_str(), "fitted=%d:%d", &chambers, &reps);
      std::string note;
      const double f = fittedFactor(c, s, fit, chambers, reps, note);
      std::vector<Intervals> rcs = rollCallIntervals(c, s, fit);
      made = {widened(m, rcs[0], fit, d, f)};
      made[0].note = note;
      // Each planted chamber costs its own fit as well as its replicates: fitted=4:30 with 100
      // replicates counts 100 + 4 * 31 = 224 runs.
      runs = s.replicates + chambers * (reps + 1);
    } else if (m == "errors" || m == "both" || m == "turned") {
      made = simulatedIntervals(m, c, fit, simulate(c, s, fit, 1, s.replicates, m == "both", m == "turned"));
      runs = s.replicates;
    } else {
      fail("unknown method " + m);
    }
    // Taken before any coverage is counted, so it times the making of the intervals. Sets made
    // together by one method show the same seconds and runs.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (const Intervals& iv : made) {
      // Rank arguments are null beyond one dimension, where no true ranks have been computed.
      const velk::api::Coverage cov = velk::api::countCoverage(
          n, d, truth.data(), est.data(), iv.lo.data(), iv.hi.data(), use.data(), d == 1 ? trueRank.data() : nullptr,
          d == 1 ? iv.rankLo.data() : nullptr, d == 1 ? iv.rankHi.data() : nullptr);
      std::printf("%s %-28s", label.c_str(), iv.name.c_str());
      for (int k = 0; k < d; ++k)
        std::printf(" dim%d %5.1f", k + 1, 100.0 * cov.covered[static_cast<std::size_t>(k)] / cov.rows);
      if (d > 1) std::printf(" joint %5.1f", 100.0 * cov.joint / cov.rows);
      if (d == 1) std::printf(" rank %5.1f", 100.0 * cov.rankCovered / cov.rows);
      std::printf(" rmse %.4f rmsse %.4f runs %d %.1fs  %s\n", cov.rmsError, iv.rmsSe, runs, seconds, iv.note.c_str());
      std::fflush(stdout);
      // Chosen by the name of the intervals, not the method, so the plain set that comes with
      // `calibrated` prints this line too.
      if (d == 1 && iv.name == "rollcalls-percentile")
        servedWithRanks(label, "served-with", c.votes, truth.data(), est.data(), iv, use.data());
      if (d > 1 && (iv.name == "rollcalls-percentile" || iv.name == "calibrated")) {
        if (together.empty()) together = velk::api::servedTogether(c.votes, use.data());
        servedWithFrame(label, "frame-" + iv.name, c, together, est.data(), iv, use.data(), s.scale);
      }
      if (dumped.is_open())
        for (int i = 0; i < n; ++i) {
          if (!use[static_cast<std::size_t>(i)]) continue;
          // Rows are numbered from 1 over the whole chamber, so legislators who were not kept
          // leave gaps and the number still points into the vote matrix.
          dumped << iv.name << "," << i + 1;
          for (int k = 0; k < d; ++k) {
            const std::size_t at = static_cast<std::size_t>(i * d + k);
            dumped << "," << truth[at] << "," << est[at] << "," << iv.lo[at] << "," << iv.hi[at];
          }
          dumped << "\n";
        }
    }
    std::fflush(stdout);
  }
  return 0;
}
