// velk: scales a legislators-by-roll-calls vote matrix. It reads
// "VELKSTRT_2006.DAT" in the directory it starts in (or the one named on
// its command line) and writes its three files there.
//
// Exit statuses (kept in step with the help text and the README): 0 the run
// completed; 1 bad or missing input, a file that cannot be read or written,
// another run in the directory, not enough memory; 2 a bad argument; 3 an
// internal check or fault stopped the run; 128 + the signal when SIGINT
// (130) or SIGTERM (143) stopped it, with the earlier result file kept,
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
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "driver/clock.hpp"
#include "driver/process_start.hpp"
#include "driver/run.hpp"
#include "numeric/threads.hpp"
#include "records/input_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velk [DIR]\n"
    "       velk -h | --help | --version\n"
    "\n"
    "Scales the roll-call votes named by the control file VELKSTRT_2006.DAT in DIR\n"
    "(default: the current directory) and writes VELK21.DAT (run log), VELK23.DAT\n"
    "(detailed log) and VELK25.DAT (results) there, with progress on standard output.\n"
    "VELK25.DAT is replaced only when the run completes. One run at a time works in\n"
    "a directory (it holds the lock file .velk.lock).\n"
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
    "  130  stopped by SIGINT (Ctrl-C), 143 by SIGTERM: VELK25.DAT is left as it was\n";

// The one stop request of the process, set by the signal handler.
velk::driver::StopRequest stopRequest;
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
  // reports and stops on, not a death without a word.
  std::signal(SIGPIPE, SIG_IGN);
}

// Answers a stop request within a second whatever the run is doing. The run
// itself stops at its next item or step and ends as a stopped run does; a
// single LAPACK call of a large order, or the BLAS library waiting for
// memory, does not look. When the run has not ended 0.6 s after the request
// (the process's own end, a large run's memory given back, takes some of
// the rest of the second), the watcher ends the process as the run would
// have: its partial result file removed, the earlier VELK25.DAT kept,
// status 128 + the signal.
class StopWatcher {
 public:
  explicit StopWatcher(std::filesystem::path dir) : dir_(std::move(dir)) {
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
    removePartialResult();
    ::_exit(128 + stopRequest.signal.load());
  }

  // The run's temporary result file: VELK25.DAT.partial.<pid>.<attempt>.
  void removePartialResult() const {
    const std::string prefix = "VELK25.DAT.partial." + std::to_string(::getpid()) + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) ::unlink(entry.path().c_str());
  }

  std::filesystem::path dir_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

int badArgument(const std::string& message) {
  std::cerr << "velk: " << velk::records::printable(message) << "; see velk --help\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* threadSetting = velk::driver::restoreThreadSetting();
  velk::driver::takeBlasBuffer();
  std::string dir = ".";
  if (argc > 2)
    return badArgument(std::string("unexpected argument '") + argv[2] + "'; velk takes at most a directory");
  if (argc == 2) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "velk " << VELK_VERSION << '\n';
      return 0;
    }
    if (!arg.empty() && arg[0] == '-') return badArgument("unknown option '" + arg + "'");
    struct stat st {};
    if (arg.empty() || ::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return badArgument("'" + arg + "' is not a directory; expected the directory with VELKSTRT_2006.DAT");
    dir = arg;
  }
  velk::driver::RunOptions options;
  if (const char* seed = std::getenv("VELK_SEED")) {
    options.seed = velk::driver::parseSeed(seed);
    if (!options.seed) {
      std::cerr << "velk: VELK_SEED=" << velk::records::printable(seed)
                << ": expected a whole number from 1 to 2147483646\n";
      return 2;
    }
  }
  const std::optional<int> threads = velk::driver::threadsFromSetting(threadSetting);
  if (!threads) {
    std::cerr << "velk: OMP_NUM_THREADS=" << velk::records::printable(threadSetting)
              << ": expected a thread count from 1 to " << velk::numeric::maxThreads()
              << " on this machine (4 per core, at least 64)\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  installSignalHandlers();
  velk::driver::SystemClock clock;
  // A run watched on a terminal shows its progress there, and ends with a
  // summary line.
  std::ostream* progress = isatty(STDERR_FILENO) ? &std::cerr : nullptr;
  options.summary = progress;
  options.stop = &stopRequest;
  const velk::numeric::ThreadScope scope(*threads);
  const StopWatcher watcher(dir);
  return velk::driver::runVelk(clock, dir, std::cout, std::cerr, progress, options);
}
