// Comma- and tab-separated tables: a streaming reader that follows RFC 4180
// quoting, for the run folder's tables (members.csv, rollcall_labels.csv)
// and every table the companion commands read.
//
// Reading: fields are separated by the delimiter and records by LF or CRLF. A
// field that begins with a double quote runs to the matching closing quote and
// may hold delimiters, quotes written twice, and line ends; after the closing
// quote only a delimiter or the end of the record may follow. A quote inside a
// field that did not begin with one is kept as an ordinary character, as
// spreadsheet exports and Python's csv module have it. A byte-order mark at the
// start of the input is skipped, and lines that hold nothing at all are
// skipped (they carry no record in any table these commands read). A record
// longer than a bound (by default 64 MiB) is refused (InputError), so that a file without
// line ends, or a quote that never closes, cannot grow one without limit.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace velk::runs {

class CsvReader {
 public:
  //   in         in  the open table; read to its end
  //   fileName   in  its name, for messages
  //   delimiter  in  ',' or '\t' (any single byte other than '"', CR, LF);
  //                  0: by guessDelimiter, from the name and the first line
  //                  (the input is still read once: a pipe can be read)
  //   maxRecord  in  the longest record, in bytes
  CsvReader(std::istream& in, std::string fileName, char delimiter, std::size_t maxRecord = kMaxRecord);

  static constexpr std::size_t kMaxRecord = std::size_t{64} << 20;
  static constexpr std::size_t kMaxFields = std::size_t{1} << 20;

  // Reads the next record into fields (cleared first). Returns false at the
  // end of the input. Throws InputError "file:line: ..." for a quoted field that
  // is not closed before the end of the input, one followed by anything
  // other than a delimiter or a line end, a record longer than maxRecord,
  // and a failing read.
  bool next(std::vector<std::string>& fields);

  // The 1-based line on which the record last returned by next() began.
  long long line() const { return recordLine_; }
  // The delimiter in use (the one guessed, when it was to be guessed).
  char delimiter() const { return delimiter_; }
  const std::string& fileName() const { return fileName_; }
  // "file:line" of the last record, the prefix of every message about it.
  std::string where() const;

 private:
  int get();
  int peek();
  int raw(bool consume);
  [[noreturn]] void tooLong() const;

  std::streambuf* buf_;
  std::string fileName_;
  char delimiter_;
  std::size_t maxRecord_;
  std::string ahead_;  // the first line, read to guess the delimiter
  std::size_t aheadAt_ = 0;
  std::size_t recordBytes_ = 0;
  long long line_ = 1;
  long long recordLine_ = 0;
  bool started_ = false;
};

// The delimiter to read a table with: '\t' for a name ending in .tsv or .tab,
// or when the first line holds a tab and no comma; ',' otherwise.
char guessDelimiter(const std::string& fileName, std::string_view firstLine);

}  // namespace velk::runs
