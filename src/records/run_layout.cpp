// Layouts of the records that the companion commands read back (see
// run_layout.hpp for the rule on count fields).
#include "records/run_layout.hpp"

namespace velk::records {

int countWidth(int layoutWidth, long long largest) {
  int digits = 1;
  for (long long v = largest < 0 ? -largest : largest; v >= 10; v /= 10) ++digits;
  if (largest < 0) ++digits;
  return digits <= layoutWidth ? layoutWidth : digits + 1;
}

namespace {
std::string i(int width) { return "I" + std::to_string(width); }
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
  return machinePrecisionLayoutOfWidth(countWidth(8, castVotes));
}

std::string permutationsLayoutOfWidth(int passesWidth, int countFieldWidth, bool console) {
  return "(' L-PERMUTATIONS'," + i(passesWidth) + ",2" + i(countFieldWidth) + (console ? ",8F7.3)" : ",8F9.5)");
}

std::string permutationsLayout(int nSharpenPasses, long long castVotes, bool console) {
  return permutationsLayoutOfWidth(countWidth(3, nSharpenPasses), countWidth(8, castVotes), console);
}

int fitRecordCountWidth(std::string_view record) {
  // A label of 15 columns, I3, the two counts, three shares of F9.5.
  constexpr std::size_t kFixed = 15 + 3 + 3 * 9;
  if (record.size() < kFixed + 16 || (record.size() - kFixed) % 2 != 0) return 0;
  return static_cast<int>((record.size() - kFixed) / 2);
}

}  // namespace velk::records
