// The roll-call phase (see rollcall_phase.hpp).
#include "driver/rollcall_phase.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cutplanes/disc.hpp"
#include "driver/progress.hpp"
#include "cutplanes/rsearch.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/vote_geometry.hpp"
#include "records/format.hpp"
#include "votes/vote_codes.hpp"

namespace velk::driver {

namespace {

using numeric::dot;
using numeric::misclassified;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;
using votes::lineCode;

// Alternations of kel1pt and the decomposition in one search.
constexpr int kFitIterations = 25;

// cos and sin of 10 degrees, as the third direction check turns d.
constexpr float kCos10 = 0.98480779f;
constexpr float kSin10 = 0.17364819f;

// Flags and counts the errors of roll call j against its current normal
// vector, cutting point and codes, with the projections recomputed from the
// points and compared before rounding.
int recountFromPoints(RunState& s, int j) {
  const int n = s.nLegislators;
  const int nDims = s.nDims;
  const float* normal = s.normals.row(j);
  const double cut = s.cutPoints[j];
  const int lowCode = s.lowCodes[j];
  const int highCode = s.highCodes[j];
  const std::int8_t* votes = s.votes.rollCall(j);
  std::uint8_t* flags = s.errors.rollCall(j);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    flags[i] = 0;
    const double p = dot(normal, s.points.row(i), nDims);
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

}  // namespace

RollCallWork::RollCallWork(int nLegislators, int nDims)
    : weight(nLegislators),
      projections(nLegislators),
      keys(nLegislators),
      ids(nLegislators),
      codes(nLegislators),
      distances(nLegislators),
      direction(2 * static_cast<std::size_t>(nDims)),
      kel(nLegislators),
      search(nLegislators, nDims) {}

// fitRollCall
//
// The steps of one roll call, in order: starting direction from the imputed
// yea and nay groups; projection, sort and kel1pt; search when errors remain;
// the recount and wiggle (or, in the last iteration, the three direction
// checks and the wiggle); the random search; the final recount, whose flags
// stay in the error matrix.
RollCallTotals fitRollCall(RunState& s, int j, bool firstIteration, bool lastIteration,
                           numeric::Random& rng, RollCallWork& work, records::Streams& log) {
  static const records::Format bigTimeLine = records::Format::parse("(' BIG TIME ERROR DUDE!',3I6)");
  static const records::Format precisionLine =
      records::Format::parse("(' ERROR IN ROLL CALL CLASS. (PRECISION)',I5,5I7)");
  const int n = s.nLegislators;
  const int nDims = s.nDims;
  const Matrix<float>& x = s.points;
  const std::int8_t* votes = s.votes.rollCall(j);
  const std::int8_t* imputed = s.imputed.rollCall(j);
  float* normal = s.normals.row(j);
  RollCallTotals t;

  // Starting direction: the cross-product inverse applied to the difference
  // of the mean imputed yea and nay points.
  int yeas = 0, nays = 0;
  for (int i = 0; i < n; ++i) {
    yeas += imputed[i] == kYea;
    nays += imputed[i] == kNay;
  }
  const float yeaWeight = yeas > 0 ? 1.0f / static_cast<float>(yeas) : 0.0f;
  const float nayWeight = nays > 0 ? -1.0f / static_cast<float>(nays) : 0.0f;
  for (int i = 0; i < n; ++i)
    work.weight[i] = imputed[i] == kYea ? yeaWeight : (imputed[i] == kNay ? nayWeight : 0.0f);
  float* b = work.direction.data();
  float* d = work.direction.data() + nDims;
  for (int k = 0; k < nDims; ++k)
    b[k] = static_cast<float>(dot(s.meanDifference.row(k), work.weight.data(), n));
  const float bLength = static_cast<float>(std::sqrt(dot(b, b, nDims)));
  if (bLength > 0.0f) {
    for (int k = 0; k < nDims; ++k) d[k] = b[k] / bLength;
    if (b[0] < 0.0f)
      for (int k = 0; k < nDims; ++k) d[k] = -d[k];
  } else {
    // Coinciding group means give no direction; the first axis stands in.
    for (int k = 0; k < nDims; ++k) d[k] = k == 0 ? 1.0f : 0.0f;
  }
  if (firstIteration) {
    std::copy(d, d + nDims, normal);
  } else {
    numeric::normalise(normal, nDims);
    if (dot(normal, normal, nDims) == 0.0) std::copy(d, d + nDims, normal);
  }

  // The line along the normal vector, and its best cutting point.
  for (int i = 0; i < n; ++i) {
    const float p = static_cast<float>(dot(normal, x.row(i), nDims));
    work.projections[i] = p;
    work.keys[i] = p;
    work.ids[i] = i;
  }
  cutplanes::rsortLine(work.keys.data(), n, work.ids.data(), work.search.sort);
  for (int m = 0; m < n; ++m) work.codes[m] = lineCode(votes[work.ids[m]]);
  const cutplanes::Kel1ptResult line =
      cutplanes::kel1pt(n, work.keys.data(), work.codes.data(), work.ids.data(), 0,
                        s.errors.rollCall(j), 1, work.kel);
  s.cutPoints[j] = line.cutPoint;
  int lowCode = line.lowCode;
  int highCode = line.highCode;

  int searchErrors = 0;
  if (line.errors() == 0) {
    t.phaseVotes += line.votes();
  } else {
    const cutplanes::SearchResult found =
        cutplanes::search(kFitIterations, x, votes, normal, s.cutPoints[j], work.projections.data(), work.search);
    searchErrors = found.rollCallErrors;
    t.phaseErrors += found.rollCallErrors;
    t.phaseVotes += found.rollCallVotes;
    lowCode = found.lowCode;
    highCode = found.highCode;
  }
  s.lowCodes[j] = static_cast<std::int8_t>(lowCode);
  s.highCodes[j] = static_cast<std::int8_t>(highCode);

  // The errors the roll call stands at before the random search: the fit's,
  // or the recount's when votes on the cut explain the difference.
  int counted = searchErrors;
  int e0 = 0;
  if (!lastIteration) {
    const float cut = s.cutPoints[j];
    std::uint8_t* flags = s.errors.rollCall(j);
    int count = 0;
    int votesOnCut = 0;
    for (int i = 0; i < n; ++i) {
      flags[i] = 0;
      const float p = work.projections[i];
      work.distances[i] = std::fabs(p - cut);
      if (misclassified(votes[i], p, cut, lowCode, highCode)) {
        flags[i] = 1;
        ++count;
      } else if (votes[i] != kNotCast && p == cut) {
        ++votesOnCut;
      }
    }
    t.recount += count;
    if (count != searchErrors) {
      if (count < searchErrors && searchErrors - count <= votesOnCut) {
        t.phaseErrors += count - searchErrors;
        t.onCut = searchErrors - count;
        counted = count;
      } else {
        log.write(records::kConsole, bigTimeLine.write({j + 1, searchErrors, count}));
        t.fatal = true;
        return t;
      }
    }
    s.wiggle[j] = wiggleOf(work, n);
    e0 = counted;
  } else {
    // Three directions scored against the roll call's votes: the starting
    // direction d, the fitted normal vector, and d turned by 10 degrees in
    // the plane of the first two dimensions (the others kept), which shows
    // how sharply the votes pin the direction down. disc reads the second
    // half of the work vector.
    const float* second = work.direction.data() + nDims;
    t.directionErrors[0] = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;
    std::copy(d, d + nDims, b);  // d moves to the first half
    std::copy(normal, normal + nDims, work.direction.data() + nDims);
    const int normalErrors = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;
    t.directionErrors[1] = normalErrors;
    float* turned = work.direction.data() + nDims;
    const float* dd = b;
    for (int k = 0; k < nDims; ++k) turned[k] = dd[k];
    if (nDims >= 2) {
      turned[0] = dd[0] * kCos10 - dd[1] * kSin10;
      turned[1] = dd[1] * kCos10 + dd[0] * kSin10;
    }
    t.directionErrors[2] = cutplanes::disc(x, second, imputed, votes, work.search).directionErrors;
    e0 = normalErrors;

    const double cut = s.cutPoints[j];
    for (int i = 0; i < n; ++i)
      work.distances[i] = static_cast<float>(std::fabs(dot(normal, x.row(i), nDims) - cut));
    s.wiggle[j] = wiggleOf(work, n);
  }

  // Random search around the normal vector; it overwrites the cutting point
  // with every trial, so the kept one comes back unless a trial improved.
  const float keptCut = s.cutPoints[j];
  int bestErrors = e0;
  float bestCut = keptCut;
  int trialLow = lowCode, trialHigh = highCode;
  (void)cutplanes::rsearch(0.2f, kRandomSearchTrials, x, votes, normal, s.cutPoints[j], bestErrors,
                           bestCut, trialLow, trialHigh, rng, work.search);
  int rollCallErrors = e0;
  if (bestErrors >= e0) {
    s.cutPoints[j] = keptCut;
  } else {
    t.phaseErrors += bestErrors - counted;
    s.cutPoints[j] = bestCut;
    s.lowCodes[j] = static_cast<std::int8_t>(trialLow);
    s.highCodes[j] = static_cast<std::int8_t>(trialHigh);
    const int count = recountFromPoints(s, j);
    if (count != bestErrors) log.write(records::kLog23, precisionLine.write({j + 1, bestErrors, count}));
    rollCallErrors = bestErrors;
  }
  t.afterSearch += rollCallErrors;

  t.finalErrors += recountFromPoints(s, j);
  return t;
}

PhaseOutcome rollCallPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out) {
  static const records::Format wiggleLine =
      records::Format::parse("(' MEAN WIGGLE CUTTING PLANES    ',2F10.4)");
  static const records::Format discLine = records::Format::parse("(' ERROR FROM DISC CHECKS',4I8)");
  static const records::Format checksLine =
      records::Format::parse("(' ERROR ON CLASSIFICATION CHECKS',2I8)");
  static const records::Format classificationLine =
      records::Format::parse("(' CLASSIFICATION RCS    ',I3,I4,4I8)");
  static const records::Format rollCallsLine =
      records::Format::parse("(I3,' ROLL CALLS ',I3,2I8,3F9.5,9X,F9.5)");
  static const records::Format errorRollCallsLine =
      records::Format::parse("(' ERROR ROLL CALLS      ',I3,I4,2I8,4F10.5)");

  const int n = s.nLegislators;
  const int nRc = s.nRollCalls;
  const int nDims = s.nDims;
  const bool firstIteration = iteration == 1;
  if (static_cast<int>(s.wiggle.size()) != nRc) s.wiggle.assign(nRc, 0.0f);
  if (s.previousNormals.rows != nRc || s.previousNormals.cols != nDims) s.previousNormals.resize(nRc, nDims);

  std::vector<records::RecordBuffer> logs(static_cast<std::size_t>(nRc));
  std::vector<RollCallTotals> totals(static_cast<std::size_t>(nRc));
  const numeric::Random base = s.rng;
  const std::uint64_t drawsPerRollCall = static_cast<std::uint64_t>(kRandomSearchTrials) * nDims;
  // The lowest roll call whose fit failed; roll calls above it need not run.
  std::atomic<int> firstFatal{INT_MAX};

#pragma omp parallel
  {
    RollCallWork work(n, nDims);
#pragma omp for schedule(dynamic)
    for (int j = 0; j < nRc; ++j) {
      if (j > firstFatal.load(std::memory_order_relaxed)) continue;
      numeric::Random rng = base;
      rng.jump(static_cast<std::uint64_t>(j) * drawsPerRollCall);
      totals[j] = fitRollCall(s, j, firstIteration, lastIteration, rng, work, logs[j]);
      if (s.progress) s.progress->advance();
      if (totals[j].fatal) {
        int seen = firstFatal.load(std::memory_order_relaxed);
        while (j < seen && !firstFatal.compare_exchange_weak(seen, j, std::memory_order_relaxed)) {
        }
      }
    }
  }

  const int fatalAt = firstFatal.load();
  if (fatalAt != INT_MAX) {
    for (int j = 0; j <= fatalAt; ++j) logs[j].replay(out);
    PhaseOutcome stopped;
    stopped.stopped = true;
    return stopped;
  }
  s.rng.jump(static_cast<std::uint64_t>(nRc) * drawsPerRollCall);

  int phaseErrors = 0, phaseVotes = 0, recount = 0, afterSearch = 0, finalErrors = 0;
  int directionErrors[3] = {0, 0, 0};
  PhaseOutcome outcome;
  for (int j = 0; j < nRc; ++j) {
    logs[j].replay(out);
    const RollCallTotals& t = totals[j];
    phaseErrors += t.phaseErrors;
    phaseVotes += t.phaseVotes;
    recount += t.recount;
    afterSearch += t.afterSearch;
    finalErrors += t.finalErrors;
    outcome.droppedOnCut += t.onCut;
    for (int c = 0; c < 3; ++c) directionErrors[c] += t.directionErrors[c];
  }

  // Plane change over the roll calls that are not lopsided.
  float planeChange = 0.0f;
  if (!firstIteration) {
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j < nRc; ++j) {
      const int yeas = s.tally.yeas[j];
      const int nays = s.tally.nays[j];
      const int total = yeas + nays;
      if (total <= 0) continue;
      if (!(static_cast<float>(std::min(yeas, nays)) / static_cast<float>(total) > 0.1f)) continue;
      sum += std::fabs(dot(s.previousNormals.row(j), s.normals.row(j), nDims));
      ++count;
    }
    if (count > 0) planeChange = static_cast<float>(sum / count);
  }
  std::copy(s.normals.data.begin(), s.normals.data.end(), s.previousNormals.data.begin());

  double wiggleSum = 0.0;
  for (int j = 0; j < nRc; ++j) wiggleSum += s.wiggle[j];
  const float wiggleMean = static_cast<float>(wiggleSum / nRc);
  double squares = 0.0;
  for (int j = 0; j < nRc; ++j) {
    const double dev = static_cast<double>(s.wiggle[j]) - wiggleMean;
    squares += dev * dev;
  }
  const float wiggleDeviation = static_cast<float>(std::sqrt(squares / nRc));
  out.write(records::kLog23, wiggleLine.write({wiggleMean, wiggleDeviation}));

  if (lastIteration) {
    phaseErrors = finalErrors;
    out.write(records::kLog23, discLine.write({directionErrors[0], directionErrors[1],
                                               directionErrors[2], afterSearch}));
  }

  long long flagged = 0;
  for (int j = 0; j < nRc; ++j) {
    const std::uint8_t* flags = s.errors.rollCall(j);
    for (int i = 0; i < n; ++i) flagged += flags[i];
  }
  if (flagged != finalErrors) {
    out.write(records::kConsole, checksLine.write({recount, flagged}));
    outcome.stopped = true;
    return outcome;
  }

  out.write(records::kLog23, classificationLine.write({nDims, iteration, recount, finalErrors}));

  // The shares are those of the flags the phase leaves; the APRE is that of
  // the phase's own count.
  numeric::FitShares sh = numeric::fitShares(finalErrors, phaseVotes, s.minorityTotal);
  sh.apre = numeric::pre(phaseErrors, s.minorityTotal);
  out.write(records::kLog21, rollCallsLine.write({iteration, nDims, phaseErrors, phaseVotes, sh.error,
                                                  sh.correct, sh.apre, planeChange}));
  out.write(records::kLog23, errorRollCallsLine.write({iteration, nDims, phaseErrors, phaseVotes,
                                                       sh.error, sh.correct, sh.apre, planeChange}));
  out.write(records::kConsole, rollCallsLine.write({iteration, nDims, phaseErrors, phaseVotes,
                                                    sh.error, sh.correct, sh.apre, planeChange}));
  s.lastPhaseVotes = phaseVotes;
  return outcome;
}

}  // namespace velk::driver
