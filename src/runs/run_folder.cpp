// The reader of a finished run's folder (see run_folder.hpp).
#include "runs/run_folder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/clock.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "records/input_file.hpp"
#include "records/run_layout.hpp"
#include "runs/csv_reader.hpp"
#include "runs/member_names.hpp"
#include "runs/text_input.hpp"
#include "votes/vote_codes.hpp"
#include "votes/vote_file.hpp"

namespace velk::runs {
namespace {

namespace fs = std::filesystem;

// Strips the end only: leading blanks are part of a fixed-width name field and stay.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Turns a FormatError into an InputError that names the file and line given in where, followed by
// the column in the format.
records::Format parseFormat(const std::string& text, const std::string& where) {
  try {
    return records::Format::parse(text);
  } catch (const records::FormatError& e) {
    throw InputError(where + ", column " + std::to_string(e.position()) + ": invalid format: " + e.what());
  }
}

std::vector<std::string> fileRecords(const std::string& path, const char* what) {
  return records::splitRecords(readFile(path, what));
}

// The settings the tools take from the run's log must be those of the
// control file beside it; a control file changed since the run would
// describe results it did not make.
void requireSameControl(const ControlFile& here, const ControlFile& ran, const std::string& controlPath,
                        const std::string& logPath) {
  // One setting as text on both sides, so that numbers and strings go through the same comparison
  // and the same message; line is its line in the control file.
  struct Field {
    long long line;
    const char* name;
    std::string here, ran;
  };
  // Cutoffs are compared at three decimals, so two floats that print alike count as the same
  // setting.
  const auto text = [](float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    return std::string(buf);
  };
  const Field fields[] = {
      {1, "the vote file", here.voteFile, ran.voteFile},
      {2, "the title", here.title, ran.title},
      {3, "nDims (columns 1-5)", std::to_string(here.nDims), std::to_string(ran.nDims)},
      {3, "nRollCalls (columns 6-10)", std::to_string(here.nRollCalls), std::to_string(ran.nRollCalls)},
      {3, "nIterations (columns 11-15)", std::to_string(here.nIterations), std::to_string(ran.nIterations)},
      {3, "nameLength (columns 16-20)", std::to_string(here.nameLength), std::to_string(ran.nameLength)},
      {3, "the first polarity legislator (columns 21-25)", std::to_string(here.polarity1),
       std::to_string(ran.polarity1)},
      {3, "the second polarity legislator (columns 26-30)", std::to_string(here.polarity2),
       std::to_string(ran.polarity2)},
      {3, "minVotes (columns 31-35)", std::to_string(here.minVotes), std::to_string(ran.minVotes)},
      {3, "the lopsided cutoff (columns 36-41)", text(here.cutoff), text(ran.cutoff)},
      {3, "the sharpening passes (columns 42-46)", std::to_string(here.sharpenPasses),
       std::to_string(ran.sharpenPasses)},
      {4, "the vote-record format", here.voteFormat, ran.voteFormat},
      {5, "the legislator-record format", here.legislatorFormat, ran.legislatorFormat},
  };
  for (const Field& f : fields)
    if (f.here != f.ran)
      throw InputError(controlPath + ":" + std::to_string(f.line) + ": " + f.name + " is '" + f.here +
                       "', but the run in this folder was made with '" + f.ran + "' (" + logPath + ":" +
                       std::to_string(f.line + 2) +
                       "): the control file changed after the run; run velk again, or restore the control file");
}

// The records of the vote file: per record its name field and how many of
// its votes on the kept roll calls are yeas or nays (the run's vote count of
// a legislator).
struct VoteFileRows {
  // In file order, trailing blanks removed, so they compare directly with the names of the result
  // records.
  std::vector<std::string> names;
  // Per record, how many codes on kept roll calls lie in 1 to 6.
  std::vector<int> votes;
  // When asked for: per record the digits of the kept roll calls, in
  // position order, one record after the other.
  std::vector<std::int8_t> keptDigits;
};

// Needs run.control and run.rollCalls filled in beforehand: the first gives the record's layout,
// the second which columns count. The file is read by one of two paths, as cast votes or as plain
// vote records, and both return the same rows.
VoteFileRows readVoteRows(const RunFolder& run, const std::string& votePath, const std::string& controlPath,
                          bool keepDigits = false) {
  const ControlFile& c = run.control;
  const records::Format f = parseFormat(c.voteFormat, controlPath + ":4");
  // (What is not a regular file is InputLines' to refuse, without waiting on it.)
  std::error_code notRegular;
  std::ifstream cast;
  if (std::filesystem::is_regular_file(votePath, notRegular) && (cast.open(votePath, std::ios::binary), cast) &&
      votes::holdsCastVotes(cast, f, c.nameLength, c.nRollCalls)) {
    // A vote file of cast votes (velk-import long --cast-votes), read as velk reads it.
    cast.clear();
    // The test above has already read from the stream. clear() comes first because seekg does
    // nothing while a failure flag is set.
    cast.seekg(0);
    votes::RawVotes raw;
    try {
      raw = votes::readVoteFile(cast, votePath, f, c.nameLength, c.nRollCalls);
    } catch (const votes::VoteFileError& e) {
      throw InputError(e.what());
    }
    // Marks the kept columns by position. The index stays in range because readFolder has checked
    // that the roll calls read equal nRollCalls, and the result reader holds positions within that
    // count.
    std::vector<char> keptColumn(static_cast<std::size_t>(c.nRollCalls), 0);
    for (const RollCallResult& r : run.rollCalls) keptColumn[static_cast<std::size_t>(r.position - 1)] = 1;
    VoteFileRows rows;
    for (int i = 0; i < raw.nRecords; ++i) {
      rows.names.push_back(rtrim(std::string(raw.name(i), static_cast<std::size_t>(raw.nameLength))));
      int yeaNay = 0;
      for (int j = 0; j < raw.nRollCalls; ++j) {
        if (!keptColumn[static_cast<std::size_t>(j)]) continue;
        const std::int8_t v = raw.code(i, j);
        if (v >= 1 && v <= 6) ++yeaNay;
        // Only kept columns are stored, so record i takes up run.rollCalls.size() entries starting
        // at i times that number; readKeptVotes relies on this.
        if (keepDigits) rows.keptDigits.push_back(v);
      }
      rows.votes.push_back(yeaNay);
    }
    return rows;
  }
  // A line far longer than a record holds no record (a file of NUL bytes).
  const std::size_t longest =
      (std::size_t{1} << 20) + 64 * (static_cast<std::size_t>(c.nameLength) + static_cast<std::size_t>(c.nRollCalls));
  // For names of 25 characters and 500 roll calls the limit comes to 1048576 + 64 * 525 = 1082176.
  InputLines in(votePath, longest, "the vote file the run read (line 1 of " + controlPath + ")");
  std::vector<char> kept(static_cast<std::size_t>(c.nRollCalls), 0);
  for (const RollCallResult& r : run.rollCalls) kept[static_cast<std::size_t>(r.position - 1)] = 1;
  // The items asked of each record: nameLength text items, then one integer per roll call. The
  // item index passed to the sink counts through both.
  std::vector<records::InputItem> want(static_cast<std::size_t>(c.nameLength),
                                       records::InputItem{records::InputItem::Kind::Text, 1});
  want.insert(want.end(), static_cast<std::size_t>(c.nRollCalls),
              records::InputItem{records::InputItem::Kind::Integer});
  // Collects one record. A fresh Row is made for each, so name and votes start empty, while the
  // digits vector is shared and grows across records.
  class Row : public records::InputSink {
   public:
    Row(const std::vector<char>& k, int nameLength, std::vector<std::int8_t>* digits)
        : kept_(k), nameLength_(nameLength), digits_(digits) {}
    std::string name;
    int votes = 0;
    void integer(int index, long long v) override {
      // Integer items come after the name items: with a name length of 25, item 25 is the first
      // roll call and item 26 the second.
      if (!kept_[static_cast<std::size_t>(index - nameLength_)]) return;
      if (v >= 1 && v <= 6) ++votes;
      // A value that is no single digit is stored as 0 and not skipped; a missing entry would
      // shift the digits of all later roll calls and records.
      if (digits_) digits_->push_back(static_cast<std::int8_t>(v >= 0 && v <= 9 ? v : 0));
    }
    // No real items are asked for, so there is nothing to keep.
    void real(int, double) override {}
    // The name arrives in pieces, in order, and is joined here.
    void text(int, std::string_view v) override { name.append(v); }

   private:
    const std::vector<char>& kept_;
    int nameLength_;
    std::vector<std::int8_t>* digits_;
  };
  // The lines as velk reads them: a byte-order mark dropped, blank lines at
  // the end no records.
  class Stream : public records::RecordSource {
   public:
    explicit Stream(InputLines& s) : lines_([&s](std::string& text) { return s.next(text); }) {}
    // Counts the lines handed out, so that an error inside a record can be traced to its line in
    // the file.
    long long line = 0;
    bool next(std::string& text) override {
      if (!lines_.next(text)) return false;
      ++line;
      return true;
    }

   private:
    records::DataLines lines_;
  };
  Stream source(in);
  VoteFileRows rows;
  while (true) {
    Row row(kept, c.nameLength, keepDigits ? &rows.keptDigits : nullptr);
    // The format may spread a record over several lines. This is the number of its first line, to
    // which the error's own record offset is added.
    const long long first = source.line + 1;
    try {
      // A false return is the end of the file; the Row made for this turn is then dropped without
      // being added.
      if (!f.read(source, want, row, false)) break;
    } catch (const records::RecordError& e) {
      throw InputError(votePath + ":" + std::to_string(first + e.record()) +
                       (e.column() > 0 ? ", column " + std::to_string(e.column()) : std::string()) + ": " + e.what());
    }
    rows.names.push_back(rtrim(row.name));
    rows.votes.push_back(row.votes);
  }
  return rows;
}

// Which rows of the vote file the run kept: the result records are the kept
// records in file order, each with the name and the vote count of its row,
// so the records are found in order (the first row that fits each).
void matchInputRows(RunFolder& run, const VoteFileRows& rows, const std::string& votePath,
                    const std::string& resultPath, const std::string& detailPath) {
  // The count must agree before any matching is tried: with records added or removed, rows could
  // be paired with the wrong results.
  if (static_cast<int>(rows.names.size()) != run.legislatorsRead)
    throw InputError(votePath + ": holds " + std::to_string(rows.names.size()) + " records, but the run read " +
                     std::to_string(run.legislatorsRead) + " (" + detailPath +
                     ":2): the vote file changed after the run; run velk again");
  run.inputNames = rows.names;
  run.keptRowOfInput.assign(rows.names.size(), 0);
  // r only moves forward. Given rows A (10 votes), B (3), B (12) and kept results A (10), B (12),
  // the second B is passed to, because the first has the wrong count: keptRowOfInput becomes {1,
  // 0, 2} and inputRowOfKept {1, 3}.
  std::size_t r = 0;
  for (const LegislatorResult& l : run.legislators) {
    const auto fits = [&](std::size_t k) {
      // Vote counts tell apart legislators with equal names; a run without a fit is matched by
      // name alone.
      return rows.names[k] == l.name && (!run.fit.fitted || rows.votes[k] == l.votes);
    };
    while (r < rows.names.size() && !fits(r)) ++r;
    if (r == rows.names.size())
      throw InputError(resultPath + ":" + std::to_string(l.line) + ": legislator " + std::to_string(l.row) + " ('" +
                       l.name + "', " + std::to_string(l.votes) + " votes) is no record of " + votePath +
                       " in its place: the vote file changed after the run; run velk again");
    // The two maps are inverses of each other and both hold 1-based rows; 0 in keptRowOfInput
    // means that screening dropped the row.
    run.keptRowOfInput[r] = l.row;
    run.inputRowOfKept.push_back(static_cast<int>(r) + 1);
    // Uses the row up, so that the next legislator cannot be matched to it as well.
    ++r;
  }
}

// Whether a members.csv name is the legislator whose name field is `field`:
// equal, cut short, or cut as velk-import cuts names (inside the name, with
// party and state kept whole).
bool sameLegislator(const Member& m, const std::string& field, int width) {
  // A column the table does not have reads as an empty cell, so party and state are optional.
  const auto cell = [&](const char* column) {
    const auto it = m.cells.find(column);
    return it == m.cells.end() ? std::string() : std::string(trim(it->second));
  };
  const std::string full = cell("name");
  // The vote file may hold just the beginning of a longer name. An empty field is excluded from
  // that test, since it is a prefix of every name.
  if (full == field || (!field.empty() && full.compare(0, field.size(), field) == 0)) return true;
  std::string base = full, party = cell("party"), state = cell("state");
  // The name cell may already carry its party and state, as in "SESSIONS (R AL)"; the part before
  // the last " (" is then the base name.
  const std::size_t open = full.rfind(" (");
  if (open != std::string::npos) base = full.substr(0, open);
  // Checks the split by building the name again. "SMITH (JR)" with party R would come out as
  // "SMITH (R)", so the parentheses belong to the name, and the whole of it is treated as the base
  // without party or state.
  if (readableName(base, party, state) != full) base = full, party.clear(), state.clear();
  // Cuts the name with the same function that the import uses, then strips the padding, because
  // the names read from the vote file are stripped as well.
  return rtrim(nameField(base, party, state, width)) == field;
}

// Whether there is anything at path (a dangling link counts: it is refused
// when opened, not taken for a missing file).
bool present(const std::string& path) {
  // symlink_status looks at the link itself and not at its target. Other failures, such as denied
  // access, give a type that is not not_found, so they too surface when the file is opened.
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// Fills run.members, one slot per row of the vote file, so run.inputNames must be set already.
// mustExist is for a path the caller named: a missing file is then an error, where a missing
// default file just leaves the run without members. Unlike labels, a table that does not fit is
// refused.
void readMembers(RunFolder& run, const std::string& path, bool mustExist, const std::string& votePath) {
  if (!mustExist && !present(path)) return;
  const std::unique_ptr<records::InputFile> in =
      openInput(path, "the members of the run's vote file (velk-import writes members.csv)");
  CsvReader csv(*in, path, ',');
  std::vector<std::string> header, cells;
  if (!csv.next(header)) throw InputError(path + ":1: expected a header row");
  int rowColumn = -1;
  for (std::size_t k = 0; k < header.size(); ++k)
    if (header[k] == "row") rowColumn = static_cast<int>(k);
  if (rowColumn < 0) throw InputError(csv.where() + ": expected a column named row (the row of the vote file)");
  // A row the table does not mention stays nullopt.
  run.members.assign(run.inputNames.size(), std::nullopt);
  while (csv.next(cells)) {
    // Equal lengths are what allows the header's index to be used on the cells below.
    if (cells.size() != header.size())
      throw InputError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                       std::to_string(header.size()));
    // The row number counts the vote file's records from 1, before screening, so dropped
    // legislators may have members records too.
    const auto row = parseInteger(cells[static_cast<std::size_t>(rowColumn)]);
    if (!row || *row < 1 || *row > static_cast<long long>(run.inputNames.size()))
      throw InputError(csv.where() + ": row '" + cells[static_cast<std::size_t>(rowColumn)] + "' is not a row of " +
                       votePath + " (1 to " + std::to_string(run.inputNames.size()) + ")");
    auto& slot = run.members[static_cast<std::size_t>(*row - 1)];
    // The line stored with the first record lets the message point to both places.
    if (slot)
      throw InputError(csv.where() + ": row " + std::to_string(*row) + " again (first on line " +
                       std::to_string(slot->line) + ")");
    Member m;
    m.inputRow = static_cast<int>(*row);
    m.line = csv.line();
    for (std::size_t k = 0; k < header.size(); ++k) m.cells[header[k]] = cells[k];
    const std::string& field = run.inputNames[static_cast<std::size_t>(*row - 1)];
    // A table from another import can have valid row numbers and still describe other people;
    // comparing names catches that before any cell is attached to a result.
    if (!sameLegislator(m, field, run.control.nameLength))
      throw InputError(csv.where() + ": row " + std::to_string(*row) + " is '" + m.cells["name"] + "', but row " +
                       std::to_string(*row) + " of " + votePath + " is '" + field + "': " + path +
                       " is not of this vote file (import again, or name the right one with --members)");
    slot = std::move(m);
  }
  // Keeps the columns in the order of the file, for callers that list a member's cells column by
  // column.
  run.memberColumns = header;
}

// Labels only name things, so a header or row that does not fit leaves a warning and no labels,
// where readMembers would throw. Errors of the CSV reader itself, such as a quote that is never
// closed, still stop the read.
void readLabels(RunFolder& run, const std::string& path) {
  if (!present(path)) return;
  const std::unique_ptr<records::InputFile> in =
      openInput(path, "the labels of the roll calls (velk-import writes rollcall_labels.csv)");
  CsvReader csv(*in, path, ',');
  std::vector<std::string> header, cells;
  if (!csv.next(header) || header.empty() || header[0] != "position") {
    run.warnings.push_back(path + ":1: expected a header starting with position; labels left out");
    return;
  }
  // The position column is left out here and from the cells stored below, so that cell k of a roll
  // call belongs to labelColumns[k].
  run.labelColumns.assign(header.begin() + 1, header.end());
  while (csv.next(cells)) {
    const auto pos = parseInteger(cells.empty() ? "" : cells[0]);
    if (!pos || *pos < 1 || *pos > run.rollCallsRead || cells.size() != header.size()) {
      run.warnings.push_back(csv.where() + ": not a roll-call label row of this run; labels left out");
      // Rows already taken are dropped as well, so that a run has either the whole table or no
      // labels at all.
      run.labelColumns.clear();
      run.rollCallLabels.clear();
      return;
    }
    // Keyed by the 1-based position; a later row for the same position replaces the earlier one.
    run.rollCallLabels[static_cast<int>(*pos)] = std::vector<std::string>(cells.begin() + 1, cells.end());
  }
}

}  // namespace

// Serves both the control file and its echo in the run log. firstLine is the line of path on which
// lines[0] stands, 1 for the former and 3 for the latter, and matters only for messages.
ControlFile readControlLines(const std::vector<std::string>& lines, const std::string& path, int firstLine) {
  // The one reader of the control file, the one velk runs with: the same
  // defaults, the same 64 columns, the same checks.
  std::string text;
  // The control-file reader takes a stream, so the records are joined again with the line feeds
  // that splitRecords removed.
  for (const std::string& line : lines) text += line + '\n';
  std::istringstream in(text);
  records::ControlSettings r;
  try {
    r = records::readControlFile(in, path);
  } catch (const records::ControlFileError& e) {
    std::string message = e.what();
    // The echo in the run log starts further down: name the log's own line.
    const std::string prefix = path + ": line " + std::to_string(e.line());
    if (firstLine != 1 && e.line() > 0 && message.rfind(prefix, 0) == 0)
      message.replace(0, prefix.size(),
                      path + ": line " + std::to_string(e.line() + firstLine - 1) + " (the echo of control-file line " +
                          std::to_string(e.line()) + ")");
    throw InputError(message);
  }
  ControlFile c;
  c.voteFile = r.dataFileName;
  // Trailing blanks are dropped from the title here and from both formats below, so that padding
  // alone does not make requireSameControl see a changed setting.
  c.title = rtrim(r.runTitle);
  c.nDims = r.nDims;
  c.nRollCalls = r.nRollCalls;
  c.nIterations = r.nIterations;
  c.nameLength = r.nameLength;
  c.polarity1 = r.polarityLegislator1;
  c.polarity2 = r.polarityLegislator2;
  c.minVotes = r.minVotes;
  c.cutoff = r.lopsidedCutoff;
  c.sharpenPasses = r.nSharpenPasses;
  c.voteFormat = rtrim(r.voteFormatText);
  c.legislatorFormat = rtrim(r.legislatorFormatText);
  return c;
}

ControlFile readControlFile(const std::string& path) {
  return readControlLines(records::splitRecords(readFile(path, "the control file of a run", std::uintmax_t{64} << 20)),
                          path, 1);
}

// True once a single row has a record; a members table with nothing but a header counts as none.
bool RunFolder::hasMembers() const {
  return std::any_of(members.begin(), members.end(), [](const auto& m) { return m.has_value(); });
}

// i is a 0-based kept row. It is led through inputRowOfKept to the vote file's row, since members
// are stored by the latter.
std::string RunFolder::memberValue(std::size_t i, const std::string& column) const {
  if (i >= inputRowOfKept.size()) return "";
  return inputMemberValue(static_cast<std::size_t>(inputRowOfKept[i] - 1), column);
}

// Row out of range, row without a record and missing column all give the same empty text, which a
// caller cannot tell from an empty cell.
std::string RunFolder::inputMemberValue(std::size_t r, const std::string& column) const {
  if (r >= members.size() || !members[r]) return "";
  const auto it = members[r]->cells.find(column);
  return it == members[r]->cells.end() ? "" : it->second;
}

// The match is exact, including case. rollCallLabel uses it to keep long descriptive text out of a
// label pieced together from the columns.
bool isRollCallDescription(const std::string& column) {
  static const char* const kDescriptions[] = {"date",      "description",   "question",    "result",
                                              "motion",    "title",         "bill",        "bill_number",
                                              "vote_desc", "vote_question", "vote_result", "dtl_desc"};
  return std::any_of(std::begin(kDescriptions), std::end(kDescriptions), [&](const char* d) { return column == d; });
}

// Tries its sources in order: a label column, the congress and roll number, then the remaining
// columns that do not describe the roll call, joined by colons. The position itself is the last
// resort, so the result is not empty for a roll call without a label row.
std::string RunFolder::rollCallLabel(int position) const {
  const auto it = rollCallLabels.find(position);
  if (it == rollCallLabels.end()) return std::to_string(position);
  const std::vector<std::string>& cells = it->second;
  // SIZE_MAX stands for a column that is absent or lies past this row's cells, so any other result
  // can be used as an index without a further check.
  const auto columnOf = [&](const char* name) {
    const auto at = std::find(labelColumns.begin(), labelColumns.end(), name);
    return at == labelColumns.end() || static_cast<std::size_t>(at - labelColumns.begin()) >= cells.size()
               ? std::size_t{SIZE_MAX}
               : static_cast<std::size_t>(at - labelColumns.begin());
  };
  // A column named label is the label; the others describe the roll call.
  if (const std::size_t k = columnOf("label"); k != SIZE_MAX) {
    const std::string_view label = trim(cells[k]);
    // An empty label cell falls back to the position at once and does not go on to the other
    // columns.
    return label.empty() ? std::to_string(position) : std::string(label);
  }
  // The long layout: the roll number within its congress, and the congress
  // with it when the run spans more than one.
  const std::size_t congress = columnOf("congress"), number = columnOf("rollnumber");
  if (congress != SIZE_MAX && number != SIZE_MAX) {
    // Looks at every labelled roll call, rejected ones included, so that all labels of a run take
    // the same form: roll number 12 of congress 117 is "12" when that is the only congress, and
    // "117:12" otherwise.
    bool oneCongress = true;
    for (const auto& [p, other] : rollCallLabels)
      oneCongress = oneCongress && other.size() > congress && other[congress] == cells[congress];
    return oneCongress ? cells[number] : cells[congress] + ":" + cells[number];
  }
  // Else the columns that name it, without those that describe it.
  std::string label;
  // Blank cells are skipped and leave no stray colon: cells "S", "" and "41" in naming columns
  // give "S:41".
  for (std::size_t k = 0; k < cells.size() && k < labelColumns.size(); ++k)
    if (!isRollCallDescription(labelColumns[k]) && !trim(cells[k]).empty())
      label += (label.empty() ? "" : ":") + std::string(trim(cells[k]));
  return label.empty() ? std::to_string(position) : label;
}

namespace {

// The order of steps matters. The log supplies the settings, the detailed log the counts that the
// result file is read with, and the result file the kept roll calls needed to count votes in the
// vote file. Matching the rows then gives the names against which members are checked. Each file
// is tested against the ones before it, so that pieces of different runs are not put together.
RunFolder readFolder(const std::string& dir, const std::string& membersPath) {
  RunFolder run;
  run.dir = dir;
  const fs::path d(dir);
  if (!fs::is_directory(d)) throw InputError(dir + ": not a folder");
  // The run's files as velk puts them in place (a run killed while it did
  // that is complete in its running files).
  const std::string controlPath = (d / kControlName).string(),
                    logPath = records::committedRunFile(d, kLogName).string(),
                    detailPath = records::committedRunFile(d, kDetailName).string(),
                    resultPath = records::committedRunFile(d, kResultName).string();
  // Used only for the comparison below; from there on the settings are those echoed in the log.
  const ControlFile here = readControlFile(controlPath);

  // The run's own settings: the control file as its log echoes it.
  const records::RunLogRecords log = records::readRunLog(
      fileRecords(logPath, "the run log of a finished run (run velk in the folder first)"), logPath);
  // The echo starts at record 3, after the header and the seed.
  run.control = readControlLines(log.controlEcho, logPath, 3);
  requireSameControl(here, run.control, controlPath, logPath);
  run.runDate = std::string(trim(log.header));
  // A run whose clock gave the seed 0 (at hh:00:00.00) logs 0 but took its
  // generator's state from the hour: that state is the seed that makes the
  // run again (VELK_SEED, velk-boot --seed, seed= in R and Python).
  run.seed = log.seed;
  if (log.seed == 0 && log.started)
    run.seed = core::clockSeed({log.startTime[0], log.startTime[1], log.startTime[2], log.startTime[3]}).state;
  run.arithmetic = log.arithmetic;
  run.startedFrom = log.startedFrom;

  const records::DetailLogRecords detail =
      records::readDetailLog(fileRecords(detailPath, "the detailed log of a finished run"), detailPath);
  // The header is the run's date and time. Requiring the same text here and in the result file
  // ties the three outputs to one run.
  if (detail.header != log.header)
    throw InputError(detailPath + ":1: the detailed log is of another run (its header '" +
                     std::string(trim(detail.header)) + "' is not the run log's '" + run.runDate + "')");
  const records::ScreeningRecords& s = detail.screening;
  // The report carries the cutoff as printed, so it may differ by half a unit of the third
  // decimal: 0.0250 against 0.0254 passes, against 0.0300 does not. The equality of the roll-call
  // counts is also what keeps positions within the control file's columns later on.
  if (s.rollCallsRead != run.control.nRollCalls || s.minVotes != run.control.minVotes ||
      std::abs(s.cutoff - static_cast<double>(run.control.cutoff)) > 0.0005)
    throw InputError(detailPath + ":2: the screening report (" + std::to_string(s.rollCallsRead) +
                     " roll calls, minimum " + std::to_string(s.minVotes) +
                     " votes) is not of the run's control file: the logs are of different runs");
  run.legislatorsRead = s.legislatorsRead;
  run.legislatorsKept = s.legislatorsKept;
  run.rollCallsRead = s.rollCallsRead;
  run.rollCallsKept = s.rollCallsKept;
  run.eigenvalues = detail.eigenvalues;

  const records::Format legislatorFormat = parseFormat(run.control.legislatorFormat, controlPath + ":5");
  const records::ResultRecords results = records::readResultFile(
      fileRecords(resultPath, "the result file of a finished run"), resultPath, legislatorFormat,
      {run.control.nDims, run.control.nameLength, s.legislatorsKept, s.rollCallsKept, s.rollCallsRead});
  if (results.header != log.header)
    throw InputError(resultPath + ":1: the result file is of another run (its header '" +
                     std::string(trim(results.header)) + "' is not the run log's '" + run.runDate + "')");
  run.legislators = results.legislators;
  run.rollCalls = results.rollCalls;
  // Positions count from 1 and 0 marks a roll call that screening rejected.
  run.keptRowOfPosition.assign(static_cast<std::size_t>(run.rollCallsRead), 0);
  for (const RollCallResult& r : run.rollCalls) run.keptRowOfPosition[static_cast<std::size_t>(r.position - 1)] = r.row;

  // Comes after the result file has been read, so a result file that breaks off is reported first,
  // with its own line.
  if (!log.closed) throw InputError(logPath + ": has no closing records: the run did not finish (or is still running)");
  run.fit.known = log.fit.known;
  run.fit.errors = log.fit.errors;
  run.fit.votes = log.fit.votes;
  run.fit.errorShare = log.fit.errorShare;
  run.fit.correctShare = log.fit.correctShare;
  run.fit.apre = log.fit.apre;
  run.fit.meanVolume = log.meanDistance;
  run.fit.iterations = run.oneDimensional() ? 0 : log.phaseIterations;
  // A run in more dimensions without an outer iteration writes the starting
  // configuration with planes never fitted: its zero errors are no fit.
  run.fit.fitted = run.oneDimensional() || log.phaseIterations > 0;

  // A relative name is taken from the run's folder and not from the working directory of the
  // program reading it.
  fs::path votePath = run.control.voteFile;
  if (votePath.is_relative()) votePath = d / votePath;
  // Must follow the fit, because rows are matched on vote counts only when run.fit.fitted is set,
  // and must precede readMembers, which needs run.inputNames.
  matchInputRows(run, readVoteRows(run, votePath.string(), controlPath), votePath.string(), resultPath, detailPath);
  if (membersPath.empty())
    readMembers(run, (d / kMembersName).string(), false, votePath.string());
  else
    readMembers(run, membersPath, true, votePath.string());
  readLabels(run, (d / kLabelsName).string());
  // Done last, since readKeptVotes reads the vote file again and needs inputNames and
  // inputRowOfKept. In more dimensions, or with no roll call kept, cut1DRanks stays empty.
  if (run.oneDimensional() && run.fit.fitted && !run.rollCalls.empty())
    run.cut1DRanks = cuts::rankCuts(rankLine(run, readKeptVotes(run))).rank;
  return run;
}

}  // namespace

// Callers get one error type for a folder that does not read: RunRecordError becomes InputError
// with its text unchanged. Other exceptions pass through.
RunFolder readRunFolder(const std::string& dir, const std::string& membersPath) {
  try {
    return readFolder(dir, membersPath);
  } catch (const records::RunRecordError& e) {
    throw InputError(e.what());
  }
}

// Returns the digits of kept legislators on kept roll calls, one roll call after the other:
// legislator i on roll call j is at j * n + i, with n the number of kept legislators.
std::vector<std::int8_t> readKeptVotes(const RunFolder& run) {
  const fs::path d(run.dir);
  fs::path votePath = run.control.voteFile;
  if (votePath.is_relative()) votePath = d / votePath;
  const VoteFileRows rows = readVoteRows(run, votePath.string(), (d / kControlName).string(), true);
  // The file must still be the one the folder was read with.
  if (rows.names != run.inputNames)
    throw InputError(votePath.string() + ": changed while it was being read; run the command again");
  const std::size_t n = run.legislators.size(), m = run.rollCalls.size();
  std::vector<std::int8_t> codes(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    // The digits hold all records of the file, dropped ones too, so the start comes from the input
    // row: with 3 kept roll calls, a legislator from input row 3 starts at (3 - 1) * 3 = 6.
    const std::int8_t* record = rows.keptDigits.data() + static_cast<std::size_t>(run.inputRowOfKept[i] - 1) * m;
    // Turns records by legislator into columns by roll call: with n = 2, the second legislator's
    // digit on the second roll call goes to 1 * 2 + 1 = 3.
    for (std::size_t j = 0; j < m; ++j) codes[j * n + i] = record[j];
  }
  return codes;
}

// Meant for a run in one dimension, where measure is a rank; in more dimensions the same field is
// a distance. digits must be in the layout that readKeptVotes returns, as the codes keep it entry
// for entry.
cuts::RankLine rankLine(const RunFolder& run, const std::vector<std::int8_t>& digits) {
  cuts::RankLine line;
  line.legislators = static_cast<int>(run.legislators.size());
  line.rollCalls = static_cast<int>(run.rollCalls.size());
  for (const LegislatorResult& l : run.legislators) {
    line.ranks.push_back(l.measure);
    line.legislatorErrors.push_back(l.errors);
  }
  for (const RollCallResult& r : run.rollCalls) {
    line.lowCodes.push_back(r.lowCode);
    line.highCodes.push_back(r.highCode);
    line.rollCallErrors.push_back(r.errors);
  }
  line.codes.resize(digits.size());
  for (std::size_t at = 0; at < digits.size(); ++at) line.codes[at] = votes::screenedCode(digits[at]);
  return line;
}

}  // namespace velk::runs
