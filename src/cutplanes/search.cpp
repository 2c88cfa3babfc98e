// search: the cutting-plane search of one roll call.
#include "cutplanes/search.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "cutplanes/rsort.hpp"
#include "numeric/ordered_sum.hpp"
#include "numeric/vector_clones.hpp"
#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk::cutplanes {

using votes::lineCode;

SearchWork::SearchWork(int nLegislators, int nDims, int maxFitIterations)
    : line(nLegislators),
      keys(static_cast<std::size_t>(nLegislators)),
      ids(static_cast<std::size_t>(nLegislators)),
      codes(static_cast<std::size_t>(nLegislators)),
      kel(nLegislators),
      sort(nLegislators),
      projections(static_cast<std::size_t>(nLegislators)),
      wideProjections(static_cast<std::size_t>(nLegislators)),
      r(static_cast<std::size_t>(nDims)),
      y(static_cast<std::size_t>(nDims)),
      cloud(static_cast<std::size_t>(nLegislators) * static_cast<std::size_t>(nDims)),
      svd(nLegislators, nDims),
      nLegislators_(nLegislators),
      nDims_(nDims) {
  reserveHistory(maxFitIterations);
}

void SearchWork::reserveHistory(int nFitIterations) {
  const auto n = static_cast<std::size_t>(std::max(nFitIterations, 0));
  if (historyErrors.size() >= n) return;
  historyNormals.resize(n * static_cast<std::size_t>(nDims_));
  historyErrors.resize(n);
  historyCuts.resize(n);
  historyLowCodes.resize(n);
  historyHighCodes.resize(n);
  historyKeys.resize(n);
  historyIds.resize(n);
}

namespace {

// x . y over D coordinates as numeric::dot sums them (D = 0: nDims at run
// time), so that the loops over legislators can run as vector loops.
template <int D>
inline double dotOf(const float* x, const float* y, int nDims) {
  if constexpr (D == 0) {
    return numeric::dot(x, y, nDims);
  } else {
    double sum = 0.0;
    for (int k = 0; k < D; ++k) sum += static_cast<double>(x[k]) * static_cast<double>(y[k]);
    return sum;
  }
}

template <int D>
VELK_ALWAYS_INLINE void projectAllBody(const Matrix<float>& points, const float* z, float* projections) {
  const int nDims = D == 0 ? points.cols : D;
  const float* x = points.data.data();
#pragma omp simd
  for (int i = 0; i < points.rows; ++i)
    projections[i] = static_cast<float>(dotOf<D>(z, x + static_cast<std::size_t>(i) * nDims, nDims));
}

// The cloud of searchCloud. Only a misclassified legislator pulls the plane
// toward himself; one on the plane already (p equal to the cut) would move
// by nothing anyway. Written without branches, as a vector loop.
template <int D>
VELK_ALWAYS_INLINE void cloudOfBody(const Matrix<float>& points, const std::int8_t* votes, const float* z,
                                    const float* projections, float cut, int lowCode, int highCode, float* cloud) {
  const int n = points.rows;
  const int nDims = D == 0 ? points.cols : D;
  const float* xs = points.data.data();
#pragma omp simd
  for (int i = 0; i < n; ++i) {
    const float* x = xs + static_cast<std::size_t>(i) * nDims;
    const float p = projections[i];
    const int v = votes[i];
    const int onPlane = !(p < cut) & !(p > cut);
    const int wrong = (v != 0) & (((p < cut) & (v == highCode)) | ((p > cut) & (v == lowCode)));
    const int stays = onPlane | wrong;
    const double d = static_cast<double>(cut) - static_cast<double>(p);
    for (int k = 0; k < nDims; ++k) {
      const float moved = static_cast<float>(static_cast<double>(x[k]) + d * static_cast<double>(z[k]));
      cloud[static_cast<std::size_t>(k) * n + i] = stays ? x[k] : moved;
    }
  }
}

// The mean of a column of the cloud, as float(sum in legislator order / n):
// from a vector sum when that settles the rounding (see ordered_sum.hpp).
VELK_ALWAYS_INLINE float columnMeanBody(const float* column, int n) {
  double sum = 0.0, abs = 0.0;
#pragma omp simd reduction(+ : sum, abs)
  for (int i = 0; i < n; ++i) {
    sum += static_cast<double>(column[i]);
    abs += std::fabs(static_cast<double>(column[i]));
  }
  float mean;
  if (numeric::roundedOrderedSum(sum, abs, n, static_cast<double>(n), mean)) return mean;
  double running = 0.0;
  for (int i = 0; i < n; ++i) running += static_cast<double>(column[i]);
  return static_cast<float>(running / static_cast<double>(n));
}

VELK_BOTH_WIDTHS_D(projectAll)
VELK_BOTH_WIDTHS_D(cloudOf)
VELK_BOTH_WIDTHS(columnMean)

}  // namespace

void searchProject(const Matrix<float>& points, const float* z, float* projections) {
  switch (points.cols) {
    case 1:
      return projectAll<1>(points, z, projections);
    case 2:
      return projectAll<2>(points, z, projections);
    case 3:
      return projectAll<3>(points, z, projections);
    default:
      return projectAll<0>(points, z, projections);
  }
}

void searchLine(int n, const float* projections, const std::int8_t* votes, SearchWork& work) {
  float* keys = work.keys.data();
  std::int32_t* ids = work.ids.data();
  for (int i = 0; i < n; ++i) {
    keys[i] = projections[i];
    ids[i] = i;
  }
  rsortLine(keys, n, ids, work.sort);
  std::int8_t* codes = work.codes.data();
  for (int m = 0; m < n; ++m) codes[m] = lineCode(votes[ids[m]]);
}

void searchCloud(const Matrix<float>& points, const std::int8_t* votes, const float* z, const float* projections,
                 float cut, int lowCode, int highCode, float* cloud) {
  cloudOf<0>(points, votes, z, projections, cut, lowCode, highCode, cloud);
}

int searchChooseIteration(int n, const int* errors, float* keys, std::int32_t* ids) {
  for (int it = 0; it < n; ++it) {
    keys[it] = static_cast<float>(errors[it]);
    ids[it] = it;
  }
  rsort(keys, n, ids);
  // The tied entries form the leading run of the sorted keys.
  int last = 0;
  while (last + 1 < n && keys[last + 1] == keys[0]) ++last;
  return ids[last];
}

SearchResult search(int nFitIterations, const Matrix<float>& points, const std::int8_t* votes, float* normal,
                    float& cutPoint, float* legislatorProjections, SearchWork& work) {
  const int n = points.rows;
  const int nDims = points.cols;
  assert(n <= work.nLegislators() && nDims <= work.nDims());
  // The incoming plane is always evaluated, so there is a plane to return.
  nFitIterations = std::max(nFitIterations, 1);
  work.reserveHistory(nFitIterations);

  SearchResult result;
  for (int it = 0; it < nFitIterations; ++it) {
    std::copy(normal, normal + nDims, work.historyNormals.begin() + static_cast<std::ptrdiff_t>(it) * nDims);

    searchProject(points, normal, legislatorProjections);
    const Kel1ptResult line = cutRollCall(n, legislatorProjections, votes, work.line);
    work.historyErrors[it] = line.errors();
    work.historyCuts[it] = line.cutPoint;
    work.historyLowCodes[it] = line.lowCode;
    work.historyHighCodes[it] = line.highCode;
    result.rollCallVotes = line.votes();

    if (line.errors() == 0) {
      // Nothing to restore: the plane, projections and codes are this
      // iteration's.
      cutPoint = line.cutPoint;
      result.rollCallErrors = 0;
      result.lowCode = line.lowCode;
      result.highCode = line.highCode;
      return result;
    }

    float* cloud = work.cloud.data();
    switch (nDims) {
      case 2:
        cloudOf<2>(points, votes, normal, legislatorProjections, line.cutPoint, line.lowCode, line.highCode, cloud);
        break;
      default:
        cloudOf<0>(points, votes, normal, legislatorProjections, line.cutPoint, line.lowCode, line.highCode, cloud);
    }
    for (int k = 0; k < nDims; ++k) {
      float* column = cloud + static_cast<std::size_t>(k) * n;
      const float mean = columnMean(column, n);
      for (int i = 0; i < n; ++i) column[i] -= mean;
    }
    // The smallest singular direction of the centred cloud is the normal of
    // the plane that fits it best; its sign is free because kel1pt tries both
    // polarities. The decomposition's status is not acted on.
    work.svd.compute(n, nDims, cloud, n, normal);
  }

  const int chosen =
      searchChooseIteration(nFitIterations, work.historyErrors.data(), work.historyKeys.data(), work.historyIds.data());
  const float* best = work.historyNormals.data() + static_cast<std::ptrdiff_t>(chosen) * nDims;
  std::copy(best, best + nDims, normal);
  cutPoint = work.historyCuts[chosen];
  result.lowCode = work.historyLowCodes[chosen];
  result.highCode = work.historyHighCodes[chosen];
  result.rollCallErrors = work.historyErrors[chosen];
  searchProject(points, normal, legislatorProjections);
  return result;
}

}  // namespace velk::cutplanes
