// castStart: the eigen start's pair statistics from the cast votes (see cast_start.hpp).
#include "start/cast_start.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "numeric/cancel.hpp"
#include "numeric/threads.hpp"

namespace velk::start {
namespace {

// The start of the Lanczos basis: a fixed spread, the same on every machine.
double initialCoordinate(int i, int k) {
  std::uint64_t z = (static_cast<std::uint64_t>(i) << 8) + static_cast<std::uint64_t>(k) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0) - 0.5;
}

// The eigenpairs of the symmetric d x d matrix a (row-major, destroyed) by
// cyclic Jacobi rotations: values descending, vectors[k * d + c] the c-th
// component of the k-th vector, each vector's largest component positive.
void symmetricEigen(int d, std::vector<double>& a, std::vector<double>& values, std::vector<double>& vectors) {
  std::vector<double> v(static_cast<std::size_t>(d) * d, 0.0);
  for (int k = 0; k < d; ++k) v[static_cast<std::size_t>(k) * d + k] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (int p = 0; p < d; ++p)
      for (int q = 0; q < d; ++q) {
        const double e = a[static_cast<std::size_t>(p) * d + q];
        all += e * e;
        if (p != q) off += e * e;
      }
    if (off <= 1e-30 * all || off == 0.0) break;
    for (int p = 0; p < d; ++p)
      for (int q = p + 1; q < d; ++q) {
        const double apq = a[static_cast<std::size_t>(p) * d + q];
        if (apq == 0.0) continue;
        const double app = a[static_cast<std::size_t>(p) * d + p], aqq = a[static_cast<std::size_t>(q) * d + q];
        const double theta = (aqq - app) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < d; ++k) {
          double& akp = a[static_cast<std::size_t>(k) * d + p];
          double& akq = a[static_cast<std::size_t>(k) * d + q];
          const double x = akp, y = akq;
          akp = c * x - s * y;
          akq = s * x + c * y;
        }
        for (int k = 0; k < d; ++k) {
          double& apk = a[static_cast<std::size_t>(p) * d + k];
          double& aqk = a[static_cast<std::size_t>(q) * d + k];
          const double x = apk, y = aqk;
          apk = c * x - s * y;
          aqk = s * x + c * y;
        }
        for (int k = 0; k < d; ++k) {
          double& vkp = v[static_cast<std::size_t>(k) * d + p];
          double& vkq = v[static_cast<std::size_t>(k) * d + q];
          const double x = vkp, y = vkq;
          vkp = c * x - s * y;
          vkq = s * x + c * y;
        }
      }
  }
  std::vector<int> order(static_cast<std::size_t>(d));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return a[static_cast<std::size_t>(x) * d + x] > a[static_cast<std::size_t>(y) * d + y];
  });
  values.assign(static_cast<std::size_t>(d), 0.0);
  vectors.assign(static_cast<std::size_t>(d) * d, 0.0);
  for (int k = 0; k < d; ++k) {
    const int from = order[static_cast<std::size_t>(k)];
    values[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(from) * d + from];
    int largest = 0;
    for (int c = 1; c < d; ++c)
      if (std::fabs(v[static_cast<std::size_t>(c) * d + from]) >
          std::fabs(v[static_cast<std::size_t>(largest) * d + from]))
        largest = c;
    const double sign = v[static_cast<std::size_t>(largest) * d + from] < 0 ? -1.0 : 1.0;
    for (int c = 0; c < d; ++c)
      vectors[static_cast<std::size_t>(k) * d + c] = sign * v[static_cast<std::size_t>(c) * d + from];
  }
}

// Every pair of legislators who voted together at least once: the share of
// their shared roll calls on which they disagreed (a random cut separates two
// legislators about as often as they are far apart, so it stands for their
// distance) and the count of those roll calls. Both legislators of a pair
// list it, the others of each in ascending order.
struct Pairs {
  std::vector<std::size_t> start;  // legislator i's pairs: start[i] .. start[i + 1] - 1
  std::vector<std::int32_t> other;
  std::vector<float> target;  // the disagreement share
  std::vector<float> weight;  // the roll calls shared
};

// The refinement by distances reads the pairs of at least this many shared
// roll calls (fewer give too rough a share), in this many steps.
constexpr int kMinShared = 10;
constexpr int kPairSweeps = 60;

Pairs pairsOf(const votes::MemberVotes& cast, const std::atomic<bool>* cancel) {
  const int n = cast.nLegislators();
  double pairWork = 0.0;
  for (int j = 0; j < cast.nRollCalls(); ++j) pairWork += static_cast<double>(cast.members(j)) * cast.members(j);
  const double perLegislator = 2.0 * pairWork / std::max(1, n);
  std::vector<std::vector<std::int32_t>> others(static_cast<std::size_t>(n));
  std::vector<std::vector<float>> targets(static_cast<std::size_t>(n)), weights(static_cast<std::size_t>(n));
  struct Counts {
    std::vector<std::int32_t> shared, agree, touched;
  };
  numeric::PerThread<Counts> counts(numeric::threadBudget());
  numeric::parallelFor(n, perLegislator, [&](int i, int thread) {
    if (cancelRequested(cancel)) return;
    Counts& c = counts.get(thread, [n] {
      return Counts{std::vector<std::int32_t>(static_cast<std::size_t>(n), 0),
                    std::vector<std::int32_t>(static_cast<std::size_t>(n), 0), std::vector<std::int32_t>()};
    });
    c.touched.clear();
    const std::int32_t* rollCalls = cast.rollCallsOf(i);
    const std::int8_t* codes = cast.codesOf(i);
    for (int q = 0; q < cast.votesOf(i); ++q) {
      const int j = rollCalls[q];
      const std::int8_t mine = codes[q];
      for (std::size_t e = cast.rollCallBegin(j); e < cast.rollCallEnd(j); ++e) {
        const std::int32_t m = cast.voters()[e];
        if (c.shared[static_cast<std::size_t>(m)]++ == 0) c.touched.push_back(m);
        c.agree[static_cast<std::size_t>(m)] += cast.codes()[e] == mine;
      }
    }
    std::sort(c.touched.begin(), c.touched.end());
    for (const std::int32_t m : c.touched) {
      const int shared = c.shared[static_cast<std::size_t>(m)], agree = c.agree[static_cast<std::size_t>(m)];
      c.shared[static_cast<std::size_t>(m)] = 0;
      c.agree[static_cast<std::size_t>(m)] = 0;
      if (m == i) continue;
      others[static_cast<std::size_t>(i)].push_back(m);
      targets[static_cast<std::size_t>(i)].push_back(static_cast<float>(shared - agree) / static_cast<float>(shared));
      weights[static_cast<std::size_t>(i)].push_back(static_cast<float>(shared));
    }
  });
  throwIfCancelled(cancel);
  Pairs p;
  p.start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i)
    p.start[static_cast<std::size_t>(i) + 1] =
        p.start[static_cast<std::size_t>(i)] + others[static_cast<std::size_t>(i)].size();
  // Each legislator's pairs into his own range of the arrays, side by side.
  p.other.resize(p.start.back());
  p.target.resize(p.start.back());
  p.weight.resize(p.start.back());
  numeric::parallelFor(n, 3.0 * static_cast<double>(p.start.back()) / std::max(1, n), [&](int i) {
    const auto at = static_cast<std::size_t>(i);
    assert(p.start[at] + others[at].size() == p.start[at + 1]);
    std::copy(others[at].begin(), others[at].end(), p.other.begin() + static_cast<std::ptrdiff_t>(p.start[at]));
    std::copy(targets[at].begin(), targets[at].end(), p.target.begin() + static_cast<std::ptrdiff_t>(p.start[at]));
    std::copy(weights[at].begin(), weights[at].end(), p.weight.begin() + static_cast<std::ptrdiff_t>(p.start[at]));
    std::vector<std::int32_t>().swap(others[at]);
    std::vector<float>().swap(targets[at]);
    std::vector<float>().swap(weights[at]);
  });
  return p;
}

double distance(const double* a, const double* b, int d) {
  double sum = 0.0;
  for (int k = 0; k < d; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

// Moves the points toward distances that match the pairs' disagreement
// shares: weighted least squares of the distances of the pairs that shared
// kMinShared roll calls or more (the others, and the pairs that never met,
// do not pull), each step a half step of every point to its majorisation
// update, all from the same points (so in any order, on any threads).
void fitPairs(int n, int d, const Pairs& p, std::vector<double>& x, const std::atomic<bool>* cancel) {
  // The scale that fits the targets best, once.
  double num = 0.0, den = 0.0;
  for (int i = 0; i < n; ++i)
    for (std::size_t e = p.start[static_cast<std::size_t>(i)]; e < p.start[static_cast<std::size_t>(i) + 1]; ++e) {
      if (p.weight[e] < kMinShared) continue;
      const double dist =
          distance(x.data() + static_cast<std::size_t>(i) * d, x.data() + static_cast<std::size_t>(p.other[e]) * d, d);
      num += p.weight[e] * dist * p.target[e];
      den += p.weight[e] * dist * dist;
    }
  if (den > 0.0)
    for (double& v : x) v *= num / den;
  std::vector<double> next(x.size());
  const double perPoint = static_cast<double>(p.other.size()) / std::max(1, n) * 4.0 * d;
  for (int sweep = 0; sweep < kPairSweeps; ++sweep) {
    throwIfCancelled(cancel);
    numeric::parallelFor(n, perPoint, [&](int i) {
      const double* xi = x.data() + static_cast<std::size_t>(i) * d;
      double* out = next.data() + static_cast<std::size_t>(i) * d;
      double sum[25] = {};
      double total = 0.0;
      for (std::size_t e = p.start[static_cast<std::size_t>(i)]; e < p.start[static_cast<std::size_t>(i) + 1]; ++e) {
        if (p.weight[e] < kMinShared) continue;
        const double* xm = x.data() + static_cast<std::size_t>(p.other[e]) * d;
        const double dist = distance(xi, xm, d);
        const double ratio = dist > 0.0 ? p.target[e] / dist : 0.0;
        for (int k = 0; k < d; ++k) sum[k] += p.weight[e] * (xm[k] + ratio * (xi[k] - xm[k]));
        total += p.weight[e];
      }
      for (int k = 0; k < d; ++k) out[k] = total > 0.0 ? 0.5 * xi[k] + 0.5 * sum[k] / total : xi[k];
    });
    x.swap(next);
  }
}

// The leading d eigenvectors of the eigen start's matrix B, the double-centred
// squared disagreement shares with 0.25 for every pair that never voted
// together, without forming it: B = -0.5 J S J + 0.125 J, S the pairs'
// squared shares less 0.25 (sparse), J the centring. Lanczos with full
// reorthogonalisation from a fixed vector; x (n x d, row-major) receives the
// vectors.
// Returns the Ritz values, largest first (at most 20).
std::vector<double> leadingOfPairs(int n, int d, const Pairs& p, std::vector<double>& x,
                                   const std::atomic<bool>* cancel) {
  const int steps = std::min(n, std::max(4 * d + 40, 80));
  std::vector<double> basis(static_cast<std::size_t>(steps) * n), w(static_cast<std::size_t>(n)),
      centred(static_cast<std::size_t>(n));
  std::vector<double> alpha, beta;
  auto centre = [n](const double* in, double* out) {
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += in[i];
    mean /= n;
    for (int i = 0; i < n; ++i) out[i] = in[i] - mean;
  };
  const double perRow = static_cast<double>(p.other.size()) / std::max(1, n) * 2.0;
  auto apply = [&](const double* v, double* out) {
    centre(v, centred.data());
    numeric::parallelFor(n, perRow, [&](int i) {
      double sum = 0.0;
      for (std::size_t e = p.start[static_cast<std::size_t>(i)]; e < p.start[static_cast<std::size_t>(i) + 1]; ++e)
        sum += (static_cast<double>(p.target[e]) * p.target[e] - 0.25) * centred[static_cast<std::size_t>(p.other[e])];
      w[static_cast<std::size_t>(i)] = -0.5 * sum + 0.125 * centred[static_cast<std::size_t>(i)];
    });
    centre(w.data(), out);
  };
  double* q0 = basis.data();
  for (int i = 0; i < n; ++i) q0[i] = initialCoordinate(i, 0);
  centre(q0, q0);
  double norm = 0.0;
  for (int i = 0; i < n; ++i) norm += q0[i] * q0[i];
  for (int i = 0; i < n; ++i) q0[i] /= std::sqrt(norm);
  std::vector<double> next(static_cast<std::size_t>(n));
  int k = 0;
  for (; k < steps; ++k) {
    throwIfCancelled(cancel);
    const double* q = basis.data() + static_cast<std::size_t>(k) * n;
    apply(q, next.data());
    double a = 0.0;
    for (int i = 0; i < n; ++i) a += q[i] * next[static_cast<std::size_t>(i)];
    alpha.push_back(a);
    // Full reorthogonalisation, twice.
    for (int pass = 0; pass < 2; ++pass)
      for (int l = 0; l <= k; ++l) {
        const double* ql = basis.data() + static_cast<std::size_t>(l) * n;
        double c = 0.0;
        for (int i = 0; i < n; ++i) c += ql[i] * next[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) next[static_cast<std::size_t>(i)] -= c * ql[i];
      }
    double b = 0.0;
    for (int i = 0; i < n; ++i) b += next[static_cast<std::size_t>(i)] * next[static_cast<std::size_t>(i)];
    b = std::sqrt(b);
    if (k + 1 == steps || b < 1e-12) {
      ++k;
      break;
    }
    beta.push_back(b);
    double* qn = basis.data() + static_cast<std::size_t>(k + 1) * n;
    for (int i = 0; i < n; ++i) qn[i] = next[static_cast<std::size_t>(i)] / b;
  }
  std::vector<double> t(static_cast<std::size_t>(k) * k, 0.0);
  for (int r = 0; r < k; ++r) {
    t[static_cast<std::size_t>(r) * k + r] = alpha[static_cast<std::size_t>(r)];
    if (r + 1 < k)
      t[static_cast<std::size_t>(r) * k + r + 1] = t[static_cast<std::size_t>(r + 1) * k + r] =
          beta[static_cast<std::size_t>(r)];
  }
  std::vector<double> values, vectors;
  symmetricEigen(k, t, values, vectors);
  for (int c = 0; c < d; ++c)
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      if (c < k)
        for (int r = 0; r < k; ++r)
          sum += vectors[static_cast<std::size_t>(c) * k + r] * basis[static_cast<std::size_t>(r) * n + i];
      x[static_cast<std::size_t>(i) * d + c] = sum;
    }
  values.resize(static_cast<std::size_t>(std::min(k, 20)));
  return values;
}

// Centres the columns of x, turns them to the axes of its spread (largest
// first) and writes each, of unit length, as a column of vectors.
void principalAxes(int n, int d, std::vector<double>& x, std::vector<float>& vectors) {
  std::vector<double> mean(static_cast<std::size_t>(d), 0.0), cross(static_cast<std::size_t>(d) * d, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k) mean[static_cast<std::size_t>(k)] += x[static_cast<std::size_t>(i) * d + k];
  for (double& m : mean) m /= std::max(1, n);
  for (int i = 0; i < n; ++i) {
    double* xi = x.data() + static_cast<std::size_t>(i) * d;
    for (int k = 0; k < d; ++k) xi[k] -= mean[static_cast<std::size_t>(k)];
    for (int k = 0; k < d; ++k)
      for (int l = 0; l < d; ++l) cross[static_cast<std::size_t>(k) * d + l] += xi[k] * xi[l];
  }
  std::vector<double> values, axes;
  symmetricEigen(d, cross, values, axes);
  vectors.assign(static_cast<std::size_t>(n) * d, 0.0f);
  for (int k = 0; k < d; ++k) {
    const double scale =
        values[static_cast<std::size_t>(k)] > 0.0 ? 1.0 / std::sqrt(values[static_cast<std::size_t>(k)]) : 0.0;
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int c = 0; c < d; ++c)
        sum += x[static_cast<std::size_t>(i) * d + c] * axes[static_cast<std::size_t>(k) * d + c];
      vectors[static_cast<std::size_t>(k) * n + i] = static_cast<float>(sum * scale);
    }
  }
}

}  // namespace

CastStartFit castStart(const votes::MemberVotes& cast, int nDims, std::vector<float>& vectors,
                       const std::atomic<bool>* cancel) {
  const int n = cast.nLegislators(), d = nDims;
  assert(d >= 1 && d <= 25);
  CastStartFit fit;
  if (n == 0) {
    vectors.clear();
    return fit;
  }
  const Pairs pairs = pairsOf(cast, cancel);
  std::vector<double> x(static_cast<std::size_t>(n) * d, 0.0);
  fit.leading = leadingOfPairs(n, d, pairs, x, cancel);
  // The trace of B: -0.5 sum(S) / n + 0.125 (n - 1), the pairs' terms of S
  // summed in order.
  double sumS = 0.0;
  for (const float t : pairs.target) sumS += static_cast<double>(t) * t - 0.25;
  fit.trace = -0.5 * -sumS / n + 0.125 * (n - 1);
  fit.pairs = static_cast<long long>(pairs.other.size() / 2);
  const long long allPairs = static_cast<long long>(n) * (n - 1) / 2;
  fit.pairsApart = allPairs - fit.pairs;
  fit.refined = static_cast<double>(fit.pairsApart) > kRefineApart * static_cast<double>(allPairs);
  if (fit.refined) {
    fitPairs(n, d, pairs, x, cancel);
    principalAxes(n, d, x, vectors);
    return fit;
  }
  // The eigenvectors themselves, in the order of their eigenvalues.
  vectors.assign(static_cast<std::size_t>(n) * d, 0.0f);
  for (int k = 0; k < d; ++k)
    for (int i = 0; i < n; ++i)
      vectors[static_cast<std::size_t>(k) * n + i] = static_cast<float>(x[static_cast<std::size_t>(i) * d + k]);
  return fit;
}

}  // namespace velk::start
