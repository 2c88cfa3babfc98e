// velk-import's readers and writers: the long layout, the matrix, the name
// field, the control file, and the faults a user meets first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "records/control_file.hpp"
#include "records/run_layout.hpp"
#include "support.hpp"
#include "tools/import.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::source;
using testing::spill;

// source() gets this joined to a file name by plain concatenation, so the closing slash has to
// stay.
const std::string kData = "tests/tools/data/";

// Runs f and hands back the message of the ToolError it throws, so that a whole message can be
// compared in one line. When nothing is thrown the result is the text "no error", which then shows
// up in the failed comparison. Only ToolError is caught: an exception of another type goes through
// and fails the test by itself.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "no error";
}

// The width counts bytes. The suffix " (R AL)" takes 7 of them and is kept whole, the base name is
// cut to what remains, and blanks fill the rest. At 24 there are 17 bytes for the name, "SESSIONS,
// Jeffers"; at 26 there are 19, "SESSIONS, Jefferson". The full name is 41 bytes, hence the nine
// blanks at 50.
TEST(NameField, KeepsPartyAndStateAndWholeCharacters) {
  ImportedLegislator l{"SESSIONS, Jefferson Beauregard III", "R", "AL", {}, "200"};
  EXPECT_EQ(readableName(l), "SESSIONS, Jefferson Beauregard III (R AL)");
  EXPECT_EQ(nameField(l, 24), "SESSIONS, Jeffers (R AL)");
  EXPECT_EQ(nameField(l, 26), "SESSIONS, Jefferson (R AL)");
  // Ten bytes remain for the name here, "SESSIONS, ". Trimmed to "SESSIONS" it makes 15 bytes with
  // the suffix, so two blanks follow the suffix to fill 17.
  EXPECT_EQ(nameField(l, 17), "SESSIONS (R AL)  ");  // the comma and blank go with the cut
  EXPECT_EQ(nameField(l, 24).size(), 24u);
  EXPECT_EQ(nameField(l, 50), readableName(l) + std::string(9, ' '));
  // A cut through the two bytes of N with tilde steps back before it.
  ImportedLegislator m{"MU\xC3\x91OZ", "D", "NM", {}, ""};
  // The name is 6 bytes for 5 characters, and the suffix takes 7. Width 10 leaves 3 bytes, which
  // would end on the first half of the two-byte character, so the name becomes "MU" and one blank
  // pads the field. Width 11 leaves 4 bytes, just enough for the whole character.
  EXPECT_EQ(nameField(m, 10), "MU (D NM) ");
  EXPECT_EQ(nameField(m, 11), "MU\xC3\x91 (D NM)");
  // Too narrow for the suffix: the plain prefix, still whole characters.
  EXPECT_EQ(nameField(m, 3), "MU ");
  EXPECT_EQ(nameField(ImportedLegislator{"SMITH", "", "", {}, ""}, 7), "SMITH  ");
}

// A cell gives its vote digit, 0 for a missing value, or -1 for what is not a vote, which
// readMatrix reports as a fault. Case, blanks, underscores, hyphens and full stops do not matter
// in the words, but the whole cell has to match: "yeah" is not taken for "yea", nor "paired" alone
// for a paired vote. A number may carry decimals only if they are zeros, so "6.00" is 6 and "1.5"
// is refused.
TEST(MatrixCell, WordsDigitsAndMissing) {
  const std::map<std::string, int> cases = {{"1", 1},
                                            {"6", 6},
                                            {"0", 0},
                                            {"9", 9},
                                            {"1.0", 1},
                                            {"6.00", 6},
                                            {"Yea", 1},
                                            {"YES", 1},
                                            {"aye", 1},
                                            {"y", 1},
                                            {"Nay", 6},
                                            {"no", 6},
                                            {"N", 6},
                                            {"present", 9},
                                            {"abstain", 9},
                                            {"nv", 9},
                                            {"", 0},
                                            {"  ", 0},
                                            {"NA", 0},
                                            {"NaN", 0},
                                            {".", 0},
                                            {"maybe", -1},
                                            {"10", -1},
                                            {"-1", -1},
                                            {"1.5", -1},
                                            {"yeah", -1},
                                            // The wordings of clerks' and parliaments' records, however written.
                                            {"Not Voting", 9},
                                            {"NOT VOTING", 9},
                                            {"not_voting", 9},
                                            {"not-voting", 9},
                                            {"N.V.", 9},
                                            {"Did not vote", 9},
                                            {"Absent", 9},
                                            {"Excused", 9},
                                            {"Abstention", 9},
                                            {"Present", 9},
                                            {"Paired Yea", 2},
                                            {"paired aye", 2},
                                            {"Announced Yea", 3},
                                            {"Announced Nay", 4},
                                            {"Paired Nay", 5},
                                            {"For", 1},
                                            {"Against", 6},
                                            {"Pour", 1},
                                            {"Contre", 6},
                                            {"Ja", 1},
                                            {"Nein", 6},
                                            {"Enthaltung", 9},
                                            {"Not content", 6},
                                            {"Content", 1},
                                            {"paired", -1},
                                            {"not", -1},
                                            {"announced", -1}};
  // The quotes in the message make the empty and the blank cell visible when one of them fails.
  for (const auto& [cell, code] : cases) EXPECT_EQ(matrixCellCode(cell), code) << "'" << cell << "'";
}

// The users' page lists every word the reader takes, with its digit.
TEST(MatrixCell, TheUsersPageListsEveryWord) {
  const std::string page = slurp(source("docs/tools.md"));
  const std::size_t table = page.find("| words | vote digit |");
  ASSERT_NE(table, std::string::npos) << "docs/tools.md has no table of vote words";
  // The table ends at the first empty line after its heading. Were the table the last thing on the
  // page, find would give npos and substr would take the text up to its end.
  const std::string rows = page.substr(table, page.find("\n\n", table) - table);
  for (const VoteWord& w : voteWords()) {
    // A view that is shortened from the front as the words are checked; the list in w itself stays
    // as it is.
    std::string_view list = w.words;
    std::string row;
    for (std::istringstream lines(rows); std::getline(lines, row);)
      if (row.find("| " + std::to_string(w.digit) + " ") != std::string::npos) break;
    // The search above also stops when the lines run out, and row then still holds a line, just
    // not the wanted one. It is therefore tested again before its words are looked up.
    ASSERT_NE(row.find("| " + std::to_string(w.digit) + " "), std::string::npos) << "no row for " << w.digit;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string word(trim(list.substr(0, comma)));
      // The backquotes make this a match of the whole entry: without them "no" would be found
      // inside "not voting" and a word left out of the page would pass.
      EXPECT_NE(row.find("`" + word + "`"), std::string::npos) << word << " is not on the row of " << w.digit;
      // After the last word there is no comma, and the empty view ends the loop. Adding 1 to npos
      // would wrap round to 0 and start the list over without end.
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
}

// The members and votes tables are joined into one matrix with a row per legislator and a column
// per roll call. Both congresses have 20 roll calls, so columns 0 to 19 are congress 108 and
// columns 20 to 39 are congress 109; the index checks below rest on that order.
TEST(LongFormat, OneLegislatorPerIcpsrAndPartyInRollCallOrder) {
  LongOptions o;
  o.chamber = "Senate";
  o.president = true;
  const ImportedVotes v = readLongFormat(source(kData + "small_votes.csv"), source(kData + "small_members.csv"), o);
  ASSERT_EQ(v.nLegislators(), 18);
  ASSERT_EQ(v.nRollCalls(), 40);
  EXPECT_EQ(readableName(v.legislators[0]), "WASHINGTON, George (R USA)");
  EXPECT_EQ(readableName(v.legislators[1]), "ADAMS, John Quincy (D MA)");
  // The member who changed party in congress 109 is there once per party.
  EXPECT_EQ(readableName(v.legislators[5]), "EVANS, Daniel J. (R WA)");
  EXPECT_EQ(readableName(v.legislators[16]), "EVANS, Daniel J. (I WA)");
  // The two rows have the same ids, so an id alone does not tell rows apart: party is part of what
  // makes a row.
  EXPECT_EQ(v.legislators[5].ids, v.legislators[16].ids);
  // Roll calls sorted by congress, then roll number, whatever the row order.
  EXPECT_EQ(v.rollCallLabels.front(), (std::vector<std::string>{"108", "1"}));
  EXPECT_EQ(v.rollCallLabels[20], (std::vector<std::string>{"109", "1"}));
  EXPECT_EQ(v.rollCallLabels.back(), (std::vector<std::string>{"109", "20"}));
  // Not a member, or no row: 0. The party switcher's halves do not overlap.
  for (int j = 0; j < 20; ++j) EXPECT_EQ(v.code(16, j), 0);
  for (int j = 20; j < 40; ++j) EXPECT_EQ(v.code(5, j), 0);
  EXPECT_EQ(v.title, "US Senate, congresses 108-109");

  // Without the President and for one congress.
  LongOptions one;
  // Equal bounds select a single congress. The chamber is left at its default, which the title
  // below shows to be the Senate, and president is not set, so the first row is now ADAMS instead
  // of WASHINGTON.
  one.congressFrom = one.congressTo = 109;
  const ImportedVotes w = readLongFormat(source(kData + "small_votes.csv"), source(kData + "small_members.csv"), one);
  EXPECT_EQ(w.nLegislators(), 15);
  EXPECT_EQ(w.nRollCalls(), 20);
  EXPECT_EQ(readableName(w.legislators[0]), "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(w.title, "US Senate, congress 109");
}

// A long table that describes its roll calls (a date, a description) has
// those columns carried into the roll calls' labels, each roll call's first
// value that is not empty; the label columns stay the congress and number.
TEST(LongFormat, CarriesTheRollCallsDescriptions) {
  ScratchDir dir;
  std::istringstream in(testing::slurp(source(kData + "small_votes.csv")));
  std::string line, table;
  std::getline(in, line);
  // The heading is written "Date" on purpose: the label column comes out as "date", so headings
  // are matched and carried in lower case.
  table = line + ",Date,vote_desc\n";
  for (long k = 0; std::getline(in, line); ++k) {
    // Drops the first two cells of the row, so that what is left begins with the roll number. This
    // needs rollnumber to be the third column of small_votes.csv and the two cells before it to
    // hold no quoted comma.
    const std::string roll = line.substr(line.find(',', line.find(',') + 1) + 1);
    const std::string number = roll.substr(0, roll.find(','));
    // Every other row leaves them empty.
    table += line + (k % 2 ? ",," : ",2005-01-" + number + ",\"On roll call " + number + ", as amended\"") + "\n";
  }
  spill(dir / "votes.csv", table);
  LongOptions o;
  o.chamber = "Senate";
  o.congressFrom = o.congressTo = 109;
  const ImportedVotes v = readLongFormat(dir / "votes.csv", source(kData + "small_members.csv"), o);
  EXPECT_EQ(v.labelColumns, (std::vector<std::string>{"congress", "rollnumber", "date", "vote_desc"}));
  ASSERT_EQ(v.nRollCalls(), 20);
  // Index 2 is roll call 3 of congress 109. The date is carried as text, so "2005-01-3" stays
  // without a leading zero, and the description loses its quotes but keeps the comma they
  // protected.
  EXPECT_EQ(v.rollCallLabels[2], (std::vector<std::string>{"109", "3", "2005-01-3", "On roll call 3, as amended"}));
}

TEST(LongFormat, FaultsNameFileAndLine) {
  ScratchDir dir;
  const std::string members = dir / "members.csv", votes = dir / "votes.csv";
  spill(members,
        "congress,chamber,icpsr,state_abbrev,party_code,bioname\n"
        "109,Senate,1,AL,200,\"ONE, A\"\n"
        "109,Senate,2,AK,100,\"TWO, B\"\n");
  // Read into the matrix or as the cells given alone, the same fault.
  const auto fault = [&](const std::string& votesText) {
    spill(votes, votesText);
    LongOptions castOnly;
    castOnly.castOnly = true;
    const std::string message = errorOf([&] { readLongFormat(votes, members, LongOptions{}); });
    EXPECT_EQ(errorOf([&] { readLongFormat(votes, members, castOnly); }), message);
    return message;
  };
  const std::string head = "congress,chamber,rollnumber,icpsr,cast_code\n";
  EXPECT_EQ(fault(head + "109,Senate,1,1,1\n109,Senate,1,2,X\n"),
            votes + ":3: unknown cast code 'X' (expected 0 to 9)");
  EXPECT_EQ(fault(head + "109,Senate,1,1,10\n"), votes + ":2: unknown cast code '10' (expected 0 to 9)");
  EXPECT_EQ(fault("congress,chamber,rollnumber,icpsr\n109,Senate,1,1\n"),
            votes + ":1: expected a column named cast_code in the header");
  EXPECT_EQ(fault(head + "109,Senate,1,1,1\n109,Senate,2,1\n"), votes + ":3: 4 cells, but the header has 5");
  EXPECT_EQ(fault(head + "109,Senate,1,7,1\n"), votes + ":2: member 7 of congress 109 is not in " + members);
  EXPECT_EQ(fault(head + "109,Senate,1,1,1\n109,Senate,1,2,6\n109,Senate,1,1,6\n"),
            votes + ":4: a second vote of member 1 on roll call 1 of congress 109 (the first is on line 2)");
  EXPECT_EQ(fault(head + "109,Senate,1,1,1\n109,Senate,2,2,6\n109,Senate,2,2,0\n109,Senate,1,1,6\n"),
            votes + ":4: a second vote of member 2 on roll call 2 of congress 109 (the first is on line 3)");
  // This replaces the members table that the cases above depend on, so it has to stay last. The
  // votes table is a bare header: the fault in the members is found without a single vote to look
  // up.
  spill(members, "congress,chamber,icpsr,party_code,bioname\n109,Senate,1,200,A\n");
  EXPECT_EQ(fault(head), members + ":1: expected a column named state_abbrev in the header");
}

// Kept as the cells given alone, a long table gives the matrix's votes, the
// same screening and the same vote files, dense and of cast votes.
TEST(LongFormat, TheCellsGivenAloneAreTheMatrixsVotes) {
  std::vector<LongOptions> cases(3);
  cases[0].chamber = "Senate";
  cases[0].president = true;
  cases[1].congressFrom = cases[1].congressTo = 109;
  cases[2].congressFrom = cases[2].congressTo = 108;
  for (const LongOptions& o : cases) {
    LongOptions alone = o;
    alone.castOnly = true;
    const ImportedVotes dense =
        readLongFormat(source(kData + "small_votes.csv"), source(kData + "small_members.csv"), o);
    const ImportedVotes cells =
        readLongFormat(source(kData + "small_votes.csv"), source(kData + "small_members.csv"), alone);
    ASSERT_TRUE(cells.castOnly);
    EXPECT_TRUE(cells.codes.empty());
    // These two stop the test on a mismatch, because the loop below uses the cells' legislator and
    // roll call as indexes into a matrix of the dense size.
    ASSERT_EQ(cells.nLegislators(), dense.nLegislators());
    ASSERT_EQ(cells.nRollCalls(), dense.nRollCalls());
    EXPECT_EQ(cells.rollCallLabels, dense.rollCallLabels);
    EXPECT_EQ(cells.title, dense.title);
    // The matrix is rebuilt from the cells, row by row: legislator times the number of roll calls,
    // plus the roll call. Places without a cell keep 0, the code for missing.
    std::vector<std::int8_t> codes(dense.codes.size(), 0);
    std::size_t given = 0;
    for (const velk::Vote& c : cells.cells) {
      codes[static_cast<std::size_t>(c.legislator) * dense.rollCallLabels.size() + c.rollCall] = c.code;
      given += c.code != 0;
    }
    EXPECT_EQ(codes, dense.codes);
    // Comparing the matrices alone would miss a cell given twice, since the second write puts the
    // same code in the same place. The count of nonzero cells catches it.
    EXPECT_EQ(given, static_cast<std::size_t>(
                         std::count_if(dense.codes.begin(), dense.codes.end(), [](std::int8_t c) { return c != 0; })));
    for (int minVotes : {1, 5, 15}) EXPECT_EQ(keptLegislators(cells, minVotes), keptLegislators(dense, minVotes));
    EXPECT_EQ(voteFileText(cells, 12), voteFileText(dense, 12));
    EXPECT_EQ(castVoteFileText(cells, 12), castVoteFileText(dense, 12));
  }
}

// What pandas writes after a round trip through missing values: whole
// numbers with ".0", missing cast codes empty. Both layouts read them.
TEST(LongFormat, NumbersAsTablesWithMissingValuesWriteThem) {
  ScratchDir dir;
  const std::string members = dir / "members.csv", votes = dir / "votes.csv";
  // The two tables write the same numbers differently: the congress is both "109.0" and "109", the
  // member "1.0" and "1". The rows join only if numbers are brought to one form before they are
  // compared, and the id kept is "1".
  spill(members,
        "congress,chamber,icpsr,state_abbrev,party_code,bioname\n"
        "109.0,Senate,1.0,AL,200.0,\"ONE, A\"\n"
        "109,Senate,2,AK,100,\"TWO, B\"\n");
  spill(votes,
        "congress,chamber,rollnumber,icpsr,cast_code\n"
        "109.0,Senate,1.0,1.0,1.0\n109,Senate,1,2,6.0\n109,Senate,2,1,\n109,Senate,2,2,NA\n");
  const ImportedVotes v = readLongFormat(votes, members, LongOptions{});
  ASSERT_EQ(v.nLegislators(), 2);
  ASSERT_EQ(v.nRollCalls(), 2);
  EXPECT_EQ(v.legislators[0].ids[0], "1");
  EXPECT_EQ(v.legislators[0].party, "R");
  EXPECT_EQ(v.code(0, 0), 1);
  EXPECT_EQ(v.code(1, 0), 6);
  EXPECT_EQ(v.code(0, 1), 0);
  EXPECT_EQ(v.code(1, 1), 0);
  // Stricter than matrixCellCode: a cast code is one digit, perhaps with zero decimals, or
  // missing. Words such as "yea" are refused in this layout.
  for (const auto& [cell, code] : std::map<std::string, int>{
           {"1.0", 1}, {"9.00", 9}, {"", 0}, {"NA", 0}, {"1.5", -1}, {"10", -1}, {"yea", -1}, {".5", -1}})
    EXPECT_EQ(codeCellDigit(cell), code) << "'" << cell << "'";
}

// Text must be UTF-8: a Latin-1 file is refused with its line, or converted
// when asked.
TEST(Encoding, Latin1RefusedOrConverted) {
  ScratchDir dir;
  const std::string path = dir / "m.csv";
  // 0xD1 is N with tilde in Latin-1. In UTF-8 it would open a two-byte character, and the letter O
  // after it cannot continue one, so the cell is invalid.
  spill(path, "name,v1,v2\nMU\xD1OZ,y,n\nSMITH,n,y\n");
  EXPECT_EQ(errorOf([&] { readMatrix(path, {}); }),
            path +
                ":2: cell 1 is not UTF-8 text (byte 0xD1); if the file is Latin-1 (ISO 8859-1), add --encoding "
                "latin1");
  MatrixOptions latin1;
  latin1.latin1 = true;
  const ImportedVotes v = readMatrix(path, latin1);
  EXPECT_EQ(v.legislators[0].baseName, "MU\xC3\x91OZ");
  EXPECT_EQ(invalidUtf8At("ok \xC3\x91"), std::string::npos);
  // In order: a character cut short, an overlong form, a surrogate, a code point beyond U+10FFFF,
  // and a byte that UTF-8 does not use. The answer is where the bad sequence begins, 1 after the
  // "a", even when its first byte could begin a valid character.
  for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
    EXPECT_EQ(invalidUtf8At(std::string("a") + bad), 1u) << bad;
  // The bad byte is replaced by U+FFFD, three bytes in UTF-8. The literal is split because b is a
  // hexadecimal digit, and "\xFFb" would be read as one escape.
  EXPECT_EQ(validUtf8("a\xFF"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// What a table may hold without being wrong, but worth a word: a delimiter
// at the end of every line (an empty, unnamed roll call), a label heading two
// columns, two legislators of one name.
TEST(Matrix, WarnsOfEmptyAndRepeatedLabelsAndNames) {
  ScratchDir dir;
  const std::string path = dir / "m.csv";
  // Columns are counted with the name column as 1, so the two v1 headings are columns 2 and 4 and
  // the delimiter at the end makes column 5. Each row ends with the delimiter too, which keeps its
  // cell count equal to the header's.
  spill(path, "name,v1,v2,v1,\nSMITH,y,n,y,\nJONES,n,y,n,\nSMITH,y,y,n,\n");
  const ImportedVotes v = readMatrix(path, {});
  ASSERT_EQ(v.warnings.size(), 2u);
  EXPECT_EQ(v.warnings[0], path +
                               ":1: column 5 has no label and no vote (a delimiter at the end of the lines?); it "
                               "is an empty roll call, which screening drops");
  EXPECT_EQ(v.warnings[1], path +
                               ":1: the label 'v1' heads columns 2 and 4; the roll calls are told apart by their "
                               "positions only");
  RunSettings s;
  s.minVotes = 0;
  const ImportSummary summary = writeRun(v, s, dir / "out");
  const auto said = [&](const std::string& text) {
    return std::any_of(summary.notes.begin(), summary.notes.end(),
                       [&](const std::string& n) { return n.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(said("rows 1 and 3 are all named 'SMITH'"));
  // --min-votes 0 keeps everyone with a vote; velk reads a 0 as 10, so 1 it is.
  EXPECT_TRUE(said("--min-votes 0: the control file says 1"));
  EXPECT_NE(slurp(dir / "out/VELKSTRT_2006.DAT").find("    1 0.025"), std::string::npos);
}

TEST(Matrix, WordsPartyStateAndTheFaults) {
  const ImportedVotes v = readMatrix(source(kData + "small_matrix.csv"), {',', "", "party", "state", ""});
  ASSERT_EQ(v.nLegislators(), 15);
  ASSERT_EQ(v.nRollCalls(), 20);
  EXPECT_EQ(readableName(v.legislators[0]), "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(v.rollCallLabels[0], std::vector<std::string>{"vote 1"});
  EXPECT_EQ(v.code(0, 0), 1);  // "yes"
  EXPECT_EQ(v.code(0, 1), 6);  // "Nay"
  EXPECT_EQ(v.code(0, 2), 9);

  ScratchDir dir;
  const std::string path = dir / "m.tsv";
  // Each text is written to the same path and read with the default options unless others are
  // given. The cases separated by tabs name no delimiter, so it has to be found by the reader.
  const auto fault = [&](const std::string& text, MatrixOptions o = {}) {
    spill(path, text);
    return errorOf([&] { readMatrix(path, o); });
  };
  EXPECT_EQ(fault("name\tv1\tv2\nA\ty\tn\nB\ty\n"), path + ":3: 2 cells, but the header has 3");
  EXPECT_EQ(fault("name\tv1\tv2\nA\ty\tn\nB\ty\tn\tn\n"), path + ":3: 4 cells, but the header has 3");
  EXPECT_EQ(fault("name\tv1\tv2\nA\ty\tmaybe\n"),
            path +
                ":2: cell 'maybe' in column 3 (v2) is not a vote: expected a digit 0-9, a vote word (yea, nay, "
                "not voting, paired yea, absent, abstain, ...: velk-import --help lists them), or blank/NA for "
                "missing");
  MatrixOptions party;
  party.partyColumn = "party";
  EXPECT_EQ(fault("name\tv1\nA\ty\n", party), path + ":1: expected a column named party in the header");
  // A quoted cell may hold line ends: the fault is on the line its row began.
  EXPECT_EQ(fault("name,v1\n\"A\nB\",7\nC,?\n", {',', "", "", "", ""}),
            path +
                ":4: cell '?' in column 2 (v1) is not a vote: expected a digit 0-9, a vote word (yea, nay, "
                "not voting, paired yea, absent, abstain, ...: velk-import --help lists them), or blank/NA for "
                "missing");
}

TEST(ControlFile, FitsTheDataAndNamesThePolarityLegislators) {
  ImportedVotes v = readMatrix(source(kData + "small_matrix.csv"), {',', "", "party", "state", ""});
  RunSettings s;
  s.minVotes = 5;
  s.voteFile = "small.vot";
  s.title = "Small test";
  const std::vector<int> kept = keptLegislators(v, s.minVotes);
  EXPECT_EQ(kept.size(), 15u);
  EXPECT_EQ(defaultPolarity(v, kept), 0);  // ADAMS, the first Democrat
  // Legislators are counted from 0 here: 14 is the last of 15. The search ignores case and matches
  // inside the name, which is why "ar" below finds both "Howard" and "CLARK" and is refused as
  // ambiguous instead of taking the first.
  EXPECT_EQ(findLegislator(v, kept, "pell", s.minVotes), 14);
  EXPECT_NE(errorOf([&] {
              findLegislator(v, kept, "ar", s.minVotes);
            }).find("legislators (BAKER, Howard Henry Jr. (R TN); CLARK, Dick (D IA); "),
            std::string::npos);
  EXPECT_EQ(errorOf([&] { findLegislator(v, kept, "nobody", s.minVotes); }), "no legislator's name contains 'nobody'");
  EXPECT_EQ(controlFileText(v, s, 1, 14),
            "small.vot\nSmall test\n    2   20   10   36    1   14    5 0.025    5\n(36A1,20I1)\n"
            "(I5,1X,36A1,2I5,50F8.3)\n");
  // The limit is strict, and the table has 20 roll calls: only a legislator with a yea or nay on
  // all 20 is still kept.
  s.minVotes = 19;  // legislators with 19 or fewer yea and nay votes go
  const std::vector<int> few = keptLegislators(v, s.minVotes);
  EXPECT_LT(few.size(), kept.size());
}

// examples/s109 re-expressed in the long layout (BUSH as the President, the
// 0 codes as missing rows) imports back to the same vote and control files.
TEST(LongFormat, ReproducesTheS109Example) {
  ScratchDir dir;
  const std::string vot = slurp(source("examples/s109/s109.vot"));
  std::istringstream members(slurp(source("examples/s109/members.csv")));
  std::string line;
  std::getline(members, line);  // row,name,party,state,kept_row,icpsr
  std::string longMembers = "congress,chamber,icpsr,state_abbrev,party_code,bioname\n";
  std::vector<std::string> icpsr;
  while (std::getline(members, line)) {
    std::vector<std::string> f;
    std::stringstream cells(line);
    for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
    // The line is split at bare commas, so a quoted comma would give more cells and an empty last
    // cell fewer. Either stops the test here, before f[5] is read.
    ASSERT_EQ(f.size(), 6u) << line;
    const std::string name = f[1].substr(0, f[1].find(" ("));
    // The party is turned into the numeric code that the long layout holds. What is neither R nor
    // D becomes 328, which the partyLabels entry below turns back into "Indep".
    const std::string code = f[2] == "R" ? "200" : f[2] == "D" ? "100" : "328";
    longMembers += "109," + std::string(f[3] == "USA" ? "President" : "Senate") + "," + f[5] + "," + f[3] + "," + code +
                   "," + name + "\n";
    icpsr.push_back(f[5]);
  }
  std::string longVotes = "congress,chamber,rollnumber,icpsr,cast_code,prob\n";
  std::istringstream rows(vot);
  for (std::size_t i = 0; std::getline(rows, line); ++i) {
    ASSERT_LT(i, icpsr.size());
    // A row of the vote file has 36 bytes of name and then one digit per roll call, so byte 36 is
    // roll call 1 and the number is j - 35. Row 0 is the President and gets that chamber, as in
    // the members table above; otherwise his votes would find no member.
    for (std::size_t j = 36; j < line.size(); ++j)
      if (line[j] != '0')
        longVotes += "109," + std::string(i == 0 ? "President" : "Senate") + "," + std::to_string(j - 35) + "," +
                     icpsr[i] + "," + line[j] + ",\n";
  }
  spill(dir / "votes.csv", longVotes);
  spill(dir / "members.csv", longMembers);

  LongOptions o;
  o.chamber = "Senate";
  o.president = true;
  o.partyLabels["328"] = "Indep";
  const ImportedVotes v = readLongFormat(dir / "votes.csv", dir / "members.csv", o);
  RunSettings s;
  s.title = "109th U.S. Senate (2005-06), pscl s109";
  s.voteFile = "s109.vot";
  s.polarity1 = "kennedy";
  const ImportSummary summary = writeRun(v, s, dir / "out");
  // The polarity in the summary counts from 1, like the first column of members.csv below, where
  // KENNEDY is also row 42.
  EXPECT_EQ(summary.polarity1, 42);
  EXPECT_EQ(summary.kept, 102);
  EXPECT_EQ(slurp(dir / "out/s109.vot"), vot);
  EXPECT_EQ(slurp(dir / "out/VELKSTRT_2006.DAT"), slurp(source("examples/s109/VELKSTRT_2006.DAT")));
  const std::string sidecar = slurp(dir / "out/members.csv");
  EXPECT_NE(sidecar.find("\n42,KENNEDY (D MA),D,MA,42,10808,100\n"), std::string::npos) << sidecar.substr(0, 400);
}

// The example as a table (examples/s109/s109.csv, the README's quick start)
// imports to the example's own vote and control files.
TEST(Matrix, ReproducesTheS109ExampleFromItsTable) {
  ScratchDir dir;
  MatrixOptions m;
  // The three columns named here hold facts about the legislator, and naming them sets them apart
  // from the roll calls.
  m.partyColumn = "party";
  m.stateColumn = "state";
  m.idColumn = "icpsr";
  const ImportedVotes v = readMatrix(source("examples/s109/s109.csv"), m);
  EXPECT_TRUE(v.warnings.empty());
  RunSettings s;
  s.title = "109th U.S. Senate (2005-06), pscl s109";
  s.voteFile = "s109.vot";
  s.polarity1 = "kennedy";
  writeRun(v, s, dir / "out", {source("examples/s109/s109.csv")});
  EXPECT_EQ(slurp(dir / "out/s109.vot"), slurp(source("examples/s109/s109.vot")));
  EXPECT_EQ(slurp(dir / "out/VELKSTRT_2006.DAT"), slurp(source("examples/s109/VELKSTRT_2006.DAT")));
}

TEST(WriteRun, RefusesSettingsTheControlFileCannotHold) {
  const ImportedVotes v = readMatrix(source(kData + "small_matrix.csv"), {',', "", "party", "state", ""});
  ScratchDir dir;
  // Each case starts from fresh settings that are valid except for the one change, so an earlier
  // change cannot cause a later message. A minimum of 5 votes fits the small table of 20 roll
  // calls.
  const auto fault = [&](auto change) {
    RunSettings s;
    s.minVotes = 5;
    change(s);
    return errorOf([&] { writeRun(v, s, dir.path().string()); });
  };
  EXPECT_EQ(fault([](RunSettings& s) { s.dims = 26; }), "--dims: expected 1 to 25, found 26");
  EXPECT_EQ(fault([](RunSettings& s) { s.nameWidth = 100; }), "--name-width: expected 1 to 99, found 100");
  // The cutoff's range is the library's, in its words; below the least the
  // control file's field holds it is refused as well.
  EXPECT_EQ(fault([](RunSettings& s) { s.cutoff = 0.5f; }),
            "--cutoff: options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got 0.5");
  EXPECT_EQ(fault([](RunSettings& s) { s.cutoff = -0.1f; }),
            "--cutoff: options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got -0.1");
  // 0.001 lies inside the library's range of 0 to below 0.5 and passes that check; the separate
  // floor of 0.005 is what refuses it, hence the different wording.
  EXPECT_EQ(fault([](RunSettings& s) { s.cutoff = 0.001f; }),
            "--cutoff: expected 0.005 or more (the control file's least cutoff), found 0.001");
  EXPECT_EQ(fault([](RunSettings& s) { s.minVotes = 100; }),
            "no legislator has more than 100 yea and nay votes; lower --min-votes");
  // The room of line 3's fields is the reader's: at its edge the reader
  // takes back what was written, one beyond it is refused.
  EXPECT_EQ(fault([](RunSettings& s) { s.iterations = records::kControlLargestCount + 1; }),
            "--iterations: expected 0 to 99999, found 100000");
  EXPECT_EQ(fault([](RunSettings& s) { s.sharpenPasses = records::kControlLargestCount + 1; }),
            "--sharpen-passes: expected 1 to 99999, found 100000");
  {
    RunSettings s;
    s.minVotes = 5;
    s.dims = records::kControlMostDimensions;
    s.iterations = records::kControlLargestCount;
    s.sharpenPasses = records::kControlLargestCount;
    writeRun(v, s, (dir.path() / "edge").string());
    const records::ControlSettings c = records::readControlFile(dir.path() / "edge" / records::kControlFileName);
    EXPECT_EQ(c.nDims, 25);
    EXPECT_EQ(c.nIterations, 99999);
    EXPECT_EQ(c.nSharpenPasses, 99999);
    EXPECT_EQ(c.minVotes, 5);
  }
  // The vote file goes into the output folder, named as velk reads line 1.
  for (const char* name : {"../../x.vot", "sub/x.vot", "/tmp/x.vot"})
    EXPECT_NE(fault([&](RunSettings& s) { s.voteFile = name; }).find("expected a file name without a folder"),
              std::string::npos)
        << name;
  // A blank, one character more than the 64 allowed, and no name at all.
  for (const std::string& name : {std::string("my votes.vot"), std::string(65, 'v'), std::string()})
    EXPECT_NE(fault([&](RunSettings& s) { s.voteFile = name; }).find("of 1 to 64 characters without blanks"),
              std::string::npos)
        << name;
  // writeRun puts its own members.csv into the same folder, so a vote file of that name would
  // collide with it.
  EXPECT_NE(fault([](RunSettings& s) { s.voteFile = "members.csv"; }).find("the name of another file"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.vot"));
}

}  // namespace
}  // namespace velk::tools
