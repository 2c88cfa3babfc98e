// polytopeDistance (volume2): the walks that measure a legislator's polytope.
#include "legislators/polytope_distance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "planes.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "records/streams.hpp"

namespace velk::legislators {
namespace {

// The measure and its walks' records as the final pass writes them (log
// may be null: no trace).
PolytopeDistance walkLogged(int legislator, const Matrix<float>& points, const VoteMatrix& votes,
                            const Matrix<float>& normals, const float* cutPoints, numeric::Random& rng,
                            PolytopeWork& work, records::Streams* log) {
  const PolytopeDistance d = polytopeDistance(legislator, points, votes, normals, cutPoints, rng, work, log != nullptr);
  static const records::Format record = records::Format::parse(records::kPolytopeWalkRecord);
  const int nDims = points.cols;
  for (std::size_t w = 0; log != nullptr && w < work.walks.size(); ++w) {
    std::vector<records::Value> items{legislator + 1, work.walks[w].steps, work.walks[w].direction,
                                      work.walks[w].parameter};
    for (int k = 0; k < 2 * nDims; ++k) items.emplace_back(work.walkPoints[2 * w * nDims + k]);
    for (int k = 0; k < nDims; ++k) items.emplace_back(points(legislator, k));
    log->write(records::kLog23, record.write(items));
  }
  return d;
}

using testing::Planes;

int countLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The point (1, 0) on the sphere, hemmed in by a plane just inside it and two
// planes 0.001 to either side: outward directions leave the ball at the
// first step, the others cross a plane there.
struct Corner {
  Planes planes{2};
  VoteMatrix votes;
  Matrix<float> points{1, 2};
  PolytopeWork work{3, 2};
  records::RecordBuffer log;

  explicit Corner(std::int8_t vote) {
    planes.add({1.0f, 0.0f}, 0.99999f);
    planes.add({0.0f, 1.0f}, 0.001f);
    planes.add({0.0f, 1.0f}, -0.001f);
    votes.resize(1, 3, 0, vote);
    points(0, 0) = 1.0f;
  }

  PolytopeDistance run(numeric::Random& rng) {
    return walkLogged(0, points, votes, planes.normals, planes.cutPoints.data(), rng, work, &log);
  }
};

TEST(PolytopeDistance, PointOnTheSphereStopsAtTheFirstStep) {
  Corner c(1);
  numeric::Random rng(31337);
  const PolytopeDistance r = c.run(rng);
  EXPECT_EQ(r.maxSteps, 1);
  EXPECT_NEAR(r.maxDistance, 0.002f, 1e-6f);
  EXPECT_TRUE(c.log.empty());
}

TEST(PolytopeDistance, PlanesOfUnvotedRollCallsNeverStopAWalk) {
  Corner c(0);
  numeric::Random rng(31337);
  const PolytopeDistance r = c.run(rng);
  // Inward directions within 75 degrees of the centre have more than 0.5 of
  // ball ahead of them.
  EXPECT_EQ(r.maxSteps, 501);
  EXPECT_NEAR(r.maxDistance, 0.501f, 1e-5f);
  const std::string text = c.log.text(records::kLog23);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 19), " MAX ITER    1  501");
}

TEST(PolytopeDistance, MaxIterRecord) {
  // One dimension from x = 1: every direction is +1 or -1; each inward walk
  // runs 500 steps inside the ball and is logged.
  Planes planes(1);
  planes.add({1.0f}, 0.5f);
  VoteMatrix votes(2, 1);  // no votes: the plane does not count
  Matrix<float> points(2, 1);
  points(1, 0) = 1.0f;
  PolytopeWork work(1, 1);
  records::RecordBuffer log;
  numeric::Random rng(2718);
  numeric::Random replay = rng;
  const PolytopeDistance r = walkLogged(1, points, votes, planes.normals, planes.cutPoints.data(), rng, work, &log);

  int inward = 0;
  int first = 0;
  for (int i = 1; i <= 100; ++i)
    if (replay.rnunf() < 0.5f && inward++ == 0) first = i;
  ASSERT_GT(inward, 0);
  EXPECT_EQ(r.maxSteps, 501);
  EXPECT_NEAR(r.maxDistance, 0.501f, 1e-5f);
  const std::string text = log.text(records::kLog23);
  EXPECT_EQ(countLines(text), inward);
  char expected[80];
  std::snprintf(expected, sizeof expected, " MAX ITER    2  501%5d 0.502    0.499 -1.000  1.000\n", first);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), expected);
  EXPECT_EQ(log.text(records::kConsole | records::kLog21 | records::kResult25), "");
}

TEST(PolytopeDistance, PlaneThroughThePointNeverStopsAWalk) {
  Planes planes(1);
  planes.add({1.0f}, 0.5f);
  VoteMatrix votes(1, 1, 0, 6);
  Matrix<float> points(1, 1, 0.5f);
  PolytopeWork work(1, 1);
  numeric::Random rng(99);
  const PolytopeDistance r = walkLogged(0, points, votes, planes.normals, planes.cutPoints.data(), rng, work, nullptr);
  // Walking down from 0.5 stays inside the ball for all 500 steps.
  EXPECT_EQ(r.maxSteps, 501);
}

TEST(PolytopeDistance, DrawsOneHundredTimesDimensions) {
  Planes planes(3);
  numeric::Random setup(8);
  for (int j = 0; j < 20; ++j)
    planes.add({testing::uniform(setup, -0.6f, 0.6f), 0.6f, testing::uniform(setup, -0.6f, 0.6f)},
               testing::uniform(setup, -0.5f, 0.5f));
  VoteMatrix votes(1, planes.size(), 0, 1);
  Matrix<float> points(1, 3, 0.1f);
  PolytopeWork work(planes.size(), 3);
  numeric::Random rng(4711);
  numeric::Random jumped = rng;
  jumped.jump(100 * 3);
  walkLogged(0, points, votes, planes.normals, planes.cutPoints.data(), rng, work, nullptr);
  EXPECT_EQ(rng.state(), jumped.state());
}

TEST(PolytopeDistance, ZeroDirectionIsSkipped) {
  // The first draw is exactly 0.5: that direction is skipped (walked, its
  // undefined direction would never stop), and the draw count stays 100.
  Planes planes(1);
  planes.add({1.0f}, 0.99999f);
  VoteMatrix votes(1, 1, 0, 1);
  Matrix<float> points(1, 1, 1.0f);
  PolytopeWork work(1, 1);
  records::RecordBuffer log;
  numeric::Random rng = testing::streamDrawingOneHalf();
  numeric::Random jumped = rng;
  jumped.jump(100);
  const PolytopeDistance r = walkLogged(0, points, votes, planes.normals, planes.cutPoints.data(), rng, work, &log);
  EXPECT_EQ(r.maxSteps, 1);
  EXPECT_NEAR(r.maxDistance, 0.002f, 1e-6f);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rng.state(), jumped.state());
}

}  // namespace
}  // namespace velk::legislators
