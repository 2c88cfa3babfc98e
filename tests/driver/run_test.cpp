// End-to-end runs of the real binary in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace velk::testing {
namespace {

// Six legislators on a line; every roll call cuts the line once, so a
// one-dimensional scaling classifies every vote.
const char* kSmallVotes =
    "AAAA11111166\n"
    "BBBB11111666\n"
    "CCCC11116666\n"
    "DDDD11166666\n"
    "EEEE11666666\n"
    "FFFF16666666\n";

std::string control(const std::string& line3, const std::string& voteFile = "small.vot",
                    const std::string& voteFormat = "(4A1,8I1)",
                    const std::string& legislatorFormat = "(I5,1X,4A1,2I5,50F8.3)") {
  return voteFile + "\nsmall test\n" + line3 + "\n" + voteFormat + "\n" + legislatorFormat + "\n";
}

// Fixed-width fields: seven of five columns, one of six, one of five. Variants must keep the
// spacing, because errors are reported by column: 1-5 hold nDims, 6-10 the 8 roll calls, 16-20 the
// name length 4 and 21-25 the polarity legislator.
const std::string kLine3 = "    1    8    2    4    1    1    2 0.010    3";

// Counts newline characters, so a message without a closing newline counts as 0 and fails a check
// for one line.
int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

struct BadInput {
  // Becomes the suffix of the test's name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  std::string controlText;  // empty: no control file at all
  std::string votes;
  std::vector<std::string> mustMention;
  bool echoWritten;  // the control-file echo reached the run log first
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, OneClearLineNonZeroStatusLogsIntact) {
  const BadInput& c = GetParam();
  Scratch s;
  s.write("VELK21.DAT", "left by an earlier run\n");
  if (!c.controlText.empty()) s.write("VELKSTRT_2006.DAT", c.controlText);
  // Written in every case, so NoVoteFile fails because its control text names absent.vot.
  s.write("small.vot", c.votes);
  const RunOutput r = runVelkBinary(s.dir());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  for (const std::string& word : c.mustMention) EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
  // The earlier run's log stays; the failed run's shows how far it got.
  EXPECT_EQ(s.read("VELK21.DAT"), "left by an earlier run\n");
  EXPECT_FALSE(s.exists("VELK21.running.DAT"));
  if (c.echoWritten) {
    const std::string log = s.read("VELK21.failed.DAT");
    const std::string firstLine = c.controlText.substr(0, c.controlText.find('\n'));
    EXPECT_NE(log.find(firstLine), std::string::npos) << log;
  }
}

// Returns kSmallVotes with one record replaced; line counts from 1, as the error messages do, and
// must be 1 to 6.
std::string withRecord(int line, const std::string& replacement) {
  std::vector<std::string> lines;
  std::string text = kSmallVotes;
  for (std::size_t start = 0; start < text.size();) {
    // Relies on the text ending in a newline: otherwise find gives npos, end + 1 wraps to 0 and
    // the loop starts over.
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines[line - 1] = replacement;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// Each case spoils one thing and lists the words that locate it. In CCCC111x6666 the name takes
// columns 1-4 and three votes 5-7, so the x is in column 8. NoRollCallKept expects 0.500 to drop
// even the fourth roll call, which splits 3 to 3. PolarityBeyondRetained asks for legislator 7 of
// six.
INSTANTIATE_TEST_SUITE_P(
    Run, BadInputTest,
    ::testing::Values(
        BadInput{"NoControlFile", "", kSmallVotes, {"VELKSTRT_2006.DAT", "not found"}, false},
        BadInput{"NoVoteFile", control(kLine3, "absent.vot"), kSmallVotes, {"absent.vot", "line 1"}, true},
        BadInput{"ShortControlFile",
                 "small.vot\ntitle\n" + kLine3 + "\n",
                 kSmallVotes,
                 {"VELKSTRT_2006.DAT", "line 4"},
                 true},
        BadInput{"NonNumericDims",
                 control("    x    8    2    4"),
                 kSmallVotes,
                 {"VELKSTRT_2006.DAT", "line 3", "columns 1-5", "nDims"},
                 true},
        BadInput{"TooManyDims", control("   26    8    2    4"), kSmallVotes, {"line 3", "columns 1-5", "26"}, true},
        BadInput{"NoRollCalls", control("    1    0    2    4"), kSmallVotes, {"line 3", "columns 6-10"}, true},
        BadInput{"NoNameLength", control("    1    8    2    0"), kSmallVotes, {"line 3", "columns 16-20"}, true},
        BadInput{"InvalidVoteFormat",
                 control(kLine3, "small.vot", "(4A1,8Q1)"),
                 kSmallVotes,
                 {"VELKSTRT_2006.DAT", "line 4", "column"},
                 true},
        BadInput{"InvalidLegislatorFormat",
                 control(kLine3, "small.vot", "(4A1,8I1)", "(I5,1X,4A1,2F5.1)"),
                 kSmallVotes,
                 {"VELKSTRT_2006.DAT", "line 5"},
                 true},
        BadInput{
            "ShortVoteRecord", control(kLine3), withRecord(2, "BBBB1111"), {"small.vot", "line 2", "column"}, true},
        BadInput{
            "NonDigitVote", control(kLine3), withRecord(3, "CCCC111x6666"), {"small.vot", "line 3", "column 8"}, true},
        BadInput{"EmptyVoteFile", control(kLine3), "", {"small.vot", "no vote records"}, true},
        BadInput{"NoLegislatorKept",
                 control("    1    8    2    4    1    1   99 0.010    3"),
                 kSmallVotes,
                 {"small.vot", "no legislator"},
                 true},
        BadInput{"NoRollCallKept",
                 control("    1    8    2    4    1    1    2 0.500    3"),
                 kSmallVotes,
                 {"small.vot", "no roll call"},
                 true},
        BadInput{"PolarityBeyondRetained",
                 control("    1    8    2    4    7    1    2 0.010    3"),
                 kSmallVotes,
                 {"VELKSTRT_2006.DAT", "line 3", "columns 21-25", "polarity legislator 7"},
                 true}),
    [](const ::testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

TEST(Arguments, HelpAndVersionPrintAndSucceedAnythingElseIsRefused) {
  Scratch s;
  const RunOutput help = runVelkBinary(s.dir(), "", "", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("VELKSTRT_2006.DAT"), std::string::npos);
  const RunOutput version = runVelkBinary(s.dir(), "", "", "--version");
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(version.out.rfind("velk ", 0), 0u) << version.out;
  for (const char* bad : {"-x", "VELKSTRT_2006.DAT", "--help extra"}) {
    const RunOutput r = runVelkBinary(s.dir(), "", "", bad);
    // Status 2 sets a refused argument apart from bad input, which gives 1; with no control file
    // here, a run that ignored the argument would end with 1.
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(s.exists("VELK21.DAT"));
  }
}

}  // namespace
}  // namespace velk::testing
