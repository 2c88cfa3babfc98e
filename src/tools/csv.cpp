/*
 * Turns delimited text into records one character at a time, and quotes text on its way back into
 * a table. Input is consumed through get alone, so the line count that messages rely on stays in
 * step with what has been read. next drops a byte-order mark on its first call, skips empty lines,
 * notes where the record starts, then collects fields until a line end or the end of the input.
 */
#include "tools/csv.hpp"

#include "tools/text.hpp"

namespace velk::tools {

CsvReader::CsvReader(std::istream& in, std::string fileName, char delimiter)
    : buf_(in.rdbuf()), fileName_(std::move(fileName)), delimiter_(delimiter) {}

int CsvReader::get() {
  const int c = buf_ ? buf_->sbumpc() : std::char_traits<char>::eof();
  // Counts on consuming the newline, so once a record's newline has been read line_ already names
  // the line after it.
  if (c == '\n') ++line_;
  return c;
}

int CsvReader::peek() { return buf_ ? buf_->sgetc() : std::char_traits<char>::eof(); }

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
  // Taken before the record's first character is read: a quoted field may span lines, and messages
  // name the line where the record began.
  recordLine_ = line_;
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
    int c = get();
    if (c == '"' && field.empty()) {
      // Quoted field: runs to the quote that is not doubled.
      const int opened = line_;
      while (true) {
        c = get();
        if (c == eof)
          throw ToolError(fileName_ + ":" + std::to_string(opened) +
                          ": a quoted field is not closed before the end of the file");
        if (c == '"') {
          // Two quotes in a row stand for one and keep the field open: the input "a ""b""" gives a
          // "b".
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
        throw ToolError(fileName_ + ":" + std::to_string(c == '\n' ? line_ - 1 : line_) +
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
      // Here a carriage return before a newline ends the field; one followed by anything else
      // stays in the text.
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
    // The input a,b, followed by a line end gives three fields, the last one empty.
    if (endsAfterDelimiter()) return true;
  }
}

std::string csvField(std::string_view text, char delimiter) {
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (char c : text)
    if (c == delimiter || c == '"' || c == '\n' || c == '\r') quote = true;
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

char guessDelimiter(const std::string& fileName, std::string_view firstLine) {
  const std::string name = lower(fileName);
  const auto endsWith = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // The name decides before the content: a .csv file whose first line holds tabs and no comma is
  // still split at commas.
  if (endsWith(".tsv") || endsWith(".tab")) return '\t';
  if (endsWith(".csv")) return ',';
  if (firstLine.find('\t') != std::string_view::npos && firstLine.find(',') == std::string_view::npos) return '\t';
  return ',';
}

}  // namespace velk::tools
