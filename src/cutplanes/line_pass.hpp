// The passes that kel1pt and kel0pt share: the best cutting point of one
// polarity on a sorted line, done literally (the full candidate table sorted
// with rsort) or, when two linear scans show that rsort's order cannot
// matter, directly. The two kernels differ only in the type of their codes,
// the polarities they try and the tolerance within which rates tie.
//
// Internal to the cutting-point kernels; callers use kel1pt.hpp and
// kel0pt.hpp.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cutplanes/candidate_table.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/fit_shares.hpp"
#include "votes/vote_codes.hpp"

namespace velk::cutplanes::line {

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
// rate; every candidate then gets 0, so they all tie and the cut nearest
// zero is taken.
inline float errorRate(int errors, int votes) { return numeric::share(errors, votes); }

// Cut of candidate m (0-based): below the first entry for m = 0, else the
// midpoint of entries m-1 and m, both held in single precision.
inline float candidateCut(const float* keys, int m) {
  return m == 0 ? keys[0] - 0.001f : (keys[m - 1] + keys[m]) * 0.5f;
}

// literalPass: one pass done as written. The full candidate table, rsort of
// the rates, the tie list of at most kMaxTies in rsort's order (the leading
// run of the sorted rates within tolerance of the first), rsort of their
// absolute cuts; the first of those wins.
//
//   nPoints    in      entries on the line, >= 1
//   keys       in      nPoints positions, ascending
//   codes      in      nPoints codes; lowCode is correct below the cut,
//                      highCode above it, any other code neither
//   tolerance  in      rates within this of the smallest tie
//   table      in/out  grown to nPoints when smaller
template <class Code>
PassChoice literalPass(int nPoints, const float* keys, const Code* codes, int lowCode, int highCode, float tolerance,
                       CandidateTable& table) {
  if (table.capacity() < nPoints) table.reserve(nPoints);
  float* rate = table.rate.data();
  float* cut = table.cut.data();
  std::int32_t* counts = table.counts.data();
  std::int32_t* order = table.order.data();

  int correctLow = 0, errorLow = 0, correctHigh = 0, errorHigh = 0;
  for (int m = 0; m < nPoints; ++m) {
    if (codes[m] == highCode)
      ++correctHigh;
    else if (codes[m] == lowCode)
      ++errorHigh;
  }
  const int votes = correctHigh + errorHigh;
  for (int m = 0; m < nPoints; ++m) {
    if (m > 0) {
      const int code = codes[m - 1];
      if (code == lowCode) {
        ++correctLow;
        --errorHigh;
      } else if (code == highCode) {
        ++errorLow;
        --correctHigh;
      }
    }
    cut[m] = candidateCut(keys, m);
    rate[m] = errorRate(errorLow + errorHigh, votes);
    counts[4 * m + 0] = correctLow;
    counts[4 * m + 1] = errorLow;
    counts[4 * m + 2] = correctHigh;
    counts[4 * m + 3] = errorHigh;
    order[m] = m;
  }

  // Only the leading kMaxTies entries can enter the tie list.
  rsortPrefix(rate, nPoints, order, kMaxTies);

  // Tie position t is sorted entry t.
  const float minRate = rate[0];
  float* tieKey = table.tieKey.data();
  std::int32_t* tieOrder = table.tieOrder.data();
  int nTies = 1;
  tieKey[0] = std::fabs(cut[order[0]]);
  tieOrder[0] = 0;
  for (int t = 1; t < nPoints && nTies < kMaxTies; ++t) {
    if (!(std::fabs(rate[t] - minRate) <= tolerance)) break;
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
      if (std::bit_cast<std::uint32_t>(cut) != std::bit_cast<std::uint32_t>(bestCut) || yeas != yeaLow ||
          nays != nayLow)
        ambiguous = true;
    } else if (!(a > bestAbs)) {
      ambiguous = true;  // NaN
    }
  }
  // The literal choice cannot depend on rsort's order of the rates: with at
  // most kMaxTies tied candidates all of them enter the tie list whatever
  // that order, and the smallest |cut| among them is one candidate.
  bool decided() const { return have && !ambiguous && members <= kMaxTies; }
};

// Largest error count whose rate is within tolerance of the rate of
// minErrors. Rates grow with the count, so the tied candidates are exactly
// those with at most this many errors.
inline int tieThreshold(int minErrors, int votes, float tolerance) {
  const float minRate = errorRate(minErrors, votes);
  int e = minErrors;
  while (e < votes && std::fabs(errorRate(e + 1, votes) - minRate) <= tolerance) ++e;
  return e;
}

// One scan of a line: its yeas and nays (the codes kYea and kNay) and the
// tied candidates of polarity (kYea, kNay), and with kBoth of (kNay, kYea)
// too.
struct LineScan {
  int yeas = 0, nays = 0;
  TieScan first;   // yea below the cut
  TieScan second;  // nay below the cut (kBoth only)
};

// Candidate m has yeaLow yeas and nayLow nays below it. With Y yeas and N
// nays on the line, polarity (kYea, kNay) misclassifies nayLow + Y - yeaLow
// of them and polarity (kNay, kYea) the rest.
template <bool kBoth, class Code>
LineScan scanLine(int nPoints, const float* keys, const Code* codes, float tolerance) {
  constexpr int kYea = votes::kYea, kNay = votes::kNay;
  LineScan line;
  // The totals and the extremes of nayLow - yeaLow.
  int yeas = 0, nays = 0;
  int minWalk = 0, maxWalk = 0;
  for (int m = 1; m < nPoints; ++m) {
    const int code = codes[m - 1];
    if (code == kYea)
      ++yeas;
    else if (code == kNay)
      ++nays;
    const int walk = nays - yeas;
    minWalk = std::min(minWalk, walk);
    if constexpr (kBoth) maxWalk = std::max(maxWalk, walk);
  }
  if (codes[nPoints - 1] == kYea)
    ++yeas;
  else if (codes[nPoints - 1] == kNay)
    ++nays;
  const int votes = yeas + nays;
  line.yeas = yeas;
  line.nays = nays;
  line.first.threshold = tieThreshold(yeas + minWalk, votes, tolerance);
  if constexpr (kBoth) line.second.threshold = tieThreshold(votes - (yeas + maxWalk), votes, tolerance);

  int yeaLow = 0, nayLow = 0;
  for (int m = 0; m < nPoints; ++m) {
    if (m > 0) {
      const int code = codes[m - 1];
      if (code == kYea)
        ++yeaLow;
      else if (code == kNay)
        ++nayLow;
    }
    const int e = nayLow + yeas - yeaLow;
    const bool inFirst = e <= line.first.threshold;
    const bool inSecond = kBoth && votes - e <= line.second.threshold;
    if (inFirst || inSecond) {
      const float c = candidateCut(keys, m);
      if (inFirst) line.first.offer(c, yeaLow, nayLow);
      if (inSecond) line.second.offer(c, yeaLow, nayLow);
    }
  }
  return line;
}

// The choice of a pass whose scan decided it, on a line of yeas and nays;
// lowCode says the polarity (kYea: yea below the cut).
inline PassChoice decidedChoice(const TieScan& scan, int yeas, int nays, int lowCode) {
  PassChoice c;
  c.cut = scan.bestCut;
  if (lowCode == votes::kYea) {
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
  c.rate = errorRate(c.errorLow + c.errorHigh, yeas + nays);
  return c;
}

// choosePass: the pass of polarity (lowCode, highCode) that scan belongs to,
// made directly when the scan decided it and literally otherwise (literal
// says which). Arguments after literal as for literalPass.
template <class Code>
PassChoice choosePass(const LineScan& line, const TieScan& scan, int lowCode, int highCode, bool& literal, int nPoints,
                      const float* keys, const Code* codes, float tolerance, CandidateTable& table) {
  literal = !scan.decided();
  if (literal) return literalPass(nPoints, keys, codes, lowCode, highCode, tolerance, table);
  return decidedChoice(scan, line.yeas, line.nays, lowCode);
}

}  // namespace velk::cutplanes::line
