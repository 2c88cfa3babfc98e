// velk: scales a legislators-by-roll-calls vote matrix. The run takes no
// arguments; it reads "VELKSTRT_2006.DAT" in the directory it starts in.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "driver/clock.hpp"
#include "driver/run.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velk [--help | --version]\n"
    "\n"
    "Scales the roll-call votes named by the control file VELKSTRT_2006.DAT in the\n"
    "current directory and writes VELK21.DAT (run log), VELK23.DAT (detailed log)\n"
    "and VELK25.DAT (results) there, with progress on standard output.\n"
    "The run takes no arguments. OMP_NUM_THREADS sets the number of threads\n"
    "(default: all cores); the results do not depend on it.\n"
    "Exit status: 0 done, 1 bad or missing input, 3 an internal check stopped the run.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::cout << "velk " << VELK_VERSION << '\n';
      return 0;
    }
    std::cerr << "velk: unexpected argument '" << argv[1]
              << "'; the run takes none (it reads VELKSTRT_2006.DAT in the current directory); "
                 "see velk --help\n";
    return 2;
  }
  velk::driver::RunOptions options;
  if (const char* seed = std::getenv("VELK_SEED")) {
    options.seed = velk::driver::parseSeed(seed);
    if (!options.seed) {
      std::cerr << "velk: VELK_SEED=" << seed << ": expected a whole number from 1 to 2147483646\n";
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  velk::driver::SystemClock clock;
  // A run watched on a terminal shows its progress there, and ends with a
  // summary line.
  std::ostream* progress = isatty(STDERR_FILENO) ? &std::cerr : nullptr;
  options.summary = progress;
  return velk::driver::runVelk(clock, ".", std::cout, std::cerr, progress, options);
}
