// The orthogonal turn of a result onto a reference configuration (see
// velk/place.hpp): the least-squares rotation or reflection of the matched
// legislators' points (api/align's polar factor), applied to every point and
// normal, and the agreement after it.
#include <velk/place.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "api/align.hpp"
#include "api/matching.hpp"

namespace velk {

namespace {

// Pearson's correlation of two columns of paired values; 0 when either has
// no spread.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
  }
  // With no pairs these are 0/0, but the second loop then has no pass to use them in, and the
  // function returns 0.
  const double mx = sx / n, my = sy / n;
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  // The test also keeps the division from being 0/0. For x = 1, 2, 3 and y = 2, 4, 6 the sums are
  // 2, 8 and 4, and 4 / sqrt(16) is 1.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

}  // namespace

Rotation fitRotation(int n, int d, const float* points, const float* reference, const std::uint8_t* use) {
  if (d < 1 || d > kMaxDimensions) throw InputError("turn: dimensions: expected 1 to 25, got " + std::to_string(d));
  if (n < 0) throw InputError("turn: rows: expected 0 or more, got " + std::to_string(n));
  Rotation r;
  r.dimensions = d;
  r.matrix.assign(static_cast<std::size_t>(d) * static_cast<std::size_t>(d), 0.0);
  std::vector<double> work(static_cast<std::size_t>(api::alignWorkSize(d)));
  r.shared = api::procrustes(n, d, points, reference, use, r.matrix.data(), work.data());
  // An orthogonal matrix has determinant +1 or -1, and the negative sign marks a reflection; in
  // one dimension that is the matrix (-1).
  r.reflected = api::determinant(d, r.matrix) < 0.0;
  return r;
}

void applyRotation(const Rotation& rotation, const float* x, double* out) {
  const int d = rotation.dimensions;
  assert(rotation.matrix.size() == static_cast<std::size_t>(d) * static_cast<std::size_t>(d));
  // The point is a row vector multiplied from the left, so column k of the matrix gives component
  // k. With the matrix 0, 1, -1, 0 stored by rows, (1, 0) goes to (0, 1). Reading the matrix the
  // other way round would apply the inverse turn.
  for (int k = 0; k < d; ++k) {
    double sum = 0.0;
    for (int a = 0; a < d; ++a) sum += static_cast<double>(x[a]) * rotation.matrix[static_cast<std::size_t>(a * d + k)];
    out[k] = sum;
  }
}

Configuration configurationOf(const Result& result) {
  const int d = result.dimensions;
  Configuration c;
  c.dimensions = d;
  c.points.assign(result.legislators.size() * static_cast<std::size_t>(d), kNotApplicable);
  for (std::size_t i = 0; i < result.legislators.size(); ++i) {
    const Legislator& l = result.legislators[i];
    c.names.push_back(l.name);
    // Whoever is not kept retains the kNotApplicable fill, so names and points stay matched row by
    // row.
    if (l.kept && l.coordinates.size() == static_cast<std::size_t>(d))
      std::copy(l.coordinates.begin(), l.coordinates.end(), c.points.begin() + static_cast<std::ptrdiff_t>(i) * d);
  }
  return c;
}

Turned turn(const Result& result, const Configuration& reference) {
  const int d = result.dimensions;
  const int n = static_cast<int>(result.legislators.size());
  if (d < 1 || d > kMaxDimensions) throw InputError("turn: the result has no dimensions; is it a finished result?");
  if (reference.dimensions != d)
    throw InputError("turn: the result has " + std::to_string(d) + " dimensions and the reference " +
                     std::to_string(reference.dimensions) + "; a turn needs the same number");
  // The reference may be built by a caller, and the pointer into its points below is computed from
  // a name's index, so the lengths have to agree first.
  if (reference.points.size() != reference.names.size() * static_cast<std::size_t>(d))
    throw InputError("turn: the reference has " + std::to_string(reference.names.size()) + " names and " +
                     std::to_string(reference.points.size()) + " coordinates; expected " + std::to_string(d) +
                     " per name");

  const api::NameIndex byName(reference.names, "turn: reference");
  Turned t;
  t.matches.assign(static_cast<std::size_t>(n), -1);
  std::vector<float> x(static_cast<std::size_t>(n) * d, 0.0f), y(static_cast<std::size_t>(n) * d, 0.0f);
  std::vector<std::uint8_t> use(static_cast<std::size_t>(n), 0);
  // Counts matched names whether or not they have coordinates, so that a reference naming nobody
  // here gets a different error from one that shares too few placed legislators.
  int named = 0;
  for (int i = 0; i < n; ++i) {
    const Legislator& l = result.legislators[static_cast<std::size_t>(i)];
    const int at = byName.find(l.name);
    t.matches[static_cast<std::size_t>(i)] = at;
    if (at < 0) continue;
    ++named;
    if (!l.kept || l.coordinates.size() != static_cast<std::size_t>(d)) continue;
    const float* p = reference.points.data() + static_cast<std::size_t>(at) * d;
    // One non-finite coordinate is enough to keep the legislator out of the fit; his match is
    // still recorded. His rows in x and y stay 0 and his flag stays 0.
    if (!std::all_of(p, p + d, [](float v) { return std::isfinite(v); })) continue;
    std::copy(l.coordinates.begin(), l.coordinates.end(), x.begin() + static_cast<std::ptrdiff_t>(i) * d);
    std::copy(p, p + d, y.begin() + static_cast<std::ptrdiff_t>(i) * d);
    use[static_cast<std::size_t>(i)] = 1;
  }
  if (named == 0)
    throw InputError(
        "turn: no legislator of the result is named in the reference (another chamber, or names "
        "written differently?)");
  t.rotation = fitRotation(n, d, x.data(), y.data(), use.data());
  // Two dimensions need 3 shared legislators. Passing this test also means the division by the
  // shared count further down is never by zero.
  if (t.rotation.shared < d + 1)
    throw InputError("turn: only " + std::to_string(t.rotation.shared) +
                     " legislators are placed in both the result and the reference; a turn in " + std::to_string(d) +
                     " dimensions needs at least " + std::to_string(d + 1));

  // The points, and the agreement over the legislators the fit used.
  t.result = result;
  std::vector<double> turned(static_cast<std::size_t>(d));
  std::vector<std::vector<double>> ours(static_cast<std::size_t>(d)), theirs(static_cast<std::size_t>(d));
  double squares = 0.0;
  // Counts every legislator whose point is turned, matched or not. The mirrored ranks and cuts
  // below use it, so they must come after this loop.
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    Legislator& l = t.result.legislators[static_cast<std::size_t>(i)];
    if (!l.kept || l.coordinates.size() != static_cast<std::size_t>(d)) continue;
    ++kept;
    applyRotation(t.rotation, l.coordinates.data(), turned.data());
    // The result stores the coordinate rounded to float, while the agreement figures use the
    // unrounded value.
    for (int k = 0; k < d; ++k) l.coordinates[static_cast<std::size_t>(k)] = static_cast<float>(turned[k]);
    if (!use[static_cast<std::size_t>(i)]) continue;
    const float* p = y.data() + static_cast<std::size_t>(i) * d;
    for (int k = 0; k < d; ++k) {
      ours[static_cast<std::size_t>(k)].push_back(turned[static_cast<std::size_t>(k)]);
      theirs[static_cast<std::size_t>(k)].push_back(p[k]);
      squares += (turned[static_cast<std::size_t>(k)] - p[k]) * (turned[static_cast<std::size_t>(k)] - p[k]);
    }
  }
  for (int k = 0; k < d; ++k)
    t.correlation.push_back(correlation(ours[static_cast<std::size_t>(k)], theirs[static_cast<std::size_t>(k)]));
  t.rmsDistance = std::sqrt(squares / t.rotation.shared);

  // The planes: x . n = c keeps every side when both x and n turn; a normal
  // turned to a negative first component is negated with its cut, and its
  // codes and sides exchanged, as a result record leaves it.
  for (RollCall& c : t.result.rollCalls) {
    if (!c.kept) continue;
    if (d == 1) {
      // A reflected line swaps the two sides of each cut, so the codes change places and the cut
      // is mirrored among the kept legislators: with 100 kept, a cut at 40.5 moves to 60.5, as
      // ranks 1 to 40 become 100 to 61. Without a reflection the order stands and nothing changes.
      if (t.rotation.reflected) {
        std::swap(c.lowCode, c.highCode);
        if (!std::isnan(c.cutRank)) c.cutRank = static_cast<float>(kept + 1) - c.cutRank;
      }
      continue;
    }
    if (c.normal.size() != static_cast<std::size_t>(d)) continue;
    applyRotation(t.rotation, c.normal.data(), turned.data());
    // For example, a normal turned to (-0.6, 0.8) with its cut at 0.2 is stored as (0.6, -0.8)
    // with the cut at -0.2: the same plane, seen from its other side.
    const bool flip = turned[0] < 0.0;
    for (int k = 0; k < d; ++k)
      c.normal[static_cast<std::size_t>(k)] = static_cast<float>(flip ? -turned[k] : turned[k]);
    if (flip) {
      c.cutPoint = -c.cutPoint;
      std::swap(c.lowCode, c.highCode);
      std::swap(c.below, c.above);
    }
  }
  if (d == 1 && t.rotation.reflected)
    for (Legislator& l : t.result.legislators)
      if (l.kept && !std::isnan(l.rank)) l.rank = static_cast<float>(kept + 1) - l.rank;
  return t;
}

Turned turn(const Result& result, const Result& reference) {
  // Compared before the reference is converted, so a mismatch is reported without copying its
  // names and points.
  if (reference.dimensions != result.dimensions)
    throw InputError("turn: the result has " + std::to_string(result.dimensions) + " dimensions and the reference " +
                     std::to_string(reference.dimensions) + "; a turn needs the same number");
  return turn(result, configurationOf(reference));
}

}  // namespace velk
