// Turning a result onto a reference and placing roll calls and legislators
// against a finished result, on the bundled 109th Senate: a known turn is
// found again and changes no count; the run's own roll calls and legislators
// placed against its own result do at least as well as its records; the
// answers do not depend on the thread count; bad inputs are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <velk/place.hpp>
#include <velk/velk.hpp>

#include "support.hpp"

namespace velk {
namespace {

using testing::s109Options;
using testing::s109Votes;

// The example scaled once per dimension count, shared by the tests.
const Result& s109Result(int dimensions) {
  // The map keeps its elements where they are when others are added, so a reference handed out for
  // two dimensions stays good after a later call adds one dimension. Tests hold such references
  // side by side.
  static std::map<int, Result> results;
  auto at = results.find(dimensions);
  if (at == results.end()) at = results.emplace(dimensions, scale(s109Votes(), s109Options(dimensions, 4711))).first;
  return at->second;
}

// Votes and errors of every kept roll call recounted from a result's points
// and planes, with the result records' margin.
std::vector<int> recountedErrors(const Result& r) {
  const Votes votes = s109Votes();
  std::vector<int> errors(r.rollCalls.size(), 0);
  for (std::size_t j = 0; j < r.rollCalls.size(); ++j) {
    const RollCall& c = r.rollCalls[j];
    // Skipped roll calls keep a count of 0. One-dimensional results carry no normals, so the
    // recount is all zeros for them and tells something only from two dimensions on.
    if (!c.kept || c.normal.empty()) continue;
    for (std::size_t i = 0; i < r.legislators.size(); ++i) {
      const Legislator& l = r.legislators[i];
      if (!l.kept) continue;
      double p = 0.0;
      // The projection is summed in double although points and normals are stored as floats, so
      // that rounding in the sum stays far below the margin of 1e-5 used for the comparison.
      for (int k = 0; k < r.dimensions; ++k) p += static_cast<double>(l.coordinates[k]) * c.normal[k];
      const int code = votes(static_cast<int>(i), static_cast<int>(j));
      // Codes 1 to 3 become 1 and codes 4 to 6 become 6 before they are compared with lowCode and
      // highCode. Everything else becomes 0, which is no vote and can never be an error.
      const int v = code >= 1 && code <= 3 ? 1 : (code >= 4 && code <= 6 ? 6 : 0);
      // A vote is wrong when the point lies clearly on one side and the code belongs to the other.
      // With cutPoint 0.2, p 0.1 and highCode 6, a code of 5 becomes 6 and counts as one error,
      // because 0.2 - 0.1 exceeds 1e-5. A point at 0.200005 is within the margin and is no error
      // whichever way it voted.
      errors[j] += v != 0 && ((c.cutPoint - p > 1e-5 && v == c.highCode) || (p - c.cutPoint > 1e-5 && v == c.lowCode));
    }
  }
  return errors;
}

// A rotation by `degrees` in the plane of the first two dimensions, the
// first axis reflected when asked; q[a * d + k].
std::vector<double> knownTurn(int d, double degrees, bool reflect) {
  std::vector<double> q(static_cast<std::size_t>(d * d), 0.0);
  // Starting from the identity leaves the third and later dimensions as they are, and gives one
  // dimension a valid matrix of 1.
  for (int k = 0; k < d; ++k) q[static_cast<std::size_t>(k * d + k)] = 1.0;
  if (d >= 2) {
    const double a = degrees * std::acos(-1.0) / 180.0;
    // Row 0 is (cos, sin) and row 1 is (-sin, cos), the second row starting at entry d. For 37
    // degrees they are about (0.799, 0.602) and (-0.602, 0.799).
    q[0] = std::cos(a);
    q[1] = std::sin(a);
    q[static_cast<std::size_t>(d)] = -std::sin(a);
    q[static_cast<std::size_t>(d + 1)] = std::cos(a);
  }
  // Negating the whole first row turns the determinant from 1 to -1 and keeps the matrix
  // orthogonal. In one dimension the matrix becomes -1, the only turn a line has besides staying
  // as it is.
  if (reflect)
    for (int k = 0; k < d; ++k) q[static_cast<std::size_t>(k)] = -q[static_cast<std::size_t>(k)];
  return q;
}

TEST(Turn, FindsAKnownTurnAgainAndChangesNoCount) {
  struct Case {
    int dimensions;
    double degrees;
    bool reflect;
  };
  // The cases cover a plain turn, a turn with a reflection in two and in three dimensions, and the
  // bare reflection of a line, where the degrees have no effect.
  for (const Case& c : {Case{2, 37.0, false}, Case{2, -120.0, true}, Case{3, 75.0, true}, Case{1, 0.0, true}}) {
    SCOPED_TRACE(std::to_string(c.dimensions) + " dimensions, " + std::to_string(c.degrees) + " degrees" +
                 (c.reflect ? ", reflected" : ""));
    const Result& result = s109Result(c.dimensions);
    const int d = c.dimensions;
    Rotation known;
    known.dimensions = d;
    known.matrix = knownTurn(d, c.degrees, c.reflect);
    // The copy as a file would hold it: three decimals.
    Configuration copy = configurationOf(result);
    // The reference is built by turning each point with the known matrix and rounding it, so
    // 0.1236 becomes 0.124. Each entry is therefore off by at most 0.0005, which is why the turned
    // points are compared below with a tolerance of 6e-4. Every legislator needs coordinates here,
    // so the loop relies on the example losing none to screening.
    for (std::size_t i = 0; i < result.legislators.size(); ++i) {
      std::vector<double> y(static_cast<std::size_t>(d));
      applyRotation(known, result.legislators[i].coordinates.data(), y.data());
      for (int k = 0; k < d; ++k) copy.points[i * d + k] = static_cast<float>(std::round(y[k] * 1000.0) / 1000.0);
    }

    const Turned t = turn(result, copy);
    // All 102 names occur in both configurations, so each one must take part in the fit of the
    // rotation.
    EXPECT_EQ(t.rotation.shared, 102);
    EXPECT_EQ(t.rotation.reflected, c.reflect);
    for (int e = 0; e < d * d; ++e) EXPECT_NEAR(t.rotation.matrix[e], known.matrix[e], 5e-4) << "entry " << e;
    for (std::size_t i = 0; i < result.legislators.size(); ++i)
      for (int k = 0; k < d; ++k) EXPECT_NEAR(t.result.legislators[i].coordinates[k], copy.points[i * d + k], 6e-4);
    for (double r : t.correlation) EXPECT_GT(r, 0.99999);
    EXPECT_LT(t.rmsDistance, 6e-4);

    EXPECT_TRUE(testing::same(t.result.fit, result.fit));
    for (std::size_t j = 0; j < result.rollCalls.size(); ++j) {
      const RollCall &a = t.result.rollCalls[j], &b = result.rollCalls[j];
      // Only the sum of below and above is compared, because reversing a normal swaps the two
      // sides: 30 below and 70 above may come back as 70 and 30. The errors and the proportional
      // reduction must not move at all.
      EXPECT_TRUE(a.errors == b.errors && testing::same(a.pre, b.pre) && a.below + a.above == b.below + b.above)
          << "roll call " << j;
      // A plane can be written with its normal pointing either way. The turned result must settle
      // on the direction whose first component is not negative.
      if (d >= 2 && a.kept) {
        EXPECT_GE(a.normal[0], 0.0f) << "roll call " << j;
      }
    }
    for (std::size_t i = 0; i < result.legislators.size(); ++i)
      EXPECT_EQ(t.result.legislators[i].errors, result.legislators[i].errors);
    // From two dimensions on, the turned points are counted against the turned planes, which shows
    // that both were turned alike and that the copied error counts still describe them. On a line
    // the ranks run from 1 to 102, so a reflection takes rank 10 to 93.
    if (d >= 2) {
      EXPECT_EQ(recountedErrors(t.result), recountedErrors(result));
    } else {
      // A reflected line reverses the ranks and the polarities.
      EXPECT_EQ(t.result.legislators[0].rank, 103.0f - result.legislators[0].rank);
      EXPECT_EQ(t.result.rollCalls[0].lowCode, result.rollCalls[0].highCode);
    }
  }
}

// Each reference spoils one thing about a configuration that would otherwise fit the result, so
// the message expected can come from that fault alone.
TEST(Turn, RefusesWhatCannotBeTurnedOnto) {
  const Result& two = s109Result(2);
  Configuration other = configurationOf(two);
  for (std::string& name : other.names) name = "X" + name;
  Configuration few = configurationOf(two);
  // The first two names stay as they are and the rest no longer match, which leaves two shared
  // points for a result of two dimensions.
  for (std::size_t i = 2; i < few.names.size(); ++i) few.names[i] += "?";
  Configuration twice = configurationOf(two);
  twice.names[1] = twice.names[0];
  struct Case {
    const char* what;
    Configuration reference;
    const char* message;
  };
  for (const Case& c :
       {Case{"dimensions", configurationOf(s109Result(1)), "2 dimensions and the reference 1"},
        Case{"another chamber", other, "no legislator of the result is named in the reference"},
        Case{"too few", few, "only 2 legislators are placed in both"}, Case{"a name twice", twice, "is there twice"}}) {
    SCOPED_TRACE(c.what);
    // The failure line is reached only when turn() returns. An error of another type is not caught
    // here and fails the test through the framework.
    try {
      (void)turn(two, c.reference);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PlaceRollCalls, TheRunsOwnRollCallsDoAtLeastAsWellAsItsRecords) {
  const Votes votes = s109Votes();
  for (int d : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(d) + " dimensions");
    const Result& result = s109Result(d);
    const RollCallPlacement p = placeRollCalls(result, votes);
    ASSERT_EQ(p.rollCalls.size(), result.rollCalls.size());
    EXPECT_TRUE(p.matching.notes.empty());
    long long placed = 0, recorded = 0;
    for (std::size_t j = 0; j < result.rollCalls.size(); ++j) {
      const RollCall& r = result.rollCalls[j];
      // Roll calls that the run screened out have no counts in its records to compare with, so
      // they are left out of both sums.
      if (!r.kept) continue;
      const PlacedRollCall& c = p.rollCalls[j];
      ASSERT_TRUE(c.placed) << "roll call " << j;
      EXPECT_EQ(c.yeas, r.yeas);
      EXPECT_EQ(c.nays, r.nays);
      // This must hold for each roll call and not just in total. A plane that places one roll call
      // worse than the record would otherwise be hidden by gains elsewhere.
      EXPECT_LE(c.errors, r.errors) << "roll call " << j;
      EXPECT_EQ(static_cast<int>(c.misclassified.size()), c.errors);
      EXPECT_GE(c.pre, r.pre - 1e-6f);
      placed += c.errors;
      recorded += r.errors;
    }
    // Fitted afresh to the final points, the planes do better than the
    // run's, which were fitted before its last legislator phase.
    EXPECT_LE(placed, recorded);
    // The lower bound guards against errors that go uncounted: with 1000 recorded errors, between
    // 950 and 1000 may be placed, and a much smaller number would be suspicious.
    EXPECT_GE(static_cast<double>(placed), 0.95 * static_cast<double>(recorded));
  }
}

TEST(PlaceRollCalls, SameOnAnyNumberOfThreadsAndNewLegislatorsNoted) {
  const Result& result = s109Result(2);
  Votes votes = s109Votes();
  // The changed name is at index 5, and the note calls it row 6 because notes count rows from 1.
  // In the matching the row gets -1, and the other rows are still placed.
  votes.names[5] = "NOBODY OF THIS SENATE";
  PlaceOptions one, four;
  one.threads = 1;
  four.threads = 4;
  const RollCallPlacement a = placeRollCalls(result, votes, one), b = placeRollCalls(result, votes, four);
  ASSERT_EQ(a.matching.notes.size(), 1u);
  EXPECT_NE(a.matching.notes[0].find("votes row 6 (\"NOBODY OF THIS SENATE\"): not in the result"), std::string::npos)
      << a.matching.notes[0];
  EXPECT_EQ(a.matching.rows[5], -1);
  EXPECT_EQ(a.fit.errors, b.fit.errors);
  for (std::size_t j = 0; j < a.rollCalls.size(); ++j) {
    // Equal error counts could hide different planes, so the normals and cut points are compared
    // as well.
    EXPECT_TRUE(a.rollCalls[j].errors == b.rollCalls[j].errors &&
                testing::same(a.rollCalls[j].normal, b.rollCalls[j].normal) &&
                testing::same(a.rollCalls[j].cutPoint, b.rollCalls[j].cutPoint))
        << "roll call " << j;
  }
}

// Errors are compared only in total, while the vote counts and the agreement between one and four
// threads are checked for each legislator.
TEST(PlaceLegislators, TheRunsOwnLegislatorsDoAsWellAsItsRecords) {
  const Votes votes = s109Votes();
  const Result& result = s109Result(2);
  PlaceOptions one, four;
  one.threads = 1;
  four.threads = 4;
  const LegislatorPlacement p = placeLegislators(result, votes, one);
  const LegislatorPlacement q = placeLegislators(result, votes, four);
  ASSERT_EQ(p.legislators.size(), result.legislators.size());
  long long placed = 0, recorded = 0;
  for (std::size_t i = 0; i < result.legislators.size(); ++i) {
    const PlacedLegislator& l = p.legislators[i];
    ASSERT_TRUE(l.placed);
    EXPECT_EQ(l.votes, result.legislators[i].votes) << "legislator " << i;
    EXPECT_TRUE(testing::same(l.coordinates, q.legislators[i].coordinates)) << "legislator " << i;
    placed += l.errors;
    recorded += result.legislators[i].errors;
  }
  EXPECT_LE(placed, recorded);
}

TEST(Place, RefusesVotesItCannotPlace) {
  const Result& two = s109Result(2);
  Votes strangers = s109Votes();
  for (std::string& name : strangers.names) name = "Z" + name;
  Votes narrow(3, 10);
  PlaceOptions bad;
  bad.seed = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // The calls are wrapped so that each runs inside the try block below, not while the table is
  // built. The same 3 by 10 votes are refused for their columns when legislators are placed and
  // for their rows when roll calls are.
  const std::vector<Case> cases = {
      {"another chamber", [&] { (void)placeRollCalls(two, strangers); }, "no row of the votes is a legislator"},
      {"columns", [&] { (void)placeLegislators(two, narrow); }, "the votes have 10 roll calls and the result 645"},
      {"one dimension", [&] { (void)placeLegislators(s109Result(1), s109Votes()); }, "the result has one dimension"},
      {"no names, other rows", [&] { (void)placeRollCalls(two, narrow); }, "expected 102 rows, got 3"},
      {"seed", [&] { (void)placeRollCalls(two, s109Votes(), bad); }, "seed: expected 1 to 2147483646, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Place, PlanesNeverFittedAreNoPlanes) {
  // A run without an outer iteration leaves its planes zero: a legislator
  // has nothing to be placed against, a roll call no plane to start from.
  Options none = s109Options(2, 4711);
  none.iterations = 0;
  const Votes votes = s109Votes();
  const Result start = scale(votes, none);
  const LegislatorPlacement l = placeLegislators(start, votes);
  for (const PlacedLegislator& p : l.legislators) EXPECT_FALSE(p.placed);
  EXPECT_EQ(l.fit.votes, 0);
  // The points of the start exist even without fitted planes, so roll calls can still be placed,
  // and with fewer than one error in ten votes.
  const RollCallPlacement r = placeRollCalls(start, votes);
  EXPECT_GT(r.fit.votes, 0);
  EXPECT_LT(r.fit.errors, r.fit.votes / 10);
}

// The flag is already set when the calls begin, so both must throw instead of returning a result.
// The shared result is scaled without this flag and is not affected.
TEST(Place, StopsWhenCancelled) {
  const std::atomic<bool> stop{true};
  PlaceOptions o;
  o.cancel = &stop;
  EXPECT_THROW((void)placeRollCalls(s109Result(2), s109Votes(), o), Cancelled);
  EXPECT_THROW((void)placeLegislators(s109Result(2), s109Votes(), o), Cancelled);
}

TEST(WarmStart, ContinuesAFitAndPlacesALegislatorItLacks) {
  const Votes votes = s109Votes();
  Options five = s109Options(2, 4711);
  five.iterations = 5;
  const Result first = scale(votes, five);
  // A start without legislator 7: he comes back placed against its planes.
  Result lacking = first;
  // Clearing the coordinates along with the mark gives him the same look as a legislator removed
  // by screening, so no old position can leak into the new run.
  lacking.legislators[7].kept = false;
  lacking.legislators[7].coordinates.clear();
  Options more = five;
  more.threads = 1;
  const Result warm = scale(votes, more, lacking);
  more.threads = 4;
  testing::expectSameResult(warm, scale(votes, more, lacking));
  // Eigenvalues belong to a fresh start. A run that continues from an earlier result has none, but
  // it still goes through the same number of phases.
  EXPECT_TRUE(warm.eigenvalues.empty());
  EXPECT_EQ(warm.phases.size(), first.phases.size());
  EXPECT_LE(warm.fit.errors, first.fit.errors);
  EXPECT_TRUE(warm.legislators[7].kept);

  // One dimension: the line's refinement starts from the earlier line.
  Options line = s109Options(1, 4711);
  const Result oneD = scale(votes, line, s109Result(1));
  EXPECT_TRUE(oneD.eigenvalues.empty());
  // The line may end up to one percent worse than where it began: with 5000 errors, the division
  // adds 50 and allows 5050.
  EXPECT_LE(oneD.fit.errors, s109Result(1).fit.errors + s109Result(1).fit.errors / 100);

  Options three = five;
  three.dimensions = 3;
  try {
    (void)scale(votes, three, first);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("the result has 2 dimensions and the options ask for 3"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace velk
