// rsortRunsPrefix: Singleton's quicksort made on runs of equal keys (see
// rsort_runs.hpp and, for the steps themselves, rsort.cpp).
#include "cutplanes/rsort_runs.hpp"

#include <algorithm>
#include <cstdint>

namespace velk::cutplanes {

namespace {

// The line as linked pieces, positions 1-based as in the algorithm. A
// piece's start never changes: a split keeps the first part in the piece and
// gives the rest to a new one after it, and an exchange swaps what two
// pieces hold, not where they stand.
class Pieces {
 public:
  explicit Pieces(RunSortWork& w)
      : key_(w.key), first_(w.first), step_(w.step), start_(w.start), length_(w.length), next_(w.next), prev_(w.prev) {
    key_.clear();
    first_.clear();
    step_.clear();
    start_.clear();
    length_.clear();
    next_.clear();
    prev_.clear();
  }

  int add(float key, int first, int step, int start, int length, int prev, int next) {
    key_.push_back(key);
    first_.push_back(first);
    step_.push_back(step);
    start_.push_back(start);
    length_.push_back(length);
    prev_.push_back(prev);
    next_.push_back(next);
    return static_cast<int>(key_.size()) - 1;
  }

  float key(int q) const { return key_[q]; }
  int start(int q) const { return start_[q]; }
  int end(int q) const { return start_[q] + length_[q]; }  // one past the last position
  int next(int q) const { return next_[q]; }
  int prev(int q) const { return prev_[q]; }
  int carriedAt(int q, int pos) const { return first_[q] + step_[q] * (pos - start_[q]); }

  // The piece holding pos, from a piece q at or before it.
  int find(int q, int pos) const {
    while (end(q) <= pos) q = next_[q];
    return q;
  }

  // Makes pos the start of a piece and returns that piece; q holds pos.
  int split(int q, int pos) {
    const int offset = pos - start_[q];
    if (offset == 0) return q;
    const int r = add(key_[q], first_[q] + step_[q] * offset, step_[q], pos, length_[q] - offset, q, next_[q]);
    if (next_[q] >= 0) prev_[next_[q]] = r;
    next_[q] = r;
    length_[q] = offset;
    return r;
  }

  // The piece holding exactly position pos, from a piece q at or before it.
  int single(int q, int pos) {
    const int r = split(find(q, pos), pos);
    if (length_[r] > 1) split(r, pos + 1);
    return r;
  }

  // Exchanges what pieces a and b hold, each of m positions: position
  // start(a) + s takes what stood at start(b) + m - 1 - s, and the reverse.
  void exchangeReversed(int a, int b, int m) {
    const float ka = key_[a], kb = key_[b];
    const int fa = first_[a] + step_[a] * (m - 1), sa = -step_[a];
    const int fb = first_[b] + step_[b] * (m - 1), sb = -step_[b];
    key_[a] = kb;
    first_[a] = fb;
    step_[a] = sb;
    key_[b] = ka;
    first_[b] = fa;
    step_[b] = sa;
  }

  void set(int q, float key, int carried) {
    key_[q] = key;
    first_[q] = carried;
    step_[q] = 1;
  }

 private:
  std::vector<float>& key_;
  std::vector<std::int32_t>& first_;
  std::vector<std::int32_t>& step_;
  std::vector<std::int32_t>& start_;
  std::vector<std::int32_t>& length_;
  std::vector<std::int32_t>& next_;
  std::vector<std::int32_t>& prev_;
};

}  // namespace

// rsortRunsPrefix
//
// The steps are rsort's, label for label. Three of them change: the scans
// of the partition pass a whole piece whose key lies on their side of the
// pivot; when both scans have stopped, the m iterations that follow (as many
// as both pieces hold from the scans' positions on, and as the scans take to
// meet) exchange the two pieces' positions pairwise if their keys differ and
// nothing if they are equal, so they are made at once; and a short segment
// is finished by straight insertion on its keys, gathered.
void rsortRunsPrefix(int nRuns, const float* runKeys, const std::int32_t* runLengths, int prefix, float* keys,
                     std::int32_t* carried, RunSortWork& work) {
  Pieces line(work);
  int n = 0;
  for (int r = 0; r < nRuns; ++r) {
    line.add(runKeys[r], n, 1, n + 1, runLengths[r], r - 1, r + 1 < nRuns ? r + 1 : -1);
    n += runLengths[r];
  }
  const int needed = prefix < n ? std::max(prefix, 0) : n;
  if (n <= 0 || needed <= 0) return;
  constexpr int kHead = 0;  // the piece at position 1

  auto keyAt = [&line](int q, int pos) { return line.key(line.find(q, pos)); };
  auto exchange = [&line](int qi, int a, int b) {
    const int qa = line.single(qi, a);
    const int qb = line.single(qa, b);
    line.exchangeReversed(qa, qb, 1);
  };

  int stackLow[40];
  int stackHigh[40];
  int stackPiece[40];
  int depth = 0;

  int i = 1;
  int j = n;
  int qi = kHead;  // the piece starting at i
  int r128 = 48;
  int k = 0;
  int l = 0;
  int p = 0;
  float t = 0.0f;
  int qk = 0, ql = 0;

stepA:
  if (i == j) goto stepPop;
  if (r128 > 75)
    r128 -= 28;
  else
    r128 += 5;

stepB:
  k = i;
  p = i + static_cast<int>((static_cast<std::int64_t>(j - i) * r128) / 128);
  t = keyAt(qi, p);
  if (line.key(qi) > t) {
    exchange(qi, i, p);
    t = keyAt(qi, p);
  }
  l = j;
  if (keyAt(qi, j) < t) {
    exchange(qi, p, j);
    t = keyAt(qi, p);
    if (line.key(qi) > t) {
      exchange(qi, i, p);
      t = keyAt(qi, p);
    }
  }
  qk = qi;
  ql = line.find(qi, l);

stepPartition:
  // do --l while key(l) > t
  --l;
  if (l < line.start(ql)) ql = line.prev(ql);
  while (line.key(ql) > t) {
    l = line.start(ql) - 1;
    ql = line.prev(ql);
  }
  // do ++k while key(k) < t
  ++k;
  if (k >= line.end(qk)) qk = line.next(qk);
  while (line.key(qk) < t) {
    k = line.end(qk);
    qk = line.next(qk);
  }
  if (k <= l) {
    const int m = std::min({line.end(qk) - k, l - line.start(ql) + 1, (l - k) / 2 + 1});
    if (qk != ql && line.key(qk) != line.key(ql)) {
      const int qx = line.split(qk, k);
      if (line.end(qx) > k + m) line.split(qx, k + m);
      const int qy = line.split(ql, l - m + 1);
      if (line.end(qy) > l + 1) line.split(qy, l + 1);
      line.exchangeReversed(qx, qy, m);
      qk = qx;
      ql = qy;
    }
    k += m - 1;
    l -= m - 1;
    goto stepPartition;
  }
  {
    // The parts [i, l] and [k, j] start pieces of their own.
    const int qkStart = line.split(qk, k);
    if (l + 1 < k && l + 1 < line.end(ql)) line.split(ql, l + 1);
    if (l - i > j - k) {
      stackLow[depth] = i;
      stackHigh[depth] = l;
      stackPiece[depth] = qi;
      ++depth;
      i = k;
      qi = qkStart;
    } else {
      stackLow[depth] = k;
      stackHigh[depth] = j;
      stackPiece[depth] = qkStart;
      ++depth;
      j = l;
    }
  }
  goto stepC;

stepPop:
  if (depth == 0) goto done;
  --depth;
  i = stackLow[depth];
  j = stackHigh[depth];
  qi = stackPiece[depth];

stepC:
  if (i > needed) goto stepPop;
  if (j - i >= 11) goto stepB;
  if (i == 1) goto stepA;
  {
    // Straight insertion of at most 11 keys; the key below position i is not
    // greater than any of them, so no shift leaves the segment.
    float segmentKeys[12];
    std::int32_t segmentCarried[12];
    const int size = j - i + 1;
    for (int q = qi, pos = i, s = 0; s < size; ++s, ++pos) {
      q = line.find(q, pos);
      segmentKeys[s] = line.key(q);
      segmentCarried[s] = line.carriedAt(q, pos);
    }
    for (int q = 0; q + 1 < size; ++q) {
      if (segmentKeys[q] > segmentKeys[q + 1]) {
        const float liftedKey = segmentKeys[q + 1];
        const std::int32_t liftedCarried = segmentCarried[q + 1];
        int s = q + 1;
        while (s >= 1 && segmentKeys[s - 1] > liftedKey) {
          segmentKeys[s] = segmentKeys[s - 1];
          segmentCarried[s] = segmentCarried[s - 1];
          --s;
        }
        segmentKeys[s] = liftedKey;
        segmentCarried[s] = liftedCarried;
      }
    }
    for (int q = qi, s = 0; s < size; ++s) {
      q = line.single(q, i + s);
      line.set(q, segmentKeys[s], segmentCarried[s]);
    }
  }
  goto stepPop;

done:
  for (int q = kHead, pos = 1; pos <= needed; ++pos) {
    q = line.find(q, pos);
    keys[pos - 1] = line.key(q);
    carried[pos - 1] = line.carriedAt(q, pos);
  }
}

}  // namespace velk::cutplanes
