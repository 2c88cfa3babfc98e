// The table reader (see csv_reader.hpp).
#include "runs/csv_reader.hpp"

#include <exception>

#include <velk/velk.hpp>

#include "runs/text_input.hpp"

namespace velk::runs {

CsvReader::CsvReader(std::istream& in, std::string fileName, char delimiter, std::size_t maxRecord)
    : buf_(in.rdbuf()), fileName_(std::move(fileName)), delimiter_(delimiter), maxRecord_(maxRecord) {
  if (delimiter_ != 0) return;
  // The first line, kept to be read again as the table's first record.
  constexpr int eof = std::char_traits<char>::eof();
  for (int c = raw(true); c != eof; c = raw(true)) {
    ahead_ += static_cast<char>(c);
    if (c == '\n') break;
    if (ahead_.size() > maxRecord_) tooLong();
  }
  delimiter_ = guessDelimiter(fileName_, ahead_);
}

// The next byte of the input itself; a failing read is an error, never the
// end of the file.
int CsvReader::raw(bool consume) {
  if (buf_ == nullptr) return std::char_traits<char>::eof();
  try {
    return consume ? buf_->sbumpc() : buf_->sgetc();
  } catch (const std::exception& e) {
    throw InputError(fileName_ + ": cannot be read after line " + std::to_string(line_) + " (" + e.what() + ")");
  }
}

void CsvReader::tooLong() const {
  throw InputError(fileName_ + ":" + std::to_string(recordLine_ > 0 ? recordLine_ : line_) +
                   ": a record of more than " + std::to_string(maxRecord_ >> 20) +
                   " MiB; this is not a table (or a quoted field is never closed)");
}

int CsvReader::get() {
  int c;
  if (aheadAt_ < ahead_.size()) {
    c = static_cast<unsigned char>(ahead_[aheadAt_++]);
  } else {
    c = raw(true);
  }
  if (c == '\n') ++line_;
  if (++recordBytes_ > maxRecord_) tooLong();
  return c;
}

int CsvReader::peek() {
  if (aheadAt_ < ahead_.size()) return static_cast<unsigned char>(ahead_[aheadAt_]);
  return raw(false);
}

std::string CsvReader::where() const { return fileName_ + ":" + std::to_string(recordLine_); }

bool CsvReader::next(std::vector<std::string>& fields) {
  constexpr int eof = std::char_traits<char>::eof();
  fields.clear();
  if (!started_) {
    started_ = true;
    // A UTF-8 byte-order mark, as spreadsheet programs write it.
    if (peek() == 0xEF) {
      get();
      if (peek() == 0xBB) get();
      if (peek() == 0xBF) get();
    }
  }
  // Lines with nothing on them carry no record.
  while (true) {
    recordBytes_ = 0;
    const int c = peek();
    if (c == '\n') {
      get();
    } else if (c == '\r') {
      get();
      if (peek() == '\n') get();
    } else {
      break;
    }
  }
  if (peek() == eof) return false;
  recordLine_ = line_;
  recordBytes_ = 0;
  // A delimiter at the very end of a record gives one more, empty field.
  const auto endsAfterDelimiter = [&] {
    const int n = peek();
    if (n != '\n' && n != '\r' && n != eof) return false;
    fields.emplace_back();
    if (n == '\r') get();
    if (peek() == '\n') get();
    return true;
  };
  std::string field;
  while (true) {
    // Each field costs more than its bytes: a record of delimiters alone
    // must not take gigabytes.
    if (fields.size() >= kMaxFields)
      throw InputError(where() + ": more than " + std::to_string(kMaxFields) + " fields in one record");
    int c = get();
    if (c == '"' && field.empty()) {
      // Quoted field: runs to the quote that is not doubled.
      const long long opened = line_;
      while (true) {
        c = get();
        if (c == eof)
          throw InputError(fileName_ + ":" + std::to_string(opened) +
                           ": a quoted field is not closed before the end of the file");
        if (c == '"') {
          if (peek() == '"') {
            get();
            field += '"';
            continue;
          }
          break;
        }
        field += static_cast<char>(c);
      }
      c = get();
      if (c == '\r' && peek() == '\n') c = get();
      if (c != delimiter_ && c != '\n' && c != eof)
        throw InputError(fileName_ + ":" + std::to_string(c == '\n' ? line_ - 1 : line_) +
                         ": unexpected text after the closing quote of a field");
      fields.push_back(std::move(field));
      field.clear();
      if (c == delimiter_) {
        if (endsAfterDelimiter()) return true;
        continue;
      }
      return true;
    }
    // Unquoted field, read to the delimiter or the line end.
    while (c != delimiter_ && c != '\n' && c != eof) {
      if (c == '\r' && peek() == '\n') {
        c = get();
        break;
      }
      field += static_cast<char>(c);
      c = get();
    }
    fields.push_back(std::move(field));
    field.clear();
    if (c != delimiter_) return true;
    if (endsAfterDelimiter()) return true;
  }
}

char guessDelimiter(const std::string& fileName, std::string_view firstLine) {
  const std::string name = lower(fileName);
  const auto endsWith = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".tsv") || endsWith(".tab")) return '\t';
  if (endsWith(".csv")) return ',';
  if (firstLine.find('\t') != std::string_view::npos && firstLine.find(',') == std::string_view::npos) return '\t';
  return ',';
}

}  // namespace velk::runs
