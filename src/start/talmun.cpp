// talmun: the eigen start from the legislators' disagreement matrix.
//
// The pair statistics cost legislators squared times roll calls when every
// legislator sits throughout; a whole chamber history is mostly "not a
// member", and each legislator's cast votes lie in a short stretch of the roll
// calls. So each legislator keeps only the stretch from his first to his last
// cast vote, and a pair is summed over the overlap of the two stretches: pairs
// who never sat together cost nothing. Every pair is summed by one thread in
// roll-call order, so the results are the same for any number of threads.
// Counts are exact integers; the vote products of two single-precision
// values are exact in double and summed in double.

#include "start/talmun.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numeric/band_eigen.hpp"
#include "numeric/cancel.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/lanczos.hpp"
#include "numeric/linalg.hpp"
#include "numeric/threads.hpp"
#include "numeric/vector_clones.hpp"
#include "votes/vote_codes.hpp"

namespace velk::start {
namespace {

using numeric::roundedShare;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// The centred vote of a code on a roll call with yea share p (missing: the
// value a missing vote takes).
inline float centred(std::int8_t code, float p, float missing) {
  if (code == kYea) return 1.0f - p;
  if (code == kNay) return -p;
  if (code == kNotCast) return missing;
  return 0.0f;
}

}  // namespace

// yeaShares
//   votes  in   screened votes
// Returns p_j, q_i, P and the two means of the report; a share without a cast
// vote behind it is 0.
YeaShares yeaShares(const VoteMatrix& votes) {
  const int nLeg = votes.nLegislators;
  const int nRc = votes.nRollCalls;
  YeaShares sh;
  sh.rollCall.assign(nRc, 0.0f);
  sh.legislator.assign(nLeg, 0.0f);
  // The counts are integers, split among the threads by roll call and by
  // bands of legislators; the sums of shares then run in order.
  std::vector<long long> legCast(nLeg, 0), legYea(nLeg, 0), rcCast(nRc, 0), rcYea(nRc, 0);
  numeric::parallelFor(nRc, 2.0 * nLeg, [&](int j) {
    const std::int8_t* col = votes.rollCall(j);
    long long cast = 0, yea = 0;
    for (int i = 0; i < nLeg; ++i) {
      cast += col[i] != kNotCast ? 1 : 0;
      yea += col[i] == kYea ? 1 : 0;
    }
    rcCast[j] = cast;
    rcYea[j] = yea;
  });
  constexpr int kBand = 1024;
  numeric::parallelFor((nLeg + kBand - 1) / kBand, 2.0 * kBand * nRc, [&](int band) {
    const int i0 = band * kBand, i1 = std::min(nLeg, i0 + kBand);
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* col = votes.rollCall(j);
      for (int i = i0; i < i1; ++i) {
        legCast[i] += col[i] != kNotCast ? 1 : 0;
        legYea[i] += col[i] == kYea ? 1 : 0;
      }
    }
  });
  long long allCast = 0, allYea = 0;
  double sumP = 0.0;
  for (int j = 0; j < nRc; ++j) {
    const float p = roundedShare(rcYea[j], rcCast[j]);
    sh.rollCall[j] = p;
    allCast += rcCast[j];
    allYea += rcYea[j];
    sumP += p;
  }
  double sumQ = 0.0;
  for (int i = 0; i < nLeg; ++i) {
    const float q = roundedShare(legYea[i], legCast[i]);
    sh.legislator[i] = q;
    sumQ += q;
  }
  sh.overall = roundedShare(allYea, allCast);
  sh.meanRollCall = nRc == 0 ? 0.0f : static_cast<float>(sumP / nRc);
  sh.meanLegislator = nLeg == 0 ? 0.0f : static_cast<float>(sumQ / nLeg);
  return sh;
}

namespace {

// One chunk of a pair's overlap: len roll calls of the two legislators'
// codes (ci, cm) and centred votes (zi, zm). Adds the votes both cast and
// those they agree on to common and agree, and the products to the four
// running sums: the first `groups` roll calls (a multiple of four) by groups
// of four, one to each sum, then those from `rest` on to the first.
VELK_ALWAYS_INLINE void pairChunkBody(const std::int8_t* ci, const std::int8_t* cm, const float* zi, const float* zm,
                                      int len, int groups, int rest, int& common, int& agree, double* part) {
  int c = 0, a = 0;
  for (int k = 0; k < len; ++k) {
    const int both = (ci[k] != kNotCast) & (cm[k] != kNotCast);
    c += both;
    a += both & (ci[k] == cm[k]);
  }
  common += c;
  agree += a;
  double p[4] = {part[0], part[1], part[2], part[3]};
  for (int k = 0; k < groups; k += 4)
    for (int r = 0; r < 4; ++r) p[r] += static_cast<double>(zi[k + r]) * static_cast<double>(zm[k + r]);
  for (int k = rest; k < len; ++k) p[0] += static_cast<double>(zi[k]) * static_cast<double>(zm[k]);
  for (int r = 0; r < 4; ++r) part[r] = p[r];
}

VELK_BOTH_WIDTHS(pairChunk)

}  // namespace

// pairMatrices
//   votes      in   screened votes, nLegislators x nRollCalls
//   shares     in   yeaShares(votes)
//   products   out  C, nLegislators x nLegislators, column-major, symmetric
//   distances  out  D, nLegislators x nLegislators, column-major, symmetric
//   cancel     in   read before every legislator's row of pairs
void pairMatrices(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& products,
                  std::vector<float>& distances, const std::atomic<bool>* cancel) {
  const int n = votes.nLegislators;
  const int nRc = votes.nRollCalls;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  products.assign(nn, 0.0f);
  distances.assign(nn, 0.0f);
  if (n == 0) return;

  // Stretch of each legislator: first cast vote to one past the last.
  // Bands of legislators, each read down every roll call's column.
  std::vector<int> first(n, nRc), last(n, 0);
  constexpr int kBand = 1024;
  numeric::parallelFor((n + kBand - 1) / kBand, 1.0 * kBand * nRc, [&](int band) {
    if (cancelRequested(cancel)) return;
    const int i0 = band * kBand, i1 = std::min(n, i0 + kBand);
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* col = votes.rollCall(j);
      for (int i = i0; i < i1; ++i)
        if (col[i] != kNotCast) {
          first[i] = std::min(first[i], j);
          last[i] = j + 1;
        }
    }
  });
  throwIfCancelled(cancel);
  std::vector<std::size_t> offset(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    if (last[i] <= first[i]) first[i] = last[i] = 0;
    offset[i + 1] = offset[i] + static_cast<std::size_t>(last[i] - first[i]);
  }
  // Each stretch laid out along the roll calls: the code, and the centred
  // vote (0 where missing, so a missing vote adds nothing to a sum).
  std::vector<std::int8_t> code(offset[n]);
  std::vector<float> centredVote(offset[n]);
  const numeric::Work meanStretch = n == 0 ? 0.0 : static_cast<double>(offset[n]) / n;
  numeric::parallelFor(n, 4.0 * meanStretch, [&](int i) {
    std::int8_t* c = code.data() + offset[i];
    float* z = centredVote.data() + offset[i];
    for (int j = first[i]; j < last[i]; ++j) {
      const std::int8_t v = votes.at(i, j);
      c[j - first[i]] = v;
      z[j - first[i]] = centred(v, shares.rollCall[j], 0.0f);
    }
  });

  // Pairs with no common vote take the mean product over every roll call
  // with missing votes centred at m_j = P - p_j. Writing each centred vote as
  // m_j plus a deviation d that is non-zero only where the legislator voted,
  // the sum is sum m_j^2 + sum m_j d_i + sum m_j d_m, the product of the two
  // deviations vanishing where they never meet: one sum per legislator.
  double missingSquares = 0.0;
  for (int j = 0; j < nRc; ++j) {
    const double m = static_cast<float>(shares.overall - shares.rollCall[j]);
    missingSquares += m * m;
  }
  std::vector<double> deviationSum(n, 0.0);
  numeric::parallelFor(n, 4.0 * meanStretch, [&](int i) {
    double sum = 0.0;
    for (int j = first[i]; j < last[i]; ++j) {
      const std::int8_t v = votes.at(i, j);
      if (v == kNotCast) continue;
      const float p = shares.rollCall[j];
      const float missing = shares.overall - p;
      sum +=
          static_cast<double>(missing) * (static_cast<double>(centred(v, p, missing)) - static_cast<double>(missing));
    }
    deviationSum[i] = sum;
  });

  // Pairs in blocks of kPairBlock x kPairBlock legislators, and each pair's
  // stretch in chunks of kChunk roll calls counted from its own start, so
  // that a block's stretches are read from memory once for all its pairs.
  // A pair's sums keep their order: four running sums over the groups of four
  // roll calls from the start of its overlap, in order, the remainder added
  // to the first, then (s0 + s1) + (s2 + s3).
  constexpr int kPairBlock = 16;
  constexpr int kChunk = 1024;  // a multiple of four
  const int nBlocks = (n + kPairBlock - 1) / kPairBlock;
  auto store = [&](int i, int m, int common, int agree, double sum) {
    float cim, dim;
    if (common > 0) {
      cim = static_cast<float>(sum / common);
      const float agreeShare = roundedShare(agree, common);
      const float apartShare = 1.0f - agreeShare;
      dim = apartShare * apartShare;
    } else {
      const double total = missingSquares + deviationSum[i] + deviationSum[m];
      cim = nRc == 0 ? 0.0f : static_cast<float>(total / nRc);
      dim = 0.25f;
    }
    const std::size_t e = static_cast<std::size_t>(m) * n + i;
    const std::size_t t = static_cast<std::size_t>(i) * n + m;
    products[e] = products[t] = cim;
    distances[e] = distances[t] = dim;
  };
  // A row of blocks bi holds bi + 1 blocks of up to kPairBlock^2 pairs.
  const numeric::Work rowWork = 4.0 * kPairBlock * kPairBlock * meanStretch * (nBlocks + 1) / 2.0;
  numeric::forChunks(nBlocks, 1, numeric::threadsFor(rowWork * nBlocks), [&](std::int64_t row, std::int64_t) {
    // The longest rows first: the last ones to finish are then short.
    const int bi = nBlocks - 1 - static_cast<int>(row);
    const int i0 = bi * kPairBlock, i1 = std::min(n, i0 + kPairBlock);
    struct Pair {
      int i, m, lo, core, hi, common, agree;
      double part[4];
    };
    Pair pairs[kPairBlock * kPairBlock];
    for (int bm = 0; bm <= bi; ++bm) {
      if (cancelRequested(cancel)) return;
      const int m0 = bm * kPairBlock, m1 = std::min(n, m0 + kPairBlock);
      int nPairs = 0, longest = 0;
      for (int i = i0; i < i1; ++i)
        for (int m = m0; m < m1 && m <= i; ++m) {
          Pair& q = pairs[nPairs++];
          q.i = i;
          q.m = m;
          q.lo = std::max(first[i], first[m]);
          q.hi = std::max(q.lo, std::min(last[i], last[m]));
          q.core = q.lo + (q.hi - q.lo) / 4 * 4;
          q.common = q.agree = 0;
          q.part[0] = q.part[1] = q.part[2] = q.part[3] = 0.0;
          longest = std::max(longest, q.hi - q.lo);
        }
      for (int from = 0; from < longest; from += kChunk) {
        for (int p = 0; p < nPairs; ++p) {
          Pair& q = pairs[p];
          const int a = q.lo + from;
          if (a >= q.hi) continue;
          const int b = std::min(q.hi, a + kChunk);
          const std::int8_t* ci = code.data() + offset[q.i] + (a - first[q.i]);
          const std::int8_t* cm = code.data() + offset[q.m] + (a - first[q.m]);
          const float* zi = centredVote.data() + offset[q.i] + (a - first[q.i]);
          const float* zm = centredVote.data() + offset[q.m] + (a - first[q.m]);
          const int groups = std::max(0, std::min(b, q.core) - a);  // a multiple of four
          pairChunk(ci, cm, zi, zm, b - a, groups, std::max(groups, q.core - a), q.common, q.agree, q.part);
        }
      }
      for (int p = 0; p < nPairs; ++p) {
        const Pair& q = pairs[p];
        const double sum = q.lo < q.hi ? (q.part[0] + q.part[1]) + (q.part[2] + q.part[3]) : 0.0;
        store(q.i, q.m, q.common, q.agree, sum);
      }
    }
  });
  throwIfCancelled(cancel);
}

namespace {

// From this many legislators on, and for the leading vectors of one or two
// dimensions, the decomposition is partial (see talmun.hpp).
constexpr int kPartialFrom = 3000;

// B = -0.5 (D - r_i - r_m + g) in place of D, element by element in single
// precision, so B need not be bitwise symmetric; the decompositions read its
// lower triangle. Every element and every row mean has its own sum, so the
// result does not depend on the threads.
void doubleCentre(int n, std::vector<float>& b) {
  std::vector<float> rowMean(n, 0.0f);
  numeric::parallelFor(n, 1.0 * n, [&](int i) {
    const float* dCol = b.data() + static_cast<std::size_t>(i) * n;  // D is symmetric
    double sum = 0.0;
    for (int m = 0; m < n; ++m) sum += dCol[m];
    rowMean[i] = static_cast<float>(sum / n);
  });
  double sumMeans = 0.0;
  for (int i = 0; i < n; ++i) sumMeans += rowMean[i];
  const float grandMean = n == 0 ? 0.0f : static_cast<float>(sumMeans / n);
  numeric::parallelFor(n, 2.0 * n, [&](int m) {
    for (int i = 0; i < n; ++i) {
      float& e = b[static_cast<std::size_t>(m) * n + i];
      e = -0.5f * (e - rowMean[i] - rowMean[m] + grandMean);
    }
  });
}

// The pair statistics and B: what both decompositions start from.
void startMatrices(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& products,
                   std::vector<float>& b, const std::atomic<bool>* cancel) {
  pairMatrices(votes, shares, products, b, cancel);
  doubleCentre(votes.nLegislators, b);
}

// Every eigenpair of B and the eigenvalues of C, by the dense solver. The two
// decompositions are independent: each runs on a thread of its own (the
// solver keeps the library on its calling thread, so neither result depends
// on the thread count).
void fullDecomposition(int n, std::vector<float>& products, const std::vector<float>& b,
                       std::vector<float>& eigenvalues, std::vector<float>& eigenvectors,
                       std::vector<float>& productValues, int& status, int& productStatus) {
  eigenvectors.assign(static_cast<std::size_t>(n) * n, 0.0f);
  if (n > 0)
    numeric::bothOf([&] { productStatus = numeric::eigenvalues(n, products.data(), n, productValues.data()); },
                    [&] { status = numeric::rs(n, b.data(), n, eigenvalues.data(), eigenvectors.data(), n); });
  products.clear();
  products.shrink_to_fit();
}

// The leading eigenvectors of B by Lanczos and all eigenvalues of B and C by
// the band reduction; B's storage is freed after use, C's too. Returns false
// (having changed nothing but B's upper triangle) when Lanczos did not
// settle or a leading vector has an exact zero, whose sign no later flip
// could make agree with the dense solver's.
bool partialDecomposition(int n, int nLeading, std::vector<float>& products, std::vector<float>& b,
                          std::vector<float>& eigenvalues, std::vector<float>& leading,
                          std::vector<float>& productValues, int& status, int& productStatus,
                          const std::atomic<bool>* cancel) {
  // Both triangles as the dense solver sees the lower one, a block of
  // columns of the upper triangle at a time.
  constexpr int kColumns = 64;
  numeric::parallelFor((n + kColumns - 1) / kColumns, 2.0 * kColumns * n, [&](int block) {
    if (cancelRequested(cancel)) return;
    const int i0 = block * kColumns, i1 = std::min(n, i0 + kColumns);
    for (int m = 0; m < i1; ++m)
      for (int i = std::max(i0, m + 1); i < i1; ++i)
        b[static_cast<std::size_t>(i) * n + m] = b[static_cast<std::size_t>(m) * n + i];
  });
  throwIfCancelled(cancel);
  leading.assign(static_cast<std::size_t>(n) * nLeading, 0.0f);
  std::vector<double> values(static_cast<std::size_t>(nLeading));
  if (numeric::leadingEigenpairs(n, b.data(), n, nLeading, leading.data(), n, values.data(), cancel) != 0) return false;
  for (float x : leading)
    if (x == 0.0f) return false;
  numeric::eigenvaluesByBand(n, b.data(), n, eigenvalues.data(), status, products.data(), n, productValues.data(),
                             productStatus, cancel);
  std::vector<float>().swap(b);
  std::vector<float>().swap(products);
  return true;
}

// The solvers' status and the eigenvalue table.
void tabulate(int n, int status, int productStatus, const std::vector<float>& eigenvalues,
              const std::vector<float>& productValues, EigenStartReport& out);

}  // namespace

void talmun(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& eigenvectors,
            std::vector<float>& eigenvalues, EigenStartReport& report, const std::atomic<bool>* cancel) {
  const int n = votes.nLegislators;
  eigenvalues.assign(n, 0.0f);
  std::vector<float> products, b, productValues(n, 0.0f);
  startMatrices(votes, shares, products, b, cancel);
  throwIfCancelled(cancel);
  int status = 0, productStatus = 0;
  fullDecomposition(n, products, b, eigenvalues, eigenvectors, productValues, status, productStatus);
  tabulate(n, status, productStatus, eigenvalues, productValues, report);
}

void talmun(const VoteMatrix& votes, const YeaShares& shares, int nLeading, std::vector<float>& leadingVectors,
            std::vector<float>& eigenvalues, EigenStartReport& report, const std::atomic<bool>* cancel) {
  const int n = votes.nLegislators;
  const int kept = std::max(0, std::min(nLeading, n));
  eigenvalues.assign(n, 0.0f);
  std::vector<float> products, b, productValues(n, 0.0f);
  startMatrices(votes, shares, products, b, cancel);
  throwIfCancelled(cancel);
  int status = 0, productStatus = 0;
  if (!(n >= kPartialFrom && kept >= 1 && kept <= 2 &&
        partialDecomposition(n, kept, products, b, eigenvalues, leadingVectors, productValues, status, productStatus,
                             cancel))) {
    throwIfCancelled(cancel);
    std::vector<float> all;
    fullDecomposition(n, products, b, eigenvalues, all, productValues, status, productStatus);
    std::vector<float>().swap(b);
    leadingVectors.assign(static_cast<std::size_t>(n) * kept, 0.0f);
    for (int m = 0; m < kept; ++m)
      std::copy_n(all.data() + static_cast<std::size_t>(n - 1 - m) * n, n,
                  leadingVectors.data() + static_cast<std::size_t>(m) * n);
  }
  tabulate(n, status, productStatus, eigenvalues, productValues, report);
}

namespace {

void tabulate(int n, int status, int productStatus, const std::vector<float>& eigenvalues,
              const std::vector<float>& productValues, EigenStartReport& out) {
  out.status = status;
  out.productStatus = productStatus;
  out.table.clear();
  // The percentages divide the signed eigenvalue by the sum of absolute values,
  // so they are signed and their running sums may pass 100. Rows past the last
  // eigenvalue (fewer than 20 legislators) show zeros.
  double absB = 0.0, absC = 0.0;
  for (int k = 0; k < n; ++k) {
    absB += std::fabs(eigenvalues[k]);
    absC += std::fabs(productValues[k]);
  }
  const float sumB = static_cast<float>(absB);
  const float sumC = static_cast<float>(absC);
  double cumB = 0.0, cumC = 0.0;
  for (int t = 1; t <= kEigenvalueRows; ++t) {
    const int k = n - t;
    const float eb = k >= 0 ? eigenvalues[k] : 0.0f;
    const float ec = k >= 0 ? productValues[k] : 0.0f;
    const float pb = sumB == 0.0f ? 0.0f : 100.0f * eb / sumB;
    const float pc = sumC == 0.0f ? 0.0f : 100.0f * ec / sumC;
    cumB += pb;
    cumC += pc;
    out.table.push_back({t, eb, pb, static_cast<float>(cumB), ec, pc, static_cast<float>(cumC)});
  }
}

}  // namespace

}  // namespace velk::start
