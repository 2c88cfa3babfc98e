// One run of the scaling, from the control file to the closing records.
#pragma once

#include <filesystem>
#include <ostream>

#include "driver/clock.hpp"

namespace velk::driver {

// Exit statuses of a run.
enum RunStatus : int {
  kRunCompleted = 0,
  kRunInputError = 1,     // bad or missing input, or nothing left to scale
  kRunCheckFailed = 3,    // an internal consistency check stopped the run
};

//   clock    in   the date and time of day (fixed in tests)
//   dir      in   the directory with "VELKSTRT_2006.DAT"; the three files
//                 are written there
//   console  out  standard output
//   errors   out  standard error: one line for an input fault
//   progress out  where the stages of a long run are shown (a terminal), or
//                 null
// Returns the exit status.
int runVelk(Clock& clock, const std::filesystem::path& dir, std::ostream& console,
            std::ostream& errors, std::ostream* progress = nullptr);

}  // namespace velk::driver
