// The calibrated bootstrap's pieces (see velk/uncertainty.hpp): the options,
// the planted chambers and their runs, the factors they give and the
// intervals widened by them. Every sum runs over the runs in the order of
// their numbers and over the legislators in input order, so the factors are
// the same however the runs were scheduled.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

#include "api/coverage.hpp"
#include "api/distribution.hpp"
#include "api/draws.hpp"
#include "api/runs.hpp"
#include "api/simulate.hpp"

namespace velk {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// A z whose interval has no width on the truth's side: no factor holds it.
constexpr double kUnheld = 1e6;

void require(const BootstrapOptions& options) {
  std::string why;
  if (!options.valid(&why)) throw InputError(why);
}

void requireReference(const Replicate& reference, const Votes* votes) {
  if (reference.failed) throw InputError("the full-data run failed: there is nothing to plant chambers about");
  if (votes != nullptr && (reference.legislators != votes->legislators || reference.rollCalls != votes->rollCalls))
    throw InputError("the full-data run is not a run of these votes (" + std::to_string(reference.legislators) + " x " +
                     std::to_string(reference.rollCalls) + ", the votes " + std::to_string(votes->legislators) + " x " +
                     std::to_string(votes->rollCalls) + ")");
  const std::size_t n = static_cast<std::size_t>(reference.legislators),
                    m = static_cast<std::size_t>(reference.rollCalls),
                    d = static_cast<std::size_t>(reference.dimensions);
  if (reference.placed.size() != n || reference.points.size() != n * d || reference.directions.size() != m * d ||
      reference.cuts.size() != m || (d == 1 && reference.ranks.size() != n))
    throw InputError("the full-data run lacks its points, directions or cuts: chambers cannot be planted about it");
}

// z of a truth t about estimate e with the interval lo .. hi: the distance
// over the interval's reach on t's side.
double zOf(double t, double e, double lo, double hi) {
  const double reach = t >= e ? hi - e : e - lo;
  if (t == e) return 0.0;
  return reach > 0.0 ? std::fabs(t - e) / reach : kUnheld;
}

// e stretched by f on both sides, never inside the interval.
void stretch(double e, double f, double& lo, double& hi) {
  lo = std::min(lo, e - f * std::max(0.0, e - lo));
  hi = std::max(hi, e + f * std::max(0.0, hi - e));
}

// One dimension: the places 1 .. placed that the full-data ranks leave open
// to each legislator. Legislators tied at one point share the mean of their
// places, and the votes do not order them: a group of k tied at mean rank r
// may stand anywhere in r - (k - 1) / 2 .. r + (k - 1) / 2.
void tieRanges(const std::vector<LegislatorInterval>& legislators, std::vector<double>& lo, std::vector<double>& hi) {
  std::map<float, int> group;
  for (const LegislatorInterval& l : legislators)
    if (l.kept) ++group[l.rank];
  lo.assign(legislators.size(), kNan);
  hi.assign(legislators.size(), kNan);
  for (std::size_t i = 0; i < legislators.size(); ++i) {
    if (!legislators[i].kept) continue;
    const double half = 0.5 * (group[legislators[i].rank] - 1);
    lo[i] = legislators[i].rank - half;
    hi[i] = legislators[i].rank + half;
  }
}

// The rank interval of one dimension as calibrated: stretched by f, holding
// the tie range, within the places.
void calibratedRanks(LegislatorInterval& l, double f, double tieLo, double tieHi, int placed) {
  if (std::isnan(l.rankLo)) return;
  stretch(l.rank, f, l.rankLo, l.rankHi);
  l.rankLo = std::max(1.0, std::min(l.rankLo, tieLo));
  l.rankHi = std::min(static_cast<double>(placed), std::max(l.rankHi, tieHi));
}

// The 95% quantile of z, at least 1. A legislator whose interval does not
// reach towards his truth at all cannot be held by any factor: when the
// quantile falls among such, the factor is the largest z that a factor can
// hold, and they stay misses.
double factorOf(std::vector<double>& z) {
  if (z.empty()) return kNan;
  std::sort(z.begin(), z.end());
  // The order statistic above the quantile (type 7 interpolates between two).
  const std::size_t top = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(z.size() - 1)));
  if (z[top] < kUnheld) return std::max(1.0, api::quantile(z, 0.95));
  const auto firstUnheld = std::lower_bound(z.begin(), z.end(), kUnheld);
  return firstUnheld == z.begin() ? 1.0 : std::max(1.0, *(firstUnheld - 1));
}

}  // namespace

Votes plantedVotes(const Votes& votes, const Replicate& reference, std::int64_t masterSeed, int chamber) {
  requireReference(reference, &votes);
  derivedSeed(masterSeed, RunKind::kCalibration, chamber);  // checks the seed and the number
  const api::ErrorModel model = api::fitErrors(votes, reference);
  return api::plantVotes(votes, reference, model, true, api::streamKey(masterSeed, api::kCalibrationVotes, chamber));
}

Replicate runCalibration(const Votes& votes, const Options& options, const Replicate& reference,
                         std::int64_t masterSeed, const BootstrapOptions& settings, int number, int threads) {
  const CalibrationRun run = calibrationRun(settings, number);
  const Votes planted = plantedVotes(votes, reference, masterSeed, run.chamber);
  const std::vector<int> columns =
      calibrationRollCalls(masterSeed, settings, number, api::screenedRollCalls(votes, options));
  return runReplicate(planted, options, RunKind::kCalibration, number,
                      derivedSeed(masterSeed, RunKind::kCalibration, number), columns, threads);
}

Calibration calibrate(const Replicate& reference, const std::vector<Replicate>& runs, const BootstrapOptions& options) {
  require(options);
  if (options.method != Method::kCalibrated) throw InputError("calibrate: the method is not calibrated");
  requireReference(reference, nullptr);
  const int n = reference.legislators, d = reference.dimensions, planned = options.calibrationRuns();
  std::map<int, const Replicate*> byNumber;
  for (const Replicate& r : runs) {
    const std::string name = "calibration run " + std::to_string(r.number);
    if (r.kind != RunKind::kCalibration) throw InputError(name + " is not a calibration run");
    if (r.failed) throw InputError(name + " failed and cannot be summarised: " + r.failure);
    if (r.number < 1 || r.number > planned)
      throw InputError(name + " is not one of the " + std::to_string(planned) + " planned");
    if (r.dimensions != d || r.legislators != n || r.rollCalls != reference.rollCalls)
      throw InputError(name + " is not a run of the same votes and dimensions as the full-data run");
    if (!byNumber.emplace(r.number, &r).second) throw InputError(name + " is given twice");
  }

  Calibration c;
  for (int number = 1; number <= planned; ++number)
    if (!byNumber.count(number)) c.missing.push_back(number);
  std::vector<std::vector<double>> z(static_cast<std::size_t>(d));
  std::vector<double> rankZ;
  std::vector<long long> held(static_cast<std::size_t>(d), 0);
  long long heldRanks = 0, count = 0;
  const std::vector<double> truth(reference.points.begin(), reference.points.end());
  std::vector<double> t(truth.size());
  std::vector<std::uint8_t> use(static_cast<std::size_t>(n));
  for (int chamber = 1; chamber <= options.chambers; ++chamber) {
    const int first = (chamber - 1) * (options.chamberReplicates + 1) + 1;
    const auto fit = byNumber.find(first);
    std::vector<Replicate> replicates;
    for (int r = 1; r <= options.chamberReplicates; ++r) {
      const auto at = byNumber.find(first + r);
      if (at == byNumber.end()) continue;
      replicates.push_back(*at->second);
      replicates.back().number = r;
    }
    if (fit == byNumber.end() || replicates.size() < 2) continue;
    ++c.chambers;
    const Replicate& own = *fit->second;
    const BootstrapSummary plain = summarize(own, replicates, options.chamberReplicates);
    for (int i = 0; i < n; ++i)
      use[static_cast<std::size_t>(i)] = reference.placed[static_cast<std::size_t>(i)] &&
                                         own.placed[static_cast<std::size_t>(i)] &&
                                         plain.legislators[static_cast<std::size_t>(i)].replicates >= 2;
    api::alignTruth(n, d, truth.data(), own.points.data(), use.data(), api::TruthScale::kLeastSquares, t.data());
    // One dimension: the true ranks in the chamber fit's orientation.
    bool reflected = false;
    int placed = 0;
    if (d == 1) {
      const std::vector<double> ranks(reference.ranks.begin(), reference.ranks.end());
      std::vector<float> ownRanks(own.ranks.begin(), own.ranks.end());
      reflected = api::truthFrame(n, 1, ranks.data(), ownRanks.data(), use.data(), api::TruthScale::kNone).q[0] < 0.0;
      for (int i = 0; i < n; ++i) placed += own.placed[static_cast<std::size_t>(i)] != 0;
    }
    std::vector<double> tieLo, tieHi;
    if (d == 1) tieRanges(plain.legislators, tieLo, tieHi);
    for (int i = 0; i < n; ++i) {
      if (!use[static_cast<std::size_t>(i)]) continue;
      const LegislatorInterval& l = plain.legislators[static_cast<std::size_t>(i)];
      ++count;
      for (int k = 0; k < d; ++k) {
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(d) + static_cast<std::size_t>(k);
        const double lo = l.lo[static_cast<std::size_t>(k)], hi = l.hi[static_cast<std::size_t>(k)];
        z[static_cast<std::size_t>(k)].push_back(zOf(t[at], l.estimate[static_cast<std::size_t>(k)], lo, hi));
        held[static_cast<std::size_t>(k)] += lo <= t[at] && t[at] <= hi;
      }
      if (d == 1) {
        const double r = reference.ranks[static_cast<std::size_t>(i)];
        const double trueRank = reflected ? placed + 1 - r : r;
        // z against the interval with its tie range: the ties are taken as
        // they are; the factor stretches what the replicates' spread gives.
        LegislatorInterval tied = l;
        calibratedRanks(tied, 1.0, tieLo[static_cast<std::size_t>(i)], tieHi[static_cast<std::size_t>(i)], placed);
        rankZ.push_back(zOf(trueRank, l.rank, tied.rankLo, tied.rankHi));
        heldRanks += l.rankLo <= trueRank && trueRank <= l.rankHi;
      }
    }
  }
  if (c.chambers == 0)
    throw InputError("calibration: no planted chamber has its own fit and two replicates to calibrate on");
  for (int k = 0; k < d; ++k) {
    // One dimension: the coordinates keep their plain intervals (their
    // spacing says no more than their order); the ranks are calibrated.
    c.factor.push_back(d == 1 ? 1.0 : factorOf(z[static_cast<std::size_t>(k)]));
    c.plainCoverage.push_back(count > 0 ? static_cast<double>(held[static_cast<std::size_t>(k)]) / count : kNan);
  }
  if (d == 1) {
    c.rankFactor = factorOf(rankZ);
    c.plainRankCoverage = count > 0 ? static_cast<double>(heldRanks) / count : kNan;
  }
  return c;
}

BootstrapSummary calibrated(const BootstrapSummary& plain, const Calibration& calibration) {
  if (static_cast<int>(calibration.factor.size()) != plain.dimensions)
    throw InputError("calibrated: the calibration has " + std::to_string(calibration.factor.size()) +
                     " dimensions, the summary " + std::to_string(plain.dimensions));
  BootstrapSummary s = plain;
  s.method = Method::kCalibrated;
  s.calibration = calibration;
  int placed = 0;
  for (const LegislatorInterval& l : s.legislators) placed += l.kept;
  std::vector<double> tieLo, tieHi;
  if (plain.dimensions == 1) tieRanges(plain.legislators, tieLo, tieHi);
  for (std::size_t i = 0; i < s.legislators.size(); ++i) {
    LegislatorInterval& l = s.legislators[i];
    if (!l.kept) continue;
    for (std::size_t k = 0; k < l.se.size(); ++k) {
      const double f = calibration.factor[k];
      l.se[k] *= f;
      if (!std::isnan(l.lo[k])) stretch(l.estimate[k], f, l.lo[k], l.hi[k]);
    }
    if (plain.dimensions == 1) calibratedRanks(l, calibration.rankFactor, tieLo[i], tieHi[i], placed);
  }
  return s;
}

}  // namespace velk
