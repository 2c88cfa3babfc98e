// orvik: one-dimensional refinement of the starting configuration.
#include "start/orvik.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <omp.h>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "records/format.hpp"

namespace velk::start {
namespace {

using cutplanes::Kel1ptResult;
using cutplanes::Kel1ptWork;

constexpr std::int8_t kYea = 1;
constexpr std::int8_t kNay = 6;
constexpr std::int8_t kMissing = 9;

// Sentinel offset above the last real point of a line: it gives kel1pt a
// candidate cut above every point, so "everyone below" is always on offer.
constexpr float kSentinelGap = 0.01f;

// Longest refinement: eight cycles of two steps.
constexpr int kMaxSteps = 16;

// Folds any input digit into the three vote classes.
inline std::int8_t voteClass(std::int8_t code) {
  if (code >= 1 && code <= 3) return kYea;
  if (code >= 4 && code <= 6) return kNay;
  return kMissing;
}

// Work storage of one line (one roll call or one legislator). Each thread that
// builds lines needs its own; nothing in it survives from one line to the next.
struct LineWork {
  std::vector<float> projections;
  std::vector<std::int8_t> codes;
  std::vector<std::int32_t> ids;
  std::vector<std::int8_t> classes;  // the item's vote classes, by legislator or roll call
  Kel1ptWork kernel;

  LineWork(int maxPoints, int maxClasses)
      : projections(static_cast<std::size_t>(maxPoints)),
        codes(static_cast<std::size_t>(maxPoints)),
        ids(static_cast<std::size_t>(maxPoints)),
        classes(static_cast<std::size_t>(maxClasses)),
        kernel(maxPoints) {}
};

// What the roll-call step keeps per roll call. Every slot is written only by
// the line of its own roll call.
struct RollCallTables {
  std::vector<int> yeaCount, nayCount;
  std::vector<std::uint8_t> oneSided;
  std::vector<float> cut;
  std::vector<int> correctLow, correctHigh, errorLow, errorHigh;
  std::vector<float> errorRate;

  explicit RollCallTables(int n)
      : yeaCount(n), nayCount(n), oneSided(n), cut(n), correctLow(n), correctHigh(n),
        errorLow(n), errorHigh(n), errorRate(n) {}
};

// Per legislator of the legislator step: new position, counts of his line and
// his votes on the majority side.
struct LegislatorTables {
  std::vector<float> newPosition;
  std::vector<int> votes, errors, majority;

  explicit LegislatorTables(int n) : newPosition(n), votes(n), errors(n), majority(n) {}
};

// Fit of a step from its integer totals.
struct StepFit {
  float pc = 1.0f;    // share correct
  float mj = 1.0f;    // majority share
  float apre = 0.0f;  // aggregate proportional reduction of error
};

// A step with no classified vote (every roll call one-sided) has nothing to
// misclassify: it is reported as a perfect fit with no reduction of error.
StepFit stepFit(int total, int errorCount, int majority) {
  StepFit f;
  if (total <= 0) return f;
  const float t = static_cast<float>(total);
  f.pc = 1.0f - static_cast<float>(errorCount) / t;
  f.mj = static_cast<float>(majority) / t;
  const float denom = 1.0f - f.mj;
  f.apre = denom != 0.0f ? (f.pc - f.mj) / denom : 0.0f;
  return f;
}

// Roll-call step for roll call j: counts its yeas and nays, and unless it is
// one-sided, hands the votes in sorted order of the positions to kel1pt. Reads
// only shared inputs; writes only roll call j's slots and column j of errors.
void cutRollCall(int j, const VoteMatrix& votes, const float* sortedPositions,
                 const std::int32_t* sortedIds, RollCallTables& rc, std::int8_t* lowCodes,
                 std::int8_t* highCodes, ErrorMatrix& errors, LineWork& w) {
  const int nLeg = votes.nLegislators;
  const std::int8_t* column = votes.rollCall(j);
  int yea = 0;
  int nay = 0;
  for (int i = 0; i < nLeg; ++i) {
    const std::int8_t c = voteClass(column[i]);
    w.classes[i] = c;
    yea += c == kYea;
    nay += c == kNay;
  }
  rc.yeaCount[j] = yea;
  rc.nayCount[j] = nay;
  rc.oneSided[j] = yea == 0 || nay == 0;
  if (rc.oneSided[j]) return;

  int n = 0;
  for (int m = 0; m < nLeg; ++m) {
    const std::int32_t id = sortedIds[m];
    const std::int8_t c = w.classes[id];
    if (c == kMissing) continue;
    w.projections[n] = sortedPositions[m];
    w.codes[n] = c;
    w.ids[n] = id;
    ++n;
  }
  w.projections[n] = w.projections[n - 1] + kSentinelGap;
  w.codes[n] = kMissing;
  w.ids[n] = nLeg;  // the spare row of the error matrix
  ++n;

  const Kel1ptResult r = cutplanes::kel1pt(n, w.projections.data(), w.codes.data(),
                                           w.ids.data(), 0, errors.rollCall(j), 1, w.kernel);
  rc.cut[j] = r.cutPoint;
  rc.correctLow[j] = r.correctLow;
  rc.correctHigh[j] = r.correctHigh;
  rc.errorLow[j] = r.errorLow;
  rc.errorHigh[j] = r.errorHigh;
  rc.errorRate[j] = r.errorRate;
  lowCodes[j] = static_cast<std::int8_t>(r.lowCode);
  highCodes[j] = static_cast<std::int8_t>(r.highCode);
}

// Legislator step for legislator i: lays his votes out along the sorted cuts,
// coded by the side of each cut his vote belongs on, and lets kel1pt (polarity
// fixed) place him. Reads only shared inputs; writes only legislator i's slots
// and row i of errors.
void placeLegislator(int i, const VoteMatrix& votes, const float* positions,
                     const std::int8_t* lowCodes, const std::int8_t* highCodes,
                     const RollCallTables& rc, const float* sortedCuts,
                     const std::int32_t* sortedCutIds, LegislatorTables& leg,
                     ErrorMatrix& errors, LineWork& w) {
  const int nRc = votes.nRollCalls;
  for (int j = 0; j < nRc; ++j)
    w.classes[j] = rc.oneSided[j] ? kMissing : voteClass(votes.at(i, j));

  int n = 0;
  int majority = 0;
  for (int m = 0; m < nRc; ++m) {
    const std::int32_t j = sortedCutIds[m];
    const std::int8_t c = w.classes[j];
    if (c == kMissing) continue;
    if ((c == kNay && rc.yeaCount[j] < rc.nayCount[j]) ||
        (c == kYea && rc.yeaCount[j] >= rc.nayCount[j]))
      ++majority;
    // A vote predicted below the cut puts the legislator below it: the cut
    // lies above his point, which the fixed polarity calls a nay (6).
    std::int8_t code = kMissing;
    if (c == lowCodes[j])
      code = kNay;
    else if (c == highCodes[j])
      code = kYea;
    if (code == kMissing) continue;
    w.projections[n] = sortedCuts[m];
    w.codes[n] = code;
    w.ids[n] = j;
    ++n;
  }
  leg.majority[i] = majority;

  if (n == 0) {
    // No classified vote: nothing can move him, and kel1pt needs a vote to
    // rate its candidates. He keeps his position and counts nothing.
    leg.newPosition[i] = positions[i];
    leg.votes[i] = 0;
    leg.errors[i] = 0;
    return;
  }
  w.projections[n] = w.projections[n - 1] + kSentinelGap;
  w.codes[n] = kMissing;
  w.ids[n] = nRc;  // never written: mode 1 leaves the sentinel's flag alone
  ++n;

  const Kel1ptResult r =
      cutplanes::kel1pt(n, w.projections.data(), w.codes.data(), w.ids.data(), 1,
                        &errors.at(i, 0), static_cast<std::ptrdiff_t>(errors.ld), w.kernel);
  leg.newPosition[i] = r.cutPoint;
  leg.votes[i] = r.votes();
  leg.errors[i] = r.errors();
}

void reportRollCallStep(records::Streams& out, int nDims, int s, int nRc, int total,
                        int errorCount, const StepFit& f, float low, float high) {
  using records::Format;
  if (nDims >= 2) {
    static const Format fmt = Format::parse("(I4,I5,2I8,6F7.3)");
    out.write(records::kConsole | records::kLog23,
              fmt.write({s, nRc, total, errorCount, f.pc, f.mj, f.apre, low, high}));
    return;
  }
  static const Format logFmt = Format::parse("(I3,' ROLL CALLS ',I3,2I8,5F9.5)");
  static const Format consoleFmt = Format::parse("(I3,' ROLL CALLS ',I3,2I8,5F7.3)");
  const float wrong = 1.0f - f.pc;
  out.write(records::kLog21, logFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.apre}));
  out.write(records::kLog23,
            logFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.mj, f.apre}));
  out.write(records::kConsole,
            consoleFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.apre}));
}

void reportLegislatorStep(records::Streams& out, int nDims, int s, int nLeg, int total,
                          int errorCount, const StepFit& f, float a, float b, float r2) {
  using records::Format;
  if (nDims >= 2) {
    static const Format fmt = Format::parse("(I4,I5,2I8,6F7.3)");
    out.write(records::kConsole | records::kLog23,
              fmt.write({s, nLeg, total, errorCount, f.pc, f.mj, f.apre, a, b, r2}));
    return;
  }
  static const Format logFmt = Format::parse("(I3,' LEGISLATORS',I3,2I8,8F9.5)");
  static const Format consoleFmt = Format::parse("(I3,' LEGISLATORS',I3,2I8,6F7.3)");
  const float wrong = 1.0f - f.pc;
  const float r = std::sqrt(r2);
  out.write(records::kLog21,
            logFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.apre, r}));
  out.write(records::kLog23,
            logFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.mj, f.apre, a, b, r2}));
  out.write(records::kConsole,
            consoleFmt.write({s, nDims, errorCount, total, wrong, f.pc, f.apre, r}));
}

}  // namespace

float orvikNearerEnd(float cut, float low, float high) {
  return std::fabs(cut - low) < std::fabs(cut - high) ? low : high;
}

OrvikResult orvik(const VoteMatrix& votes, int nDims, const float* startPositions,
                  float* positions, float* rollCallCuts, std::int8_t* lowCodes,
                  std::int8_t* highCodes, ErrorMatrix& errors, records::Streams& out) {
  using records::Format;
  const int nLeg = votes.nLegislators;
  const int nRc = votes.nRollCalls;
  OrvikResult result;
  if (nLeg < 1) return result;
  if (errors.ld < nLeg + 1 || errors.nRollCalls < nRc)
    throw std::invalid_argument("orvik: the error matrix needs a spare row and every roll call");

  // One line's work storage per thread: the lines of a step are independent
  // (each writes only its own slots and its own column or row of errors).
  std::vector<LineWork> works;
  const int nThreads = std::max(1, omp_get_max_threads());
  works.reserve(static_cast<std::size_t>(nThreads));
  for (int t = 0; t < nThreads; ++t) works.emplace_back(std::max(nLeg, nRc) + 1, std::max(nLeg, nRc));
  RollCallTables rc(nRc);
  LegislatorTables leg(nLeg);
  std::vector<float> sortedPositions(nLeg);
  std::vector<std::int32_t> sortedIds(nLeg);
  std::vector<float> sortedCuts(nRc);
  std::vector<std::int32_t> sortedCutIds(nRc);
  std::array<float, kMaxSteps + 1> fit{};  // fit[s], s = 1 .. kMaxSteps

  // Start: the sorted list of the starting positions.
  for (int i = 0; i < nLeg; ++i) {
    positions[i] = startPositions[i];
    sortedPositions[i] = startPositions[i];
    sortedIds[i] = i;
  }
  cutplanes::rsort(sortedPositions.data(), nLeg, sortedIds.data());

  int s = 0;
  bool keepGoing = true;
  float r2 = 0.0f;  // the only value carried from cycle to cycle

  for (;;) {
    // ---- Roll-call step.
    ++s;
    const float low = sortedPositions[0];
    const float high = sortedPositions[nLeg - 1];

#pragma omp parallel for schedule(dynamic, 16) num_threads(nThreads)
    for (int j = 0; j < nRc; ++j)
      cutRollCall(j, votes, sortedPositions.data(), sortedIds.data(), rc, lowCodes, highCodes,
                  errors, works[static_cast<std::size_t>(omp_get_thread_num())]);

    int total = 0;
    int errorCount = 0;
    int majority = 0;
    int counted = 0;
    for (int j = 0; j < nRc; ++j) {
      ++counted;
      if (rc.oneSided[j]) continue;
      majority += std::max(rc.yeaCount[j], rc.nayCount[j]);
      total += rc.correctLow[j] + rc.correctHigh[j] + rc.errorLow[j] + rc.errorHigh[j];
      errorCount += rc.errorLow[j] + rc.errorHigh[j];
    }
    {
      const StepFit f = stepFit(total, errorCount, majority);
      result.correctShare = f.pc;
      result.voteTotal = total;
      result.majorityTotal = majority;
      reportRollCallStep(out, nDims, s, nRc, total, errorCount, f, low, high);
      // Every roll call must have passed through the step; anything else means
      // the bookkeeping of the step is broken and nothing after it can be trusted.
      if (counted != nRc) {
        static const Format fmt =
            Format::parse("(' WARNING--MISMATCH ON NUMBER OF VOTES READ',2I5)");
        out.write(records::kConsole, fmt.write({counted, nRc}));
        result.stopped = true;
        return result;
      }
      fit[s] = f.pc;
    }

    // Cutting-point guard: a cut that does worse than putting everyone on one
    // side goes to the nearer end of the configuration.
    for (int j = 0; j < nRc; ++j) {
      const int sum = rc.correctLow[j] + rc.correctHigh[j] + rc.errorLow[j] + rc.errorHigh[j];
      float rate = 0.0f;
      if (sum > 0)
        rate = static_cast<float>(rc.errorLow[j] + rc.errorHigh[j]) / static_cast<float>(sum);
      if (rc.oneSided[j]) {
        rate = 0.0f;
        rc.errorRate[j] = 0.0f;
      }
      const int cast = rc.yeaCount[j] + rc.nayCount[j];
      const float minorityShare =
          cast < 1 ? 0.0f
                   : static_cast<float>(std::min(rc.yeaCount[j], rc.nayCount[j])) /
                         static_cast<float>(cast);
      // The kernel's own rate and the one rebuilt from its counts must agree.
      if (std::fabs(rate - rc.errorRate[j]) > 0.001f) {
        static const Format fmt =
            Format::parse("(' WARNING--MISMATCH ON ERROR PERCENTAGES',I5,2F7.3)");
        out.write(records::kConsole, fmt.write({j + 1, rate, rc.errorRate[j]}));
        result.stopped = true;
        return result;
      }
      if (rate > minorityShare) rc.cut[j] = orvikNearerEnd(rc.cut[j], low, high);
      if (rc.oneSided[j]) rc.cut[j] = 0.0f;
    }

    // ---- Legislator step.
    ++s;
    for (int j = 0; j < nRc; ++j) {
      rollCallCuts[j] = rc.cut[j];
      sortedCuts[j] = rc.cut[j];
      sortedCutIds[j] = j;
    }
    cutplanes::rsort(sortedCuts.data(), nRc, sortedCutIds.data());

#pragma omp parallel for schedule(dynamic, 4) num_threads(nThreads)
    for (int i = 0; i < nLeg; ++i)
      placeLegislator(i, votes, positions, lowCodes, highCodes, rc, sortedCuts.data(),
                      sortedCutIds.data(), leg, errors,
                      works[static_cast<std::size_t>(omp_get_thread_num())]);

    total = 0;
    errorCount = 0;
    int legislatorMajority = 0;
    for (int i = 0; i < nLeg; ++i) {
      total += leg.votes[i];
      errorCount += leg.errors[i];
      legislatorMajority += leg.majority[i];
    }

    // Agreement of the new positions with the ones this cycle started from,
    // and the regression of the old on the new.
    float a = 0.0f;
    float b = 0.0f;
    {
      double sumOld = 0.0, sumNew = 0.0, sumOldSq = 0.0, sumNewSq = 0.0, sumProd = 0.0;
      for (int i = 0; i < nLeg; ++i) {
        const double o = positions[i];
        const double v = leg.newPosition[i];
        sumOld += o;
        sumNew += v;
        sumOldSq += o * o;
        sumNewSq += v * v;
        sumProd += o * v;
      }
      const double n = nLeg;
      const float cov = static_cast<float>(n * sumProd - sumOld * sumNew);
      const float vOld = static_cast<float>(n * sumOldSq - sumOld * sumOld);
      const float vNew = static_cast<float>(n * sumNewSq - sumNew * sumNew);
      if (vOld * vNew > 0.0f) r2 = cov * cov / (vOld * vNew);
      // With no spread in the new positions the slope is undefined; the best
      // fit is then the flat line through the mean of the old ones.
      if (vNew != 0.0f) b = cov / vNew;
      a = static_cast<float>((sumOld - static_cast<double>(b) * sumNew) / n);
    }

    for (int i = 0; i < nLeg; ++i) {
      positions[i] = leg.newPosition[i];
      sortedPositions[i] = leg.newPosition[i];
      sortedIds[i] = i;
    }
    {
      const StepFit f = stepFit(total, errorCount, legislatorMajority);
      result.correctShare = f.pc;
      reportLegislatorStep(out, nDims, s, nLeg, total, errorCount, f, a, b, r2);
      fit[s] = f.pc;
    }

    // ---- Rescale to -1 .. +1. When the extreme positions coincide (or are
    // too close for a midpoint between them) there is no span to stretch and
    // the positions stay as they are.
    cutplanes::rsort(sortedPositions.data(), nLeg, sortedIds.data());
    {
      const float first = sortedPositions[0];
      const float last = sortedPositions[nLeg - 1];
      const float mid = (last + first) * 0.5f;
      const float halfSpan = last - mid;
      if (halfSpan != 0.0f) {
        const float scale = 1.0f / halfSpan;
        for (int i = 0; i < nLeg; ++i) {
          positions[i] = (positions[i] - mid) * scale;
          sortedPositions[i] = (sortedPositions[i] - mid) * scale;
        }
      }
    }

    // ---- Stopping rule: cycles 1 to 3 always run; the first later cycle
    // whose fit gains at most 0.0001 on the previous one earns one more.
    if (s <= 5) continue;
    if (!keepGoing) break;
    if (fit[s] - fit[s - 2] <= 0.0001f) keepGoing = false;
    if (s > 14) break;
  }
  return result;
}

}  // namespace velk::start
