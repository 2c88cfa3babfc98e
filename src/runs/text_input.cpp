// Input files opened as velk opens its own, read with bounds, and the few
// text rules their readers share: the run folder's reader, velk-import and
// the other companion commands.
#include "runs/text_input.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace velk::runs {
namespace {

// Empty when nothing was named, so callers append it unconditionally.
std::string expecting(const std::string& what) { return what.empty() ? "" : "; expected " + what; }

}  // namespace

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// of blanks alone comes back empty.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Compares byte ranges instead of calling tolower, so the locale plays no part and UTF-8 bytes
  // pass unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // A continuation byte at the cut means the character before it does not fit
  // whole: step back to its lead byte (at most three steps, so stray
  // continuation bytes count as characters of their own).
  std::size_t end = maxBytes;
  // text[end] is the first byte left out, and exists because text is longer than maxBytes. With
  // bytes 61 62 C3 A9 and maxBytes 3, A9 is a continuation, so end drops to 2; C3 is a lead byte,
  // and "ab" remains.
  for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step) --end;
  return text.substr(0, end);
}

std::optional<long long> parseInteger(std::string_view text) {
  text = trim(text);
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A value outside long long sets ec; "12x" stops ptr before the end. Both give nothing.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> parseReal(std::string_view text) {
  // strtod needs a terminated string, which a view does not promise.
  const std::string s(trim(text));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // "1.5x" leaves end at the x, so a partly numeric text is refused.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

std::unique_ptr<records::InputFile> openInput(const std::string& path, const std::string& what) {
  try {
    return std::make_unique<records::InputFile>(path);
  } catch (const records::InputFileError& e) {
    const std::string why = e.what();
    // The match is on the exact wording of the exception; any other reason passes through as it
    // is.
    throw InputError(path + ": " + (why == "does not exist" ? "cannot be opened (it does not exist)" : why) +
                     expecting(what));
  }
}

std::string readFile(const std::string& path, const std::string& what, std::uintmax_t maxBytes) {
  const std::unique_ptr<records::InputFile> in = openInput(path, what);
  // Checked before the reserve, so an oversized file is refused before memory is set aside for it.
  if (in->size() > maxBytes)
    throw InputError(path + ": " + std::to_string(in->size()) + " bytes, more than the " + std::to_string(maxBytes) +
                     " such a file can hold" + expecting(what));
  std::string text;
  text.reserve(static_cast<std::size_t>(in->size()));
  std::vector<char> chunk(1 << 16);
  try {
    while (*in) {
      in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      // The last read usually comes up short and ends the loop, but its bytes still count.
      text.append(chunk.data(), static_cast<std::size_t>(in->gcount()));
      if (text.size() > maxBytes)
        throw InputError(path + ": grew past " + std::to_string(maxBytes) + " bytes while it was read" +
                         expecting(what));
    }
  } catch (const std::ios_base::failure&) {
  }
  // Reaching the end sets no badbit, so only a real read error gets here.
  if (in->bad())
    throw InputError(path + ": cannot be read (" + (in->readError().empty() ? "read error" : in->readError()) + ")");
  return text;
}

InputLines::InputLines(const std::string& path, std::size_t maxLength, const std::string& what)
    : path_(path), maxLength_(maxLength), file_(openInput(path, what)) {
  // A failing read now throws, which next() catches.
  file_->exceptions(std::ios::badbit);
  reader_ = std::make_unique<records::LineReader>(*file_, maxLength);
}

bool InputLines::next(std::string& line) {
  // Starts as failed, so an exception from the reader ends in the kFailed case below.
  records::LineReader::Status status = records::LineReader::Status::kFailed;
  try {
    status = reader_->next(line);
  } catch (const std::ios_base::failure&) {
  }
  switch (status) {
    case records::LineReader::Status::kEnd:
      return false;
    case records::LineReader::Status::kTooLong:
      throw InputError(path_ + ":" + std::to_string(reader_->lineNumber()) + ": longer than " +
                       std::to_string(maxLength_) + " bytes; this is not a line of such a file");
    case records::LineReader::Status::kFailed:
      throw InputError(path_ + ": cannot be read after line " + std::to_string(reader_->lineNumber()) + " (" +
                       (file_->readError().empty() ? "read error" : file_->readError()) + ")");
    case records::LineReader::Status::kLine:
      break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Members go in reverse order, so reader_ is destroyed before the file it reads from.
InputLines::~InputLines() = default;

long long InputLines::lineNumber() const { return reader_->lineNumber(); }

}  // namespace velk::runs
