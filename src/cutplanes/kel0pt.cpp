// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
//
// It is kel1pt's pass of polarity (1, 6) over integer codes, with a finer
// tolerance on tied rates: a line holds up to twice as many entries.
#include "cutplanes/kel0pt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cutplanes/line_pass.hpp"
#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {

namespace {

constexpr float kTieTolerance = 1.0e-6f;

Kel0ptResult resultOf(const line::PassChoice& c) {
  Kel0ptResult r;
  r.cutPoint = c.cut;
  r.correctLow = c.correctLow;
  r.errorLow = c.errorLow;
  r.correctHigh = c.correctHigh;
  r.errorHigh = c.errorHigh;
  return r;
}

}  // namespace

// kel0ptLiteral
//
//   nPoints, keys, codes, work: as for kel0pt.
//
// The candidate table sorted with rsort, the tie list of at most 101 in
// rsort's order, the nearest-zero position among them by a second rsort.
Kel0ptResult kel0ptLiteral(int nPoints, const float* keys, const std::int32_t* codes, Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};  // no candidate at all
  return resultOf(line::literalPass(nPoints, keys, codes, 1, 6, kTieTolerance, work));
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
  const line::LineScan scan = line::scanLine<false>(nPoints, keys, codes, kTieTolerance);
  bool literal = false;
  return resultOf(line::choosePass(scan, scan.first, 1, 6, literal, nPoints, keys, codes, kTieTolerance, work));
}

// sortAndKel0pt
//
//   nPoints, keys, codes, sort, work: see kel0pt.hpp.
//
// The radix order is checked for ties that rsort could arrange otherwise in a
// way that matters: equal keys with different codes, or zeros of both signs
// (their midpoints keep or lose the sign). Inside such a tie starting at
// sorted position s, any arrangement puts a prefix P of the tie below a
// candidate, whose errors are those of candidate s plus the 6s of P minus the
// 1s of P: never fewer than errors(s) minus the tie's 1s. When that bound is
// above the tie threshold of the radix order for every such tie, no candidate
// inside one can be tied, so the tied candidates, and with them the threshold
// and the fast choice, are the same for every arrangement.
Kel0ptResult sortAndKel0pt(int nPoints, float* keys, std::int32_t* codes, RsortWork& sort, Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};
  if (nPoints < kRadixFrom || !radixOrder(keys, nPoints, codes, sort)) {
    rsort(keys, nPoints, codes);
    return kel0pt(nPoints, keys, codes, work);
  }
  bool sensitive = false;
  for (int m = 1; m < nPoints && !sensitive; ++m) {
    const float a = sort.sortedKey(m - 1), b = sort.sortedKey(m);
    sensitive = a == b && (std::signbit(a) != std::signbit(b) || sort.sortedCarried(m - 1) != sort.sortedCarried(m));
  }
  if (!sensitive) {
    sort.copySorted(nPoints, keys, codes);
    return kel0pt(nPoints, keys, codes, work);
  }

  if (static_cast<int>(work.lineKeys.size()) < nPoints) {
    work.lineKeys.resize(static_cast<std::size_t>(nPoints));
    work.lineCodes.resize(static_cast<std::size_t>(nPoints));
  }
  float* k = work.lineKeys.data();
  std::int32_t* c = work.lineCodes.data();
  sort.copySorted(nPoints, k, c);
  const line::LineScan scan = line::scanLine<false>(nPoints, k, c, kTieTolerance);
  bool safe = scan.first.decided();
  // errors(m) = 6s below m + 1s at or above m.
  int errors = scan.yeas;
  for (int m = 0; m < nPoints && safe;) {
    int end = m + 1;
    bool mixed = false;
    int ones = c[m] == 1 ? 1 : 0;
    while (end < nPoints && k[end] == k[m]) {
      mixed = mixed || c[end] != c[m] || std::signbit(k[end]) != std::signbit(k[m]);
      ones += c[end] == 1 ? 1 : 0;
      ++end;
    }
    if (mixed && errors - ones <= scan.first.threshold) safe = false;
    for (; m < end; ++m) errors += c[m] == 6 ? 1 : (c[m] == 1 ? -1 : 0);
  }
  if (!safe) {
    rsort(keys, nPoints, codes);
    return kel0pt(nPoints, keys, codes, work);
  }
  std::copy(k, k + nPoints, keys);
  std::copy(c, c + nPoints, codes);
  bool literal = false;
  return resultOf(line::choosePass(scan, scan.first, 1, 6, literal, nPoints, keys, codes, kTieTolerance, work));
}

}  // namespace velk::cutplanes
