// End-to-end runs of the real binary in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_directory.hpp"
#include "cli/run_files.hpp"
#include "records/run_layout.hpp"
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

const std::string kLine3 = "    1    8    2    4    1    1    2 0.010    3";

int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

struct BadInput {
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

std::string withRecord(int line, const std::string& replacement) {
  std::vector<std::string> lines;
  std::string text = kSmallVotes;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines[line - 1] = replacement;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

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

// ---------------------------------------------------------------------------
// Inputs as editors and exports leave them: each run writes the four streams
// of the plain input, byte for byte, and says on standard error (never in
// the streams) what it passed over.

const std::string kFrozen = "2026-12-21 10:17:42";
const std::string kByteOrderMark = "\xEF\xBB\xBF";

struct Streams {
  std::string console, log21, log23, result25;
  bool operator==(const Streams&) const = default;
};

Streams runFrozen(const Scratch& s, RunOutput& r) {
  r = runVelkBinary(s.dir(), kFrozen);
  return {r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT"), s.read("VELK25.DAT")};
}

// The Senate in one dimension, declaring `rollCalls` of the 645 roll calls
// and its records cut to `columns` digits (0: all 645).
void senate1d(const Scratch& s, int rollCalls, int columns) {
  std::string control = sourceFile("examples/s109/VELKSTRT_2006.1d.DAT");
  const std::string declared = std::to_string(rollCalls);
  control.replace(control.find("  645 "), 6, std::string(5 - declared.size(), ' ') + declared + " ");
  control.replace(control.find("645I1)"), 6, declared + "I1)");
  s.write("VELKSTRT_2006.DAT", control);
  std::string votes;
  std::istringstream in(sourceFile("examples/s109/s109.vot"));
  for (std::string line; std::getline(in, line);) votes += (columns > 0 ? line.substr(0, 36 + columns) : line) + "\n";
  s.write("s109.vot", votes);
}

struct InputCase {
  const char* name;
  int rollCalls;                             // declared on line 3
  std::function<void(const Scratch&)> edit;  // of the plain input (the records cut to rollCalls)
  std::vector<std::string> err;              // lines on standard error, each by words in it
};

class EditedInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(EditedInput, WritesThePlainInputsStreamsAndSaysWhatItPassedOver) {
  const InputCase& c = GetParam();
  Scratch plain, edited;
  senate1d(plain, c.rollCalls, c.rollCalls);
  senate1d(edited, c.rollCalls, c.rollCalls);
  c.edit(edited);
  RunOutput p, e;
  const Streams want = runFrozen(plain, p);
  const Streams got = runFrozen(edited, e);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_TRUE(got == want) << c.name;
  EXPECT_EQ(lineCount(e.err), static_cast<int>(c.err.size())) << e.err;
  std::istringstream lines(e.err);
  for (const std::string& words : c.err) {
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("velk: ", 0), 0u) << line;
    std::istringstream w(words);
    for (std::string word; std::getline(w, word, '|');)
      EXPECT_NE(line.find(word), std::string::npos) << word << " in " << line;
  }
#ifdef VELK_EXPORT_BINARY
  // The companion commands read the edited folder as velk did.
  const std::string command = "cd '" + edited.dir().string() + "' && " VELK_EXPORT_BINARY " . > export.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << edited.read("export.out");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Run, EditedInput,
    ::testing::Values(InputCase{"BlankLinesAtTheEndOfTheVoteFile",
                                645,
                                [](const Scratch& s) { s.write("s109.vot", s.read("s109.vot") + "\n   \n\n"); },
                                {}},
                      InputCase{"ByteOrderMarks",
                                645,
                                [](const Scratch& s) {
                                  s.write("VELKSTRT_2006.DAT", kByteOrderMark + s.read("VELKSTRT_2006.DAT"));
                                  s.write("s109.vot", kByteOrderMark + s.read("s109.vot"));
                                },
                                {"note: VELKSTRT_2006.DAT: begins with a UTF-8 byte-order mark|skipped",
                                 "note: s109.vot: begins with a UTF-8 byte-order mark|skipped"}},
                      // 600 roll calls declared for records of 645: the run scales 600, as
                      // before, and names the 45 columns it leaves unread.
                      InputCase{
                          "FewerRollCallsDeclaredThanTheRecordsHold",
                          600,
                          [](const Scratch& s) {
                            const std::string control = s.read("VELKSTRT_2006.DAT");
                            senate1d(s, 600, 0);
                            s.write("VELKSTRT_2006.DAT", control);
                          },
                          {"warning: s109.vot: 102 of its 102 records (the first on line 1) hold up to 45 columns more|"
                           "600 roll calls that line 3 declares|left unread"}}),
    [](const ::testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

// A run of ten million votes or more writes its counts of votes one column
// wider, so that no two run together (they did: "  73069612480000"), and the
// companion commands read them back. A large chamber: left out of the Debug
// build's run, as the other large chamber is.
TEST(Chamber, TenMillionVotesKeepABlankBetweenTheirCounts) {
  constexpr int kLegislators = 102, kRollCalls = 99999;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> cut(kRollCalls);
  for (double& c : cut) c = 1.6 * u(gen) - 0.8;
  std::string votes;
  votes.reserve(static_cast<std::size_t>(kLegislators) * (kRollCalls + 7));
  for (int i = 0; i < kLegislators; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "L%05d", i + 1);
    votes += name;
    const double x = -1.0 + 2.0 * i / (kLegislators - 1);
    for (int j = 0; j < kRollCalls; ++j) votes += ((x < cut[j]) != (u(gen) < 0.05)) ? '1' : '6';
    votes += '\n';
  }
  Scratch s;
  s.write("wide.vot", votes);
  s.write("VELKSTRT_2006.DAT",
          "wide.vot\n102 x 99999\n    199999    2    6    1    1   20 0.025    2\n(6A1,99999I1)\n"
          "(I5,1X,6A1,2I6,50F8.3)\n");
  const RunOutput r = runVelkBinary(s.dir(), kFrozen);
  ASSERT_EQ(r.status, 0) << r.err;
  // Every vote is cast, and every roll call kept.
  const std::string cast = "10199898";
  EXPECT_NE(r.out.find("\n TOTAL NONMISSING AND MISSING OBSERVATIONS " + cast + "        0\n"), std::string::npos);
  int lines = 0;
  for (const std::string& stream : {r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT")}) {
    std::istringstream in(stream);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(cast);
      if (at == std::string::npos) continue;
      ++lines;
      // Blanks around the count of votes: the count beside it stands apart.
      EXPECT_EQ(line[at - 1], ' ') << line;
      EXPECT_TRUE(at + cast.size() == line.size() || line[at + cast.size()] == ' ') << line;
    }
  }
  // The margin, the missing votes, the refinement's steps, the sharpening
  // pass and the fit, on the console and in the logs.
  EXPECT_GE(lines, 20);
#ifdef VELK_EXPORT_BINARY
  const std::string command = "cd '" + s.dir().string() + "' && " VELK_EXPORT_BINARY " . > export.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << s.read("export.out");
  EXPECT_NE(s.read("fit.csv").find("," + cast + ","), std::string::npos) << s.read("fit.csv");
#endif
}

// A run killed while it puts its files in place, after its commit marker:
// at every step readers take the new run, whole, from the folder, and the
// next run finishes the renames. Killed before the marker, its files are
// no run of the folder: the earlier run stays, and its logs become a
// failed run's.
TEST(Commit, AKilledCommitIsTheNewRunAndTheNextRunFinishesIt) {
  const auto smallInputs = [](const Scratch& s) {
    s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
    s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/small-1d/VELKSTRT_2006.DAT"));
  };
  const char* names[] = {"VELK21.DAT", "VELK23.DAT", "VELK25.DAT"};
  // Two complete runs of the small example, told apart by their clocks.
  const auto complete = [&](const std::string& time) {
    Scratch s;
    smallInputs(s);
    EXPECT_EQ(runVelkBinary(s.dir(), time).status, 0);
    std::vector<std::string> files;
    for (const char* name : names) files.push_back(s.read(name));
    return files;
  };
  const std::vector<std::string> earlier = complete("2008-03-07 14:05:09"), later = complete(kFrozen);
  ASSERT_NE(earlier[0], later[0]);
  const auto folderRun = [&](const Scratch& s) {
    std::vector<std::string> files;
    for (const char* name : names) {
      std::ifstream f(records::committedRunFile(s.dir(), name), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return files;
  };
  // The renames in the order the run makes them.
  const char* order[] = {"VELK23.DAT", "VELK25.DAT", "VELK21.DAT"};
  for (int renamed = -1; renamed <= 3; ++renamed) {  // -1: killed before its marker
    Scratch s;
    smallInputs(s);
    for (int k = 0; k < 3; ++k) {
      s.write(names[k], earlier[k]);
      s.write(records::runningName(names[k]), later[k]);
    }
    if (renamed >= 0) s.write(records::kCommitMarkerName, "a commit\n");
    for (int k = 0; k < renamed; ++k)
      std::filesystem::rename(s.dir() / records::runningName(order[k]), s.dir() / order[k]);
    const std::vector<std::string>& expected = renamed < 0 ? earlier : later;
    EXPECT_EQ(folderRun(s), expected) << renamed << " renamed";
#ifdef VELK_EXPORT_BINARY
    const std::string command = "cd '" + s.dir().string() + "' && " VELK_EXPORT_BINARY " . > export.out 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << s.read("export.out");
    EXPECT_NE(s.read("fit.csv").find(expected[0].substr(1, expected[0].find('\n') - 1)), std::string::npos)
        << renamed << " renamed: " << s.read("fit.csv");
#endif
    cli::tidyRunDirectory(cli::RunDirectory(s.dir()));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.read(names[k]), expected[k]) << renamed << " renamed: " << names[k];
      EXPECT_FALSE(s.exists(records::runningName(names[k]))) << renamed << " renamed";
    }
    EXPECT_FALSE(s.exists(records::kCommitMarkerName));
    if (renamed < 0) {
      EXPECT_EQ(s.read("VELK21.failed.DAT"), later[0]);
      EXPECT_EQ(s.read("VELK23.failed.DAT"), later[1]);
    } else {
      EXPECT_FALSE(s.exists("VELK21.failed.DAT"));
    }
  }
}

TEST(Arguments, HelpAndVersionPrintAndSucceedAnythingElseIsRefused) {
  Scratch s;
  const RunOutput help = runVelkBinary(s.dir(), "", "", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("VELKSTRT_2006.DAT"), std::string::npos);
  const RunOutput version = runVelkBinary(s.dir(), "", "", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("velk ", 0), 0u) << version.out;
  for (const char* bad : {"-x", "VELKSTRT_2006.DAT", "--help extra"}) {
    const RunOutput r = runVelkBinary(s.dir(), "", "", bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(s.exists("VELK21.DAT"));
  }
}

}  // namespace
}  // namespace velk::testing
