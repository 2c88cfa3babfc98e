// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
#include "cutplanes/kel0pt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {

namespace {

constexpr int kMaxTies = 101;
// Finer than kel1pt's: a line holds up to twice as many entries.
constexpr float kTieTolerance = 1.0e-6f;

inline float errorShare(int errors, int entries) {
  return entries > 0 ? static_cast<float>(errors) / static_cast<float>(entries) : 0.0f;
}

inline float candidatePosition(const float* keys, int m) {
  return m == 0 ? keys[0] - 0.001f : (keys[m - 1] + keys[m]) * 0.5f;
}

}  // namespace

void Kel0ptWork::reserve(int maxPoints) {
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

// kel0ptLiteral
//
//   nPoints, keys, codes, work: as for kel0pt.
//
// The candidate table sorted with rsort, the tie list of at most 101 in
// rsort's order, the nearest-zero position among them by a second rsort.
Kel0ptResult kel0ptLiteral(int nPoints, const float* keys, const std::int32_t* codes,
                           Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};  // no candidate at all
  if (work.capacity() < nPoints) work.reserve(nPoints);
  float* rate = work.rate.data();
  float* cut = work.cut.data();
  std::int32_t* counts = work.counts.data();
  std::int32_t* order = work.order.data();

  int correctLow = 0, errorLow = 0, correctHigh = 0, errorHigh = 0;
  for (int m = 0; m < nPoints; ++m) {
    if (codes[m] == 6)
      ++correctHigh;
    else if (codes[m] == 1)
      ++errorHigh;
  }
  const int entries = correctHigh + errorHigh;
  for (int m = 0; m < nPoints; ++m) {
    if (m > 0) {
      const int code = codes[m - 1];
      if (code == 1) {
        ++correctLow;
        --errorHigh;
      } else if (code == 6) {
        ++errorLow;
        --correctHigh;
      }
    }
    cut[m] = candidatePosition(keys, m);
    rate[m] = errorShare(errorLow + errorHigh, entries);
    counts[4 * m + 0] = correctLow;
    counts[4 * m + 1] = errorLow;
    counts[4 * m + 2] = correctHigh;
    counts[4 * m + 3] = errorHigh;
    order[m] = m;
  }

  rsort(rate, nPoints, order);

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

  const int chosen = order[tieOrder[0]];
  Kel0ptResult r;
  r.cutPoint = cut[chosen];
  r.correctLow = counts[4 * chosen + 0];
  r.errorLow = counts[4 * chosen + 1];
  r.correctHigh = counts[4 * chosen + 2];
  r.errorHigh = counts[4 * chosen + 3];
  return r;
}

// kel0pt
//
//   nPoints  in  entries on the line, >= 1
//   keys     in  nPoints positions, ascending
//   codes    in  nPoints codes: 1 is correct below the chosen position, 6
//                above it, anything else neither
//   work     in  work storage for the fallback, capacity >= nPoints
//
// Returns kel0ptLiteral's result in every case: two linear scans find the
// tied candidates, and when there are at most 101 of them and the smallest
// |position| among them belongs to candidates that agree in position and
// counts, rsort's order cannot matter and the choice is made directly;
// otherwise the line is done literally.
Kel0ptResult kel0pt(int nPoints, const float* keys, const std::int32_t* codes, Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};  // no candidate at all
  // Errors of candidate m: codes 6 below plus codes 1 above, that is
  // ones + (sixes below - ones below). One scan gives the totals and the
  // smallest value of the bracket.
  int ones = 0, sixes = 0;
  int minWalk = 0;
  for (int m = 1; m < nPoints; ++m) {
    const int code = codes[m - 1];
    if (code == 1)
      ++ones;
    else if (code == 6)
      ++sixes;
    minWalk = std::min(minWalk, sixes - ones);
  }
  if (codes[nPoints - 1] == 1)
    ++ones;
  else if (codes[nPoints - 1] == 6)
    ++sixes;
  const int entries = ones + sixes;
  const int minErrors = ones + minWalk;
  const float minRate = errorShare(minErrors, entries);
  int threshold = minErrors;
  while (threshold < entries &&
         std::fabs(errorShare(threshold + 1, entries) - minRate) <= kTieTolerance)
    ++threshold;

  int members = 0;
  bool have = false, ambiguous = false;
  float bestAbs = 0.0f, bestCut = 0.0f;
  int bestOnes = 0, bestSixes = 0;
  {
    int onesLow = 0, sixesLow = 0;
    for (int m = 0; m < nPoints; ++m) {
      if (m > 0) {
        const int code = codes[m - 1];
        if (code == 1)
          ++onesLow;
        else if (code == 6)
          ++sixesLow;
      }
      if (sixesLow + ones - onesLow > threshold) continue;
      ++members;
      const float c = candidatePosition(keys, m);
      const float a = std::fabs(c);
      if (!have || a < bestAbs) {
        have = true;
        ambiguous = !(a == a);
        bestAbs = a;
        bestCut = c;
        bestOnes = onesLow;
        bestSixes = sixesLow;
      } else if (a == bestAbs) {
        if (std::bit_cast<std::uint32_t>(c) != std::bit_cast<std::uint32_t>(bestCut) ||
            onesLow != bestOnes || sixesLow != bestSixes)
          ambiguous = true;
      } else if (!(a > bestAbs)) {
        ambiguous = true;
      }
    }
  }
  if (!have || ambiguous || members > kMaxTies) return kel0ptLiteral(nPoints, keys, codes, work);

  Kel0ptResult r;
  r.cutPoint = bestCut;
  r.correctLow = bestOnes;
  r.errorLow = bestSixes;
  r.correctHigh = sixes - bestSixes;
  r.errorHigh = ones - bestOnes;
  return r;
}

}  // namespace velk::cutplanes
