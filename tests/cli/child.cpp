/*
 * Runs the binary in a forked child and collects what it prints, with every wait bounded by a
 * deadline. The constructor sets up the child's directory, streams, limits and environment between
 * fork and exec. Standard output arrives through a pipe into got_, which waitForLine() and wait()
 * both fill through readSome(), while standard error goes to a temporary file that wait() reads
 * once the child has ended. wait() reaps the child, so signals and line waits belong before it.
 */
#include "child.hpp"

#include "frozen_clock.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velk::testing {

namespace {
using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point end) { return std::chrono::duration<double>(end - Clock::now()).count(); }
}  // namespace

Child::Child(const ChildOptions& o) {
  // The clock frozen by preloading libfaketime into the binary itself (the
  // faketime command would stand between the test and the run).
  std::vector<std::string> environment = o.environment;
  if (!o.frozenTime.empty()) {
    const std::string library = fakeTimeLibrary();
    if (library.empty()) throw std::runtime_error("libfaketime is not installed");
    environment.push_back("LD_PRELOAD=" + library);
    environment.push_back("FAKETIME=" + o.frozenTime);
  }
  // The process id keeps parallel test processes apart, the counter the children within one
  // process.
  static int counter = 0;
  errFile_ = std::filesystem::temp_directory_path() /
             ("velk-child-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".err");
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv;
  if (o.user >= 0)
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(o.user), "--regid=" + std::to_string(o.user),
            "--clear-groups"};
  argv.push_back(VELK_BINARY);
  argv.insert(argv.end(), o.arguments.begin(), o.arguments.end());
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::close(pipeFds[0]);
    int out = pipeFds[1];
    if (!o.stdoutFile.empty()) out = ::open(o.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    // Setup failures end the child with 125 and a failed exec with 126, so they reach the test as
    // an exit status.
    if (out < 0 || err < 0 || in < 0 || ::chdir(o.dir.c_str()) != 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // With output sent to a file, no write end stays open, so the parent's pipe reports its end at
    // once.
    if (out != pipeFds[1]) ::close(pipeFds[1]);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    if (o.addressSpace > 0) {
      const rlimit limit{static_cast<rlim_t>(o.addressSpace), static_cast<rlim_t>(o.addressSpace)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (o.fileSize > 0) {
      const rlimit limit{static_cast<rlim_t>(o.fileSize), static_cast<rlim_t>(o.fileSize)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    // putenv keeps the pointer itself, so the strings must live until the exec.
    for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(126);
  }
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  std::error_code ec;
  std::filesystem::remove(errFile_, ec);
}

// False means either that nothing came in time or that the output ended; only the latter sets out_
// to -1, which is how callers tell them apart.
bool Child::readSome(double seconds) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  // A negative timeout would make poll wait forever, hence the clamp; 0.25 seconds becomes 250 ms.
  if (::poll(&p, 1, static_cast<int>(std::max(0.0, seconds) * 1000)) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(out_, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(out_);
    out_ = -1;
    return false;
  }
  got_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Only complete lines are searched, and scanned_ moves past each, so a later call resumes after
// the matched line.
bool Child::waitForLine(const std::string& text, double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    for (std::size_t nl; (nl = got_.find('\n', scanned_)) != std::string::npos; scanned_ = nl + 1)
      if (got_.substr(scanned_, nl - scanned_).find(text) != std::string::npos) {
        scanned_ = nl + 1;
        return true;
      }
    if (secondsLeft(end) <= 0 || !readSome(secondsLeft(end))) {
      if (out_ < 0 || secondsLeft(end) <= 0) return false;
    }
  }
}

void Child::signal(int signal) { ::kill(pid_, signal); }

void Child::closeOutput() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

// Output is drained first, since a child blocked on a full pipe would never exit.
ChildResult Child::wait(double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  ChildResult r;
  while (out_ >= 0 && secondsLeft(end) > 0) readSome(secondsLeft(end));
  int raw = 0;
  while (true) {
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) break;
    if (secondsLeft(end) <= 0) {
      r.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
      break;
    }
    ::usleep(10000);
  }
  // Keeps the destructor from killing a process id that has already been reaped.
  pid_ = -1;
  // Death by SIGKILL, signal 9, gives 137; a timeout replaces this with -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (r.timedOut) r.status = -1;
  r.out = got_;
  std::ifstream err(errFile_, std::ios::binary);
  std::ostringstream s;
  s << err.rdbuf();
  r.err = s.str();
  return r;
}

ChildResult runChild(const ChildOptions& options, double seconds) {
  Child child(options);
  return child.wait(seconds);
}

}  // namespace velk::testing
