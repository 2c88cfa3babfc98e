// The cuts of a one-dimensional result (see line_cuts.hpp).
#include "cuts/line_cuts.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <utility>

#include "votes/vote_codes.hpp"

namespace velk::cuts {

using votes::kNotCast;

// ---------------------------------------------------------------- from the flags

LineCut lineCutOfFlags(int n, const float* x, const float* ranks, const std::int32_t* order, const std::int8_t* codes,
                       const std::uint8_t* flags, int lowCode, int highCode, int errors) {
  // The voters in ascending order, and counts of the votes before each of
  // them: of high and of low codes, flagged and not.
  struct Voter {
    float x;
    double rank;
  };
  std::vector<Voter> v;
  std::vector<int> highFlagged(1, 0), highClear(1, 0), lowFlagged(1, 0), lowClear(1, 0);
  for (int q = 0; q < n; ++q) {
    const int i = order[q];
    const int c = codes[i];
    const bool high = c == highCode, low = c == lowCode && !high;
    if (c == kNotCast || (!high && !low)) continue;
    v.push_back({x[i], ranks[i]});
    const bool flagged = flags[i] == 1;
    highFlagged.push_back(highFlagged.back() + (high && flagged));
    highClear.push_back(highClear.back() + (high && !flagged));
    lowFlagged.push_back(lowFlagged.back() + (low && flagged));
    lowClear.push_back(lowClear.back() + (low && !flagged));
  }
  LineCut best;
  const int k = static_cast<int>(v.size());
  if (k == 0) return best;
  assert(std::is_sorted(v.begin(), v.end(), [](const Voter& a, const Voter& b) { return a.x < b.x; }));

  // A cut with `below` voters strictly below it and `through` at or below
  // it: the high codes below and the low codes above it are wrong.
  bool have = false;
  long long bestKey[2] = {0, 0};
  const auto consider = [&](int below, int through, float cut, double rank) {
    const auto b = static_cast<std::size_t>(below), t = static_cast<std::size_t>(through), e = v.size();
    const int wrong = highFlagged[b] + highClear[b] + (lowFlagged[e] + lowClear[e] - lowFlagged[t] - lowClear[t]);
    const int mismatches =
        highClear[b] + (highFlagged[e] - highFlagged[b]) + (lowClear[e] - lowClear[t]) + lowFlagged[t];
    const long long key[2] = {std::abs(wrong - errors), mismatches};
    const bool better = !have || key[0] < bestKey[0] || (key[0] == bestKey[0] && key[1] < bestKey[1]) ||
                        (key[0] == bestKey[0] && key[1] == bestKey[1] && std::fabs(cut) < std::fabs(best.cut));
    if (!better) return;
    have = true;
    bestKey[0] = key[0];
    bestKey[1] = key[1];
    best = {cut, rank, wrong, mismatches};
  };
  consider(0, 0, v.front().x - 0.01f, v.front().rank - 0.5);
  for (int a = 0; a < k;) {
    int b = a + 1;
    while (b < k && v[static_cast<std::size_t>(b)].x == v[static_cast<std::size_t>(a)].x) ++b;
    const Voter& first = v[static_cast<std::size_t>(a)];
    consider(a, b, first.x, first.rank);
    if (b < k) {
      const Voter& next = v[static_cast<std::size_t>(b)];
      const float mid = first.x + (next.x - first.x) * 0.5f;
      if (first.x < mid && mid < next.x) consider(b, b, mid, (v[static_cast<std::size_t>(b - 1)].rank + next.rank) / 2);
    }
    a = b;
  }
  consider(k, k, v.back().x + 0.01f, v.back().rank + 0.5);
  return best;
}

// ---------------------------------------------------------------- from the counts

namespace {

// The places of one roll call's cut that give its record's errors on the
// final ranks. A place is an index into the rank order: the legislators
// before it lie below the cut.
struct CutPlaces {
  std::vector<int> at;       // ascending
  std::vector<double> rank;  // the cut's place on the ranks, half way between the voters around it
};

class Places {
 public:
  explicit Places(const RankLine& line) : line_(line), n_(line.legislators), m_(line.rollCalls) {
    order_.resize(static_cast<std::size_t>(n_));
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return rank(a) < rank(b); });
    places_.resize(static_cast<std::size_t>(m_));
    for (int j = 0; j < m_; ++j) findPlaces(j);
    // Every roll call's errors with its cut at its first place; a choice
    // then only moves cuts from there.
    base_.assign(static_cast<std::size_t>(n_), 0);
    for (int j = 0; j < m_; ++j) {
      const CutPlaces& p = places(j);
      if (p.at.empty()) continue;
      // From the cut above everyone, where the high codes are the errors.
      const int high = highCode(j);
      for (int i = 0; i < n_; ++i) base_[static_cast<std::size_t>(i)] += code(j, i) != kNotCast && code(j, i) == high;
      move(j, n_, p.at.front(), base_);
    }
  }

  const CutPlaces& places(int j) const { return places_[static_cast<std::size_t>(j)]; }

  // The choice of one place per roll call for the origin r0 (on the ranks)
  // and how far the legislators' errors then are from their records.
  long long choose(double r0, std::vector<int>& pick) const {
    std::vector<int> errors = base_;
    pick.assign(static_cast<std::size_t>(m_), -1);
    std::vector<std::pair<int, int>> open;  // roll calls with a place on either side of the origin
    for (int j = 0; j < m_; ++j) {
      const CutPlaces& p = places(j);
      if (p.at.empty()) continue;
      // The rule takes the place nearest the origin: the last one below it
      // or the first one above it.
      const auto above = std::upper_bound(p.rank.begin(), p.rank.end(), r0);
      const int hi = above == p.rank.end() ? -1 : static_cast<int>(above - p.rank.begin());
      const int lo = above == p.rank.begin() ? -1 : static_cast<int>(above - p.rank.begin()) - 1;
      const int k = lo < 0 ? hi : hi < 0 ? lo : (r0 - place(j, lo).second <= place(j, hi).second - r0 ? lo : hi);
      pick[static_cast<std::size_t>(j)] = k;
      move(j, p.at.front(), place(j, k).first, errors);
      if (lo >= 0 && hi >= 0) open.emplace_back(j, k == lo ? hi : lo);
    }
    // Where the origin alone cannot tell, the place whose errors come
    // closer to the legislators' counts.
    for (int pass = 0; pass < 20; ++pass) {
      bool changed = false;
      for (auto& [j, other] : open) {
        const int now = pick[static_cast<std::size_t>(j)];
        if (gain(j, place(j, now).first, place(j, other).first, errors) < 0) {
          move(j, place(j, now).first, place(j, other).first, errors);
          pick[static_cast<std::size_t>(j)] = other;
          other = now;
          changed = true;
        }
      }
      if (!changed) break;
    }
    long long distance = 0;
    for (int i = 0; i < n_; ++i) distance += std::abs(errors[static_cast<std::size_t>(i)] - recorded(i));
    return distance;
  }

  const std::vector<int>& order() const { return order_; }

 private:
  double rank(int i) const { return line_.ranks[static_cast<std::size_t>(i)]; }
  int code(int j, int i) const {
    return line_.codes[static_cast<std::size_t>(j) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(i)];
  }
  int lowCode(int j) const { return line_.lowCodes[static_cast<std::size_t>(j)]; }
  int highCode(int j) const { return line_.highCodes[static_cast<std::size_t>(j)]; }
  int recorded(int i) const { return line_.legislatorErrors[static_cast<std::size_t>(i)]; }

  // The places with the record's errors, found by moving one legislator
  // after the other from above the cut to below it. Legislators of one rank
  // have coordinates within 0.00001 of each other, not the same ones, so a
  // cut can lie between them too (in the order of their rows, as the file
  // cannot tell theirs). Without a place of the record's count, the places
  // of the nearest count.
  void findPlaces(int j) {
    const int low = lowCode(j), high = highCode(j), wanted = line_.rollCallErrors[static_cast<std::size_t>(j)];
    std::vector<int> at;
    std::vector<long long> count;
    long long errors = 0;
    for (int i = 0; i < n_; ++i) errors += code(j, i) != kNotCast && code(j, i) == low;
    for (int q = 0; q <= n_; ++q) {
      const int i = q < n_ ? order_[static_cast<std::size_t>(q)] : -1;
      const bool voter = i >= 0 && code(j, i) != kNotCast;
      if (q == n_ || voter) {
        at.push_back(q);
        count.push_back(errors);
      }
      if (voter) {
        const int c = code(j, i);
        if (c == low)
          --errors;
        else if (c == high)
          ++errors;
      }
    }
    long long best = std::numeric_limits<long long>::max();
    for (long long c : count) best = std::min(best, std::abs(c - wanted));
    // A place between two voters of one rank cannot be told by a number on
    // the ranks: it is taken only when no other place has the count.
    bool apart = false;
    for (std::size_t k = 0; k < at.size(); ++k)
      apart = apart || (std::abs(count[k] - wanted) == best && !splitsRank(j, at[k]));
    CutPlaces& p = places_[static_cast<std::size_t>(j)];
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (std::abs(count[k] - wanted) != best || (apart && splitsRank(j, at[k]))) continue;
      p.at.push_back(at[k]);
      p.rank.push_back(placeRank(j, at[k]));
    }
  }

  // The voters on either side of place q share their rank.
  bool splitsRank(int j, int q) const {
    const std::pair<int, int> v = voters(j, q);
    return v.first >= 0 && v.second >= 0 && rank(v.first) == rank(v.second);
  }

  // The voters just below and just above place q (-1: none).
  std::pair<int, int> voters(int j, int q) const {
    int below = -1, above = -1;
    for (int t = q - 1; t >= 0 && below < 0; --t)
      if (code(j, order_[static_cast<std::size_t>(t)]) != kNotCast) below = order_[static_cast<std::size_t>(t)];
    for (int t = q; t < n_ && above < 0; ++t)
      if (code(j, order_[static_cast<std::size_t>(t)]) != kNotCast) above = order_[static_cast<std::size_t>(t)];
    return {below, above};
  }

  // Half way between the voters on either side of place q, or half a rank
  // beyond the first or last of them.
  double placeRank(int j, int q) const {
    const auto [below, above] = voters(j, q);
    if (below < 0 && above < 0) return NAN;
    if (below < 0) return rank(above) - 0.5;
    if (above < 0) return rank(below) + 0.5;
    return (rank(below) + rank(above)) / 2;
  }

  std::pair<int, double> place(int j, int k) const {
    const CutPlaces& p = places(j);
    return {p.at[static_cast<std::size_t>(k)], p.rank[static_cast<std::size_t>(k)]};
  }

  // The change of a legislator's errors when roll call j's cut moves from
  // place a to place b, for the legislator at position t between them:
  // moving the cut up puts him below it, where a high code is an error and
  // a low code is not (and the other way round).
  int change(int j, int t, int a, int b) const {
    const int c = code(j, order_[static_cast<std::size_t>(t)]);
    const int direction = b > a ? 1 : -1;
    return c == kNotCast ? 0 : c == highCode(j) ? direction : c == lowCode(j) ? -direction : 0;
  }

  // Moves roll call j's cut from place a to place b in the totals.
  void move(int j, int a, int b, std::vector<int>& errors) const {
    for (int t = std::min(a, b); t < std::max(a, b); ++t)
      errors[static_cast<std::size_t>(order_[static_cast<std::size_t>(t)])] += change(j, t, a, b);
  }

  // The change of the distance from the records if it moved.
  long long gain(int j, int a, int b, const std::vector<int>& errors) const {
    long long total = 0;
    for (int t = std::min(a, b); t < std::max(a, b); ++t) {
      const int d = change(j, t, a, b);
      if (d == 0) continue;
      const int i = order_[static_cast<std::size_t>(t)];
      const int now = errors[static_cast<std::size_t>(i)];
      total += std::abs(now + d - recorded(i)) - std::abs(now - recorded(i));
    }
    return total;
  }

  const RankLine& line_;
  int n_, m_;
  std::vector<int> order_;
  std::vector<CutPlaces> places_;
  std::vector<int> base_;
};

}  // namespace

RankCuts rankCuts(const RankLine& line) {
  const int n = line.legislators, m = line.rollCalls;
  assert(static_cast<int>(line.ranks.size()) == n && static_cast<int>(line.legislatorErrors.size()) == n);
  assert(static_cast<int>(line.lowCodes.size()) == m && static_cast<int>(line.highCodes.size()) == m &&
         static_cast<int>(line.rollCallErrors.size()) == m);
  assert(line.codes.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
  const Places cuts(line);
  RankCuts out;
  out.order = cuts.order();
  for (int j = 0; j < m; ++j) out.ambiguous += cuts.places(j).at.size() > 1;

  // The origin between two ranks whose cuts best agree with the
  // legislators' counts: every place when the legislators are few, else a
  // coarse grid narrowed round its best point.
  std::vector<int> pick, bestPick;
  long long best = std::numeric_limits<long long>::max();
  double bestOrigin = 0.5;
  const auto tryOrigin = [&](double r0) {
    const long long d = cuts.choose(r0, pick);
    if (d < best) {
      best = d;
      bestOrigin = r0;
      bestPick = pick;
    }
  };
  if (n <= 128) {
    for (int k = 0; k <= n; ++k) tryOrigin(k + 0.5);
  } else {
    for (int k = 0; k <= 32; ++k) tryOrigin(std::floor(n * k / 32.0) + 0.5);
    for (double step = std::floor(n / 64.0); step >= 1; step = std::floor(step / 2)) {
      const double centre = bestOrigin;
      tryOrigin(std::max(0.5, centre - step));
      tryOrigin(std::min(n + 0.5, centre + step));
    }
  }
  out.place.assign(static_cast<std::size_t>(m), -1);
  out.rank.assign(static_cast<std::size_t>(m), NAN);
  for (int j = 0; j < m; ++j) {
    const int k = bestPick.empty() ? -1 : bestPick[static_cast<std::size_t>(j)];
    if (k < 0) continue;
    out.place[static_cast<std::size_t>(j)] = cuts.places(j).at[static_cast<std::size_t>(k)];
    out.rank[static_cast<std::size_t>(j)] = cuts.places(j).rank[static_cast<std::size_t>(k)];
  }
  return out;
}

}  // namespace velk::cuts
