/*
 * Cleans, checks and parses text byte by byte, and writes files through temporaries that are
 * renamed into place. The parsers build on trimming: the whole-number form strips a fraction of
 * zeros and hands the rest to the integer parser, while UTF-8 repair keeps asking the validator
 * for the next bad byte. FileBatch holds pairs of temporary and final names: stage appends a pair,
 * commit consumes them from the front, and the destructor unlinks those that remain. Failures to
 * open, write or rename surface as ToolError, whereas a number that does not parse gives an empty
 * optional.
 */
#include "tools/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::tools {

// The result is a view into the caller's bytes and must not outlive them. Text of blanks alone
// becomes empty.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only the bytes A to Z change, whatever the locale, so multi-byte UTF-8 characters pass through
// intact and accented letters keep their case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// An empty needle is found in every haystack.
bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // A continuation byte at the cut means the character before it does not fit
  // whole: step back to its lead byte (at most three steps, so stray
  // continuation bytes count as characters of their own).
  std::size_t end = maxBytes;
  // With the bytes 61 C3 A9 and maxBytes 2, text[2] is a continuation byte, so end drops to 1 and
  // "a" remains. Reading text[end] is in range because text is longer than maxBytes here.
  for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step) --end;
  return text.substr(0, end);
}

std::size_t invalidUtf8At(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only begin overlong forms, so they fall through to the rejection below, as
    // do stray continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return i;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A broken or cut-off sequence is reported at its lead byte, not at the byte where it
      // breaks.
      if (i + k >= text.size()) return i;
      const unsigned b = byte(i + k);
      if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return i;
    }
    i += n + 1;
  }
  return std::string_view::npos;
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t bad = invalidUtf8At(text);
    if (bad == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, bad));
    out += "\xEF\xBF\xBD";
    // Only one byte is dropped, so a good character right after a broken lead byte survives. A
    // cut-off E2 82 at the end therefore becomes two replacement characters.
    text.remove_prefix(bad + 1);
  }
  return out;
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // E9 gives C0 | 3 = C3 here, then 80 | 29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<long long> parseWholeNumber(std::string_view text) {
  text = trim(text);
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    // "109.0" goes on as "109", while ".0", "109." and "109.5" are refused.
    if (point == 0 || fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos)
      return std::nullopt;
    text = text.substr(0, point);
  }
  return parseInteger(text);
}

std::optional<long long> parseInteger(std::string_view text) {
  text = trim(text);
  // from_chars accepts a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Overflow shows up in ec, and trailing characters as in "12x" leave ptr short of the end.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> parseReal(std::string_view text) {
  // strtod needs a terminating NUL, which a view does not guarantee.
  const std::string s(trim(text));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

std::string shortest(double v) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  std::string s(buf, ptr);
  if (s == "-0") s = "0";
  return s;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be opened");
  std::ostringstream s;
  // An empty file sets failbit on s, but str() still returns the empty text.
  s << in.rdbuf();
  return s.str();
}

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

FileBatch::~FileBatch() {
  for (const auto& [temporary, final] : staged_) ::unlink(temporary.c_str());
}

void FileBatch::stage(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // A hidden name of this process beside the file, made afresh (O_EXCL) so
  // that nothing else is ever written over; the file gets the permissions of
  // any new file.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = (folder / ("." + target.filename().string() + ".partial-" + std::to_string(::getpid()) + "-" +
                           std::to_string(staged_.size()) + "-" + std::to_string(attempt)))
                    .string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already in use leads to another attempt; any other error ends the loop at once.
    if (fd < 0 && (errno != EEXIST || attempt > 100)) throw ToolError(path + ": cannot be written: " + reason(errno));
  }
  // Recorded as soon as the file exists, so that the destructor removes it if a later step throws.
  staged_.emplace_back(temporary, path);
  // The error number is passed by value because close may change errno before the message is
  // built.
  const auto fail = [&](int error) {
    ::close(fd);
    throw ToolError(path + ": cannot be written: " + reason(error));
  };
  std::size_t done = 0;
  // write may take fewer bytes than it was offered, so the loop carries on from what is done.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before commit can rename it, so the final name does not come to stand for data still
  // unwritten.
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) throw ToolError(path + ": cannot be written: " + reason(errno));
}

void FileBatch::commit() {
  while (!staged_.empty()) {
    const auto [temporary, final] = staged_.front();
    if (::rename(temporary.c_str(), final.c_str()) != 0)
      throw ToolError(final + ": cannot be written: " + reason(errno));
    // A pair leaves the list only after its rename, so if a later rename throws, the destructor
    // unlinks just the temporaries that were not renamed.
    staged_.erase(staged_.begin());
  }
}

void writeFile(const std::string& path, std::string_view text) {
  FileBatch batch;
  batch.stage(path, text);
  batch.commit();
}

void makeFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir.empty() ? "." : dir, error);
  if (error) throw ToolError(dir + ": cannot create the folder: " + error.message());
  if (!std::filesystem::is_directory(dir.empty() ? "." : dir))
    throw ToolError(dir + ": cannot create the folder: a file of that name is in the way");
}

}  // namespace velk::tools
