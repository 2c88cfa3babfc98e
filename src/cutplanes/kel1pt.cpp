// kel1pt: the best cutting point and polarity for one sorted line.
#include "cutplanes/kel1pt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {

namespace {

constexpr int kMaxTies = 101;
constexpr float kTieTolerance = 1.0e-5f;

// The chosen candidate of one polarity pass.
struct PassChoice {
  float cut = 0.0f;
  float rate = 0.0f;
  int correctLow = 0;
  int errorLow = 0;
  int correctHigh = 0;
  int errorHigh = 0;
};

// Error rate of a candidate. A line without yea or nay votes has no defined
// rate; every candidate then gets 0, so they all tie and the cut nearest zero
// is taken.
inline float errorRate(int errors, int votes) {
  return votes > 0 ? static_cast<float>(errors) / static_cast<float>(votes) : 0.0f;
}

// Cut point of candidate m (0-based): below the first point for m = 0, else
// the midpoint of points m-1 and m, both held in single precision.
inline float candidateCut(const float* projections, int m) {
  return m == 0 ? projections[0] - 0.001f : (projections[m - 1] + projections[m]) * 0.5f;
}

// One pass done as written: the full candidate table, rsort of the rates, the
// tie list of at most 101 in rsort's order, rsort of their absolute cuts.
PassChoice literalPass(int nPoints, const float* projections, const std::int8_t* voteCodes,
                       int lowCode, int highCode, Kel1ptWork& work) {
  if (work.capacity() < nPoints) work.reserve(nPoints);
  float* rate = work.rate.data();
  float* cut = work.cut.data();
  std::int32_t* counts = work.counts.data();
  std::int32_t* order = work.order.data();

  int correctLow = 0, errorLow = 0, correctHigh = 0, errorHigh = 0;
  for (int m = 0; m < nPoints; ++m) {
    if (voteCodes[m] == highCode)
      ++correctHigh;
    else if (voteCodes[m] == lowCode)
      ++errorHigh;
  }
  const int votes = correctHigh + errorHigh;
  for (int m = 0; m < nPoints; ++m) {
    if (m > 0) {
      const int code = voteCodes[m - 1];
      if (code == lowCode) {
        ++correctLow;
        --errorHigh;
      } else if (code == highCode) {
        ++errorLow;
        --correctHigh;
      }
    }
    cut[m] = candidateCut(projections, m);
    rate[m] = errorRate(errorLow + errorHigh, votes);
    counts[4 * m + 0] = correctLow;
    counts[4 * m + 1] = errorLow;
    counts[4 * m + 2] = correctHigh;
    counts[4 * m + 3] = errorHigh;
    order[m] = m;
  }

  rsort(rate, nPoints, order);

  // The tie list is the leading run of the sorted rates within the tolerance
  // of the first, cut off at 101 entries: tie position t is sorted entry t.
  const float minRate = rate[0];
  float* tieKey = work.tieKey.data();
  std::int32_t* tieOrder = work.tieOrder.data();
  int nTies = 1;
  tieKey[0] = std::fabs(cut[order[0]]);
  tieOrder[0] = 0;
  for (int t = 1; t < nPoints && nTies < kMaxTies; ++t) {
    if (!(std::fabs(rate[t] - minRate) <= kTieTolerance)) break;
    tieKey[nTies] = std::fabs(cut[order[t]]);
    tieOrder[nTies] = nTies;
    ++nTies;
  }
  if (nTies > 1) rsort(tieKey, nTies, tieOrder);

  const int sortedPos = tieOrder[0];
  const int chosen = order[sortedPos];
  PassChoice choice;
  choice.cut = cut[chosen];
  choice.rate = rate[sortedPos];
  choice.correctLow = counts[4 * chosen + 0];
  choice.errorLow = counts[4 * chosen + 1];
  choice.correctHigh = counts[4 * chosen + 2];
  choice.errorHigh = counts[4 * chosen + 3];
  return choice;
}

// What the fast scan knows of one pass's tied candidates.
struct TieScan {
  int threshold = 0;  // candidates with at most this many errors tie
  int members = 0;    // size of the tied set
  bool have = false;
  bool ambiguous = false;  // the nearest-zero |cut| is held by differing candidates
  float bestAbs = 0.0f;
  float bestCut = 0.0f;
  int yeaLow = 0;  // yeas and nays below the best candidate
  int nayLow = 0;

  void offer(float cut, int yeas, int nays) {
    ++members;
    const float a = std::fabs(cut);
    if (!have || a < bestAbs) {
      have = true;
      ambiguous = !(a == a);  // a NaN cut cannot be ordered like rsort orders it
      bestAbs = a;
      bestCut = cut;
      yeaLow = yeas;
      nayLow = nays;
    } else if (a == bestAbs) {
      // Equal |cut|: rsort's order of the tie list decides which one comes
      // first; that is harmless only when they are the same candidate in
      // everything that is returned.
      if (std::bit_cast<std::uint32_t>(cut) != std::bit_cast<std::uint32_t>(bestCut) ||
          yeas != yeaLow || nays != nayLow)
        ambiguous = true;
    } else if (!(a > bestAbs)) {
      ambiguous = true;  // NaN
    }
  }
  // The literal choice cannot depend on rsort's order of the rates.
  bool decided() const { return have && !ambiguous && members <= kMaxTies; }
};

// Largest error count whose rate is within the tolerance of the rate of
// minErrors. Rates grow with the count, so the tied candidates are exactly
// those with at most this many errors.
int tieThreshold(int minErrors, int votes) {
  const float minRate = errorRate(minErrors, votes);
  int e = minErrors;
  while (e < votes && std::fabs(errorRate(e + 1, votes) - minRate) <= kTieTolerance) ++e;
  return e;
}

// Writes the flags of the line against cut c with polarity (lowCode,
// highCode).
void writeFlags(int nPoints, const float* projections, const std::int8_t* voteCodes,
                const std::int32_t* pointIds, int mode, std::uint8_t* flags,
                std::ptrdiff_t flagStride, float c, int lowCode, int highCode) {
  // In mode 1 the last point is the caller's sentinel, whose flag cell lies
  // outside the matrix.
  const int last = mode == 1 ? nPoints - 1 : nPoints;
  for (int m = 0; m < last; ++m) {
    const int code = voteCodes[m];
    std::uint8_t flag = 0;
    if (projections[m] < c) {
      if (code == highCode) flag = 1;
    } else if (projections[m] > c) {
      if (code == lowCode) flag = 1;
    }
    flags[static_cast<std::ptrdiff_t>(pointIds[m]) * flagStride] = flag;
  }
}

Kel1ptResult assemble(const PassChoice& c, int lowCode, int highCode) {
  Kel1ptResult r;
  r.cutPoint = c.cut;
  r.errorRate = c.rate;
  r.correctLow = c.correctLow;
  r.errorLow = c.errorLow;
  r.correctHigh = c.correctHigh;
  r.errorHigh = c.errorHigh;
  r.lowCode = lowCode;
  r.highCode = highCode;
  return r;
}

}  // namespace

void Kel1ptWork::reserve(int maxPoints) {
  if (maxPoints <= capacity_) return;
  const auto n = static_cast<std::size_t>(maxPoints);
  rate.resize(n);
  cut.resize(n);
  counts.resize(4 * n);
  order.resize(n);
  tieKey.resize(kMaxTies);
  tieOrder.resize(kMaxTies);
  capacity_ = maxPoints;
}

// kel1ptLiteral
//
//   nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, work:
//   as for kel1pt.
//
// Every pass builds the whole candidate table and sorts it with rsort: the
// reference that kel1pt's fast path is held to.
Kel1ptResult kel1ptLiteral(int nPoints, const float* projections, const std::int8_t* voteCodes,
                           const std::int32_t* pointIds, int mode, std::uint8_t* flags,
                           std::ptrdiff_t flagStride, Kel1ptWork& work) {
  work.rsortDecided = true;
  if (nPoints <= 0) return Kel1ptResult{};  // no candidate at all
  const PassChoice first = literalPass(nPoints, projections, voteCodes, 1, 6, work);
  Kel1ptResult result = assemble(first, 1, 6);
  if (mode == 0) {
    const PassChoice second = literalPass(nPoints, projections, voteCodes, 6, 1, work);
    // Equal rates keep yea below the cut.
    if (!(first.rate <= second.rate)) result = assemble(second, 6, 1);
  }
  if (flags != nullptr)
    writeFlags(nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, result.cutPoint,
               result.lowCode, result.highCode);
  return result;
}

// kel1pt
//
//   nPoints      in   points on the line, >= 1
//   projections  in   nPoints projections, ascending
//   voteCodes    in   nPoints codes: 1 yea, 6 nay, 9 missing
//   pointIds     in   nPoints item numbers, the rows (mode 0) or columns
//                     (mode 1) of the flags
//   mode         in   0: both polarities; 1: polarity (1, 6) only
//   flags        out  when not null, flag of point m at
//                     flags[pointIds[m] * flagStride]
//   flagStride   in   distance between flags of consecutive item numbers
//   work         in   work storage for the fallback, capacity >= nPoints
//
// The result is kel1ptLiteral's in every case. Two linear scans find the
// tied candidates of each polarity: with at most 101 of them all enter the
// literal tie list whatever order rsort gives the rates, and when the
// smallest |cut| among them belongs to candidates that agree in cut and
// counts, rsort's order among them cannot change what is returned, so the
// choice is made directly. Otherwise that pass is done literally.
Kel1ptResult kel1pt(int nPoints, const float* projections, const std::int8_t* voteCodes,
                    const std::int32_t* pointIds, int mode, std::uint8_t* flags,
                    std::ptrdiff_t flagStride, Kel1ptWork& work) {
  // Candidate m has yeaLow yeas and nayLow nays below it. With Y yeas and N
  // nays on the line, polarity (1, 6) misclassifies nayLow + Y - yeaLow of
  // them and polarity (6, 1) the rest.
  if (nPoints <= 0) {  // no candidate at all
    work.rsortDecided = false;
    return Kel1ptResult{};
  }
  // One scan for the totals and the extremes of nayLow - yeaLow.
  int yeas = 0, nays = 0;
  int minWalk = 0, maxWalk = 0;
  for (int m = 1; m < nPoints; ++m) {
    const int code = voteCodes[m - 1];
    if (code == 1)
      ++yeas;
    else if (code == 6)
      ++nays;
    const int walk = nays - yeas;
    minWalk = std::min(minWalk, walk);
    maxWalk = std::max(maxWalk, walk);
  }
  if (voteCodes[nPoints - 1] == 1)
    ++yeas;
  else if (voteCodes[nPoints - 1] == 6)
    ++nays;
  const int votes = yeas + nays;
  const int minFirst = yeas + minWalk;
  const int maxFirst = yeas + maxWalk;

  TieScan first, second;
  first.threshold = tieThreshold(minFirst, votes);
  const bool both = mode == 0;
  if (both) second.threshold = tieThreshold(votes - maxFirst, votes);
  {
    int yeaLow = 0, nayLow = 0;
    for (int m = 0; m < nPoints; ++m) {
      if (m > 0) {
        const int code = voteCodes[m - 1];
        if (code == 1)
          ++yeaLow;
        else if (code == 6)
          ++nayLow;
      }
      const int e = nayLow + yeas - yeaLow;
      const bool inFirst = e <= first.threshold;
      const bool inSecond = both && votes - e <= second.threshold;
      if (inFirst || inSecond) {
        const float c = candidateCut(projections, m);
        if (inFirst) first.offer(c, yeaLow, nayLow);
        if (inSecond) second.offer(c, yeaLow, nayLow);
      }
    }
  }

  auto decide = [&](const TieScan& scan, int lowCode, int highCode, bool& literal) {
    literal = !scan.decided();
    if (literal) return literalPass(nPoints, projections, voteCodes, lowCode, highCode, work);
    PassChoice c;
    c.cut = scan.bestCut;
    if (lowCode == 1) {
      c.correctLow = scan.yeaLow;
      c.errorLow = scan.nayLow;
      c.correctHigh = nays - scan.nayLow;
      c.errorHigh = yeas - scan.yeaLow;
    } else {
      c.correctLow = scan.nayLow;
      c.errorLow = scan.yeaLow;
      c.correctHigh = yeas - scan.yeaLow;
      c.errorHigh = nays - scan.nayLow;
    }
    c.rate = errorRate(c.errorLow + c.errorHigh, votes);
    return c;
  };

  bool firstLiteral = false, secondLiteral = false;
  const PassChoice firstChoice = decide(first, 1, 6, firstLiteral);
  Kel1ptResult result = assemble(firstChoice, 1, 6);
  work.rsortDecided = firstLiteral;
  if (both) {
    const PassChoice secondChoice = decide(second, 6, 1, secondLiteral);
    if (!(firstChoice.rate <= secondChoice.rate)) {
      result = assemble(secondChoice, 6, 1);
      work.rsortDecided = secondLiteral;
    }
  }
  if (flags != nullptr)
    writeFlags(nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, result.cutPoint,
               result.lowCode, result.highCode);
  return result;
}

}  // namespace velk::cutplanes
