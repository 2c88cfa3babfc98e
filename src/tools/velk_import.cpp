// velk-import: a vote file, a ready control file and members.csv from the
// long CSV layout of US congressional votes or from a plain matrix.
#include <filesystem>
#include <iostream>

#include "tools/cli.hpp"
#include "tools/import.hpp"
#include "tools/text.hpp"

namespace {

using namespace velk::tools;

// The text is a template: footer() puts the table of vote words in place of the marker @WORDS@.
// That table ends with a newline, so the "0 missing" entry follows the marker directly and still
// starts a line of its own.
const char* kFooter = R"(
Vote codes (the same digits as the vote file):
  1 2 3   yea              4 5 6   nay
  7 8 9   present or not voting    0   not a member (missing)
Matrix cells may also be words, in any case, with blanks, hyphens, dots and
underscores left out ("Not Voting", "not_voting" and "N.V." are one word):
@WORDS@  0 missing:       blank, NA, NaN, .
  1.0, 6.0, ...:   the digit (as tables with missing values print them)

Written into the output folder: VELKSTRT_2006.DAT (the control file), the vote
file, members.csv (row, full name, party, state, kept_row and the ids) and
rollcall_labels.csv (position of each roll call and its label). Then run velk
in that folder.

The output folder is by default a new folder named after the data: the votes
file's or the table's name without its extension (S109_votes.csv: S109_votes),
in the current folder. velk-import never writes over a file it reads, and
refuses a folder that already holds an import or a run unless --force is given,
which replaces the import and removes the old run's results (VELK21.DAT,
VELK23.DAT, VELK25.DAT) and what was made from them (legislators.csv,
rollcalls.csv, fit.csv, configuration.png, scree.png, report.html).

Text must be UTF-8; --encoding latin1 reads Latin-1 (ISO 8859-1) files and
writes UTF-8.

Polarity: by default the first kept member of the party with code 100 (or
labelled D, Dem, Democrat) is placed on the left of the first dimension and in
the upper half of the second; without such a party, the first kept legislator.
--polarity and --polarity2 take a name (or part of one, any case) or an id.

Exit status: 0 done, 1 a fault in the input, 2 a bad argument or option value.

Examples:
  velk-import long S109_votes.csv S109_members.csv --chamber Senate -o s109
  velk-import matrix votes.tsv --party-column party -o run
)";

// The settings that both subcommands take. main keeps one instance for each subcommand, so options
// parsed for one form cannot touch the other's.
struct Common {
  RunSettings run;
  // Empty until the user gives -o; settle() then derives a name from the data. Code that runs
  // after settle() can rely on its being filled.
  std::string output;
  bool force = false;
  // Kept as typed. settle() checks it and turns it into the latin1 flag of the reader's options.
  std::string encoding = "utf8";
};

// Binds each option to a field of c by reference, so c must outlive the parsing of app.
// capture_default_str takes the value that c holds at this moment for the help text, so a default
// changed after this call would be shown wrongly.
void addCommon(CLI::App& app, Common& c) {
  app.add_option("-o,--output", c.output,
                 "Folder to write the run's files into (created if missing; default: a new folder named after the "
                 "data)");
  app.add_flag("--force", c.force,
               "Write into a folder that holds an earlier import or run: replace it and remove the old results");
  app.add_option("--encoding", c.encoding, "Text encoding of the input: utf8 or latin1")->capture_default_str();
  app.add_option("--vote-file", c.run.voteFile, "Name of the vote file in that folder")->capture_default_str();
  app.add_option("--title", c.run.title, "Title of the run (line 2 of the control file, at most 64 bytes)");
  app.add_option("--dims", c.run.dims, "Number of dimensions, 1 to 25")->capture_default_str();
  app.add_option("--iterations", c.run.iterations, "Outer iterations of a run in two or more dimensions")
      ->capture_default_str();
  app.add_option("--name-width", c.run.nameWidth, "Bytes of the name field of the vote file, 1 to 99")
      ->capture_default_str();
  app.add_option("--min-votes", c.run.minVotes,
                 "Screening: keep a legislator with more than this many yea and nay votes")
      ->capture_default_str();
  // Both spellings belong to one option and fill the same field, so command lines with the older
  // name keep working.
  app.add_option("--lopsided-cutoff,--cutoff", c.run.cutoff,
                 "Screening: keep a roll call whose minority share is above this (0.005 to below 0.5; --cutoff is "
                 "its older name)")
      ->capture_default_str();
  app.add_option("--sharpening-passes,--sharpen-passes", c.run.sharpenPasses,
                 "Sharpening passes of a one-dimensional run (--sharpen-passes is its older name)")
      ->capture_default_str();
  app.add_option("--polarity", c.run.polarity1,
                 "Legislator placed on the left of the first dimension (a name, part of one, or an id)");
  app.add_option("--polarity2", c.run.polarity2,
                 "Legislator placed in the upper half of the second dimension (default: as --polarity)");
}

// Runs after the files are written, since its argument s is what writeRun returns. Warnings from
// reading and notes from writing go to standard error, and the summary goes to standard output.
// c.output must already have been filled by settle().
void report(const ImportedVotes& v, const Common& c, const ImportSummary& s) {
  const std::filesystem::path dir(c.output);
  for (const std::string& w : v.warnings) std::cerr << "velk-import: warning: " << w << "\n";
  if (!s.removed.empty()) {
    std::cerr << "velk-import: --force: removed the earlier run's";
    for (const std::string& r : s.removed) std::cerr << " " << r;
    std::cerr << "\n";
  }
  std::cout << "velk-import: " << v.nLegislators() << " legislators x " << v.nRollCalls() << " roll calls\n"
            << "  wrote " << (dir / "VELKSTRT_2006.DAT").string() << ", " << (dir / c.run.voteFile).string()
            << ", members.csv, rollcall_labels.csv\n"
            << "  screening keeps " << s.kept << " legislators (more than " << c.run.minVotes << " yea and nay votes)\n"
            << "  polarity: " << s.polarityName1 << " (kept row " << s.polarity1 << ")";
  // The second legislator is named only when it is a different kept row. With one legislator
  // serving both dimensions the line ends after the first.
  if (s.polarity2 != s.polarity1)
    std::cout << "; second dimension: " << s.polarityName2 << " (kept row " << s.polarity2 << ")";
  std::cout << "\n";
  for (const std::string& n : s.notes) std::cerr << "velk-import: note: " << n << "\n";
  std::cout << "  next: cd " << c.output << " && velk\n";
}

// The options shared by both forms that need the data's name or a check.
void settle(Common& c, const std::string& dataPath, bool& latin1) {
  // The spellings are matched exactly, so "UTF8" is refused. For utf8 the flag is left as the
  // caller set it.
  if (c.encoding == "latin1" || c.encoding == "latin-1" || c.encoding == "iso-8859-1")
    latin1 = true;
  else if (c.encoding != "utf8" && c.encoding != "utf-8")
    throw UsageError("--encoding: expected utf8 or latin1, found '" + c.encoding + "'");
  // stem() drops the directories and the last extension: data/S109_votes.csv gives S109_votes in
  // the current folder, and votes.2009.csv gives votes.2009. Standard input has no name to take,
  // so it gives "stdin".
  if (c.output.empty()) {
    c.output = dataPath == "-" ? std::string("stdin") : std::filesystem::path(dataPath).stem().string();
    // A path that ends in a slash has an empty stem, and "." or ".." would point at the current or
    // parent folder instead of a new one. All three fall back to "run".
    if (c.output.empty() || c.output == "." || c.output == "..") c.output = "run";
    // The error_code overloads do not throw; a check that fails counts as "does not exist" here.
    // The test is for data without an extension: a file "votes" in the current folder has the stem
    // "votes", which is the file itself. A folder given with -o does not pass through this test.
    std::error_code ignored;
    if (std::filesystem::exists(c.output, ignored) && !std::filesystem::is_directory(c.output, ignored))
      throw UsageError(c.output + ": the folder named after the data would be this file; choose one with -o");
  }
}

// "109" or "105-109".
void congressRange(const std::string& text, LongOptions& o) {
  // Without a dash, find returns npos and substr(0, npos) is the whole text, so "109" gives 109
  // for both ends. "105-109" splits into 105 and 109.
  const std::size_t dash = text.find('-');
  const auto lo = parseInteger(text.substr(0, dash));
  const auto hi = dash == std::string::npos ? lo : parseInteger(text.substr(dash + 1));
  // The tests for a missing value must come first, because the later ones dereference lo and hi.
  // "0" fails the lower limit and "109-105" fails for running backwards, while "109-109" passes as
  // a single congress.
  if (!lo || !hi || *lo < 1 || *hi < *lo)
    throw UsageError("--congress: expected a congress (109) or a range (105-109), found '" + text + "'");
  o.congressFrom = static_cast<int>(*lo);
  o.congressTo = static_cast<int>(*hi);
}

// The footer with the table of vote words, wrapped to the terminal's 80
// columns.
std::string footer() {
  // Indexed by the vote digit, so it needs ten entries in the order 0 to 9, and each digit in
  // voteWords() must lie in that range.
  static const char* meaning[] = {"not a member", "yea", "paired yea", "announced yea", "announced nay",
                                  "paired nay",   "nay", "present",    "present",       "not voting"};
  std::string table;
  for (const VoteWord& w : voteWords()) {
    std::string line = "  " + std::to_string(w.digit) + " " + meaning[w.digit] + ":";
    // Words start at column 19. resize also cuts what is longer, so a meaning may have at most 14
    // characters: two blanks, the digit, a blank and the colon take the other five. The longest
    // now, "announced yea", fills 18.
    line.resize(19, ' ');
    std::string_view list = w.words;
    // Takes one word off the front per turn. When no comma is left, the list becomes empty and the
    // loop ends after this word.
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string word(trim(list.substr(0, comma)));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      // The 2 stands for the blank before the word and the comma after it. With 70 characters on
      // the line, a word of 7 makes 79 and stays, and a word of 8 makes 80 and wraps. A line that
      // holds only its label or indent is never wrapped, so an overlong word still gets printed.
      if (line.size() > 19 && line.size() + word.size() + 2 > 79) {
        table += line + "\n";
        line = std::string(19, ' ');
      }
      // list has already moved past this word, so an empty list means the last word, which takes
      // no comma. The first word of a line gets no blank, because the padding already separates
      // it.
      line += (line.size() > 19 ? " " : "") + word + (list.empty() ? "" : ",");
    }
    table += line + "\n";
  }
  std::string text = kFooter;
  // 7 is the length of @WORDS@. The marker must stay in kFooter: without it find returns npos and
  // replace throws std::out_of_range, before any option is parsed.
  text.replace(text.find("@WORDS@"), 7, table);
  return text;
}

}  // namespace

// Declares the two subcommands, then runs the one that was parsed through the same steps: turn the
// option texts into reader options, settle the output folder and encoding, read the votes, write
// the run and report. Each form has its own reader, and both meet again at ImportedVotes, which
// writeRun and report take from either.
int main(int argc, char** argv) {
  CLI::App app{"velk-import: turn a table of roll-call votes into a vote file and a ready control file for velk."};
  addVersion(app, "velk-import");
  const std::string kFooterText = footer();
  app.footer(kFooterText);
  // Zero subcommands pass the parser on purpose, so that the body can answer with its own message
  // showing both forms.
  app.require_subcommand(0, 1);

  Common longCommon, matrixCommon;
  LongOptions longOptions;
  std::string votesPath, membersPath, congress;
  // Raw CODE=LABEL texts; they are split in the body, where a malformed one can be reported as a
  // UsageError.
  std::vector<std::string> partyLabels;
  CLI::App* longApp = app.add_subcommand(
      "long", "The long layout of US congressional votes: one row per member and roll call, and a members file");
  longApp->add_option("votes", votesPath, "Votes CSV: congress, chamber, rollnumber, icpsr, cast_code (prob optional)")
      ->required();
  longApp
      ->add_option("members", membersPath, "Members CSV: congress, chamber, icpsr, state_abbrev, party_code, bioname")
      ->required();
  longApp->add_option("--chamber", longOptions.chamber, "House or Senate (default: the only one in the data)");
  longApp->add_option("--congress", congress, "A congress (109) or a range (105-109); default: all");
  longApp->add_flag("--president", longOptions.president, "Take in the President's announced positions too");
  longApp->add_flag("--short-names", longOptions.shortNames, "Use the surname only (bioname up to its comma)");
  longApp->add_option("--party-label", partyLabels,
                      "CODE=LABEL for a party code (defaults: 100=D, 200=R, 328=I, others the code)");
  // The flag lands in the run settings for the writer, and the body copies it to castOnly for the
  // reader, so the two stay in agreement.
  longApp->add_flag("--cast-votes", longCommon.run.castVotes,
                    "Write the vote file as the votes cast alone (a history's file stays small); velk reads it as "
                    "the dense file of the same votes");
  longApp->footer(kFooterText);
  addCommon(*longApp, longCommon);

  MatrixOptions matrixOptions;
  std::string path, sep = "auto";
  CLI::App* matrixApp = app.add_subcommand(
      "matrix", "A plain matrix: header row of roll-call labels, one row per legislator (CSV or TSV)");
  matrixApp->add_option("table", path, "The table (.csv, .tsv; - for standard input)")->required();
  matrixApp->add_option("--sep", sep, "comma, tab or auto (by the file name, else by the header line)")
      ->capture_default_str();
  matrixApp->add_option("--name-column", matrixOptions.nameColumn, "Header of the name column (default: the first)");
  matrixApp->add_option("--party-column", matrixOptions.partyColumn, "Header of a party column (not a roll call)");
  matrixApp->add_option("--state-column", matrixOptions.stateColumn, "Header of a state column (not a roll call)");
  matrixApp->add_option("--id-column", matrixOptions.idColumn, "Header of an id column (not a roll call)");
  matrixApp->footer(kFooterText);
  addCommon(*matrixApp, matrixCommon);

  // The options are checked before a table is opened, so a bad --congress, --party-label or --sep
  // is reported without waiting for a large file to be read.
  return runTool(app, "velk-import", argc, argv, [&] {
    if (!longApp->parsed() && !matrixApp->parsed())
      throw UsageError("expected the form of the data first: velk-import long ... or velk-import matrix ...");
    if (longApp->parsed()) {
      if (!congress.empty()) congressRange(congress, longOptions);
      for (const std::string& p : partyLabels) {
        // Splits at the first equals sign: "100=A=B" gives code 100 and label "A=B", and "328="
        // gives an empty label. "=D" is refused for its empty code. When a code is given twice,
        // the later label replaces the earlier one.
        const std::size_t eq = p.find('=');
        if (eq == std::string::npos || eq == 0)
          throw UsageError("--party-label: expected CODE=LABEL, found '" + p + "'");
        longOptions.partyLabels[p.substr(0, eq)] = p.substr(eq + 1);
      }
      // Standard input can be read through only once, so it cannot supply both tables.
      if (votesPath == "-" && membersPath == "-")
        throw UsageError("votes and members: only one of the two tables can be standard input (-)");
      // The votes file, not the members file, names the default folder. This call must come before
      // the read, which needs latin1, and before writeRun, which needs the output folder.
      settle(longCommon, votesPath, longOptions.latin1);
      // A file of cast votes is written from the cells given: no matrix.
      longOptions.castOnly = longCommon.run.castVotes;
      const ImportedVotes v = readLongFormat(votesPath, membersPath, longOptions);
      // writeRun is evaluated as an argument, so the report starts only when writing has
      // succeeded. The input paths go along so that the writer knows which files were read.
      report(v, longCommon, writeRun(v, longCommon.run, longCommon.output, {votesPath, membersPath}, longCommon.force));
    } else {
      // "\\t" is a backslash followed by the letter t, which is what a shell passes on for a
      // quoted \t; "\t" is a real tab character. "auto" sets nothing, so the delimiter keeps the
      // default of MatrixOptions.
      if (sep == "comma" || sep == ",")
        matrixOptions.delimiter = ',';
      else if (sep == "tab" || sep == "\\t" || sep == "\t")
        matrixOptions.delimiter = '\t';
      else if (sep != "auto")
        throw UsageError("--sep: expected comma, tab or auto, found '" + sep + "'");
      settle(matrixCommon, path, matrixOptions.latin1);
      const ImportedVotes v = readMatrix(path, matrixOptions);
      report(v, matrixCommon, writeRun(v, matrixCommon.run, matrixCommon.output, {path}, matrixCommon.force));
    }
  });
}
