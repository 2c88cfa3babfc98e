/*
 * Rebuilds a finished run in memory from the text files in its folder. The control file comes
 * first, because its dimensions, name length and formats decide how the result records are laid
 * out. The detail log then supplies the counts of kept legislators and roll calls, and those
 * counts tell the result reader how many records to take. Fixed-column text passes through a
 * Format into a Collect, whose vectors are copied into the result structs. Member rows are joined
 * last, by replaying the screening of the vote file. Faults in the control, detail and result
 * files throw ToolError, while several faults in the optional tables end as warnings.
 */
#include "tools/run_folder.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "records/format.hpp"
#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

namespace fs = std::filesystem;

// Splits at newlines and drops one trailing carriage return per line, so files with either line
// ending give the same columns. A final newline adds no empty line: "a\nb\n" gives two lines,
// while an empty line in the middle is kept and line numbers stay right.
std::vector<std::string> fileLines(const std::string& path) {
  const std::string text = readFile(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Strips blanks and tabs from the right end only. Leading blanks stay, which matters for titles
// and names read from fixed columns.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Collects the items of one read in order.
class Collect : public records::InputSink {
 public:
  // Values are sorted by kind and the item index is dropped, so a subscript counts items of that
  // kind alone. In a layout of five integers, a real, two integers and a real, the sixth integer
  // is ints[5] although a real comes before it.
  std::vector<long long> ints;
  std::vector<double> reals;
  std::string chars;
  void integer(int, long long v) override { ints.push_back(v); }
  void real(int, double v) override { reals.push_back(v); }
  void text(int, std::string_view v) override { chars.append(v); }
};

// The records of a file from a given line on. A result field that printed as
// NaN (a share of 0/0) is handed on as a huge value that no record can carry,
// and turned back into a NaN after the read.
constexpr double kNanMark = 9e99;

class Lines : public records::RecordSource {
 public:
  // Keeps a reference to the caller's vector, so the lines must outlive this object. The starting
  // index counts from 0.
  Lines(const std::vector<std::string>& lines, std::size_t at) : lines_(lines), at_(at) {}
  bool next(std::string& line) override {
    if (at_ >= lines_.size()) return false;
    line = lines_[at_++];
    // The blank and the three letters are replaced by four characters, so the columns after them
    // do not shift. The search resumes at p + 4 because the next field's blank can directly follow
    // this one, putting its NaN exactly there.
    for (std::size_t p = line.find("NaN"); p != std::string::npos; p = line.find("NaN", p + 4))
      if (p > 0 && line[p - 1] == ' ') line.replace(p - 1, 4, "9E99");
    return true;
  }
  // The index of the first line not yet taken. A format that spans several lines moves it by more
  // than one, so callers take their new position from here and do not add one themselves.
  std::size_t at() const { return at_; }

 private:
  const std::vector<std::string>& lines_;
  std::size_t at_;
};

double unmark(double v) { return v >= kNanMark * 0.5 ? std::numeric_limits<double>::quiet_NaN() : v; }

// Builds the item list in the fixed order integers, text, integers, reals. Each text cell is one
// character wide, so a name of 12 characters is 12 items, which Collect joins back into one
// string. Layouts that mix kinds differently are made by joining two lists.
std::vector<records::InputItem> items(int leadingInts, int textCells, int trailingInts, int reals) {
  std::vector<records::InputItem> v;
  for (int i = 0; i < leadingInts; ++i) v.push_back({records::InputItem::Kind::Integer});
  for (int i = 0; i < textCells; ++i) v.push_back({records::InputItem::Kind::Text, 1});
  for (int i = 0; i < trailingInts; ++i) v.push_back({records::InputItem::Kind::Integer});
  for (int i = 0; i < reals; ++i) v.push_back({records::InputItem::Kind::Real});
  return v;
}

// Turns a format fault into a ToolError that points at the place the format was written; where
// should name the file and line, since the column is added here.
records::Format parseFormat(const std::string& text, const std::string& where) {
  try {
    return records::Format::parse(text);
  } catch (const records::FormatError& e) {
    throw ToolError(where + ", column " + std::to_string(e.position()) + ": invalid format: " + e.what());
  }
}

// Reads one record of a fixed layout from text (an empty optional when it
// does not convert).
std::optional<Collect> readLayout(const records::Format& f, std::string_view text, int nInts, int nReals) {
  // A fresh Collect is filled on each call, so values taken before a failed conversion are
  // discarded with it and do not reach the caller.
  Collect c;
  records::SingleRecord one{std::string(text)};
  const auto want = items(nInts, 0, 0, nReals);
  try {
    if (!f.read(one, want, c, true)) return std::nullopt;
  } catch (const records::RecordError&) {
    return std::nullopt;
  }
  return c;
}

// substr shortens the count to what is there, so a line shorter than the prefix compares unequal
// and does not throw.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The integer that follows label in line ("NUMBER ACCEPTED=     520").
std::optional<long long> after(const std::string& line, const std::string& label) {
  // Takes the first occurrence of the label, skips the blanks after it and reads up to the next
  // blank. For "ACCEPTED=     520" the token is "520". The line may go on after the number, so
  // several labels can be read from one line.
  const std::size_t p = line.find(label);
  if (p == std::string::npos) return std::nullopt;
  std::size_t q = p + label.size();
  while (q < line.size() && line[q] == ' ') ++q;
  std::size_t e = q;
  while (e < line.size() && line[e] != ' ') ++e;
  return parseInteger(std::string_view(line).substr(q, e - q));
}

void readDetailLog(RunFolder& run, const std::string& path) {
  const std::vector<std::string> lines = fileLines(path);
  // These flags make the first report line of each kind count; later lines with the same start are
  // ignored.
  bool rollCallsSeen = false, legislatorsSeen = false;
  static const records::Format eigenRow = records::Format::parse("(I4,6F10.4)");
  std::size_t tableStart = 0;  // the line after the last solver-status line
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string where = path + ":" + std::to_string(n + 1);
    if (startsWith(line, " ROLL-CALLS READ=") && !rollCallsSeen) {
      const auto read = after(line, "READ="), kept = after(line, "ACCEPTED=");
      if (!read || !kept) throw ToolError(where + ": the roll-call counts do not read as numbers");
      run.rollCallsRead = static_cast<int>(*read);
      run.rollCallsKept = static_cast<int>(*kept);
      rollCallsSeen = true;
    } else if (startsWith(line, " LEGISLATORS READ=") && !legislatorsSeen) {
      const auto read = after(line, "READ="), kept = after(line, "ACCEPTED=");
      if (!read || !kept) throw ToolError(where + ": the legislator counts do not read as numbers");
      run.legislatorsRead = static_cast<int>(*read);
      run.legislatorsKept = static_cast<int>(*kept);
      legislatorsSeen = true;
    } else if (startsWith(line, " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=")) {
      // Overwritten at each match, so the last status line wins. The stored value is at least 1,
      // which leaves 0 free to mean that no such line was seen.
      tableStart = n + 1;
    }
  }
  // The eigenvalue table follows the second solver-status line; its rows are
  // numbered 1, 2, ... and it ends at the first line that is not one.
  for (std::size_t n = tableStart; tableStart > 0 && n < lines.size() && run.eigenvalues.size() < 20; ++n) {
    const auto c = readLayout(eigenRow, lines[n], 1, 6);
    // The expected number is one more than the rows stored so far: with 4 rows held, the next line
    // must convert and begin with 5. Anything else ends the table without an error.
    if (!c || c->ints[0] != static_cast<long long>(run.eigenvalues.size()) + 1) break;
    run.eigenvalues.push_back({static_cast<int>(c->ints[0]), c->reals[0], c->reals[1], c->reals[2], c->reals[3],
                               c->reals[4], c->reals[5]});
  }
  // With fewer legislators than table rows, the rows past the last
  // eigenvalue show no eigenvalue.
  if (run.eigenvalues.size() > static_cast<std::size_t>(std::max(0, run.legislatorsKept)))
    run.eigenvalues.resize(static_cast<std::size_t>(std::max(0, run.legislatorsKept)));
  // Checked after the whole log has been scanned. Without both counts readResults could not tell
  // where one block of records ends and the next begins, so this is fatal.
  if (!rollCallsSeen || !legislatorsSeen)
    throw ToolError(path + ": has no screening report (the run stopped before its data were screened)");
}

void readRunLog(RunFolder& run, const std::string& path) {
  // A missing run log is accepted: run.fit then keeps its initial values, and fit.known is not set
  // here.
  if (!fs::exists(path)) return;
  static const records::Format fitLine = records::Format::parse("(I3,2I8,3F9.5)");
  static const records::Format volumeLine = records::Format::parse("(2F9.4)");
  for (const std::string& line : fileLines(path)) {
    const bool machine = startsWith(line, " MACHINE PREC. ");
    const bool permutations = startsWith(line, " L-PERMUTATIONS");
    if (machine || permutations) {
      // Both labels are 15 characters long, so substr(15) starts at the numbers whichever one
      // matched. The leading I3 number is read to keep the columns in step but not stored. Later
      // matching lines overwrite earlier ones, so the last that converts supplies the fit.
      if (const auto c = readLayout(fitLine, std::string_view(line).substr(15), 3, 3)) {
        run.fit.known = true;
        run.fit.errors = static_cast<int>(c->ints[1]);
        run.fit.votes = static_cast<int>(c->ints[2]);
        run.fit.errorShare = c->reals[0];
        run.fit.correctShare = c->reals[1];
        run.fit.apre = c->reals[2];
      }
    } else if (line.size() > 14 && line.substr(3, 11) == " ROLL CALLS") {
      // The text is looked for from the fourth character on, after three characters that are not
      // examined. The length test keeps substr within the line and requires something after the 14
      // characters matched.
      ++run.fit.iterations;
    } else if (startsWith(line, " MEAN VOLUME LEG.")) {
      if (const auto c = readLayout(volumeLine, std::string_view(line).substr(17), 0, 2))
        run.fit.meanVolume = c->reals[0];
    }
  }
  // Lines counted above are discarded for a one-dimensional run, so its iteration count is 0
  // whatever the log printed.
  if (run.oneDimensional()) run.fit.iterations = 0;
}

// Result records, from line `at` on.
class ResultReader {
 public:
  ResultReader(const RunFolder& run, const std::vector<std::string>& lines, std::string path)
      : run_(run), lines_(lines), path_(std::move(path)),
        legislatorFormat_(parseFormat(run.control.legislatorFormat, run.dir + "/" + kControlName + ":5")) {
    // A roll-call record has nDims + 2 reals in the general layout: two measures, then one
    // component per dimension. With 2 dimensions the format becomes (2I5,5I4,2I2,4F7.3).
    const int nReals = run.oneDimensional() ? 1 : run.control.nDims + 2;
    rollCallFormat_ = records::Format::parse(run.oneDimensional() ? "(2I5,3I4,F7.3,2I2,F10.3)"
                                                                  : "(2I5,5I4,2I2," + std::to_string(nReals) + "F7.3)");
  }

  // Reads one record at the cursor and moves the cursor past it. The item list must follow the
  // control file's format: row number, name characters, two counts, reals. In one dimension there
  // are two reals, so coords stays empty; with 3 dimensions there are five, and the last three
  // become coords.
  LegislatorResult legislator(std::size_t& at) {
    const int nReals = run_.oneDimensional() ? 2 : run_.control.nDims + 2;
    const auto want = items(1, run_.control.nameLength, 2, nReals);
    Collect c;
    read(at, legislatorFormat_, want, c, "legislator record");
    LegislatorResult r;
    r.row = static_cast<int>(c.ints[0]);
    r.name = rtrim(c.chars);
    r.errors = static_cast<int>(c.ints[1]);
    r.votes = static_cast<int>(c.ints[2]);
    r.correct = unmark(c.reals[0]);
    r.measure = unmark(c.reals[1]);
    for (int k = 2; k < nReals; ++k) r.coords.push_back(unmark(c.reals[static_cast<std::size_t>(k)]));
    return r;
  }

  RollCallResult rollCall(std::size_t& at) {
    const bool one = run_.oneDimensional();
    const int nInts = one ? 5 : 7;
    const int nReals = one ? 2 : run_.control.nDims + 2;
    // In one dimension a real stands between the counts and the two codes, an order items() cannot
    // give in one call, so two lists are joined: five integers and a real, then two integers and a
    // real.
    const auto want = one ? [&] {
      auto v = items(5, 0, 0, 1);
      auto codes = items(2, 0, 0, 1);
      v.insert(v.end(), codes.begin(), codes.end());
      return v;
    }()
                          : items(nInts + 2, 0, 0, nReals);
    Collect c;
    read(at, rollCallFormat_, want, c, "roll-call record");
    RollCallResult r;
    r.row = static_cast<int>(c.ints[0]);
    r.position = static_cast<int>(c.ints[1]);
    r.yeas = static_cast<int>(c.ints[2]);
    r.nays = static_cast<int>(c.ints[3]);
    r.errors = static_cast<int>(c.ints[4]);
    if (one) {
      r.lowCode = static_cast<int>(c.ints[5]);
      r.highCode = static_cast<int>(c.ints[6]);
      r.pre = unmark(c.reals[0]);
      r.cut = unmark(c.reals[1]);
    } else {
      // The general layout has two more counts before the codes, so the codes sit at ints[7] and
      // ints[8] here, but at ints[5] and ints[6] in one dimension. A change to either format must
      // move these subscripts too.
      r.below = static_cast<int>(c.ints[5]);
      r.above = static_cast<int>(c.ints[6]);
      r.lowCode = static_cast<int>(c.ints[7]);
      r.highCode = static_cast<int>(c.ints[8]);
      r.pre = unmark(c.reals[0]);
      r.cut = unmark(c.reals[1]);
      for (int k = 2; k < nReals; ++k) r.normal.push_back(unmark(c.reals[static_cast<std::size_t>(k)]));
    }
    return r;
  }

  void separator(std::size_t& at) {
    // An empty line has no character other than an asterisk either, so it needs the separate test.
    // This check catches kept counts that do not agree with the blocks in the file.
    if (at >= lines_.size() || trim(lines_[at]).find_first_not_of('*') != std::string::npos ||
        trim(lines_[at]).empty())
      throw ToolError(path_ + ":" + std::to_string(at + 1) + ": expected the line of asterisks that ends a block");
    ++at;
  }

 private:
  void read(std::size_t& at, const records::Format& f, const std::vector<records::InputItem>& want, Collect& c,
            const char* what) {
    // Running out of lines is reported apart from a conversion fault, because it points to a run
    // that stopped early, and the message sends the user to the run log.
    if (at >= lines_.size())
      throw ToolError(path_ + ": ends after line " + std::to_string(lines_.size()) + "; expected a " + what +
                      " (the run did not finish: see " + kLogName + ")");
    Lines source(lines_, at);
    try {
      f.read(source, want, c, true);
    } catch (const records::RecordError& e) {
      throw ToolError(path_ + ":" + std::to_string(at + 1 + static_cast<std::size_t>(e.record())) +
                      (e.column() > 0 ? ", column " + std::to_string(e.column()) : std::string()) + ": the " + what +
                      " does not read with " + f.text() + ": " + e.what());
    }
    // Reached only when the read succeeded; on a fault the cursor still points at the record's
    // first line, which the message uses to work out its line number.
    at = source.at();
  }

  const RunFolder& run_;
  const std::vector<std::string>& lines_;
  std::string path_;
  records::Format legislatorFormat_;
  records::Format rollCallFormat_;
};

void readResults(RunFolder& run, const std::string& path) {
  const std::vector<std::string> lines = fileLines(path);
  if (lines.empty()) throw ToolError(path + ": is empty");
  run.runDate = std::string(trim(lines[0]));
  ResultReader reader(run, lines, path);
  // Line index 0 held the run date, so records start at 1. For a one-dimensional run with 3
  // legislators, 2 roll calls and one line per record, the blocks are at 1-3 and 5-7, the
  // asterisks at 4 and 8, and the roll calls at 9-10.
  std::size_t at = 1;
  const auto nLeg = static_cast<std::size_t>(run.legislatorsKept);
  const auto nRc = static_cast<std::size_t>(run.rollCallsKept);
  if (run.oneDimensional()) {
    // The first block is in rank order, the second in legislator order.
    for (std::size_t i = 0; i < nLeg; ++i) reader.legislator(at);
    reader.separator(at);
    for (std::size_t i = 0; i < nLeg; ++i) run.legislators.push_back(reader.legislator(at));
    reader.separator(at);
    for (std::size_t j = 0; j < nRc; ++j) run.rollCalls.push_back(reader.rollCall(at));
  } else {
    for (std::size_t i = 0; i < nLeg; ++i) run.legislators.push_back(reader.legislator(at));
    for (std::size_t j = 0; j < nRc; ++j) run.rollCalls.push_back(reader.rollCall(at));
  }
  // Record i must carry the number i + 1. readMembers pairs legislators with vote-file rows by
  // position, so a gap or a changed order would attach the wrong member without any sign of it.
  for (std::size_t i = 0; i < run.legislators.size(); ++i)
    if (run.legislators[i].row != static_cast<int>(i) + 1)
      throw ToolError(path + ": legislator record " + std::to_string(i + 1) + " carries the number " +
                      std::to_string(run.legislators[i].row));
  for (std::size_t j = 0; j < run.rollCalls.size(); ++j)
    if (run.rollCalls[j].row != static_cast<int>(j) + 1)
      throw ToolError(path + ": roll-call record " + std::to_string(j + 1) + " carries the number " +
                      std::to_string(run.rollCalls[j].row));
}

// The vote-file rows that screening kept, replayed from the vote file: a
// legislator stays when his yeas (1-3) and nays (4-6) over all roll calls
// outnumber minVotes. Empty when the vote file cannot be read.
std::vector<int> keptRows(const RunFolder& run, std::string& why) {
  const ControlFile& c = run.control;
  fs::path votePath = c.voteFile;
  // A relative vote file name is taken from the run's folder, not from the directory the command
  // was started in.
  if (votePath.is_relative()) votePath = fs::path(run.dir) / votePath;
  std::ifstream in(votePath);
  if (!in) {
    why = votePath.string() + ": cannot be opened";
    return {};
  }
  records::Format f;
  try {
    f = records::Format::parse(c.voteFormat);
  } catch (const records::FormatError& e) {
    why = std::string("the vote format does not parse: ") + e.what();
    return {};
  }
  const auto want = items(0, c.nameLength, c.nRollCalls, 0);
  class Count : public records::InputSink {
   public:
    int total = 0;
    // Codes outside 1-6 add nothing. The comparison below is strict: with minVotes at 10, a row
    // with 10 such votes is dropped and one with 11 is kept.
    void integer(int, long long v) override { total += (v >= 1 && v <= 6) ? 1 : 0; }
    void real(int, double) override {}
    void text(int, std::string_view) override {}
  };
  class Stream : public records::RecordSource {
   public:
    explicit Stream(std::istream& s) : s_(s) {}
    bool next(std::string& line) override {
      if (!std::getline(s_, line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }

   private:
    std::istream& s_;
  };
  Stream source(in);
  std::vector<int> kept;
  // row counts records read, starting at 1, and not lines of text; it is the number that the
  // members table uses in its row column. A fault partway returns an empty list, since a partial
  // one would pair rows wrongly.
  for (int row = 1;; ++row) {
    Count count;
    try {
      if (!f.read(source, want, count, false)) break;
    } catch (const records::RecordError& e) {
      why = votePath.string() + ":" + std::to_string(row) + ": " + e.what();
      return {};
    }
    if (count.total > c.minVotes) kept.push_back(row);
  }
  return kept;
}

void readMembers(RunFolder& run, const std::string& path, bool mustExist) {
  // A table the user named must exist, while the default members.csv may be absent, in which case
  // the run has no member columns.
  if (!fs::exists(path)) {
    if (mustExist) throw ToolError(path + ": cannot be opened");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be opened");
  CsvReader csv(in, path, ',');
  std::vector<std::string> header, cells;
  if (!csv.next(header)) throw ToolError(path + ":1: expected a header row");
  int rowColumn = -1;
  // Finds the column by name, so it can stand anywhere in the table. If the name occurs twice, the
  // last one is used.
  for (std::size_t k = 0; k < header.size(); ++k)
    if (header[k] == "row") rowColumn = static_cast<int>(k);
  if (rowColumn < 0) throw ToolError(csv.where() + ": expected a column named row (the row of the vote file)");
  std::map<int, Member> byRow;
  while (csv.next(cells)) {
    if (cells.size() != header.size())
      throw ToolError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                      std::to_string(header.size()));
    const auto row = parseInteger(cells[static_cast<std::size_t>(rowColumn)]);
    if (!row || *row < 1) throw ToolError(csv.where() + ": the row column does not hold a row number");
    Member m;
    m.inputRow = static_cast<int>(*row);
    for (std::size_t k = 0; k < header.size(); ++k) m.cells[header[k]] = cells[k];
    // A row number that appears twice keeps its last entry. Rows for legislators that screening
    // dropped are stored too, but the matching below does not look them up.
    byRow[m.inputRow] = std::move(m);
  }
  run.memberColumns = header;
  std::string why;
  const std::vector<int> kept = keptRows(run, why);
  // One empty slot per legislator is made before matching, so members has the same length as
  // legislators even when the match is given up.
  run.members.assign(run.legislators.size(), std::nullopt);
  // Pairing goes by position, so unequal counts make it meaningless and the slots stay empty, with
  // a warning in place of an error. The reason is the replay's own fault if it gave one, otherwise
  // the two counts.
  if (kept.size() != run.legislators.size()) {
    run.warnings.push_back(path + ": not matched to the legislators (" +
                           (why.empty() ? "the vote file keeps " + std::to_string(kept.size()) +
                                              " legislators, the result file has " +
                                              std::to_string(run.legislators.size())
                                        : why) +
                           ")");
    return;
  }
  // kept[i] is the vote-file row of legislator i. If screening kept rows 1, 3 and 4, the second
  // legislator takes the table's row 3. A legislator without a table row keeps an empty slot.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto it = byRow.find(kept[i]);
    if (it != byRow.end()) run.members[i] = it->second;
  }
}

void readLabels(RunFolder& run, const std::string& path) {
  if (!fs::exists(path)) return;
  std::ifstream in(path, std::ios::binary);
  CsvReader csv(in, path, ',');
  std::vector<std::string> header, cells;
  // A table whose first column is not named position is passed over without a warning.
  if (!csv.next(header) || header.empty() || header[0] != "position") return;
  run.labelColumns.assign(header.begin() + 1, header.end());
  while (csv.next(cells)) {
    const auto pos = parseInteger(cells.empty() ? "" : cells[0]);
    if (!pos || cells.size() != header.size()) {
      // One bad row discards the labels already read as well, so a run has either the whole table
      // or none of it. A repeated position is not a fault: the later row replaces the earlier.
      run.warnings.push_back(csv.where() + ": not a roll-call label row; labels left out");
      run.labelColumns.clear();
      run.rollCallLabels.clear();
      return;
    }
    run.rollCallLabels[static_cast<int>(*pos)] = std::vector<std::string>(cells.begin() + 1, cells.end());
  }
}

}  // namespace

ControlFile readControlFile(const std::string& path) {
  const std::vector<std::string> lines = fileLines(path);
  // Takes line numbers from 1, as in the messages, and returns a reference into lines, which lives
  // until the function ends.
  const auto line = [&](std::size_t n, const char* what) -> const std::string& {
    if (lines.size() < n) throw ToolError(path + ":" + std::to_string(n) + ": missing; expected " + what);
    return lines[n - 1];
  };
  ControlFile c;
  c.voteFile = rtrim(line(1, "the vote file name"));
  c.title = rtrim(line(2, "the title"));
  const std::string& settings = line(3, "the nine settings");
  static const records::Format layout = records::Format::parse("(7I5,F6.3,I5)");
  Collect v;
  records::SingleRecord one(settings);
  // The order must match the layout: seven integers, the real cutoff, then one more integer. The
  // ninth setting is therefore ints[7], the eighth being reals[0].
  std::vector<records::InputItem> all = items(7, 0, 0, 1);
  all.push_back({records::InputItem::Kind::Integer});
  try {
    layout.read(one, all, v, true);
  } catch (const records::RecordError& e) {
    throw ToolError(path + ":3, column " + std::to_string(e.column()) + ": " + e.what());
  }
  c.nDims = static_cast<int>(v.ints[0]);
  c.nRollCalls = static_cast<int>(v.ints[1]);
  c.nIterations = static_cast<int>(v.ints[2]);
  c.nameLength = static_cast<int>(v.ints[3]);
  // Settings below their lowest useful value are replaced, not refused: both polarities become at
  // least 1, minVotes below 1 becomes 10, a cutoff under 0.005 is raised to it, and sharpenPasses
  // below 1 becomes 5. Code that uses the control data sees these values, not the ones in the
  // file.
  c.polarity1 = std::max(1, static_cast<int>(v.ints[4]));
  c.polarity2 = std::max(1, static_cast<int>(v.ints[5]));
  c.minVotes = v.ints[6] < 1 ? 10 : static_cast<int>(v.ints[6]);
  c.cutoff = static_cast<float>(v.reals[0]);
  if (c.cutoff < 0.005f) c.cutoff = 0.005f;
  c.sharpenPasses = v.ints[7] < 1 ? 5 : static_cast<int>(v.ints[7]);
  c.voteFormat = rtrim(line(4, "the vote-record format"));
  c.legislatorFormat = rtrim(line(5, "the legislator-record format"));
  // Unlike the settings above, the dimensions and the name length have no default, because the
  // record layouts are built from them.
  if (c.nDims < 1 || c.nDims > 25)
    throw ToolError(path + ":3, columns 1-5: expected 1 to 25 dimensions, found " + std::to_string(c.nDims));
  if (c.nameLength < 1)
    throw ToolError(path + ":3, columns 16-20: expected a name length of at least 1, found " +
                    std::to_string(c.nameLength));
  return c;
}

std::string RunFolder::memberValue(std::size_t i, const std::string& column) const {
  // Returns an empty string for an index past the end, a legislator without a member row and an
  // unknown column alike, so callers cannot tell these from an empty cell.
  if (i >= members.size() || !members[i]) return "";
  const auto it = members[i]->cells.find(column);
  return it == members[i]->cells.end() ? "" : it->second;
}

RunFolder readRunFolder(const std::string& dir, const std::string& membersPath) {
  RunFolder run;
  run.dir = dir;
  const fs::path d(dir);
  if (!fs::is_directory(d)) throw ToolError(dir + ": not a folder");
  // The order of these calls matters. The control file shapes the records, the detail log gives
  // the counts that readResults loops over, and readMembers needs the legislators already in place
  // to size and match its slots.
  run.control = readControlFile((d / kControlName).string());
  readDetailLog(run, (d / kDetailName).string());
  readResults(run, (d / kResultName).string());
  readRunLog(run, (d / kLogName).string());
  if (membersPath.empty())
    readMembers(run, (d / "members.csv").string(), false);
  else
    readMembers(run, membersPath, true);
  readLabels(run, (d / "rollcall_labels.csv").string());
  return run;
}

}  // namespace velk::tools
