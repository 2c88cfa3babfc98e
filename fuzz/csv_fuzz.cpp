// Arbitrary bytes as a table for the companion commands' CSV reader. The
// reader must return records or throw ToolError (never crash, never take
// more than its bounds), and what it returns must come back the same when
// written with csvField and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace {

using velk::tools::CsvReader;
using velk::tools::ToolError;

std::vector<std::vector<std::string>> readAll(const std::string& bytes, char delimiter, std::size_t maxRecord,
                                              bool* failed) {
  std::istringstream in(bytes);
  std::vector<std::vector<std::string>> rows;
  try {
    CsvReader csv(in, "fuzz.csv", delimiter, maxRecord);
    std::vector<std::string> fields;
    while (csv.next(fields)) {
      if (fields.empty() || fields.size() > CsvReader::kMaxFields || csv.line() < 1) std::abort();
      rows.push_back(fields);
    }
  } catch (const ToolError&) {
    *failed = true;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the delimiter (and the guess) and a small bound,
  // so that the limits are reached as well.
  const char delimiter = "\0,\t;"[data[0] & 3];
  const std::size_t maxRecord = (data[0] & 4) ? 64 : CsvReader::kMaxRecord;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool failed = false;
  const auto rows = readAll(bytes, delimiter, maxRecord, &failed);
  if (failed || delimiter == 0) return 0;
  // Written again, the records read back as they are, unless a record is a
  // single empty field (a blank line, which carries no record) or the first
  // starts with a byte-order mark (which the reader skips).
  std::string text;
  for (const auto& r : rows) {
    if (r.size() == 1 && r[0].empty()) return 0;
    for (std::size_t k = 0; k < r.size(); ++k)
      text += (k ? std::string(1, delimiter) : "") + velk::tools::csvField(r[k], delimiter);
    text += "\n";
  }
  if (text.rfind("\xEF", 0) == 0) return 0;
  bool again = false;
  if (readAll(text, delimiter, CsvReader::kMaxRecord, &again) != rows || again) std::abort();
  return 0;
}
