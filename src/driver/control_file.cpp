/*
 * Takes the five control lines strictly in order and turns them into the run's parameters, echoing
 * them to the log and console on the way. Raw lines come from one sequential reader; the numeric
 * line is decoded by a fixed format into a sink that stores each value by its place in the item
 * list. The vote file is opened between the first and second lines, so a bad name stops the run
 * before the title is read. Failures of the format library are caught and rethrown as a RunError
 * that gives line and column.
 */
#include "driver/control_file.hpp"

#include <string>

#include "records/format.hpp"

namespace velk::driver {

namespace {

// Both ends are inclusive, and the table has to stay in step with the format string: seven fields
// of 5 end at column 35, the real of width 6 at 41, the last integer at 46.
struct Field {
  int first, last;  // 1-based columns
  const char* name;
};

// The nine settings of line 3 in the layout (7I5,F6.3,I5).
constexpr Field kLine3Fields[] = {
    {1, 5, "nDims"},           {6, 10, "nRollCalls"},          {11, 15, "nIterations"},
    {16, 20, "nameLength"},    {21, 25, "polarityLegislator1"}, {26, 30, "polarityLegislator2"},
    {31, 35, "minVotes"},      {36, 41, "lopsidedCutoff"},      {42, 46, "nSharpenPasses"},
};

// Turns a column into readable field text for error messages. Column 38 gives "columns 36-41
// (lopsidedCutoff)"; a column past 46 belongs to no field and gives just "column 47".
std::string fieldAt(int column) {
  for (const Field& f : kLine3Fields)
    if (column >= f.first && column <= f.last)
      return "columns " + std::to_string(f.first) + "-" + std::to_string(f.last) + " (" + f.name +
             ")";
  return "column " + std::to_string(column);
}

std::string where(int line) { return std::string(kControlFileName) + ": line " + std::to_string(line); }

// Reads forward only, so lines must be asked for in file order. The number passed in serves the
// error message and does not select a line.
class ControlReader {
 public:
  explicit ControlReader(std::ifstream& in) : in_(in) {}

  // The next line, without its line end; a missing line is an error.
  std::string line(int number, const char* expected) {
    std::string text;
    // getline fails only when nothing at all could be extracted, so a last line without a line end
    // is still accepted.
    if (!std::getline(in_, text))
      throw RunError(where(number) + ": missing; expected " + expected +
                     " (the control file has five lines)");
    // The file is opened in binary mode, which leaves the carriage return of a CRLF line end in
    // the text. Left there, it would become part of a file name or format.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }

 private:
  std::ifstream& in_;
};

// A character line read into 64 characters: cut or padded with blanks.
std::string sixtyFour(const std::string& text) {
  // A line of 70 characters loses its last 6, one of 10 gains 54 blanks, and an empty line becomes
  // 64 blanks.
  std::string s = text.substr(0, 64);
  s.resize(64, ' ');
  return s;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Line3Sink : public records::InputSink {
 public:
  explicit Line3Sink(RunParameters& p) : p_(p) {}
  void integer(int index, long long v) override {
    // Index 7 is the real cutoff, delivered through real(). Its null slot keeps index 8 lined up
    // with nSharpenPasses.
    int* slots[] = {&p_.nDims,         &p_.nRollCalls,          &p_.nIterations,
                    &p_.nameLength,    &p_.polarityLegislator1, &p_.polarityLegislator2,
                    &p_.minVotes,      nullptr,                 &p_.nSharpenPasses};
    // A field of five columns holds at most 99999, so the narrowing to int loses nothing.
    if (index >= 0 && index < 9 && slots[index]) *slots[index] = static_cast<int>(v);
  }
  void real(int index, double v) override {
    if (index == 7) p_.lopsidedCutoff = static_cast<float>(v);
  }
  void text(int, std::string_view) override {}

 private:
  RunParameters& p_;
};

// Blanks are trimmed on the right only, so positions in the trimmed text still match the columns
// of the line.
records::Format parseRunFormat(const std::string& text, int line, const char* what) {
  try {
    return records::Format::parse(trimRight(text));
  } catch (const records::FormatError& e) {
    throw RunError(where(line) + ", column " + std::to_string(e.position()) + ": invalid " + what +
                   " \"" + trimRight(text) + "\": " + e.what());
  }
}

}  // namespace

// Pass voteFile closed: open() on a stream that already has a file fails, and that would be
// reported as a vote file that cannot be opened.
RunParameters readControlFile(const std::filesystem::path& dir, records::Streams& out,
                              std::ifstream& voteFile) {
  std::ifstream in(dir / kControlFileName, std::ios::in | std::ios::binary);
  if (!in)
    throw RunError(std::string(kControlFileName) + ": cannot be opened in " +
                   (dir.empty() ? std::string(".") : dir.string()) +
                   "; expected the control file in the directory the run starts in");
  ControlReader reader(in);
  RunParameters p;

  static const records::Format a64 = records::Format::parse("(A64)");
  static const records::Format a = records::Format::parse("(A)");
  static const records::Format line3 = records::Format::parse("(7I5,F6.3,I5)");
  static const records::Format stars = records::Format::parse("(1X,78('*'))");

  p.dataFileField = sixtyFour(reader.line(1, "the vote file name"));
  p.dataFileName = trimRight(p.dataFileField);
  out.write(records::kLog21 | records::kConsole, a64.write({p.dataFileField}));

  if (p.dataFileName.empty()) throw RunError(where(1) + ": expected the vote file name, found a blank line");
  std::filesystem::path votePath(p.dataFileName);
  // With dir "run", the name "votes.dat" opens "run/votes.dat"; an absolute path is used as it
  // stands.
  if (votePath.is_relative()) votePath = dir / votePath;
  voteFile.open(votePath, std::ios::in | std::ios::binary);
  if (!voteFile)
    throw RunError(p.dataFileName + ": cannot be opened (named on line 1 of " +
                   std::string(kControlFileName) + "); expected an existing vote file");

  p.runTitle = sixtyFour(reader.line(2, "the run title"));
  out.write(records::kLog21 | records::kConsole, a.write({p.runTitle}));

  std::string settings = reader.line(3, "the nine numeric settings in (7I5,F6.3,I5)");
  try {
    records::SingleRecord record(settings);
    Line3Sink sink(p);
    const records::InputItem kInt{records::InputItem::Kind::Integer};
    const records::InputItem kReal{records::InputItem::Kind::Real};
    // The order must match both the format and the sink's slots: seven integers, the real at index
    // 7, then one integer.
    const records::InputItem items[] = {kInt, kInt, kInt, kInt, kInt, kInt, kInt, kReal, kInt};
    line3.read(record, items, sink, /*padShortRecords=*/true);
  } catch (const records::RecordError& e) {
    throw RunError(where(3) + ", " + fieldAt(e.column()) + ": " + e.what());
  }

  // Values below the limit count as not given. A minVotes of 0 or -3 becomes 10 while 1 is kept,
  // and a cutoff of 0.003 is raised to 0.005.
  if (p.polarityLegislator1 < 1) p.polarityLegislator1 = 1;
  if (p.polarityLegislator2 < 1) p.polarityLegislator2 = 1;
  if (p.minVotes < 1) p.minVotes = 10;
  if (p.lopsidedCutoff < 0.005f) p.lopsidedCutoff = 0.005f;
  if (p.nSharpenPasses < 1) p.nSharpenPasses = 5;

  // Echoed after the defaults, so the log holds the values the run uses, and before the range
  // checks, so a rejected value is on record too.
  out.write(records::kLog21 | records::kConsole,
            line3.write({p.nDims, p.nRollCalls, p.nIterations, p.nameLength, p.polarityLegislator1,
                         p.polarityLegislator2, p.minVotes, p.lopsidedCutoff, p.nSharpenPasses}));

  // The record layouts have room for 25 coordinates; counts of zero or less
  // leave nothing to read.
  if (p.nDims < 1 || p.nDims > 25)
    throw RunError(where(3) + ", " + fieldAt(1) + ": expected a number of dimensions from 1 to 25, found " +
                   std::to_string(p.nDims));
  if (p.nRollCalls < 1)
    throw RunError(where(3) + ", " + fieldAt(6) + ": expected at least 1 roll call, found " +
                   std::to_string(p.nRollCalls));
  if (p.nameLength < 1)
    throw RunError(where(3) + ", " + fieldAt(16) + ": expected a name length of at least 1, found " +
                   std::to_string(p.nameLength));

  // The cut at 64 characters applies to the formats as well: a longer one loses its tail, closing
  // parenthesis included, and is then parsed in that form.
  p.voteFormatText = sixtyFour(reader.line(4, "the vote-record format"));
  out.write(records::kLog21 | records::kConsole, a.write({p.voteFormatText}));
  p.legislatorFormatText = sixtyFour(reader.line(5, "the legislator-record format"));
  out.write(records::kLog21 | records::kConsole, a.write({p.legislatorFormatText}));
  out.write(records::kLog21, stars.write({}));

  // Both run-time formats are checked now rather than when first used: a bad
  // legislator format would otherwise surface only after the whole scaling.
  p.voteFormat = parseRunFormat(p.voteFormatText, 4, "vote-record format");
  p.legislatorFormat = parseRunFormat(p.legislatorFormatText, 5, "legislator-record format");
  return p;
}

}  // namespace velk::driver
