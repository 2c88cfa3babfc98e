// Layouts of the records that the companion commands read back (see
// run_layout.hpp for the rule on count fields).
#include "records/run_layout.hpp"

#include <algorithm>

namespace velk::records {

namespace {
std::string withInfix(std::string_view name, std::string_view infix) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + std::string(infix);
  return std::string(name.substr(0, dot)) + std::string(infix) + std::string(name.substr(dot));
}
}  // namespace

std::string runningName(std::string_view name) { return withInfix(name, ".running"); }
std::string failedName(std::string_view name) { return withInfix(name, ".failed"); }

std::filesystem::path committedRunFile(const std::filesystem::path& dir, std::string_view name) {
  std::error_code e;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / kCommitMarkerName, e))) {
    const std::filesystem::path running = dir / runningName(name);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(running, e))) return running;
  }
  return dir / std::string(name);
}

int countWidth(int layoutWidth, long long largest) {
  int digits = 1;
  for (long long v = largest < 0 ? -largest : largest; v >= 10; v /= 10) ++digits;
  if (largest < 0) ++digits;
  return digits <= layoutWidth ? layoutWidth : digits + 1;
}

int voteCountWidth(long long largest) {
  constexpr int kLayoutWidth = 8;
  int digits = 1;
  for (long long v = largest < 0 ? -largest : largest; v >= 10; v /= 10) ++digits;
  if (largest < 0) ++digits;
  return digits < kLayoutWidth ? kLayoutWidth : digits + 1;
}

std::string withVoteCountWidth(std::string_view layout, int width) {
  if (width == 8) return std::string(layout);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  out.reserve(layout.size() + 8);
  for (std::size_t k = 0; k < layout.size(); ++k) {
    const char c = layout[k];
    if (c == '\'' || c == '"') {
      // A quoted text, with its doubled quotes, is copied as it is.
      std::size_t end = k + 1;
      while (end < layout.size()) {
        if (layout[end] != c) {
          ++end;
        } else if (end + 1 < layout.size() && layout[end + 1] == c) {
          end += 2;
        } else {
          break;
        }
      }
      out.append(layout.substr(k, std::min(end + 1, layout.size()) - k));
      k = end;
      continue;
    }
    const bool field = (c == 'I' || c == 'i') && k + 1 < layout.size() && layout[k + 1] == '8' &&
                       (k + 2 >= layout.size() || !digit(layout[k + 2]));
    if (!field) {
      out += c;
      continue;
    }
    out += c;
    out += std::to_string(width);
    ++k;
  }
  return out;
}

namespace {
std::string i(int width) { return "I" + std::to_string(width); }

// The width of the two count fields of a record whose other fields take
// fixedColumns, from its length; 0 when it is none of 8 or more.
int pairedCountWidth(std::string_view record, std::size_t fixedColumns) {
  if (record.size() < fixedColumns + 16 || (record.size() - fixedColumns) % 2 != 0) return 0;
  return static_cast<int>((record.size() - fixedColumns) / 2);
}
}  // namespace

std::string rollCallRecordLayout(int nDims, int nLegislators, int nRollCallsRead) {
  const int row = countWidth(5, nRollCallsRead);
  const int count = countWidth(4, nLegislators);
  // The layout holds 25 reals: the PRE, the cut and 23 components. More
  // dimensions widen the record rather than break it.
  const int reals = nDims + 2 > 25 ? nDims + 2 : 25;
  return "(2" + i(row) + ",5" + i(count) + ",2I2," + std::to_string(reals) + "F7.3)";
}

std::string rollCallRecordLayout1D(int nLegislators, int nRollCallsRead) {
  const int row = countWidth(5, nRollCallsRead);
  const int count = countWidth(4, nLegislators);
  return "(2" + i(row) + ",3" + i(count) + ",F7.3,2I2,F10.3)";
}

std::string legislatorsReadLayout(int nLegislatorsRead) {
  const std::string c = i(countWidth(4, nLegislatorsRead));
  return "(' LEGISLATORS READ='," + c + ",2X,'NUMBER REJECTED='," + c + ",2X,'NUMBER ACCEPTED='," + c +
         ",2X,'CUTOFF=',I4)";
}

std::string machinePrecisionLayoutOfWidth(int countFieldWidth) {
  return "(' MACHINE PREC. ',I3,2" + i(countFieldWidth) + ",3F9.5)";
}

std::string machinePrecisionLayout(long long castVotes) {
  return machinePrecisionLayoutOfWidth(voteCountWidth(castVotes));
}

std::string permutationsLayoutOfWidth(int passesWidth, int countFieldWidth, bool console) {
  return "(' L-PERMUTATIONS'," + i(passesWidth) + ",2" + i(countFieldWidth) + (console ? ",8F7.3)" : ",8F9.5)");
}

std::string permutationsLayout(int nSharpenPasses, long long castVotes, bool console) {
  return permutationsLayoutOfWidth(countWidth(3, nSharpenPasses), voteCountWidth(castVotes), console);
}

int fitRecordCountWidth(std::string_view record) {
  // A label of 15 columns, I3, the two counts, three shares of F9.5.
  return pairedCountWidth(record, 15 + 3 + 3 * 9);
}

int phaseRecordCountWidth(std::string_view record) {
  // I3, the label of 12 columns, I3, the two counts, three shares, 9X and
  // the plane change.
  return pairedCountWidth(record, 3 + 12 + 3 + 3 * 9 + 9 + 9);
}

}  // namespace velk::records
