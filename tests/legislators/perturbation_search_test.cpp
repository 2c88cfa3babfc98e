// perturbationSearch (stnderr): the random perturbation search around a legislator's point.
#include "legislators/perturbation_search.hpp"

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

// The search and its accepted trials' records as the legislator phase
// writes them (log may be null: no trace).
template <class Votes>
int searchLogged(int legislator, int nTrials, Matrix<float>& points, const Votes& votes, const Matrix<float>& normals,
                 const std::int8_t* lowCodes, const std::int8_t* highCodes, const float* cutPoints, float radius,
                 numeric::Random& rng, PerturbationWork& work, records::Streams* log) {
  const int best = legislators::perturbationSearch(legislator, nTrials, points, votes, normals, lowCodes, highCodes,
                                                   cutPoints, radius, rng, work, log != nullptr);
  static const records::Format record = records::Format::parse(records::kPerturbationCheckRecord);
  const int nDims = points.cols;
  for (std::size_t a = 0; log != nullptr && a < work.accepted.size(); ++a) {
    std::vector<records::Value> items{legislator + 1, work.accepted[a].trial, work.accepted[a].errors,
                                      work.accepted[a].before, radius};
    for (int k = 0; k < 2 * nDims; ++k) items.emplace_back(work.acceptedPoints[2 * a * nDims + k]);
    log->write(records::kLog23, record.write(items));
  }
  return best;
}

using testing::Planes;

// One dimension, cuts at 0.05, 0.15, ..., 0.95, every vote right above its
// cut: a point at 0 has 10 errors and each step of +0.1 removes one.
struct Staircase {
  Planes planes{1};
  VoteMatrix votes;
  Matrix<float> points{3, 1};
  PerturbationWork work{10, 1};
  records::RecordBuffer log;

  Staircase() {
    for (int m = 0; m < 10; ++m) planes.add({1.0f}, 0.05f + 0.1f * static_cast<float>(m));
    votes.resize(3, planes.size(), 0, 6);
  }

  int run(numeric::Random& rng, int nTrials, float radius) {
    return searchLogged(2, nTrials, points, votes, planes.normals, planes.lowCodes.data(), planes.highCodes.data(),
                        planes.cutPoints.data(), radius, rng, work, &log);
  }
};

TEST(PerturbationSearch, OneDimensionalTrialsArePlusOrMinusTheRadius) {
  Staircase s;
  numeric::Random rng(20061);
  numeric::Random replay = rng;
  const int best = s.run(rng, 20, 0.1f);

  // A deviate above 0.5 steps up and removes an error; one below steps down,
  // adds one and is refused.
  int accepted = 0;
  int firstTrial = 0;
  for (int n = 2; n <= 21; ++n)
    if (replay.rnunf() > 0.5f && accepted < 10) {
      if (accepted++ == 0) firstTrial = n;
    }
  ASSERT_GT(accepted, 0);
  EXPECT_EQ(best, 10 - accepted);
  EXPECT_NEAR(s.points(2, 0), 0.1f * static_cast<float>(accepted), 1e-5f);
  EXPECT_EQ(s.points(0, 0), 0.0f);

  const std::string text = s.log.text(records::kLog23);
  int records = 0;
  for (char c : text) records += c == '\n';
  EXPECT_EQ(records, accepted);
  char first[80];
  std::snprintf(first, sizeof first, " STNDERR CHECK   3%4d   9  10  0.100  0.000  0.100\n", firstTrial);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), first);
  EXPECT_EQ(s.log.text(records::kConsole | records::kLog21 | records::kResult25), "");
}

TEST(PerturbationSearch, TiesNeverMoveThePoint) {
  // Every trial within 0.05 of (0.2, -0.1) keeps the same two votes wrong
  // and the same one right.
  Planes planes(2);
  planes.add({1.0f, 0.0f}, 0.6f);        // wrong: vote 6 below the cut
  planes.add({0.0f, 1.0f}, 0.5f, 6, 1);  // wrong: vote 1 below the cut
  planes.add({0.6f, 0.8f}, -0.7f);       // right: vote 6 above the cut
  VoteMatrix votes(1, 3);
  votes.at(0, 0) = 6;
  votes.at(0, 1) = 1;
  votes.at(0, 2) = 6;
  Matrix<float> points(1, 2);
  points(0, 0) = 0.2f;
  points(0, 1) = -0.1f;
  PerturbationWork work(3, 2);
  records::RecordBuffer log;
  numeric::Random rng(5);
  const int best = searchLogged(0, 20, points, votes, planes.normals, planes.lowCodes.data(), planes.highCodes.data(),
                                planes.cutPoints.data(), 0.05f, rng, work, &log);
  EXPECT_EQ(best, 2);
  EXPECT_EQ(points(0, 0), 0.2f);
  EXPECT_EQ(points(0, 1), -0.1f);
  EXPECT_TRUE(log.empty());
}

TEST(PerturbationSearch, DrawsTrialsTimesDimensions) {
  Planes planes(3);
  numeric::Random setup(77);
  for (int j = 0; j < 30; ++j)
    planes.add({testing::uniform(setup, -0.6f, 0.6f), testing::uniform(setup, -0.6f, 0.6f), 0.5f},
               testing::uniform(setup, -0.5f, 0.5f));
  VoteMatrix votes(1, planes.size());
  for (int j = 0; j < planes.size(); ++j) votes.at(0, j) = j % 3 == 0 ? 0 : (j % 2 ? 1 : 6);
  Matrix<float> points(1, 3);
  PerturbationWork work(planes.size(), 3);
  numeric::Random rng(123456);
  numeric::Random jumped = rng;
  jumped.jump(20 * 3);
  searchLogged(0, 20, points, votes, planes.normals, planes.lowCodes.data(), planes.highCodes.data(),
               planes.cutPoints.data(), 0.2f, rng, work, nullptr);
  EXPECT_EQ(rng.state(), jumped.state());
}

TEST(PerturbationSearch, ZeroDirectionIsNotATrial) {
  // Any real step up would remove an error; the draw of exactly 0.5 has no
  // direction and must neither move the point nor cost an extra draw.
  Staircase s;
  numeric::Random rng = testing::streamDrawingOneHalf();
  numeric::Random jumped = rng;
  jumped.jump(1);
  EXPECT_EQ(s.run(rng, 1, 0.1f), 10);
  EXPECT_EQ(s.points(2, 0), 0.0f);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(rng.state(), jumped.state());
}

}  // namespace
}  // namespace velk::legislators
