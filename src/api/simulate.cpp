// The error model of a fit and the chambers planted about it (see
// simulate.hpp). Only sums, products, quotients, square roots and comparisons
// of doubles in a fixed order, and integer draws: the same chamber on every
// machine.
#include "api/simulate.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "api/draws.hpp"

namespace velk::api {
namespace {

// The screened reading of a code: 1 yea (1-3), 6 nay (4-6), 0 otherwise.
int castCode(int code) { return code >= 1 && code <= 3 ? 1 : code >= 4 && code <= 6 ? 6 : 0; }

// A fit's points, its roll calls' directions and cuts.
struct Geometry {
  const Replicate& fit;
  int d;

  explicit Geometry(const Replicate& r) : fit(r), d(r.dimensions) {}

  bool placed(int i) const { return fit.placed[static_cast<std::size_t>(i)] != 0; }
  bool hasCut(int j) const { return !std::isnan(fit.cuts[static_cast<std::size_t>(j)]); }

  // x_i . u: on the ranks in one dimension.
  double project(int i, const double* u) const {
    if (d == 1) return static_cast<double>(fit.ranks[static_cast<std::size_t>(i)]) * u[0];
    double p = 0.0;
    for (int k = 0; k < d; ++k) p += static_cast<double>(fit.points[static_cast<std::size_t>(i) * d + k]) * u[k];
    return p;
  }

  void direction(int j, double* u) const {
    for (int k = 0; k < d; ++k) u[k] = fit.directions[static_cast<std::size_t>(j) * d + k];
  }
};

int binOf(const ErrorModel& model, double distance) {
  return static_cast<int>(std::lower_bound(model.edges.begin(), model.edges.end(), distance) - model.edges.begin());
}

// The predicted code of a vote at signed distance t from its cut (yea
// above): 1, 6, or 0 on the cut.
int predicted(double t) { return t > 0.0 ? 1 : t < 0.0 ? 6 : 0; }

}  // namespace

ErrorModel fitErrors(const Votes& votes, const Replicate& reference) {
  assert(reference.legislators == votes.legislators && reference.rollCalls == votes.rollCalls);
  const Geometry g(reference);
  ErrorModel m;
  std::vector<double> u(static_cast<std::size_t>(g.d));
  // Every covered vote once: its signed distance from its cut and its code.
  const auto forEachVote = [&](const auto& visit) {
    for (int j = 0; j < votes.rollCalls; ++j) {
      if (!g.hasCut(j)) continue;
      g.direction(j, u.data());
      const double cut = reference.cuts[static_cast<std::size_t>(j)];
      for (int i = 0; i < votes.legislators; ++i) {
        const int code = castCode(votes(i, j));
        if (code != 0 && g.placed(i)) visit(i, g.project(i, u.data()) - cut, code);
      }
    }
  };

  // The bins' edges: the distances at every tenth of the votes, from a
  // single-precision copy (four bytes a vote); nth_element finds a value,
  // whatever the order of equal ones.
  std::vector<float> distances;
  forEachVote([&](int, double t, int) { distances.push_back(static_cast<float>(std::fabs(t))); });
  m.votes = static_cast<long long>(distances.size());
  for (std::size_t b = 1; b < static_cast<std::size_t>(kErrorBins) && !distances.empty(); ++b) {
    const auto at = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() * b / kErrorBins);
    std::nth_element(distances.begin(), at, distances.end());
    const double edge = *at;
    if (m.edges.empty() || edge > m.edges.back()) m.edges.push_back(edge);
  }
  distances = {};

  std::vector<long long> binVotes(m.edges.size() + 1, 0), binErrors(m.edges.size() + 1, 0);
  std::vector<long long> observed(static_cast<std::size_t>(votes.legislators), 0);
  std::vector<std::vector<long long>> byBin(static_cast<std::size_t>(votes.legislators));
  forEachVote([&](int i, double t, int code) {
    const std::size_t b = static_cast<std::size_t>(binOf(m, std::fabs(t)));
    const int expected = predicted(t);
    const bool wrong = expected != 0 && expected != code;
    ++binVotes[b];
    binErrors[b] += wrong;
    m.errors += wrong;
    observed[static_cast<std::size_t>(i)] += wrong;
    std::vector<long long>& counts = byBin[static_cast<std::size_t>(i)];
    if (counts.empty()) counts.assign(binVotes.size(), 0);
    ++counts[b];
  });
  for (std::size_t b = 0; b < binVotes.size(); ++b)
    m.rates.push_back(binVotes[b] > 0 ? static_cast<double>(binErrors[b]) / static_cast<double>(binVotes[b]) : 0.0);

  m.legislatorFactor.assign(static_cast<std::size_t>(votes.legislators), 1.0);
  for (int i = 0; i < votes.legislators; ++i) {
    if (!g.placed(i)) continue;
    double expected = 0.0;  // the errors the bins give him, summed bin by bin
    const std::vector<long long>& counts = byBin[static_cast<std::size_t>(i)];
    for (std::size_t b = 0; b < counts.size(); ++b) expected += static_cast<double>(counts[b]) * m.rates[b];
    m.legislatorFactor[static_cast<std::size_t>(i)] =
        (static_cast<double>(observed[static_cast<std::size_t>(i)]) + kErrorPrior) / (expected + kErrorPrior);
  }
  return m;
}

double flipProbability(const ErrorModel& model, int row, double distance) {
  const double p = model.legislatorFactor[static_cast<std::size_t>(row)] *
                   model.rates[static_cast<std::size_t>(binOf(model, distance))];
  return std::min(0.5, p);
}

Votes plantVotes(const Votes& votes, const Replicate& reference, const ErrorModel& model, bool turn, std::uint64_t key,
                 long long* flips) {
  assert(reference.legislators == votes.legislators && reference.rollCalls == votes.rollCalls);
  const Geometry g(reference);
  turn = turn && g.d >= 2;
  Votes out = votes;
  Draws draws(key);
  long long flipped = 0;
  std::vector<double> u(static_cast<std::size_t>(g.d)), projections;
  std::vector<int> voters;
  for (int j = 0; j < votes.rollCalls; ++j) {
    if (!g.hasCut(j)) continue;
    voters.clear();
    for (int i = 0; i < votes.legislators; ++i)
      if (g.placed(i) && castCode(votes(i, j)) != 0) voters.push_back(i);
    g.direction(j, u.data());
    double cut = reference.cuts[static_cast<std::size_t>(j)];
    if (turn) {
      int nay = 0;  // voters the fitted cut puts on the nay side
      for (int i : voters) nay += g.project(i, u.data()) - cut < 0.0;
      // A direction from deviates near the normal (sums of twelve uniforms),
      // turned into one of unit length.
      double squares = 0.0;
      for (double& x : u) {
        x = -6.0;
        for (int k = 0; k < 12; ++k) x += draws.uniform();
        squares += x * x;
      }
      const double length = std::sqrt(squares);
      for (double& x : u) x = length > 0.0 ? x / length : 1.0;
      projections.clear();
      for (int i : voters) projections.push_back(g.project(i, u.data()));
      std::sort(projections.begin(), projections.end());
      if (!projections.empty()) {
        const std::size_t below = static_cast<std::size_t>(nay);
        cut = below == 0                    ? projections.front() - 0.01
              : below == projections.size() ? projections.back() + 0.01
                                            : 0.5 * (projections[below - 1] + projections[below]);
      }
    }
    for (int i : voters) {
      const double t = g.project(i, u.data()) - cut;
      const double deviate = draws.uniform();
      const int expected = predicted(t);
      if (expected == 0) continue;
      const bool flip = deviate < flipProbability(model, i, std::fabs(t));
      flipped += flip;
      out(i, j) = static_cast<std::int8_t>(flip ? 7 - expected : expected);
    }
  }
  if (flips != nullptr) *flips = flipped;
  return out;
}

}  // namespace velk::api
