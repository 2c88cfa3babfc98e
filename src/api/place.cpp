// Placements against a finished result (see velk/place.hpp): the result's
// fixed side is loaded into a run's arrays and the run's own phase fits the
// other side, new roll calls by the roll-call phase against the points, new
// legislators by the legislator phase against the planes. The phases' records
// are not kept; what they fitted is counted again as the result records
// count it.
#include <velk/place.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "api/matching.hpp"
#include "api/thread_settings.hpp"
#include "core/iteration_setup.hpp"
#include "core/legislator_phase.hpp"
#include "core/rollcall_phase.hpp"
#include "core/run_data.hpp"
#include "core/setup.hpp"
#include "cutplanes/roll_call_line.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk {

namespace {

using core::RunState;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// The phases' records go nowhere: a placement reports its numbers.
class Discard : public records::Streams {
 public:
  void write(unsigned, std::string_view) override {}
};

void requireResult(const Result& result, const char* what) {
  const int d = result.dimensions;
  if (d < 1 || d > kMaxDimensions)
    throw InputError(std::string(what) + ": the result has no dimensions; is it a finished result?");
  for (const Legislator& l : result.legislators)
    if (l.kept && l.coordinates.size() != static_cast<std::size_t>(d))
      throw InputError(std::string(what) + ": legislator \"" + api::trimmedName(l.name) + "\" has " +
                       std::to_string(l.coordinates.size()) + " coordinates; the result has " + std::to_string(d) +
                       " dimensions");
}

void requireVotes(const Votes& votes, const char* what) {
  if (votes.legislators < 1 || votes.rollCalls < 1)
    throw InputError(std::string(what) + ": the votes have no legislator or no roll call");
  if (votes.codes.size() != static_cast<std::size_t>(votes.legislators) * static_cast<std::size_t>(votes.rollCalls))
    throw InputError(std::string(what) + ": the votes hold " + std::to_string(votes.codes.size()) + " codes; " +
                     std::to_string(votes.legislators) + " x " + std::to_string(votes.rollCalls) + " expected");
  if (!votes.names.empty() && votes.names.size() != static_cast<std::size_t>(votes.legislators))
    throw InputError(std::string(what) + ": the votes have " + std::to_string(votes.names.size()) + " names for " +
                     std::to_string(votes.legislators) + " rows");
}

std::int32_t seedOf(const Result& result, const PlaceOptions& options) {
  if (options.seed) return static_cast<std::int32_t>(checkedSeed(*options.seed, "options: seed"));
  return result.seed >= kMinSeed && result.seed <= kMaxSeed ? result.seed : static_cast<std::int32_t>(kMinSeed);
}

// Runs body, turning the run's own failures into the library's errors.
template <class Body>
auto guarded(const char* what, Body body) {
  try {
    return body();
  } catch (const Error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw Error(std::string(what) + ": not enough memory");
  } catch (const std::exception& e) {
    throw CheckFailed(std::string(what) + ": an internal fault stopped the placement: " + e.what());
  }
}

// The result's planes or points a placement also starts from: all of them
// while their trial costs at most kFullTrial votes counted, otherwise the
// kCandidates nearest to the first fit.
constexpr double kFullTrial = 2.0e8;
constexpr int kCandidates = 10;

int candidatesOf(double votesCounted, int available) {
  return votesCounted <= kFullTrial ? available : std::min(kCandidates, available);
}

// A plane of the result a placement can use: kept, finite, a yea and a nay
// side, its normal of unit length (a run without an outer iteration leaves
// its planes zero).
bool fittedPlane(const RollCall& c, int d) {
  if (!c.kept || c.normal.size() != static_cast<std::size_t>(d) || !std::isfinite(c.cutPoint)) return false;
  if (!((c.lowCode == kYea && c.highCode == kNay) || (c.lowCode == kNay && c.highCode == kYea))) return false;
  double length = 0.0;
  for (float x : c.normal) length += static_cast<double>(x) * x;
  return std::isfinite(length) && std::fabs(length - 1.0) < 0.01;
}

// A roll call's plane with its polarity.
struct Plane {
  std::vector<float> normal;
  float cut = 0.0f;
  int low = kYea, high = kNay;
};

// Votes of roll call k misclassified by a plane beyond the result records'
// margin, at the points of s.
int planeErrors(const RunState& s, int k, const float* normal, double cut, int low, int high) {
  const std::int8_t* v = s.votes.rollCall(k);
  int errors = 0;
  for (int i = 0; i < s.nLegislators; ++i)
    if (v[i] != kNotCast)
      errors += numeric::misclassifiedBeyond(v[i], numeric::dot(normal, s.points.row(i), s.nDims), cut, low, high,
                                             numeric::kResultMargin);
  return errors;
}

// The same with the polarity as given and exchanged, in one pass.
std::pair<int, int> planeErrorsBothWays(const RunState& s, int k, const float* normal, double cut, int low, int high) {
  const std::int8_t* v = s.votes.rollCall(k);
  int asGiven = 0, exchanged = 0;
  for (int i = 0; i < s.nLegislators; ++i) {
    if (v[i] == kNotCast) continue;
    const double p = numeric::dot(normal, s.points.row(i), s.nDims);
    asGiven += numeric::misclassifiedBeyond(v[i], p, cut, low, high, numeric::kResultMargin);
    exchanged += numeric::misclassifiedBeyond(v[i], p, cut, high, low, numeric::kResultMargin);
  }
  return {asGiven, exchanged};
}

// Votes of legislator i misclassified at point x by the planes of s, as the
// legislator phase counts them.
int pointErrors(const RunState& s, int i, const float* x) {
  int errors = 0;
  for (int k = 0; k < s.nRollCalls; ++k) {
    const std::int8_t v = s.votes.at(i, k);
    if (v != kNotCast)
      errors += numeric::misclassified<double>(v, numeric::dot(s.normals.row(k), x, s.nDims), s.cutPoints[k],
                                               s.lowCodes[k], s.highCodes[k]);
  }
  return errors;
}

}  // namespace

RollCallPlacement placeRollCalls(const Result& result, const Votes& votes, const PlaceOptions& options) {
  static const char* const kWhat = "placeRollCalls";
  requireResult(result, kWhat);
  requireVotes(votes, kWhat);
  const std::int32_t seed = seedOf(result, options);
  const api::ThreadSettings threads(options.threads);
  return guarded(kWhat, [&] {
    RollCallPlacement out;
    out.dimensions = result.dimensions;
    out.seed = seed;
    out.matching = api::matchRows(result, votes, kWhat);
    const int d = result.dimensions;

    // The line's legislators: the matched ones, in the result's order.
    std::vector<std::pair<int, int>> members;  // result row, votes row
    for (int r = 0; r < votes.legislators; ++r)
      if (out.matching.rows[static_cast<std::size_t>(r)] >= 0)
        members.emplace_back(out.matching.rows[static_cast<std::size_t>(r)], r);
    std::sort(members.begin(), members.end());
    const int n = static_cast<int>(members.size());

    // The roll calls with a yea and a nay among them.
    out.rollCalls.resize(static_cast<std::size_t>(votes.rollCalls));
    std::vector<int> columns;
    long long minority = 0;
    for (int j = 0; j < votes.rollCalls; ++j) {
      PlacedRollCall& c = out.rollCalls[static_cast<std::size_t>(j)];
      for (const auto& member : members) {
        const std::int8_t code = votes::screenedCode(votes(member.second, j));
        c.yeas += code == kYea;
        c.nays += code == kNay;
      }
      if (c.yeas > 0 && c.nays > 0) {
        columns.push_back(j);
        minority += std::min(c.yeas, c.nays);
      }
    }
    const int m = static_cast<int>(columns.size());
    out.fit.phase = Phase::kRollCalls;
    if (m == 0) return out;

    RunState s;
    s.cancel = options.cancel;
    s.nDims = d;
    s.nLegislators = n;
    s.nRollCalls = m;
    s.rng = numeric::Random(seed);
    s.minorityTotal = minority;
    s.votes.resize(n, m);
    s.points.resize(n, d);
    for (int i = 0; i < n; ++i) {
      const std::vector<float>& x = result.legislators[static_cast<std::size_t>(members[i].first)].coordinates;
      std::copy(x.begin(), x.end(), s.points.row(i));
    }
    for (int k = 0; k < m; ++k) {
      std::int8_t* column = s.votes.rollCall(k);
      for (int i = 0; i < n; ++i) column[i] = votes::screenedCode(votes(members[i].second, columns[k]));
      s.tally.position.push_back(columns[k] + 1);
      s.tally.yeas.push_back(out.rollCalls[static_cast<std::size_t>(columns[k])].yeas);
      s.tally.nays.push_back(out.rollCalls[static_cast<std::size_t>(columns[k])].nays);
    }
    s.normals.resize(m, d);
    s.cutPoints.assign(m, 0.0f);
    s.lowCodes.assign(m, kYea);
    s.highCodes.assign(m, kNay);
    s.stopIfCancelled();

    if (d == 1) {
      // A line's best cut is exact: kel1pt on the coordinates.
      cutplanes::RollCallLineWork work(n);
      std::vector<float> line(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = s.points(i, 0);
      for (int k = 0; k < m; ++k) {
        s.stopIfCancelled();
        const cutplanes::Kel1ptResult cut = cutplanes::cutRollCall(n, line.data(), s.votes.rollCall(k), work);
        s.normals(k, 0) = 1.0f;
        s.cutPoints[k] = cut.cutPoint;
        s.lowCodes[k] = static_cast<std::int8_t>(cut.lowCode);
        s.highCodes[k] = static_cast<std::int8_t>(cut.highCode);
      }
    } else {
      // Three candidates per roll call, the fewest errors kept (ties to the
      // earlier): the roll-call phase started from the yea and nay groups
      // (a run's first iteration, with its last one's checks); the phase
      // started from the result's plane that classifies the roll call best
      // (a later iteration's start); and that plane itself.
      Discard discard;
      s.errors.resize(n, m, /*spareRows=*/1);
      core::imputeVotes(s);
      core::crossProductInverse(s, 1, discard);
      const auto phase = [&](int iteration) {
        if (core::rollCallPhase(s, iteration, /*lastIteration=*/true, discard).stopped)
          throw CheckFailed(std::string(kWhat) + ": an internal check of the roll-call phase failed");
      };
      const auto planeOf = [&](int k) {
        return Plane{std::vector<float>(s.normals.row(k), s.normals.row(k) + d), s.cutPoints[k], s.lowCodes[k],
                     s.highCodes[k]};
      };
      phase(1);
      std::vector<Plane> best(static_cast<std::size_t>(m));
      std::vector<int> bestErrors(static_cast<std::size_t>(m));
      for (int k = 0; k < m; ++k) {
        best[k] = planeOf(k);
        bestErrors[k] = planeErrors(s, k, best[k].normal.data(), best[k].cut, best[k].low, best[k].high);
      }

      std::vector<int> fitted;
      for (std::size_t j = 0; j < result.rollCalls.size(); ++j) {
        const RollCall& c = result.rollCalls[j];
        if (fittedPlane(c, d)) fitted.push_back(static_cast<int>(j));
      }
      if (!fitted.empty()) {
        // The candidates: the result's planes nearest to the first fit
        // (normal and cut), each with either polarity.
        std::vector<Plane> nearest(static_cast<std::size_t>(m));
        std::vector<int> nearestErrors(static_cast<std::size_t>(m), -1);
        const int candidates = candidatesOf(static_cast<double>(m) * n * static_cast<double>(fitted.size()),
                                            static_cast<int>(fitted.size()));
        numeric::parallelFor(m, 2.0 * d * static_cast<double>(fitted.size()) + 8.0 * d * n * candidates, [&](int k) {
          if (s.cancelRequested()) return;
          std::vector<std::pair<double, int>> closest;  // (distance, roll call), the nearest first
          for (int j : fitted) {
            // Planes as points (normal, cut), the other's turned to face the
            // same way.
            const RollCall& c = result.rollCalls[static_cast<std::size_t>(j)];
            const double cosine = numeric::dot(s.normals.row(k), c.normal.data(), d);
            const double cut = static_cast<double>(s.cutPoints[k]) - (cosine < 0.0 ? -c.cutPoint : c.cutPoint);
            const std::pair<double, int> entry{2.0 - 2.0 * std::fabs(cosine) + cut * cut, j};
            if (static_cast<int>(closest.size()) < candidates) {
              closest.push_back(entry);
              std::push_heap(closest.begin(), closest.end());
            } else if (entry < closest.front()) {
              std::pop_heap(closest.begin(), closest.end());
              closest.back() = entry;
              std::push_heap(closest.begin(), closest.end());
            }
          }
          std::sort(closest.begin(), closest.end());
          for (const auto& [distance, j] : closest) {
            const RollCall& c = result.rollCalls[static_cast<std::size_t>(j)];
            const std::pair<int, int> both =
                planeErrorsBothWays(s, k, c.normal.data(), c.cutPoint, c.lowCode, c.highCode);
            for (int flip = 0; flip < 2; ++flip) {
              const int low = flip ? c.highCode : c.lowCode, high = flip ? c.lowCode : c.highCode;
              const int e = flip ? both.second : both.first;
              if (nearestErrors[k] < 0 || e < nearestErrors[k]) {
                nearestErrors[k] = e;
                nearest[k] = Plane{c.normal, c.cutPoint, low, high};
              }
            }
          }
        });
        s.stopIfCancelled();
        for (int k = 0; k < m; ++k) std::copy(nearest[k].normal.begin(), nearest[k].normal.end(), s.normals.row(k));
        phase(2);
        for (int k = 0; k < m; ++k) {
          Plane fit = planeOf(k);
          const int e = planeErrors(s, k, fit.normal.data(), fit.cut, fit.low, fit.high);
          if (e < bestErrors[k]) {
            bestErrors[k] = e;
            best[k] = std::move(fit);
          }
          if (nearestErrors[k] < bestErrors[k]) {
            bestErrors[k] = nearestErrors[k];
            best[k] = nearest[k];
          }
        }
      }
      for (int k = 0; k < m; ++k) {
        std::copy(best[k].normal.begin(), best[k].normal.end(), s.normals.row(k));
        s.cutPoints[k] = best[k].cut;
        s.lowCodes[k] = static_cast<std::int8_t>(best[k].low);
        s.highCodes[k] = static_cast<std::int8_t>(best[k].high);
      }
    }

    // Each plane counted as a result record counts it.
    long long errors = 0, cast = 0;
    for (int k = 0; k < m; ++k) {
      PlacedRollCall& c = out.rollCalls[static_cast<std::size_t>(columns[k])];
      float* normal = s.normals.row(k);
      float cut = s.cutPoints[k];
      int low = s.lowCodes[k], high = s.highCodes[k];
      if (normal[0] < 0.0f) {
        for (int a = 0; a < d; ++a) normal[a] = -normal[a];
        cut = -cut;
        std::swap(low, high);
      }
      c.placed = true;
      c.normal.assign(normal, normal + d);
      c.cutPoint = cut;
      c.lowCode = low;
      c.highCode = high;
      const std::int8_t* v = s.votes.rollCall(k);
      for (int i = 0; i < n; ++i) {
        const double p = numeric::dot(normal, s.points.row(i), d);
        c.below += p < cut;
        c.above += p > cut;
        if (numeric::misclassifiedBeyond(v[i], p, cut, low, high, numeric::kResultMargin)) {
          ++c.errors;
          c.misclassified.push_back(members[i].first);
        }
      }
      c.pre = numeric::pre(c.errors, std::min(c.yeas, c.nays));
      errors += c.errors;
      cast += c.yeas + c.nays;
    }
    const numeric::FitShares sh = numeric::fitShares(errors, cast, minority);
    out.fit.errors = errors;
    out.fit.votes = cast;
    out.fit.correct = sh.correct;
    out.fit.apre = sh.apre;
    return out;
  });
}

LegislatorPlacement placeLegislators(const Result& result, const Votes& votes, const PlaceOptions& options) {
  static const char* const kWhat = "placeLegislators";
  requireResult(result, kWhat);
  requireVotes(votes, kWhat);
  const int d = result.dimensions;
  if (d < 2)
    throw InputError(std::string(kWhat) +
                     ": the result has one dimension; a legislator is placed against the planes of two or more");
  if (votes.rollCalls != static_cast<int>(result.rollCalls.size()))
    throw InputError(std::string(kWhat) + ": the votes have " + std::to_string(votes.rollCalls) +
                     " roll calls and the result " + std::to_string(result.rollCalls.size()) +
                     "; a new legislator's columns are the result's roll calls");
  const std::int32_t seed = seedOf(result, options);
  const api::ThreadSettings threads(options.threads);
  return guarded(kWhat, [&] {
    LegislatorPlacement out;
    out.dimensions = d;
    out.seed = seed;
    out.fit.phase = Phase::kLegislators;
    out.legislators.resize(static_cast<std::size_t>(votes.legislators));

    // The fitted planes, and the legislators with a vote on one.
    std::vector<int> columns;
    for (int j = 0; j < votes.rollCalls; ++j) {
      const RollCall& c = result.rollCalls[static_cast<std::size_t>(j)];
      if (fittedPlane(c, d)) columns.push_back(j);
    }
    std::vector<int> rows;
    for (int r = 0; r < votes.legislators; ++r) {
      bool cast = false;
      for (int j : columns) cast = cast || votes::screenedCode(votes(r, j)) != kNotCast;
      if (cast) rows.push_back(r);
    }
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(columns.size());
    if (n == 0) return out;

    RunState s;
    s.cancel = options.cancel;
    s.nDims = d;
    s.nLegislators = n;
    s.nRollCalls = m;
    s.rng = numeric::Random(seed);
    s.votes.resize(n, m);
    s.normals.resize(m, d);
    s.cutPoints.assign(m, 0.0f);
    s.lowCodes.assign(m, kYea);
    s.highCodes.assign(m, kNay);
    long long minority = 0;
    for (int k = 0; k < m; ++k) {
      const RollCall& c = result.rollCalls[static_cast<std::size_t>(columns[k])];
      std::copy(c.normal.begin(), c.normal.end(), s.normals.row(k));
      s.cutPoints[k] = c.cutPoint;
      s.lowCodes[k] = static_cast<std::int8_t>(c.lowCode);
      s.highCodes[k] = static_cast<std::int8_t>(c.highCode);
      std::int8_t* column = s.votes.rollCall(k);
      int yeas = 0, nays = 0;
      for (int i = 0; i < n; ++i) {
        column[i] = votes::screenedCode(votes(rows[i], columns[k]));
        yeas += column[i] == kYea;
        nays += column[i] == kNay;
      }
      minority += std::min(yeas, nays);
    }
    s.minorityTotal = minority;
    s.points.resize(n, d);
    s.errors.resize(n, m, /*spareRows=*/1);
    s.legislatorVotes.assign(n, 0);
    s.legislatorErrors.assign(n, 0);
    s.stopIfCancelled();

    // The legislator phase of a run's last iteration places everyone from
    // the origin. Then each enters again at the best of his point and the
    // result's points nearest to it (by the errors on his votes), the phase
    // places him once more, and the entry stays when the phase does not beat
    // it.
    Discard discard;
    core::legislatorPhase(s, 1, /*lastIteration=*/true, discard);
    std::vector<const float*> placedOnes;
    for (const Legislator& l : result.legislators)
      if (l.kept && l.coordinates.size() == static_cast<std::size_t>(d)) placedOnes.push_back(l.coordinates.data());
    std::vector<int> entryErrors(s.legislatorErrors.begin(), s.legislatorErrors.end());
    const int candidates = candidatesOf(static_cast<double>(n) * m * static_cast<double>(placedOnes.size()),
                                        static_cast<int>(placedOnes.size()));
    numeric::parallelFor(n, 2.0 * d * static_cast<double>(placedOnes.size()) + 4.0 * d * m * candidates, [&](int i) {
      if (s.cancelRequested()) return;
      std::vector<std::pair<double, int>> closest;  // (squared distance, legislator), the nearest first
      for (int q = 0; q < static_cast<int>(placedOnes.size()); ++q) {
        double squared = 0.0;
        for (int a = 0; a < d; ++a) {
          const double diff = static_cast<double>(placedOnes[static_cast<std::size_t>(q)][a]) - s.points(i, a);
          squared += diff * diff;
        }
        const std::pair<double, int> entry{squared, q};
        if (static_cast<int>(closest.size()) < candidates) {
          closest.push_back(entry);
          std::push_heap(closest.begin(), closest.end());
        } else if (entry < closest.front()) {
          std::pop_heap(closest.begin(), closest.end());
          closest.back() = entry;
          std::push_heap(closest.begin(), closest.end());
        }
      }
      std::sort(closest.begin(), closest.end());
      int bestAt = -1;
      for (const auto& [squared, q] : closest) {
        const int e = pointErrors(s, i, placedOnes[static_cast<std::size_t>(q)]);
        if (e < entryErrors[i]) {
          entryErrors[i] = e;
          bestAt = q;
        }
      }
      if (bestAt >= 0)
        std::copy(placedOnes[static_cast<std::size_t>(bestAt)], placedOnes[static_cast<std::size_t>(bestAt)] + d,
                  s.points.row(i));
    });
    s.stopIfCancelled();
    const Matrix<float> entries = s.points;
    core::legislatorPhase(s, 2, /*lastIteration=*/true, discard);

    long long errors = 0, cast = 0;
    for (int i = 0; i < n; ++i) {
      PlacedLegislator& l = out.legislators[static_cast<std::size_t>(rows[i])];
      l.placed = true;
      const bool entry = entryErrors[i] < s.legislatorErrors[i];
      const float* x = entry ? entries.row(i) : s.points.row(i);
      l.coordinates.assign(x, x + d);
      l.votes = s.legislatorVotes[i];
      l.errors = entry ? entryErrors[i] : s.legislatorErrors[i];
      l.correct = numeric::correctFraction(l.errors, l.votes);
      errors += l.errors;
      cast += l.votes;
    }
    const numeric::FitShares sh = numeric::fitShares(errors, cast, minority);
    out.fit.errors = errors;
    out.fit.votes = cast;
    out.fit.correct = sh.correct;
    out.fit.apre = sh.apre;
    return out;
  });
}

}  // namespace velk
