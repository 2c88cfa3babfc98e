// The summaries of restarts and bootstrap replicates (see
// velk/uncertainty.hpp). Every sum runs over the runs in the order of their
// numbers, so the figures are the same however the runs were scheduled.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <velk/place.hpp>
#include <velk/uncertainty.hpp>

#include "api/distribution.hpp"

namespace velk {
namespace {

// Condenses finished runs into tables: one path picks the restart with the fewest errors and
// measures how far the others lie from it, the other gathers the spread of bootstrap replicates
// about a full-data reference. Both order the runs by number, check each one's shape before its
// arrays are indexed, and turn it onto the reference before comparing, because two fits of the
// same votes may differ by a rotation or reflection alone. The bootstrap path first collects the
// aligned values of all replicates and then reduces each collection to its figures. The caller's
// runs are read through pointers and left unchanged.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegrees = 180.0 / std::numbers::pi;

std::string nameOf(const Replicate& r) {
  const char* kind = r.kind == RunKind::kRestart     ? "restart "
                     : r.kind == RunKind::kReplicate ? "replicate "
                                                     : "calibration run ";
  return kind + std::to_string(r.number);
}

// Later loops index one run's arrays with another run's counts, so this has to pass before any of
// them starts. The failure test comes first, so that a failed run is reported with its own reason
// and not as a mismatch of shape.
void requireShape(const Replicate& r, const Replicate& reference) {
  if (r.failed) throw InputError(nameOf(r) + " failed and cannot be summarised: " + r.failure);
  if (r.dimensions != reference.dimensions || r.legislators != reference.legislators ||
      r.rollCalls != reference.rollCalls)
    throw InputError(nameOf(r) + " is not a run of the same votes and dimensions as " + nameOf(reference));
}

// Runs by number; a number seen twice is refused.
std::vector<const Replicate*> byNumber(const std::vector<Replicate>& runs) {
  std::vector<const Replicate*> out;
  for (const Replicate& r : runs) out.push_back(&r);
  // Sorting pointers leaves the caller's runs where they are, and it brings equal numbers side by
  // side, so one pass over neighbours finds a repeat: 3, 1, 3 becomes 1, 3, 3. The pointers hold
  // only as long as the caller's vector does.
  std::sort(out.begin(), out.end(), [](const Replicate* a, const Replicate* b) { return a->number < b->number; });
  for (std::size_t k = 1; k < out.size(); ++k)
    if (out[k]->number == out[k - 1]->number) throw InputError(nameOf(*out[k]) + " is given twice");
  return out;
}

// One run turned onto a reference by the public turn (velk/place.hpp), so
// that the bootstrap and a user's comparison of two runs are one operation.
struct Aligned {
  Rotation rotation;
  std::vector<double> points;  // legislators x d: the run's points turned, NaN where not placed
  // Taken over the legislators placed in both runs; all three stay 0 when there are none.
  double rmsDistance = 0.0, meanDistance = 0.0, maxDistance = 0.0;
};

// The turn is fitted on the legislators placed in both runs (use, n flags,
// is left holding them).
Aligned align(const Replicate& run, const Replicate& reference, std::vector<std::uint8_t>& use) {
  const int n = run.legislators, d = run.dimensions;
  Aligned a;
  for (int i = 0; i < n; ++i)
    use[static_cast<std::size_t>(i)] =
        run.placed[static_cast<std::size_t>(i)] && reference.placed[static_cast<std::size_t>(i)];
  a.rotation = fitRotation(n, d, run.points.data(), reference.points.data(), use.data());
  a.points.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(d), kNan);
  double squares = 0.0, distances = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!run.placed[static_cast<std::size_t>(i)]) continue;
    double* p = a.points.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(d);
    applyRotation(a.rotation, run.points.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(d), p);
    // A legislator placed in this run but not in the reference still gets his turned point, but
    // there is nothing to measure it against, so the distances leave him out.
    if (!use[static_cast<std::size_t>(i)]) continue;
    double s = 0.0;
    for (int k = 0; k < d; ++k) {
      const double diff =
          p[k] -
          reference.points[static_cast<std::size_t>(i) * static_cast<std::size_t>(d) + static_cast<std::size_t>(k)];
      s += diff * diff;
    }
    squares += s;
    distances += std::sqrt(s);
    a.maxDistance = std::max(a.maxDistance, std::sqrt(s));
  }
  // Without a shared legislator the divisions would be 0/0. For two distances of 0.3 and 0.4 the
  // mean is 0.35 and the rms sqrt(0.25 / 2), about 0.354.
  if (a.rotation.shared > 0) {
    a.rmsDistance = std::sqrt(squares / a.rotation.shared);
    a.meanDistance = distances / a.rotation.shared;
  }
  return a;
}

}  // namespace

RestartSummary summarizeRestarts(const std::vector<Replicate>& runs) {
  if (runs.empty()) throw InputError("restarts: no complete restart to summarise");
  const std::vector<const Replicate*> ordered = byNumber(runs);
  const Replicate* kept = ordered.front();
  for (const Replicate* r : ordered) {
    // The first pass checks the first run against itself, which refuses it if it failed; only then
    // are its errors compared with those of the others.
    requireShape(*r, *ordered.front());
    // The strict comparison settles ties for the lowest number: runs 1, 2, 3 with 40, 38, 38
    // errors keep run 2.
    if (r->fit.errors < kept->fit.errors) kept = r;
  }
  // Scratch flags for align, which rewrites every entry on each call, so nothing carries over from
  // one run to the next.
  std::vector<std::uint8_t> use(static_cast<std::size_t>(kept->legislators));
  RestartSummary s;
  s.kept = kept->number;
  for (const Replicate* r : ordered) {
    RestartRow row;
    row.number = r->number;
    row.seed = r->seed;
    row.fit = r->fit;
    if (r != kept) {  // the kept run lies at 0 from itself, without the rounding of a turn
      const Aligned a = align(*r, *kept, use);
      row.meanDistance = a.meanDistance;
      row.maxDistance = a.maxDistance;
    }
    s.runs.push_back(row);
  }
  return s;
}

BootstrapSummary summarize(const Replicate& reference, const std::vector<Replicate>& replicates, int planned) {
  if (reference.failed) throw InputError(nameOf(reference) + " failed: there is no full-data run to summarise about");
  const std::vector<const Replicate*> ordered = byNumber(replicates);
  for (const Replicate* r : ordered) {
    requireShape(*r, reference);
    // The scan for missing replicates below depends on this range: a number outside it would never
    // be matched and would hold up the cursor.
    if (r->number < 1 || r->number > planned)
      throw InputError(nameOf(*r) + " is not one of the " + std::to_string(planned) + " planned");
  }
  const int n = reference.legislators, m = reference.rollCalls, d = reference.dimensions;
  // Row-major offset shared by points and directions: with two dimensions, at(3, 1) is 7. at(j, 0)
  // is where a row starts.
  const auto at = [d](int row, int k) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(d) + static_cast<std::size_t>(k);
  };

  BootstrapSummary s;
  s.dimensions = d;
  s.planned = planned;
  {
    // Both sequences rise without repeats, so a single cursor finds the gaps: with 5 planned and
    // replicates 1, 2 and 4 present, 3 and 5 are missing.
    std::size_t next = 0;
    for (int number = 1; number <= planned; ++number) {
      if (next < ordered.size() && ordered[next]->number == number)
        ++next;
      else
        s.missing.push_back(number);
    }
  }

  // Per legislator and dimension (and rank), per roll call: the replicates'
  // aligned values, in the order of the replicates' numbers.
  std::vector<std::vector<double>> values(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
  // Left empty unless there is one dimension, as signedDeviation is unless there are two; each
  // access to them must stay under the same test of d.
  std::vector<std::vector<double>> ranks(d == 1 ? static_cast<std::size_t>(n) : 0);
  std::vector<std::vector<double>> deviation(static_cast<std::size_t>(m)),
      signedDeviation(d == 2 ? static_cast<std::size_t>(m) : 0);
  std::vector<double> errors, correct, apre;

  std::vector<std::uint8_t> use(static_cast<std::size_t>(n));
  std::vector<double> turned(static_cast<std::size_t>(d));
  for (const Replicate* r : ordered) {
    const Aligned a = align(*r, reference, use);
    ReplicateRow row;
    row.number = r->number;
    row.seed = r->seed;
    row.fit = r->fit;
    row.shared = a.rotation.shared;
    row.reflected = a.rotation.reflected;
    row.rmsDistance = a.rmsDistance;
    int placed = 0;
    // This run's own count, which can differ from the reference's; the mirrored ranks below need
    // it.
    for (int i = 0; i < n; ++i) placed += r->placed[static_cast<std::size_t>(i)] != 0;
    row.placed = placed;
    s.replicates.push_back(row);
    errors.push_back(static_cast<double>(r->fit.errors));
    correct.push_back(r->fit.correct);
    apre.push_back(r->fit.apre);

    for (int i = 0; i < n; ++i) {
      // The flags are those align has just left for this replicate, so a legislator collects
      // values only from replicates that placed him, and his count may be below the number of
      // replicates.
      if (!use[static_cast<std::size_t>(i)]) continue;
      for (int k = 0; k < d; ++k) values[at(i, k)].push_back(a.points[at(i, k)]);
      if (d == 1) {
        const double rank = r->ranks[static_cast<std::size_t>(i)];
        // A reflection in one dimension reverses the order, so the rank is mirrored within the
        // replicate: with 100 placed, rank 1 becomes 100 and rank 30 becomes 71.
        ranks[static_cast<std::size_t>(i)].push_back(a.rotation.reflected ? placed + 1 - rank : rank);
      }
    }
    for (int j = 0; j < m; ++j) {
      const float* ref = reference.directions.data() + at(j, 0);
      const float* dir = r->directions.data() + at(j, 0);
      // A NaN first component marks a roll call without a direction; it adds nothing for this
      // replicate.
      if (std::isnan(ref[0]) || std::isnan(dir[0])) continue;
      applyRotation(a.rotation, dir, turned.data());
      double dot = 0.0, refNorm = 0.0, norm = 0.0;
      for (int k = 0; k < d; ++k) {
        dot += turned[static_cast<std::size_t>(k)] * ref[k];
        refNorm += static_cast<double>(ref[k]) * ref[k];
        norm += turned[static_cast<std::size_t>(k)] * turned[static_cast<std::size_t>(k)];
      }
      // Dividing by both norms means neither vector has to be of unit length. Rounding can carry
      // the quotient just past 1, where acos would return NaN, hence the clamp.
      const double cosine = std::clamp(dot / std::sqrt(refNorm * norm), -1.0, 1.0);
      deviation[static_cast<std::size_t>(j)].push_back(std::acos(cosine) * kDegrees);
      if (d == 2) {
        // The sign tells which way the replicate's direction swings: from (1, 0) to (0, 1) the
        // cross product is 1 and the dot product 0, which gives +90 degrees, and to (0, -1) it
        // gives -90. The unsigned deviation is 90 for both.
        const double cross = static_cast<double>(ref[0]) * turned[1] - static_cast<double>(ref[1]) * turned[0];
        signedDeviation[static_cast<std::size_t>(j)].push_back(std::atan2(cross, dot) * kDegrees);
      }
    }
  }

  s.legislators.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    LegislatorInterval& l = s.legislators[static_cast<std::size_t>(i)];
    // The entry stays in the list with its defaults, so that row i of the summary is still row i
    // of the votes.
    if (!reference.placed[static_cast<std::size_t>(i)]) continue;
    l.kept = true;
    l.replicates = static_cast<int>(values[at(i, 0)].size());
    for (int k = 0; k < d; ++k) {
      std::vector<double>& v = values[at(i, k)];
      l.estimate.push_back(reference.points[at(i, k)]);
      // Taken before the sort below, while the values are still in the order of the replicates'
      // numbers.
      l.se.push_back(api::standardDeviation(v));
      std::sort(v.begin(), v.end());
      // A legislator whom no replicate placed has an empty list, and his bounds are NaN instead of
      // a quantile of nothing.
      l.lo.push_back(v.empty() ? kNan : api::quantile(v, 0.025));
      l.hi.push_back(v.empty() ? kNan : api::quantile(v, 0.975));
    }
    if (d == 1) {
      std::vector<double>& v = ranks[static_cast<std::size_t>(i)];
      l.rank = reference.ranks[static_cast<std::size_t>(i)];
      std::sort(v.begin(), v.end());
      l.rankLo = v.empty() ? kNan : api::quantile(v, 0.025);
      l.rankHi = v.empty() ? kNan : api::quantile(v, 0.975);
    }
  }

  s.rollCalls.resize(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    RollCallSpread& c = s.rollCalls[static_cast<std::size_t>(j)];
    const float* ref = reference.directions.data() + at(j, 0);
    if (std::isnan(ref[0])) continue;
    c.kept = true;
    if (d == 2) c.angle = std::atan2(static_cast<double>(ref[1]), static_cast<double>(ref[0])) * kDegrees;
    std::vector<double>& v = deviation[static_cast<std::size_t>(j)];
    c.replicates = static_cast<int>(v.size());
    // A roll call with a direction in the reference but in no replicate is kept with a count of 0,
    // and its spread fields keep their defaults.
    if (v.empty()) continue;
    double squares = 0.0;
    for (double x : v) squares += x * x;
    // The spread is about the reference direction, not about the replicates' mean: deviations of 3
    // and 4 degrees give sqrt(25 / 2), about 3.54.
    c.rmsAngle = std::sqrt(squares / static_cast<double>(v.size()));
    std::sort(v.begin(), v.end());
    c.angle95 = api::quantile(v, 0.95);
    if (d == 2) {
      std::vector<double>& w = signedDeviation[static_cast<std::size_t>(j)];
      std::sort(w.begin(), w.end());
      // The bounds are offsets added to the reference angle and are not wrapped: an angle of 170
      // with an upper offset of 15 gives 185, not -175, so the lower bound never exceeds the
      // upper.
      c.angleLo = c.angle + api::quantile(w, 0.025);
      c.angleHi = c.angle + api::quantile(w, 0.975);
    }
  }
  s.errors = api::describe(errors);
  s.correct = api::describe(correct);
  s.apre = api::describe(apre);
  return s;
}

}  // namespace velk
