// Readers of a finished run's records (see run_records.hpp).
#include "records/run_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "records/input_file.hpp"
#include "records/run_layout.hpp"

namespace velk::records {
namespace {

using Kind = InputItem::Kind;

// Turns a zero-based index into the one-based line number of the messages: at("VELK21.DAT", 7)
// gives "VELK21.DAT:8". Callers that hold a one-based line number must subtract one first.
std::string at(const std::string& fileName, std::size_t index) { return fileName + ":" + std::to_string(index + 1); }

// Keeps a message short: a record of up to 60 characters is quoted whole, a longer one is cut at
// 60 and marked with dots.
std::string quotedRecord(std::string_view s) {
  constexpr std::size_t kMost = 60;
  return "\"" + std::string(s.substr(0, kMost)) + (s.size() > kMost ? "...\"" : "\"");
}

// Collects the values of one read in item order, ready to be written again.
class Collect : public InputSink {
 public:
  // Integers and reals go to separate lists, so an index counts only the values of its own kind:
  // in a record of integer, real, integer the second integer is ints[1]. Texts are kept twice, run
  // together in chars and one by one in texts.
  std::vector<long long> ints;
  std::vector<double> reals;
  std::string chars;
  std::vector<std::string> texts;
  void integer(int, long long v) override { ints.push_back(v); }
  void real(int, double v) override { reals.push_back(v); }
  void text(int, std::string_view v) override {
    chars.append(v);
    texts.emplace_back(v);
  }
};

// A record of a layout with texts in it, read back. The texts become blanks
// to skip for the read, and the record must then be exactly what the layout
// writes with the values read, so a record with another label, a field moved
// or a character added does not pass as this one.
class LayoutReader {
 public:
  //   layout  in  the layout as velk writes the record
  //   kinds   in  the kinds of its values in order (text values of length 1
  //               unless textLength says otherwise)
  LayoutReader(std::string_view layout, std::vector<InputItem> items)
      : write_(Format::parse(layout)), read_(Format::parse(withoutTexts(layout))), items_(std::move(items)) {}

  // Gives the values only if the record survives a round trip: read_ takes the numbers from their
  // columns, then write_ must produce the same characters from them. Nothing is returned both when
  // a field does not read and when the written record differs, so callers can try one layout after
  // another on the same record.
  std::optional<Collect> read(std::string_view record) const {
    Collect c;
    try {
      SingleRecord one(record);
      // Values in item order for the writer: collected again in one list.
      class Ordered : public InputSink {
       public:
        // Passes each value on to the Collect and also keeps the numbers in one list, because the
        // separate lists of the Collect lose the order between integers and reals that the writer
        // needs. Texts are left out of that list: a view of a string in c.texts could dangle when
        // the vector grows during the read.
        Collect& c;
        std::vector<Value>& values;
        Ordered(Collect& to, std::vector<Value>& v) : c(to), values(v) {}
        void integer(int i, long long v) override {
          c.integer(i, v);
          values.emplace_back(v);
        }
        void real(int i, double v) override {
          c.real(i, v);
          values.emplace_back(v);
        }
        void text(int i, std::string_view v) override { c.text(i, v); }
      };
      std::vector<Value> values;
      Ordered sink(c, values);
      if (!read_.read(one, items_, sink, false)) return std::nullopt;
      // Texts are written from the strings the Collect keeps, which no
      // longer move once the read is over.
      std::size_t t = 0, v = 0;
      // Merges texts and numbers back into item order. With the items integer, text, integer it
      // takes values[0], texts[0], values[1].
      std::vector<Value> ordered;
      for (const InputItem& item : items_) {
        if (item.kind == Kind::Text)
          ordered.emplace_back(std::string_view(c.texts[t++]));
        else
          ordered.push_back(values[v++]);
      }
      // The labels were skipped as blanks, so this comparison is what checks them. It tells the
      // elapsed-time record from the start-time record, for example, whose numbers stand in the
      // same columns after 22 others.
      if (write_.write(ordered) != record) return std::nullopt;
    } catch (const RecordError&) {
      return std::nullopt;
    }
    return c;
  }

 private:
  // The layout with every quoted text replaced by as many blanks to skip.
  static std::string withoutTexts(std::string_view layout) {
    // Keeps every field in its column: "(' MACHINE PREC. ',I3,2I8,3F9.5)" becomes
    // "(15X,I3,2I8,3F9.5)". A text inside a repeated group is replaced in place, so 4(I2.2,'.')
    // becomes 4(I2.2,1X).
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
      const char q = layout[i];
      if (q != '\'' && q != '"') {
        out += q;
        continue;
      }
      std::size_t n = 0;
      for (++i; i < layout.size(); ++i) {
        if (layout[i] == q) {
          // A doubled quote stands for one character of the text, so it must count as one column;
          // counting both would shift the fields after it.
          if (i + 1 < layout.size() && layout[i + 1] == q) {
            ++i;
          } else {
            break;
          }
        }
        ++n;
      }
      out += std::to_string(n) + "X";
    }
    return out;
  }

  Format write_, read_;
  std::vector<InputItem> items_;
};

// Puts all integers before all reals, so it serves only layouts with that order. The roll-call
// record of one dimension, with codes after a real, builds its list in steps.
std::vector<InputItem> kinds(int nInts, int nReals) {
  std::vector<InputItem> v(static_cast<std::size_t>(nInts), InputItem{Kind::Integer});
  v.insert(v.end(), static_cast<std::size_t>(nReals), InputItem{Kind::Real});
  return v;
}

// The date-and-time header that opens every file of a run.
const LayoutReader& headerReader() {
  // The layout writes 32 columns (20 up to the time and 4 times 3 for it), and the comparison in
  // read makes that the exact length of a header. The reader is built on the first call and shared
  // by the readers of all three files.
  static const LayoutReader r("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))", {{Kind::Integer},
                                                                       {Kind::Text, 9},
                                                                       {Kind::Integer},
                                                                       {Kind::Integer},
                                                                       {Kind::Integer},
                                                                       {Kind::Integer},
                                                                       {Kind::Integer}});
  return r;
}

void requireHeader(const std::vector<std::string>& records, const std::string& fileName) {
  if (records.empty()) throw RunRecordError(fileName + ": is empty; expected the run's records");
  if (!headerReader().read(records[0]))
    throw RunRecordError(at(fileName, 0) + ": expected the date-and-time header of a run, found " +
                         quotedRecord(records[0]));
}

// Written from the layout once and then compared whole: a blank and 78 asterisks, so a line with
// one asterisk more or less is no separator.
std::string separatorRecord() {
  static const std::string s = Format::parse(kSeparatorRecord).write({});
  return s;
}

// A result field that printed as NaN (a share of 0/0) is handed to the reader
// as a value that no record field can carry, and turned back into a NaN.
constexpr double kNanMark = 9e99;
double unmark(double v) { return v >= kNanMark * 0.5 ? std::numeric_limits<double>::quiet_NaN() : v; }

// Feeds a Format from the run's lines, starting at a given index. It holds a reference to the
// lines, so they must outlive it, and works on a copy of each one, so the NaN replacement never
// reaches the caller's records.
class Lines : public RecordSource {
 public:
  Lines(const std::vector<std::string>& lines, std::size_t from) : lines_(lines), at_(from) {}
  bool next(std::string& line) override {
    if (at_ >= lines_.size()) return false;
    line = lines_[at_++];
    // The blank before NaN is replaced with it, four characters for four, so the fields that
    // follow keep their columns. A NaN with no blank before it stays as it is.
    for (std::size_t p = line.find("NaN"); p != std::string::npos; p = line.find("NaN", p + 4))
      if (p > 0 && line[p - 1] == ' ') line.replace(p - 1, 4, "9E99");
    return true;
  }
  // The index after the last line handed out. A reader continues from here, whether the layout
  // took one line or several.
  std::size_t at() const { return at_; }

 private:
  const std::vector<std::string>& lines_;
  std::size_t at_;
};

// Reads the blocks of a result file one record at a time. The caller owns the position, next, and
// passes it to each call; it moves on only after a record or separator has been accepted, so the
// order of the calls must be the order of the blocks in the file.
class ResultReader {
 public:
  ResultReader(const std::vector<std::string>& lines, const std::string& fileName, const Format& legislatorFormat,
               const ResultShape& shape)
      : lines_(lines),
        fileName_(fileName),
        legislatorFormat_(legislatorFormat),
        shape_(shape),
        one_(shape.nDims == 1),
        rollCallFormat_(
            Format::parse(one_ ? rollCallRecordLayout1D(shape.nLegislators, shape.nRollCallsRead)
                               : rollCallRecordLayout(shape.nDims, shape.nLegislators, shape.nRollCallsRead))) {}

  // The item list follows the record: row, nameLength single characters, errors and votes, then
  // the reals. Two dimensions give four reals: correct, measure and two coordinates. One dimension
  // gives two, and coords stays empty. The name is joined from its characters and loses only its
  // trailing blanks.
  LegislatorRecord legislator(std::size_t& next) {
    const int nReals = one_ ? 2 : shape_.nDims + 2;
    std::vector<InputItem> want{{Kind::Integer}};
    want.insert(want.end(), static_cast<std::size_t>(shape_.nameLength), InputItem{Kind::Text, 1});
    want.insert(want.end(), 2, InputItem{Kind::Integer});
    want.insert(want.end(), static_cast<std::size_t>(nReals), InputItem{Kind::Real});
    LegislatorRecord r;
    // Taken before the read, which moves next. The line number is one-based, for use in later
    // messages.
    r.line = static_cast<int>(next) + 1;
    const Collect c = read(next, legislatorFormat_, want, "legislator record");
    r.row = static_cast<int>(c.ints[0]);
    r.name = c.chars;
    while (!r.name.empty() && r.name.back() == ' ') r.name.pop_back();
    r.errors = static_cast<int>(c.ints[1]);
    r.votes = static_cast<int>(c.ints[2]);
    r.correct = unmark(c.reals[0]);
    r.measure = unmark(c.reals[1]);
    for (int k = 2; k < nReals; ++k) r.coords.push_back(unmark(c.reals[static_cast<std::size_t>(k)]));
    return r;
  }

  // Both layouts begin with the same five counts, but the integers after them differ: in one
  // dimension ints[5] and ints[6] are the codes, in more they are below and above, and the codes
  // follow at 7 and 8. A one-dimensional record sets neither below, above nor normal.
  RollCallRecord rollCall(std::size_t& next) {
    // One dimension: five counts, the PRE, two codes, the cut rank. More:
    // seven counts, two codes, the PRE, the cut and the normal vector.
    std::vector<InputItem> want;
    if (one_) {
      want = kinds(5, 1);
      want.insert(want.end(), 2, InputItem{Kind::Integer});
      want.push_back({Kind::Real});
    } else {
      want = kinds(9, shape_.nDims + 2);
    }
    RollCallRecord r;
    r.line = static_cast<int>(next) + 1;
    const Collect c = read(next, rollCallFormat_, want, "roll-call record");
    r.row = static_cast<int>(c.ints[0]);
    r.position = static_cast<int>(c.ints[1]);
    r.yeas = static_cast<int>(c.ints[2]);
    r.nays = static_cast<int>(c.ints[3]);
    r.errors = static_cast<int>(c.ints[4]);
    if (one_) {
      r.lowCode = static_cast<int>(c.ints[5]);
      r.highCode = static_cast<int>(c.ints[6]);
      r.pre = unmark(c.reals[0]);
      r.cut = unmark(c.reals[1]);
    } else {
      r.below = static_cast<int>(c.ints[5]);
      r.above = static_cast<int>(c.ints[6]);
      r.lowCode = static_cast<int>(c.ints[7]);
      r.highCode = static_cast<int>(c.ints[8]);
      r.pre = unmark(c.reals[0]);
      r.cut = unmark(c.reals[1]);
      for (std::size_t k = 2; k < c.reals.size(); ++k) r.normal.push_back(unmark(c.reals[k]));
    }
    return r;
  }

  void separator(std::size_t& next) {
    if (next >= lines_.size()) ended(next, "line of asterisks that ends a block");
    if (lines_[next] != separatorRecord())
      throw RunRecordError(at(fileName_, next) + ": expected the line of asterisks that ends a block");
    ++next;
  }

 private:
  [[noreturn]] void ended(std::size_t next, const std::string& what) const {
    (void)next;
    throw RunRecordError(fileName_ + ": ends after line " + std::to_string(lines_.size()) + "; expected a " + what +
                         " (the run did not finish: see " + kRunLogName + ")");
  }

  // Reads one record starting at next and turns a failure into a message with the file, line and,
  // when known, column. The check at the start keeps a file that ends too early apart from a
  // record that is malformed.
  Collect read(std::size_t& next, const Format& f, const std::vector<InputItem>& want, const char* what) {
    if (next >= lines_.size()) ended(next, what);
    Lines source(lines_, next);
    Collect c;
    try {
      // A record shorter than its fields is an error: a blank is not a zero
      // the run wrote.
      f.read(source, want, c, false);
    } catch (const RecordError& e) {
      // The record number in the error is used as an offset from the first line of this read. If
      // that leads past the last line, the layout wanted another line that the file does not have,
      // which is reported as an early end.
      const std::size_t line = next + static_cast<std::size_t>(e.record());
      if (line >= lines_.size()) ended(next, what);
      throw RunRecordError(at(fileName_, line) +
                           (e.column() > 0 ? ", column " + std::to_string(e.column()) : std::string()) + ": the " +
                           what + " does not read with " + f.text() + ": " + e.what());
    }
    next = source.at();
    return c;
  }

  // The lines, the file name and the legislator format are references, so the caller's objects
  // must outlive the reader. Members are initialised in the order declared here: one_ must stay
  // before rollCallFormat_, whose initialiser uses it to choose the layout.
  const std::vector<std::string>& lines_;
  const std::string& fileName_;
  const Format& legislatorFormat_;
  ResultShape shape_;
  bool one_;
  Format rollCallFormat_;
};

}  // namespace

// Splits at line feeds, dropping a leading byte order mark and one carriage return at the end of
// each line. Blank lines inside the text are kept, so an index plus one is still the line number:
// "a\n\nb\n" gives "a", "" and "b". The final line feed adds no empty record.
std::vector<std::string> splitRecords(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

namespace {

// The fit record of a run log, as written or with its two count fields
// widened (a run of ten million votes or more).
std::optional<Collect> fitRecord(const std::string& r, const LayoutReader& machine, const LayoutReader& permutations) {
  // The usual layouts are tried first, as they are parsed only once; a widened one is parsed anew
  // for each record. With 45 fixed columns, a record of 63 gives a width of (63 - 45) / 2 = 9. A
  // width of 8 is the usual layout, which has already failed by then.
  if (auto c = machine.read(r)) return c;
  if (auto c = permutations.read(r)) return c;
  const int width = fitRecordCountWidth(r);
  if (width <= 8) return std::nullopt;
  if (r.rfind(" MACHINE PREC. ", 0) == 0)
    return LayoutReader(machinePrecisionLayoutOfWidth(width), kinds(3, 3)).read(r);
  if (r.rfind(" L-PERMUTATIONS", 0) == 0)
    return LayoutReader(permutationsLayoutOfWidth(3, width, false), kinds(3, 3)).read(r);
  return std::nullopt;
}

}  // namespace

// The first eight records have fixed places: header, seed, five lines of echo, separator. One
// missing among them, or a header, seed or separator that does not match, throws. From the ninth
// on, records are recognised by their layout, and those that match none are passed over.
RunLogRecords readRunLog(const std::vector<std::string>& records, const std::string& fileName) {
  static const LayoutReader seed(kSeedRecord, kinds(1, 0));
  static const LayoutReader phase(kRollCallPhaseRecord, kinds(4, 4));
  static const LayoutReader volume(kMeanVolumeRecord, kinds(0, 2));
  static const LayoutReader machine(kMachinePrecisionRecord, kinds(3, 3));
  static const LayoutReader permutations(kPermutationsRecord, kinds(3, 3));
  static const LayoutReader elapsed(kElapsedRecord, kinds(4, 0));

  RunLogRecords log;
  requireHeader(records, fileName);
  log.header = records[0];
  const auto missing = [&](std::size_t index, const char* what) {
    throw RunRecordError(at(fileName, index) + ": missing; expected " + what +
                         " (the run stopped before it had read its control file)");
  };
  if (records.size() < 2) missing(1, "the RANDOM NUMBER SEED record");
  const auto s = seed.read(records[1]);
  if (!s)
    throw RunRecordError(at(fileName, 1) + ": expected the RANDOM NUMBER SEED record, found " +
                         quotedRecord(records[1]));
  log.seed = s->ints[0];
  for (std::size_t k = 2; k < 7; ++k) {
    if (k >= records.size()) missing(k, "the echo of the control file's five lines");
    log.controlEcho.push_back(records[k]);
  }
  if (records.size() < 8) missing(7, "the line of asterisks after the control file's echo");
  if (records[7] != separatorRecord())
    throw RunRecordError(at(fileName, 7) + ": expected the line of asterisks after the control file's echo, found " +
                         quotedRecord(records[7]));

  // A phase record with its two counts widened (a run of ten million votes
  // or more) reads with the layout at its width.
  const auto widenedPhase = [](const std::string& r) {
    // The other fields take 63 columns, so a usual record has 79 and one of 81 has counts of width
    // 9.
    const int width = phaseRecordCountWidth(r);
    return width > 8 && LayoutReader(withVoteCountWidth(kRollCallPhaseRecord, width), kinds(4, 4)).read(r);
  };
  for (std::size_t n = 8; n < records.size(); ++n) {
    const std::string& r = records[n];
    // The label is compared before a widened layout is built, which spares a parse for each
    // unrelated record. The size check comes first because compare throws when its start lies past
    // the end of the string.
    if (phase.read(r) || (r.size() > 3 && r.compare(3, 12, " ROLL CALLS ") == 0 && widenedPhase(r))) {
      ++log.phaseIterations;
    } else if (const auto v = volume.read(r)) {
      // A later record replaces an earlier one, so after the loop the last mean volume record
      // counts; the same goes for the fit. Only a record with exactly two reals after its label
      // passes, and the first is kept.
      log.meanDistance = v->reals[0];
    } else if (auto c = fitRecord(r, machine, permutations)) {
      // ints[0], the dimensions or the sharpening passes, is not kept; the errors and votes follow
      // it.
      log.fit = {true,       static_cast<int>(c->ints[1]), static_cast<int>(c->ints[2]), c->reals[0], c->reals[1],
                 c->reals[2]};
    } else if (elapsed.read(r)) {
      log.closed = true;
      static const LayoutReader startTime(kStartTimeRecord, kinds(4, 0));
      // The start time is looked for only in the record directly before the elapsed time. As n is
      // at least 8 here, n - 1 is a valid index. A log without it still counts as closed.
      if (const auto t = startTime.read(records[n - 1])) {
        log.started = true;
        for (int k = 0; k < 4; ++k) log.startTime[k] = static_cast<int>(t->ints[static_cast<std::size_t>(k)]);
      }
    } else if (n == 8 && r == kMembersArithmeticRecord) {
      // The order of records is part of the test: this one can only be the first after the
      // separator, and the starting-points record then comes at index 9, or at 8 when this one is
      // absent.
      log.arithmetic = "members";
    } else if (n <= 9 && r.rfind(kWarmStartRecord, 0) == 0) {
      log.startedFrom = r.substr(std::string_view(kWarmStartRecord).size());
    }
  }
  return log;
}

// Reads the screening report from its fixed places, checks its sums, then looks for the eigenvalue
// table. A fault in the report throws, but a missing or short table does not: the log then holds
// the rows found, perhaps none.
DetailLogRecords readDetailLog(const std::vector<std::string>& records, const std::string& fileName) {
  static const LayoutReader counts(kRecordCountsRecord, kinds(2, 0));
  static const LayoutReader rollCalls(kRollCallsReadRecord, kinds(3, 1));
  static const LayoutReader status(kSolverStatusRecord, kinds(4, 0));
  static const Format eigenRow = Format::parse(kEigenvalueRecord);

  DetailLogRecords log;
  requireHeader(records, fileName);
  log.header = records[0];
  const auto record = [&](std::size_t index, const LayoutReader& reader, const std::string& what) {
    if (index >= records.size())
      throw RunRecordError(at(fileName, index) + ": missing; expected " + what +
                           " (the run stopped before its data were screened)");
    auto c = reader.read(records[index]);
    if (!c)
      throw RunRecordError(at(fileName, index) + ": expected " + what + ", found " + quotedRecord(records[index]));
    return *c;
  };
  ScreeningRecords& s = log.screening;
  const Collect n = record(1, counts, "the counts of the records read");
  s.legislatorsRead = static_cast<int>(n.ints[0]);
  s.rollCallsRead = static_cast<int>(n.ints[1]);
  const Collect rc = record(2, rollCalls, "the ROLL-CALLS READ line of the screening report");
  // The layout of this line depends on the count just read, so record 1 must be read before it. Up
  // to 9999 legislators the counts take I4; 10000 has five digits and widens them to I6.
  const LayoutReader legislators(legislatorsReadLayout(s.legislatorsRead), kinds(4, 0));
  const Collect lg = record(3, legislators, "the LEGISLATORS READ line of the screening report");
  s.rollCallsRejected = static_cast<int>(rc.ints[1]);
  s.rollCallsKept = static_cast<int>(rc.ints[2]);
  s.cutoff = rc.reals[0];
  s.legislatorsRejected = static_cast<int>(lg.ints[1]);
  s.legislatorsKept = static_cast<int>(lg.ints[2]);
  s.minVotes = static_cast<int>(lg.ints[3]);
  // The sign tests are needed beside the sum: with 100 roll calls read, -5 rejected and 105 kept
  // would add up.
  if (rc.ints[0] != s.rollCallsRead || s.rollCallsRejected + s.rollCallsKept != s.rollCallsRead ||
      s.rollCallsKept < 0 || s.rollCallsRejected < 0)
    throw RunRecordError(at(fileName, 2) + ": the roll-call counts do not add up to the " +
                         std::to_string(s.rollCallsRead) + " roll calls read (line 2)");
  // This also guarantees that legislatorsKept is not negative, which the cut of the eigenvalue
  // table below needs when it converts the count to an unsigned size.
  if (lg.ints[0] != s.legislatorsRead || s.legislatorsRejected + s.legislatorsKept != s.legislatorsRead ||
      s.legislatorsKept < 0 || s.legislatorsRejected < 0)
    throw RunRecordError(at(fileName, 3) + ": the legislator counts do not add up to the " +
                         std::to_string(s.legislatorsRead) + " legislators read (line 2)");

  // The eigenvalue table follows the second solver-status record; its rows
  // are numbered 1, 2, ... and it ends at the first record that is not one.
  std::size_t tableStart = 0;
  int statusRecords = 0;
  // Stops at the second status record, with tableStart just after it. If fewer than two are found,
  // no table is read.
  for (std::size_t k = 4; k < records.size() && statusRecords < 2; ++k)
    if (status.read(records[k])) {
      ++statusRecords;
      tableStart = k + 1;
    }
  if (statusRecords == 2) {
    for (std::size_t k = tableStart; k < records.size() && log.eigenvalues.size() < 20; ++k) {
      // A new Collect for each row, since its lists only grow: with one shared by all rows,
      // ints[0] would stay the number of the first row.
      Collect c;
      SingleRecord one(records[k]);
      const auto want = kinds(1, 6);
      try {
        if (!eigenRow.read(one, want, c, false)) break;
      } catch (const RecordError&) {
        break;
      }
      // These rows are read without the write-back comparison, so the running number is what shows
      // that a record belongs to the table. After three rows, only one numbered 4 continues it.
      if (c.ints[0] != static_cast<long long>(log.eigenvalues.size()) + 1) break;
      log.eigenvalues.push_back(
          {static_cast<int>(c.ints[0]), c.reals[0], c.reals[1], c.reals[2], c.reals[3], c.reals[4], c.reals[5]});
    }
  }
  // With fewer legislators than table rows, the rows past the last
  // eigenvalue show no eigenvalue.
  if (log.eigenvalues.size() > static_cast<std::size_t>(s.legislatorsKept))
    log.eigenvalues.resize(static_cast<std::size_t>(s.legislatorsKept));
  return log;
}

// The shape must come from the same run, because it fixes the layouts and how many records each
// block has. With one line per record, 100 legislators and 50 roll calls, a one-dimensional file
// has its separators at indexes 101, 202 and 253 and ends after index 303. In more dimensions the
// two blocks follow each other with no separator.
ResultRecords readResultFile(const std::vector<std::string>& records, const std::string& fileName,
                             const Format& legislatorFormat, const ResultShape& shape) {
  ResultRecords out;
  requireHeader(records, fileName);
  out.header = records[0];
  ResultReader reader(records, fileName, legislatorFormat, shape);
  std::size_t next = 1;
  // A negative count would become a huge unsigned one, so it is taken as zero and the block is
  // empty.
  const auto nLeg = static_cast<std::size_t>(std::max(0, shape.nLegislators));
  const auto nRc = static_cast<std::size_t>(std::max(0, shape.nRollCalls));
  if (shape.nDims == 1) {
    // The first block is in rank order, the second in legislator order; the
    // roll calls in input order, then in order of their cut ranks.
    for (std::size_t i = 0; i < nLeg; ++i) {
      // The rank-order block is read to check its layout and numbering and to move next past it;
      // the legislators returned come from the second block.
      const LegislatorRecord r = reader.legislator(next);
      if (r.row != static_cast<int>(i) + 1)
        throw RunRecordError(at(fileName, static_cast<std::size_t>(r.line - 1)) + ": rank-order record " +
                             std::to_string(i + 1) + " carries the number " + std::to_string(r.row));
    }
    reader.separator(next);
    for (std::size_t i = 0; i < nLeg; ++i) out.legislators.push_back(reader.legislator(next));
    reader.separator(next);
    for (std::size_t j = 0; j < nRc; ++j) out.rollCalls.push_back(reader.rollCall(next));
    reader.separator(next);
    // Read only for its layout. Its rows are in cut-rank order, so the numbering and position
    // checks below apply to the earlier block alone.
    for (std::size_t j = 0; j < nRc; ++j) reader.rollCall(next);
  } else {
    for (std::size_t i = 0; i < nLeg; ++i) out.legislators.push_back(reader.legislator(next));
    for (std::size_t j = 0; j < nRc; ++j) out.rollCalls.push_back(reader.rollCall(next));
  }
  if (next < records.size())
    throw RunRecordError(at(fileName, next) +
                         ": a record after the last result record: " + quotedRecord(records[next]));
  for (std::size_t i = 0; i < out.legislators.size(); ++i)
    if (out.legislators[i].row != static_cast<int>(i) + 1)
      throw RunRecordError(fileName + ": legislator record " + std::to_string(i + 1) + " carries the number " +
                           std::to_string(out.legislators[i].row));
  int lastPosition = 0;
  for (std::size_t j = 0; j < out.rollCalls.size(); ++j) {
    const RollCallRecord& r = out.rollCalls[j];
    if (r.row != static_cast<int>(j) + 1)
      throw RunRecordError(fileName + ": roll-call record " + std::to_string(j + 1) + " carries the number " +
                           std::to_string(r.row));
    // Positions must rise strictly but may skip roll calls: 1, 3, 4 passes, while 1, 3, 3 throws.
    // Since lastPosition starts at 0, the first position must be at least 1.
    if (r.position <= lastPosition || r.position > shape.nRollCallsRead)
      throw RunRecordError(at(fileName, static_cast<std::size_t>(r.line - 1)) + ": roll call " + std::to_string(r.row) +
                           " gives the position " + std::to_string(r.position) + "; expected one after " +
                           std::to_string(lastPosition) + " and at most " + std::to_string(shape.nRollCallsRead));
    lastPosition = r.position;
  }
  return out;
}

}  // namespace velk::records
