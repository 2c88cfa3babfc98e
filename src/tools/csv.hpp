// Comma- and tab-separated tables: the library's streaming reader (RFC 4180
// quoting) and the quoting rule for the tables the commands write.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "runs/csv_reader.hpp"

namespace velk::tools {

// The reader is the library's (runs/csv_reader.hpp).
using runs::CsvReader;
using runs::guessDelimiter;

// A field as written into a table: quoted (quotes doubled) when it holds the
// delimiter, a quote, a line end, or blanks at either end; otherwise as is.
std::string csvField(std::string_view text, char delimiter = ',');

}  // namespace velk::tools
