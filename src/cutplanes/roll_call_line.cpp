// cutRollCall: the cutting point of a roll call's line from its cast votes
// (see roll_call_line.hpp).
#include "cutplanes/roll_call_line.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cutplanes/line_pass.hpp"
#include "cutplanes/rsort_runs.hpp"
#include "numeric/vector_clones.hpp"
#include "votes/vote_codes.hpp"

namespace velk::cutplanes {

namespace {

using votes::kNay;
using votes::kNotCast;
using votes::kYea;
using votes::lineCode;

constexpr float kTieTolerance = kKel1ptTieTolerance;
// From this many cast votes on, a radix sort orders them; below, a
// comparison sort of packed keys.
constexpr int kCastRadixFrom = 128;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Per stretch g (the candidates with g cast votes below them): tied in the
// first polarity (yea below), tied in the second; per cast vote g starting
// a run of equal projections: a missing vote at that projection would make a
// tie whose order rsort decides near the best cut.
constexpr std::uint8_t kTiedFirst = 1;
constexpr std::uint8_t kTiedSecond = 2;
constexpr std::uint8_t kHazard = 4;
constexpr std::uint8_t kInside = 8;  // stretch inside a run of equal cast projections

// A missing vote collected from a tied stretch: the stretch, then the
// projection's bits, so that sorting orders them along the line.
inline std::uint64_t packed(int stretch, float key) {
  return (static_cast<std::uint64_t>(stretch) << 32) | orderedBits(key);
}
inline int stretchOf(std::uint64_t v) { return static_cast<int>(v >> 32); }
inline float keyOf(std::uint64_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  u = (u & 0x80000000u) ? (u & 0x7fffffffu) : ~u;
  return std::bit_cast<float>(u);
}

// Missing votes at the projection of a run of cast votes [low, high): the
// line may hold each in any stretch from low to high, as rsort orders the
// tie. Votes at one run are interchangeable (same code, same projection), so
// what an arrangement fixes is how many of them stand in each stretch: the
// compositions of their number into high - low + 1 parts, for every run at
// once.
class AtCastVotes {
 public:
  static constexpr int kMaxVotes = 32, kMaxRuns = 8, kMaxSlots = 8, kMaxArrangements = 32;

  // Adds vote i at the run [low, high); false when the arrangements would
  // be too many to try.
  bool add(int i, int low, int high) {
    int r = 0;
    while (r < nRuns_ && low_[r] != low) ++r;
    if (r == nRuns_) {
      if (nRuns_ == kMaxRuns || high - low + 1 > kMaxSlots) return false;
      low_[r] = low;
      slots_[r] = high - low + 1;
      count_[r] = 0;
      ++nRuns_;
    }
    if (nVotes_ == kMaxVotes) return false;
    vote_[nVotes_] = i;
    run_[nVotes_++] = r;
    ++count_[r];
    return arrangements() <= kMaxArrangements;
  }

  int votes() const { return nVotes_; }
  int vote(int t) const { return vote_[t]; }

  // The number of arrangements (capped above kMaxArrangements).
  int arrangements() const {
    long long total = 1;
    for (int r = 0; r < nRuns_ && total <= kMaxArrangements; ++r) total *= compositions(count_[r], slots_[r]);
    return static_cast<int>(std::min<long long>(total, kMaxArrangements + 1));
  }

  // Puts the votes where arrangement a (0 <= a < arrangements()) has them:
  // gapOf of each vote and the stretches' counts.
  void place(int a, std::int32_t* gapOf, std::int32_t* gapCount) const {
    int part[kMaxRuns][kMaxSlots];
    for (int r = 0; r < nRuns_; ++r) {
      const int ways = static_cast<int>(compositions(count_[r], slots_[r]));
      composition(a % ways, count_[r], slots_[r], part[r]);
      a /= ways;
    }
    int slot[kMaxRuns] = {};
    for (int t = 0; t < nVotes_; ++t) {
      const int r = run_[t];
      while (part[r][slot[r]] == 0) ++slot[r];
      --part[r][slot[r]];
      const int g = low_[r] + slot[r];
      gapOf[vote_[t]] = g;
      ++gapCount[g];
    }
  }
  void unplace(const std::int32_t* gapOf, std::int32_t* gapCount) const {
    for (int t = 0; t < nVotes_; ++t) --gapCount[gapOf[vote_[t]]];
  }

 private:
  // C(k + s - 1, s - 1), capped.
  static long long compositions(int k, int s) {
    long long c = 1;
    for (int q = 1; q < s && c <= kMaxArrangements; ++q) c = c * (k + q) / q;
    return c;
  }
  // The index-th composition of k into s parts (parts[0] largest first).
  static void composition(int index, int k, int s, int* parts) {
    for (int q = 0; q < s; ++q) parts[q] = 0;
    for (int q = 0; q < s - 1; ++q) {
      // parts[q] = k - m for m = 0, 1, ...: C(m + rest - 1, rest - 1)
      // compositions of m into the rest.
      for (int m = 0;; ++m) {
        const long long ways = compositions(m, s - 1 - q);
        if (index < ways) {
          parts[q] = k - m;
          k = m;
          break;
        }
        index -= static_cast<int>(ways);
      }
    }
    parts[s - 1] = k;
  }

  int nVotes_ = 0, nRuns_ = 0;
  int vote_[kMaxVotes], run_[kMaxVotes];
  int low_[kMaxRuns], slots_[kMaxRuns], count_[kMaxRuns];
};

}  // namespace

RollCallLineWork::RollCallLineWork(int nLegislators)
    : keys(static_cast<std::size_t>(nLegislators)),
      ids(keys.size()),
      codes(keys.size()),
      kel(nLegislators),
      sort(nLegislators),
      castKeys(keys.size()),
      castOrder(keys.size()),
      castCodes(keys.size()),
      yeaLow(keys.size() + 1),
      nayLow(keys.size() + 1),
      stretchFlags(keys.size() + 1),
      stretchCount(keys.size() + 1),
      gapCount(keys.size() + 1),
      gapStart(keys.size() + 2),
      gatherStart(keys.size() + 3),
      stretchWanted(keys.size() + 2),
      cellStart(8 * keys.size() + 2),
      collected(keys.size()),
      castSort(nLegislators),
      runRate(keys.size() + 1),
      runLength(keys.size() + 1),
      capacity_(nLegislators) {}

// cutRollCallLiteral
//
//   n, projections, votes, work: as for cutRollCall.
Kel1ptResult cutRollCallLiteral(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work) {
  float* keys = work.keys.data();
  std::int32_t* ids = work.ids.data();
  for (int i = 0; i < n; ++i) {
    keys[i] = projections[i];
    ids[i] = i;
  }
  rsort(keys, n, ids);
  for (int m = 0; m < n; ++m) work.codes[m] = lineCode(votes[ids[m]]);
  return kel1ptLiteral(n, keys, work.codes.data(), ids, 0, nullptr, 0, work.kel);
}

// cutRollCallFull
//
//   n, projections, votes, work: as for cutRollCall.
//
// Legislators of equal projection and equal line code can stand in either
// order: the line's keys and codes are the same, and kel1pt reads nothing
// else. Any other tie takes rsort.
Kel1ptResult cutRollCallFull(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work) {
  work.route = RollCallLineWork::Route::kFullLine;
  float* keys = work.keys.data();
  std::int32_t* ids = work.ids.data();
  for (int i = 0; i < n; ++i) {
    keys[i] = projections[i];
    ids[i] = i;
  }
  rsortLine(keys, n, ids, work.sort,
            [votes](std::int32_t a, std::int32_t b) { return lineCode(votes[a]) == lineCode(votes[b]); });
  for (int m = 0; m < n; ++m) work.codes[m] = lineCode(votes[ids[m]]);
  return kel1pt(n, keys, work.codes.data(), ids, 0, nullptr, 0, work.kel);
}

// cutRollCall
//
//   n, projections, votes, work: see roll_call_line.hpp.
//
// With the c cast votes sorted, stretch g (0 <= g <= c) holds the candidates
// of the full line with g cast votes below them: the cut between cast vote
// g-1 and the next point, the cuts between the missing votes that lie
// strictly between cast votes g-1 and g, and the cut before cast vote g
// (stretch 0 starts with the cut 0.001 below the lowest point; stretch c has
// candidates only when some point lies above the highest cast vote, and none
// after the last point). All candidates of a stretch have the same counts.
//
// Ties of projections. Inside a run of equal projections the order rsort
// gives decides the counts of the candidates between them; with equal line
// codes (and one sign of zero) every order gives the same line. Otherwise
// each candidate inside the run has at least the errors of the candidate
// below the run minus the run's votes that the polarity counts as correct
// below the cut; when that bound is above the tie threshold in both
// polarities, no candidate inside the run can be tied in any order, and the
// tied candidates are those of the stretches. Runs with a missing vote show
// only in the pass over the missing votes; a cast run that such a vote would
// join is marked beforehand.
//
// The pass over the missing votes looks only at those that can lie in a
// tied stretch or on a marked cast run, counts and collects them. A polarity
// whose tied candidates number at most 101 is decided as the fast scan of
// kel1pt decides it, from the collected votes sorted along the line. The
// other is needed only when it could win the comparison of the polarities;
// then the full line is built.
VELK_ALWAYS_INLINE Kel1ptResult cutRollCallBody(int n, const float* projections, const std::int8_t* votes,
                                                RollCallLineWork& work) {
  work.route = RollCallLineWork::Route::kMembers;
  if (n <= 0) return Kel1ptResult{};
  const float* p = projections;

  // The highest point of the whole line (of which only the value counts, not
  // the sign of a zero), and whether any is NaN: one vector pass.
  float hi = -kInfinity;
  int nans = 0;
#pragma omp simd reduction(max : hi) reduction(+ : nans)
  for (int i = 0; i < n; ++i) {
    const float x = p[i];
    nans += x != x ? 1 : 0;
    hi = x > hi ? x : hi;
  }
  // The cast votes; in a history most of the line is not cast, and eight
  // codes at a time are passed while all are "not cast".
  int c = 0;
  bool plain = nans == 0;
  float* castKeys = work.castKeys.data();
  std::int32_t* castOrder = work.castOrder.data();
  auto gather = [&](int i) {
    const std::int8_t v = votes[i];
    if (v == kNotCast) return;
    plain = plain && (v == kYea || v == kNay);
    castKeys[c] = p[i];
    castOrder[c] = i;
    ++c;
  };
  int i8 = 0;
  for (; i8 + 8 <= n; i8 += 8) {
    std::uint64_t word;
    std::memcpy(&word, votes + i8, sizeof word);
    if (word == 0) continue;
    for (int i = i8; i < i8 + 8; ++i) gather(i);
  }
  for (int i = i8; i < n; ++i) gather(i);
  if (!plain || c == 0) return cutRollCallFull(n, projections, votes, work);

  // Sorted cast votes: ck[g] and their codes.
  float* ck = castKeys;
  std::int8_t* cc = work.castCodes.data();
  if (c >= kCastRadixFrom) {
    if (!radixOrder(castKeys, c, castOrder, work.castSort)) return cutRollCallFull(n, projections, votes, work);
    work.castSort.copySorted(c, castKeys, castOrder);
  } else {
    std::uint64_t* tmp = work.collected.data();
    for (int g = 0; g < c; ++g)
      tmp[g] = (static_cast<std::uint64_t>(orderedBits(castKeys[g])) << 32) | static_cast<std::uint32_t>(castOrder[g]);
    std::sort(tmp, tmp + c);
    for (int g = 0; g < c; ++g) {
      castOrder[g] = static_cast<std::int32_t>(static_cast<std::uint32_t>(tmp[g]));
      ck[g] = p[castOrder[g]];
    }
  }
  for (int g = 0; g < c; ++g) cc[g] = votes[castOrder[g]];

  // Yeas and nays below each stretch; errors of the first polarity
  // e1(g) = nays below + yeas above, of the second votes - e1(g).
  std::int32_t* yeaLow = work.yeaLow.data();
  std::int32_t* nayLow = work.nayLow.data();
  yeaLow[0] = nayLow[0] = 0;
  for (int g = 0; g < c; ++g) {
    yeaLow[g + 1] = yeaLow[g] + (cc[g] == kYea ? 1 : 0);
    nayLow[g + 1] = nayLow[g] + (cc[g] == kNay ? 1 : 0);
  }
  const int yeas = yeaLow[c], nays = nayLow[c], total = yeas + nays;
  auto e1 = [&](int g) { return nayLow[g] + yeas - yeaLow[g]; };
  const bool topStretch = hi > ck[c - 1];  // a point above the highest cast vote
  const int stretches = topStretch ? c + 1 : c;
  std::uint8_t* flags = work.stretchFlags.data();
  std::fill(flags, flags + c + 1, std::uint8_t{0});

  // Runs of equal cast projections with different codes (or zeros of both
  // signs): the stretches inside them depend on rsort's order, and in any
  // order have at least the errors of the stretch below minus the run's
  // votes that count as correct below the cut.
  auto runEnd = [&](int g1, bool& mixed) {
    int g2 = g1 + 1;
    mixed = false;
    while (g2 < c && ck[g2] == ck[g1]) {
      mixed = mixed || cc[g2] != cc[g1] || std::signbit(ck[g2]) != std::signbit(ck[g1]);
      ++g2;
    }
    return g2;
  };
  auto bound1 = [&](int g1, int g2) { return e1(g1) - (yeaLow[g2] - yeaLow[g1]); };
  auto bound2 = [&](int g1, int g2) { return (total - e1(g1)) - (nayLow[g2] - nayLow[g1]); };
  int lowest1 = total, lowest2 = total;
  bool anyMixed = false;
  // Most lines have no two cast votes at one point: then every run is one
  // vote, none is mixed, and the loops over runs are loops over votes.
  int equalNeighbours = 0;
#pragma omp simd reduction(+ : equalNeighbours)
  for (int g = 1; g < c; ++g) equalNeighbours += ck[g] == ck[g - 1] ? 1 : 0;
  for (int g1 = 0; g1 < c && equalNeighbours > 0;) {
    bool mixed;
    const int g2 = runEnd(g1, mixed);
    anyMixed = anyMixed || mixed;
    if (mixed) {
      for (int g = g1 + 1; g < g2; ++g) flags[g] |= kInside;
      lowest1 = std::min(lowest1, bound1(g1, g2));
      lowest2 = std::min(lowest2, bound2(g1, g2));
    }
    g1 = g2;
  }
  // The fewest errors of each polarity: as the cast order stands, and among
  // the stretches whose errors no order changes.
  int min1 = total, max1 = 0, fixedMin1 = total, fixedMax1 = 0;
#pragma omp simd reduction(min : min1, fixedMin1) reduction(max : max1, fixedMax1)
  for (int g = 0; g < stretches; ++g) {
    const int e = nayLow[g] + yeas - yeaLow[g];
    const bool inside = (flags[g] & kInside) != 0;
    min1 = std::min(min1, e);
    max1 = std::max(max1, e);
    fixedMin1 = std::min(fixedMin1, inside ? total : e);
    fixedMax1 = std::max(fixedMax1, inside ? 0 : e);
  }
  const int min2 = total - max1, fixedMin2 = total - fixedMax1;
  lowest1 = std::min(lowest1, fixedMin1);
  lowest2 = std::min(lowest2, fixedMin2);
  if (!topStretch && hi == ck[c - 1]) {
    // A missing vote at the highest cast projection gives the top stretch a
    // candidate in the orders that put it last.
    lowest1 = std::min(lowest1, e1(c));
    lowest2 = std::min(lowest2, total - e1(c));
  }
  const int t1 = line::tieThreshold(min1, total, kTieTolerance);
  const int t2 = line::tieThreshold(min2, total, kTieTolerance);
  // A pass that cannot win in any order matters in no way: its best rate is
  // at least that of its fewest errors in any order, the other pass's chosen
  // rate at most that of the threshold of its fewest errors in the order of
  // the stretches that no order changes, and the first pass wins on equal
  // rates.
  using line::errorRate;
  const bool need1 =
      !(errorRate(lowest1, total) > errorRate(line::tieThreshold(fixedMin2, total, kTieTolerance), total));
  const bool need2 =
      !(errorRate(line::tieThreshold(fixedMin1, total, kTieTolerance), total) <= errorRate(lowest2, total));

  // The marks of the cast runs a missing vote must not join, the tied
  // stretches, and the range the pass must look at. A mixed run near the
  // best cut of a polarity that matters takes the full line; past that
  // check, the fewest errors of each polarity that matters are those of the
  // fixed stretches, in every order.
  // (The range is only compared with, so the sign of a zero at its ends
  // does not matter.)
  float watchLo = kInfinity, watchHi = -kInfinity;
  if (equalNeighbours == 0) {
#pragma omp simd reduction(min : watchLo) reduction(max : watchHi)
    for (int g = 0; g < c; ++g) {
      const int e = nayLow[g] + yeas - yeaLow[g];
      const int b1 = e - (cc[g] == kYea ? 1 : 0);
      const int b2 = (total - e) - (cc[g] == kNay ? 1 : 0);
      const bool near = (need1 & (b1 <= t1)) | (need2 & (b2 <= t2));
      flags[g] |= near ? kHazard : std::uint8_t{0};
      watchLo = std::min(watchLo, near ? ck[g] : kInfinity);
      watchHi = std::max(watchHi, near ? ck[g] : -kInfinity);
    }
  } else {
    for (int g1 = 0; g1 < c;) {
      bool mixed;
      const int g2 = runEnd(g1, mixed);
      const bool near = (need1 && bound1(g1, g2) <= t1) || (need2 && bound2(g1, g2) <= t2);
      if (near && mixed) return cutRollCallFull(n, projections, votes, work);
      if (near) {
        flags[g1] |= kHazard;
        watchLo = std::min(watchLo, ck[g1]);
        watchHi = std::max(watchHi, ck[g1]);
      }
      g1 = g2;
    }
  }
  // The tied stretches lie in [firstTied, lastTied]; the loops over them
  // below look no further.
  int firstTied = stretches, lastTied = -1;
#pragma omp simd reduction(min : watchLo, firstTied) reduction(max : watchHi, lastTied)
  for (int g = 0; g < stretches; ++g) {
    const int e = nayLow[g] + yeas - yeaLow[g];
    const std::uint8_t tied =
        static_cast<std::uint8_t>((need1 & (e <= t1) ? kTiedFirst : 0) | (need2 & (total - e <= t2) ? kTiedSecond : 0));
    flags[g] |= tied;
    const float below = g == 0 ? -kInfinity : ck[g == 0 ? 0 : g - 1];
    const float above = g == c ? kInfinity : ck[g < c ? g : c - 1];
    watchLo = std::min(watchLo, tied != 0 ? below : kInfinity);
    watchHi = std::max(watchHi, tied != 0 ? above : -kInfinity);
    firstTied = std::min(firstTied, tied != 0 ? g : stretches);
    lastTied = std::max(lastTied, tied != 0 ? g : -1);
  }

  // The pass over the missing votes. The lookup from a projection to the
  // first cast vote at or above it: a uniform grid of cells over the cast
  // projections, each knowing how many cast votes lie in the cells below;
  // the cell of a value never decreases with the value, so the search from
  // there is short and exact.
  std::int32_t* count = work.stretchCount.data();
  if (firstTied <= lastTied) std::fill(count + firstTied, count + lastTied + 1, 0);
  std::uint64_t* collected = work.collected.data();
  int nCollected = 0;
  const int cells = 8 * c;
  std::int32_t* cellStart = work.cellStart.data();
  const double base = ck[0];
  const double span = static_cast<double>(ck[c - 1]) - base;
  const double scale = span > 0.0 ? cells / span : 0.0;
  auto cellOf = [&](float x) {
    const double q = (static_cast<double>(x) - base) * scale;
    return q >= cells - 1 ? cells - 1 : (q > 0.0 ? static_cast<int>(q) : 0);
  };
  // The first cast vote at or above u lies among those of u's cell (or is
  // the first of the cells above): cast votes of the cells below are below
  // u, those of the cells above above it. The grid is built at first use.
  bool gridBuilt = false;
  auto buildGrid = [&]() {
    if (gridBuilt) return;
    std::fill(cellStart, cellStart + cells + 1, 0);
    for (int q = 0; q < c; ++q) ++cellStart[cellOf(ck[q]) + 1];
    for (int q = 0; q < cells; ++q) cellStart[q + 1] += cellStart[q];
    gridBuilt = true;
  };
  auto firstAtOrAbove = [&](float u) {
    buildGrid();
    const int cell = cellOf(u);
    return static_cast<int>(std::lower_bound(ck + cellStart[cell], ck + cellStart[cell + 1], u) - ck);
  };
  // The watched range is narrow: blocks of the line with no missing vote in
  // it are passed after one vector test.
  constexpr int kBlock = 64;
  for (int i = 0; i < n; ++i) {
    if (i % kBlock == 0) {
      const int end = std::min(n, i + kBlock);
      int inside = 0;
#pragma omp simd reduction(| : inside)
      for (int q = i; q < end; ++q) inside |= (votes[q] == kNotCast) & (p[q] >= watchLo) & (p[q] <= watchHi);
      if (inside == 0) {
        i = end - 1;
        continue;
      }
    }
    if (votes[i] != kNotCast) continue;
    const float u = p[i];
    if (u < watchLo || u > watchHi) continue;
    int g;
    if (u < ck[0]) {
      g = 0;
    } else if (u > ck[c - 1]) {
      g = c;
    } else {
      g = firstAtOrAbove(u);
      if (g < c && ck[g] == u) {
        if (flags[g] & kHazard) return cutRollCallFull(n, projections, votes, work);
        continue;
      }
    }
    if (flags[g] & (kTiedFirst | kTiedSecond)) {
      ++count[g];
      collected[nCollected++] = packed(g, u);
    }
  }

  // Tied candidates of each polarity, and the choice of those with at most
  // 101, made as kel1pt's scan makes it: candidates offered in line order.
  int tied1 = 0, tied2 = 0;
  for (int g = firstTied; g <= lastTied; ++g) {
    const int candidates = g < c ? count[g] + 1 : count[g];
    if (flags[g] & kTiedFirst) tied1 += candidates;
    if (flags[g] & kTiedSecond) tied2 += candidates;
  }
  line::TieScan scan1, scan2;
  const bool decide1 = need1 && tied1 <= kMaxTies, decide2 = need2 && tied2 <= kMaxTies;
  if (decide1 || decide2) {
    std::sort(collected, collected + nCollected);
    int next = 0;  // first collected vote of stretch g
    for (int g = firstTied; g <= lastTied; ++g) {
      int end = next;
      while (end < nCollected && stretchOf(collected[end]) == g) ++end;
      const bool in1 = decide1 && (flags[g] & kTiedFirst);
      const bool in2 = decide2 && (flags[g] & kTiedSecond);
      if (in1 || in2) {
        // Missing votes at zero of both signs: their midpoints keep the sign
        // or not as rsort arranges them.
        bool minusZero = false, plusZero = false;
        for (int q = next; q < end; ++q) {
          const float u = keyOf(collected[q]);
          if (u == 0.0f) (std::signbit(u) ? minusZero : plusZero) = true;
        }
        if (minusZero && plusZero) return cutRollCallFull(n, projections, votes, work);
        auto offer = [&](float cut) {
          if (in1) scan1.offer(cut, yeaLow[g], nayLow[g]);
          if (in2) scan2.offer(cut, yeaLow[g], nayLow[g]);
        };
        float below = g == 0 ? 0.0f : ck[g - 1];
        bool first = g == 0;  // the candidate below the lowest point
        for (int q = next; q < end; ++q) {
          const float u = keyOf(collected[q]);
          offer(first ? u - 0.001f : (below + u) * 0.5f);
          first = false;
          below = u;
        }
        if (g < c) offer(first ? ck[0] - 0.001f : (below + ck[g]) * 0.5f);
      }
      next = end;
    }
  }
  const bool decided1 = decide1 && scan1.decided();
  const bool decided2 = decide2 && scan2.decided();
  CandidateTable& kel = work.kel;

  // A pass with more than 101 tied candidates (or an ambiguous nearest cut)
  // is made as kel1pt's literal pass makes it: the rates of every candidate
  // of the line in line order, the leading 101 of rsort's order, the nearest
  // zero of their cuts by rsort. The rates need only how many missing votes
  // each stretch holds; the cuts only the missing votes of the stretches in
  // the tie list. A missing vote at the projection of a cast vote stands on
  // either side of it as rsort orders the tie, which moves a candidate from
  // one stretch to the next and can change the rates' order: with a few such
  // votes the pass is made for each place they can take, and its choice
  // taken when every arrangement gives the same; otherwise the full line.
  std::int32_t* gapCount = work.gapCount.data();
  // The stretch of each missing vote; notMissing, a stretch no pass wants,
  // for cast votes (and votes at a cast run until an arrangement places them).
  std::int32_t* gapOf = work.ids.data();
  const int notMissing = c + 1;
  std::int32_t* gapStart = work.gapStart.data();
  bool bucketed = false;
  AtCastVotes atCast;
  auto bucketAll = [&]() {
    if (bucketed) return true;
    std::fill(gapCount, gapCount + c + 1, 0);
    // The cell of every point in one vector pass; then the first cast vote
    // at or above a missing vote is a short walk in its cell (below the
    // lowest cast vote the walk ends at 0, above the highest at c).
    buildGrid();
#pragma omp simd
    for (int i = 0; i < n; ++i) gapOf[i] = cellOf(p[i]);
    const int lastCast = c - 1;
    for (int i = 0; i < n; ++i) {
      if (votes[i] != kNotCast) {
        gapOf[i] = notMissing;
        continue;
      }
      const float u = p[i];
      int g = cellStart[gapOf[i]];
      const int end = cellStart[gapOf[i] + 1];
      // Most cells hold at most one cast vote: one step without a branch.
      g += static_cast<int>((g < end) & (ck[std::min(g, lastCast)] < u));
      while (g < end && ck[g] < u) ++g;
      if (g < c && ck[g] == u) {
        // Its stretch is rsort's to decide; the pass is made for every
        // arrangement and taken when they all agree. A zero of the other
        // sign, or a place above the highest cast vote that would give the
        // line a stretch the bounds above did not count, takes the full
        // line.
        int g2 = g + 1;
        while (g2 < c && ck[g2] == u) ++g2;
        if (std::signbit(u) != std::signbit(ck[g]) || (g2 == c && !topStretch) || !atCast.add(i, g, g2)) return false;
        gapOf[i] = notMissing;  // placed by each arrangement
        continue;
      }
      ++gapCount[g];
      gapOf[i] = g;
    }
    bucketed = true;
    return true;
  };
  auto arrangement = [&](bool firstPolarity, line::PassChoice& choice) {
    kel.reserve(n);
    float* rate = kel.rate.data();
    std::int32_t* order = kel.order.data();
    // The line's rates are one run per stretch: rsort's leading positions
    // from the runs.
    float* runRate = work.runRate.data();
    std::int32_t* runLength = work.runLength.data();
    int m = 0, runs = 0;
    for (int g = 0; g < stretches; ++g) {
      const int size = g < c ? gapCount[g] + 1 : gapCount[g];
      gapStart[g] = m;
      m += size;
      if (size == 0) continue;
      runRate[runs] = errorRate(firstPolarity ? e1(g) : total - e1(g), total);
      runLength[runs++] = size;
    }
    gapStart[stretches] = m;
    rsortRunsPrefix(runs, runRate, runLength, kMaxTies, rate, order, work.runSort);
    const float minRate = rate[0];
    int nTies = 1;
    while (nTies < n && nTies < kMaxTies && std::fabs(rate[nTies] - minRate) <= kTieTolerance) ++nTies;
    // The stretches of the tied candidates, and their missing votes in order.
    auto stretchOfCandidate = [&](int candidate) {
      return static_cast<int>(std::upper_bound(gapStart, gapStart + stretches + 1, candidate) - gapStart) - 1;
    };
    std::uint8_t* wanted = work.stretchWanted.data();
    std::fill(wanted, wanted + notMissing + 1, std::uint8_t{0});
    for (int t = 0; t < nTies; ++t) wanted[stretchOfCandidate(order[t])] = 1;
    // One pass without branches gathers them (the votes at a cast run as
    // this arrangement places them).
    int nGathered = 0;
    for (int i = 0; i < n; ++i) {
      const int g = gapOf[i];
      collected[nGathered] = packed(g, p[i]);
      nGathered += wanted[g];
    }
    std::sort(collected, collected + nGathered);
    std::int32_t* from = work.gatherStart.data();
    for (int q = 0, g = -1; q <= nGathered; ++q) {
      const int at = q < nGathered ? stretchOf(collected[q]) : c + 1;
      while (g < at) from[++g] = q;
    }
    for (int g = 0; g <= c; ++g) {
      if (!wanted[g]) continue;
      bool minusZero = false, plusZero = false;
      for (int q = from[g]; q < from[g + 1]; ++q) {
        const float u = keyOf(collected[q]);
        if (u == 0.0f) (std::signbit(u) ? minusZero : plusZero) = true;
      }
      if (minusZero && plusZero) return false;
    }
    // Cut of a candidate: its neighbours on the line are cast votes at the
    // ends of its stretch or the stretch's missing votes.
    auto cutOf = [&](int candidate) {
      const int g = stretchOfCandidate(candidate);
      const int q = candidate - gapStart[g];
      const int k = from[g + 1] - from[g];
      auto missing = [&](int r) { return keyOf(collected[from[g] + r]); };
      if (g == 0 && q == 0) return (k > 0 ? missing(0) : ck[0]) - 0.001f;
      const float left = q == 0 ? ck[g - 1] : missing(q - 1);
      const float right = q < k ? missing(q) : ck[g];
      return (left + right) * 0.5f;
    };
    float* tieKey = kel.tieKey.data();
    std::int32_t* tieOrder = kel.tieOrder.data();
    for (int t = 0; t < nTies; ++t) {
      tieKey[t] = std::fabs(cutOf(order[t]));
      tieOrder[t] = t;
    }
    if (nTies > 1) rsort(tieKey, nTies, tieOrder);
    const int sortedPos = tieOrder[0];
    const int chosen = order[sortedPos];
    const int g = stretchOfCandidate(chosen);
    line::TieScan at;
    at.offer(cutOf(chosen), yeaLow[g], nayLow[g]);
    choice = line::decidedChoice(at, yeas, nays, firstPolarity ? kYea : kNay);
    choice.rate = rate[sortedPos];
    return true;
  };
  auto same = [](const line::PassChoice& a, const line::PassChoice& b) {
    return std::bit_cast<std::uint32_t>(a.cut) == std::bit_cast<std::uint32_t>(b.cut) &&
           std::bit_cast<std::uint32_t>(a.rate) == std::bit_cast<std::uint32_t>(b.rate) &&
           a.correctLow == b.correctLow && a.errorLow == b.errorLow && a.correctHigh == b.correctHigh &&
           a.errorHigh == b.errorHigh;
  };
  auto literal = [&](bool firstPolarity, line::PassChoice& choice) {
    if (anyMixed || !bucketAll()) return false;
    work.route = RollCallLineWork::Route::kMembersLiteral;
    const int arrangements = atCast.arrangements();
    for (int a = 0; a < arrangements; ++a) {
      atCast.place(a, gapOf, gapCount);
      line::PassChoice made1;
      const bool made = arrangement(firstPolarity, made1);
      atCast.unplace(gapOf, gapCount);
      if (!made || (a > 0 && !same(made1, choice))) return false;
      choice = made1;
    }
    return true;
  };

  // The polarities as kel1pt compares them: the first wins on equal rates.
  // An undecided pass has the rate of one of its tied counts, at least that
  // of its fewest errors.
  line::PassChoice first, second;
  auto pass = [&](bool firstPolarity, line::PassChoice& choice) {
    const bool decided = firstPolarity ? decided1 : decided2;
    if (decided) {
      choice = line::decidedChoice(firstPolarity ? scan1 : scan2, yeas, nays, firstPolarity ? kYea : kNay);
      return true;
    }
    return literal(firstPolarity, choice);
  };
  const float least1 = errorRate(min1, total);
  const float least2 = errorRate(min2, total);
  if (!need2) {
    if (pass(true, first)) return kel1ptResultOf(first, kYea, kNay);
  } else if (!need1) {
    if (pass(false, second)) return kel1ptResultOf(second, kNay, kYea);
  } else if (decided1 || !decided2) {
    if (pass(true, first)) {
      if (first.rate <= least2) return kel1ptResultOf(first, kYea, kNay);
      if (pass(false, second))
        return first.rate <= second.rate ? kel1ptResultOf(first, kYea, kNay) : kel1ptResultOf(second, kNay, kYea);
    }
  } else {
    if (pass(false, second)) {
      if (least1 > second.rate) return kel1ptResultOf(second, kNay, kYea);
      if (pass(true, first))
        return first.rate <= second.rate ? kel1ptResultOf(first, kYea, kNay) : kel1ptResultOf(second, kNay, kYea);
    }
  }
  return cutRollCallFull(n, projections, votes, work);
}

namespace {

VELK_WIDE_VECTORS Kel1ptResult cutRollCallWide(int n, const float* projections, const std::int8_t* votes,
                                               RollCallLineWork& work) {
  return cutRollCallBody(n, projections, votes, work);
}
Kel1ptResult cutRollCallPlain(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work) {
  return cutRollCallBody(n, projections, votes, work);
}

}  // namespace

Kel1ptResult cutRollCall(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work) {
  return numeric::wideVectors() ? cutRollCallWide(n, projections, votes, work)
                                : cutRollCallPlain(n, projections, votes, work);
}

}  // namespace velk::cutplanes
