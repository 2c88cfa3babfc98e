// Arbitrary bytes as the three files of a run, as the companion commands
// read them back: each reader returns the records or throws RunRecordError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/format.hpp"
#include "records/run_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  namespace r = velk::records;
  static const r::Format legislators = r::Format::parse("(I5,1X,36A1,2I5,50F8.3)");
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> records = r::splitRecords(bytes);
  try {
    switch (data[0] % 4) {
      case 0:
        r::readRunLog(records, "VELK21.DAT");
        break;
      case 1:
        r::readDetailLog(records, "VELK23.DAT");
        break;
      case 2:  // the shape of the small fixtures, in two dimensions
        r::readResultFile(records, "VELK25.DAT", legislators, {2, 36, 18, 40, 40});
        break;
      default:  // and in one
        r::readResultFile(records, "VELK25.DAT", legislators, {1, 36, 18, 40, 40});
        break;
    }
  } catch (const r::RunRecordError&) {
  }
  return 0;
}
