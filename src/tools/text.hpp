// Small text helpers shared by the companion commands.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tools {

// A fault in a command's input or arguments. The message already names the
// file and the line ("members.csv:12: ...") where there is one; the commands
// print it on standard error and exit with status 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string_view trim(std::string_view s);
std::string lower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a UTF-8 sequence (a malformed byte counts as one character).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// A whole decimal integer (optional sign, blanks around it allowed); nothing
// for anything else.
std::optional<long long> parseInteger(std::string_view text);
// A real number as C's strtod reads it, the whole text; nothing otherwise.
std::optional<double> parseReal(std::string_view text);

// The shortest decimal text that reads back as v ("0.938", "-0.2", "12");
// "NA" for a NaN.
std::string shortest(double v);

// Reads a whole file; throws ToolError naming it when it cannot be opened.
std::string readFile(const std::string& path);
// Writes a whole file; throws ToolError naming it when it cannot be written.
void writeFile(const std::string& path, std::string_view text);

}  // namespace velk::tools
