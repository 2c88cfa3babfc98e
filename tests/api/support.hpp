// What the library's tests share: a sink that keeps the four streams, the
// example's votes and settings, the comparison of two results, and the
// columns of the records the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <velk/velk.hpp>

namespace velk::testing {

// Keeps each stream's records as the batch program's files would hold them.
class Capture : public Sink {
 public:
  void write(unsigned streams, std::string_view record) override {
    for (int k = 0; k < 4; ++k)
      if (streams & (1u << k)) {
        text[k] += record;
        text[k] += '\n';
      }
  }
  // console, run log, detailed log, result file
  std::string text[4];
};

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline double field(const std::string& record, std::size_t first, std::size_t width) {
  return std::stod(record.substr(first, width));
}

// The bundled 109th Senate: 102 legislators, 645 roll calls.
inline Votes s109Votes() {
  return readVotes(std::filesystem::path(VELK_SOURCE_DIR) / "examples/s109/s109.vot", "(36A1,645I1)", 36, 645);
}

// The settings of examples/s109's control files, in options.
inline Options s109Options(int dimensions, std::int64_t seed) {
  Options o;
  o.dimensions = dimensions;
  o.iterations = 10;
  o.minVotes = 20;
  o.lopsidedCutoff = 0.025f;
  o.sharpeningPasses = 5;
  o.polarityLegislator1 = 41;  // the control files' 42nd kept legislator; screening keeps all 102
  o.polarityLegislator2 = 41;
  o.seed = seed;
  return o;
}

inline bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}
inline bool same(const Fit& a, const Fit& b) {
  return a.phase == b.phase && a.step == b.step && a.errors == b.errors && a.votes == b.votes &&
         same(a.correct, b.correct) && same(a.apre, b.apre);
}

// Every value of two results, bit for bit.
inline void expectSameResult(const Result& a, const Result& b) {
  EXPECT_EQ(a.dimensions, b.dimensions);
  EXPECT_EQ(a.seed, b.seed);
  ASSERT_EQ(a.legislators.size(), b.legislators.size());
  for (std::size_t i = 0; i < a.legislators.size(); ++i) {
    const Legislator &x = a.legislators[i], &y = b.legislators[i];
    EXPECT_TRUE(x.name == y.name && x.kept == y.kept && same(x.coordinates, y.coordinates) && x.errors == y.errors &&
                x.votes == y.votes && same(x.correct, y.correct) && same(x.distance, y.distance) &&
                same(x.rank, y.rank))
        << "legislator " << i;
  }
  ASSERT_EQ(a.rollCalls.size(), b.rollCalls.size());
  for (std::size_t j = 0; j < a.rollCalls.size(); ++j) {
    const RollCall &x = a.rollCalls[j], &y = b.rollCalls[j];
    EXPECT_TRUE(x.kept == y.kept && x.yeas == y.yeas && x.nays == y.nays && x.errors == y.errors &&
                same(x.pre, y.pre) && x.lowCode == y.lowCode && x.highCode == y.highCode &&
                same(x.cutPoint, y.cutPoint) && same(x.normal, y.normal) && same(x.cutRank, y.cutRank) &&
                same(x.cut1D, y.cut1D) && same(x.cut1DRank, y.cut1DRank))
        << "roll call " << j;
  }
  ASSERT_EQ(a.phases.size(), b.phases.size());
  for (std::size_t k = 0; k < a.phases.size(); ++k) EXPECT_TRUE(same(a.phases[k], b.phases[k])) << "phase " << k;
  EXPECT_TRUE(same(a.fit, b.fit));
  EXPECT_TRUE(same(a.eigenvalues, b.eigenvalues));
}

}  // namespace velk::testing
