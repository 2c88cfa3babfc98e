// ktpxi: the line bounds, one line search and the placement of a legislator.
#include "legislators/ktpxi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "planes.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "records/streams.hpp"

namespace velk::legislators {
namespace {

// ktpxi and, when its recount differs from its last line search, the
// record the legislator phase writes of it.
PlacementResult ktpxi(int legislator, const VoteMatrix& votes, const std::int8_t* lowCodes,
                      const std::int8_t* highCodes, const Matrix<float>& pseudoInverse, Matrix<float>& points,
                      const Matrix<float>& normals, const float* cutPoints, ErrorMatrix& errors, PlacementWork& work,
                      records::Streams* log) {
  const PlacementResult r = legislators::ktpxi(legislator, votes, lowCodes, highCodes, pseudoInverse, points, normals,
                                               cutPoints, errors, work);
  static const records::Format record = records::Format::parse(records::kPlacementRecountRecord);
  if (r.recount != r.errorCount && log != nullptr) log->write(records::kLog21, record.write({}));
  return r;
}

using testing::Planes;

TEST(LineBounds, FirstLineOfPassOneIsTheAxisThroughTheOrigin) {
  const float S[3] = {0.0f, 0.0f, 0.0f};
  const float E[3] = {0.01f, 0.0f, 0.0f};
  const LineBounds b = lineBounds(3, S, E);
  EXPECT_EQ(b.upper, 100.0f);
  EXPECT_EQ(b.lower, -100.0f);
}

TEST(LineBounds, ShortLineHasNoRoom) {
  // B = 0.002^2 is below 1.0E-5.
  const float S[2] = {0.008f, 0.3f};
  const float E[2] = {0.01f, 0.3f};
  const LineBounds b = lineBounds(2, S, E);
  EXPECT_EQ(b.upper, 0.0f);
  EXPECT_EQ(b.lower, 0.0f);
}

TEST(LineBounds, LineMissingTheSphereStillGetsTwoBounds) {
  // A = 4, B = 1.0E-4, C = 0: the discriminant is negative and its absolute
  // value gives +-sqrt(3) / 0.01.
  const float S[2] = {2.0f, 0.0f};
  const float E[2] = {2.0f, 0.01f};
  const LineBounds b = lineBounds(2, S, E);
  EXPECT_NEAR(b.upper, 173.205f, 1e-2f);
  EXPECT_EQ(b.lower, -b.upper);
}

// Planes along the first axis cut the line S = 0, E = (0.01, 0) at t = 100
// times their cutting points; the plane along the second axis (no vote) makes
// the normals span the plane, so the pseudo-inverse is exact.
struct LineCase {
  const char* name;
  std::vector<float> cuts;  // planes with normal (1, 0), polarity (1, 6)
  std::vector<std::int8_t> votes;
  float step;
  float stepTolerance;
  int errorCount;
};

class LineSearch : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSearch, ChoosesTheParameter) {
  const LineCase& c = GetParam();
  Planes planes(2);
  for (float cut : c.cuts) planes.add({1.0f, 0.0f}, cut);
  planes.add({0.0f, 1.0f}, 0.0f);
  std::vector<std::int8_t> row = c.votes;
  row.push_back(0);
  const Matrix<float> pinv = planes.pseudoInverse();
  PlacementWork work(planes.size(), 2);
  const float S[2] = {0.0f, 0.0f};
  const float E[2] = {0.01f, 0.0f};
  const LineSearchResult r = ktpxixj(planes.size(), 2, row.data(), planes.lowCodes.data(), planes.highCodes.data(),
                                     pinv, S, E, planes.normals, planes.cutPoints.data(), 100.0f, -100.0f, work);
  EXPECT_NEAR(r.step, c.step, c.stepTolerance);
  EXPECT_EQ(r.errorCount, c.errorCount);
  EXPECT_NEAR(work.newPoint[0], 0.01f * c.step, 1e-6f);
  EXPECT_EQ(work.newPoint[1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSearch,
                         ::testing::Values(
                             // Stretches [30, 100] and [-100, 40] overlap on [30, 40], stretches
                             // [-50, 100] and [-100, -40] on [-50, -40]; the ends at +-100 lie on
                             // the bounds and are dropped. Midpoints 35 and -45 each leave one
                             // vote wrong: the one nearer the line start wins.
                             LineCase{"NearestTieAbove", {0.3f, 0.4f, -0.5f, -0.4f}, {6, 1, 6, 1}, 35.0f, 1e-4f, 1},
                             LineCase{"NearestTieBelow", {-0.3f, -0.4f, 0.5f, 0.4f}, {1, 6, 1, 6}, -35.0f, 1e-4f, 1},
                             // The stretch [0, 100] keeps only its opening end: the one candidate
                             // lies 0.001 below it.
                             LineCase{"EndOnBoundDropped", {0.0f}, {6}, -0.001f, 1e-9f, 1},
                             // The line end projects exactly onto the cutting point.
                             LineCase{"EndOnCuttingPoint", {0.01f}, {1}, 0.0f, 0.0f, 0},
                             // Missing votes give no endpoints.
                             LineCase{"NoVotes", {0.3f, -0.2f}, {0, 0}, 0.0f, 0.0f, 0}),
                         [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(LineSearch, MeanTargetCrossesTheWrongPlanes) {
  Planes planes(2);
  for (float cut : {0.3f, 0.4f, -0.5f, -0.4f}) planes.add({1.0f, 0.0f}, cut);
  planes.add({0.0f, 1.0f}, 0.0f);
  const std::int8_t row[5] = {6, 1, 6, 1, 0};
  const Matrix<float> pinv = planes.pseudoInverse();
  PlacementWork work(planes.size(), 2);
  const float S[2] = {0.0f, 0.0f};
  const float E[2] = {0.01f, 0.0f};
  const LineSearchResult r = ktpxixj(planes.size(), 2, row, planes.lowCodes.data(), planes.highCodes.data(), pinv, S, E,
                                     planes.normals, planes.cutPoints.data(), 100.0f, -100.0f, work);
  ASSERT_EQ(r.errorCount, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(work.flags.begin(), work.flags.end()),
            (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
  // 0.35 carried across the plane at -0.4 to half its distance beyond it.
  EXPECT_NEAR(work.meanTarget[0], 0.35f + 1.5f * (-0.4f - 0.35f), 1e-6f);
  EXPECT_EQ(work.meanTarget[1], 0.0f);
}

TEST(LineSearch, ZeroBoundsKeepThePoint) {
  Planes planes(2);
  planes.add({1.0f, 0.0f}, 0.3f);
  planes.add({0.0f, 1.0f}, -0.2f);
  const std::int8_t row[2] = {6, 6};
  const Matrix<float> pinv = planes.pseudoInverse();
  PlacementWork work(planes.size(), 2);
  const float S[2] = {0.2f, 0.1f};
  const float E[2] = {0.01f, 0.1f};
  const LineSearchResult r = ktpxixj(planes.size(), 2, row, planes.lowCodes.data(), planes.highCodes.data(), pinv, S, E,
                                     planes.normals, planes.cutPoints.data(), 0.0f, 0.0f, work);
  EXPECT_EQ(r.step, 0.0f);
  EXPECT_EQ(work.newPoint[0], 0.2f);
  EXPECT_EQ(work.newPoint[1], 0.1f);
  EXPECT_EQ(r.errorCount, 1);
}

TEST(Ktpxi, LegislatorWithoutVotesEndsAtTheOrigin) {
  Planes planes(2);
  planes.add({1.0f, 0.0f}, 0.3f);
  planes.add({0.6f, 0.8f}, -0.1f, 6, 1);
  planes.add({0.0f, 1.0f}, 0.2f);
  VoteMatrix votes(2, planes.size(), 0, 1);
  for (int j = 0; j < planes.size(); ++j) votes.at(1, j) = 0;
  ErrorMatrix errors(2, planes.size(), 1, 1);
  Matrix<float> points(2, 2);
  points(1, 0) = 0.3f;
  points(1, 1) = -0.2f;
  PlacementWork work(planes.size(), 2);
  records::RecordBuffer log;
  const PlacementResult r = ktpxi(1, votes, planes.lowCodes.data(), planes.highCodes.data(), planes.pseudoInverse(),
                                  points, planes.normals, planes.cutPoints.data(), errors, work, &log);
  EXPECT_EQ(r.voteCount, 0);
  EXPECT_EQ(r.errorCount, 0);
  EXPECT_EQ(points(1, 0), 0.0f);
  EXPECT_EQ(points(1, 1), 0.0f);
  for (int j = 0; j < planes.size(); ++j) {
    EXPECT_EQ(errors.at(1, j), 0) << j;
    EXPECT_EQ(errors.at(0, j), 1) << "another legislator's flag changed at " << j;
  }
  EXPECT_TRUE(log.empty());
}

TEST(Ktpxi, PointOutsideTheSphereIsRescaledAndRecounted) {
  // A pseudo-inverse that doubles the first coordinate's reach (it is not
  // the inverse of these planes) sends the first line search's zero-error
  // point to (1.3, 0.65); back on the sphere it falls below the cut at 0.5.
  Planes planes(2);
  planes.add({1.0f, 0.0f}, 0.6f);
  planes.add({1.0f, 0.0f}, 0.7f);
  planes.add({0.0f, 1.0f}, 0.5f);
  Matrix<float> pinv(2, 3);
  pinv(0, 0) = pinv(0, 1) = 1.0f;
  pinv(1, 0) = pinv(1, 1) = 0.5f;
  VoteMatrix votes(1, 3, 0, 6);
  ErrorMatrix errors(1, 3, 1);
  Matrix<float> points(1, 2);
  PlacementWork work(3, 2);
  records::RecordBuffer log;
  const PlacementResult r = ktpxi(0, votes, planes.lowCodes.data(), planes.highCodes.data(), pinv, points,
                                  planes.normals, planes.cutPoints.data(), errors, work, &log);
  EXPECT_EQ(r.voteCount, 3);
  EXPECT_EQ(r.errorCount, 0);  // the line search's count stands
  const double length = std::hypot(points(0, 0), points(0, 1));
  EXPECT_NEAR(length, 1.0, 1e-6);
  EXPECT_NEAR(points(0, 1) / points(0, 0), 0.5f, 1e-6f);
  EXPECT_EQ(errors.at(0, 0), 0);
  EXPECT_EQ(errors.at(0, 1), 0);
  EXPECT_EQ(errors.at(0, 2), 1);
  EXPECT_EQ(log.text(records::kLog21), " HEY THESE ARE NOT EQUAL!\n");
  EXPECT_EQ(log.text(records::kConsole | records::kLog23 | records::kResult25), "");
}

// Legislators scattered in the ball, planes through it, votes by the planes
// without error (some missing): every legislator has a cell without errors.
// The axis searches take the tied position nearest the line start, so on some
// data sets a legislator stalls on the edge of a thin cell with one error
// left (a percent or two of random legislators in three dimensions); the data
// sets below are fixed ones on which every placement gets through.
struct Spatial {
  int nDims, nLegislators;
  Planes planes;
  Matrix<float> truth;
  VoteMatrix votes;
  Matrix<float> pinv;

  Spatial(int dims, int nLeg, int nRollCalls, std::int32_t seed)
      : nDims(dims), nLegislators(nLeg), planes(dims), truth(nLeg, dims) {
    numeric::Random rng(seed);
    for (int i = 0; i < nLeg; ++i) {
      double r2;
      do {
        r2 = 0.0;
        for (int k = 0; k < dims; ++k) {
          truth(i, k) = testing::uniform(rng, -0.9f, 0.9f);
          r2 += static_cast<double>(truth(i, k)) * truth(i, k);
        }
      } while (r2 > 0.81);
    }
    for (int j = 0; j < nRollCalls; ++j) {
      std::vector<float> n(static_cast<std::size_t>(dims));
      double len2 = 0.0;
      for (float& v : n) {
        v = testing::uniform(rng, -1.0f, 1.0f);
        len2 += static_cast<double>(v) * v;
      }
      const float len = static_cast<float>(std::sqrt(len2));
      for (float& v : n) v /= len;
      const float cut = testing::uniform(rng, -0.6f, 0.6f);
      const bool yeaBelow = rng.rnunf() < 0.5f;
      planes.add(n, cut, yeaBelow ? 1 : 6, yeaBelow ? 6 : 1);
    }
    votes.resize(nLeg, nRollCalls);
    for (int i = 0; i < nLeg; ++i)
      for (int j = 0; j < nRollCalls; ++j) votes.at(i, j) = rng.rnunf() < 0.1f ? 0 : planes.predict(truth.row(i), j);
    pinv = planes.pseudoInverse();
  }

  // Starts displaced from the true points by up to 0.3 in every coordinate.
  Matrix<float> displaced(std::int32_t seed) const {
    numeric::Random rng(seed);
    Matrix<float> p = truth;
    for (float& v : p.data) v += testing::uniform(rng, -0.3f, 0.3f);
    return p;
  }

  void place(Matrix<float>& points, ErrorMatrix& errors, PlacementWork& work, records::Streams* log,
             std::vector<PlacementResult>& results, int i) const {
    results[static_cast<std::size_t>(i)] = ktpxi(i, votes, planes.lowCodes.data(), planes.highCodes.data(), pinv,
                                                 points, planes.normals, planes.cutPoints.data(), errors, work, log);
  }
};

class SpatialVotes : public ::testing::TestWithParam<int> {};

TEST_P(SpatialVotes, DisplacedStartsReachZeroErrors) {
  const int dims = GetParam();
  Spatial s(dims, 40, 60, 4000 + dims);
  Matrix<float> points = s.displaced(777);
  ErrorMatrix errors(s.nLegislators, s.planes.size(), 1, 1);
  PlacementWork work(s.planes.size(), dims);
  records::RecordBuffer log;
  std::vector<PlacementResult> results(static_cast<std::size_t>(s.nLegislators));
  for (int i = 0; i < s.nLegislators; ++i) s.place(points, errors, work, &log, results, i);

  for (int i = 0; i < s.nLegislators; ++i) {
    int votes = 0;
    for (int j = 0; j < s.planes.size(); ++j) votes += s.votes.at(i, j) != 0;
    EXPECT_EQ(results[i].voteCount, votes) << i;
    EXPECT_EQ(results[i].errorCount, 0) << i;
    EXPECT_EQ(s.planes.errorsAt(points.row(i), s.votes, i), 0) << i;
    for (int j = 0; j < s.planes.size(); ++j) EXPECT_EQ(errors.at(i, j), 0) << i << " " << j;
    double r2 = 0.0;
    for (int k = 0; k < dims; ++k) r2 += static_cast<double>(points(i, k)) * points(i, k);
    EXPECT_LE(r2, 1.0 + 1e-6) << i;
  }
  EXPECT_TRUE(log.empty());
}

TEST_P(SpatialVotes, ResultDoesNotDependOnAZeroErrorEntryOrOnTheOrderOfCalls) {
  // Pass 1 starts at the origin whatever the entry point; once it reaches a
  // point without errors the placement ends there. A work object carries
  // nothing from one legislator to the next.
  const int dims = GetParam();
  Spatial s(dims, 25, 50, 600 + dims);
  Matrix<float> fromTruth = s.truth;
  Matrix<float> fromDisplaced = s.displaced(4242);
  ErrorMatrix e1(s.nLegislators, s.planes.size(), 1), e2(s.nLegislators, s.planes.size(), 1);
  PlacementWork w1(s.planes.size(), dims), w2(s.planes.size(), dims);
  std::vector<PlacementResult> r1(s.nLegislators), r2(s.nLegislators);
  for (int i = 0; i < s.nLegislators; ++i) s.place(fromTruth, e1, w1, nullptr, r1, i);
  for (int i = s.nLegislators - 1; i >= 0; --i) s.place(fromDisplaced, e2, w2, nullptr, r2, i);
  for (int i = 0; i < s.nLegislators; ++i) {
    ASSERT_EQ(r1[i].errorCount, 0) << i;
    EXPECT_EQ(r2[i].errorCount, 0) << i;
    for (int k = 0; k < dims; ++k) EXPECT_EQ(fromTruth(i, k), fromDisplaced(i, k)) << i;
  }
  EXPECT_EQ(e1.data, e2.data);
}

INSTANTIATE_TEST_SUITE_P(Dims, SpatialVotes, ::testing::Values(2, 3));

}  // namespace
}  // namespace velk::legislators
