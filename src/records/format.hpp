// Fixed-format records in edit-descriptor notation.
//
// A Format is parsed once from its text, e.g. "(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))",
// into a flat program of edit descriptors, and then reused for every record
// (a vote record can hold tens of thousands of items). A parsed Format is
// immutable: one Format can write and read on many threads at once.
//
// Output follows standard fixed-format record I/O, as the GNU Fortran runtime
// writes it: a record ends after the last descriptor; when items remain, the
// format reverts to the group that opens with the last top-level left
// parenthesis (with its repeat count), or to the start, and a new record
// begins; writing stops at the first value descriptor for which no item is
// left, after the texts and blanks before it. Blanks of nX reach the record
// only when something is written after them, so no record ends in them.
// Reals are rounded from their exact binary value to nearest, ties to even.
//
// Supported: Iw, Iw.m, Fw.d, Aw, A, nX (X alone is 1X), 'text' and "text"
// (doubled quote inside), repeat counts, nested groups n(...), '/' and n/
// (new record), ':' (stop when no item is left). Lower case is accepted,
// blanks may stand between the parts of a descriptor and between items, and
// commas between items may be left out. I0 and F0.d (as narrow as the value)
// are accepted for output. Numbers in a format are at most 10^7 and one pass
// over a format, groups expanded, at most 2^22 columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk::records {

// A format text that cannot be parsed. position is the 1-based column of the
// fault within text (one past its end for a missing ')'); what() quotes the
// text and names the position.
class FormatError : public std::runtime_error {
 public:
  FormatError(std::string text, int position, const std::string& message);
  const std::string& text() const { return text_; }
  int position() const { return position_; }

 private:
  std::string text_;
  int position_;
};

// An item that does not fit its descriptor: an integer item for an F
// descriptor, a real for I, an unconvertible input field ("expected an
// integer in columns 37-37, found ..."), a record too short. column is the
// 1-based column of the field in the record (0 when it does not apply);
// record is the 0-based index of the record within one read or write.
class RecordError : public std::runtime_error {
 public:
  RecordError(int record, int column, const std::string& message);
  int record() const { return record_; }
  int column() const { return column_; }

 private:
  int record_;
  int column_;
};

// One output item. Reals keep their precision: a float is formatted from its
// own binary value, a double from its own.
class Value {
 public:
  enum class Kind : std::uint8_t { Integer, Float, Double, Text };

  Value(int v) : kind_(Kind::Integer), i_(v) {}
  Value(long v) : kind_(Kind::Integer), i_(v) {}
  Value(long long v) : kind_(Kind::Integer), i_(v) {}
  Value(float v) : kind_(Kind::Float), d_(v) {}
  Value(double v) : kind_(Kind::Double), d_(v) {}
  Value(std::string_view v) : kind_(Kind::Text), s_(v) {}
  Value(const char* v) : kind_(Kind::Text), s_(v) {}
  Value(const std::string& v) : kind_(Kind::Text), s_(v) {}

  Kind kind() const { return kind_; }
  long long integer() const { return i_; }
  double real() const { return d_; }  // exact for Float too
  std::string_view text() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double d_ = 0.0;
  std::string_view s_;
};

// What the receiving variable of an input item is.
struct InputItem {
  enum class Kind : std::uint8_t { Integer, Real, Text };
  Kind kind;
  int textLength = 0;  // length of the character variable, for Text
};

// Receives input values in item order.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void integer(int index, long long value) = 0;
  virtual void real(int index, double value) = 0;
  virtual void text(int index, std::string_view value) = 0;
};

// Supplies the records of one read: the first record, and the next one each
// time the format ends a record ('/' or reversion). Returns false at the end
// of the input.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual bool next(std::string& line) = 0;
};

// One edit descriptor as a pass over a format applies it.
struct Descriptor {
  enum class Kind : std::uint8_t { Integer, Real, Text, Skip, Literal, NewRecord, Colon };
  Kind kind;
  // Integer, Real, Text: items taken in a row; NewRecord: records ended;
  // otherwise 1.
  std::int32_t repeat = 1;
  // Integer, Real: columns (0: as narrow as the value); Text: columns (-1:
  // the item's own length); Skip: blanks; Literal: its length.
  std::int32_t width = 0;
  // Integer: minimum digits (-1: none); Real: digits after the point.
  std::int32_t digits = 0;
  // 1-based column of the descriptor (with its repeat count) in the text.
  std::int32_t position = 0;
};

// The descriptors of one pass over a format, in order, each group expanded
// by its repeat count (a count on a single descriptor stays its repeat;
// neighbouring skips are one skip), and the index at which the format
// resumes when items remain at its end.
struct FormatPass {
  std::vector<Descriptor> descriptors;
  std::size_t revert = 0;
};

class Format {
 public:
  Format();
  ~Format();
  Format(const Format&);
  Format& operator=(const Format&);
  Format(Format&&) noexcept;
  Format& operator=(Format&&) noexcept;

  // Parses a complete format in parentheses; blanks after the
  // closing parenthesis are allowed. Throws FormatError. A default Format is
  // "()"; a moved-from Format may only be assigned or destroyed.
  static Format parse(std::string_view text);

  const std::string& text() const;

  // Formats the items as one or more records, joined by '\n' (no final
  // newline). Throws RecordError when an item's kind does not fit its
  // descriptor (I takes integers, F floats and doubles, A text), or when
  // items remain and the format has no descriptor left to take them.
  std::string write(std::span<const Value> items) const;
  std::string write(std::initializer_list<Value> items) const {
    return write(std::span<const Value>(items.begin(), items.size()));
  }

  // Reads items.size() items from records taken from source. Blanks inside a
  // numeric field are ignored, an all-blank field reads as zero, and a real
  // field without a decimal point takes d implied decimals; a real may carry
  // an exponent (1.5E2, 1.5D2, 1.5+2), and one beyond the double range reads
  // as an infinity or zero. Aw into a variable of length len takes the
  // rightmost len characters when w >= len and pads on the right when
  // w < len; A alone reads len columns. A record shorter than its fields is
  // padded with blanks when padShortRecords, otherwise it is a RecordError
  // naming the column where the missing field starts. Returns false when the
  // source is exhausted before the first record (end of file); throws
  // RecordError for an unconvertible field, a kind mismatch (I reads Integer,
  // F Real, A Text), a literal or a zero width in the format, or the end of
  // the input inside the read. Values reach the sink as each field is read.
  bool read(RecordSource& source, std::span<const InputItem> items, InputSink& sink, bool padShortRecords) const;

  // The format as data: what one pass applies, for a caller that lays out
  // records itself (the vote reader's column table, checks of a run-time
  // format).
  FormatPass pass() const;

  //   item    in  0-based index of an item
  //   nItems  in  items of the whole write or read
  // Returns the 1-based column in text() of the descriptor that takes the
  // item, 0 when the format has none for it.
  int itemPosition(std::size_t item, std::size_t nItems) const;

  struct Program;

 private:
  std::unique_ptr<Program> program_;
};

// A source over one record held in memory (for single-line reads). It keeps
// its own copy, so a temporary string can be passed.
class SingleRecord : public RecordSource {
 public:
  explicit SingleRecord(std::string_view line) : line_(line) {}
  bool next(std::string& line) override {
    if (used_) return false;
    used_ = true;
    line.assign(line_);
    return true;
  }

 private:
  std::string line_;
  bool used_ = false;
};

}  // namespace velk::records
