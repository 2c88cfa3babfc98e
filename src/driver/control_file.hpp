// The control file "VELKSTRT_2006.DAT": five lines, read and echoed in order.
#pragma once

#include <filesystem>
#include <fstream>

#include "driver/run_data.hpp"
#include "records/streams.hpp"

namespace velk::driver {

inline constexpr const char* kControlFileName = "VELKSTRT_2006.DAT";

//   dir       in   the run's directory; the control file and a relative vote
//                  file name are taken from it
//   out       out  the echo of the five lines (run log, then console) and the
//                  asterisk separator (run log)
//   voteFile  out  opened on the vote file that line 1 names
// Applies the five defaults and checks what the run cannot do without:
// nDims 1..25, nRollCalls and nameLength of at least 1, both run-time formats
// parseable. Throws RunError naming the file, line and field.
RunParameters readControlFile(const std::filesystem::path& dir, records::Streams& out,
                              std::ifstream& voteFile);

}  // namespace velk::driver
