// A run started from an earlier result (see velk/place.hpp): the kept
// legislators matched by name to the result's points, the others placed
// against its planes, each roll call's first fit started from the result's
// plane of the same column, and the scaling from there.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <velk/place.hpp>

#include "api/matching.hpp"
#include "api/warm_start.hpp"
#include "numeric/threads.hpp"
#include "votes/vote_codes.hpp"

namespace velk {
namespace api {

StartConfiguration warmStart(const Result& start, const Votes& v, const std::vector<int>& kept,
                             const std::vector<int>& columns, const Options& options) {
  const int d = start.dimensions, n = static_cast<int>(kept.size());
  StartConfiguration given;
  given.points.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(d), 0.0f);
  std::vector<float>& out = given.points;
  const bool named =
      std::any_of(v.names.begin(), v.names.end(), [](const std::string& s) { return !api::trimmedName(s).empty(); });
  if (!named && v.legislators != static_cast<int>(start.legislators.size()))
    throw InputError("start: the votes carry no names, so their rows are the result's; expected " +
                     std::to_string(start.legislators.size()) + " rows, got " + std::to_string(v.legislators));
  std::vector<std::string> names;
  for (const Legislator& l : start.legislators) names.push_back(l.name);
  const api::NameIndex byName(names, "start: result");

  // A one-dimensional result read from a run's folder has ranks, not
  // coordinates: its legislators start spaced evenly from -1 to 1 in the
  // order of their ranks, which is what the refinement reads.
  int ranked = 0;
  for (const Legislator& l : start.legislators) ranked += l.kept && !std::isnan(l.rank);
  const auto coordinate = [&](const Legislator& l, int a) {
    const float x = l.coordinates[static_cast<std::size_t>(a)];
    if (!std::isnan(x) || d != 1 || std::isnan(l.rank)) return x;
    return ranked > 1 ? -1.0f + 2.0f * (l.rank - 1.0f) / static_cast<float>(ranked - 1) : 0.0f;
  };

  std::vector<int> fresh;  // positions among the kept whom the result did not place
  for (int k = 0; k < n; ++k) {
    const int row = kept[static_cast<std::size_t>(k)];
    const int at = named ? byName.find(v.names[static_cast<std::size_t>(row)]) : row;
    const Legislator* l = at >= 0 ? &start.legislators[static_cast<std::size_t>(at)] : nullptr;
    bool placed = l != nullptr && l->kept && l->coordinates.size() == static_cast<std::size_t>(d);
    for (int a = 0; a < d && placed; ++a) placed = !std::isnan(coordinate(*l, a));
    if (!placed) {
      fresh.push_back(k);
      continue;
    }
    for (int a = 0; a < d; ++a) out[static_cast<std::size_t>(a) * n + k] = coordinate(*l, a);
  }
  if (static_cast<int>(fresh.size()) == n)
    throw InputError("start: no legislator of the votes is one the result placed (votes of another chamber?)");

  // The result's roll calls are the first columns of the votes: each
  // kept one starts from its plane, where the result fitted one (a later
  // iteration starts from the previous plane the same way); the others
  // from their yea and nay groups.
  const int rollCalls = static_cast<int>(start.rollCalls.size());
  if (d >= 2) {
    given.normals.assign(columns.size() * static_cast<std::size_t>(d), 0.0f);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] >= rollCalls) continue;
      const RollCall& c = start.rollCalls[static_cast<std::size_t>(columns[k])];
      if (c.kept && c.normal.size() == static_cast<std::size_t>(d))
        std::copy(c.normal.begin(), c.normal.end(), given.normals.begin() + static_cast<std::ptrdiff_t>(k) * d);
    }
  }

  // The others placed against the result's planes, on its roll calls.
  // Without planes (one dimension) or those columns they start at the
  // origin.
  if (fresh.empty() || d < 2 || v.rollCalls < rollCalls) return given;
  Votes newcomers(static_cast<int>(fresh.size()), rollCalls);
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    const int row = kept[static_cast<std::size_t>(fresh[f])];
    if (!v.names.empty()) newcomers.names[f] = v.names[static_cast<std::size_t>(row)];
    for (int j = 0; j < rollCalls; ++j) newcomers(static_cast<int>(f), j) = v(row, j);
  }
  PlaceOptions o;
  o.seed = options.seed;
  o.threads = numeric::threadBudget();
  o.cancel = options.cancel;
  const LegislatorPlacement placed = placeLegislators(start, newcomers, o);
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    const PlacedLegislator& p = placed.legislators[f];
    if (!p.placed) continue;
    for (int a = 0; a < d; ++a)
      out[static_cast<std::size_t>(a) * n + static_cast<std::size_t>(fresh[f])] =
          p.coordinates[static_cast<std::size_t>(a)];
  }
  return given;
}

}  // namespace api

Result scale(Votes votes, const Options& options, const Result& start, Sink* sink) {
  if (start.dimensions != options.dimensions)
    throw InputError("start: the result has " + std::to_string(start.dimensions) +
                     " dimensions and the options ask for " + std::to_string(options.dimensions));
  const api::StartPoints points = [&](const Votes& v, const std::vector<int>& kept, const std::vector<int>& columns) {
    return api::warmStart(start, v, kept, columns, options);
  };
  return api::scaleWith(std::move(votes), options, sink, points);
}

}  // namespace velk
