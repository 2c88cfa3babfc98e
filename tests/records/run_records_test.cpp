// The count fields of votes at a run's width, and the run log's reader of
// records written at any width.
#include "records/run_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/format.hpp"
#include "records/run_layout.hpp"

namespace velk::records {
namespace {

TEST(VoteCountWidth, EightColumnsUntilACountReachesEightDigits) {
  struct Case {
    long long largest;
    int width;
  };
  const Case cases[] = {{0, 8},          {50884, 8},      {9'999'999, 8},    {10'000'000, 9},
                        {12'480'000, 9}, {99'999'999, 9}, {100'000'000, 10}, {-9'999'999, 9}};
  for (const Case& c : cases) EXPECT_EQ(voteCountWidth(c.largest), c.width) << c.largest;
}

TEST(VoteCountWidth, OnlyTheI8FieldsOutsideQuotedTextsWiden) {
  struct Case {
    const char* layout;
    int width;
    const char* widened;
  };
  const Case cases[] = {
      {kRollCallPhaseRecord, 8, kRollCallPhaseRecord},
      {kRollCallPhaseRecord, 9, "(I3,' ROLL CALLS ',I3,2I9,3F9.5,9X,F9.5)"},
      {"(' ERROR FROM DISC CHECKS',4I8)", 11, "(' ERROR FROM DISC CHECKS',4I11)"},
      {"(I4,I5,2I8,6F7.3)", 9, "(I4,I5,2I9,6F7.3)"},
      {"(' I8 ''I8'' ',i8,I80,I8.3)", 9, "(' I8 ''I8'' ',i9,I80,I9.3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(withVoteCountWidth(c.layout, c.width), c.widened) << c.layout;
}

// A run log with the given phase and fit records after its echo.
std::vector<std::string> runLog(const std::vector<std::string>& records) {
  std::vector<std::string> log = {" 21 DECEMBER  2026  10.17.42.00.", " RANDOM NUMBER SEED     60700"};
  for (int k = 0; k < 5; ++k) log.push_back("echo");
  log.push_back(Format::parse(kSeparatorRecord).write({}));
  log.insert(log.end(), records.begin(), records.end());
  log.push_back(Format::parse(kElapsedRecord).write({10, 17, 42, 0}));
  return log;
}

TEST(ReadRunLog, PhaseAndFitRecordsReadAtTheirWidth) {
  // 730,696 errors in 12,480,000 votes: the run's counts are one column
  // wider, and read back as the two numbers they are.
  for (const long long votes : {50884LL, 12'480'000LL, 123'456'789LL}) {
    const int width = voteCountWidth(votes);
    const Format phase = Format::parse(withVoteCountWidth(kRollCallPhaseRecord, width));
    const Format fit = Format::parse(machinePrecisionLayout(votes));
    const std::vector<std::string> log = runLog({
        phase.write({1, 2, 730696, votes, 0.05f, 0.95f, 0.8f, 0.0f}),
        phase.write({2, 2, 730000, votes, 0.05f, 0.95f, 0.8f, 0.1f}),
        fit.write({2, 730696, votes, 0.05f, 0.95f, 0.8f}),
    });
    if (width > 8) {
      EXPECT_NE(log[8].find(" 730696 " + std::to_string(votes)), std::string::npos) << log[8];
    }
    const RunLogRecords r = readRunLog(log, "VELK21.DAT");
    EXPECT_EQ(r.phaseIterations, 2) << votes;
    ASSERT_TRUE(r.fit.known) << votes;
    EXPECT_EQ(r.fit.errors, 730696);
    EXPECT_EQ(r.fit.votes, votes);
    EXPECT_TRUE(r.closed);
  }
  // A record at another width than its length gives is no phase record.
  const std::string phase = Format::parse(kRollCallPhaseRecord).write({1, 2, 730696, 50884, 0.05f, 0.95f, 0.8f, 0.0f});
  EXPECT_EQ(readRunLog(runLog({phase + " "}), "VELK21.DAT").phaseIterations, 0);
  EXPECT_EQ(readRunLog(runLog({phase.substr(0, 3) + " ROLL CALL  " + phase.substr(15)}), "VELK21.DAT").phaseIterations,
            0);
}

TEST(SplitRecords, AByteOrderMarkIsNoPartOfTheFirstRecord) {
  EXPECT_EQ(splitRecords("\xEF\xBB\xBF"
                         "a\r\nb"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(splitRecords("a\n\xEF\xBB\xBF"
                         "b\n"),
            (std::vector<std::string>{"a",
                                      "\xEF\xBB\xBF"
                                      "b"}));
}

}  // namespace
}  // namespace velk::records
