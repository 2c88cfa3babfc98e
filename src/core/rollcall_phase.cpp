// The roll-call phase (see rollcall_phase.hpp).
#include "core/rollcall_phase.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/item_loop.hpp"
#include "cutplanes/disc.hpp"
#include "cutplanes/roll_call_line.hpp"
#include "cutplanes/rsearch.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/vote_geometry.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "votes/vote_codes.hpp"

namespace velk::core {

namespace {

using numeric::dot;
using numeric::misclassified;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// Alternations of kel1pt and the decomposition in one search.
constexpr int kFitIterations = 25;

// cos and sin of 10 degrees, as the third direction check turns d.
constexpr float kCos10 = 0.98480779f;
constexpr float kSin10 = 0.17364819f;

// Flags and counts the errors of roll call j against its current normal
// vector, cutting point and codes, with the projections recomputed from the
// points and compared before rounding.
int recountFromPoints(RunState& s, int j, const RollCallLine& l) {
  const int n = l.n;
  const int nDims = s.nDims;
  const float* normal = s.normals.row(j);
  const double cut = s.cutPoints[j];
  const int lowCode = s.lowCodes[j];
  const int highCode = s.highCodes[j];
  const std::int8_t* votes = l.votes;
  std::uint8_t* flags = l.flags;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    flags[i] = 0;
    const double p = dot(normal, l.points->row(i), nDims);
    if (misclassified<double>(votes[i], p, cut, lowCode, highCode)) {
      flags[i] = 1;
      ++count;
    }
  }
  return count;
}

// Sum of the two smallest distances, as rsort orders them. The two smallest
// values do not depend on how ties are ordered, so one scan finds them; only
// a NaN, which the comparisons of a sort treat in their own way, takes the
// sort itself.
float wiggleOf(RollCallWork& work, int n) {
  if (n >= 2) {
    float first = work.distances[0], second = work.distances[1];
    bool nan = std::isnan(first) || std::isnan(second);
    if (second < first) std::swap(first, second);
    for (int i = 2; i < n && !nan; ++i) {
      const float d = work.distances[i];
      nan = std::isnan(d);
      if (d < first) {
        second = first;
        first = d;
      } else if (d < second) {
        second = d;
      }
    }
    if (!nan) return first + second;
  }
  for (int i = 0; i < n; ++i) {
    work.keys[i] = work.distances[i];
    work.ids[i] = i;
  }
  cutplanes::rsort(work.keys.data(), n, work.ids.data());
  return n >= 2 ? work.keys[0] + work.keys[1] : work.keys[0];
}

// The plane-change statistic: the mean |cosine| between every roll call's
// previous and current normal vector, over the roll calls that are not
// lopsided (a minority share above 0.1); 0 without one.
float planeChange(const RunState& s) {
  double sum = 0.0;
  int count = 0;
  for (int j = 0; j < s.nRollCalls; ++j) {
    const int yeas = s.tally.yeas[j];
    const int nays = s.tally.nays[j];
    if (yeas + nays <= 0) continue;
    if (!(numeric::share(std::min(yeas, nays), yeas + nays) > 0.1f)) continue;
    sum += std::fabs(dot(s.previousNormals.row(j), s.normals.row(j), s.nDims));
    ++count;
  }
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

struct MeanAndDeviation {
  float mean = 0.0f;
  float deviation = 0.0f;
};

// Mean and standard deviation (over n, not n - 1) of n values: the sums in
// double, in index order, the deviations taken from the rounded mean.
MeanAndDeviation meanAndDeviation(const float* values, int n) {
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += values[j];
  MeanAndDeviation r;
  r.mean = static_cast<float>(sum / n);
  double squares = 0.0;
  for (int j = 0; j < n; ++j) {
    const double dev = static_cast<double>(values[j]) - r.mean;
    squares += dev * dev;
  }
  r.deviation = static_cast<float>(std::sqrt(squares / n));
  return r;
}

}  // namespace

RollCallWork::RollCallWork(int nLegislators, int nDims, bool members)
    : weight(nLegislators),
      projections(nLegislators),
      keys(nLegislators),
      ids(nLegislators),
      distances(nLegislators),
      direction(2 * static_cast<std::size_t>(nDims)),
      search(nLegislators, nDims) {
  if (members) {
    memberPoints.rows = 0;
    memberPoints.cols = nDims;
    memberPoints.data.reserve(static_cast<std::size_t>(nLegislators) * static_cast<std::size_t>(nDims));
    memberMeanDifference.resize(static_cast<std::size_t>(nLegislators) * static_cast<std::size_t>(nDims));
  }
}

RollCallLine literalLine(RunState& s, int j) {
  return {s.nLegislators,
          &s.points,
          s.votes.rollCall(j),
          s.imputed.rollCall(j),
          s.errors.rollCall(j),
          s.meanDifference.data.data(),
          static_cast<std::size_t>(s.meanDifference.cols)};
}

RollCallLine membersLine(RunState& s, int j, RollCallWork& work) {
  const int nDims = s.nDims;
  const std::size_t begin = s.cast.rollCallBegin(j);
  const int m = s.cast.members(j);
  const std::int32_t* voters = s.cast.voters() + begin;
  Matrix<float>& x = work.memberPoints;
  x.rows = m;
  x.data.resize(static_cast<std::size_t>(m) * static_cast<std::size_t>(nDims));
  float* md = work.memberMeanDifference.data();
  for (int q = 0; q < m; ++q) {
    const float* from = s.points.row(voters[q]);
    std::copy(from, from + nDims, x.row(q));
    for (int k = 0; k < nDims; ++k)
      md[static_cast<std::size_t>(k) * static_cast<std::size_t>(m) + q] = s.meanDifference(k, voters[q]);
  }
  const std::int8_t* codes = s.cast.codes() + begin;
  return {m, &x, codes, codes, s.castErrors.data() + begin, md, static_cast<std::size_t>(m)};
}

// The steps of one roll call's fit, in order.

// Step 1, the starting direction: the cross-product inverse applied to the
// difference of the mean imputed yea and nay points. work.direction holds
// the raw direction b, then the normalised d (with a non-negative first
// component).
void startingDirection(const RunState& s, const RollCallLine& l, RollCallWork& work) {
  const int n = l.n;
  const int nDims = s.nDims;
  const std::int8_t* imputed = l.imputed;
  int yeas = 0, nays = 0;
  for (int i = 0; i < n; ++i) {
    yeas += imputed[i] == kYea;
    nays += imputed[i] == kNay;
  }
  const float yeaWeight = yeas > 0 ? 1.0f / static_cast<float>(yeas) : 0.0f;
  const float nayWeight = nays > 0 ? -1.0f / static_cast<float>(nays) : 0.0f;
  for (int i = 0; i < n; ++i) work.weight[i] = imputed[i] == kYea ? yeaWeight : (imputed[i] == kNay ? nayWeight : 0.0f);
  float* b = work.direction.data();
  float* d = work.direction.data() + nDims;
  for (int k = 0; k < nDims; ++k)
    b[k] = static_cast<float>(dot(l.meanDifference + static_cast<std::size_t>(k) * l.stride, work.weight.data(), n));
  const float bLength = static_cast<float>(std::sqrt(dot(b, b, nDims)));
  if (bLength > 0.0f) {
    for (int k = 0; k < nDims; ++k) d[k] = b[k] / bLength;
    if (b[0] < 0.0f)
      for (int k = 0; k < nDims; ++k) d[k] = -d[k];
  } else {
    // Coinciding group means give no direction; the first axis stands in.
    for (int k = 0; k < nDims; ++k) d[k] = k == 0 ? 1.0f : 0.0f;
  }
}

// Step 2, the normal vector the fit starts from: d in the first iteration
// (fromGroups), otherwise the previous normal, or a warm start's, renormalised
// (d when it has no length).
void startingNormal(float* normal, const float* d, int nDims, bool fromGroups) {
  if (fromGroups) {
    std::copy(d, d + nDims, normal);
    return;
  }
  numeric::normalise(normal, nDims);
  if (dot(normal, normal, nDims) == 0.0) std::copy(d, d + nDims, normal);
}

// Step 3, the line along the normal vector and its best cutting point:
// work.projections receives the projections and s.cutPoints[j] the cut. The
// flags of column j are left as they are: the recounts of the later steps
// rewrite the whole column before anything reads it.
cutplanes::Kel1ptResult cutAlongNormal(RunState& s, int j, const RollCallLine& l, RollCallWork& work) {
  const int n = l.n;
  const float* normal = s.normals.row(j);
  for (int i = 0; i < n; ++i) work.projections[i] = static_cast<float>(dot(normal, l.points->row(i), s.nDims));
  const cutplanes::Kel1ptResult line = cutplanes::cutRollCall(n, work.projections.data(), l.votes, work.search.line);
  s.cutPoints[j] = line.cutPoint;
  return line;
}

// What the recount along the line found.
struct LineRecount {
  int errors = 0;      // misclassified votes
  int votesOnCut = 0;  // cast votes whose projection equals the cut
};

// Step 5 (not the last iteration), the recount of the fitted plane on the
// line's single-precision projections: column j of the error matrix is
// rewritten from it, and work.distances receives the distances from the cut.
LineRecount recountOnLine(RunState& s, int j, const RollCallLine& l, RollCallWork& work) {
  const float cut = s.cutPoints[j];
  const int lowCode = s.lowCodes[j];
  const int highCode = s.highCodes[j];
  const std::int8_t* votes = l.votes;
  std::uint8_t* flags = l.flags;
  LineRecount r;
  for (int i = 0; i < l.n; ++i) {
    flags[i] = 0;
    const float p = work.projections[i];
    work.distances[i] = std::fabs(p - cut);
    if (misclassified(votes[i], p, cut, lowCode, highCode)) {
      flags[i] = 1;
      ++r.errors;
    } else if (votes[i] != kNotCast && p == cut) {
      ++r.votesOnCut;
    }
  }
  return r;
}

// Step 5 (the last iteration), the three direction checks: the starting
// direction d, the fitted normal vector, and d turned by 10 degrees in the
// plane of the first two dimensions (the others kept), which shows how
// sharply the votes pin the direction down, each scored by disc against the
// roll call's votes. disc reads the second half of work.direction; d moves
// to the first half. Then work.distances receives the distances of the
// points from the fitted plane. Returns the errors of the normal vector.
int directionChecks(const RunState& s, int j, const RollCallLine& l, RollCallWork& work, int directionErrors[3]) {
  const int nDims = s.nDims;
  const Matrix<float>& x = *l.points;
  const std::int8_t* votes = l.votes;
  const std::int8_t* imputed = l.imputed;
  const float* normal = s.normals.row(j);
  float* first = work.direction.data();
  float* second = work.direction.data() + nDims;
  directionErrors[0] = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;
  std::copy(second, second + nDims, first);
  std::copy(normal, normal + nDims, second);
  directionErrors[1] = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;
  const float* d = first;
  std::copy(d, d + nDims, second);
  if (nDims >= 2) {
    second[0] = d[0] * kCos10 - d[1] * kSin10;
    second[1] = d[1] * kCos10 + d[0] * kSin10;
  }
  directionErrors[2] = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;

  const double cut = s.cutPoints[j];
  for (int i = 0; i < l.n; ++i) work.distances[i] = static_cast<float>(std::fabs(dot(normal, x.row(i), nDims) - cut));
  return directionErrors[1];
}

// Step 6, the random search around the normal vector: standing is the count
// to beat. rsearch overwrites the cutting point with every trial, so the
// kept one comes back unless a trial improved; an improving plane takes the
// trial's cut and codes, and its errors are recounted from the points (a
// disagreement is written to log). Returns the errors after the search.
int randomSearch(RunState& s, int j, const RollCallLine& l, int standing, numeric::Random& rng, RollCallWork& work,
                 records::Streams& log) {
  static const records::Format precisionLine =
      records::Format::parse("(' ERROR IN ROLL CALL CLASS. (PRECISION)',I5,5I7)");
  const float keptCut = s.cutPoints[j];
  int bestErrors = standing;
  float bestCut = keptCut;
  int trialLow = s.lowCodes[j], trialHigh = s.highCodes[j];
  (void)cutplanes::rsearch(0.2f, kRandomSearchTrials, *l.points, l.votes, s.normals.row(j), s.cutPoints[j], bestErrors,
                           bestCut, trialLow, trialHigh, rng, work.search);
  if (bestErrors >= standing) {
    s.cutPoints[j] = keptCut;
    return standing;
  }
  s.cutPoints[j] = bestCut;
  s.lowCodes[j] = static_cast<std::int8_t>(trialLow);
  s.highCodes[j] = static_cast<std::int8_t>(trialHigh);
  const int count = recountFromPoints(s, j, l);
  if (count != bestErrors) log.write(records::kLog23, precisionLine.write({j + 1, bestErrors, count}));
  return bestErrors;
}

// fitRollCall
//
// The steps of one roll call, in order: the starting direction from the
// imputed yea and nay groups; the starting normal; projection, sort and
// kel1pt; search when errors remain; the recount (or, in the last iteration,
// the three direction checks) and the wiggle; the random search; the final
// recount, whose flags stay in the error matrix.
RollCallTotals fitRollCall(RunState& s, int j, bool fromGroups, bool lastIteration, numeric::Random& rng,
                           RollCallWork& work, records::Streams& log) {
  static const records::Format bigTimeLine = records::Format::parse("(' BIG TIME ERROR DUDE!',3I6)");
  const RollCallLine l = s.members ? membersLine(s, j, work) : literalLine(s, j);
  const std::int8_t* votes = l.votes;
  float* normal = s.normals.row(j);
  RollCallTotals t;

  startingDirection(s, l, work);
  startingNormal(normal, work.direction.data() + s.nDims, s.nDims, fromGroups);
  const cutplanes::Kel1ptResult line = cutAlongNormal(s, j, l, work);

  // Step 4, the search, when the line leaves errors.
  int fitErrors = 0;
  int lowCode = line.lowCode, highCode = line.highCode;
  if (line.errors() == 0) {
    t.phaseVotes += line.votes();
  } else {
    const cutplanes::SearchResult found = cutplanes::search(kFitIterations, *l.points, votes, normal, s.cutPoints[j],
                                                            work.projections.data(), work.search);
    fitErrors = found.rollCallErrors;
    t.phaseErrors += found.rollCallErrors;
    t.phaseVotes += found.rollCallVotes;
    lowCode = found.lowCode;
    highCode = found.highCode;
  }
  s.lowCodes[j] = static_cast<std::int8_t>(lowCode);
  s.highCodes[j] = static_cast<std::int8_t>(highCode);

  // The errors the roll call stands at before the random search: the fit's,
  // or the recount's when votes on the cut explain the difference; in the
  // last iteration the normal vector's check.
  int counted = fitErrors;
  int standing = 0;
  if (!lastIteration) {
    const LineRecount r = recountOnLine(s, j, l, work);
    t.recount += r.errors;
    if (r.errors != fitErrors) {
      if (r.errors < fitErrors && fitErrors - r.errors <= r.votesOnCut) {
        t.phaseErrors += r.errors - fitErrors;
        t.onCut = fitErrors - r.errors;
        counted = r.errors;
      } else {
        log.write(records::kConsole, bigTimeLine.write({j + 1, fitErrors, r.errors}));
        t.fatal = true;
        return t;
      }
    }
    standing = counted;
  } else {
    standing = directionChecks(s, j, l, work, t.directionErrors);
  }
  s.wiggle[j] = wiggleOf(work, l.n);

  const int afterSearch = randomSearch(s, j, l, standing, rng, work, log);
  t.afterSearch += afterSearch;
  t.phaseErrors += afterSearch < standing ? afterSearch - counted : 0;

  // Step 7, the final recount.
  t.finalErrors += recountFromPoints(s, j, l);
  return t;
}

PhaseOutcome rollCallPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out) {
  static const records::Format wiggleLine = records::Format::parse("(' MEAN WIGGLE CUTTING PLANES    ',2F10.4)");
  // Counts of votes at the run's width (records/run_layout.hpp).
  const auto counts = [&](std::string_view layout) {
    return records::Format::parse(records::withVoteCountWidth(layout, s.voteCountWidth));
  };
  const records::Format discLine = counts("(' ERROR FROM DISC CHECKS',4I8)");
  const records::Format checksLine = counts("(' ERROR ON CLASSIFICATION CHECKS',2I8)");
  const records::Format classificationLine = counts("(' CLASSIFICATION RCS    ',I3,I4,4I8)");
  const records::Format rollCallsLine = counts(records::kRollCallPhaseRecord);
  const records::Format errorRollCallsLine = counts("(' ERROR ROLL CALLS      ',I3,I4,2I8,4F10.5)");

  const int n = s.nLegislators;
  const int nRc = s.nRollCalls;
  const int nDims = s.nDims;
  const bool firstIteration = iteration == 1;
  // A warm start's first fits start from its planes, as later iterations
  // start from the previous ones.
  const bool fromGroups = firstIteration && s.startNormals.empty();
  if (firstIteration && !s.startNormals.empty()) {
    assert(s.startNormals.size() == static_cast<std::size_t>(nRc) * static_cast<std::size_t>(nDims));
    std::copy(s.startNormals.begin(), s.startNormals.end(), s.normals.data.begin());
    std::vector<float>().swap(s.startNormals);  // read once
  }
  if (static_cast<int>(s.wiggle.size()) != nRc) s.wiggle.assign(nRc, 0.0f);
  if (s.previousNormals.rows != nRc || s.previousNormals.cols != nDims) s.previousNormals.resize(nRc, nDims);

  std::vector<RollCallTotals> totals(static_cast<std::size_t>(nRc));
  int phaseErrors = 0, phaseVotes = 0, recount = 0, afterSearch = 0, finalErrors = 0;
  int directionErrors[3] = {0, 0, 0};
  PhaseOutcome outcome;
  const int fatalAt = forEachItem(
      s, nRc, static_cast<std::uint64_t>(kRandomSearchTrials) * nDims,
      [&] { return s.members ? RollCallWork(s.cast.mostMembers(), nDims, true) : RollCallWork(n, nDims); },
      [&](int j, numeric::Random& rng, RollCallWork& work, records::Streams& log) {
        totals[j] = fitRollCall(s, j, fromGroups, lastIteration, rng, work, log);
        return totals[j].fatal;
      },
      out,
      [&](int j) {
        const RollCallTotals& t = totals[j];
        phaseErrors += t.phaseErrors;
        phaseVotes += t.phaseVotes;
        recount += t.recount;
        afterSearch += t.afterSearch;
        finalErrors += t.finalErrors;
        outcome.droppedOnCut += t.onCut;
        for (int c = 0; c < 3; ++c) directionErrors[c] += t.directionErrors[c];
      });
  if (fatalAt >= 0) {
    outcome.stopped = true;
    return outcome;
  }

  const float change = firstIteration ? 0.0f : planeChange(s);
  std::copy(s.normals.data.begin(), s.normals.data.end(), s.previousNormals.data.begin());
  const MeanAndDeviation wiggle = meanAndDeviation(s.wiggle.data(), nRc);
  out.write(records::kLog23, wiggleLine.write({wiggle.mean, wiggle.deviation}));

  if (lastIteration) {
    phaseErrors = finalErrors;
    out.write(records::kLog23,
              discLine.write({directionErrors[0], directionErrors[1], directionErrors[2], afterSearch}));
  }

  long long flagged = 0;
  if (s.members) {
    for (const std::uint8_t f : s.castErrors) flagged += f;
  } else {
    for (int j = 0; j < nRc; ++j) {
      const std::uint8_t* flags = s.errors.rollCall(j);
      for (int i = 0; i < n; ++i) flagged += flags[i];
    }
  }
  if (flagged != finalErrors) {
    out.write(records::kConsole, checksLine.write({recount, flagged}));
    outcome.stopped = true;
    return outcome;
  }

  out.write(records::kLog23, classificationLine.write({nDims, iteration, recount, finalErrors}));
  assert(finalErrors >= 0 && finalErrors <= phaseVotes);

  // The shares are those of the flags the phase leaves; the APRE is that of
  // the phase's own count.
  numeric::FitShares sh = numeric::fitShares(finalErrors, phaseVotes, s.minorityTotal);
  sh.apre = numeric::pre(phaseErrors, s.minorityTotal);
  out.write(records::kLog21,
            rollCallsLine.write({iteration, nDims, phaseErrors, phaseVotes, sh.error, sh.correct, sh.apre, change}));
  out.write(records::kLog23, errorRollCallsLine.write(
                                 {iteration, nDims, phaseErrors, phaseVotes, sh.error, sh.correct, sh.apre, change}));
  out.write(records::kConsole,
            rollCallsLine.write({iteration, nDims, phaseErrors, phaseVotes, sh.error, sh.correct, sh.apre, change}));
  s.lastPhaseVotes = phaseVotes;
  s.keepFit(velk::Phase::kRollCalls, iteration, phaseErrors, phaseVotes, sh.correct, sh.apre);
  return outcome;
}

}  // namespace velk::core
