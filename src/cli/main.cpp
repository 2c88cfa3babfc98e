// velk: scales a legislators-by-roll-calls vote matrix. It reads
// "VELKSTRT_2006.DAT" in the directory it starts in (or the one named on
// its command line) and writes its three files there.
//
// Exit statuses (kept in step with the help text and the README): 0 the run
// completed; 1 bad or missing input, a file that cannot be read or written,
// another run in the directory, not enough memory; 2 a bad argument; 3 an
// internal check or fault stopped the run; 128 + the signal when SIGINT
// (130) or SIGTERM (143) stopped it, with the earlier run's files kept,
// within a second of the signal (StopWatcher).
//
// Progress goes to standard error, and only when that is a terminal; the
// run's own lines go to standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/process_start.hpp"
#include "cli/run.hpp"
#include "core/clock.hpp"
#include "numeric/threads.hpp"
#include "records/input_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velk [DIR]\n"
    "       velk --arithmetic literal|members [DIR]\n"
    "       velk --start-from RUN [DIR]\n"
    "       velk -h | --help | --version\n"
    "\n"
    "Scales the roll-call votes named by the control file VELKSTRT_2006.DAT in DIR\n"
    "(default: the current directory) and writes VELK21.DAT (run log), VELK23.DAT\n"
    "(detailed log) and VELK25.DAT (results) there, with progress on standard output.\n"
    "While it works its files are VELK21.running.DAT, VELK23.running.DAT and\n"
    "VELK25.running.DAT; the three replace the earlier run's only when the run\n"
    "completes. A run that fails or is stopped leaves the earlier run's files as\n"
    "they were and keeps its logs as VELK21.failed.DAT and VELK23.failed.DAT.\n"
    "One run at a time works in a directory (it holds the lock file .velk.lock).\n"
    "\n"
    "--arithmetic members  fits each roll call's planes to the legislators who voted\n"
    "                      yea or nay on it and runs each legislator's line searches\n"
    "                      over his own roll calls, keeping only the votes cast: for\n"
    "                      histories, where most legislators are not members of most\n"
    "                      roll calls. The control file and its meaning are the same;\n"
    "                      the run log records the choice. Where every legislator\n"
    "                      votes on every roll call both give the same result.\n"
    "--arithmetic literal  the method as written (the default)\n"
    "--start-from RUN      starts from the points of the finished run in the folder RUN\n"
    "                      (matched by legislator name; a new legislator placed against\n"
    "                      its planes) in place of the eigen start: to go on with more\n"
    "                      iterations or more votes. The run log records the folder.\n"
    "\n"
    "OMP_NUM_THREADS=N sets the most threads the run uses (default: every core it\n"
    "may run on; at most 4 per core, and at least 64 are allowed); each step uses as\n"
    "many as its size warrants. The results do not depend on it.\n"
    "VELK_SEED=N sets the random seed (default: from the time of day)\n"
    "\n"
    "Exit status:\n"
    "  0    the run completed\n"
    "  1    bad or missing input, a file that cannot be read or written, another run\n"
    "       in the directory, or not enough memory (one line on standard error)\n"
    "  2    a bad argument\n"
    "  3    an internal check or fault stopped the run\n"
    "  130  stopped by SIGINT (Ctrl-C), 143 by SIGTERM: the earlier run is left as it was\n";

// The one stop request of the process, set by the signal handler.
velk::cli::StopRequest stopRequest;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

extern "C" void onStopSignal(int signal) {
  // A second signal ends the process at once (the earlier result file is
  // still intact: the new one was never put in its place).
  if (stopRequest.requested.load()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  stopRequest.signal.store(signal);
  stopRequest.requested.store(true);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed standard output (velk | head) is a failed write that the run
  // reports and stops on, not a death without a word; so is a file-size
  // limit (ulimit -f), which without this ends the run by SIGXFSZ.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Answers a stop request within a second whatever the run is doing. The run
// itself stops at its next item or step and ends as a stopped run does; a
// single LAPACK call of a large order, or the BLAS library waiting for
// memory, does not look. When the run has not ended 0.6 s after the request
// (the process's own end, a large run's memory given back, takes some of
// the rest of the second), the watcher ends the process as the run would
// have: its logs kept as the failed run's, its result file removed, the
// earlier run's files as they were, status 128 + the signal. A run already
// putting its complete files in place is left to finish.
class StopWatcher {
 public:
  StopWatcher() {
    try {
      thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
      // Without a watcher the run still stops at its next item.
    }
  }
  ~StopWatcher() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

 private:
  void watch() {
    using std::chrono::milliseconds;
    std::unique_lock<std::mutex> hold(lock_);
    // The handler cannot wake this thread, so it looks now and then.
    while (!wake_.wait_for(hold, milliseconds(20), [this] { return done_ || stopRequest.requested.load(); })) {
    }
    if (done_) return;
    // The process's own end takes a moment more (a large run's memory).
    if (wake_.wait_for(hold, milliseconds(600), [this] { return done_; })) return;
    if (stopRequest.files.endForStop()) ::_exit(128 + stopRequest.signal.load());
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

int badArgument(const std::string& message) {
  std::cerr << "velk: " << velk::records::printable(message) << "; see velk --help\n";
  return 2;
}

// What an unknown option most likely asks for, which velk takes from the
// environment: "; ..." to add to the message, or nothing.
//   option  in  the option as given ("--threads=4", "-j")
//   next    in  the argument after it, or null
std::string optionHint(const std::string& option, const char* next) {
  // --name=value, --name value, -xvalue, -x value
  const bool shortOption = option.size() > 2 && option[1] != '-';
  const std::size_t equals = shortOption ? 2 : option.find('=');
  const std::string name = option.substr(0, equals);
  std::string value = equals == std::string::npos ? std::string(next ? next : "")
                                                  : option.substr(equals + (shortOption && option[2] != '=' ? 0 : 1));
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) value = "N";
  const auto any = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (name.find(w) != std::string::npos) return true;
    return false;
  };
  if (name == "-j" || name == "-t" || name == "-p" || any({"thread", "job", "cpu", "core", "proc"}))
    return "; the number of threads is set by OMP_NUM_THREADS (OMP_NUM_THREADS=" + value + " velk)";
  if (any({"seed"})) return "; the random seed is set by VELK_SEED (VELK_SEED=" + value + " velk)";
  if (name == "-v" || name == "-V" || any({"vers"})) return "; for the version, velk --version";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const char* threadSetting = velk::cli::restoreThreadSetting();
  velk::cli::takeBlasBuffer();
  std::string dir = ".";
  velk::cli::RunOptions options;
  // Options first, wherever they stand: an unknown one is named as such,
  // even with a value after it (velk --threads 4). --arithmetic takes its
  // value as the next argument or after '='.
  std::vector<std::string> rest;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--arithmetic" || arg.rfind("--arithmetic=", 0) == 0) {
      std::string value;
      if (arg == "--arithmetic") {
        if (k + 1 >= argc) return badArgument("--arithmetic: expected literal or members after it");
        value = argv[++k];
      } else {
        value = arg.substr(std::string("--arithmetic=").size());
      }
      if (value == "members")
        options.arithmetic = velk::Arithmetic::Members;
      else if (value == "literal")
        options.arithmetic = velk::Arithmetic::Literal;
      else
        return badArgument("--arithmetic '" + value + "': expected literal or members");
      continue;
    }
    if (arg == "--start-from" || arg.rfind("--start-from=", 0) == 0) {
      std::string value;
      if (arg == "--start-from") {
        if (k + 1 >= argc) return badArgument("--start-from: expected the folder of a finished run after it");
        value = argv[++k];
      } else {
        value = arg.substr(std::string("--start-from=").size());
      }
      struct stat st {};
      if (value.empty() || ::stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return badArgument("--start-from '" + value + "': not a folder; expected the folder of a finished run");
      options.startFrom = value;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg != "-h" && arg != "--help" && arg != "--version")
      return badArgument("unknown option '" + arg + "'" + optionHint(arg, k + 1 < argc ? argv[k + 1] : nullptr));
    rest.push_back(arg);
  }
  if (rest.size() > 1) return badArgument("unexpected argument '" + rest[1] + "'; velk takes at most a directory");
  if (rest.size() == 1) {
    const std::string arg = rest[0];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "velk " << VELK_VERSION << '\n';
      return 0;
    }
    struct stat st {};
    if (arg.empty() || ::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return badArgument("'" + arg + "' is not a directory; expected the directory with VELKSTRT_2006.DAT");
    dir = arg;
  }
  if (const char* seed = std::getenv("VELK_SEED")) {
    options.seed = velk::cli::parseSeed(seed);
    if (!options.seed) {
      std::cerr << "velk: VELK_SEED=" << velk::records::printable(seed)
                << ": expected a whole number from 1 to 2147483646\n";
      return 2;
    }
  }
  const std::optional<int> threads = velk::cli::threadsFromSetting(threadSetting);
  if (!threads) {
    std::cerr << "velk: OMP_NUM_THREADS=" << velk::records::printable(threadSetting)
              << ": expected a thread count from 1 to " << velk::numeric::maxThreads()
              << " on this machine (4 per core, at least 64)\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  installSignalHandlers();
  velk::core::SystemClock clock;
  // A run watched on a terminal shows its progress there, and ends with a
  // summary line.
  std::ostream* progress = isatty(STDERR_FILENO) ? &std::cerr : nullptr;
  options.summary = progress;
  options.stop = &stopRequest;
  const velk::numeric::ThreadScope scope(*threads);
  const StopWatcher watcher;
  return velk::cli::runVelk(clock, dir, std::cout, std::cerr, progress, options);
}
