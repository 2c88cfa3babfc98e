// talmun: the yea shares, the pair statistics and the eigen start's report.
#include "start/talmun.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "numeric/cancel.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "records/streams.hpp"
#include "votes/clean.hpp"
#include "votes/vote_file.hpp"

namespace velk::start {
namespace {

// Votes from one string of codes per legislator ('0' to '9').
VoteMatrix votesFromRows(const std::vector<std::string>& rows) {
  VoteMatrix v(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (int i = 0; i < v.nLegislators; ++i)
    for (int j = 0; j < v.nRollCalls; ++j) v.at(i, j) = static_cast<std::int8_t>(rows[i][j] - '0');
  return v;
}

// The pair statistics taken literally, pair by pair and roll call by roll call.
void referencePairs(const VoteMatrix& v, std::vector<float>& products, std::vector<float>& distances) {
  const int n = v.nLegislators, nRc = v.nRollCalls;
  std::vector<float> p(nRc, 0.0f);
  long long cast = 0, yeas = 0;
  for (int j = 0; j < nRc; ++j) {
    int nj = 0, yj = 0;
    for (int i = 0; i < n; ++i) {
      nj += v.at(i, j) != 0;
      yj += v.at(i, j) == 1;
    }
    p[j] = nj > 0 ? static_cast<float>(yj) / static_cast<float>(nj) : 0.0f;
    cast += nj;
    yeas += yj;
  }
  const float overall = cast > 0 ? static_cast<float>(yeas) / static_cast<float>(cast) : 0.0f;
  auto z = [&](int i, int j) {
    switch (v.at(i, j)) {
      case 1:
        return 1.0f - p[j];
      case 6:
        return -p[j];
      case 0:
        return overall - p[j];
      default:
        return 0.0f;
    }
  };
  products.assign(static_cast<std::size_t>(n) * n, 0.0f);
  distances.assign(static_cast<std::size_t>(n) * n, 0.0f);
  for (int i = 0; i < n; ++i)
    for (int m = 0; m < n; ++m) {
      int c = 0, a = 0;
      double s = 0.0;
      for (int j = 0; j < nRc; ++j) {
        if (v.at(i, j) == 0 || v.at(m, j) == 0) continue;
        ++c;
        a += v.at(i, j) == v.at(m, j);
        s += static_cast<double>(z(i, j)) * static_cast<double>(z(m, j));
      }
      std::size_t e = static_cast<std::size_t>(m) * n + i;
      if (c > 0) {
        products[e] = static_cast<float>(s / c);
        float apart = 1.0f - static_cast<float>(a) / static_cast<float>(c);
        distances[e] = apart * apart;
      } else {
        double t = 0.0;
        for (int j = 0; j < nRc; ++j) t += static_cast<double>(z(i, j)) * static_cast<double>(z(m, j));
        products[e] = static_cast<float>(t / nRc);
        distances[e] = 0.25f;
      }
    }
}

// Deterministic votes: legislator i is present on a window of the roll calls,
// so that some pairs never meet; with otherCodes some cast votes carry 3.
VoteMatrix scatteredVotes(int n, int nRc, bool otherCodes) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::vector<std::string> rows(n, std::string(nRc, '0'));
  for (int i = 0; i < n; ++i) {
    int from = i % 5 == 0 ? 0 : (i % 5 == 1 ? nRc / 2 : 0);
    int to = i % 5 == 0 ? nRc / 2 - 1 : nRc;
    for (int j = from; j < to; ++j) {
      std::uint32_t r = next() % 10;
      rows[i][j] = r < 2 ? '0' : (r < 6 ? '1' : (otherCodes && r == 9 ? '3' : '6'));
    }
  }
  return votesFromRows(rows);
}

void expectMatchesReference(const VoteMatrix& v) {
  std::vector<float> products, distances, refProducts, refDistances;
  pairMatrices(v, yeaShares(v), products, distances);
  referencePairs(v, refProducts, refDistances);
  ASSERT_EQ(products.size(), refProducts.size());
  for (std::size_t e = 0; e < products.size(); ++e) {
    ASSERT_EQ(distances[e], refDistances[e]) << "element " << e;
    ASSERT_FLOAT_EQ(products[e], refProducts[e]) << "element " << e;
  }
}

TEST(PairMatrices, WorkedPairs) {
  // p = 3/4 and 1/4, P = 1/2. Legislators 1 and 2 never vote together;
  // 1 and 3 meet on roll call 1 only; 3 and 4 vote oppositely on both.
  VoteMatrix v = votesFromRows({"10", "06", "16", "61", "16"});
  std::vector<float> c, d;
  pairMatrices(v, yeaShares(v), c, d);
  auto at = [&v](const std::vector<float>& m, int i, int k) {
    return m[static_cast<std::size_t>(k) * v.nLegislators + i];
  };
  const double p0 = 3.0 / 4.0, p1 = 1.0 / 4.0, all = 4.0 / 8.0;
  // Apart: the mean over both roll calls, the missing votes at P - p_j.
  EXPECT_EQ(at(d, 0, 1), 0.25f);
  EXPECT_NEAR(at(c, 0, 1), ((1 - p0) * (all - p0) + (all - p1) * (-p1)) / 2, 1e-7);
  // Together once: the missing vote of legislator 1 on roll call 2 stays out.
  EXPECT_EQ(at(d, 0, 2), 0.0f);
  EXPECT_NEAR(at(c, 0, 2), (1 - p0) * (1 - p0), 1e-7);
  EXPECT_EQ(at(d, 2, 3), 1.0f);
  EXPECT_NEAR(at(c, 2, 3), ((1 - p0) * (-p0) + (-p1) * (1 - p1)) / 2, 1e-7);
  // Identical voters and a legislator with himself.
  EXPECT_EQ(at(d, 2, 4), 0.0f);
  EXPECT_EQ(at(d, 3, 3), 0.0f);
  EXPECT_NEAR(at(c, 3, 3), (p0 * p0 + (1 - p1) * (1 - p1)) / 2, 1e-7);
  EXPECT_NEAR(at(c, 0, 0), (1 - p0) * (1 - p0), 1e-7);
  expectMatchesReference(v);
}

TEST(PairMatrices, MatchLiteralPairLoop) {
  for (bool otherCodes : {false, true}) expectMatchesReference(scatteredVotes(23, 150, otherCodes));
}

TEST(PairMatrices, LegislatorWithoutVotesIsApartFromEveryone) {
  VoteMatrix v = votesFromRows({"000", "161", "616"});
  std::vector<float> c, d;
  pairMatrices(v, yeaShares(v), c, d);
  EXPECT_EQ(d[0], 0.25f);
  EXPECT_EQ(d[1], 0.25f);
  expectMatchesReference(v);
}

// Keeps the records with their masks, in the order written.
class Recorder : public records::Streams {
 public:
  void write(unsigned mask, std::string_view record) override { log.emplace_back(mask, std::string(record)); }
  std::vector<std::pair<unsigned, std::string>> log;
};

// The eigen start with its records as the run writes them: the yea
// shares (console, then the detailed log) before the decomposition, the
// solvers' status and the table (each to the detailed log, then the
// console) after it. nLeading 0: every eigenvector.
void eigenStart(const VoteMatrix& v, int nDims, int nLeading, std::vector<float>& vectors, std::vector<float>& values,
                records::Streams& out, const std::atomic<bool>* cancel = nullptr) {
  const YeaShares shares = yeaShares(v);
  const std::string sharesText = records::Format::parse(records::kYeaSharesRecord)
                                     .write({shares.meanRollCall, shares.meanLegislator, shares.overall});
  out.write(records::kConsole, sharesText);
  out.write(records::kLog23, sharesText);
  EigenStartReport report;
  if (nLeading == 0)
    talmun(v, shares, vectors, values, report, cancel);
  else
    talmun(v, shares, nLeading, vectors, values, report, cancel);
  const records::Format status = records::Format::parse(records::kSolverStatusRecord);
  const records::Format row = records::Format::parse(records::kEigenvalueRecord);
  std::vector<std::string> texts{status.write({nDims, v.nLegislators, report.productStatus, 0}),
                                 status.write({nDims, v.nLegislators, report.status, 0})};
  for (const EigenStartReport::Row& r : report.table)
    texts.push_back(
        row.write({r.t, r.eigenvalue, r.percent, r.cumulative, r.productValue, r.productPercent, r.productCumulative}));
  for (const std::string& t : texts) {
    out.write(records::kLog23, t);
    out.write(records::kConsole, t);
  }
}

std::vector<std::string> linesOf(const Recorder& r, unsigned stream) {
  std::vector<std::string> v;
  for (const auto& [mask, text] : r.log)
    if (mask & stream) v.push_back(text);
  return v;
}

TEST(Talmun, FewLegislatorsFillTheTableWithZeros) {
  VoteMatrix v = votesFromRows({"1166161", "1161616", "6611616", "6616161", "1116660"});
  std::vector<float> vectors, values;
  Recorder out;
  eigenStart(v, 2, 0, vectors, values, out);
  ASSERT_EQ(values.size(), 5u);
  ASSERT_EQ(vectors.size(), 25u);
  for (int k = 1; k < 5; ++k) EXPECT_LE(values[k - 1], values[k]);
  std::vector<std::string> log = linesOf(out, records::kLog23);
  ASSERT_EQ(log.size(), 23u);
  EXPECT_EQ(log[1], " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    2    5    0     0");
  // Past the fifth row nothing is added: the running sums stand.
  const std::string last5 = log[7].substr(24, 10), lastC5 = log[7].substr(54, 10);
  for (int row = 8; row < 23; ++row) {
    EXPECT_EQ(log[row].substr(4, 30), "    0.0000    0.0000" + last5) << log[row];
    EXPECT_EQ(log[row].substr(34, 30), "    0.0000    0.0000" + lastC5) << log[row];
  }
  // The shares go to the console first, every other record to the log first.
  ASSERT_EQ(out.log.size(), 46u);
  EXPECT_EQ(out.log[0].first, records::kConsole);
  EXPECT_EQ(out.log[1].first, records::kLog23);
  for (std::size_t r = 2; r < out.log.size(); r += 2) {
    EXPECT_EQ(out.log[r].first, records::kLog23);
    EXPECT_EQ(out.log[r + 1].first, records::kConsole);
    EXPECT_EQ(out.log[r].second, out.log[r + 1].second);
  }
}

TEST(Talmun, ExampleSenateTable) {
  std::ifstream in(std::string(VELK_SOURCE_DIR) + "/examples/s109/s109.vot", std::ios::binary);
  ASSERT_TRUE(in.good());
  votes::RawVotes raw = votes::readVoteFile(in, "s109.vot", records::Format::parse("(36A1,645I1)"), 36, 645);
  records::RecordBuffer screening;
  votes::Screened s = votes::clean(raw, 0.025f, 20, screening);
  std::vector<float> vectors, values;
  Recorder out;
  eigenStart(s.votes, 1, 0, vectors, values, out);
  const std::vector<std::string> expected = {
      "    0.5596    0.5604    0.5588",
      " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    1  102    0     0",
      " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    1  102    0     0",
      "   1   11.8427   71.9901   71.9901   13.4757   60.4581   60.4581",
      "   2    0.4201    2.5535   74.5436    0.7321    3.2843   63.7424",
      "   3    0.3748    2.2785   76.8222    0.6189    2.7768   66.5192",
      "   4    0.2413    1.4669   78.2891    0.4330    1.9427   68.4619",
      "   5    0.1991    1.2101   79.4991    0.3867    1.7347   70.1966",
      "   6    0.1460    0.8874   80.3865    0.3232    1.4501   71.6468",
      "   7    0.1286    0.7816   81.1681    0.2572    1.1539   72.8007",
      "   8    0.1123    0.6829   81.8510    0.2412    1.0820   73.8827",
      "   9    0.1100    0.6687   82.5197    0.2174    0.9755   74.8581",
      "  10    0.0797    0.4846   83.0044    0.2122    0.9522   75.8104",
      "  11    0.0759    0.4612   83.4656    0.1923    0.8629   76.6732",
      "  12    0.0735    0.4465   83.9121    0.1647    0.7389   77.4121",
      "  13    0.0670    0.4073   84.3194    0.1620    0.7267   78.1389",
      "  14    0.0623    0.3785   84.6978    0.1554    0.6972   78.8361",
      "  15    0.0590    0.3587   85.0566    0.1471    0.6599   79.4959",
      "  16    0.0544    0.3309   85.3874    0.1409    0.6320   80.1280",
      "  17    0.0526    0.3196   85.7070    0.1366    0.6129   80.7408",
      "  18    0.0465    0.2827   85.9897    0.1326    0.5948   81.3356",
      "  19    0.0437    0.2655   86.2551    0.1285    0.5767   81.9123",
      "  20    0.0420    0.2554   86.5105    0.1236    0.5545   82.4669",
  };
  // The shares and the solver status must agree to the byte. The table's
  // eigenvalues carry the decomposition's last-bit rounding, which differs
  // between LAPACK builds, and a few of its fields lie within that rounding of
  // a printed half-unit: each field may differ by one in its last digit.
  const std::vector<std::string> log = linesOf(out, records::kLog23);
  EXPECT_EQ(linesOf(out, records::kConsole), log);
  ASSERT_EQ(log.size(), expected.size());
  for (int r = 0; r < 3; ++r) EXPECT_EQ(log[r], expected[r]);
  for (std::size_t r = 3; r < expected.size(); ++r) {
    ASSERT_EQ(log[r].size(), 64u) << log[r];
    EXPECT_EQ(log[r].substr(0, 4), expected[r].substr(0, 4));
    for (int f = 0; f < 6; ++f) {
      double ours = std::stod(log[r].substr(4 + 10 * f, 10));
      double theirs = std::stod(expected[r].substr(4 + 10 * f, 10));
      EXPECT_NEAR(ours, theirs, 1.01e-4) << "row " << r - 2 << " field " << f + 2;
    }
  }
  ASSERT_EQ(values.size(), 102u);
  EXPECT_NEAR(values[101], 11.8427f, 1e-4);
}

// A chamber's history in two dimensions: legislators at random points of
// the disc, each sitting for a stretch of the roll calls that marches along
// them, votes by random planes with a few errors and missing votes.
VoteMatrix historyVotes(int n, int nRc, int service) {
  std::uint32_t state = 2718281u;
  auto unit = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 2.0f * unit() - 1.0f;
    y[i] = (2.0f * unit() - 1.0f) * 0.7f;
  }
  VoteMatrix v(n, nRc);
  for (int j = 0; j < nRc; ++j) {
    const float angle = 6.2831853f * unit(), cut = 0.6f * (2.0f * unit() - 1.0f);
    const float cx = std::cos(angle), cy = std::sin(angle);
    for (int i = 0; i < n; ++i) {
      const int first = static_cast<int>(static_cast<long long>(i) * (nRc - service) / (n - 1));
      if (j < first || j >= first + service) continue;
      const float u = unit();
      if (u < 0.05f) continue;  // not voting
      const bool yea = (x[i] * cx + y[i] * cy > cut) != (u > 0.95f);
      v.at(i, j) = yea ? 1 : 6;
    }
  }
  return v;
}

// From 3000 legislators the leading vectors come from the partial
// decomposition: the records (the table included) must be the dense solver's
// to the byte, and so must the vectors up to their sign.
TEST(Talmun, PartialDecompositionGivesTheDenseTableAndVectors) {
  const VoteMatrix v = historyVotes(3100, 3000, 400);
  std::vector<float> all, dense, leading, partial;
  Recorder denseOut, partialOut;
  eigenStart(v, 2, 0, all, dense, denseOut);
  eigenStart(v, 2, 2, leading, partial, partialOut);
  ASSERT_EQ(partialOut.log.size(), denseOut.log.size());
  for (std::size_t r = 0; r < denseOut.log.size(); ++r) {
    EXPECT_EQ(partialOut.log[r].first, denseOut.log[r].first) << "record " << r;
    EXPECT_EQ(partialOut.log[r].second, denseOut.log[r].second) << "record " << r;
  }
  const int n = v.nLegislators;
  ASSERT_EQ(leading.size(), static_cast<std::size_t>(n) * 2);
  EXPECT_EQ(partial, dense);
  for (int m = 0; m < 2; ++m) {
    const float* ref = all.data() + static_cast<std::size_t>(n - 1 - m) * n;
    const float* ours = leading.data() + static_cast<std::size_t>(m) * n;
    const float sign = ref[0] * ours[0] < 0.0f ? -1.0f : 1.0f;
    int differ = 0;
    for (int i = 0; i < n; ++i) differ += ref[i] != sign * ours[i];
    EXPECT_EQ(differ, 0) << "vector " << m;
  }
}

// A set cancel flag ends the eigen start in its pair statistics.
TEST(Talmun, CancelFlagEndsThePairStatistics) {
  VoteMatrix v = scatteredVotes(23, 150, false);
  std::vector<float> vectors, values;
  Recorder out;
  const std::atomic<bool> cancel{true};
  EXPECT_THROW(eigenStart(v, 2, 0, vectors, values, out, &cancel), Cancelled);
  EXPECT_EQ(linesOf(out, records::kLog23).size(), 1u);  // the yea shares only
}

}  // namespace
}  // namespace velk::start
