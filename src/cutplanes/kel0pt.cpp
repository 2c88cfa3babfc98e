// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
//
// It is kel1pt's pass of polarity (1, 6) over integer codes, with a finer
// tolerance on tied rates: a line holds up to twice as many entries.
#include "cutplanes/kel0pt.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "cutplanes/line_pass.hpp"
#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {

namespace {

constexpr float kTieTolerance = 1.0e-6f;

// kel0ptUnsorted works from lines of this many entries; a bucket holds
// about kPerBucket of them, and at most a quarter of the line may need
// sorting. Each bucket's counts are packed in one word, three fields of
// kField bits: entries, code-1 entries, code-6 entries.
constexpr int kSelectFrom = 1024;
constexpr int kPerBucket = 8;
constexpr int kMinBuckets = 64;
constexpr int kMaxBuckets = 4096;
constexpr int kField = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kField) - 1;

inline float keyOfOrderedBits(std::uint32_t u) {
  return std::bit_cast<float>((u & 0x80000000u) ? (u & 0x7fffffffu) : ~u);
}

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

// kel0ptUnsorted
//
//   nPoints, keys, codes, sort, work: see kel0pt.hpp.
//
// Bucket b holds the keys k with (k - lo) * scale truncated to b (the last
// bucket also those just past it): a function that never decreases with k, so
// the buckets are consecutive stretches of the sorted line and equal keys
// share one. With the counts of the buckets below, the errors of the first
// position of each bucket are exact, and no position inside bucket b has
// fewer than the errors of its first position minus the bucket's code-1
// entries. The fewest errors are at most the least first-position errors, so
// every position that can tie lies in a bucket whose bound reaches that
// least count's tie threshold. Those buckets are sorted by bit pattern (the
// bucket before each too, for the key below its first position) and scanned
// as sortAndKel0pt's scan would see them. A tie of equal keys with differing
// codes inside them is settled as sortAndKel0pt settles it: harmless when its
// positions cannot reach the threshold, else the whole line goes there; a tie
// in any other bucket never reaches it.
Kel0ptResult kel0ptUnsorted(int nPoints, float* keys, std::int32_t* codes, RsortWork& sort, Kel0ptWork& work) {
  if (nPoints < kSelectFrom || static_cast<std::uint64_t>(nPoints) > kFieldMask)
    return sortAndKel0pt(nPoints, keys, codes, sort, work);
  float lo = keys[0], hi = keys[0];
  bool nan = false;
  for (int m = 0; m < nPoints; ++m) {
    const float k = keys[m];
    lo = k < lo ? k : lo;
    hi = k > hi ? k : hi;
    nan = nan || k != k;
  }
  const int nBuckets = std::clamp(nPoints / kPerBucket, kMinBuckets, kMaxBuckets);
  const float width = hi - lo;
  const float scale = static_cast<float>(nBuckets) / width;
  if (nan || !(width > 0.0f) || !std::isfinite(width) || !std::isfinite(scale))
    return sortAndKel0pt(nPoints, keys, codes, sort, work);

  if (work.bucketOf.size() < static_cast<std::size_t>(nPoints)) work.bucketOf.resize(static_cast<std::size_t>(nPoints));
  work.bucketCounts.assign(static_cast<std::size_t>(nBuckets), 0);
  work.bucketMarks.assign(static_cast<std::size_t>(nBuckets), 0);
  std::uint16_t* bucketOf = work.bucketOf.data();
  std::uint64_t* counts = work.bucketCounts.data();
  std::uint8_t* marks = work.bucketMarks.data();
  for (int m = 0; m < nPoints; ++m) {
    const int b = static_cast<int>((keys[m] - lo) * scale);
    bucketOf[m] = static_cast<std::uint16_t>(b < nBuckets - 1 ? b : nBuckets - 1);
  }
  for (int m = 0; m < nPoints; ++m)
    counts[bucketOf[m]] +=
        1 | (std::uint64_t{codes[m] == 1} << kField) | (std::uint64_t{codes[m] == 6} << (2 * kField));
  auto entries = [&](int b) { return static_cast<int>(counts[b] & kFieldMask); };
  auto ones = [&](int b) { return static_cast<int>((counts[b] >> kField) & kFieldMask); };
  auto sixes = [&](int b) { return static_cast<int>(counts[b] >> (2 * kField)); };

  int yeas = 0, nays = 0;
  for (int b = 0; b < nBuckets; ++b) {
    yeas += ones(b);
    nays += sixes(b);
  }
  const int votes = yeas + nays;
  // errors(m) = 6s below m + 1s at or above m.
  int least = INT_MAX;
  for (int b = 0, below1 = 0, below6 = 0; b < nBuckets; ++b) {
    if (entries(b) == 0) continue;
    least = std::min(least, below6 + yeas - below1);
    below1 += ones(b);
    below6 += sixes(b);
  }
  const int bound = line::tieThreshold(least, votes, kTieTolerance);
  constexpr std::uint8_t kScanned = 1, kBelow = 2;
  int nGathered = 0;
  for (int b = 0, below1 = 0, below6 = 0, previous = -1; b < nBuckets; ++b) {
    if (entries(b) == 0) continue;
    if (below6 + yeas - below1 - ones(b) <= bound) {
      marks[b] |= kScanned;
      nGathered += entries(b);
      if (previous >= 0 && marks[previous] == 0) nGathered += entries(previous);
      if (previous >= 0) marks[previous] |= kBelow;
    }
    below1 += ones(b);
    below6 += sixes(b);
    previous = b;
  }
  if (nGathered > nPoints / 4) return sortAndKel0pt(nPoints, keys, codes, sort, work);

  if (work.gathered.size() < static_cast<std::size_t>(nGathered))
    work.gathered.resize(static_cast<std::size_t>(nGathered));
  std::uint64_t* g = work.gathered.data();
  int nextGathered = 0;
  for (int m = 0; m < nPoints; ++m)
    if (marks[bucketOf[m]] != 0)
      g[nextGathered++] = (std::uint64_t{orderedBits(keys[m])} << 32) | std::bit_cast<std::uint32_t>(codes[m]);
  std::sort(g, g + nGathered);
  auto keyAt = [&](int j) { return keyOfOrderedBits(static_cast<std::uint32_t>(g[j] >> 32)); };
  auto codeAt = [&](int j) { return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(g[j])); };

  // Walks the scanned buckets' positions in order: visit(j, yeaLow, nayLow)
  // for gathered entry j, the position just below it.
  auto walk = [&](auto&& visit) {
    for (int b = 0, below1 = 0, below6 = 0, j = 0; b < nBuckets; ++b) {
      if (entries(b) == 0) continue;
      if (marks[b] & kScanned) {
        int yeaLow = below1, nayLow = below6;
        for (int end = j + entries(b); j < end; ++j) {
          visit(j, yeaLow, nayLow);
          const int c = codeAt(j);
          yeaLow += c == 1 ? 1 : 0;
          nayLow += c == 6 ? 1 : 0;
        }
      } else if (marks[b] != 0) {
        j += entries(b);
      }
      below1 += ones(b);
      below6 += sixes(b);
    }
  };
  int fewest = INT_MAX;
  walk([&](int, int yeaLow, int nayLow) { fewest = std::min(fewest, nayLow + yeas - yeaLow); });
  line::LineScan scan;
  scan.yeas = yeas;
  scan.nays = nays;
  scan.first.threshold = line::tieThreshold(fewest, votes, kTieTolerance);
  const int threshold = scan.first.threshold;
  bool safe = true;
  walk([&](int j, int yeaLow, int nayLow) {
    const int e = nayLow + yeas - yeaLow;
    const float k = keyAt(j);
    // A tie of equal keys starts here: its order matters only if a position
    // inside it can reach the threshold.
    if (j == 0 || !(keyAt(j - 1) == k)) {
      int tieOnes = 0;
      bool mixed = false;
      for (int q = j; q < nGathered && keyAt(q) == k; ++q) {
        tieOnes += codeAt(q) == 1 ? 1 : 0;
        mixed = mixed || codeAt(q) != codeAt(j) || std::signbit(keyAt(q)) != std::signbit(k);
      }
      if (mixed && e - tieOnes <= threshold) safe = false;
    }
    if (e <= threshold) scan.first.offer(j == 0 ? k - 0.001f : (keyAt(j - 1) + k) * 0.5f, yeaLow, nayLow);
  });
  if (!safe || !scan.first.decided()) return sortAndKel0pt(nPoints, keys, codes, sort, work);
  return resultOf(line::decidedChoice(scan.first, yeas, nays, 1));
}

}  // namespace velk::cutplanes
