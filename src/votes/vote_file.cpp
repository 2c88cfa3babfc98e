// Reading the vote data file with the control file's run-time format.
//
// A large vote file holds tens of thousands of one-digit fields per record and
// thousands of records, so decoding it item by item through Format::read would
// dominate the start of a run. When the format is a flat run of A1 name cells,
// Iw vote fields and nX skips (groups allowed, no reversion), every item sits at
// a fixed column of its record: readVoteFile then builds that column table once
// and decodes each record straight from it. Any field the table decoder is not
// sure about (a sign, a stray character, a record too short) sends that record
// through Format::read, so both decoders give the same codes and the same
// errors by construction.
#include "votes/vote_file.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "records/input_file.hpp"
#include "votes/vote_codes.hpp"

namespace velk::votes {
namespace {

using records::InputItem;

// One field of the column table: 0-based first column and width.
struct Field {
  int column;
  int width;
};

// The column table of voteFormat: the field of each of the nameLength +
// nRollCalls items, read from the parsed format's pass. False when the format
// is outside the shape the table decoder handles (anything but A1 or A cells
// for the names, Iw or Iw.m fields for the votes and nX skips, a pass too
// short for the items, or a literal or record end after the last item, where
// the record reader would stop or read on); those records go through
// Format::read.
bool columnTable(const records::Format& voteFormat, int nameLength, int nRollCalls, std::vector<Field>& fields) {
  using Kind = records::Descriptor::Kind;
  const std::size_t total = static_cast<std::size_t>(nameLength) + static_cast<std::size_t>(nRollCalls);
  fields.clear();
  fields.reserve(total);
  long long column = 0;
  for (const records::Descriptor& d : voteFormat.pass().descriptors) {
    if (fields.size() == total) {
      // The reader goes on past the last item up to the next data descriptor.
      if (d.kind == Kind::Skip) continue;
      return d.kind != Kind::Literal && d.kind != Kind::NewRecord;
    }
    switch (d.kind) {
      case Kind::Skip:
        column += d.width;
        break;
      case Kind::Colon:
        break;
      case Kind::Text:
      case Kind::Integer: {
        const bool text = d.kind == Kind::Text;
        // A wider A field keeps only its rightmost character in a name cell:
        // left to Format::read, as is I0, which cannot read.
        if (text ? d.width > 1 : d.width <= 0) return false;
        const int width = text ? 1 : d.width;
        for (std::int32_t r = 0; r < d.repeat; ++r) {
          if (fields.size() == total) return true;  // the rest of the repeat is never reached
          if ((fields.size() < static_cast<std::size_t>(nameLength)) != text) return false;
          fields.push_back({static_cast<int>(column), width});
          column += width;
        }
        break;
      }
      default:
        return false;
    }
  }
  return fields.size() == total;
}

// The most columns one record line can give the format: the widest record
// of a pass (a pass can end records with '/').
std::size_t recordColumns(const records::FormatPass& pass) {
  using Kind = records::Descriptor::Kind;
  std::size_t widest = 0, columns = 0;
  for (const records::Descriptor& d : pass.descriptors) {
    const auto width = static_cast<std::size_t>(std::max(d.width, 1));
    switch (d.kind) {
      case Kind::Integer:
      case Kind::Real:
      case Kind::Text:
        columns += width * static_cast<std::size_t>(d.repeat);
        break;
      case Kind::Skip:
      case Kind::Literal:
        columns += static_cast<std::size_t>(d.width);
        break;
      case Kind::NewRecord:
        widest = std::max(widest, columns);
        columns = 0;
        break;
      default:
        break;
    }
  }
  return std::max(widest, columns);
}

// A line may hold this much more than its format reads (trailing fields,
// comments); anything longer is not a vote record, and a file without line
// ends (or /dev/zero behind a name) is refused once it has given this much.
constexpr std::size_t kLineSlack = std::size_t{1} << 20;

std::string quoted(std::string_view s) { return "'" + records::printable(s) + "'"; }

std::string where(const std::string& fileName, long long line, int column) {
  std::string s = fileName + ": line " + std::to_string(line);
  if (column > 0) s += ", column " + std::to_string(column);
  return s + ": ";
}

// The lines of the vote file, numbered, without their line ends (a CR
// before the LF is dropped, so that files written with CR LF read the same).
// A line too long for any record, a CR inside a line (a file whose lines end
// in CR alone reads as one line) and a failing read end the run. A
// byte-order mark before the first line is dropped, and blank lines at the
// end of the file are its end, not records (records::DataLines).
class VoteLines {
 public:
  VoteLines(std::istream& in, const std::string& fileName, std::size_t recordColumns)
      : in_(in),
        fileName_(fileName),
        recordColumns_(recordColumns),
        reader_(in, recordColumns + kLineSlack),
        lines_([this](std::string& line) { return read(line); }) {}

  bool next(std::string& line) { return lines_.next(line); }
  bool droppedByteOrderMark() const { return lines_.droppedByteOrderMark(); }

 private:
  bool read(std::string& line) {
    switch (reader_.next(line)) {
      case records::LineReader::Status::kEnd:
        return false;
      case records::LineReader::Status::kFailed: {
        std::string why;
        if (const auto* file = dynamic_cast<const records::InputFile*>(&in_))
          if (!file->readError().empty()) why = " (" + file->readError() + ")";
        throw VoteFileError(fileName_ + ": cannot be read after line " + std::to_string(reader_.lineNumber()) + why +
                            "; the records read so far are not taken as the whole file");
      }
      case records::LineReader::Status::kTooLong:
        throw VoteFileError(where(fileName_, reader_.lineNumber(), 0) + "longer than " +
                            std::to_string(recordColumns_ + kLineSlack) + " characters, while the vote format reads " +
                            std::to_string(recordColumns_) + " columns of a record" + contentHint(line) +
                            "; this is not a vote record");
      case records::LineReader::Status::kLine:
        break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::size_t cr = line.find('\r'); cr != std::string::npos)
      throw VoteFileError(where(fileName_, reader_.lineNumber(), static_cast<int>(cr) + 1) +
                          "a carriage return inside the line: the file's lines seem to end in "
                          "CR alone (old Mac line ends); convert them to LF or CR LF");
    return true;
  }

  static std::string contentHint(const std::string& line) {
    if (line.find('\r') != std::string::npos)
      return " (it holds carriage returns: the file's lines seem to end in CR alone, old Mac "
             "line ends; convert them to LF or CR LF)";
    if (line.find('\0') != std::string::npos) return " (it holds NUL bytes)";
    return "";
  }

  std::istream& in_;
  const std::string& fileName_;
  std::size_t recordColumns_;
  records::LineReader reader_;
  records::DataLines lines_;
};

std::string expected(int item, int nameLength) {
  if (item < nameLength)
    return "expected name character " + std::to_string(item + 1) + " of " + std::to_string(nameLength);
  return "expected a vote digit 0-9";
}

// What a field holds, for a message.
std::string found(const std::string& line, Field f) {
  std::size_t c = static_cast<std::size_t>(f.column);
  if (c >= line.size()) return "found the end of the record";
  std::size_t n = std::min(static_cast<std::size_t>(f.width), line.size() - c);
  std::string s = "found " + quoted(std::string_view(line).substr(c, n));
  if (n < static_cast<std::size_t>(f.width)) s += " and the end of the record";
  return s;
}

// Receives the items of one record from Format::read into the raw arrays.
// An out-of-range vote code is remembered, not thrown, so that the reader is
// never unwound from inside.
class RecordSink : public records::InputSink {
 public:
  RecordSink(int nameLength, int nRollCalls) : nameLength_(nameLength), nRollCalls_(nRollCalls) {}

  void start(char* names, std::int8_t* codes) {
    names_ = names;
    codes_ = codes;
    received_ = 0;
    badItem_ = -1;
  }

  void integer(int index, long long value) override {
    note(index);
    int k = index - nameLength_;
    if (k < 0 || k >= nRollCalls_) return;
    if (value < 0 || value > 9) {
      if (badItem_ < 0) {
        badItem_ = index;
        badValue_ = value;
      }
      value = 0;
    }
    codes_[k] = static_cast<std::int8_t>(value);
  }
  void real(int index, double) override { note(index); }
  void text(int index, std::string_view value) override {
    note(index);
    if (index >= 0 && index < nameLength_) names_[index] = value.empty() ? ' ' : value.front();
  }

  int received() const { return received_; }
  int badItem() const { return badItem_; }
  long long badValue() const { return badValue_; }

 private:
  void note(int index) { received_ = std::max(received_, index + 1); }

  int nameLength_;
  int nRollCalls_;
  char* names_ = nullptr;
  std::int8_t* codes_ = nullptr;
  int received_ = 0;
  int badItem_ = -1;
  long long badValue_ = 0;
};

// Lines for one Format::read of the general decoder, numbered for messages.
class LineSource : public records::RecordSource {
 public:
  explicit LineSource(VoteLines& source) : source_(source) {}
  void startRead() {
    lines_.clear();
    first_ = lineNo_ + 1;
  }
  bool next(std::string& line) override {
    if (!source_.next(line)) return false;
    ++lineNo_;
    lines_.push_back(line);
    return true;
  }
  long long firstLine() const { return first_; }
  // Line r of the current read, or null.
  const std::string* line(int r) const {
    return r >= 0 && static_cast<std::size_t>(r) < lines_.size() ? &lines_[r] : nullptr;
  }

 private:
  VoteLines& source_;
  long long lineNo_ = 0;
  long long first_ = 1;
  std::vector<std::string> lines_;
};

// Reads the records into RawVotes, or, given cast, each record's cast votes
// into cast with the codes array left empty (one record's codes are held).
class VoteReader {
 public:
  VoteReader(std::istream& in, const std::string& fileName, const records::Format& fmt, int nameLength, int nRollCalls,
             std::vector<CastVote>* cast)
      : in_(in),
        lines_(in, fileName, recordColumns(fmt.pass())),
        fileName_(fileName),
        fmt_(fmt),
        nameLength_(nameLength),
        nRollCalls_(nRollCalls),
        sink_(nameLength, nRollCalls),
        cast_(cast) {
    items_.reserve(static_cast<std::size_t>(nameLength) + nRollCalls);
    for (int i = 0; i < nameLength; ++i) items_.push_back({InputItem::Kind::Text, 1});
    for (int j = 0; j < nRollCalls; ++j) items_.push_back({InputItem::Kind::Integer, 0});
    raw_.nRollCalls = nRollCalls;
    raw_.nameLength = nameLength;
  }

  RawVotes byColumnTable(const std::vector<Field>& fields) {
    const Field* nameFields = fields.data();
    const Field* voteFields = fields.data() + nameLength_;
    std::size_t needed = fields.empty() ? 0 : static_cast<std::size_t>(fields.back().column) + fields.back().width;
    bool narrow = std::all_of(voteFields, voteFields + nRollCalls_, [](const Field& f) { return f.width == 1; });
    std::vector<int> voteColumns(static_cast<std::size_t>(nRollCalls_));
    for (int k = 0; k < nRollCalls_; ++k) voteColumns[k] = voteFields[k].column;

    const std::size_t readColumns = recordColumns(fmt_.pass());
    std::string line;
    long long lineNo = 0;
    while (lines_.next(line)) {
      ++lineNo;
      if (lineNo == 1) reserveFor(line.size() + 1);
      grow();
      char* names = lastNames();
      std::int8_t* codes = lastCodes();
      bool clean = line.size() >= needed;
      if (clean) {
        const char* s = line.data();
        for (int i = 0; i < nameLength_; ++i) names[i] = s[nameFields[i].column];
        if (narrow) {
          for (int k = 0; k < nRollCalls_; ++k) {
            unsigned char c = static_cast<unsigned char>(s[voteColumns[k]]);
            unsigned d = c - static_cast<unsigned>('0');
            if (d <= 9u) {
              codes[k] = static_cast<std::int8_t>(d);
            } else if (c == ' ') {
              codes[k] = 0;
            } else {
              clean = false;
              break;
            }
          }
        } else {
          for (int k = 0; k < nRollCalls_ && clean; ++k) {
            int v = 0;
            if (!wideField(s + voteFields[k].column, voteFields[k].width, v)) {
              clean = false;
            } else if (v > 9) {
              throw VoteFileError(where(fileName_, lineNo, voteFields[k].column + 1) +
                                  expected(nameLength_ + k, nameLength_) + ", " + found(line, voteFields[k]));
            } else {
              codes[k] = static_cast<std::int8_t>(v);
            }
          }
        }
      }
      if (!clean) readOneRecord(line, lineNo, fields, names, codes);
      noteUnread(line, readColumns, lineNo);
      keepCastVotes();
      ++raw_.nRecords;
    }
    raw_.byteOrderMark = lines_.droppedByteOrderMark();
    return std::move(raw_);
  }

  RawVotes byFormat() {
    LineSource source(lines_);
    const records::FormatPass pass = fmt_.pass();
    const bool oneLine =
        std::none_of(pass.descriptors.begin(), pass.descriptors.end(),
                     [](const records::Descriptor& d) { return d.kind == records::Descriptor::Kind::NewRecord; });
    const std::size_t readColumns = recordColumns(pass);
    for (;;) {
      grow();
      sink_.start(lastNames(), lastCodes());
      source.startRead();
      bool got = false;
      try {
        got = fmt_.read(source, items_, sink_, false);
      } catch (const records::RecordError& e) {
        long long lineNo = source.firstLine() + e.record();
        std::string text = where(fileName_, lineNo, e.column()) +
                           expected(std::min(sink_.received(), nameLength_ + nRollCalls_ - 1), nameLength_);
        const std::string* line = source.line(e.record());
        if (line && e.column() > 0)
          text += ", " + found(*line, {e.column() - 1, 1}) + " (" + e.what() + ")";
        else
          text += std::string(": ") + e.what();
        throw VoteFileError(text);
      }
      if (!got) break;
      if (sink_.badItem() >= 0)
        throw VoteFileError(where(fileName_, source.firstLine(), 0) + "roll call " +
                            std::to_string(sink_.badItem() - nameLength_ + 1) + ": " +
                            expected(sink_.badItem(), nameLength_) + ", found " + std::to_string(sink_.badValue()));
      // A record of one line has its columns; one over several lines (a
      // format with '/', or one that reverts) is not told apart here.
      if (oneLine && source.line(0) && !source.line(1)) noteUnread(*source.line(0), readColumns, source.firstLine());
      keepCastVotes();
      ++raw_.nRecords;
    }
    shrinkToRecords();
    raw_.byteOrderMark = lines_.droppedByteOrderMark();
    return std::move(raw_);
  }

 private:
  // Blanks are ignored inside a numeric field and an all-blank field is zero;
  // any other character is left to Format::read. Values above 9 stop counting
  // early: they are an error either way.
  static bool wideField(const char* s, int width, int& value) {
    int v = 0;
    for (int c = 0; c < width; ++c) {
      char ch = s[c];
      if (ch >= '0' && ch <= '9') {
        if (v <= 9) v = v * 10 + (ch - '0');
      } else if (ch != ' ') {
        return false;
      }
    }
    value = v;
    return true;
  }

  // Columns past the last one the format reads that hold more than blanks:
  // votes beyond the roll calls line 3 declares, most likely.
  void noteUnread(const std::string& line, std::size_t readColumns, long long lineNo) {
    const std::size_t last = line.find_last_not_of(" \t");
    if (last == std::string::npos || last < readColumns) return;
    const auto unread = static_cast<long long>(last + 1 - readColumns);
    if (raw_.recordsWithUnreadColumns++ == 0) raw_.firstLineWithUnreadColumns = lineNo;
    raw_.unreadColumns = std::max(raw_.unreadColumns, unread);
  }

  // The record the table decoder was not sure about, read the general way.
  void readOneRecord(const std::string& line, long long lineNo, const std::vector<Field>& fields, char* names,
                     std::int8_t* codes) {
    records::SingleRecord source(line);
    sink_.start(names, codes);
    try {
      fmt_.read(source, items_, sink_, false);
    } catch (const records::RecordError& e) {
      // Name the field the reader stopped at, by its column when it gives one.
      int item = std::min(sink_.received(), static_cast<int>(fields.size()) - 1);
      if (e.column() > 0) {
        auto it = std::upper_bound(fields.begin(), fields.end(), e.column() - 1,
                                   [](int c, const Field& f) { return c < f.column; });
        if (it != fields.begin()) item = static_cast<int>(it - fields.begin()) - 1;
      }
      if (item < 0) throw VoteFileError(where(fileName_, lineNo, e.column()) + e.what());
      throw VoteFileError(where(fileName_, lineNo, fields[item].column + 1) + expected(item, nameLength_) + ", " +
                          found(line, fields[item]));
    }
    if (sink_.badItem() >= 0) {
      const Field& f = fields[sink_.badItem()];
      throw VoteFileError(where(fileName_, lineNo, f.column + 1) + expected(sink_.badItem(), nameLength_) + ", " +
                          found(line, f));
    }
  }

  // Sizes the arrays for the whole file from its length when the stream can
  // tell it, so that a large file is not copied while the arrays grow. It is
  // a guess from the first line: capped, and given up when memory is short.
  void reserveFor(std::size_t recordBytes) {
    std::istream::pos_type here = in_.tellg();
    if (here == std::istream::pos_type(-1)) return;
    in_.seekg(0, std::ios::end);
    std::istream::pos_type end = in_.tellg();
    in_.seekg(here);
    if (end == std::istream::pos_type(-1) || !in_) {
      in_.clear();
      in_.seekg(here);
      return;
    }
    std::size_t remaining = static_cast<std::size_t>(end - here);
    // Every vote code takes at least one byte of the file: however short the
    // first line, the guess never reserves more codes than the file has bytes.
    std::size_t records = 2 + remaining / recordBytes;
    records = std::min(records, 2 + remaining / static_cast<std::size_t>(std::max(nRollCalls_, 1)));
    // And never more than kMaxReservation codes: past that the arrays grow.
    records = std::min(records, kMaxReservation / static_cast<std::size_t>(std::max(nRollCalls_, 1)));
    try {
      if (cast_ == nullptr) raw_.codes.reserve(records * static_cast<std::size_t>(nRollCalls_));
      raw_.names.reserve(records * static_cast<std::size_t>(nameLength_));
    } catch (const std::bad_alloc&) {
      // Too large a guess; the arrays grow as records come.
    } catch (const std::length_error&) {
    }
  }

  static constexpr std::size_t kMaxReservation = std::size_t{1} << 30;

  // A record's codes start as 0, in the array or in the one record held.
  void grow() {
    if (cast_ == nullptr)
      raw_.codes.resize(raw_.codes.size() + static_cast<std::size_t>(nRollCalls_));
    else
      row_.assign(static_cast<std::size_t>(nRollCalls_), 0);
    raw_.names.resize(raw_.names.size() + static_cast<std::size_t>(nameLength_));
  }
  void shrinkToRecords() {
    if (cast_ == nullptr) raw_.codes.resize(static_cast<std::size_t>(raw_.nRecords) * nRollCalls_);
    raw_.names.resize(static_cast<std::size_t>(raw_.nRecords) * nameLength_);
  }
  char* lastNames() { return raw_.names.data() + raw_.names.size() - nameLength_; }
  std::int8_t* lastCodes() {
    return cast_ == nullptr ? raw_.codes.data() + raw_.codes.size() - nRollCalls_ : row_.data();
  }
  // The record just read (number raw_.nRecords) gives its cast votes.
  void keepCastVotes() {
    if (cast_ == nullptr) return;
    for (int k = 0; k < nRollCalls_; ++k)
      if (screenedCode(row_[static_cast<std::size_t>(k)]) != kNotCast)
        cast_->push_back(CastVote{raw_.nRecords, k, row_[static_cast<std::size_t>(k)]});
  }

  std::istream& in_;
  VoteLines lines_;
  const std::string& fileName_;
  const records::Format& fmt_;
  int nameLength_;
  int nRollCalls_;
  std::vector<InputItem> items_;
  RecordSink sink_;
  std::vector<CastVote>* cast_;
  std::vector<std::int8_t> row_;  // with cast_: the codes of the record being read
  RawVotes raw_;
};

// The first line of a vote file of cast votes. It holds neither a digit nor
// a blank, so that no record of a one-line vote format (see columnTable) can
// be it: an integer field over it reads a letter, one past it finds the
// record's end.
constexpr std::string_view kCastVotesSignature = "#velk-cast-votes";

// signatureLine: whether the stream opens with the signature line.
//
//   in    in   the stream at its start; left after the bytes taken (at
//              most 64, up to the first line end, which stays unread)
//   head  out  the bytes taken
//   mark  out  whether a byte-order mark came before the line
bool signatureLine(std::istream& in, std::string& head, bool& mark) {
  head.clear();
  for (auto c = in.rdbuf()->sgetc(); c != std::char_traits<char>::eof() && c != '\n' && head.size() < 64;
       c = in.rdbuf()->snextc())
    head += static_cast<char>(c);
  std::string_view text = head;
  mark = text.substr(0, records::kByteOrderMark.size()) == records::kByteOrderMark;
  if (mark) text.remove_prefix(records::kByteOrderMark.size());
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text == kCastVotesSignature && in.rdbuf()->sgetc() == '\n';
}

// A stream that cannot seek back, read again from its start: the bytes
// taken to look at its first line, then the rest of it.
class PrefixedBuffer : public std::streambuf {
 public:
  PrefixedBuffer(std::string prefix, std::streambuf* rest) : buffer_(std::move(prefix)), rest_(rest) {
    setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    buffer_.resize(std::size_t{1} << 16);
    const std::streamsize n = rest_->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string buffer_;
  std::streambuf* rest_;
};

// A whole number of the text, or nothing (digits only, at most 9 of them).
std::optional<long long> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The blank- or tab-separated fields of a line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    const std::size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
    if (k > start) out.push_back(line.substr(start, k - start));
  }
  return out;
}

// The cell and code of a line of cast votes, its fields checked.
//   f           in  the line's fields
//   nRecords    in  the legislators the file declares
//   nRollCalls  in  the roll calls of the control file
//   fail        in  the fault of the line's field (1-based; 0 the line)
template <class Fail>
CastVote castVoteOf(const std::vector<std::string_view>& f, int nRecords, int nRollCalls, const Fail& fail) {
  if (f.size() != 3)
    throw fail(0, "expected three fields (legislator, roll call, vote code), found " + std::to_string(f.size()));
  const auto legislator = wholeNumber(f[0]);
  if (!legislator || *legislator < 1 || *legislator > nRecords)
    throw fail(1, "expected a legislator from 1 to " + std::to_string(nRecords) + ", found " + votes::quoted(f[0]));
  const auto rollCall = wholeNumber(f[1]);
  if (!rollCall || *rollCall < 1 || *rollCall > nRollCalls)
    throw fail(2, "expected a roll call from 1 to " + std::to_string(nRollCalls) + ", found " + votes::quoted(f[1]));
  const auto code = wholeNumber(f[2]);
  if (!code || *code > 9) throw fail(3, "expected a vote digit 0-9, found " + votes::quoted(f[2]));
  return CastVote{static_cast<std::int32_t>(*legislator - 1), static_cast<std::int32_t>(*rollCall - 1),
                  static_cast<std::int8_t>(*code)};
}

// The first of the entries (in their order) that gives a cell an earlier
// one gave, or entries.size(): the entries' places sorted by cell, then by
// place. Index is wide enough to number the entries.
template <class Index>
std::size_t firstRepeatBy(const std::vector<CastVote>& entries, int nRollCalls) {
  std::vector<Index> order(entries.size());
  for (std::size_t e = 0; e < order.size(); ++e) order[e] = static_cast<Index>(e);
  const auto cellOf = [&](Index e) {
    return static_cast<std::uint64_t>(entries[e].legislator) * static_cast<std::uint64_t>(nRollCalls) +
           static_cast<std::uint64_t>(entries[e].rollCall);
  };
  std::sort(order.begin(), order.end(), [&](Index a, Index b) {
    const std::uint64_t ca = cellOf(a), cb = cellOf(b);
    return ca != cb ? ca < cb : a < b;
  });
  std::size_t first = entries.size();
  for (std::size_t k = 1; k < order.size(); ++k)
    if (cellOf(order[k]) == cellOf(order[k - 1])) first = std::min(first, static_cast<std::size_t>(order[k]));
  return first;
}

std::size_t firstRepeat(const std::vector<CastVote>& entries, int nRollCalls) {
  if (entries.size() <= std::numeric_limits<std::uint32_t>::max())
    return firstRepeatBy<std::uint32_t>(entries, nRollCalls);
  return firstRepeatBy<std::size_t>(entries, nRollCalls);
}

// The cast votes after the signature line: "legislators N", then N name
// lines (a name field of nameLength characters at most, padded with
// blanks), then one line per cast vote, "legislator roll-call code" (1-based,
// the code 0-9), in any order, each cell at most once. Laid out as the
// records of the dense file of the same votes, or, given cast, kept as its
// cast votes (see readCastVotesOf).
RawVotes readCastVotes(std::istream& in, const std::string& fileName, int nameLength, int nRollCalls,
                       bool byteOrderMark, std::vector<CastVote>* cast) {
  VoteLines lines(in, fileName, static_cast<std::size_t>(nameLength) + 64);
  std::string line;
  long long lineNumber = 1;  // the signature's
  const auto fail = [&](int field, const std::string& what) -> VoteFileError {
    return VoteFileError(fileName + ": line " + std::to_string(lineNumber) +
                         (field > 0 ? ", field " + std::to_string(field) : std::string()) + ": " + what);
  };
  const auto nextLine = [&] {
    const bool more = lines.next(line);
    ++lineNumber;
    return more;
  };
  if (!nextLine()) throw fail(0, "expected \"legislators N\" after the line " + std::string(kCastVotesSignature));
  const std::vector<std::string_view> head = fieldsOf(line);
  const auto count = head.size() == 2 && head[0] == "legislators" ? wholeNumber(head[1]) : std::nullopt;
  if (!count || *count < 1)
    throw fail(0, "expected \"legislators N\" with N a whole number from 1, found " + votes::quoted(line));
  RawVotes raw;
  raw.nRecords = static_cast<int>(*count);
  raw.nRollCalls = nRollCalls;
  raw.nameLength = nameLength;
  raw.byteOrderMark = byteOrderMark;
  raw.names.assign(static_cast<std::size_t>(raw.nRecords) * static_cast<std::size_t>(nameLength), ' ');
  for (int i = 0; i < raw.nRecords; ++i) {
    if (!nextLine())
      throw fail(0, "expected the name of legislator " + std::to_string(i + 1) + " of " + std::to_string(raw.nRecords) +
                        ", found the end of the file");
    if (line.size() > static_cast<std::size_t>(nameLength))
      throw fail(0, "a name of " + std::to_string(line.size()) + " characters, while the name field holds " +
                        std::to_string(nameLength));
    std::copy(line.begin(), line.end(), raw.names.begin() + static_cast<std::ptrdiff_t>(i) * nameLength);
  }
  const long long firstVoteLine = lineNumber + 1;
  const auto secondVote = [&](const CastVote& v) {
    return "a second vote of legislator " + std::to_string(v.legislator + 1) + " on roll call " +
           std::to_string(v.rollCall + 1);
  };
  if (cast != nullptr) {
    // Every cell given, in file order (its line follows from its place),
    // until the cells given twice are looked for; then the cast votes alone.
    std::vector<CastVote>& given = *cast;
    given.clear();
    const auto checkRepeats = [&] {
      const std::size_t repeat = firstRepeat(given, nRollCalls);
      if (repeat == given.size()) return;
      lineNumber = firstVoteLine + static_cast<long long>(repeat);
      throw fail(0, secondVote(given[repeat]));
    };
    try {
      while (nextLine()) given.push_back(castVoteOf(fieldsOf(line), raw.nRecords, nRollCalls, fail));
    } catch (const VoteFileError&) {
      // A cell given twice before the fault is the first fault of the file.
      const long long faultLine = lineNumber;
      checkRepeats();
      lineNumber = faultLine;
      throw;
    }
    checkRepeats();
    std::erase_if(given, [](const CastVote& v) { return screenedCode(v.code) == kNotCast; });
    given.shrink_to_fit();
    return raw;
  }
  raw.codes.assign(static_cast<std::size_t>(raw.nRecords) * static_cast<std::size_t>(nRollCalls), 0);
  // A given cell is marked by a code beyond 9 until every vote is in.
  constexpr std::int8_t kGiven = 16;
  while (nextLine()) {
    const CastVote v = castVoteOf(fieldsOf(line), raw.nRecords, nRollCalls, fail);
    std::int8_t& cell = raw.codes[static_cast<std::size_t>(v.legislator) * static_cast<std::size_t>(nRollCalls) +
                                  static_cast<std::size_t>(v.rollCall)];
    if (cell >= kGiven) throw fail(0, secondVote(v));
    cell = static_cast<std::int8_t>(kGiven + v.code);
  }
  for (std::int8_t& c : raw.codes)
    if (c >= kGiven) c = static_cast<std::int8_t>(c - kGiven);
  return raw;
}

// The records, or with cast their cast votes alone (readCastVotesOf).
RawVotes readRecords(std::istream& in, const std::string& fileName, const records::Format& voteFormat, int nameLength,
                     int nRollCalls, VoteDecoding decoding, std::vector<CastVote>* cast) {
  if (nameLength < 0 || nRollCalls < 0)
    throw std::invalid_argument("readVoteFile: negative name length or roll-call count");
  std::vector<Field> fields;
  const bool oneLine = columnTable(voteFormat, nameLength, nRollCalls, fields);
  static_assert(kCastVotesSignature.find_first_of(" 0123456789") == std::string_view::npos);
  // A file that opens with the signature holds cast votes, under a one-line
  // format, where no record can be that line; anything else is read as
  // records from its start.
  std::istream* records = &in;
  std::optional<PrefixedBuffer> again;
  std::optional<std::istream> againStream;
  const auto first = in.rdbuf()->sgetc();
  if (first == '#' || first == static_cast<unsigned char>(records::kByteOrderMark[0])) {
    const std::istream::pos_type start = in.tellg();
    std::string head;
    bool mark = false;
    if (oneLine && signatureLine(in, head, mark)) {
      in.rdbuf()->sbumpc();  // its line end
      return readCastVotes(in, fileName, nameLength, nRollCalls, mark, cast);
    }
    in.clear();
    // The bytes taken go back: by seeking, or, on a pipe, in front of the rest.
    if (!head.empty() && (start == std::istream::pos_type(-1) || !in.seekg(start))) {
      in.clear();
      again.emplace(head, in.rdbuf());
      againStream.emplace(&*again);
      records = &*againStream;
    }
  }
  VoteReader reader(*records, fileName, voteFormat, nameLength, nRollCalls, cast);
  RawVotes raw = decoding == VoteDecoding::Auto && oneLine ? reader.byColumnTable(fields) : reader.byFormat();
  // The votes' room past their count is not held through the screening.
  if (cast != nullptr) cast->shrink_to_fit();
  return raw;
}

}  // namespace

// readVoteFile
//   in          in   the open vote file, read to its end
//   fileName    in   its name, for messages
//   voteFormat  in   the parsed run-time format
//   nameLength  in   one-character name items at the front of each record
//   nRollCalls  in   integer vote items after them
//   decoding    in   Auto: the column table when the format allows it;
//                    General: every record through Format::read
// Returns the records as read; throws VoteFileError at the first record that
// cannot be read.
RawVotes readVoteFile(std::istream& in, const std::string& fileName, const records::Format& voteFormat, int nameLength,
                      int nRollCalls, VoteDecoding decoding) {
  return readRecords(in, fileName, voteFormat, nameLength, nRollCalls, decoding, nullptr);
}

RawVotes readCastVotesOf(std::istream& in, const std::string& fileName, const records::Format& voteFormat,
                         int nameLength, int nRollCalls, std::vector<CastVote>& cast, VoteDecoding decoding) {
  cast.clear();
  return readRecords(in, fileName, voteFormat, nameLength, nRollCalls, decoding, &cast);
}

bool holdsCastVotes(std::istream& in, const records::Format& voteFormat, int nameLength, int nRollCalls) {
  std::vector<Field> fields;
  if (nameLength < 0 || nRollCalls < 0 || !columnTable(voteFormat, nameLength, nRollCalls, fields)) return false;
  std::string head;
  bool mark = false;
  return signatureLine(in, head, mark);
}

}  // namespace velk::votes
