// One run of the scaling, from the control file to the closing records.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <velk/velk.hpp>

#include "cli/run_files.hpp"
#include "core/clock.hpp"

namespace velk::cli {

// Exit statuses of a run.
enum RunStatus : int {
  kRunCompleted = 0,
  kRunInputError = 1,    // bad or missing input, a file that cannot be read or written,
                         // another run in the directory, not enough memory
  kRunCheckFailed = 3,   // an internal consistency check (or an internal fault) stopped the run
  kRunSignalBase = 128,  // stopped by a signal: 128 + its number (130 SIGINT, 143 SIGTERM)
};

// How a run is asked to stop from outside: a signal handler (or another
// thread) sets signal, then requested. The run stops at the next boundary
// between items, says so, and keeps the earlier result file.
struct StopRequest {
  std::atomic<bool> requested{false};
  std::atomic<int> signal{0};  // the signal that asked, 0 for none
  // Where a watcher that ends a run which does not stop in time finds the
  // run's files (not used by the signal handler).
  mutable FilesWatch files;
};

// What the environment adds to a run.
struct RunOptions {
  // A seed from 1 to 2^31 - 2 (VELK_SEED) in place of the one from the time
  // of day: the run's random stream then depends on it alone.
  std::optional<std::int32_t> seed;
  // Where the one-line summary of a completed run goes (a terminal), or null.
  std::ostream* summary = nullptr;
  // Set to stop the run early, or null.
  const StopRequest* stop = nullptr;
  // How the phases fit (--arithmetic); a members run records it in the run
  // log after the control file's echo.
  velk::Arithmetic arithmetic = velk::Arithmetic::Literal;
  // A finished run's folder to start from (--start-from): its points,
  // matched by legislator name, stand in for the eigen start; the run log
  // records the folder after the control file's echo.
  std::optional<std::filesystem::path> startFrom;
};

// The value of VELK_SEED: decimal digits for a number from 1 to 2^31 - 2;
// anything else (a sign, blanks, 0, a number beyond) is no seed.
std::optional<std::int32_t> parseSeed(std::string_view text);

// The summary of a completed run in dir: "93.2% correct, APRE 0.809, 3578
// errors in 52,778 votes; results in VELK25.DAT; next: velk-export .".
std::string summaryLine(const velk::Fit& fit, const std::filesystem::path& dir);

//   clock    in   the date and time of day (fixed in tests)
//   dir      in   the directory with "VELKSTRT_2006.DAT"; the three files
//                 are written there (held open: see cli/run_files.hpp for
//                 how they replace an earlier run's)
//   console  out  standard output
//   errors   out  standard error: one line for a fault that ends the run,
//                 and "velk: note:" or "velk: warning:" lines on what the run
//                 passed over in its input (never part of the four streams)
//   progress out  where the stages of a long run are shown (a terminal), or
//                 null
//   options  in   the seed, the summary's stream and the stop request
// Returns the exit status: a RunStatus, or 128 + the signal of a stop
// request (130 when it names none).
int runVelk(core::Clock& clock, const std::filesystem::path& dir, std::ostream& console, std::ostream& errors,
            std::ostream* progress = nullptr, const RunOptions& options = {});

}  // namespace velk::cli
