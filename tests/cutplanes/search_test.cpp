// search: the alternation of kel1pt and the decomposition for one roll call.
#include "cutplanes/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "search_fixture.hpp"

namespace velk::cutplanes {
namespace {

using testing::countErrors;
using testing::fitAlong;
using testing::makePoints;
using testing::unit2;
using testing::votesFromPlane;
using testing::widenGap;

TEST(SearchTest, PerfectIncomingPlaneEndsAtOnceUnchanged) {
  const Matrix<float> points = makePoints(60, 2, 7);
  const std::vector<float> truth = unit2(30.0);
  const auto votes = votesFromPlane(points, truth, 0.1f, 9);
  SearchWork work(60, 2);
  const Kel1ptResult expected = fitAlong(points, votes, truth.data(), work);
  ASSERT_EQ(expected.errors(), 0);

  // A cloud that is never built stays as poisoned here.
  std::fill(work.cloud.begin(), work.cloud.end(), std::numeric_limits<float>::quiet_NaN());
  std::vector<float> normal = truth;
  float cut = 99.0f;
  std::vector<float> projections(60, 99.0f);
  const SearchResult r = search(25, points, votes.data(), normal.data(), cut, projections.data(), work);

  EXPECT_EQ(r.rollCallErrors, 0);
  EXPECT_EQ(r.rollCallVotes, 60 - 7);  // legislators 0, 9, ..., 54 are missing
  EXPECT_EQ(normal, truth);
  EXPECT_EQ(cut, expected.cutPoint);
  EXPECT_EQ(r.lowCode, expected.lowCode);
  EXPECT_EQ(r.highCode, expected.highCode);
  std::vector<float> p(60);
  searchProject(points, truth.data(), p.data());
  EXPECT_EQ(projections, p);
  EXPECT_TRUE(std::all_of(work.cloud.begin(), work.cloud.end(), [](float v) { return std::isnan(v); }));
}

// Votes from a known plane with a clear band between the sides: starting well
// away from it, the search refits its way to a plane without errors, and what
// it returns is self-consistent.
TEST(SearchTest, FindsKnownPlaneFromTiltedStart) {
  struct Case {
    int nDims;
    double tilt;  // degrees of the start away from the plane (2D) or from x (3D)
  };
  for (const Case c : {Case{2, 35.0}, Case{2, -50.0}, Case{3, 20.0}}) {
    SCOPED_TRACE(c.nDims * 1000 + c.tilt);
    const int n = 30;
    Matrix<float> points = makePoints(n, c.nDims, 11);
    std::vector<float> truth, start;
    if (c.nDims == 2) {
      truth = unit2(20.0);
      start = unit2(20.0 + c.tilt);
    } else {
      truth = {0.48f, 0.6f, 0.64f};
      start = unit2(c.tilt);
      start.push_back(0.0f);
    }
    widenGap(points, truth, -0.15f, 0.25);
    const auto votes = votesFromPlane(points, truth, -0.15f, 13);
    SearchWork work(n, c.nDims);
    ASSERT_GT(fitAlong(points, votes, start.data(), work).errors(), 0);

    std::vector<float> normal = start;
    float cut = 0.0f;
    std::vector<float> projections(n);
    const SearchResult r = search(25, points, votes.data(), normal.data(), cut, projections.data(), work);
    EXPECT_EQ(r.rollCallErrors, 0);
    EXPECT_EQ(r.rollCallVotes, n - 3);  // legislators 0, 13 and 26 are missing
    EXPECT_EQ(countErrors(points, votes, normal.data(), cut, r.lowCode, r.highCode), 0);
    double length = 0.0;
    for (float v : normal) length += static_cast<double>(v) * v;
    EXPECT_NEAR(length, 1.0, 1e-5);
    std::vector<float> p(n);
    searchProject(points, normal.data(), p.data());
    EXPECT_EQ(projections, p);
  }
}

// The iteration chosen among equal error counts is the last of them in
// rsort's order, which for these keys was traced by hand through the sort.
TEST(SearchTest, ChoiceTakesLastTiedEntryInRsortOrder) {
  struct Case {
    std::vector<int> errors;
    int chosen;
  };
  const Case cases[] = {
      {{7}, 0},
      {{4, 2, 7}, 1},           // a single minimum
      {{3, 3, 3}, 2},           // equal keys keep their order: the last
      {{5, 3, 3}, 1},           // rsort moves iteration 2 ahead of iteration 1
      {{5, 3, 3, 3}, 2},        // neither the first nor the last tied iteration
      {{2, 9, 9, 9, 9, 9}, 0},  // ties above the minimum do not matter
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.errors.size());
    std::vector<float> keys(n);
    std::vector<std::int32_t> ids(n);
    EXPECT_EQ(searchChooseIteration(n, c.errors.data(), keys.data(), ids.data()), c.chosen)
        << "first errors " << c.errors[0] << ", n " << n;
  }
}

// In one dimension every refit gives the same line (up to its sign), so all
// iterations tie and the last one's plane is restored.
TEST(SearchTest, AllIterationsTiedRestoresLastIteration) {
  const int n = 40;
  const Matrix<float> points = makePoints(n, 1, 3);
  const std::vector<float> truth{1.0f};
  const auto votes = votesFromPlane(points, truth, 0.2f, 0, 7);
  SearchWork work(n, 1);
  const int incoming = fitAlong(points, votes, truth.data(), work).errors();
  ASSERT_GT(incoming, 0);

  std::vector<float> normal = truth;
  float cut = 0.0f;
  std::vector<float> projections(n);
  const SearchResult r = search(25, points, votes.data(), normal.data(), cut, projections.data(), work);
  EXPECT_EQ(r.rollCallErrors, incoming);
  for (int it = 0; it < 25; ++it) EXPECT_EQ(work.historyErrors[it], incoming) << it;
  EXPECT_EQ(normal[0], work.historyNormals[24]);
  EXPECT_EQ(std::fabs(normal[0]), 1.0f);
  EXPECT_EQ(cut, work.historyCuts[24]);
  EXPECT_EQ(r.lowCode, work.historyLowCodes[24]);
  EXPECT_EQ(r.highCode, work.historyHighCodes[24]);
  EXPECT_EQ(countErrors(points, votes, normal.data(), cut, r.lowCode, r.highCode), incoming);
}

// Votes that no plane separates: the search keeps the best iteration, never
// does worse than the incoming plane, and restores that iteration's plane
// exactly, with projections on it.
TEST(SearchTest, KeepsFewestErrorsAndRestoresTheirPlane) {
  const int n = 120;
  const Matrix<float> points = makePoints(n, 2, 5);
  const auto votes = votesFromPlane(points, unit2(70.0), 0.05f, 11, 6);
  SearchWork work(n, 2);
  const std::vector<float> start = unit2(10.0);
  const int incoming = fitAlong(points, votes, start.data(), work).errors();

  std::vector<float> normal = start;
  float cut = 0.0f;
  std::vector<float> projections(n);
  const SearchResult r = search(25, points, votes.data(), normal.data(), cut, projections.data(), work);
  ASSERT_GT(r.rollCallErrors, 0);
  EXPECT_LE(r.rollCallErrors, incoming);
  EXPECT_EQ(work.historyErrors[0], incoming);
  EXPECT_EQ(r.rollCallErrors, *std::min_element(work.historyErrors.begin(), work.historyErrors.begin() + 25));

  std::vector<float> keys(25);
  std::vector<std::int32_t> ids(25);
  const int chosen = searchChooseIteration(25, work.historyErrors.data(), keys.data(), ids.data());
  const std::vector<float> best(work.historyNormals.begin() + 2 * chosen, work.historyNormals.begin() + 2 * chosen + 2);
  EXPECT_EQ(normal, best);
  EXPECT_EQ(cut, work.historyCuts[chosen]);

  const Kel1ptResult again = fitAlong(points, votes, normal.data(), work);
  EXPECT_EQ(again.errors(), r.rollCallErrors);
  EXPECT_EQ(again.cutPoint, cut);
  EXPECT_EQ(again.lowCode, r.lowCode);
  EXPECT_EQ(again.highCode, r.highCode);
  EXPECT_EQ(r.rollCallVotes, again.votes());
  std::vector<float> p(n);
  searchProject(points, normal.data(), p.data());
  EXPECT_EQ(projections, p);
}

// Correct and missing votes are moved onto the plane; misclassified ones,
// and a legislator exactly on the cut, stay where they are.
TEST(SearchTest, CloudMovesAllButMisclassifiedVotes) {
  struct Case {
    float along;  // coordinate along the normal (1, 0) = the projection
    std::int8_t vote;
    bool moved;
  };
  const float cut = 0.25f;
  const Case cases[] = {
      {-0.5f, 1, true},  {-0.5f, 0, true},  {-0.5f, 6, false},  // below: yea predicted
      {0.75f, 6, true},  {0.75f, 0, true},  {0.75f, 1, false},  // above: nay predicted
      {0.25f, 1, false}, {0.25f, 6, false}, {0.25f, 0, false},  // on the cut
  };
  const int n = static_cast<int>(std::size(cases));
  Matrix<float> points(n, 2);
  std::vector<std::int8_t> votes(n);
  std::vector<float> projections(n);
  for (int i = 0; i < n; ++i) {
    points(i, 0) = cases[i].along;
    points(i, 1) = 0.125f * static_cast<float>(i);
    votes[i] = cases[i].vote;
    projections[i] = cases[i].along;
  }
  const float z[2] = {1.0f, 0.0f};
  for (const bool flipped : {false, true}) {
    // With the polarity flipped the same votes swap between moved and kept,
    // except on the cut.
    std::vector<float> cloud(2 * n);
    searchCloud(points, votes.data(), z, projections.data(), cut, flipped ? 6 : 1, flipped ? 1 : 6, cloud.data());
    for (int i = 0; i < n; ++i) {
      const bool onCut = cases[i].along == cut;
      const bool moved = onCut ? false : (cases[i].vote == 0 ? true : (cases[i].moved != flipped));
      EXPECT_EQ(cloud[i], moved ? cut : cases[i].along) << i << " flipped " << flipped;
      EXPECT_EQ(cloud[n + i], points(i, 1)) << i;
    }
  }
}

}  // namespace
}  // namespace velk::cutplanes
