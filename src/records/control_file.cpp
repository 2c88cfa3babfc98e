// The control file's reader, its checks and its echo records.
#include "records/control_file.hpp"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "records/input_file.hpp"
#include "records/run_layout.hpp"

namespace velk::records {

namespace {

// One row of the table below. Its position in the table is also the item index that Line3Sink
// receives and that Negative::field refers to, so the order of the rows matters.
struct Field {
  int first, last;  // 1-based columns
  const char* name;
};

// The nine settings of line 3 in the layout (7I5,F6.3,I5).
constexpr Field kLine3Fields[] = {
    {1, 5, "nDims"},        {6, 10, "nRollCalls"},           {11, 15, "nIterations"},
    {16, 20, "nameLength"}, {21, 25, "polarityLegislator1"}, {26, 30, "polarityLegislator2"},
    {31, 35, "minVotes"},   {36, 41, "lopsidedCutoff"},      {42, 46, "nSharpenPasses"},
};

// Every line the settings take fits in its columns; a longer one is read
// far enough to say so.
constexpr std::size_t kColumns = kControlColumns;
constexpr std::size_t kLongestLine = 4096;

// Builds the place named in a message: the second row gives "columns 6-10 (nRollCalls)".
std::string columnsOf(const Field& f) {
  return "columns " + std::to_string(f.first) + "-" + std::to_string(f.last) + " (" + f.name + ")";
}

std::string fieldAt(int column) {
  for (const Field& f : kLine3Fields)
    if (column >= f.first && column <= f.last) return columnsOf(f);
  return "column " + std::to_string(column);
}

// Takes off blanks but not tabs. A text of blanks alone becomes empty, which is how read()
// recognises a blank file name.
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A character line read into 64 columns, padded with blanks.
std::string sixtyFour(const std::string& text) {
  std::string s = text.substr(0, kColumns);
  s.resize(kColumns, ' ');
  return s;
}

class Line3Sink : public InputSink {
 public:
  explicit Line3Sink(ControlSettings& c) : c_(c) {}
  void integer(int index, long long v) override {
    // One slot per item, in the order of kLine3Fields. The null at index 7 holds the place of
    // lopsidedCutoff, which arrives through real(); without it nSharpenPasses would be filled from
    // the wrong index.
    int* slots[] = {&c_.nDims,
                    &c_.nRollCalls,
                    &c_.nIterations,
                    &c_.nameLength,
                    &c_.polarityLegislator1,
                    &c_.polarityLegislator2,
                    &c_.minVotes,
                    nullptr,
                    &c_.nSharpenPasses};
    // The narrowing to int loses nothing, since five columns hold at most 99999.
    if (index >= 0 && index < 9 && slots[index]) *slots[index] = static_cast<int>(v);
  }
  void real(int index, double v) override {
    if (index == 7) c_.lopsidedCutoff = static_cast<float>(v);
  }
  void text(int, std::string_view) override {}

 private:
  ControlSettings& c_;
};

// Reads the five lines in order into c_, checking as it goes. The settings are usable at any
// point: a failure throws a copy of what has been read so far, with the number of lines that may
// be echoed from it.
class Reader {
 public:
  Reader(std::istream& in, const std::string& name) : lines_(in, kLongestLine) { c_.name = name; }

  ControlSettings read() {
    const std::string line1 = line(1, "the vote file name");
    withinColumns(1, line1, "the vote file name");
    c_.dataFileField = sixtyFour(line1);
    c_.dataFileName = trimRight(c_.dataFileField);
    if (c_.dataFileName.empty()) fail(1, "", "expected the vote file name, found a blank line", 1);

    // The title is only echoed: a longer one is cut to its 64 columns.
    c_.runTitle = sixtyFour(line(2, "the run title"));

    settings(line(3, "the nine numeric settings in (7I5,F6.3,I5)"));

    const std::string line4 = line(4, "the vote-record format");
    withinColumns(4, line4, "the vote-record format");
    c_.voteFormatText = sixtyFour(line4);
    const std::string line5 = line(5, "the legislator-record format");
    withinColumns(5, line5, "the legislator-record format");
    c_.legislatorFormatText = sixtyFour(line5);

    // Both run-time formats are checked now rather than when first used: a
    // bad legislator format would otherwise surface only after the scaling.
    c_.voteFormat = parse(4, c_.voteFormatText, "vote-record format");
    c_.legislatorFormat = parse(5, c_.legislatorFormatText, "legislator-record format");
    checkVoteItems();
    // The control file does not give the number of legislators, so the format is tried with 1
    // here. That does not show whether its number field is wide enough for a larger count.
    checkLegislatorFormat(c_, 1);
    return c_;
  }

 private:
  // echo is the last line whose contents c_ holds: n - 1 when line n itself is refused before
  // being stored, 3 once the settings are in, 5 once both formats are. An empty where leaves out
  // the place within the line.
  [[noreturn]] void fail(int line, const std::string& where, const std::string& what, int echo) const {
    throw ControlFileError(
        c_.name + ": line " + std::to_string(line) + (where.empty() ? "" : ", " + where) + ": " + what, line, c_, echo);
  }

  // Line n without its line end (a CR before the LF is dropped).
  std::string line(int n, const char* expected) {
    std::string text;
    // Each case but kLine ends in a call that does not return, so none falls through to the next.
    switch (lines_.next(text)) {
      case LineReader::Status::kEnd:
        fail(n, "", std::string("missing; expected ") + expected + " (the control file has five lines)", n - 1);
      case LineReader::Status::kFailed:
        fail(n, "", "cannot be read", n - 1);
      case LineReader::Status::kTooLong:
        // A file whose lines end in CR alone has no LF to stop at and can arrive as one overlong
        // line. Looking for a CR first gives the message about line ends instead of one about
        // length.
        if (text.find('\r') != std::string::npos) crAlone(n, text.find('\r'));
        fail(n, "",
             "longer than " + std::to_string(kLongestLine) + " characters; expected " + expected + " in 64 columns",
             n - 1);
      case LineReader::Status::kLine:
        break;
    }
    // Just one CR is dropped, and before the scan: one that remains is inside the line and is
    // refused there.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Done before the scan, so that the columns named in messages are counted without the mark.
    if (n == 1 && dropByteOrderMark(text)) c_.byteOrderMark = true;
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
      // character. As unsigned it is let through, so accented names are accepted.
      const auto u = static_cast<unsigned char>(text[k]);
      if (u == '\r') crAlone(n, k);
      // Lines are echoed to the console: a byte that would act on a terminal
      // has no place in them (a tab is a blank to the formats).
      if ((u < 0x20 && u != '\t') || u == 0x7f)
        fail(n, "column " + std::to_string(k + 1),
             "a control character (" + printable(text.substr(k, 1)) +
                 "); expected plain text (the file is not a control file, or was damaged)",
             n - 1);
    }
    return text;
  }

  [[noreturn]] void crAlone(int n, std::size_t at) const {
    fail(n, "column " + std::to_string(at + 1),
         "a carriage return inside the line: the file's lines seem to end in CR alone (old Mac line "
         "ends); convert them to LF or CR LF",
         n - 1);
  }

  // Text past column 64 would be cut off without a word: refused instead.
  void withinColumns(int n, const std::string& text, const char* what) const {
    if (text.size() <= kColumns) return;
    // Blanks and tabs past column 64 are harmless and pass: a line of 70 characters whose last six
    // are blank is accepted. Otherwise the message points at the first other character and quotes
    // at most 20 from there.
    const std::size_t beyond = text.find_first_not_of(" \t", kColumns);
    if (beyond == std::string::npos) return;
    fail(n, "column " + std::to_string(beyond + 1),
         std::string("text beyond the 64 columns the line holds (\"") + printable(text.substr(beyond, 20)) +
             (text.size() > beyond + 20 ? "...\")" : "\")") + "; " + what + " must fit in 64 columns",
         n - 1);
  }

  void settings(const std::string& text) {
    static const Format line3 = Format::parse(kControlSettingsRecord);
    try {
      SingleRecord record(text);
      Line3Sink sink(c_);
      const InputItem kInt{InputItem::Kind::Integer};
      const InputItem kReal{InputItem::Kind::Real};
      const InputItem items[] = {kInt, kInt, kInt, kInt, kInt, kInt, kInt, kReal, kInt};
      // A line that stops early is read as if padded with blanks. One ending at column 35 thus
      // leaves the last two settings at zero, and they become kControlLeastCutoff and 5 below.
      line3.read(record, items, sink, /*padShortRecords=*/true);
    } catch (const RecordError& e) {
      // Echoes two lines only, because the failed read may have filled just some of the settings.
      fail(3, fieldAt(e.column()), e.what(), 2);
    }

    // Zero (a blank field) takes the default; a negative value is a slip of
    // the keyboard, not a request for the default.
    struct Negative {
      int field;
      bool negative;
      std::string value;
    };
    // The first member is the row in kLine3Fields, counted from 0. nDims, nRollCalls and
    // nameLength are absent because they must be at least 1 and have their own checks below.
    const Negative negatives[] = {
        {2, c_.nIterations < 0, std::to_string(c_.nIterations)},
        {4, c_.polarityLegislator1 < 0, std::to_string(c_.polarityLegislator1)},
        {5, c_.polarityLegislator2 < 0, std::to_string(c_.polarityLegislator2)},
        {6, c_.minVotes < 0, std::to_string(c_.minVotes)},
        {7, c_.lopsidedCutoff < 0.0f, Format::parse("(F6.3)").write({c_.lopsidedCutoff})},
        {8, c_.nSharpenPasses < 0, std::to_string(c_.nSharpenPasses)},
    };
    if (c_.polarityLegislator1 == 0) c_.polarityLegislator1 = 1;
    if (c_.polarityLegislator2 == 0) c_.polarityLegislator2 = 1;
    if (c_.minVotes == 0) c_.minVotes = 10;
    // Raises any cutoff below the least one, not just zero. A negative value is kept as typed for
    // the echo, and is refused below.
    if (c_.lopsidedCutoff >= 0.0f && c_.lopsidedCutoff < kControlLeastCutoff) c_.lopsidedCutoff = kControlLeastCutoff;
    if (c_.nSharpenPasses == 0) c_.nSharpenPasses = 5;

    // The record layouts have room for 25 coordinates; counts of zero or
    // less leave nothing to read.
    if (c_.nDims < 1 || c_.nDims > kControlMostDimensions)
      fail(3, fieldAt(1),
           "expected a number of dimensions from 1 to " + std::to_string(kControlMostDimensions) + ", found " +
               std::to_string(c_.nDims),
           3);
    if (c_.nRollCalls < 1)
      fail(3, fieldAt(6), "expected at least 1 roll call, found " + std::to_string(c_.nRollCalls), 3);
    if (c_.nameLength < 1)
      fail(3, fieldAt(16), "expected a name length of at least 1, found " + std::to_string(c_.nameLength), 3);
    // Runs after the three range checks, so a line with nDims 0 and minVotes -3 is reported for
    // nDims. Among negative values the leftmost field is reported.
    for (const Negative& n : negatives)
      if (n.negative)
        fail(3, columnsOf(kLine3Fields[n.field]),
             "expected a value of 0 or more (0 or blank takes the default), found " + trimLeft(n.value), 3);
  }

  // For a text of blanks find_first_not_of gives npos, which substr would throw on; the min turns
  // it into the size, and the result is empty.
  static std::string trimLeft(const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); }

  Format parse(int n, const std::string& text, const char* what) const {
    try {
      // Only trailing blanks are removed. Leading ones stay, so that a position in the format is
      // also a column of the line.
      return Format::parse(trimRight(text));
    } catch (const FormatError& e) {
      fail(n, "column " + std::to_string(e.position()),
           std::string("invalid ") + what + " \"" + trimRight(text) + "\": " + e.what(), 5);
    }
  }

  // A format with more items in one pass than a record has would leave the
  // last votes of every record unread without a word.
  void checkVoteItems() const {
    // Counts the descriptors that take a value, with their repeats. With nameLength 11 and 500
    // roll calls a record has 511 items: (11A1,500I1) passes, while (11A1,600I1) reads 611 and is
    // refused with 100 left over. A format with fewer items than the record is not refused here.
    long long items = 0;
    for (const Descriptor& d : c_.voteFormat.pass().descriptors)
      if (d.kind == Descriptor::Kind::Integer || d.kind == Descriptor::Kind::Real || d.kind == Descriptor::Kind::Text)
        items += d.repeat;
    const long long record = static_cast<long long>(c_.nameLength) + c_.nRollCalls;
    if (items <= record) return;
    // Items are counted from 0, so index record is the first one that the record has no value for.
    const int position = c_.voteFormat.itemPosition(static_cast<std::size_t>(record), static_cast<std::size_t>(items));
    fail(4, "column " + std::to_string(position),
         "the vote-record format \"" + trimRight(c_.voteFormatText) + "\" reads " + std::to_string(items) +
             " items per record, but a record has " + std::to_string(c_.nameLength) +
             " name characters (line 3, columns 16-20) and " + std::to_string(c_.nRollCalls) +
             " votes (line 3, columns 6-10): " + std::to_string(items - record) +
             " items of every record would be left unread",
         5);
  }

  LineReader lines_;
  ControlSettings c_;
};

}  // namespace

ControlFileError::ControlFileError(const std::string& message, int line, ControlSettings partial, int echoLines)
    : std::runtime_error(message), line_(line), partial_(std::move(partial)), echoLines_(echoLines) {}

ControlSettings readControlFile(std::istream& in, const std::string& name) { return Reader(in, name).read(); }

// AT_FDCWD makes a relative path start from the current directory.
ControlSettings readControlFile(const std::filesystem::path& path, const std::string& name) {
  return readControlFile(AT_FDCWD, path, name);
}

ControlSettings readControlFile(int dir, const std::filesystem::path& path, const std::string& name) {
  const std::string shown = name.empty() ? path.string() : name;
  try {
    InputFile in(dir, path);
    return readControlFile(in, shown);
  } catch (const InputFileError& e) {
    ControlSettings none;
    none.name = shown;
    throw ControlFileError(shown + ": " + e.what(), 0, none, 0);
  }
}

void checkLegislatorFormat(const ControlSettings& c, int nLegislators) {
  const Format& f = c.legislatorFormat;
  const std::string text = trimRight(c.legislatorFormatText.empty() ? f.text() : c.legislatorFormatText);
  // A position of 0 stands for the format as a whole and leaves the column out of the message.
  auto fail = [&](int position, const std::string& what) {
    throw ControlFileError(c.name + ": line 5" + (position > 0 ? ", column " + std::to_string(position) : "") +
                               ": the legislator-record format \"" + text + "\" " + what,
                           5, c, 5);
  };
  // The tools read every record back with this format.
  for (const Descriptor& d : f.pass().descriptors) {
    if (d.kind == Descriptor::Kind::Literal)
      fail(d.position, "holds a quoted text, which cannot be read back from the result file; use nX for blanks");
    if ((d.kind == Descriptor::Kind::Integer || d.kind == Descriptor::Kind::Real) && d.width == 0)
      fail(d.position, "has a field without a width (I0 or F0.d), whose records cannot be read back");
  }

  // The record's items in order, each with what it is, at its largest.
  struct Item {
    Value value;
    std::string what;
  };
  const bool oneDim = c.nDims == 1;
  const int legislators = std::max(nLegislators, 1);
  const int counts = std::max(c.nRollCalls, 1);
  std::vector<Item> items;
  items.push_back({legislators, "the legislator number " + std::to_string(legislators)});
  // The name items are views into this string, which stays in scope until the last write below.
  // The max keeps a negative length from turning into a huge size.
  const std::string blank(static_cast<std::size_t>(std::max(c.nameLength, 0)), ' ');
  for (int k = 0; k < c.nameLength; ++k)
    items.push_back({std::string_view(blank.data() + k, 1), "name character " + std::to_string(k + 1)});
  // Neither count can exceed the number of roll calls, so that number is the widest value either
  // field must hold.
  items.push_back({counts, "an error count of " + std::to_string(counts)});
  items.push_back({counts, "a vote count of " + std::to_string(counts)});
  items.push_back({1.0f, "a correct fraction of 1.000"});
  if (oneDim) {
    items.push_back({static_cast<float>(legislators), "the rank " + std::to_string(legislators) + ".0"});
  } else {
    items.push_back({0.501f, "a polytope distance of 0.501"});
    // The minus sign makes -1 the widest coordinate: F5.3 has room for 1.000 but not for -1.000,
    // which needs six columns.
    for (int k = 0; k < c.nDims; ++k) items.push_back({-1.0f, "coordinate " + std::to_string(k + 1) + " at -1.000"});
  }
  std::vector<Value> values;
  for (const Item& item : items) values.push_back(item.value);

  const int reals = oneDim ? 2 : 2 + c.nDims;
  std::string record;
  try {
    record = f.write(values);
  } catch (const RecordError& e) {
    fail(0, "cannot write a legislator record (an integer, " + std::to_string(c.nameLength) +
                " name characters, two integers and " + std::to_string(reals) + " reals): " + e.what());
  }
  // An asterisk can only come from a field that overflowed: the name characters are blanks and
  // quoted texts were refused above.
  if (record.find('*') != std::string::npos) {
    // The first item whose field overflows: the shortest prefix that shows it.
    std::size_t bad = 0;
    // Writes the first item, then the first two, and so on. If asterisks first appear with n
    // items, item n - 1 caused them: 1200 legislators in an I3 field show at n = 1, so bad is 0.
    for (std::size_t n = 1; n <= values.size(); ++n)
      if (f.write(std::span<const Value>(values.data(), n)).find('*') != std::string::npos) {
        bad = n - 1;
        break;
      }
    fail(f.itemPosition(bad, values.size()),
         "cannot hold " + items[bad].what + ": its field would be written as asterisks");
  }
  // A format with a slash writes several lines, and the limit holds for each, so the longest is
  // measured. For "ab\ncde" start goes 0, 3, 7 and the lengths are 2 and 3.
  std::size_t longest = 0;
  for (std::size_t start = 0; start <= record.size();) {
    const std::size_t end = std::min(record.find('\n', start), record.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  if (longest > static_cast<std::size_t>(kMaxLegislatorRecord))
    fail(0, "writes records of " + std::to_string(longest) + " columns; a legislator record has at most " +
                std::to_string(kMaxLegislatorRecord));
}

// Writes lines first to last of the echo, clamped to 1 .. 5. A last of 0, the echo count of a file
// that could not be opened, writes nothing.
void writeControlEcho(const ControlSettings& c, Streams& out, int first, int last) {
  static const Format a64 = Format::parse("(A64)");
  static const Format a = Format::parse("(A)");
  static const Format line3 = Format::parse(kControlSettingsRecord);
  static const Format stars = Format::parse(kSeparatorRecord);
  const unsigned echo = kLog21 | kConsole;
  for (int n = std::max(first, 1); n <= std::min(last, 5); ++n) {
    switch (n) {
      case 1:
        out.write(echo, a64.write({c.dataFileField}));
        break;
      case 2:
        out.write(echo, a.write({c.runTitle}));
        break;
      case 3:
        // Written from the stored values and not from the line as typed, so defaults appear in
        // place of blanks.
        out.write(echo, line3.write({c.nDims, c.nRollCalls, c.nIterations, c.nameLength, c.polarityLegislator1,
                                     c.polarityLegislator2, c.minVotes, c.lopsidedCutoff, c.nSharpenPasses}));
        break;
      case 4:
        out.write(echo, a.write({c.voteFormatText}));
        break;
      default:
        out.write(echo, a.write({c.legislatorFormatText}));
        out.write(kLog21, stars.write({}));
    }
  }
}

}  // namespace velk::records
