// The four commands as a user runs them: help and version, faults on
// standard error, and round trips through the real velk binary.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include <velk/velk.hpp>

#include "support.hpp"
#include "tools/csv.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {
namespace {

using testing::quote;
using testing::run;
using testing::ScratchDir;
using testing::slurp;
using testing::source;
using testing::spill;

// Runs the command line programs as child processes in a scratch folder and judges them by exit
// status, standard output, standard error and the files they leave. Most tests follow the path of
// a run: velk-import writes a run folder, velk is started inside it, and velk-export, velk-plot or
// velk-report reads the results. Each step needs the files of the one before, so the setup steps
// are asserted while independent checks are only expected. Tables are read back through csvFile,
// and the tests share nothing but constant strings, the binary paths among them, which the build
// passes in as macros.
const std::string kImport = VELK_IMPORT_BINARY, kExport = VELK_EXPORT_BINARY, kPlot = VELK_PLOT_BINARY,
                  kReport = VELK_REPORT_BINARY, kVelk = VELK_BINARY;

// Row 0 of the result is the header, so data row i sits at index i. Several tests rely on this to
// use 1-based row numbers and positions as indices without shifting them.
std::vector<std::vector<std::string>> csvFile(const std::string& path) {
  std::istringstream in(slurp(path));
  CsvReader csv(in, path, ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (csv.next(f)) rows.push_back(f);
  return rows;
}

TEST(Commands, HelpAndVersion) {
  ScratchDir dir;
  // Each binary is paired with the name it must give itself, because that name opens both its
  // version line and its fault messages.
  for (const auto& [binary, name] : std::vector<std::pair<std::string, std::string>>{
           {kImport, "velk-import"}, {kExport, "velk-export"}, {kPlot, "velk-plot"}, {kReport, "velk-report"}}) {
    const auto version = run(quote(binary) + " --version", dir.path());
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " 1.0.0\n");
    const auto help = run(quote(binary) + " --help", dir.path());
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_NE(help.out.find("Usage"), std::string::npos) << help.out;
    // An unknown option must leave standard output empty, so that a caller who pipes the output
    // never takes a message for data.
    const auto bad = run(quote(binary) + " --no-such-option", dir.path());
    EXPECT_NE(bad.status, 0) << name;
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find(name + ": "), std::string::npos) << bad.err;
  }
  // The word mapping of the matrix reader is in the help.
  const auto help = run(quote(kImport) + " --help", dir.path());
  for (const char* words : {"yea, yes, aye, y", "nay, no, n", "blank, NA"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
}

TEST(Commands, FaultsGoToStandardErrorWithFileAndLine) {
  ScratchDir dir;
  spill(dir / "m.csv", "name,v1,v2\nA,y,n\nB,y\n");
  const auto ragged = run(quote(kImport) + " matrix m.csv -o out", dir.path());
  EXPECT_EQ(ragged.status, 1);
  EXPECT_EQ(ragged.err, "velk-import: m.csv:3: 2 cells, but the header has 3\n");
  // A rejected table must not leave an output folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  const auto missing = run(quote(kExport) + " nowhere", dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "velk-export: nowhere: not a folder\n");
  // The run folder is a good one here, so the ending .gif is the only thing to complain about, and
  // the status is 2 rather than 1.
  const auto format = run(quote(kPlot) + " " + quote(source("tests/tools/runs/small2d")) + " -o x.gif", dir.path());
  EXPECT_EQ(format.status, 2);  // a bad argument
  EXPECT_EQ(format.err, "velk-plot: x.gif: expected a file name ending in .png, .svg or .pdf\n");
}

// Import, run velk, export, and find the same legislators at the end.
struct RoundTrip {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  // Pasted into the shell command as it is, so file paths in it must already be quoted.
  std::string importArgs;
  // Passed as --dims, and also decides at which column the test looks for full_name.
  int dims;
  // Each is searched for in the whole full_name column, so the test itself does not check their
  // order.
  std::vector<std::string> expectNames;  // some full names, in row order
};

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, ImportRunExport) {
  const RoundTrip& c = GetParam();
  ScratchDir dir;
  // The options common to every case are added here; a case supplies only its form, its input
  // files and what is special to it.
  const auto imported = run(
      quote(kImport) + " " + c.importArgs + " --dims " + std::to_string(c.dims) + " --min-votes 5 -o run", dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  // velk is given no folder argument: it works on the current directory, hence the cd.
  const auto velk = run("cd run && " + quote(kVelk), dir.path());
  ASSERT_EQ(velk.status, 0) << velk.err;
  const auto exported = run(quote(kExport) + " run -o tables", dir.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(exported.err.empty()) << exported.err;

  const auto members = csvFile(dir / "run/members.csv");
  const auto legislators = csvFile(dir / "tables/legislators.csv");
  const auto rollCalls = csvFile(dir / "tables/rollcalls.csv");
  const auto labels = csvFile(dir / "run/rollcall_labels.csv");
  // Every member was kept (more than 5 votes each), and comes back by name.
  ASSERT_EQ(legislators.size(), members.size());
  std::vector<std::string> names;
  // Starts past the header. The sizes were asserted equal above, which keeps members[i] in range.
  for (std::size_t i = 1; i < legislators.size(); ++i) {
    EXPECT_EQ(legislators[i][0], std::to_string(i));
    // The short name is the member's name cut to 36 bytes, while full_name below must be whole.
    // substr counts bytes, so an accented letter in UTF-8 uses up two of the 36.
    EXPECT_EQ(legislators[i][1], members[i][1].substr(0, 36));
    // full_name is at column 8 with one dimension and at column 10 with two. A column added before
    // it in the export moves both numbers.
    names.push_back(legislators[i][c.dims == 1 ? 8 : 10]);  // full_name
    EXPECT_EQ(names.back(), members[i][1]);
  }
  for (const std::string& n : c.expectNames) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // Roll calls: at most those imported (screening drops lopsided ones), each
  // with its input position and label.
  ASSERT_GT(rollCalls.size(), 1u);
  // Both counts include a header row, so they compare directly.
  EXPECT_LE(rollCalls.size(), labels.size());
  // The label columns close each row of rollcalls.csv, and rollcall_labels.csv has one column, the
  // position, before its labels. With 20 columns in the table and 3 in the labels file, the first
  // label is at 20 - (3 - 1) = 18.
  const std::size_t labelAt = rollCalls[0].size() - (labels[0].size() - 1);
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    // Positions count from 1 and the labels file has its header at index 0, so a position indexes
    // labels directly. The two assertions must come before that access.
    const int position = std::stoi(rollCalls[j][1]);
    ASSERT_GE(position, 1);
    ASSERT_LT(static_cast<std::size_t>(position), labels.size());
    EXPECT_EQ(rollCalls[j][labelAt], labels[static_cast<std::size_t>(position)][1]);
    EXPECT_GT(std::stoi(rollCalls[j][2]) + std::stoi(rollCalls[j][3]), 0);
  }
}

// The hex escapes spell accented letters as UTF-8 bytes. An escape runs on as long as hex digits
// follow, so the character after each one must not be a hex digit, as with the O after \x91. The
// two rows of EVANS differ only in party and must both survive the first case as legislators of
// their own.
INSTANTIATE_TEST_SUITE_P(
    Tables, RoundTrips,
    ::testing::Values(RoundTrip{"long2d",
                                "long " + quote(source("tests/tools/data/small_votes.csv")) + " " +
                                    quote(source("tests/tools/data/small_members.csv")) +
                                    " --chamber Senate --president",
                                2,
                                {"WASHINGTON, George (R USA)", "EVANS, Daniel J. (R WA)", "EVANS, Daniel J. (I WA)",
                                 "MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)"}},
                      RoundTrip{"long1d",
                                "long " + quote(source("tests/tools/data/small_votes.csv")) + " " +
                                    quote(source("tests/tools/data/small_members.csv")) + " --congress 109",
                                1,
                                {"ADAMS, John Quincy (D MA)", "EVANS, Daniel J. (I WA)"}},
                      RoundTrip{"matrix2d",
                                "matrix " + quote(source("tests/tools/data/small_matrix.csv")) +
                                    " --party-column party --state-column state --polarity pell",
                                2,
                                {"PELL, Claiborne de Borda (R RI)", "KERR, Robert Samuel (D OK)"}}),
    [](const auto& p) { return std::string(p.param.name); });

// velk-import long --cast-votes writes the votes cast alone; velk runs the
// folder to the four streams of the dense folder of the same votes, at one
// and at three threads under a frozen clock, and velk-export reads it alike.
// A fault of such a file is one line naming the file, line and field.
TEST(Commands, ImportedCastVotesRunAsTheDenseFileOfTheSameVotes) {
  ScratchDir dir;
  // Both imports take this same string, so --cast-votes is the only difference between the two
  // folders.
  const std::string data = quote(source("tests/tools/data/small_votes.csv")) + " " +
                           quote(source("tests/tools/data/small_members.csv")) + " --min-votes 2";
  ASSERT_EQ(run(quote(kImport) + " long " + data + " -o dense", dir.path()).status, 0);
  const auto imported = run(quote(kImport) + " long " + data + " --cast-votes -o cast", dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string castVotes = slurp(dir / "cast/votes.vot");
  // The inner find gives the first newline, the outer one the second, and the last + 1 takes that
  // newline in. The first line fills bytes 0 to 16 and the second 17 to 31, so the first 32 bytes
  // are compared.
  EXPECT_EQ(castVotes.substr(0, castVotes.find('\n', castVotes.find('\n') + 1) + 1),
            "#velk-cast-votes\nlegislators 17\n");
  // With identical control files, a difference in the results can come only from the form of the
  // vote file.
  EXPECT_EQ(slurp(dir / "cast/VELKSTRT_2006.DAT"), slurp(dir / "dense/VELKSTRT_2006.DAT"));
  // The second pass runs velk again in the same two folders, over the results of the first.
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    for (const char* folder : {"dense", "cast"}) {
      // The clock is fixed because the outputs are compared byte for byte, and a time of day in
      // them would differ between two runs. The settings stand directly before the binary, so they
      // hold for velk alone.
      const auto ran = run(std::string("cd ") + folder + " && OMP_NUM_THREADS=" + threads + " " +
                               testing::frozenClock("2026-12-21 10:17:42") + quote(kVelk) + " >console.txt",
                           dir.path());
      ASSERT_EQ(ran.status, 0) << folder << ": " << ran.err;
    }
    for (const char* file : {"console.txt", "VELK21.DAT", "VELK23.DAT", "VELK25.DAT"})
      EXPECT_EQ(slurp(dir.path() / "cast" / file), slurp(dir.path() / "dense" / file)) << file;
  }
  // Without -o the tables are written into the run folder itself, where the next lines read them.
  for (const char* folder : {"dense", "cast"}) ASSERT_EQ(run(quote(kExport) + " " + folder, dir.path()).status, 0);
  for (const char* table : {"legislators.csv", "rollcalls.csv"})
    EXPECT_EQ(slurp(dir.path() / "cast" / table), slurp(dir.path() / "dense" / table)) << table;

  // The text searched for first is 15 bytes long, so + 16 starts just inside the line after it.
  // The result is the index of the newline before the vote's line, which makes at + 1 the first
  // byte of that line.
  const std::size_t at = castVotes.find("\n1 ", castVotes.find("legislators 17\n") + 16);  // the first vote's line
  ASSERT_NE(at, std::string::npos);
  // Puts a vote on roll call 9999 ahead of the first vote. The other lines keep their content, so
  // the new line is the only fault.
  spill(dir / "cast/votes.vot", castVotes.substr(0, at + 1) + "1 9999 1\n" + castVotes.substr(at + 1));
  const auto bad = run("cd cast && " + quote(kVelk) + " >/dev/null", dir.path());
  EXPECT_EQ(bad.status, 1);
  // Counts the newlines up to and including the one at that index; one more is the 1-based number
  // of the inserted line. If that newline is the fourth of the file, the line is number 5.
  const long long line =
      std::count(castVotes.begin(), castVotes.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n') + 1;
  EXPECT_NE(bad.err.find("votes.vot: line " + std::to_string(line) + ", field 2: expected a roll call from 1 to "),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

TEST(Commands, PlotAndReportWriteTheirFiles) {
  ScratchDir dir;
  // Works on a copy because the scree plot below is written into the run folder, which must not
  // change the source tree.
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run", std::filesystem::copy_options::recursive);
  const std::string runDir = "run";
  // The ending of the file name alone chooses the format. The size check only rules out an empty
  // or stub file; the picture itself is not examined.
  for (const char* name : {"c.png", "c.svg", "c.pdf"}) {
    const auto r = run(quote(kPlot) + " " + runDir + " --closest 2 -o " + name, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(std::filesystem::file_size(dir / name), 1000u) << name;
  }
  const auto scree = run(quote(kPlot) + " " + runDir + " --scree", dir.path());
  EXPECT_EQ(scree.status, 0) << scree.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "run/scree.png"));  // in the run's folder by default
  // Status 2 although the message speaks of a file: the group's name is an argument, and it is the
  // argument that does not fit the data.
  const auto group = run(quote(kPlot) + " " + runDir + " --group caucus", dir.path());
  EXPECT_EQ(group.status, 2);
  EXPECT_EQ(group.err, "velk-plot: --group: members.csv has no column named caucus\n");
  const auto report = run(quote(kReport) + " " + runDir + " -o r.html", dir.path());
  EXPECT_EQ(report.status, 0) << report.err;
  // The closing tag shows that the report was written through to its end.
  EXPECT_NE(slurp(dir / "r.html").find("</html>"), std::string::npos);
}

// The data folder of a user: the long layout's votes beside a members file
// called members.csv, the very name velk-import writes.
void userFolder(const std::filesystem::path& dir) {
  // The new name matters: velk-import derives its default output folder, S_votes, from it.
  std::filesystem::copy_file(source("tests/tools/data/small_votes.csv"), dir / "S_votes.csv");
  std::filesystem::copy_file(source("tests/tools/data/small_members.csv"), dir / "members.csv");
}

// The columns of a table by their header.
std::map<std::string, std::size_t> columnsOf(const std::vector<std::string>& header) {
  std::map<std::string, std::size_t> at;
  // If a header repeats a name, the last column of that name wins.
  for (std::size_t k = 0; k < header.size(); ++k) at[header[k]] = k;
  return at;
}

// velk, then velk-export, on one-dimensional runs: every kept roll call's
// cut1D_rank, applied to the legislators' ranks with its polarity, gives the
// roll call's errors, and the sum is the fit; except where the result file
// ties two legislators (their coordinates within 0.00001 share a rank) who
// vote apart and whom the run's cut separates, which no number on the ranks
// can. The file's own cut_rank, the starting refinement's, does not.
TEST(Commands, ExportedOneDimensionalCutsGiveTheErrors) {
  struct Case {
    std::string name, generate;  // generate: velk-generate's arguments; empty: the example
  };
  std::vector<Case> cases = {{"s109", ""}};
#ifdef VELK_GENERATE_BINARY
  // These cases exist only in a build that has velk-generate. Each seed is fixed, so the same
  // votes come back at every run.
  cases.push_back({"generated", "--legislators 150 --rollcalls 250 --error-rate 0.1 --missing 0.2 --seed 4"});
  cases.push_back(
      {"generated, short service", "--legislators 300 --rollcalls 200 --error-rate 0.05 --service 80 --seed 9"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // File name and name width as they stand for the example; the generated cases replace both
    // below.
    std::string voteFile = "s109.vot";
    int nameLength = 36;
    if (c.generate.empty()) {
      std::filesystem::copy_file(source("examples/s109/s109.vot"), dir / "s109.vot");
      // The one-dimensional control file has to take the fixed name under which velk looks for its
      // control file.
      std::filesystem::copy_file(source("examples/s109/VELKSTRT_2006.1d.DAT"), dir / "VELKSTRT_2006.DAT");
    } else {
#ifdef VELK_GENERATE_BINARY
      ASSERT_EQ(run(quote(VELK_GENERATE_BINARY) + " --dims 1 " + c.generate + " --out .", dir.path()).status, 0);
#endif
      voteFile = "synthetic.vot";
      std::istringstream control(slurp(dir / "VELKSTRT_2006.DAT"));
      std::string line;
      // The loop leaves the third line of the control file in line. Its five characters from index
      // 15 hold the name width, and stoi skips the blanks before the number.
      for (int k = 0; k < 3; ++k) std::getline(control, line);
      nameLength = std::stoi(line.substr(15, 5));
    }
    ASSERT_EQ(run(quote(kVelk), dir.path()).status, 0);
    ASSERT_EQ(run(quote(kExport) + " . -o out", dir.path()).status, 0);
    const auto legislators = csvFile(dir / "out/legislators.csv");
    const auto rollCalls = csvFile(dir / "out/rollcalls.csv");
    const auto fit = csvFile(dir / "out/fit.csv");
    auto l = columnsOf(legislators[0]), r = columnsOf(rollCalls[0]), f = columnsOf(fit[0]);
    std::vector<std::string> records;
    {
      std::istringstream in(slurp(dir / voteFile));
      for (std::string line; std::getline(in, line);) records.push_back(line);
    }
    // One record per legislator, plus the header of the table. This is what allows records[i - 1]
    // to be read as the votes of legislators[i].
    ASSERT_EQ(records.size() + 1, legislators.size());
    long long total = 0;
    // differ counts roll calls whose recomputed errors disagree with the table, tiedApart those
    // among them where a shared rank holds both yeas and nays, and fileDiffers those where the
    // file's own cut_rank disagrees.
    int differ = 0, tiedApart = 0, fileDiffers = 0, kept = 0;
    for (std::size_t k = 1; k < rollCalls.size(); ++k) {
      const auto& rc = rollCalls[k];
      if (rc[r["kept"]] != "TRUE") continue;
      ++kept;
      const std::size_t position = std::stoul(rc[r["position"]]);
      const int side = std::stoi(rc[r["polarity"]]);
      // The votes expected below and above the cut, as 1 for yea and 6 for nay. With polarity 1
      // the yeas are expected above the cut, otherwise below it.
      const int low = side == 1 ? 6 : 1, high = side == 1 ? 1 : 6;
      const double cut = std::stod(rc[r["cut1D_rank"]]), fileCut = std::stod(rc[r["cut_rank"]]);
      int wrong = 0, fileWrong = 0;
      // The key is the rank as parsed, so legislators who share a rank fall into one entry, whose
      // bits gather the votes cast there.
      std::map<double, int> kinds;  // per rank: 1 yeas, 2 nays, 3 both
      for (std::size_t i = 1; i < legislators.size(); ++i) {
        if (legislators[i][l["kept"]] != "TRUE") continue;
        // The votes follow the name, one character each, and positions count from 1. With a name
        // of 36 characters, the vote on roll call 1 is at index 36 + 1 - 1 = 36.
        const int digit = records[i - 1][static_cast<std::size_t>(nameLength) + position - 1] - '0';
        // Digits 1 to 3 count as yea and 4 to 6 as nay. Anything else is no vote and is neither
        // right nor wrong.
        const int v = digit >= 1 && digit <= 3 ? 1 : (digit >= 4 && digit <= 6 ? 6 : 0);
        if (v == 0) continue;
        const double rank = std::stod(legislators[i][l["rank"]]);
        // With polarity 1 and a cut at 40.5, a yea at rank 12 is an error and a nay there is not.
        // A rank equal to the cut is never counted as an error.
        wrong += (rank < cut && v == high) || (rank > cut && v == low);
        fileWrong += (rank < fileCut && v == high) || (rank > fileCut && v == low);
        kinds[rank] |= v == 1 ? 1 : 2;
      }
      const int errors = std::stoi(rc[r["errors"]]);
      total += wrong;
      fileDiffers += fileWrong != errors;
      if (wrong == errors) continue;
      ++differ;
      // Adds at most 1 for a roll call, however many ranks are split. The equality after the loop
      // therefore demands that every single disagreement has such a tie.
      tiedApart += std::any_of(kinds.begin(), kinds.end(), [](const auto& entry) { return entry.second == 3; });
    }
    EXPECT_EQ(differ, tiedApart);
    // total also includes the roll calls that disagree, so it can be held against the fit only
    // when there are none.
    if (differ == 0) {
      EXPECT_EQ(total, std::stoll(fit[1][f["errors"]]));
    }
    // Such ties are rare: a roll call in a hundred at most.
    EXPECT_LE(differ * 100, kept);
    // Shows that the comparison has teeth: if cut_rank gave the right errors as well, agreement of
    // cut1D_rank would prove little.
    if (c.name == "s109") {
      EXPECT_GT(fileDiffers, 300);  // 309 of 520 roll calls
    }
  }
}

TEST(Commands, ImportNeverWritesOverItsInputs) {
  ScratchDir dir;
  userFolder(dir.path());
  const std::string members = slurp(dir / "members.csv");
  // No -o here, so that the same command can be tried with the current folder, with the default
  // folder and with --force.
  const std::string command = quote(kImport) + " long S_votes.csv members.csv --chamber Senate --min-votes 5";
  const auto here = run(command + " -o .", dir.path());
  EXPECT_EQ(here.status, 2);
  EXPECT_NE(here.err.find("would be written over the input members.csv"), std::string::npos) << here.err;
  // The refusal has to come before anything is written: the input is unchanged and no control file
  // has appeared.
  EXPECT_EQ(slurp(dir / "members.csv"), members);
  EXPECT_FALSE(std::filesystem::exists(dir / "VELKSTRT_2006.DAT"));
  // By default a new folder named after the data; the same command again
  // finds it taken.
  const auto first = run(command, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "S_votes/VELKSTRT_2006.DAT"));
  EXPECT_NE(first.out.find("next: cd S_votes && velk"), std::string::npos) << first.out;
  EXPECT_EQ(slurp(dir / "members.csv"), members);
  const auto again = run(command, dir.path());
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("S_votes: already holds an imported run"), std::string::npos) << again.err;
  EXPECT_EQ(run(command + " --force", dir.path()).status, 0);
}

// Importing into a finished run's folder would leave its results beside the
// new data: refused, or with --force the old results go.
TEST(Commands, ImportIntoAFinishedRun) {
  ScratchDir dir;
  userFolder(dir.path());
  // Leaves out --min-votes, so the first import can use 5 and the later ones 7. That number then
  // tells which import the files in the folder belong to.
  const std::string command = quote(kImport) + " long S_votes.csv members.csv --chamber Senate -o run";
  ASSERT_EQ(run(command + " --min-votes 5", dir.path()).status, 0);
  ASSERT_EQ(run("cd run && " + quote(kVelk), dir.path()).status, 0);
  ASSERT_EQ(run(quote(kExport) + " run", dir.path()).status, 0);
  const std::string results = slurp(dir / "run/VELK25.DAT");
  const auto refused = run(command + " --min-votes 7", dir.path());
  EXPECT_EQ(refused.status, 2);
  // The expected text stops in the middle of the list, since further result files follow
  // legislators.csv.
  EXPECT_NE(refused.err.find("run: already holds a run (VELK21.DAT, VELK23.DAT, VELK25.DAT, legislators.csv"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(slurp(dir / "run/VELK25.DAT"), results);
  // The control file still carries the 5 of the first import, so the refused one, which asked for
  // 7, did not touch it.
  EXPECT_NE(slurp(dir / "run/VELKSTRT_2006.DAT").find("    5 0.025"), std::string::npos);

  // A bootstrap's plan and intervals are of the old run too: --force takes
  // them with the rest, and says so.
  std::filesystem::create_directories(dir.path() / "run/boot/tasks");
  spill(dir / "run/boot/plan.txt", "velk-boot plan 2\n");
  spill(dir / "run/intervals.csv", "input_row,name\n");
  const auto forced = run(command + " --min-votes 7 --force", dir.path());
  ASSERT_EQ(forced.status, 0) << forced.err;
  for (const char* gone : {"VELK21.DAT", "VELK23.DAT", "VELK25.DAT", "legislators.csv", "rollcalls.csv", "fit.csv",
                           "intervals.csv", "boot"})
    EXPECT_FALSE(std::filesystem::exists(dir / ("run/" + std::string(gone)))) << gone;
  EXPECT_NE(forced.err.find("intervals.csv boot"), std::string::npos) << forced.err;
  // No temporary file of the import may stay in the folder, whatever the rest of its name.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "run"))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path() << " is left";
  // With the old results gone and velk not yet run again, the export must fail rather than show
  // the former run's numbers beside the new data.
  const auto early = run(quote(kExport) + " run", dir.path());
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find("run/VELK21.DAT: cannot be opened"), std::string::npos) << early.err;
  ASSERT_EQ(run("cd run && " + quote(kVelk), dir.path()).status, 0);
  ASSERT_EQ(run(quote(kExport) + " run", dir.path()).status, 0);
  // The 7 shows that the tables now come from the second import.
  EXPECT_NE(slurp(dir / "run/fit.csv").find(",7,0.025,"), std::string::npos) << slurp(dir / "run/fit.csv");
}

// The example's table with its party column through velk-import and velk,
// and its votes and party column through the library with its defaults:
// the same legislator orients both (the first kept Democrat), and the same
// seed gives the same signed coordinates.
TEST(Commands, ImportAndVelkOrientAndScaleAsTheLibraryDoesByDefault) {
  ScratchDir dir;
  const std::string table = source("examples/s109/s109.csv");
  ASSERT_EQ(run(quote(kImport) + " matrix " + quote(table) +
                    " --party-column party --state-column state --id-column icpsr -o run",
                dir.path())
                .status,
            0);
  // This seed and o.seed below must stay equal, or the coordinates are not comparable.
  const auto ran = run("cd run && VELK_SEED=5 " + quote(kVelk), dir.path());
  ASSERT_EQ(ran.status, 0) << ran.err;
  const RunFolder folder = readRunFolder((dir.path() / "run").string());

  Options o;
  o.seed = 5;
  // Column 1 of the table is the party. The header is taken along and then erased, which leaves
  // groups[i] as the party of vote row i, counted from 0.
  for (const auto& row : csvFile(table)) o.groups.push_back(row.at(1));
  o.groups.erase(o.groups.begin());  // the header
  // The format describes a record as 36 characters of name and 645 votes of one digit. The two
  // numbers after it repeat these counts and must change with it.
  Votes votes = readVotes(dir.path() / "run/votes.vot", "(36A1,645I1)", 36, 645);
  const Result r = scale(std::move(votes), o);
  ASSERT_GE(r.polarityRow1, 0);
  EXPECT_EQ(o.groups[static_cast<std::size_t>(r.polarityRow1)], "D");
  // polarity1 counts kept legislators from 1, inputRowOfKept holds input rows counted from 1, and
  // polarityRow1 counts input rows from 0. If polarity1 is 3 and the third kept legislator is
  // input row 5, polarityRow1 must be 4.
  EXPECT_EQ(folder.inputRowOfKept.at(static_cast<std::size_t>(folder.control.polarity1 - 1)), r.polarityRow1 + 1);
  EXPECT_EQ(folder.fit.errors, r.fit.errors);
  ASSERT_EQ(folder.legislators.size(), static_cast<std::size_t>(folder.legislatorsKept));
  for (const LegislatorResult& l : folder.legislators) {
    // Goes from the kept row to the input row and from there to the library's list, which still
    // includes the legislators that were screened out; hence the check on kept.
    const Legislator& ours = r.legislators.at(static_cast<std::size_t>(folder.inputRowOfKept.at(l.row - 1) - 1));
    ASSERT_TRUE(ours.kept) << l.name;
    // 0.0005 is the most that rounding to three decimals can move a value, and 1e-6 allows for
    // floating-point arithmetic. The signs are compared too, so a mirrored axis fails.
    for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(ours.coordinates.at(k), l.coords.at(k), 0.0005 + 1e-6) << l.name;
  }
}

// What a failed, stopped or killed run leaves is an earlier run too: a
// folder holding only that is refused, and --force removes it.
TEST(Commands, ImportIntoTheFolderOfAFailedRun) {
  ScratchDir dir;
  userFolder(dir.path());
  const std::string command = quote(kImport) + " long S_votes.csv members.csv --chamber Senate --min-votes 5 -o run";
  const std::vector<std::string> left = {"VELK21.failed.DAT",  "VELK23.failed.DAT",  "VELK21.running.DAT",
                                         "VELK23.running.DAT", "VELK25.running.DAT", ".velk.commit"};
  for (const std::string& file : left) {
    SCOPED_TRACE(file);
    // Each file is tried alone in a fresh folder, so that the refusal can be due to that file
    // only.
    std::filesystem::remove_all(dir.path() / "run");
    std::filesystem::create_directories(dir.path() / "run");
    spill(dir / ("run/" + file), " 21 DECEMBER  2026  10.17.42.00.\n");
    const auto refused = run(command, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("run: already holds a run (" + file), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "run/VELKSTRT_2006.DAT"));
  }
  // After the loop only the last of the files is still there; now all are put back, and one
  // --force must clear them together.
  for (const std::string& file : left) spill(dir / ("run/" + file), "left\n");
  const auto forced = run(command + " --force", dir.path());
  ASSERT_EQ(forced.status, 0) << forced.err;
  for (const std::string& file : left) EXPECT_FALSE(std::filesystem::exists(dir.path() / "run" / file)) << file;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "run/VELKSTRT_2006.DAT"));
}

// Every legislator of the vote file and every roll call of its records has
// its row, screened out or not, and the kept ones carry the run's results.
TEST(Commands, TablesKeepEveryRowOfTheInput) {
  ScratchDir dir;
  // The limits are set high on purpose: the test needs legislators and roll calls that are
  // screened out, and the counts at the end make sure there are some.
  const auto imported = run(quote(kImport) + " matrix " + quote(source("tests/tools/data/small_matrix.csv")) +
                                " --party-column party --state-column state --min-votes 18 --cutoff 0.3 -o run",
                            dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_EQ(run("cd run && " + quote(kVelk), dir.path()).status, 0);
  const auto exported = run(quote(kExport) + " run", dir.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto legislators = csvFile(dir / "run/legislators.csv");
  const auto rollCalls = csvFile(dir / "run/rollcalls.csv");
  const auto fit = csvFile(dir / "run/fit.csv");
  // Looks a cell up by the name of its column. The name must be in the header, since a failed find
  // would give an index one past the last column.
  const auto value = [](const std::vector<std::vector<std::string>>& t, std::size_t r, const std::string& column) {
    return t[r][static_cast<std::size_t>(std::find(t[0].begin(), t[0].end(), column) - t[0].begin())];
  };
  ASSERT_EQ(legislators.size(), 16u);  // 15 rows of the table
  ASSERT_EQ(rollCalls.size(), 21u);    // 20 roll calls
  int keptLegislators = 0, keptRollCalls = 0;
  for (std::size_t r = 1; r < legislators.size(); ++r) {
    EXPECT_EQ(value(legislators, r, "input_row"), std::to_string(r));
    const bool kept = value(legislators, r, "kept") == "TRUE";
    keptLegislators += kept;
    // Compares two truth values, so it fails both when a kept row lacks its result and when a
    // dropped row has one.
    EXPECT_EQ(value(legislators, r, "row") == "NA", !kept);
    EXPECT_EQ(value(legislators, r, "dim1") == "NA", !kept);
    EXPECT_NE(value(legislators, r, "full_name"), "NA");  // the members' columns for every row
  }
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    EXPECT_EQ(value(rollCalls, j, "position"), std::to_string(j));
    const bool kept = value(rollCalls, j, "kept") == "TRUE";
    keptRollCalls += kept;
    EXPECT_EQ(value(rollCalls, j, "pre") == "NA", !kept);
    EXPECT_EQ(value(rollCalls, j, "label"), "vote " + std::to_string(j));
  }
  // The rows marked as kept must add up to the numbers the fit table reports for the run.
  EXPECT_EQ(std::to_string(keptLegislators), value(fit, 1, "legislators_kept"));
  EXPECT_EQ(std::to_string(keptRollCalls), value(fit, 1, "rollcalls_kept"));
  // Without a dropped legislator and a dropped roll call, the checks of NA above would never have
  // been put to use.
  EXPECT_LT(keptLegislators, 15);
  EXPECT_LT(keptRollCalls, 20);
  EXPECT_GT(keptRollCalls, 2);
}

// Exit statuses: 0 done, 1 a fault in the input, 2 a bad argument or value;
// every fault one plain line on standard error.
struct Exit {
  // Used as part of the test's name, so the same limits on its characters hold as for RoundTrip.
  const char* name;
  std::string command;  // run in a folder holding m.csv and a finished run "run"
  int status;
  std::string message;  // part of standard error
};

class ExitStatuses : public ::testing::TestWithParam<Exit> {};

TEST_P(ExitStatuses, AsDocumented) {
  const Exit& e = GetParam();
  ScratchDir dir;
  // Every case gets a fresh folder with both inputs, so a command that writes into the run cannot
  // disturb another case.
  std::filesystem::copy_file(source("tests/tools/data/small_matrix.csv"), dir / "m.csv");
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run", std::filesystem::copy_options::recursive);
  const auto r = run(e.command, dir.path());
  EXPECT_EQ(r.status, e.status) << r.err;
  EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
  // These words open the text of a std::filesystem exception; a user should see the command's own
  // message instead.
  EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << r.err;
  // Only faults in the input are held to exactly one line; the other statuses are checked by the
  // expected part of the message alone.
  if (e.status == 1) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Ends in a blank so that a case can append its options directly. It is built from kImport, which
// must therefore be defined earlier in this file.
const std::string kMatrix = quote(kImport) + " matrix m.csv --party-column party --state-column state --min-votes 5 ";

// Paths such as m.csv/run lie below an ordinary file, so creating them fails even for root, which
// a folder without write permission would not ensure. The case of zero votes spells out its
// command because kMatrix already contains --min-votes 5; it ends with status 0 and a notice on
// standard error.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExitStatuses,
    ::testing::Values(
        Exit{"import_unknown_option", quote(kImport) + " --bogus", 2, "velk-import: unknown option --bogus"},
        Exit{"export_unknown_option", quote(kExport) + " run --bogus", 2, "velk-export: unknown option --bogus"},
        Exit{"import_no_form", quote(kImport), 2, "velk-import long ... or velk-import matrix ..."},
        Exit{"import_dims", kMatrix + "--dims 30", 2, "--dims: expected 1 to 25, found 30"},
        Exit{"import_not_a_number", kMatrix + "--dims two", 2, "--dims"},
        Exit{"import_separator", kMatrix + "--sep semicolon", 2, "--sep: expected comma, tab or auto"},
        Exit{"import_vote_file_path", kMatrix + "--vote-file ../../x.vot", 2, "without a folder"},
        Exit{"import_encoding", kMatrix + "--encoding ebcdic", 2, "--encoding: expected utf8 or latin1"},
        Exit{"import_polarity", kMatrix + "--polarity nobody", 2, "no legislator's name contains 'nobody'"},
        Exit{"import_min_votes_zero",
             quote(kImport) + " matrix m.csv --party-column party --state-column state --min-votes 0", 0,
             "--min-votes 0: the control file says 1"},
        Exit{"import_impossible_folder", kMatrix + "-o m.csv/run", 1, "m.csv/run: cannot create the folder: "},
        Exit{"import_missing_table", quote(kImport) + " matrix none.csv", 1, "none.csv: cannot be opened"},
        Exit{"export_no_folder", quote(kExport) + " nowhere", 1, "nowhere: not a folder"},
        Exit{"export_impossible_folder", quote(kExport) + " run -o m.csv/tables", 1, "cannot create the folder"},
        Exit{"plot_format", quote(kPlot) + " run -o x.gif", 2, "x.gif: expected a file name ending in .png"},
        Exit{"plot_unknown_label", quote(kPlot) + " run --rollcall 999", 2, "roll call 999: no roll call"},
        Exit{"plot_dims", quote(kPlot) + " run --dims 1,3", 2, "--dims: expected two different dimensions"},
        Exit{"plot_size", quote(kPlot) + " run --width 10", 2, "the picture's size must be"},
        Exit{"plot_closest", quote(kPlot) + " run --closest -1", 2, "--closest"},
        Exit{"report_group", quote(kReport) + " run --group caucus", 2, "members.csv has no column named caucus"},
        Exit{"report_impossible_file", quote(kReport) + " run -o m.csv/r.html", 1, "m.csv/r.html: cannot be written"},
        Exit{"export_help", quote(kExport) + " --help", 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// A full disk: each command exits 1 with the reason and leaves no file of
// its own there, neither empty nor partial. Needs a tmpfs, so root.
class SmallDisk {
 public:
  // The folder is created in any case, but the mount is tried only as root. A failed mount, as in
  // a container without the right to do it, leaves mounted() false instead of failing the test.
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directory(at_);
    mounted_ = ::geteuid() == 0 &&
               std::system(("mount -t tmpfs -o size=8k tmpfs " + quote(at_.string()) + " 2>/dev/null").c_str()) == 0;
  }
  // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open on
  // it.
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time, or while the original is still in use.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

TEST(Commands, FullDiskLeavesNoPartialFiles) {
  ScratchDir dir;
  // Declared after dir and so destroyed before it: the tmpfs is unmounted before the scratch
  // folder around it goes away.
  const SmallDisk disk(dir.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run", std::filesystem::copy_options::recursive);
  // Lists the small disk afresh at each call, down through its subfolders, by bare name.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "disk"))
      names.push_back(e.path().filename().string());
    return names;
  };
  struct Case {
    std::string command, message;
  };
  // The cases share one disk and run in order, so each must leave it empty for the next. The large
  // picture width and the name width of 99 make the output bigger, to exceed the 8k of the disk.
  for (const Case& c : std::vector<Case>{
           {quote(kExport) + " run -o disk", "cannot be written: No space left on device"},
           {quote(kPlot) + " run -o disk/c.png --width 2000", "disk/c.png: cannot be written: No space left on device"},
           {quote(kReport) + " run -o disk/r.html", "disk/r.html: cannot be written: No space left on device"},
           {quote(kImport) + " matrix " + quote(source("tests/tools/data/small_matrix.csv")) +
                " --party-column party --state-column state --min-votes 5 -o disk/import --name-width 99",
            "No space left on device"}}) {
    const auto r = run(c.command, dir.path());
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The folder import, which velk-import makes for its output, may remain; a file inside it
    // would be listed under its own name and fail.
    for (const std::string& name : files()) EXPECT_TRUE(name == "import") << c.command << " left " << name;
  }
}

}  // namespace
}  // namespace velk::tools
