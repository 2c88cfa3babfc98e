// Reading a finished run and exporting it, on two small runs of the real
// program kept under tests/tools/runs (made by velk-import and velk from
// tests/tools/data, one in two dimensions and one in one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "support.hpp"
#include "tools/csv.hpp"
#include "tools/export.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::source;
using testing::spill;

// Reads whole run folders with readRunFolder and compares the parsed values, and the CSV tables
// made from them, with known figures. Tests that need a damaged or altered run copy a fixture into
// a ScratchDir, rewrite files there with slurp and spill, and expect either a ToolError whose text
// names the place or changed table cells. Exported text is parsed back through CsvReader, so a
// name with a comma is one cell again; row 0 is the header and table row i belongs to element i -
// 1. One test writes a large run record by record instead, and one runs the program itself again
// on an edited control file.
std::vector<std::vector<std::string>> table(const std::string& text) {
  std::istringstream in(text);
  CsvReader csv(in, "table", ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (csv.next(f)) rows.push_back(f);
  return rows;
}

// A copy of a fixture run that a test may change.
void copyRun(const std::string& name, const std::filesystem::path& to) {
  // Without an overwrite option, copy throws if a file is already in the target, so each copy
  // needs a folder name of its own.
  std::filesystem::copy(source("tests/tools/runs/" + name), to, std::filesystem::copy_options::recursive);
}

TEST(RunFolder, TwoDimensions) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  EXPECT_EQ(run.control.title, "US Senate, congresses 108-109");
  EXPECT_EQ(run.control.nDims, 2);
  EXPECT_EQ(run.legislatorsRead, 18);
  EXPECT_EQ(run.rollCallsRead, 40);
  // The kept counts are checked against the lists with ASSERT, because the lines below index into
  // both.
  ASSERT_EQ(run.legislators.size(), static_cast<std::size_t>(run.legislatorsKept));
  ASSERT_EQ(run.rollCalls.size(), static_cast<std::size_t>(run.rollCallsKept));
  EXPECT_EQ(run.legislators[1].name, "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(run.legislators[1].coords.size(), 2u);
  // Every point lies in the unit circle and every normal vector has unit length.
  for (const auto& l : run.legislators) EXPECT_LE(std::hypot(l.coords[0], l.coords[1]), 1.0005) << l.name;
  // The components come from fields with three decimals, so each may be off by 0.0005 and the
  // length by about 0.0007; the tolerance leaves room for that.
  for (const auto& r : run.rollCalls) EXPECT_NEAR(std::hypot(r.normal[0], r.normal[1]), 1.0, 0.0015) << r.row;
  EXPECT_EQ(run.eigenvalues.size(), 18u);  // fewer legislators than table rows
  EXPECT_TRUE(run.fit.known);
  EXPECT_EQ(run.fit.iterations, 10);
  ASSERT_EQ(run.members.size(), run.legislators.size());
  // Index 17 is the last of the 18 members, counted from 0. The escapes are the UTF-8 bytes of the
  // accented letters, so the check shows that they come through unchanged.
  EXPECT_EQ(run.memberValue(17, "name"), "MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)");
  EXPECT_EQ(run.memberValue(16, "party"), "I");
  EXPECT_TRUE(run.warnings.empty());
}

TEST(RunFolder, OneDimensionReadsTheLegislatorOrderBlock) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small1d"));
  ASSERT_TRUE(run.oneDimensional());
  ASSERT_EQ(run.legislators.size(), 18u);
  std::vector<double> ranks;
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    EXPECT_EQ(run.legislators[i].row, static_cast<int>(i) + 1);
    // In one dimension a legislator has no coordinates; measure holds the rank instead.
    EXPECT_TRUE(run.legislators[i].coords.empty());
    ranks.push_back(run.legislators[i].measure);
  }
  // Ranks are a permutation of 1..n up to shared means of tied positions.
  double sum = 0;
  for (double r : ranks) sum += r;
  // A tie keeps the sum: two legislators sharing ranks 4 and 5 get 4.5 each, still 9 together. The
  // mean of consecutive ranks is a whole or a half number, which a double holds exactly, so the
  // sum must be 171.
  EXPECT_DOUBLE_EQ(sum, 18.0 * 19.0 / 2.0);
  EXPECT_EQ(run.rollCalls.size(), 40u);
  EXPECT_TRUE(run.rollCalls[0].normal.empty());
}

TEST(Export, TidyTablesWithHeaderAndMembers) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  const auto legislators = table(legislatorsCsv(run));
  ASSERT_EQ(legislators.size(), run.legislators.size() + 1);
  // The first eight columns are results, then come input_row and kept, and the last five are from
  // members.csv. The cell indexes used below follow this order.
  EXPECT_EQ(legislators[0],
            (std::vector<std::string>{"row", "name", "errors", "votes", "correct", "distance", "dim1", "dim2",
                                      "input_row", "kept", "full_name", "party", "state", "icpsr", "party_code"}));
  for (const auto& r : legislators) EXPECT_EQ(r.size(), legislators[0].size());
  EXPECT_EQ(legislators[2][1], "ADAMS, John Quincy (D MA)");
  // Column 13 is icpsr, so this shows that the member data is joined to the right legislator and
  // not just present.
  EXPECT_EQ(legislators[2][13], "101");
  // Numbers are as the result file prints them: no binary noise.
  for (std::size_t i = 1; i < legislators.size(); ++i)
    for (std::size_t k = 4; k < 8; ++k) EXPECT_LE(legislators[i][k].size(), 6u) << legislators[i][k];

  const auto rollCalls = table(rollCallsCsv(run));
  ASSERT_EQ(rollCalls.size(), run.rollCalls.size() + 1);
  // The last two columns come from rollcall_labels.csv; the thirteen before them are there without
  // it.
  EXPECT_EQ(rollCalls[0], (std::vector<std::string>{"row", "position", "yeas", "nays", "errors", "pre", "polarity",
                                                    "cut", "normal1", "normal2", "legislators_below",
                                                    "legislators_above", "kept", "congress", "rollnumber"}));
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    const RollCallResult& r = run.rollCalls[j - 1];
    // Polarity is not copied from the record but derived from highCode: 1 gives 1, any other code
    // gives -1.
    EXPECT_EQ(rollCalls[j][6], r.highCode == 1 ? "1" : "-1");
    // The counts below and above the cut must together take in all 18 kept legislators, whichever
    // way the normal vector points.
    EXPECT_EQ(std::stoi(rollCalls[j][10]) + std::stoi(rollCalls[j][11]), 18);
  }
  EXPECT_EQ(rollCalls[21][13], "109");
}

TEST(Export, OneDimensionColumns) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small1d"));
  const auto legislators = table(legislatorsCsv(run));
  // Only the first seven columns are compared: rank stands where two dimensions have distance,
  // dim1 and dim2, and input_row follows it directly.
  EXPECT_EQ(std::vector<std::string>(legislators[0].begin(), legislators[0].begin() + 7),
            (std::vector<std::string>{"row", "name", "errors", "votes", "correct", "rank", "input_row"}));
  const auto rollCalls = table(rollCallsCsv(run));
  // The three rank and position columns of the cut replace cut, the normal vector and the two
  // counts of legislators on each side.
  EXPECT_EQ(rollCalls[0],
            (std::vector<std::string>{"row", "position", "yeas", "nays", "errors", "pre", "polarity", "cut_rank",
                                      "cut1D", "cut1D_rank", "kept", "congress", "rollnumber"}));
}

TEST(RunFolder, WithoutMembersOrWithOnesThatDoNotMatch) {
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string run = dir / "run";
  // Both label files are optional: without them the run still reads, and only their columns are
  // left out of the tables.
  std::filesystem::remove(run + "/members.csv");
  std::filesystem::remove(run + "/rollcall_labels.csv");
  const RunFolder bare = readRunFolder(run);
  // auto copies the header row, so it outlives the temporary table it is taken from.
  const auto header = table(legislatorsCsv(bare))[0];
  EXPECT_EQ(header.size(), 10u);  // the results, input_row and kept
  // Fifteen columns less congress and rollnumber.
  EXPECT_EQ(table(rollCallsCsv(bare))[0].size(), 13u);

  // The legislators are found in the vote file by their names and votes: a
  // vote file whose records are not the ones the run read is refused.
  copyRun("small2d", dir.path() / "other");
  std::string vot = slurp(dir / "other/small.vot");
  const std::size_t nunn = vot.find("NUNN");
  // The name fills the first 36 characters of a vote record and the 40 one-digit votes follow.
  // Setting them to 0 leaves the name and the record length as they were, so only the number of
  // votes no longer matches.
  vot.replace(nunn + 36, 40, std::string(40, '0'));
  spill(dir / "other/small.vot", vot);
  try {
    readRunFolder(dir / "other");
    ADD_FAILURE() << "a changed vote file was read";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("VELK25.DAT:15: legislator 14 ('NUNN, Samuel Augustus (D GA)', 19 votes)"),
              std::string::npos)
        << e.what();
  }
}

TEST(RunFolder, FaultsNameFileAndLine) {
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string run = dir / "run";
  // Each call reads the folder afresh, so the files must be spilled before it. A read that
  // succeeds gives "no error", which then shows up in the failed comparison.
  const auto fault = [&] {
    try {
      readRunFolder(run);
    } catch (const ToolError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // A run that stopped early: the result file ends after its header.
  const std::string result = slurp(run + "/VELK25.DAT");
  // The + 1 keeps the newline, so exactly one complete line is left.
  spill(run + "/VELK25.DAT", result.substr(0, result.find('\n') + 1));
  EXPECT_EQ(
      fault(),
      run + "/VELK25.DAT: ends after line 1; expected a legislator record (the run did not finish: see VELK21.DAT)");
  // A record that does not convert.
  std::string broken = result;
  broken.replace(broken.find("\n    3 ") + 50, 3, "x.y");
  spill(run + "/VELK25.DAT", broken);
  EXPECT_NE(fault().find(run + "/VELK25.DAT:4"), std::string::npos) << fault();
  // The intact result file is put back so that the faults below can come only from the control
  // file.
  spill(run + "/VELK25.DAT", result);
  // A control file without its formats.
  const std::string control = slurp(run + "/VELKSTRT_2006.DAT");
  spill(run + "/VELKSTRT_2006.DAT", control.substr(0, control.find("(36A1")));
  EXPECT_EQ(
      fault(),
      run + "/VELKSTRT_2006.DAT: line 4: missing; expected the vote-record format (the control file has five lines)");
  // All five lines are present here; columns 6-10 of the third hold "   4x", which is no number.
  spill(run + "/VELKSTRT_2006.DAT", "small.vot\nt\n    2   4x\n(1A1)\n(I5)\n");
  EXPECT_NE(fault().find(run + "/VELKSTRT_2006.DAT: line 3, columns 6-10 (nRollCalls)"), std::string::npos) << fault();
}

// A folder whose files do not belong together, or were changed after the
// run, is refused with the file and line where it shows; nothing made up is
// exported.
struct Tampering {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  const char* file;                                // in the copy of small2d
  // Gets the whole text of the file and returns the whole text to write in its place.
  std::function<std::string(std::string)> change;  // of its text
  std::string message;                             // part of the error, after the folder
};

// Changes the first match only. A missing match throws, since otherwise a changed fixture would be
// tested unaltered and the failure would point at the reader.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

// Expects text that ends in a newline. The search starts before that newline and finds the one
// ending the line above: for "a\nb\n" it starts at 2, finds 1 and keeps "a\n". With a single line
// nothing is found, npos + 1 is 0 and the result is empty.
std::string dropLastLine(const std::string& text) { return text.substr(0, text.rfind('\n', text.size() - 2) + 1); }

class TamperedFolders : public ::testing::TestWithParam<Tampering> {};

// Every case starts from a fresh copy of small2d and changes one file, so the cases do not depend
// on each other or on their order.
TEST_P(TamperedFolders, AreRefused) {
  const Tampering& t = GetParam();
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string path = dir / ("run/" + std::string(t.file));
  // The file is read in full before spill opens and truncates it.
  spill(path, t.change(slurp(path)));
  try {
    readRunFolder(dir / "run");
    ADD_FAILURE() << "read without a word";
  } catch (const ToolError& e) {
    // Only a part is compared, because the full message also holds the path of the scratch folder,
    // which differs from run to run.
    EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TamperedFolders,
    ::testing::Values(
        // The last roll-call record cut inside its last field, and at a field's end.
        Tampering{"truncated_record", "VELK25.DAT", [](std::string s) { return s.substr(0, s.size() - 4) + "\n"; },
                  "VELK25.DAT:59, column 56: the roll-call record does not read"},
        Tampering{"record_short_of_a_field", "VELK25.DAT",
                  [](std::string s) { return s.substr(0, s.size() - 8) + "\n"; },
                  "VELK25.DAT:59, column 56: the roll-call record does not read"},
        Tampering{"record_missing", "VELK25.DAT", dropLastLine,
                  "VELK25.DAT: ends after line 58; expected a roll-call record (the run did not finish"},
        Tampering{"record_added", "VELK25.DAT",
                  [](std::string s) { return s + s.substr(s.rfind('\n', s.size() - 2) + 1); },
                  "VELK25.DAT:60: a record after the last result record"},
        Tampering{"positions_out_of_order", "VELK25.DAT",
                  [](std::string s) { return replaceOnce(s, "\n   40   40 ", "\n   40   39 "); },
                  "VELK25.DAT:59: roll call 40 gives the position 39"},
        Tampering{"dimensions_edited", "VELKSTRT_2006.DAT",
                  [](std::string s) { return replaceOnce(s, "    2   40", "    3   40"); },
                  "VELKSTRT_2006.DAT:3: nDims (columns 1-5) is '3', but the run in this folder was made with '2' "},
        Tampering{"min_votes_edited", "VELKSTRT_2006.DAT",
                  [](std::string s) { return replaceOnce(s, "    5 0.025", "   25 0.025"); },
                  "VELKSTRT_2006.DAT:3: minVotes (columns 31-35) is '25'"},
        Tampering{"formats_edited", "VELKSTRT_2006.DAT",
                  [](std::string s) { return replaceOnce(s, "50F8.3", "50F9.3"); },
                  "VELKSTRT_2006.DAT:5: the legislator-record format"},
        Tampering{"result_of_another_run", "VELK25.DAT",
                  [](std::string s) { return replaceOnce(s, "10.17.42.00.", "11.17.42.00."); },
                  "VELK25.DAT:1: the result file is of another run"},
        Tampering{"detail_of_another_run", "VELK23.DAT",
                  [](std::string s) { return replaceOnce(s, "10.17.42.00.", "11.17.42.00."); },
                  "VELK23.DAT:1: the detailed log is of another run"},
        Tampering{"screening_edited", "VELK23.DAT",
                  [](std::string s) { return replaceOnce(s, "NUMBER ACCEPTED=  18", "NUMBER ACCEPTED=  17"); },
                  "VELK23.DAT:4: the legislator counts do not add up"},
        Tampering{"log_without_seed", "VELK21.DAT",
                  [](std::string s) { return replaceOnce(s, " RANDOM NUMBER SEED", " RANDOM NUMBER SEEDS"); },
                  "VELK21.DAT:2: expected the RANDOM NUMBER SEED record"},
        Tampering{"log_without_closing", "VELK21.DAT", [](std::string s) { return dropLastLine(dropLastLine(s)); },
                  "VELK21.DAT: has no closing records: the run did not finish"},
        Tampering{"vote_file_short", "small.vot", dropLastLine, "small.vot: holds 17 records, but the run read 18"},
        Tampering{"vote_file_renamed_legislator", "small.vot",
                  [](std::string s) { return replaceOnce(s, "GORE, Albert", "GORE, Alfred"); },
                  "VELK25.DAT:9: legislator 8 ('GORE, Albert Arnold (D TN)', 40 votes) is no record of"},
        Tampering{"members_of_other_rows", "members.csv",
                  [](std::string s) { return replaceOnce(s, "\n4,\"CLARK", "\n5,\"CLARK"); },
                  "members.csv:5: row 5 is 'CLARK, Dick (D IA)', but row 5 of"},
        Tampering{"members_of_another_vote_file", "members.csv",
                  [](std::string s) { return replaceOnce(s, "CLARK, Dick", "CLARKE, Richard"); },
                  "members.csv:5: row 4 is 'CLARKE, Richard (D IA)', but row 4 of"}),
    [](const auto& p) { return std::string(p.param.name); });

// A run of 10,050 legislators: its count fields are one column wider than
// four digits for the whole run (run_layout.hpp), and the readers take them.
TEST(RunFolder, ReadsTheWidenedRecordsOfALargeChamber) {
  using records::Format;
  constexpr int kLegislators = 10050, kRollCalls = 3;
  ScratchDir dir;
  const std::string run = dir / "wide";
  std::filesystem::create_directory(run);
  const std::string header = " 21 DECEMBER  2026  10.17.42.00.";
  // The five lines are the vote file's name, the title, the settings, the vote format and the
  // legislator format. The last two must describe the records written below: eight name characters
  // and three vote digits, and the layout that control[4] gives to the results.
  const std::vector<std::string> control = {
      "wide.vot", "A large chamber",
      Format::parse(records::kControlSettingsRecord).write({2, kRollCalls, 1, 8, 1, 1, 1, 0.025f, 5}), "(8A1,3I1)",
      "(I5,1X,8A1,2I5,50F8.3)"};
  std::string text;
  for (const std::string& line : control) text += line + "\n";
  spill(run + "/VELKSTRT_2006.DAT", text);
  std::string votes, results = header + "\n";
  const Format legislator = Format::parse(control[4]);
  for (int i = 1; i <= kLegislators; ++i) {
    char name[16];
    // Seven padded digits after the L make every name exactly eight characters, as 8A1 needs:
    // 10050 becomes L0010050.
    std::snprintf(name, sizeof name, "L%07d", i);
    // Odd and even rows vote opposite ways on each roll call, which gives the 5025 yeas and 5025
    // nays written in the roll-call records.
    votes += std::string(name) + (i % 2 ? "161" : "616") + "\n";
    std::vector<records::Value> items{i};
    // Each A1 takes one character, so the name is passed as eight separate items.
    for (int k = 0; k < 8; ++k) items.emplace_back(std::string_view(name + k, 1));
    // In the order of the exported columns: errors, votes, correct, distance and the two
    // coordinates. The 3 must agree with the three votes in the vote file.
    for (records::Value v : {records::Value(0), records::Value(3), records::Value(1.0f), records::Value(0.5f),
                             records::Value(i % 2 ? -0.5f : 0.5f), records::Value(0.0f)})
      items.push_back(v);
    results += legislator.write(items) + "\n";
  }
  const Format rollCall = Format::parse(records::rollCallRecordLayout(2, kLegislators, kRollCalls));
  // No legislator lies below the cut and all 10050 above it. The second roll call has its normal
  // vector reversed, so that the checks at the end can tell it from its neighbours.
  for (int j = 1; j <= kRollCalls; ++j)
    results += rollCall.write({j, j, kLegislators / 2, kLegislators / 2, 0, 0, kLegislators, 1, 6, 1.0f, 0.0f,
                               j == 2 ? -1.0f : 1.0f, 0.0f}) +
               "\n";
  // The widened roll-call record as it must look.
  EXPECT_NE(results.find("\n    1    1  5025  5025     0     0 10050 1 6  1.000  0.000  1.000  0.000\n"),
            std::string::npos);
  spill(run + "/wide.vot", votes);
  spill(run + "/VELK25.DAT", results);
  std::string log = header + "\n" + Format::parse(records::kSeedRecord).write({60700}) + "\n";
  // Each line is padded to the 64 characters of the format. It must not be longer, because the
  // subtraction is unsigned and would wrap to a huge count.
  for (const std::string& line : control)
    log += Format::parse("(A64)").write({line + std::string(64 - line.size(), ' ')}) + "\n";
  log += Format::parse(records::kSeparatorRecord).write({}) + "\n";
  // 30150 is 10050 legislators times 3 roll calls.
  log += Format::parse(records::kRollCallPhaseRecord).write({1, 2, 0, 30150, 0.0f, 1.0f, 1.0f, 0.0f}) + "\n";
  // A fit record whose votes outgrow eight digits (one of a history) widens
  // its two counts.
  log += Format::parse(records::machinePrecisionLayout(123456789)).write({2, 0, 123456789, 0.0f, 1.0f, 1.0f}) + "\n";
  // Without these closing records the run would count as unfinished and be refused.
  log += "                      10.17.42.00.\n ELAPSED TIME OF JOB  10.17.42.00.\n";
  EXPECT_NE(log.find("\n MACHINE PREC.   2         0 123456789  0.00000"), std::string::npos) << log;
  spill(run + "/VELK21.DAT", log);
  // The counts must add up and agree with the other files: 3 roll calls and 10050 legislators
  // read, none rejected, all accepted.
  spill(run + "/VELK23.DAT",
        header + "\n" + Format::parse(records::kRecordCountsRecord).write({kLegislators, kRollCalls}) + "\n" +
            Format::parse(records::kRollCallsReadRecord).write({3, 0, 3, 0.025f}) + "\n" +
            Format::parse(records::legislatorsReadLayout(kLegislators)).write({kLegislators, 0, kLegislators, 1}) +
            "\n");

  const RunFolder wide = readRunFolder(run);
  ASSERT_EQ(wide.legislators.size(), static_cast<std::size_t>(kLegislators));
  EXPECT_EQ(wide.legislatorsRead, kLegislators);
  EXPECT_EQ(wide.legislators.back().name, "L0010050");
  ASSERT_EQ(wide.rollCalls.size(), 3u);
  EXPECT_EQ(wide.rollCalls[1].yeas, 5025);
  EXPECT_EQ(wide.rollCalls[1].above, kLegislators);
  EXPECT_DOUBLE_EQ(wide.rollCalls[1].normal[0], -1.0);
  // Rows of the vote file are counted from 1, and with nobody dropped the last kept legislator is
  // also the last record.
  EXPECT_EQ(wide.inputRowOfKept.back(), kLegislators);
  EXPECT_EQ(table(legislatorsCsv(wide)).size(), static_cast<std::size_t>(kLegislators) + 1);
  // This is the count in the log's fit record, not the 30150 votes of the phase record, so it
  // shows that the widened field is read.
  EXPECT_EQ(wide.fit.votes, 123456789);
}

// A run in more dimensions with no outer iteration writes planes that were
// never fitted (PRE 1, no errors): the tables say NA, not a perfect fit.
TEST(Export, UnfittedRunShowsNoFit) {
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string run = dir / "run";
  // Only the third setting changes, from 10 to 0 outer iterations. The program must then run
  // again, since a control file edited after its run would be refused.
  spill(run + "/VELKSTRT_2006.DAT",
        replaceOnce(slurp(run + "/VELKSTRT_2006.DAT"), "    2   40   10", "    2   40    0"));
  // The program overwrites the copied results in the scratch folder. ASSERT stops the test if it
  // fails, so that the fixture's old files are not read as the new run.
  ASSERT_EQ(std::system(("cd " + testing::quote(run) + " && " + testing::frozenClock("2026-12-21 10:17:42") +
                         testing::quote(VELK_BINARY) + " >/dev/null")
                            .c_str()),
            0);
  const RunFolder unfitted = readRunFolder(run);
  EXPECT_FALSE(unfitted.fit.fitted);
  const auto rollCalls = table(rollCallsCsv(unfitted));
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    EXPECT_EQ(rollCalls[j][4], "NA");  // errors
    EXPECT_EQ(rollCalls[j][5], "NA");  // pre
  }
  const auto legislators = table(legislatorsCsv(unfitted));
  EXPECT_EQ(legislators[1][4], "NA");  // correct
  EXPECT_NE(legislators[1][6], "NA");  // but the starting configuration is there
  const auto fit = table(fitCsv(unfitted));
  ASSERT_EQ(fit.size(), 2u);
  // Finds the column by its header and takes the cell at the same index of the data row. The name
  // must be in the header, because the index is not checked.
  const auto column = [&](const std::string& name) {
    return fit[1][static_cast<std::size_t>(std::find(fit[0].begin(), fit[0].end(), name) - fit[0].begin())];
  };
  EXPECT_EQ(column("fitted"), "FALSE");
  EXPECT_EQ(column("apre"), "NA");
  // The iteration count stays a number: zero iterations is a fact about the run, while the fit
  // figures have no value.
  EXPECT_EQ(column("iterations_run"), "0");
}

TEST(Export, FitTableHoldsSettingsSeedAndFit) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  const auto fit = table(fitCsv(run));
  ASSERT_EQ(fit.size(), 2u);
  std::map<std::string, std::string> row;
  // Keyed by header name, so the order of the columns does not matter here. A missing column reads
  // as an empty string and fails its comparison.
  for (std::size_t k = 0; k < fit[0].size(); ++k) row[fit[0][k]] = fit[1][k];
  EXPECT_EQ(row["title"], "US Senate, congresses 108-109");
  EXPECT_EQ(row["seed"], "60700");
  EXPECT_EQ(row["dims"], "2");
  // The setting is shown as a short decimal, without the extra digits that the float nearest to
  // 0.025 would bring.
  EXPECT_EQ(row["cutoff"], "0.025");
  EXPECT_EQ(row["min_votes"], "5");
  EXPECT_EQ(row["errors"], "20");
  EXPECT_EQ(row["votes"], "584");
  // 1 - 20/584 is 0.965753, shown to five decimals.
  EXPECT_EQ(row["correct"], "0.96575");
  EXPECT_EQ(row["apre"], "0.9061");
  EXPECT_EQ(row["iterations_run"], "10");
  EXPECT_EQ(row["fitted"], "TRUE");
}

}  // namespace
}  // namespace velk::tools
