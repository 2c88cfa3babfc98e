// sharpen and perm: local reordering of a one-dimensional configuration.
#include "cutplanes/sharpen.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/cancel.hpp"
#include "numeric/threads.hpp"
#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk::cutplanes {

// perm
//
//   n          in      number of entries, >= 2
//   order      in/out  arrangement advanced by one step
//   permState  in/out  counters; permState[0] = 0 starts a new walk and is 0
//                      again after the n!-th call
//
// The counters are kept in the algorithm's 1-based terms: permState[q-1]
// runs from 1 to q for position q >= 2, and permState[0] counts the calls.
void perm(int n, std::int32_t* order, std::int32_t* permState) {
  auto state = [permState](int q) -> std::int32_t& { return permState[q - 1]; };
  auto reverseFirst = [order](int count) { std::reverse(order, order + count); };

  if (state(1) == 0)
    for (int q = 2; q <= n; ++q) state(q) = 1;
  ++state(1);
  if (state(2) == 1) {
    state(2) = 2;
    std::swap(order[0], order[1]);
    return;
  }
  int q = 2;
  while (q <= n && state(q) == q) {
    state(q) = 1;
    ++q;
  }
  if (q <= n) {
    const int j = state(q);
    std::swap(order[j - 1], order[q - 1]);
    state(q) = j + 1;
    reverseFirst(q - 1);
  } else {
    state(1) = 0;
    reverseFirst(n);
  }
}

namespace {

// A vote as a step of the walk below: -1 yea, +1 nay, 0 not cast.
constexpr std::array<std::int8_t, 256> makeStepTable() {
  std::array<std::int8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    const std::int8_t code = votes::screenedCode(static_cast<std::int8_t>(v));
    t[static_cast<std::size_t>(v)] = code == votes::kYea ? -1 : (code == votes::kNay ? 1 : 0);
  }
  return t;
}
constexpr std::array<std::int8_t, 256> kStep = makeStepTable();

inline int voteStep(std::int8_t v) { return kStep[static_cast<std::uint8_t>(v)]; }

// kel1pt's flag for a vote (step) at coordinate x against cut and lowCode.
inline std::uint8_t flagOf(float x, int step, float cut, int lowCode) {
  const int code = step < 0 ? votes::kYea : votes::kNay;
  return numeric::misclassified(code, x, cut, lowCode, votes::kYea + votes::kNay - lowCode) ? 1 : 0;
}

inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Storage of one thread: a line of the roll call and kel1pt's work.
struct LineWork {
  explicit LineWork(int n) : projections(n), codes(n), ids(n), kel(n) {}
  std::vector<float> projections;
  std::vector<std::int8_t> codes;
  std::vector<std::int32_t> ids;
  Kel1ptWork kel;
};

// How a window's ordering can change the fit of roll call j.
//
// Along the sorted order, let walk(P) be the nays minus the yeas among the
// voters at positions below P (P = 0 .. nLegislators). kel1pt's candidates on
// the line of voters plus sentinel are exactly the boundaries P, and
// candidate P has yeas + walk(P) errors with yea below the cut and
// nays - walk(P) with nay below. So the count kel1pt returns is
// min(yeas + min walk, nays - max walk). Reordering the window at positions
// w .. w+k-1 changes walk only at the boundaries inside it; the boundaries at
// or below w see a fixed set below them, and so do those at or above w+k.
// Every ordering keeps walk between walk(w) - (yeas in the window) and
// walk(w) + (nays in the window) at the boundaries w .. w+k: when that range
// cannot reach the current count in either polarity, no candidate near the
// window is tied, and the roll call's count does not depend on the window;
// nor do its cut and polarity, unless kel1pt had to choose in rsort's order
// of all the rates, which any change of the line can upset.
//
// (kel1pt's tolerance of 1.0E-5 on the rates makes its ties exactly the
// candidates with the fewest errors only while a line has fewer than about
// 100,000 votes; a line here has at most nLegislators.)
struct RollCalls {
  explicit RollCalls(int n)
      : twoSided(n),
        yeas(n),
        nays(n),
        walk(n),
        walkMin(n),
        walkMax(n),
        count(n),
        cut(n),
        lowCode(n),
        rsortDecided(n),
        flagsCurrent(n),
        aboveValid(n),
        aboveMin(n),
        aboveMinAt(n),
        aboveMax(n),
        aboveMaxAt(n) {}

  std::vector<std::uint8_t> twoSided;
  std::vector<int> yeas, nays;
  // walk at the window start w and its extremes over the boundaries 0 .. w
  std::vector<int> walk, walkMin, walkMax;
  // kel1pt's fit of the current order (the count, the cut, the polarity)
  std::vector<int> count;
  std::vector<float> cut;
  std::vector<std::int8_t> lowCode;
  // the fit followed rsort's order of the rates, so that any change of the
  // line, however far from the tied candidates, may change it
  std::vector<std::uint8_t> rsortDecided;
  // the flags of j's voters are those of the current cut and polarity
  std::vector<std::uint8_t> flagsCurrent;
  // extremes of walk over the boundaries from the window end up, computed
  // lazily; they stay right while the window end is at or below the
  // (rightmost) boundary that attains them
  std::vector<std::uint8_t> aboveValid;
  std::vector<int> aboveMin, aboveMinAt, aboveMax, aboveMaxAt;

  bool windowCannotMatter(int j, int windowYeas, int windowNays) const {
    const int c = count[j];
    return yeas[j] + walk[j] - windowYeas > c && nays[j] - walk[j] - windowNays > c;
  }
};

class Sharpener {
 public:
  Sharpener(int k, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes, float* points,
            float* cutPoints, ErrorMatrix& errors);
  void run(const std::atomic<bool>* cancel);

 private:
  int step(int legislator, int j) const { return voteStep(votes_.at(legislator, j)); }
  void fit(int j, LineWork& lw);
  void scanBelow(int j, int w);
  void ensureAbove(int j, int w, int windowWalk);
  long long rewriteAllFlags(int j);
  void loadWindowRows(int w);
  using WindowRows = std::array<const std::int8_t*, kMaxSharpenWindow>;
  using WindowIds = std::array<std::int32_t, kMaxSharpenWindow>;
  using WindowPoints = std::array<float, kMaxSharpenWindow>;
  void startRollCall(int j, LineWork& lw, long long& flagSum, long long& total);
  void runWindows(const std::atomic<bool>* cancel);
  void evaluate(int w, std::vector<long long>& delta);
  void evaluateRollCall(int j, int w, long long* d);
  void accept(int w, const std::int32_t* sigma);
  void acceptRollCall(int j, const WindowRows& rowBefore, const WindowRows& rowAfter, const WindowIds& before,
                      const WindowIds& after, const WindowPoints& oldPoint, const WindowPoints& newPoint, LineWork& lw,
                      long long& flagDelta, long long& totalDelta);
  void advance(int w);
  void resort(int w);
  long long resortRollCall(int j, int w, const std::vector<std::int32_t>& previous, LineWork& lw);
  // Threads for a loop over the roll calls of workPerRollCall each: one for
  // a small chamber, whose windows are too short to share out.
  int threadsFor(numeric::Work workPerRollCall) const {
    return parallel_ ? numeric::threadsFor(workPerRollCall * nRc_) : 1;
  }
  // The roll-call loop of one window step.
  template <class Body>
  void forRollCalls(numeric::Work workPerRollCall, Body&& body) const {
    const int threads = threadsFor(workPerRollCall);
    numeric::forChunks(nRc_, numeric::chunkFor(nRc_, workPerRollCall, threads), threads, body);
  }

  const int k_;
  const VoteMatrix& votes_;
  std::int8_t* lowCodes_;
  std::int8_t* highCodes_;
  float* points_;
  float* cutPoints_;
  ErrorMatrix& errors_;
  const int nLeg_;
  const int nRc_;
  const bool parallel_;

  std::vector<float> slot_;          // coordinates of the sorted positions
  std::vector<std::int32_t> order_;  // legislator at each sorted position
  int nOrderings_ = 0;
  std::vector<std::int32_t> orderings_;  // perm's arrangements, 0-based, in call order
  RollCalls rc_;
  long long total_ = 0;                // sum of the counts of the current order
  long long flagSum_ = 0;              // sum of all flags of the legislators
  std::vector<LineWork> lineWork_;     // one per thread
  std::vector<long long> deltaParts_;  // evaluate's sums, one row of orderings per thread
  // storage of resort, sized once
  std::vector<float> resortKeys_;
  std::vector<std::int32_t> resortOrder_;
  std::vector<int> changedAt_;
  std::vector<std::uint8_t> coordinateChanged_;

  // vote steps of the window's legislators, one row per legislator over all
  // roll calls (the matrix stores roll calls contiguously)
  std::vector<std::int8_t> rowStore_;
  std::array<std::int32_t, kMaxSharpenWindow + 1> rowOwner_{};
  std::array<const std::int8_t*, kMaxSharpenWindow> memberRow_{};
  const std::int8_t* rowOf(std::int32_t legislator) const;
};

Sharpener::Sharpener(int k, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes, float* points,
                     float* cutPoints, ErrorMatrix& errors)
    : k_(k),
      votes_(votes),
      lowCodes_(lowCodes),
      highCodes_(highCodes),
      points_(points),
      cutPoints_(cutPoints),
      errors_(errors),
      nLeg_(votes.nLegislators),
      nRc_(votes.nRollCalls),
      parallel_(static_cast<long long>(votes.nLegislators) * votes.nRollCalls >= 100000),
      rc_(votes.nRollCalls) {}

const std::int8_t* Sharpener::rowOf(std::int32_t legislator) const {
  for (int b = 0; b <= k_; ++b)
    if (rowOwner_[static_cast<std::size_t>(b)] == legislator)
      return rowStore_.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(nRc_);
  return nullptr;
}

// Fits roll call j on the current order with kel1pt, on the line every
// ordering of a window is scored on: voters only, in sorted order, each at
// the coordinate of its position, then the sentinel 0.01 above the last voter.
void Sharpener::fit(int j, LineWork& lw) {
  const std::int8_t* column = votes_.rollCall(j);
  int n = 0;
  for (int q = 0; q < nLeg_; ++q) {
    const std::int32_t x = order_[static_cast<std::size_t>(q)];
    const int s = voteStep(column[x]);
    if (s == 0) continue;
    lw.projections[static_cast<std::size_t>(n)] = slot_[static_cast<std::size_t>(q)];
    lw.codes[static_cast<std::size_t>(n)] = s < 0 ? votes::kYea : votes::kNay;
    lw.ids[static_cast<std::size_t>(n)] = x;
    ++n;
  }
  lw.projections[static_cast<std::size_t>(n)] = lw.projections[static_cast<std::size_t>(n - 1)] + 0.01f;
  lw.codes[static_cast<std::size_t>(n)] = votes::kLineNotCast;
  lw.ids[static_cast<std::size_t>(n)] = nLeg_;
  ++n;
  const Kel1ptResult r = kel1pt(n, lw.projections.data(), lw.codes.data(), lw.ids.data(), 0, nullptr, 0, lw.kel);
  rc_.count[static_cast<std::size_t>(j)] = r.errors();
  rc_.cut[static_cast<std::size_t>(j)] = r.cutPoint;
  rc_.lowCode[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(r.lowCode);
  rc_.rsortDecided[static_cast<std::size_t>(j)] = lw.kel.rsortDecided;
}

// walk and its extremes over the boundaries 0 .. w of the current order.
void Sharpener::scanBelow(int j, int w) {
  const std::int8_t* column = votes_.rollCall(j);
  int d = 0, lo = 0, hi = 0;
  for (int q = 0; q < w; ++q) {
    d += voteStep(column[order_[static_cast<std::size_t>(q)]]);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  const auto u = static_cast<std::size_t>(j);
  rc_.walk[u] = d;
  rc_.walkMin[u] = lo;
  rc_.walkMax[u] = hi;
}

// Extremes of walk over the boundaries w+k .. nLegislators. windowWalk is
// walk(w+k), the same for every ordering of the window.
void Sharpener::ensureAbove(int j, int w, int windowWalk) {
  const auto u = static_cast<std::size_t>(j);
  const int start = w + k_;
  if (rc_.aboveValid[u] && start <= rc_.aboveMinAt[u] && start <= rc_.aboveMaxAt[u]) return;
  const std::int8_t* column = votes_.rollCall(j);
  int d = windowWalk;
  int lo = d, loAt = start, hi = d, hiAt = start;
  for (int q = start; q < nLeg_; ++q) {
    d += voteStep(column[order_[static_cast<std::size_t>(q)]]);
    if (d <= lo) {
      lo = d;
      loAt = q + 1;
    }
    if (d >= hi) {
      hi = d;
      hiAt = q + 1;
    }
  }
  rc_.aboveValid[u] = 1;
  rc_.aboveMin[u] = lo;
  rc_.aboveMinAt[u] = loAt;
  rc_.aboveMax[u] = hi;
  rc_.aboveMaxAt[u] = hiAt;
}

// kel1pt's flags for every voter of roll call j from its current cut; the
// flags of missing votes are not on the line and stay as they are.
long long Sharpener::rewriteAllFlags(int j) {
  const auto u = static_cast<std::size_t>(j);
  const std::int8_t* column = votes_.rollCall(j);
  std::uint8_t* flags = errors_.rollCall(j);
  const float c = rc_.cut[u];
  const int low = rc_.lowCode[u];
  long long delta = 0;
  for (int x = 0; x < nLeg_; ++x) {
    const int s = voteStep(column[x]);
    if (s == 0) continue;
    const std::uint8_t f = flagOf(points_[x], s, c, low);
    delta += static_cast<int>(f) - static_cast<int>(flags[x]);
    flags[x] = f;
  }
  return delta;
}

// Makes the vote rows of the legislators at positions w .. w+k-1 available.
void Sharpener::loadWindowRows(int w) {
  std::array<bool, kMaxSharpenWindow + 1> used{};
  std::array<int, kMaxSharpenWindow> missing{};
  int nMissing = 0;
  for (int m = 0; m < k_; ++m) {
    const std::int32_t x = order_[static_cast<std::size_t>(w + m)];
    int found = -1;
    for (int b = 0; b <= k_; ++b)
      if (rowOwner_[static_cast<std::size_t>(b)] == x) found = b;
    if (found >= 0)
      used[static_cast<std::size_t>(found)] = true;
    else
      missing[static_cast<std::size_t>(nMissing++)] = m;
  }
  for (int i = 0; i < nMissing; ++i) {
    const std::int32_t x = order_[static_cast<std::size_t>(w + missing[static_cast<std::size_t>(i)])];
    int b = 0;
    while (used[static_cast<std::size_t>(b)]) ++b;
    used[static_cast<std::size_t>(b)] = true;
    rowOwner_[static_cast<std::size_t>(b)] = x;
    std::int8_t* row = rowStore_.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(nRc_);
    for (int j = 0; j < nRc_; ++j) row[j] = static_cast<std::int8_t>(step(x, j));
  }
  for (int m = 0; m < k_; ++m) memberRow_[static_cast<std::size_t>(m)] = rowOf(order_[static_cast<std::size_t>(w + m)]);
}

// delta[s] = (total of ordering s) - (total of the current order). Only the
// roll calls whose count the window can change contribute; each adds its own
// integers, so the sums do not depend on how the roll calls are shared out.
void Sharpener::evaluate(int w, std::vector<long long>& delta) {
  std::fill(delta.begin(), delta.end(), 0LL);
  long long* d = delta.data();
  const int nOrd = nOrderings_;
  const numeric::Work perRollCall = static_cast<double>(nOrd) * k_;
  const int threads = threadsFor(perRollCall);
  deltaParts_.assign(static_cast<std::size_t>(threads) * static_cast<std::size_t>(nOrd), 0LL);
  numeric::forChunks(nRc_, numeric::chunkFor(nRc_, perRollCall, threads), threads,
                     [&](std::int64_t begin, std::int64_t end, int thread) {
                       long long* part = deltaParts_.data() + static_cast<std::size_t>(thread) * nOrd;
                       for (int j = static_cast<int>(begin); j < end; ++j) evaluateRollCall(j, w, part);
                     });
  for (int t = 0; t < threads; ++t)
    for (int o = 0; o < nOrd; ++o) d[o] += deltaParts_[static_cast<std::size_t>(t) * nOrd + o];
}

// Roll call j's part of evaluate: adds to d[o] the change of its count under
// ordering o.
void Sharpener::evaluateRollCall(int j, int w, long long* d) {
  const int nOrd = nOrderings_;
  const int k = k_;
  const std::int32_t* ords = orderings_.data();
  const auto u = static_cast<std::size_t>(j);
  if (!rc_.twoSided[u]) return;
  int s[kMaxSharpenWindow];
  int windowYeas = 0, windowNays = 0;
  for (int m = 0; m < k; ++m) {
    s[m] = memberRow_[static_cast<std::size_t>(m)][j];
    windowYeas += s[m] < 0;
    windowNays += s[m] > 0;
  }
  // A window of one kind of vote keeps the same sequence of votes.
  if (windowYeas == 0 || windowNays == 0) return;
  if (rc_.windowCannotMatter(j, windowYeas, windowNays)) return;
  const int start = rc_.walk[u];
  ensureAbove(j, w, start + windowNays - windowYeas);
  const int outerMin = std::min(rc_.walkMin[u], rc_.aboveMin[u]);
  const int outerMax = std::max(rc_.walkMax[u], rc_.aboveMax[u]);
  const int yeas = rc_.yeas[u], nays = rc_.nays[u], current = rc_.count[u];
  for (int o = 0; o < nOrd; ++o) {
    const std::int32_t* sigma = ords + static_cast<std::ptrdiff_t>(o) * k;
    int x = start, lo = outerMin, hi = outerMax;
    for (int m = 0; m < k; ++m) {
      x += s[sigma[m]];
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    d[o] += std::min(yeas + lo, nays - hi) - current;
  }
}

// Puts the window in ordering sigma, moves its legislators to their new
// positions and refits what refitting every roll call on the new order
// changes.
void Sharpener::accept(int w, const std::int32_t* sigma) {
  std::array<std::int32_t, kMaxSharpenWindow> before{}, after{};
  std::array<float, kMaxSharpenWindow> oldPoint{}, newPoint{};
  for (int m = 0; m < k_; ++m) before[static_cast<std::size_t>(m)] = order_[static_cast<std::size_t>(w + m)];
  for (int m = 0; m < k_; ++m) {
    const auto um = static_cast<std::size_t>(m);
    after[um] = before[static_cast<std::size_t>(sigma[m])];
    oldPoint[um] = slot_[static_cast<std::size_t>(w + sigma[m])];
    newPoint[um] = slot_[static_cast<std::size_t>(w + m)];
  }
  for (int m = 0; m < k_; ++m) {
    const auto um = static_cast<std::size_t>(m);
    order_[static_cast<std::size_t>(w + m)] = after[um];
    points_[after[um]] = newPoint[um];
  }
  std::array<const std::int8_t*, kMaxSharpenWindow> rowBefore{}, rowAfter{};
  for (int m = 0; m < k_; ++m) {
    rowBefore[static_cast<std::size_t>(m)] = rowOf(before[static_cast<std::size_t>(m)]);
    rowAfter[static_cast<std::size_t>(m)] = rowOf(after[static_cast<std::size_t>(m)]);
  }

  std::atomic<long long> flagDelta{0}, totalDelta{0};
  forRollCalls(4.0 * k_, [&](std::int64_t begin, std::int64_t end, int thread) {
    long long flagPart = 0, totalPart = 0;
    for (int j = static_cast<int>(begin); j < end; ++j)
      acceptRollCall(j, rowBefore, rowAfter, before, after, oldPoint, newPoint, lineWork_[thread], flagPart, totalPart);
    flagDelta.fetch_add(flagPart, std::memory_order_relaxed);
    totalDelta.fetch_add(totalPart, std::memory_order_relaxed);
  });
  flagSum_ += flagDelta.load();
  total_ += totalDelta.load();
}

// Roll call j's part of accept: its fit and flags brought up to date, the
// changes added to flagDelta and totalDelta.
void Sharpener::acceptRollCall(int j, const WindowRows& rowBefore, const WindowRows& rowAfter, const WindowIds& before,
                               const WindowIds& after, const WindowPoints& oldPoint, const WindowPoints& newPoint,
                               LineWork& lw, long long& flagDelta, long long& totalDelta) {
  const auto u = static_cast<std::size_t>(j);
  if (!rc_.twoSided[u]) return;
  bool lineChanged = false, voterMoved = false;
  int windowYeas = 0, windowNays = 0;
  for (int m = 0; m < k_; ++m) {
    const int sb = rowBefore[static_cast<std::size_t>(m)][j];
    const int sa = rowAfter[static_cast<std::size_t>(m)][j];
    lineChanged = lineChanged || sb != sa;
    voterMoved = voterMoved || (sa != 0 && after[static_cast<std::size_t>(m)] != before[static_cast<std::size_t>(m)]);
    windowYeas += sa < 0;
    windowNays += sa > 0;
  }
  if (!voterMoved && rc_.flagsCurrent[u]) return;
  bool cutChanged = false;
  if (lineChanged && (rc_.rsortDecided[u] || !rc_.windowCannotMatter(j, windowYeas, windowNays))) {
    const int oldCount = rc_.count[u];
    const float oldCut = rc_.cut[u];
    const int oldLow = rc_.lowCode[u];
    fit(j, lw);
    totalDelta += rc_.count[u] - oldCount;
    cutChanged = !sameBits(oldCut, rc_.cut[u]) || oldLow != rc_.lowCode[u];
  }
  if (!rc_.flagsCurrent[u] || cutChanged) {
    flagDelta += rewriteAllFlags(j);
  } else {
    // The flags are those of the cut, so only a voter whose move takes it
    // to the other side of the cut (or onto it) changes its flag; the
    // matrix is touched only then.
    const float c = rc_.cut[u];
    const int low = rc_.lowCode[u];
    for (int m = 0; m < k_; ++m) {
      const auto um = static_cast<std::size_t>(m);
      const int sa = rowAfter[um][j];
      if (sa == 0 || after[um] == before[um]) continue;
      const std::uint8_t was = flagOf(oldPoint[um], sa, c, low);
      const std::uint8_t now = flagOf(newPoint[um], sa, c, low);
      if (was == now) continue;
      errors_.at(after[um], j) = now;
      flagDelta += static_cast<int>(now) - static_cast<int>(was);
    }
  }
  rc_.flagsCurrent[u] = 1;
}

// The legislator at position w leaves the window for good: it joins the
// boundaries below the next window.
void Sharpener::advance(int w) {
  const std::int8_t* row = rowOf(order_[static_cast<std::size_t>(w)]);
  for (int j = 0; j < nRc_; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const int s = row[j];
    if (s == 0) continue;
    const int d = rc_.walk[u] + s;
    rc_.walk[u] = d;
    rc_.walkMin[u] = std::min(rc_.walkMin[u], d);
    rc_.walkMax[u] = std::max(rc_.walkMax[u], d);
  }
}

// Every window sorts the coordinates afresh. After an accepted window they
// compare the same, but rsort may arrange legislators of equal coordinate
// differently, and with them the bits of a coordinate (0 and -0 are equal
// keys); a roll call whose line that changes is brought up to date from
// scratch for the next window w+1.
void Sharpener::resort(int w) {
  std::vector<float>& keys = resortKeys_;
  std::vector<std::int32_t>& sorted = resortOrder_;
  std::copy_n(points_, nLeg_, keys.begin());
  std::iota(sorted.begin(), sorted.end(), 0);
  rsort(keys.data(), nLeg_, sorted.data());
  std::vector<int>& changedAt = changedAt_;
  std::vector<std::uint8_t>& coordinateChanged = coordinateChanged_;
  changedAt.clear();
  coordinateChanged.clear();
  for (int q = 0; q < nLeg_; ++q) {
    const auto u = static_cast<std::size_t>(q);
    if (sorted[u] == order_[u]) continue;
    changedAt.push_back(q);
    coordinateChanged.push_back(!sameBits(keys[u], slot_[u]));
  }
  if (changedAt.empty()) return;
  std::swap(order_, sorted);
  std::swap(slot_, keys);
  const std::vector<std::int32_t>& previous = sorted;

  const int nChanged = static_cast<int>(changedAt.size());
  std::atomic<long long> totalDelta{0};
  forRollCalls(2.0 * nChanged, [&](std::int64_t begin, std::int64_t end, int thread) {
    long long part = 0;
    for (int j = static_cast<int>(begin); j < end; ++j) part += resortRollCall(j, w, previous, lineWork_[thread]);
    totalDelta.fetch_add(part, std::memory_order_relaxed);
  });
  total_ += totalDelta.load();
}

// Roll call j's part of resort: refitted when the new order changes its
// line. Returns the change of its count.
long long Sharpener::resortRollCall(int j, int w, const std::vector<std::int32_t>& previous, LineWork& lw) {
  const std::vector<int>& changedAt = changedAt_;
  const std::vector<std::uint8_t>& coordinateChanged = coordinateChanged_;
  const int nChanged = static_cast<int>(changedAt.size());
  long long totalDelta = 0;
  const auto u = static_cast<std::size_t>(j);
  if (!rc_.twoSided[u]) return 0;
  const std::int8_t* column = votes_.rollCall(j);
  bool changed = false;
  for (int i = 0; i < nChanged && !changed; ++i) {
    const auto q = static_cast<std::size_t>(changedAt[static_cast<std::size_t>(i)]);
    const int now = voteStep(column[order_[q]]);
    changed = voteStep(column[previous[q]]) != now || (now != 0 && coordinateChanged[static_cast<std::size_t>(i)]);
  }
  if (!changed) return 0;
  const int oldCount = rc_.count[u];
  const float oldCut = rc_.cut[u];
  const int oldLow = rc_.lowCode[u];
  scanBelow(j, w + 1);
  fit(j, lw);
  rc_.aboveValid[u] = 0;
  totalDelta += rc_.count[u] - oldCount;
  if (!sameBits(oldCut, rc_.cut[u]) || oldLow != rc_.lowCode[u]) rc_.flagsCurrent[u] = 0;
  return totalDelta;
}

void Sharpener::run(const std::atomic<bool>* cancel) {
  // The sorted order and its coordinates: slot_[q] is always the coordinate
  // of legislator order_[q].
  slot_.assign(points_, points_ + nLeg_);
  order_.resize(static_cast<std::size_t>(nLeg_));
  std::iota(order_.begin(), order_.end(), 0);
  rsort(slot_.data(), nLeg_, order_.data());

  nOrderings_ = 1;
  for (int m = 2; m <= k_; ++m) nOrderings_ *= m;
  orderings_.resize(static_cast<std::size_t>(nOrderings_) * static_cast<std::size_t>(k_));
  {
    std::array<std::int32_t, kMaxSharpenWindow> arrangement{}, state{};
    for (int m = 0; m < k_; ++m) arrangement[static_cast<std::size_t>(m)] = m;
    state[0] = 0;
    for (int o = 0; o < nOrderings_; ++o) {
      perm(k_, arrangement.data(), state.data());
      std::copy_n(arrangement.begin(), k_, orderings_.begin() + static_cast<std::ptrdiff_t>(o) * k_);
    }
  }

  const int nThreads = parallel_ ? numeric::threadBudget() : 1;
  lineWork_.reserve(static_cast<std::size_t>(nThreads));
  for (int t = 0; t < nThreads; ++t) lineWork_.emplace_back(nLeg_ + 1);

  std::atomic<long long> flagSum{0}, total{0};
  forRollCalls(8.0 * nLeg_, [&](std::int64_t begin, std::int64_t end, int thread) {
    long long flagPart = 0, totalPart = 0;
    for (int j = static_cast<int>(begin); j < end; ++j) startRollCall(j, lineWork_[thread], flagPart, totalPart);
    flagSum.fetch_add(flagPart, std::memory_order_relaxed);
    total.fetch_add(totalPart, std::memory_order_relaxed);
  });
  flagSum_ = flagSum.load();
  total_ = total.load();
  runWindows(cancel);
}

// Roll call j's counts and first fit; its flags and count added to flagSum
// and total.
void Sharpener::startRollCall(int j, LineWork& lw, long long& flagSum, long long& total) {
  const auto u = static_cast<std::size_t>(j);
  const std::int8_t* column = votes_.rollCall(j);
  const std::uint8_t* flags = errors_.rollCall(j);
  int yeas = 0, nays = 0;
  for (int x = 0; x < nLeg_; ++x) {
    const int s = voteStep(column[x]);
    yeas += s < 0;
    nays += s > 0;
    flagSum += flags[x];
  }
  rc_.yeas[u] = yeas;
  rc_.nays[u] = nays;
  rc_.twoSided[u] = yeas > 0 && nays > 0;
  if (!rc_.twoSided[u]) return;
  fit(j, lw);
  total += rc_.count[u];
  // The flags as given need not be the fit's: they become so at the first
  // accepted window, which refits every roll call.
  rc_.flagsCurrent[u] = 0;
}

// The windows from the lowest position up.
void Sharpener::runWindows(const std::atomic<bool>* cancel) {
  rowStore_.assign(static_cast<std::size_t>(k_ + 1) * static_cast<std::size_t>(nRc_), 0);
  resortKeys_.resize(static_cast<std::size_t>(nLeg_));
  resortOrder_.resize(static_cast<std::size_t>(nLeg_));
  changedAt_.reserve(static_cast<std::size_t>(nLeg_));
  coordinateChanged_.reserve(static_cast<std::size_t>(nLeg_));
  rowOwner_.fill(-1);

  const int nWindows = nLeg_ - k_;
  std::vector<long long> delta(static_cast<std::size_t>(nOrderings_));
  std::vector<float> totals(static_cast<std::size_t>(nOrderings_));
  std::vector<std::int32_t> serial(static_cast<std::size_t>(nOrderings_));
  for (int w = 0; w < nWindows; ++w) {
    throwIfCancelled(cancel);
    loadWindowRows(w);
    evaluate(w, delta);
    for (int o = 0; o < nOrderings_; ++o) {
      totals[static_cast<std::size_t>(o)] = static_cast<float>(total_ + delta[static_cast<std::size_t>(o)]);
      serial[static_cast<std::size_t>(o)] = o;
    }
    // Among equal totals the ordering rsort puts first wins.
    rsort(totals.data(), nOrderings_, serial.data());
    const int best = serial[0];
    const long long bestTotal = total_ + delta[static_cast<std::size_t>(best)];
    // flagSum_ is the current total as the flags count it, which need not be
    // the fits' total.
    const bool accepted = bestTotal < flagSum_;
    if (accepted) accept(w, orderings_.data() + static_cast<std::ptrdiff_t>(best) * k_);
    advance(w);
    if (accepted && w + 1 < nWindows) resort(w);
  }

  for (int j = 0; j < nRc_; ++j) {
    const auto u = static_cast<std::size_t>(j);
    if (!rc_.twoSided[u]) continue;
    cutPoints_[j] = rc_.cut[u];
    lowCodes_[j] = rc_.lowCode[u];
    highCodes_[j] = static_cast<std::int8_t>(votes::kYea + votes::kNay - rc_.lowCode[u]);
    // kel1pt resets the sentinel's cell whenever it fits the roll call.
    if (errors_.ld > nLeg_) errors_.at(nLeg_, j) = 0;
  }
}

}  // namespace

// sharpen
//
//   windowSize  in      window width (2 .. 5; below 2 nothing is done, above
//                       5 it is taken as 5)
//   votes       in      the vote matrix; nLegislators and nRollCalls from it
//   lowCodes    in/out  per roll call, code predicted below the cut
//   highCodes   in/out  per roll call, code predicted above the cut
//   points      in/out  one coordinate per legislator
//   cutPoints   in/out  one cutting point per roll call
//   errors      in/out  flags, legislators by roll calls, with the spare row
//   cancel      in      read before every window (see sharpen.hpp)
//
// The result is that of refitting every roll call with kel1pt for every
// ordering of every window, but an ordering's total is worked out from
// counts along the sorted order (see RollCalls), and kel1pt runs only where
// a fit that is kept can change.
void sharpen(int windowSize, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes, float* points,
             float* cutPoints, ErrorMatrix& errors, const std::atomic<bool>* cancel) {
  if (windowSize < 2) return;
  const int k = std::min(windowSize, kMaxSharpenWindow);
  if (votes.nLegislators <= k) return;
  Sharpener s(k, votes, lowCodes, highCodes, points, cutPoints, errors);
  s.run(cancel);
}

}  // namespace velk::cutplanes
