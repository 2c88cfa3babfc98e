// clean: the screening of roll calls and legislators and its report.
#include "votes/clean.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/setup.hpp"
#include "numeric/threads.hpp"
#include "records/format.hpp"

namespace velk::votes {
namespace {

// clean, and the screening report the run writes after it.
Screened cleanReported(const RawVotes& raw, float lopsidedCutoff, int minVotes, records::RecordBuffer& out) {
  Screened s = clean(raw, lopsidedCutoff, minVotes);
  core::reportScreening(s, lopsidedCutoff, minVotes, out);
  return s;
}

// Records from rows of vote digits; legislator r is named "Lrr".
RawVotes rawFromRows(const std::vector<std::string>& rows) {
  RawVotes raw;
  raw.nRecords = static_cast<int>(rows.size());
  raw.nRollCalls = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  raw.nameLength = 3;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string name = "L" + std::string(r + 1 < 10 ? "0" : "") + std::to_string(r + 1);
    raw.names.insert(raw.names.end(), name.begin(), name.begin() + 3);
    for (char c : rows[r]) raw.codes.push_back(static_cast<std::int8_t>(c - '0'));
  }
  return raw;
}

// Records from roll calls given as (yeas, nays, missing) over the same
// legislators: legislator i votes on roll call j by its position in the column.
RawVotes rawFromColumns(int nLegislators, const std::vector<std::array<int, 3>>& rollCalls) {
  std::vector<std::string> rows(nLegislators, std::string(rollCalls.size(), '0'));
  for (std::size_t j = 0; j < rollCalls.size(); ++j) {
    int i = 0;
    for (int k = 0; k < rollCalls[j][0]; ++k) rows[i++][j] = '1';
    for (int k = 0; k < rollCalls[j][1]; ++k) rows[i++][j] = '6';
  }
  return rawFromRows(rows);
}

std::vector<std::string> lines(const records::RecordBuffer& out, unsigned stream) {
  std::vector<std::string> v;
  std::istringstream in(out.text(stream));
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::string rollCallLine(int read, int rejected, int accepted, const char* cutoff) {
  char buf[200];
  std::snprintf(buf, sizeof buf, " ROLL-CALLS READ=%8d  NUMBER REJECTED=%8d  NUMBER ACCEPTED=%8d  CUTOFF=%s", read,
                rejected, accepted, cutoff);
  return buf;
}

TEST(Clean, LegislatorNeedsMoreThanMinVotes) {
  // Legislator 1 has exactly three yea and nay votes, legislator 2 four.
  RawVotes raw = rawFromRows({"16190", "16160", "61616", "61616"});
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.005f, 3, out);
  ASSERT_EQ(s.nLegislators, 3);
  EXPECT_EQ(std::string(s.names.begin(), s.names.end()), "L02L03L04");
  EXPECT_EQ(lines(out, records::kLog23)[1],
            " LEGISLATORS READ=   4  NUMBER REJECTED=   1  NUMBER ACCEPTED=   3  CUTOFF=   3");
}

TEST(Clean, MinorityShareMustExceedTheSinglePrecisionCutoff) {
  struct Case {
    int minority;
    int votes;
    float cutoff;
    bool kept;
  };
  const Case cases[] = {
      {1, 4, 0.25f, false},                           // equal share is rejected
      {2, 7, 0.25f, true},   {1, 40, 0.025f, false},  // 0.025f lies above 1/40
      {2, 79, 0.025f, true}, {50, 100, 0.5f, false},  // a share of one half never exceeds 0.5
      {50, 100, 0.4f, true},
  };
  for (const Case& c : cases) {
    RawVotes raw = rawFromColumns(c.votes, {{c.votes - c.minority, c.minority, 0}, {1, 1, 0}});
    records::RecordBuffer out;
    Screened s = cleanReported(raw, c.cutoff, 0, out);
    // The second roll call (one half) is always kept below a cutoff of 0.5.
    int expected = (c.kept ? 1 : 0) + (c.cutoff < 0.5f ? 1 : 0);
    EXPECT_EQ(s.nRollCalls, expected) << c.minority << "/" << c.votes;
  }
  RawVotes raw = rawFromColumns(79, {{39, 1, 0}, {77, 2, 0}});
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.025f, 0, out);
  EXPECT_EQ(lines(out, records::kLog23)[0], rollCallLine(2, 1, 1, " 0.025"));
  ASSERT_EQ(s.nRollCalls, 1);
  EXPECT_EQ(s.tally.position[0], 2);
}

TEST(Clean, EachTestCountsEverythingRead) {
  // Legislator 1 passes minVotes 2 only with the lopsided roll calls 2 and 3;
  // roll call 1 passes the cutoff 0.3 only with the nay of legislator 6, whom
  // minVotes then drops, and the tally is recounted without him.
  RawVotes raw = rawFromRows({"1110", "1116", "6111", "1116", "0111", "6000"});
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.3f, 2, out);
  ASSERT_EQ(s.nLegislators, 5);
  EXPECT_EQ(std::string(s.names.begin(), s.names.end()), "L01L02L03L04L05");
  ASSERT_EQ(s.nRollCalls, 2);
  EXPECT_EQ(s.tally.position, (std::vector<int>{1, 4}));
  EXPECT_EQ(s.tally.yeas, (std::vector<int>{3, 2}));
  EXPECT_EQ(s.tally.nays, (std::vector<int>{1, 2}));
  EXPECT_EQ(s.votes.at(3, 1), 6);
  EXPECT_EQ(s.votes.at(4, 0), 0);
}

TEST(Clean, RecodesToYeaNayMissing) {
  RawVotes raw = rawFromRows({"1234567890", "4561237890", "1111166666"});
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.005f, 0, out);
  ASSERT_EQ(s.nLegislators, 3);
  // Roll calls 7-10 have only the third legislator's vote: share 0, dropped.
  ASSERT_EQ(s.nRollCalls, 6);
  std::string col;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 6; ++k) col += static_cast<char>('0' + s.votes.at(i, k));
    col += ' ';
  }
  EXPECT_EQ(col, "111666 666111 111116 ");
  EXPECT_EQ(s.votes.ld, 3);
  EXPECT_EQ(s.votes.data.size(), 18u);
  // 7, 8 and 9 count as neither: legislator 1 here has one vote, not four.
  raw = rawFromRows({"7891", "1616", "6161"});
  records::RecordBuffer out2;
  s = cleanReported(raw, 0.005f, 1, out2);
  EXPECT_EQ(s.nLegislators, 2);
}

TEST(Clean, MarginClassesUseSinglePrecisionBounds) {
  // 13/20 lies just above 0.65f (class 4), 11/20 just below 0.55f (class 1).
  RawVotes raw = rawFromColumns(20, {{13, 7, 0}, {9, 11, 0}, {10, 10, 0}});
  records::RecordBuffer out;
  cleanReported(raw, 0.005f, 0, out);
  std::vector<std::string> log = lines(out, records::kLog23);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[2], "  DISTRIBUTION OF SCALABLE ROLL CALLS");
  EXPECT_EQ(log[3], "   1 50 - 55       2  0.667");
  EXPECT_EQ(log[4], "   2 56 - 60       0  0.000");
  EXPECT_EQ(log[6], "   4 66 - 70       1  0.333");
  EXPECT_EQ(log[12], "  10 96 - 99.5     0  0.000");
  EXPECT_EQ(log[13], " AVERAGE MAJORITY MARGIN=       34      60  0.56667");
  EXPECT_EQ(lines(out, records::kConsole),
            std::vector<std::string>{" AVERAGE MAJORITY MARGIN=       34      60  0.56667"});
}

TEST(Clean, MarginAboveTheLastClassIsCountedNowhere) {
  // 199/200 is within 0.995f, 200/201 above it.
  RawVotes raw = rawFromColumns(201, {{199, 1, 1}, {200, 1, 0}});
  records::RecordBuffer out;
  cleanReported(raw, 0.001f, 0, out);
  std::vector<std::string> log = lines(out, records::kLog23);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[12], "  10 96 - 99.5     1  0.500");
  for (int row = 3; row < 12; ++row) EXPECT_EQ(log[row].substr(15, 5), "    0") << log[row];
  EXPECT_EQ(log[13], " AVERAGE MAJORITY MARGIN=      399     401  0.99501");
}

TEST(Clean, EveryLegislatorRejected) {
  RawVotes raw = rawFromRows({"16", "61", "11"});
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.025f, 5, out);
  EXPECT_EQ(s.nLegislators, 0);
  EXPECT_EQ(s.nRollCalls, 0);
  EXPECT_TRUE(s.votes.data.empty());
  EXPECT_TRUE(s.tally.position.empty());
  std::vector<std::string> log = lines(out, records::kLog23);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[0], rollCallLine(2, 0, 0, " 0.025"));
  EXPECT_EQ(log[1], " LEGISLATORS READ=   3  NUMBER REJECTED=   3  NUMBER ACCEPTED=   0  CUTOFF=   5");
  EXPECT_EQ(log[3], "   1 50 - 55       0  0.000");
  EXPECT_EQ(log[13], " AVERAGE MAJORITY MARGIN=        0       0  0.00000");
}

TEST(Clean, ExampleSenateReport) {
  std::ifstream in(std::string(VELK_SOURCE_DIR) + "/examples/s109/s109.vot", std::ios::binary);
  ASSERT_TRUE(in.good());
  RawVotes raw = readVoteFile(in, "s109.vot", records::Format::parse("(36A1,645I1)"), 36, 645);
  records::RecordBuffer out;
  Screened s = cleanReported(raw, 0.025f, 20, out);
  const std::vector<std::string> expected = {
      " ROLL-CALLS READ=     645  NUMBER REJECTED=     125  NUMBER ACCEPTED=     520  CUTOFF= 0.025",
      " LEGISLATORS READ= 102  NUMBER REJECTED=   0  NUMBER ACCEPTED= 102  CUTOFF=  20",
      "  DISTRIBUTION OF SCALABLE ROLL CALLS",
      "   1 50 - 55     161  0.310",
      "   2 56 - 60     106  0.204",
      "   3 61 - 65      68  0.131",
      "   4 66 - 70      48  0.092",
      "   5 71 - 75      41  0.079",
      "   6 76 - 80      12  0.023",
      "   7 81 - 85      25  0.048",
      "   8 86 - 90      23  0.044",
      "   9 91 - 95      22  0.042",
      "  10 96 - 99.5    14  0.027",
      " AVERAGE MAJORITY MARGIN=    32647   50884  0.64160",
  };
  EXPECT_EQ(lines(out, records::kLog23), expected);
  EXPECT_EQ(s.nLegislators, 102);
  EXPECT_EQ(s.nRollCalls, 520);
  long long yeas = 0, nays = 0;
  for (int k = 0; k < s.nRollCalls; ++k) {
    yeas += s.tally.yeas[k];
    nays += s.tally.nays[k];
  }
  EXPECT_EQ(yeas, 28435);
  EXPECT_EQ(nays, 22449);
}

}  // namespace
}  // namespace velk::votes

namespace velk::votes {
namespace {

// The screening of a long table is the screening of its matrix, on any
// number of threads with the table split as finely as they allow: a table
// with lopsided roll calls, legislators of few votes and every code.
TEST(Clean, CastVotesScreenLikeTheirMatrixOnAnyThreadCount) {
  std::mt19937 gen(11);
  std::vector<std::string> rows(40, std::string(90, '0'));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const unsigned u = gen() % 100;
      const bool sparse = i % 7 == 3, lopsided = j % 9 == 4;
      if (sparse && u < 85) continue;
      rows[i][j] = static_cast<char>('0' + (lopsided ? (u < 98 ? 1 : 6) : 1 + gen() % 9));
    }
  const RawVotes raw = rawFromRows(rows);
  records::RecordBuffer denseOut;
  const Screened dense = cleanReported(raw, 0.025f, 12, denseOut);
  const MemberVotes denseCast = MemberVotes::fromMatrix(dense.votes);
  ASSERT_GT(dense.nLegislators, 0);
  ASSERT_LT(dense.nLegislators, raw.nRecords);
  ASSERT_LT(dense.nRollCalls, raw.nRollCalls);
  for (const int threads : {1, 2, 4, 7}) {
    SCOPED_TRACE(threads);
    std::vector<CastVote> table;
    for (int i = 0; i < raw.nRecords; ++i)
      for (int j = 0; j < raw.nRollCalls; ++j)
        if (const std::int8_t c = raw.codes[static_cast<std::size_t>(i) * raw.nRollCalls + j]; c != 0)
          table.push_back({i, j, c});
    std::shuffle(table.begin(), table.end(), gen);
    const numeric::ThreadScope scope(threads, 1.0);
    records::RecordBuffer out;
    const Screened s = cleanCast(raw.nRecords, raw.nRollCalls, raw.nameLength, raw.names, std::move(table), 0.025f, 12);
    core::reportScreening(s, 0.025f, 12, out);
    for (const unsigned stream : {records::kConsole, records::kLog23})
      EXPECT_EQ(out.text(stream), denseOut.text(stream));
    EXPECT_EQ(s.nLegislators, dense.nLegislators);
    EXPECT_EQ(s.nRollCalls, dense.nRollCalls);
    EXPECT_EQ(s.names, dense.names);
    EXPECT_EQ(s.legislatorRows, dense.legislatorRows);
    EXPECT_EQ(s.tally.position, dense.tally.position);
    EXPECT_EQ(s.tally.yeas, dense.tally.yeas);
    EXPECT_EQ(s.tally.nays, dense.tally.nays);
    ASSERT_EQ(s.cast.count(), denseCast.count());
    EXPECT_TRUE(std::equal(s.cast.voters(), s.cast.voters() + s.cast.count(), denseCast.voters()));
    EXPECT_TRUE(std::equal(s.cast.codes(), s.cast.codes() + s.cast.count(), denseCast.codes()));
  }
}

}  // namespace
}  // namespace velk::votes
