// zvecinv: the pseudo-inverse of the normal vectors and its check.
#include "start/zvecinv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "numeric/linalg.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "records/streams.hpp"

namespace velk::start {
namespace {

// The pseudo-inverse and, when its check sum misses the identity, the
// record the legislator phase writes of it.
void zvecinv(const Matrix<float>& normals, Matrix<float>& inverse, records::Streams& out) {
  const float e = pseudoInverseOf(normals, inverse);
  static const records::Format record = records::Format::parse(records::kInverseMatrixErrorRecord);
  if (e > numeric::kInverseCheckTolerance) out.write(records::kConsole | records::kLog23, record.write({e}));
}

Matrix<float> normalsFrom(int nDims, const std::vector<float>& rows) {
  const int nRc = static_cast<int>(rows.size()) / nDims;
  Matrix<float> n(nRc, nDims);
  n.data = rows;
  return n;
}

// The single float x whose square, summed in double and stored, is target;
// searched outward from sqrt(target). Returns 0 when no float squares to it.
float rootOf(float target) {
  const float guess = std::sqrt(target);
  float up = guess, down = guess;
  for (int k = 0; k < 64; ++k) {
    for (float x : {up, down})
      if (static_cast<float>(static_cast<double>(x) * x) == target) return x;
    up = std::nextafter(up, 1.0f);
    down = std::nextafter(down, 0.0f);
  }
  return 0.0f;
}

// The smallest float whose square, stored, exceeds target.
float smallestRootAbove(float target) {
  float x = std::sqrt(target);
  while (static_cast<float>(static_cast<double>(x) * x) <= target) x = std::nextafter(x, 1.0f);
  while (static_cast<float>(static_cast<double>(std::nextafter(x, 0.0f)) * std::nextafter(x, 0.0f)) > target)
    x = std::nextafter(x, 0.0f);
  return x;
}

TEST(Zvecinv, AxisAlignedNormalsInvertExactly) {
  // Two roll calls along axis 1, four along axis 2, one along axis 3: M is
  // diag(2, 4, 1), whose reciprocals are exact.
  const Matrix<float> normals = normalsFrom(3, {
                                                   1,  0,  0,   //
                                                   -1, 0,  0,   //
                                                   0,  1,  0,   //
                                                   0,  -1, 0,   //
                                                   0,  1,  0,   //
                                                   0,  1,  0,   //
                                                   0,  0,  -1,  //
                                               });
  Matrix<float> inverse;
  records::RecordBuffer out;
  zvecinv(normals, inverse, out);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(inverse.rows, 3);
  ASSERT_EQ(inverse.cols, 7);
  const float diag[3] = {2, 4, 1};
  for (int j = 0; j < 7; ++j)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(inverse(a, j), normals(j, a) / diag[a]) << a << "," << j;
}

TEST(Zvecinv, ParallelNormalsMapOntoTheirDirection) {
  const float u[2] = {0.6f, 0.8f};
  std::vector<float> rows;
  for (int j = 0; j < 5; ++j) rows.insert(rows.end(), {u[0], u[1]});
  const Matrix<float> normals = normalsFrom(2, rows);
  Matrix<float> inverse(2, 5, -7.0f);
  records::RecordBuffer out;
  zvecinv(normals, inverse, out);

  // M M^-1 = u u', which misses the identity by 1 + 2 * 0.48.
  EXPECT_EQ(out.text(records::kConsole), " INVERSE MATRIX ERROR    1.9600\n");
  EXPECT_EQ(out.text(records::kLog23), out.text(records::kConsole));
  EXPECT_TRUE(out.text(records::kLog21).empty());

  const float x[2] = {0.3f, -0.7f};
  const double along = u[0] * x[0] + u[1] * x[1];
  for (int a = 0; a < 2; ++a) {
    double back = 0.0;
    for (int j = 0; j < 5; ++j) back += inverse(a, j) * (u[0] * x[0] + u[1] * x[1]);
    EXPECT_NEAR(back, along * u[a], 1e-5) << a;
  }
}

TEST(Zvecinv, OneDimension) {
  const Matrix<float> normals = normalsFrom(1, {0.5f, -1.0f, 0.25f, 1.0f});
  Matrix<float> inverse;
  records::RecordBuffer out;
  zvecinv(normals, inverse, out);
  EXPECT_TRUE(out.empty());
  const float m = 0.25f + 1.0f + 0.0625f + 1.0f;
  for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(inverse(0, j), normals(j, 0) / m) << j;

  // M below the threshold: no inverse, and the check says so.
  const Matrix<float> tiny = normalsFrom(1, {0.005f, -0.005f});
  out.clear();
  zvecinv(tiny, inverse, out);
  EXPECT_EQ(out.text(records::kConsole), " INVERSE MATRIX ERROR    1.0000\n");
  EXPECT_EQ(inverse(0, 0), 0.0f);
  EXPECT_EQ(inverse(0, 1), 0.0f);
}

TEST(Zvecinv, EigenvalueAtTheThresholdIsDropped) {
  const float at = rootOf(0.0001f);
  ASSERT_NE(at, 0.0f) << "no float squares to 0.0001";
  Matrix<float> inverse;
  records::RecordBuffer out;
  zvecinv(normalsFrom(1, {at}), inverse, out);
  EXPECT_EQ(inverse(0, 0), 0.0f);
  EXPECT_FALSE(out.empty());

  const float above = smallestRootAbove(0.0001f);
  out.clear();
  zvecinv(normalsFrom(1, {above}), inverse, out);
  EXPECT_TRUE(out.empty());
  EXPECT_NEAR(inverse(0, 0) * above, 1.0, 1e-5);
}

}  // namespace
}  // namespace velk::start
