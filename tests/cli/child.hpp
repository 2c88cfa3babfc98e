// The velk binary as a child process under the test's control: its
// standard output read line by line as it comes, signals, a closed output
// pipe, resource limits, another user, a frozen clock, and a time bound
// after which it is killed (a hang is a failure, not a stuck test). The
// child is the binary itself, so a signal reaches it and nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velk::testing {

struct ChildOptions {
  std::filesystem::path dir;           // the working directory
  std::vector<std::string> arguments;  // after the binary
  std::vector<std::string> environment = {"OMP_NUM_THREADS=2"};
  long long addressSpace = 0;  // RLIMIT_AS in bytes; 0: none
  long long fileSize = 0;      // RLIMIT_FSIZE in bytes (ulimit -f); 0: none
  std::string frozenTime;      // "2026-12-21 10:17:42": the clock stands still there (libfaketime)
  int user = -1;               // run as this uid (and gid), through setpriv
  std::string stdoutFile;      // standard output to this file instead of the pipe
};

struct ChildResult {
  int status = -1;        // the exit status, or 128 + the signal that ended it
  bool timedOut = false;  // killed at the time bound
  std::string out;        // standard output (when not sent to a file)
  std::string err;        // standard error
};

class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads standard output until a line holds text; false when the output
  // ends first or seconds pass.
  bool waitForLine(const std::string& text, double seconds);
  void signal(int signal);
  // Closes the test's end of standard output, as `velk | head -1` does.
  void closeOutput();
  // Reads the rest of the output and waits for the end, killing the child
  // after seconds.
  ChildResult wait(double seconds);

 private:
  bool readSome(double seconds);

  int pid_ = -1;
  int out_ = -1;
  std::filesystem::path errFile_;
  std::string got_;
  std::size_t scanned_ = 0;
};

// Starts the binary, waits for it, returns what it did.
ChildResult runChild(const ChildOptions& options, double seconds = 120);

}  // namespace velk::testing
