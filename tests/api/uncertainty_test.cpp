// Restarts and the bootstrap: the summaries follow from the votes, the
// settings and the master seed alone, whatever the schedule; the pieces a
// cluster job runs one by one give the numbers of the call in one process;
// the kept restart is the one with the fewest errors.
#include <velk/uncertainty.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "support.hpp"

namespace velk::testing {
namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // The size test has to come first: std::equal with three iterators reads as many elements from b
  // as a holds, and would run past the end of a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) { return sameBits(x, y); });
}
bool sameBits(const Distribution& a, const Distribution& b) {
  return a.count == b.count && sameBits(a.mean, b.mean) && sameBits(a.sd, b.sd) && sameBits(a.min, b.min) &&
         sameBits(a.lo, b.lo) && sameBits(a.median, b.median) && sameBits(a.hi, b.hi) && sameBits(a.max, b.max);
}

void expectSameSummary(const BootstrapSummary& a, const BootstrapSummary& b) {
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.calibration.chambers, b.calibration.chambers);
  EXPECT_TRUE(sameBits(a.calibration.factor, b.calibration.factor) &&
              sameBits(a.calibration.rankFactor, b.calibration.rankFactor) &&
              sameBits(a.calibration.plainCoverage, b.calibration.plainCoverage) &&
              sameBits(a.calibration.plainRankCoverage, b.calibration.plainRankCoverage));
  EXPECT_EQ(a.calibration.missing, b.calibration.missing);
  EXPECT_EQ(a.planned, b.planned);
  EXPECT_EQ(a.missing, b.missing);
  ASSERT_EQ(a.replicates.size(), b.replicates.size());
  for (std::size_t k = 0; k < a.replicates.size(); ++k) {
    const ReplicateRow &x = a.replicates[k], &y = b.replicates[k];
    EXPECT_TRUE(x.number == y.number && x.seed == y.seed && same(x.fit, y.fit) && x.placed == y.placed &&
                x.shared == y.shared && x.reflected == y.reflected && sameBits(x.rmsDistance, y.rmsDistance))
        << "replicate " << x.number;
  }
  ASSERT_EQ(a.legislators.size(), b.legislators.size());
  for (std::size_t i = 0; i < a.legislators.size(); ++i) {
    const LegislatorInterval &x = a.legislators[i], &y = b.legislators[i];
    EXPECT_TRUE(x.kept == y.kept && x.replicates == y.replicates && same(x.estimate, y.estimate) &&
                sameBits(x.se, y.se) && sameBits(x.lo, y.lo) && sameBits(x.hi, y.hi) && same(x.rank, y.rank) &&
                sameBits(x.rankLo, y.rankLo) && sameBits(x.rankHi, y.rankHi))
        << "legislator " << i;
  }
  ASSERT_EQ(a.rollCalls.size(), b.rollCalls.size());
  for (std::size_t j = 0; j < a.rollCalls.size(); ++j) {
    const RollCallSpread &x = a.rollCalls[j], &y = b.rollCalls[j];
    EXPECT_TRUE(x.kept == y.kept && x.replicates == y.replicates && sameBits(x.rmsAngle, y.rmsAngle) &&
                sameBits(x.angle95, y.angle95) && sameBits(x.angle, y.angle) && sameBits(x.angleLo, y.angleLo) &&
                sameBits(x.angleHi, y.angleHi))
        << "roll call " << j;
  }
  EXPECT_TRUE(sameBits(a.errors, b.errors) && sameBits(a.correct, b.correct) && sameBits(a.apre, b.apre));
}

// The example in two dimensions with few iterations, to keep the suite short.
Options quick(int dimensions, std::int64_t seed) {
  Options o = s109Options(dimensions, seed);
  o.iterations = 2;
  return o;
}

TEST(Seeds, FollowFromTheMasterSeedAlone) {
  EXPECT_EQ(derivedSeed(12345, RunKind::kRestart, 1), 12345);
  std::set<std::int64_t> seen;
  for (RunKind kind : {RunKind::kRestart, RunKind::kReplicate})
    for (int k = 1; k <= 200; ++k) {
      const std::int64_t s = derivedSeed(12345, kind, k);
      EXPECT_TRUE(s >= kMinSeed && s <= kMaxSeed);
      seen.insert(s);
    }
  EXPECT_EQ(seen.size(), 400u);
  // Pinned: plans on disk and published summaries name runs by these.
  EXPECT_EQ(derivedSeed(12345, RunKind::kRestart, 2), 2064937632);
  EXPECT_EQ(derivedSeed(12345, RunKind::kReplicate, 1), 549928175);
  const std::vector<int> kept = {3, 5, 8, 13, 21};
  const std::vector<int> drawn = resampledRollCalls(12345, 1, kept);
  EXPECT_EQ(drawn, (std::vector<int>{8, 21, 13, 21, 5}));
  EXPECT_EQ(resampledRollCalls(12345, 1, kept), drawn);
  EXPECT_NE(resampledRollCalls(12345, 2, kept), drawn);
  EXPECT_NE(resampledRollCalls(12346, 1, kept), drawn);

  EXPECT_THROW(derivedSeed(0, RunKind::kRestart, 1), InputError);
  EXPECT_THROW(derivedSeed(kMaxSeed + 1, RunKind::kRestart, 1), InputError);
  EXPECT_THROW(derivedSeed(5, RunKind::kReplicate, 0), InputError);
}

// The Debug and sanitizer builds, many times slower, draw fewer replicates.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
constexpr int kReplicates = 3;
const std::vector<int> kShuffled = {3, 1, 2};
#else
constexpr int kReplicates = 5;
const std::vector<int> kShuffled = {4, 1, 5, 3, 2};
#endif

TEST(Bootstrap, SameSummaryWhateverTheScheduleAndFromThePiecesOneByOne) {
  const Votes votes = s109Votes();
  Options o = quick(2, 777);
  RunsOptions serial;
  serial.parallel = 1;
  o.threads = 1;
  const Bootstrap one = bootstrap(votes, o, kReplicates, 2, serial);
  RunsOptions wide;
  wide.parallel = 4;
  const Bootstrap side = bootstrap(votes, o, kReplicates, 2, wide);
  o.threads = 3;
  RunsOptions two;
  two.parallel = 2;
  const Bootstrap threaded = bootstrap(votes, o, kReplicates, 2, two);
  expectSameSummary(side.summary, one.summary);
  expectSameSummary(threaded.summary, one.summary);
  expectSameResult(threaded.result, one.result);
  EXPECT_EQ(one.masterSeed, 777);

  // The same runs one at a time, summarised in a shuffled order, as the
  // tasks of a cluster job are.
  std::vector<Replicate> restartRuns;
  Result full;
  for (int k = 2; k >= 1; --k) {
    Result r;
    restartRuns.push_back(
        runReplicate(votes, o, RunKind::kRestart, k, derivedSeed(777, RunKind::kRestart, k), {}, 2, &r));
    if (k == one.restarts.kept) full = r;
  }
  const RestartSummary restartSummary = summarizeRestarts(restartRuns);
  EXPECT_EQ(restartSummary.kept, one.restarts.kept);
  expectSameResult(full, one.result);
  const Replicate& reference = restartRuns[restartSummary.kept == 2 ? 0 : 1];
  std::vector<Replicate> drawn;
  for (int k : kShuffled)
    drawn.push_back(runReplicate(votes, o, RunKind::kReplicate, k, derivedSeed(777, RunKind::kReplicate, k),
                                 resampledRollCalls(777, k, keptRollCalls(full)), 1));
  expectSameSummary(summarize(reference, drawn, kReplicates), one.summary);

  // A replicate left out is listed, not guessed.
  drawn.erase(drawn.begin() + 2);
  const BootstrapSummary partial = summarize(reference, drawn, kReplicates);
  EXPECT_EQ(partial.missing, std::vector<int>{kShuffled[2]});
  EXPECT_EQ(partial.replicates.size(), static_cast<std::size_t>(kReplicates - 1));

  // The intervals are about the full-data points and hold them.
  int inside = 0, kept = 0;
  for (const LegislatorInterval& l : one.summary.legislators) {
    if (!l.kept) continue;
    ++kept;
    EXPECT_EQ(l.replicates, kReplicates);
    for (int k = 0; k < 2; ++k) {
      EXPECT_LE(l.lo[k], l.hi[k]);
      EXPECT_GT(l.se[k], 0.0);
      inside += l.lo[k] <= l.estimate[k] && l.estimate[k] <= l.hi[k];
    }
  }
  EXPECT_EQ(kept, 102);
  // (Three replicates' intervals are their extremes, and hold fewer.)
  EXPECT_GT(inside, kReplicates >= 5 ? 2 * kept * 3 / 4 : kept);
}

TEST(Bootstrap, SummaryRefusesWhatIsNotOneSetOfRuns) {
  const Votes votes = s109Votes();
  const Options o = quick(1, 5);
  const Replicate full = runReplicate(votes, o, RunKind::kRestart, 1, 5, {}, 1);
  Replicate failed = full;
  failed.kind = RunKind::kReplicate;
  failed.failed = true;
  EXPECT_THROW(summarize(full, {failed}, 1), InputError);
  // The copy keeps number 1 from the full run, so passing it twice repeats a replicate, and number
  // 2 lies beyond the one planned. The number goes back to 1 before the dimensions change, so that
  // the earlier fault does not cause the later refusal.
  Replicate other = full;
  other.kind = RunKind::kReplicate;
  EXPECT_THROW(summarize(full, {other, other}, 1), InputError);  // twice
  other.number = 2;
  EXPECT_THROW(summarize(full, {other}, 1), InputError);  // not planned
  other.number = 1;
  other.dimensions = 2;
  EXPECT_THROW(summarize(full, {other}, 1), InputError);
  EXPECT_THROW(bootstrap(votes, o, 0), InputError);
  EXPECT_THROW(restarts(votes, o, 0), InputError);
}

TEST(Bootstrap, OneDimensionGivesRankIntervals) {
  const Votes votes = s109Votes();
  const Bootstrap b = bootstrap(votes, quick(1, 31), 8);
  ASSERT_EQ(b.summary.legislators.size(), 102u);
  int covered = 0;
  for (const LegislatorInterval& l : b.summary.legislators) {
    ASSERT_TRUE(l.kept);
    EXPECT_TRUE(l.rankLo >= 1 && l.rankLo <= l.rankHi && l.rankHi <= 102) << l.rankLo << " " << l.rankHi;
    covered += l.rankLo <= l.rank && l.rank <= l.rankHi;
  }
  EXPECT_GT(covered, 80);
  // In one dimension a cut's normal is a side: each replicate turns it by 0
  // or 180 degrees, so the mean square angle is 180^2 times a share of them.
  for (const RollCallSpread& c : b.summary.rollCalls) {
    if (!c.kept || c.replicates == 0) continue;
    // Solves the mean square for the number of turned replicates: with 2 of 8 turned it is 180^2 *
    // 2/8 = 8100, an rms angle of 90, and 8100 / 32400 * 8 gives 2 again. The tolerance takes up
    // the rounding of the square root.
    const double flips = c.rmsAngle * c.rmsAngle / (180.0 * 180.0) * c.replicates;
    EXPECT_NEAR(flips, std::round(flips), 1e-9);
  }
}

// The example's first 160 roll calls: a quarter of its runs' time.
Votes fewRollCalls() {
  const Votes all = s109Votes();
  Votes v(all.legislators, 160);
  v.names = all.names;
  for (int i = 0; i < all.legislators; ++i)
    for (int j = 0; j < v.rollCalls; ++j) v(i, j) = all(i, j);
  return v;
}

// A calibrated bootstrap small enough for the sanitizer builds: two
// replicates, two planted chambers of two replicates each.
BootstrapOptions smallCalibration() {
  BootstrapOptions b;
  b.replicates = 2;
  b.chambers = 2;
  b.chamberReplicates = 2;
  return b;
}

TEST(Calibrated, SameIntervalsWhateverTheScheduleAndFromThePiecesOneByOne) {
  const Votes votes = fewRollCalls();
  Options o = quick(2, 97);
  o.iterations = 1;
  const BootstrapOptions settings = smallCalibration();
  EXPECT_EQ(BootstrapOptions{}.method, Method::kCalibrated);  // the documented default
  RunsOptions wide;
  wide.parallel = 4;
  o.threads = 1;
  const Bootstrap one = bootstrap(votes, o, settings, wide);
  o.threads = 3;
  RunsOptions two;
  two.parallel = 2;
  const Bootstrap threaded = bootstrap(votes, o, settings, two);
  expectSameSummary(threaded.summary, one.summary);
  ASSERT_EQ(one.summary.method, Method::kCalibrated);
  EXPECT_EQ(one.summary.calibration.chambers, 2);
  ASSERT_EQ(one.summary.calibration.factor.size(), 2u);

  // The pieces one at a time, in shuffled orders, as the tasks of a cluster
  // job run them: the full-data run, the replicates, the calibration runs of
  // planted chambers about it.
  Result full;
  const Replicate reference =
      runReplicate(votes, o, RunKind::kRestart, 1, derivedSeed(97, RunKind::kRestart, 1), {}, 2, &full);
  expectSameResult(full, one.result);
  std::vector<Replicate> drawn;
  for (int k : {2, 1})
    drawn.push_back(runReplicate(votes, o, RunKind::kReplicate, k, derivedSeed(97, RunKind::kReplicate, k),
                                 resampledRollCalls(97, k, keptRollCalls(full)), 1));
  const BootstrapSummary plain = summarize(reference, drawn, 2);
  std::vector<Replicate> calibration;
  for (int k : {5, 1, 6, 3, 2, 4}) calibration.push_back(runCalibration(votes, o, reference, 97, settings, k, 1));
  const Calibration c = calibrate(reference, calibration, settings);
  expectSameSummary(calibrated(plain, c), one.summary);

  // The widened intervals hold the plain ones and the estimate.
  for (std::size_t i = 0; i < plain.legislators.size(); ++i) {
    const LegislatorInterval &p = plain.legislators[i], &w = one.summary.legislators[i];
    for (std::size_t k = 0; k < p.lo.size(); ++k) {
      EXPECT_TRUE(w.lo[k] <= std::min<double>(p.lo[k], p.estimate[k]) &&
                  w.hi[k] >= std::max<double>(p.hi[k], p.estimate[k]))
          << "legislator " << i;
      EXPECT_TRUE(sameBits(w.se[k], p.se[k] * c.factor[k])) << "legislator " << i;
    }
  }
  for (double f : c.factor) EXPECT_GE(f, 1.0);

  // A chamber without its own fit does not count; its runs are listed.
  calibration.erase(calibration.begin() + 1);  // run 1: chamber 1's fit
  const Calibration partial = calibrate(reference, calibration, settings);
  EXPECT_EQ(partial.chambers, 1);
  EXPECT_EQ(partial.missing, std::vector<int>{1});
  calibration.erase(calibration.begin());  // run 5: chamber 2 has one replicate left
  EXPECT_THROW(calibrate(reference, calibration, settings), InputError);
}

TEST(Calibrated, PlantedChambersKeepTheShapeOfTheVotesAndFollowTheMasterSeed) {
  const Votes votes = s109Votes();
  const Options o = quick(2, 5);
  const Replicate reference = runReplicate(votes, o, RunKind::kRestart, 1, 5, {}, 2);
  const Votes a = plantedVotes(votes, reference, 12345, 1);
  EXPECT_EQ(plantedVotes(votes, reference, 12345, 1).codes, a.codes);
  EXPECT_NE(plantedVotes(votes, reference, 12345, 2).codes, a.codes);
  EXPECT_NE(plantedVotes(votes, reference, 12346, 1).codes, a.codes);
  // Who is a member and who voted stays; a cast vote becomes 1 or 6.
  long long changed = 0, cast = 0;
  for (int i = 0; i < votes.legislators; ++i)
    for (int j = 0; j < votes.rollCalls; ++j) {
      const int before = votes(i, j), after = a(i, j);
      const bool voted = before >= 1 && before <= 6;
      cast += voted;
      if (!voted || std::isnan(reference.cuts[static_cast<std::size_t>(j)])) {
        EXPECT_EQ(after, before) << i << " " << j;
      } else {
        EXPECT_TRUE(after == 1 || after == 6) << i << " " << j;
        changed += (after == 1) != (before <= 3);
      }
    }
  // The cuts are turned: the planted votes are not the fitted ones.
  EXPECT_GT(changed, cast / 10);
  Replicate bare = reference;
  bare.cuts.clear();
  EXPECT_THROW(plantedVotes(votes, bare, 12345, 1), InputError);

  // Calibration runs: a chamber's own fit takes every roll call, its
  // replicates draws of the kept ones; numbers go chamber by chamber.
  const BootstrapOptions settings = smallCalibration();
  EXPECT_EQ(settings.calibrationRuns(), 6);
  EXPECT_EQ(calibrationRun(settings, 4).chamber, 2);
  EXPECT_EQ(calibrationRun(settings, 4).replicate, 0);
  EXPECT_EQ(calibrationRun(settings, 3).replicate, 2);
  const std::vector<int> kept = {3, 5, 8};
  EXPECT_TRUE(calibrationRollCalls(12345, settings, 4, kept).empty());
  EXPECT_EQ(calibrationRollCalls(12345, settings, 5, kept).size(), 3u);
  EXPECT_NE(calibrationRollCalls(12345, settings, 5, kept), resampledRollCalls(12345, 5, kept));
  EXPECT_THROW(calibrationRun(settings, 7), InputError);
  EXPECT_NE(derivedSeed(12345, RunKind::kCalibration, 1), derivedSeed(12345, RunKind::kReplicate, 1));
}

TEST(Calibrated, OptionsAreCheckedByTheLibrary) {
  struct Case {
    void (*change)(BootstrapOptions&);
    const char* message;
  };
  const Case cases[] = {
      {[](BootstrapOptions& b) { b.replicates = 0; }, "replicates: expected 1 or more, got 0"},
      {[](BootstrapOptions& b) { b.restarts = -1; }, "restarts: expected 1 or more, got -1"},
      {[](BootstrapOptions& b) { b.chambers = 0; }, "chambers: expected 1 to 10000, got 0"},
      {[](BootstrapOptions& b) { b.chamberReplicates = 1; }, "chamber replicates: expected 2 to 10000, got 1"},
      {[](BootstrapOptions& b) { b.method = static_cast<Method>(7); }, "method: expected rollcalls or calibrated"},
  };
  const Votes votes = s109Votes();
  for (const Case& c : cases) {
    BootstrapOptions b;
    std::string why;
    EXPECT_TRUE(b.valid(&why) && why.empty());
    c.change(b);
    EXPECT_FALSE(b.valid(&why));
    EXPECT_EQ(why, c.message);
    try {
      bootstrap(votes, quick(1, 5), b);
      ADD_FAILURE() << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The plain bootstrap needs no chambers.
  BootstrapOptions plain;
  plain.method = Method::kRollCalls;
  plain.chambers = 0;
  EXPECT_TRUE(plain.valid());
  EXPECT_EQ(plain.calibrationRuns(), 0);
  EXPECT_STREQ(methodName(Method::kCalibrated), "calibrated");
  EXPECT_STREQ(methodName(Method::kRollCalls), "rollcalls");
  for (Method m : {Method::kCalibrated, Method::kRollCalls}) EXPECT_EQ(methodNamed(methodName(m)), m);
  for (const char* word : {"plain", "Calibrated", "", "rollcalls "}) {
    try {
      methodNamed(word);
      ADD_FAILURE() << word;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), "method: expected rollcalls or calibrated, got \"" + std::string(word) + "\"");
    }
  }
}

// A made-up two-dimensional run of n legislators: point i at angle i and
// radius r, turned by `turn`, shifted along dimension 2 by `lift`.
Replicate madeUpRun(int number, int n, double r, double turn, double lift) {
  Replicate run;
  run.kind = RunKind::kCalibration;
  run.number = number;
  run.seed = derivedSeed(7, RunKind::kCalibration, number);
  run.dimensions = 2;
  run.legislators = n;
  run.rollCalls = 1;
  run.placed.assign(static_cast<std::size_t>(n), 1);
  for (int i = 0; i < n; ++i) {
    run.points.push_back(static_cast<float>(r * std::cos(i + turn)));
    run.points.push_back(static_cast<float>(r * std::sin(i + turn) + lift));
  }
  run.directions.assign(2, kNotApplicable);
  run.cuts.assign(1, kNotApplicable);
  return run;
}

TEST(Calibrated, AFactorIsNeverSetByIntervalsThatCannotReachTheirTruth) {
  // The truth a circle; the chamber's fit a smaller circle, so that every
  // estimate misses its truth, even after the fit's shift, scale and turn.
  const int n = 40;
  Replicate reference = madeUpRun(1, n, 0.8, 0.0, 0.1);
  reference.kind = RunKind::kRestart;
  for (int i = 0; i < n; i += 2) reference.points[static_cast<std::size_t>(2 * i)] *= 0.7f;
  BootstrapOptions options;
  options.chambers = 1;
  options.chamberReplicates = 2;
  // Replicates that never move: every interval is its estimate alone, which
  // no factor widens; the factor stays 1 (it was a million).
  std::vector<Replicate> still = {madeUpRun(1, n, 0.5, 0.3, 0.0), madeUpRun(2, n, 0.5, 0.3, 0.0),
                                  madeUpRun(3, n, 0.5, 0.3, 0.0)};
  Calibration c = calibrate(reference, still, options);
  EXPECT_EQ(c.chambers, 1);
  EXPECT_EQ(c.factor, (std::vector<double>{1.0, 1.0}));
  // Replicates that move every second legislator: the others' intervals
  // still reach nowhere (half the legislators, far more than 5%), and the
  // factor is what holds the first ones, not a million.
  std::vector<Replicate> half = still;
  for (int k : {1, 2})
    for (int i = 1; i < n; i += 2)
      for (int d = 0; d < 2; ++d)
        half[static_cast<std::size_t>(k)].points[static_cast<std::size_t>(2 * i + d)] += (k == 1 ? 0.02f : -0.02f);
  c = calibrate(reference, half, options);
  for (double f : c.factor) {
    EXPECT_GT(f, 1.0);
    EXPECT_LT(f, 1e5);
  }
}

TEST(Calibrated, OneDimensionWidensTheRankIntervalsWithinThePlaces) {
  const Votes votes = s109Votes();
  BootstrapOptions settings = smallCalibration();
  settings.replicates = 4;
  const Bootstrap b = bootstrap(votes, quick(1, 31), settings);
  settings.method = Method::kRollCalls;
  const Bootstrap plain = bootstrap(votes, quick(1, 31), settings);
  EXPECT_GE(b.summary.calibration.rankFactor, 1.0);
  // Legislators tied at one point may stand anywhere in their group's places.
  std::map<float, int> group;
  for (const LegislatorInterval& l : b.summary.legislators) ++group[l.rank];
  int tied = 0;
  for (std::size_t i = 0; i < b.summary.legislators.size(); ++i) {
    const LegislatorInterval &w = b.summary.legislators[i], &p = plain.summary.legislators[i];
    EXPECT_TRUE(w.rankLo >= 1 && w.rankLo <= std::min(p.rankLo, static_cast<double>(w.rank))) << i;
    EXPECT_TRUE(w.rankHi <= 102 && w.rankHi >= std::max(p.rankHi, static_cast<double>(w.rank))) << i;
    const double half = 0.5 * (group[w.rank] - 1);
    tied += half > 0;
    EXPECT_TRUE(w.rankLo <= w.rank - half && w.rankHi >= w.rank + half) << i;
  }
  EXPECT_GT(tied, 0);
}

TEST(Restarts, KeepTheRunWithTheFewestErrorsAndTiesToTheLowestNumber) {
  const Votes votes = s109Votes();
  const Options o = quick(2, 4242);
  const Restarts r = restarts(votes, o, 4);
  ASSERT_EQ(r.summary.runs.size(), 4u);
  long long fewest = r.summary.runs[0].fit.errors;
  for (const RestartRow& row : r.summary.runs) fewest = std::min(fewest, row.fit.errors);
  // Run numbers start at 1 and the rows stand in that order, so the kept number less one is its
  // index.
  const RestartRow& kept = r.summary.runs[static_cast<std::size_t>(r.summary.kept - 1)];
  EXPECT_EQ(kept.fit.errors, fewest);
  EXPECT_EQ(r.result.fit.errors, fewest);
  EXPECT_EQ(kept.meanDistance, 0.0);
  for (const RestartRow& row : r.summary.runs) {
    if (row.fit.errors == fewest) {
      EXPECT_GE(row.number, r.summary.kept);
    }
  }
  Options again = o;
  // A restart is an ordinary run under its own seed, so the seed in its row is enough to reproduce
  // the result with a plain call.
  again.seed = kept.seed;
  expectSameResult(r.result, scale(votes, again));

  // Equal errors: the lowest number wins, whatever the order given.
  std::vector<Replicate> tied(3);
  for (int k = 0; k < 3; ++k) {
    tied[static_cast<std::size_t>(k)] = runReplicate(votes, quick(1, 9), RunKind::kRestart, 3 - k, 9, {}, 1);
    // The runs are numbered 3, 2, 1 and given 50, 40 and 40 errors by hand. Runs 2 and 1 tie, and
    // run 1 must win although it comes last; taking the first of the best would give 2.
    tied[static_cast<std::size_t>(k)].fit.errors = k == 0 ? 50 : 40;
  }
  EXPECT_EQ(summarizeRestarts(tied).kept, 1);
}

TEST(Restarts, CancelledFromTheCallersFlag) {
  const Votes votes = s109Votes();
  // Set before the call, so the outcome does not depend on timing. The options hold only a
  // pointer, so the flag must outlive the call.
  std::atomic<bool> cancel{true};
  Options o = quick(2, 3);
  o.cancel = &cancel;
  EXPECT_THROW(restarts(votes, o, 3), Cancelled);
}

}  // namespace
}  // namespace velk::testing
