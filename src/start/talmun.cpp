// talmun: the eigen start from the legislators' disagreement matrix.
//
// The pair statistics cost legislators squared times roll calls. Taken pair by
// pair they would dominate the start of a large run, so they are formed as
// symmetric rank-k updates over blocks of roll calls:
//   common votes c = V V'           (V: 1 where the vote is cast)
//   agreements   a = sum_v I_v I_v' (I_v: 1 where the code is v, one per code)
//   vote sums    s = Z0 Z0'         (Z0: centred votes, missing entries 0)
//   no-overlap   t = Z Z'           (Z: centred votes, missing at P - p_j)
// The counts are sums of 0/1 products, exact in single precision below 2^24,
// and a product of two single-precision values is exact in double, so s holds
// exactly the double sum over the common roll calls (in the library's order)
// and a zero entry of Z0 adds nothing. Only one block of roll calls is ever
// expanded, so the memory stays at a few legislator-square matrices.
#include "start/talmun.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numeric/linalg.hpp"
#include "records/format.hpp"

extern "C" {
void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* beta, float* c, const int* ldc,
            std::size_t uploLength, std::size_t transLength);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t uploLength, std::size_t transLength);
}

namespace velk::start {
namespace {

// Lower triangle of c (n x n, column-major) += a a', a being n x k.
void syrkLower(int n, int k, const float* a, float* c) {
  if (n == 0 || k == 0) return;
  const float one = 1.0f;
  ssyrk_("L", "N", &n, &k, &one, a, &n, &one, c, &n, 1, 1);
}
void syrkLower(int n, int k, const double* a, double* c) {
  if (n == 0 || k == 0) return;
  const double one = 1.0;
  dsyrk_("L", "N", &n, &k, &one, a, &n, &one, c, &n, 1, 1);
}

// Sums of 0/1 products stay exact in single precision while they are below
// 2^24; a longer run of roll calls is summed in chunks into double totals.
constexpr long kExactCountChunk = 1L << 23;

// Symmetric count matrix summed by single-precision rank-k updates in chunks
// short enough to stay exact.
class CountMatrix {
 public:
  explicit CountMatrix(int n) : n_(n), part_(static_cast<std::size_t>(n) * n, 0.0f) {}
  float* part() { return part_.data(); }
  // Ends a chunk: moves the partial sums into the totals.
  void flush() {
    if (total_.empty()) total_.assign(part_.size(), 0.0);
    for (std::size_t e = 0; e < part_.size(); ++e) {
      total_[e] += part_[e];
      part_[e] = 0.0f;
    }
  }
  // Element (i, m), i >= m.
  double at(int i, int m) const {
    std::size_t e = static_cast<std::size_t>(m) * n_ + i;
    return total_.empty() ? part_[e] : total_[e] + part_[e];
  }

 private:
  int n_;
  std::vector<float> part_;
  std::vector<double> total_;
};

// Roll calls per block: the expanded block of centred votes in double stays
// near 16 MB whatever the number of legislators.
int defaultBlockWidth(int nLeg, int nRc) {
  int b = (1 << 21) / std::max(nLeg, 1);
  b = std::clamp(b, 64, 4096);
  return std::max(1, std::min(b, nRc));
}

// The centred vote of a code on a roll call with yea share p (missing: the
// value a missing vote takes).
inline float centred(std::int8_t code, float p, float missing) {
  if (code == 1) return 1.0f - p;
  if (code == 6) return -p;
  if (code == 0) return missing;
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
  std::vector<long long> legCast(nLeg, 0), legYea(nLeg, 0);
  long long allCast = 0, allYea = 0;
  double sumP = 0.0;
  for (int j = 0; j < nRc; ++j) {
    const std::int8_t* col = votes.rollCall(j);
    long long cast = 0, yea = 0;
    for (int i = 0; i < nLeg; ++i) {
      int c = col[i] != 0 ? 1 : 0;
      int y = col[i] == 1 ? 1 : 0;
      cast += c;
      yea += y;
      legCast[i] += c;
      legYea[i] += y;
    }
    float p = cast == 0 ? 0.0f
                        : static_cast<float>(static_cast<double>(yea) / static_cast<double>(cast));
    sh.rollCall[j] = p;
    allCast += cast;
    allYea += yea;
    sumP += p;
  }
  double sumQ = 0.0;
  for (int i = 0; i < nLeg; ++i) {
    float q = legCast[i] == 0 ? 0.0f
                              : static_cast<float>(static_cast<double>(legYea[i]) /
                                                   static_cast<double>(legCast[i]));
    sh.legislator[i] = q;
    sumQ += q;
  }
  sh.overall = allCast == 0 ? 0.0f
                            : static_cast<float>(static_cast<double>(allYea) /
                                                 static_cast<double>(allCast));
  sh.meanRollCall = nRc == 0 ? 0.0f : static_cast<float>(sumP / nRc);
  sh.meanLegislator = nLeg == 0 ? 0.0f : static_cast<float>(sumQ / nLeg);
  return sh;
}

// pairMatrices
//   votes      in   screened votes, nLegislators x nRollCalls
//   shares     in   yeaShares(votes)
//   products   out  C, nLegislators x nLegislators, column-major, symmetric
//   distances  out  D, nLegislators x nLegislators, column-major, symmetric
//   blockWidth in   roll calls per block, 0 for the default
void pairMatrices(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& products,
                  std::vector<float>& distances, int blockWidth) {
  const int n = votes.nLegislators;
  const int nRc = votes.nRollCalls;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  products.assign(nn, 0.0f);
  distances.assign(nn, 0.0f);
  if (n == 0) return;

  const int width =
      blockWidth > 0
          ? std::min({blockWidth, std::max(nRc, 1), static_cast<int>(kExactCountChunk)})
          : defaultBlockWidth(n, nRc);
  const std::size_t blockCells = static_cast<std::size_t>(n) * width;
  CountMatrix common(n), agree(n);
  std::vector<double> sums(nn, 0.0);
  std::vector<float> cast(blockCells);
  std::vector<float> same;
  std::vector<double> z(blockCells);

  long sinceFlush = 0;
  for (int j0 = 0; j0 < nRc; j0 += width) {
    const int w = std::min(width, nRc - j0);
    if (sinceFlush + w > kExactCountChunk) {
      common.flush();
      agree.flush();
      sinceFlush = 0;
    }
    sinceFlush += w;

    // Which cast codes occur in this block: one indicator matrix each.
    std::array<bool, 256> present{};
    for (int jj = 0; jj < w; ++jj) {
      const std::int8_t* col = votes.rollCall(j0 + jj);
      for (int i = 0; i < n; ++i) present[static_cast<std::uint8_t>(col[i])] = true;
    }
    present[0] = false;
    std::array<int, 256> slot{};
    int nCodes = 0;
    for (int v = 0; v < 256; ++v) slot[v] = present[v] ? nCodes++ : -1;
    same.assign(static_cast<std::size_t>(nCodes) * w * n, 0.0f);

    for (int jj = 0; jj < w; ++jj) {
      const std::int8_t* col = votes.rollCall(j0 + jj);
      const float p = shares.rollCall[j0 + jj];
      float* castCol = cast.data() + static_cast<std::size_t>(jj) * n;
      double* zCol = z.data() + static_cast<std::size_t>(jj) * n;
      for (int i = 0; i < n; ++i) {
        const std::int8_t code = col[i];
        castCol[i] = code != 0 ? 1.0f : 0.0f;
        zCol[i] = centred(code, p, 0.0f);
        if (code != 0) {
          int s = slot[static_cast<std::uint8_t>(code)];
          same[(static_cast<std::size_t>(s) * w + jj) * n + i] = 1.0f;
        }
      }
    }
    syrkLower(n, w, cast.data(), common.part());
    syrkLower(n, nCodes * w, same.data(), agree.part());
    syrkLower(n, w, z.data(), sums.data());
  }
  same.clear();
  same.shrink_to_fit();

  // Pairs that never voted together take their product over every roll call,
  // missing votes centred at P - p_j; most data sets have none.
  bool anyApart = false;
  for (int m = 0; m < n && !anyApart; ++m)
    for (int i = m; i < n; ++i)
      if (common.at(i, m) == 0.0) {
        anyApart = true;
        break;
      }
  std::vector<double> apart;
  if (anyApart) {
    apart.assign(nn, 0.0);
    for (int j0 = 0; j0 < nRc; j0 += width) {
      const int w = std::min(width, nRc - j0);
      for (int jj = 0; jj < w; ++jj) {
        const std::int8_t* col = votes.rollCall(j0 + jj);
        const float p = shares.rollCall[j0 + jj];
        const float missing = shares.overall - p;
        double* zCol = z.data() + static_cast<std::size_t>(jj) * n;
        for (int i = 0; i < n; ++i) zCol[i] = centred(col[i], p, missing);
      }
      syrkLower(n, w, z.data(), apart.data());
    }
  }

  for (int m = 0; m < n; ++m) {
    for (int i = m; i < n; ++i) {
      const std::size_t e = static_cast<std::size_t>(m) * n + i;
      const double c = common.at(i, m);
      float cim, dim;
      if (c > 0.0) {
        cim = static_cast<float>(sums[e] / c);
        float agreeShare = static_cast<float>(agree.at(i, m) / c);
        float apartShare = 1.0f - agreeShare;
        dim = apartShare * apartShare;
      } else {
        cim = nRc == 0 ? 0.0f : static_cast<float>(apart[e] / nRc);
        dim = 0.25f;
      }
      const std::size_t t = static_cast<std::size_t>(i) * n + m;
      products[e] = products[t] = cim;
      distances[e] = distances[t] = dim;
    }
  }
}

// talmun
//   votes         in   screened votes, nLegislators x nRollCalls
//   nDims         in   dimensions of the run, for the status lines
//   eigenvectors  out  nLegislators x nLegislators, column-major, column k the
//                      unit eigenvector of eigenvalues[k]
//   eigenvalues   out  nLegislators eigenvalues of B, ascending
//   out           out  the report records
void talmun(const VoteMatrix& votes, int nDims, std::vector<float>& eigenvectors,
            std::vector<float>& eigenvalues, records::Streams& out) {
  static const records::Format sharesLine = records::Format::parse("(3F10.4)");
  static const records::Format statusLine =
      records::Format::parse("(' PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=',3I5,I6)");
  static const records::Format tableRow = records::Format::parse("(I4,6F10.4)");

  const int n = votes.nLegislators;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  eigenvectors.assign(nn, 0.0f);
  eigenvalues.assign(n, 0.0f);

  const YeaShares shares = yeaShares(votes);
  const std::string sharesText =
      sharesLine.write({shares.meanRollCall, shares.meanLegislator, shares.overall});
  out.write(records::kConsole, sharesText);
  out.write(records::kLog23, sharesText);

  std::vector<float> products, b;
  pairMatrices(votes, shares, products, b);

  // Double centring of D, in place: B = -0.5 (D - r_i - r_m + g), element by
  // element in single precision, so B need not be bitwise symmetric.
  std::vector<float> rowMean(n, 0.0f);
  double sumMeans = 0.0;
  for (int i = 0; i < n; ++i) {
    const float* dCol = b.data() + static_cast<std::size_t>(i) * n;  // D is symmetric
    double sum = 0.0;
    for (int m = 0; m < n; ++m) sum += dCol[m];
    rowMean[i] = static_cast<float>(sum / n);
    sumMeans += rowMean[i];
  }
  const float grandMean = n == 0 ? 0.0f : static_cast<float>(sumMeans / n);
  for (int m = 0; m < n; ++m)
    for (int i = 0; i < n; ++i) {
      float& e = b[static_cast<std::size_t>(m) * n + i];
      e = -0.5f * (e - rowMean[i] - rowMean[m] + grandMean);
    }

  std::vector<float> productValues(n, 0.0f), productVectors(nn, 0.0f);
  const int productStatus =
      n == 0 ? 0 : numeric::rs(n, products.data(), n, productValues.data(), productVectors.data(), n);
  products.clear();
  products.shrink_to_fit();
  productVectors.clear();
  productVectors.shrink_to_fit();
  const std::string productStatusText = statusLine.write({nDims, n, productStatus, 0});
  out.write(records::kLog23, productStatusText);
  out.write(records::kConsole, productStatusText);

  const int status =
      n == 0 ? 0 : numeric::rs(n, b.data(), n, eigenvalues.data(), eigenvectors.data(), n);
  const std::string statusText = statusLine.write({nDims, n, status, 0});
  out.write(records::kLog23, statusText);
  out.write(records::kConsole, statusText);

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
  for (int t = 1; t <= 20; ++t) {
    const int k = n - t;
    const float eb = k >= 0 ? eigenvalues[k] : 0.0f;
    const float ec = k >= 0 ? productValues[k] : 0.0f;
    const float pb = sumB == 0.0f ? 0.0f : 100.0f * eb / sumB;
    const float pc = sumC == 0.0f ? 0.0f : 100.0f * ec / sumC;
    cumB += pb;
    cumC += pc;
    const std::string row = tableRow.write(
        {t, eb, pb, static_cast<float>(cumB), ec, pc, static_cast<float>(cumC)});
    out.write(records::kLog23, row);
    out.write(records::kConsole, row);
  }
}

}  // namespace velk::start
