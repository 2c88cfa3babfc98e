// disc: the errors of a direction and the separation of the imputed groups.
#include "cutplanes/disc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "search_fixture.hpp"

namespace velk::cutplanes {
namespace {

using testing::makePoints;
using testing::unit2;
using testing::votesFromPlane;

// Five legislators on a line. Imputed groups {-2, -1} and {1, 2, 0.5}: means
// -3/2 and 7/6, W = 1/2 + 7/6 = 5/3, W / n = 1/3, so the separation is
// (8/3)^2 * 3 = 64/3. The actual votes (one missing) are classified with one
// error whatever the cut.
TEST(DiscTest, WorkedLineGivesErrorsFromVotesAndSeparationFromImputedGroups) {
  Matrix<float> points(5, 1);
  const float x[] = {-2.0f, -1.0f, 1.0f, 2.0f, 0.5f};
  for (int i = 0; i < 5; ++i) points(i, 0) = x[i];
  const std::int8_t imputed[] = {1, 1, 6, 6, 6};
  const std::int8_t votes[] = {1, 6, 1, 6, 0};
  SearchWork work(5, 1);
  const float direction[] = {1.0f};
  const DiscResult r = disc(points, direction, imputed, votes, work);
  EXPECT_EQ(r.directionErrors, 1);
  EXPECT_EQ(r.separation, static_cast<float>(64.0 / 3.0));

  const std::int8_t clean[] = {1, 1, 6, 6, 0};
  EXPECT_EQ(disc(points, direction, imputed, clean, work).directionErrors, 0);
}

// Length and sign of the direction do not matter.
TEST(DiscTest, InvariantToScalingOfTheDirection) {
  const int n = 90;
  const Matrix<float> points = makePoints(n, 2, 21);
  const auto imputed = votesFromPlane(points, unit2(50.0), 0.1f, 0, 9);
  const auto votes = votesFromPlane(points, unit2(50.0), 0.1f, 8, 9);
  SearchWork work(n, 2);
  const std::vector<float> base = unit2(35.0);
  const DiscResult reference = disc(points, base.data(), imputed.data(), votes.data(), work);
  ASSERT_GT(reference.directionErrors, 0);
  ASSERT_GT(reference.separation, 0.0f);
  for (const float factor : {2.5f, 0.01f, 1000.0f, -1.0f, -3.0f, -0.002f}) {
    const float direction[] = {base[0] * factor, base[1] * factor};
    const DiscResult r = disc(points, direction, imputed.data(), votes.data(), work);
    EXPECT_EQ(r.directionErrors, reference.directionErrors) << factor;
    EXPECT_NEAR(r.separation, reference.separation, 1e-5 * reference.separation) << factor;
  }
}

// Degenerate columns divide by nothing: no imputed nay gives no separation;
// groups collapsed to two single projections separate without limit.
TEST(DiscTest, DegenerateColumnsDoNotDivideByZero) {
  Matrix<float> points(4, 2);
  const float coords[4][2] = {{-1.0f, 0.3f}, {-1.0f, -0.7f}, {1.0f, 0.1f}, {1.0f, 0.9f}};
  for (int i = 0; i < 4; ++i) {
    points(i, 0) = coords[i][0];
    points(i, 1) = coords[i][1];
  }
  const std::int8_t votes[] = {1, 1, 6, 6};
  const float across[] = {1.0f, 0.0f};
  SearchWork work(4, 2);

  const std::int8_t allYea[] = {1, 1, 1, 1};
  const DiscResult one = disc(points, across, allYea, votes, work);
  EXPECT_EQ(one.directionErrors, 0);
  EXPECT_EQ(one.separation, 0.0f);

  const std::int8_t groups[] = {1, 1, 6, 6};
  const DiscResult apart = disc(points, across, groups, votes, work);
  EXPECT_EQ(apart.directionErrors, 0);
  EXPECT_EQ(apart.separation, std::numeric_limits<float>::infinity());

  const float zero[] = {0.0f, 0.0f};
  const DiscResult none = disc(points, zero, groups, votes, work);
  EXPECT_EQ(none.separation, 0.0f);
}

}  // namespace
}  // namespace velk::cutplanes
