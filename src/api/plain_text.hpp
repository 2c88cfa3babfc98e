// The two text rules the library's name and word lookups share: blanks
// trimmed from both ends, and ASCII letters lowered (other bytes, UTF-8
// included, left as they are, so that a lookup never depends on the locale).
#pragma once

#include <string>
#include <string_view>

namespace velk::api {

inline std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace velk::api
