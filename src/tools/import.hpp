// velk-import: vote tables in the forms they are commonly distributed in,
// turned into a vote file, a ready control file and the members.csv sidecar.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <velk/velk.hpp>

namespace velk::tools {

struct ImportedLegislator {
  std::string baseName;          // the name as the source gives it
  std::string party;             // label, "" when unknown
  std::string state;             // "" when unknown
  std::vector<std::string> ids;  // one per ImportedVotes::idColumns
  std::string partyCode;         // the source's party code, "" when none
};

// A legislators x roll calls table of vote digits 0-9 (the vote file's
// meaning: 1-3 yea, 4-6 nay, 7-9 present or not voting, 0 not a member).
struct ImportedVotes {
  std::vector<ImportedLegislator> legislators;
  std::vector<std::string> idColumns;                    // names of the id columns of members.csv
  std::vector<std::string> labelColumns;                 // names of the roll-call label columns
  std::vector<std::vector<std::string>> rollCallLabels;  // per roll call
  std::vector<std::int8_t> codes;                        // row-major, legislators x roll calls; empty with castOnly
  // castOnly: the votes held as the cells given alone (codes 0-9, by
  // legislator, then roll call), no matrix: memory that follows the votes.
  bool castOnly = false;
  std::vector<velk::Vote> cells;
  std::string title;                  // a title that describes the source
  std::vector<std::string> warnings;  // oddities of the source worth a word ("file:line: ...")

  int nLegislators() const { return static_cast<int>(legislators.size()); }
  int nRollCalls() const { return static_cast<int>(rollCallLabels.size()); }
  std::int8_t code(int i, int j) const { return codes[static_cast<std::size_t>(i) * rollCallLabels.size() + j]; }
};

// The readable name: the source's name with party and state in parentheses
// where known ("SESSIONS (R AL)").
std::string readableName(const ImportedLegislator& l);
// The name field of the vote file: the readable name in exactly width bytes,
// blank-padded; a longer name is cut inside its first part so that the party
// and state stay whole, and never inside a multi-byte character.
std::string nameField(const ImportedLegislator& l, int width);

// The long layout: one row per member and roll call.
struct LongOptions {
  std::string chamber;                             // "House", "Senate"; empty: the only one in the data
  int congressFrom = 0;                            // 0: no lower bound
  int congressTo = 0;                              // 0: no upper bound
  bool president = false;                          // take in the rows of chamber "President" too
  bool shortNames = false;                         // the surname only (bioname up to its first comma)
  std::map<std::string, std::string> partyLabels;  // party_code -> label, over the defaults
  bool latin1 = false;                             // the files are Latin-1 (ISO 8859-1), not UTF-8
  bool castOnly = false;                           // keep the cells given alone (ImportedVotes::castOnly)
};

//   votesPath    in  columns congress, chamber, rollnumber, icpsr, cast_code (prob optional)
//   membersPath  in  columns congress, chamber, icpsr, state_abbrev, party_code, bioname
// One legislator per icpsr and party over the chosen congresses, in the order
// of the members file; roll calls in (congress, rollnumber) order; a member
// without a row for a roll call, or with a missing cast code, gets 0. Throws
// ToolError "file:line: ..." for a missing column, an unknown cast code, a
// vote of an unknown member, a member who votes twice on one roll call, or
// text that is not UTF-8 (unless latin1).
ImportedVotes readLongFormat(const std::string& votesPath, const std::string& membersPath, const LongOptions& options);

// The plain matrix: a header row of roll-call labels, one row per legislator.
struct MatrixOptions {
  char delimiter = 0;       // 0: by the file name, or by the header line
  std::string nameColumn;   // empty: the first column
  std::string partyColumn;  // optional columns that are not roll calls
  std::string stateColumn;
  std::string idColumn;
  bool latin1 = false;  // the table is Latin-1 (ISO 8859-1), not UTF-8
};

// The vote digit of a cell of numeric codes, the words a matrix cell may
// hold and the digit of one matrix cell: the library's one table
// (velk::codeCellDigit, velk::voteWords, velk::voteCode).
using velk::codeCellDigit;
using velk::VoteWord;
using velk::voteWords;
inline int matrixCellCode(std::string_view cell) { return velk::voteCode(cell); }

//   path  in  the table: a regular file or a pipe, "-" for standard input,
//             read once; throws ToolError "file:line: ..." for a row with more
//             or fewer cells than the header, a cell that is not a vote, a
//             column named in options that is not in the header, or text
//             that is not UTF-8 (unless latin1). Warns of header labels that
//             are empty (a delimiter at the end of the lines) or repeated.
ImportedVotes readMatrix(const std::string& path, const MatrixOptions& options);

// Settings of the control file.
// The defaults of the scaling's settings are the library's (velk::Options).
struct RunSettings {
  int dims = velk::Options{}.dimensions;
  int iterations = velk::Options{}.iterations;
  int nameWidth = 36;
  int minVotes = velk::Options{}.minVotes;  // 0 keeps everyone with a vote (written as 1: velk reads 0 as its default)
  float cutoff = velk::Options{}.lopsidedCutoff;
  int sharpenPasses = velk::Options{}.sharpeningPasses;
  std::string title;  // empty: the source's
  std::string voteFile = "votes.vot";
  bool castVotes = false;  // the vote file as the cast votes alone (castVoteFileText)
  std::string polarity1;   // a name, part of one, or an id; empty: the default
  std::string polarity2;   // empty: as polarity1
};

struct ImportSummary {
  int kept = 0;       // legislators that screening will keep
  int polarity1 = 0;  // their 1-based positions among the kept
  int polarity2 = 0;
  std::string polarityName1, polarityName2;
  std::vector<std::string> notes;    // things worth telling the user
  std::vector<std::string> removed;  // files of an earlier run that --force removed
};

// The files velk-import writes into its folder, besides the vote file.
inline constexpr const char* kImportedFiles[] = {"VELKSTRT_2006.DAT", "members.csv", "rollcall_labels.csv"};
// Files of a finished run and of the tables and pictures made from it (and
// the bootstrap's plan folder and intervals), which --force removes so that
// nothing of an earlier run stays beside new data.
inline constexpr const char* kRunOutputs[] = {"VELK21.DAT",    "VELK23.DAT",    "VELK25.DAT", "legislators.csv",
                                              "rollcalls.csv", "fit.csv",       "scree.png",  "configuration.png",
                                              "report.html",   "intervals.csv", "boot"};

// kRunOutputs, and what a run leaves besides them: the logs of a failed or
// stopped run ("VELK21.failed.DAT", "VELK23.failed.DAT"), the ".running"
// files of a run going on or killed, and its commit marker. A folder that
// holds any of them holds an earlier run, which --force removes.
std::vector<std::string> runFileNames();

// Legislators that screening keeps (velk::keptLegislators): yeas (1-3) and
// nays (4-6) over all roll calls outnumber minVotes.
std::vector<int> keptLegislators(const ImportedVotes& v, int minVotes);

// The default polarity legislator, by the library's rule
// (velk::defaultPolarityRow): the first kept member of a party on the left
// (label D, Dem or Democrat(ic), or code 100 where the label is none the
// library knows), so that they lie on the left of the first dimension as is
// customary; otherwise the first kept legislator. Returns an index into
// v.legislators.
int defaultPolarity(const ImportedVotes& v, const std::vector<int>& kept);

// Finds the legislator a polarity option names among the kept ones, by the
// library's rule (velk::findLegislator): an id, the readable or the source
// name exactly (any case), else a single legislator whose readable name
// contains the text. Throws UsageError otherwise.
int findLegislator(const ImportedVotes& v, const std::vector<int>& kept, const std::string& text, int minVotes);

// The four files, as text.
std::string voteFileText(const ImportedVotes& v, int nameWidth);
// The same votes as a vote file of cast votes: the line "#velk-cast-votes",
// "legislators N", the N name fields (trailing blanks left out), then one
// line "legislator roll-call code" (1-based) per vote whose code is not 0.
// velk reads it as it reads the dense file of the same votes.
std::string castVoteFileText(const ImportedVotes& v, int nameWidth);
std::string controlFileText(const ImportedVotes& v, const RunSettings& s, int polarity1, int polarity2);
std::string membersCsvText(const ImportedVotes& v, const std::vector<int>& kept);
std::string labelsCsvText(const ImportedVotes& v);

// The line the control file's settings give --min-votes: velk reads 0 as its
// default of 10, so 0 is written as 1 (a legislator with a single vote
// carries no position either).
int controlMinVotes(int minVotes);

// Checks the settings (UsageError for a value out of range), chooses the
// polarity legislators and writes VELKSTRT_2006.DAT, the vote file,
// members.csv and rollcall_labels.csv into outDir (created when missing),
// all four or none.
//   inputs  in  the files the import read: never written over, even with force
//   force   in  replace an earlier import in outDir and remove the results of
//               a run there (kRunOutputs); without it such a folder is refused
ImportSummary writeRun(const ImportedVotes& v, const RunSettings& s, const std::string& outDir,
                       const std::vector<std::string>& inputs = {}, bool force = false);

}  // namespace velk::tools
