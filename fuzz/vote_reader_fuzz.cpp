// Arbitrary bytes as a vote file. The reader must either return the records
// or throw VoteFileError, and its column-table decoder must agree with the
// record reader on every input, in the result and in whether it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "records/format.hpp"
#include "votes/vote_file.hpp"

namespace {

struct Outcome {
  bool failed = false;
  velk::votes::RawVotes raw;
};

Outcome readAs(const std::string& bytes, const velk::records::Format& format, int nameLength, int nRollCalls,
               velk::votes::VoteDecoding decoding) {
  Outcome o;
  std::istringstream in(bytes);
  try {
    o.raw = velk::votes::readVoteFile(in, "fuzz.vot", format, nameLength, nRollCalls, decoding);
  } catch (const velk::votes::VoteFileError&) {
    o.failed = true;
  }
  return o;
}

void check(const std::string& bytes, const velk::records::Format& format, int nameLength, int nRollCalls) {
  Outcome fast = readAs(bytes, format, nameLength, nRollCalls, velk::votes::VoteDecoding::Auto);
  Outcome general = readAs(bytes, format, nameLength, nRollCalls, velk::votes::VoteDecoding::General);
  if (fast.failed != general.failed) std::abort();
  if (fast.failed) return;
  if (fast.raw.nRecords != general.raw.nRecords || fast.raw.codes != general.raw.codes ||
      fast.raw.names != general.raw.names)
    std::abort();
  for (std::int8_t c : fast.raw.codes)
    if (c < 0 || c > 9) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velk::records::Format narrow = velk::records::Format::parse("(3A1,1X,5I1)");
  static const velk::records::Format wide = velk::records::Format::parse("(2A1,2(1X,I2))");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes, narrow, 3, 5);
  check(bytes, wide, 2, 2);
  return 0;
}
